/*
 * Converts between host time stamps and calendar dates with integer day arithmetic over the
 * proleptic Gregorian calendar. Only NowSeconds asks the system, for its local clock. Every
 * conversion goes through StampShift: NowSeconds and StampOf add the zone's west offset, less an
 * hour when the zone names a daylight zone, and LocalTime and LocalDayNumber remove the same
 * shift.
 */
#include "base/util_time.h"

#include <ctime>

namespace ktal {
namespace {

bool IsAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so the leap day ends a year and January and February belong to
  // the year before.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // This is the day of the year counted from March: March 1 gives 0 and January 1 gives 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // The result is 0 for 1970-01-01 and 59 for 1970-03-01.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

CalendarTime CalendarOf(int64_t seconds) {
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  // Floors the division for stamps before 1970, so -1 second is day -1 at 23:59:59.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  CalendarTime out;
  out.hour = static_cast<int>(rest / 3600);
  out.minute = static_cast<int>(rest / 60 % 60);
  out.second = static_cast<int>(rest % 60);
  // Adding 11 keeps the value non-negative for negative days: day 0 gives 4 and day -1 gives 3.
  out.weekday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  // Civil from days (Howard Hinnant's algorithm).
  int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  out.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  out.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  out.year = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (out.month <= 2));
  // The day within the computed year, counted from its January 1.
  out.year_day = static_cast<int>(days - DaysFromCivil(out.year, 1, 1));
  return out;
}

// The shift from local wall-clock seconds to a stamp.
int64_t StampShift(const TimeZone& zone) { return zone.west_seconds - (zone.HasDaylight() ? 3600 : 0); }

}  // namespace

TimeZone ParseTimeZone(const char* tz) {
  // With no TZ the defaults stay. A TZ that is given but empty gives 0 offset and no names.
  if (tz == nullptr) return TimeZone{};
  TimeZone zone;
  zone.standard_name.clear();
  zone.daylight_name.clear();
  zone.west_seconds = 0;
  const char* p = tz;
  if (*p == ':') ++p;
  while (IsAlpha(*p)) zone.standard_name += *p++;
  int sign = 1;
  if (*p == '+' || *p == '-') sign = *p++ == '-' ? -1 : 1;
  int hours = 0, minutes = 0;
  while (IsDigit(*p)) hours = hours < 100 ? hours * 10 + (*p++ - '0') : (p++, hours);
  if (*p == ':') {
    ++p;
    while (IsDigit(*p)) minutes = minutes < 100 ? minutes * 10 + (*p++ - '0') : (p++, minutes);
  }
  if (hours > 24) hours = 24;
  if (minutes > 59) minutes = 59;
  // Positive means west of UTC, as in TZ: "IST-5:30" gives -19800.
  zone.west_seconds = sign * (hours * 3600 + minutes * 60);
  while (IsAlpha(*p)) zone.daylight_name += *p++;
  return zone;
}

int32_t NowSeconds(Clock& clock, const TimeZone& zone) {
  std::time_t now = static_cast<std::time_t>(clock.NowSeconds());
  std::tm local{};
  localtime_r(&now, &local);
  // The local clock comes from the system's zone rules as localtime_r applies them. `zone` only
  // adds the shift: with EST5EDT, local 12:00 becomes a stamp whose time of day reads 16:00.
  int64_t wall = static_cast<int64_t>(now) + local.tm_gmtoff;  // the local clock, as seconds
  return static_cast<int32_t>(wall + StampShift(zone));
}

CalendarTime LocalTime(int32_t stamp, const TimeZone& zone) {
  return CalendarOf(static_cast<int64_t>(stamp) - StampShift(zone));
}

int32_t StampOf(const CalendarTime& local, const TimeZone& zone) {
  int64_t wall = DaysFromCivil(local.year, static_cast<unsigned>(local.month),
                               static_cast<unsigned>(local.day)) *
                     86400 +
                 local.hour * 3600 + local.minute * 60 + local.second;
  // Adding the shift undoes LocalTime, so LocalTime of the result gives back local's date and
  // time, within the 32-bit range.
  return static_cast<int32_t>(wall + StampShift(zone));
}

int32_t LocalDayNumber(int32_t stamp, const TimeZone& zone) {
  const int64_t wall = static_cast<int64_t>(stamp) - StampShift(zone);
  // Floors for negative wall seconds: -1 gives day -1.
  return static_cast<int32_t>(wall >= 0 ? wall / 86400 : (wall - 86399) / 86400);
}

}  // namespace ktal
