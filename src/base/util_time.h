// Time stamps and the time-zone setting. A time stamp is a signed 32-bit count
// of seconds since 1970 as the host writes it: the local clock plus the zone
// offset, minus one hour whenever the zone setting names a daylight-saving
// zone (whatever the date). LocalTime undoes exactly that, so LocalTime of
// NowSeconds is always the local clock, and stamps in the host's files show
// the times the host meant.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace ktal {

// The TZ setting: three letters, the hours west of UTC, and optionally three
// more letters naming the daylight-saving zone ("EST5EDT"; "IST-5:30" and
// other signed hours with minutes are read too).
struct TimeZone {
  std::string standard_name = "PST";
  int west_seconds = 8 * 3600;
  std::string daylight_name = "PDT";
  bool HasDaylight() const { return !daylight_name.empty(); }
};
// Parses a TZ string; nullptr (no TZ) gives 8 hours west with daylight saving.
TimeZone ParseTimeZone(const char* tz);

// A broken-down calendar date and time.
struct CalendarTime {
  int year = 1970;     // full year
  int month = 1;       // 1-12
  int day = 1;         // 1-31
  int hour = 0, minute = 0, second = 0;
  int weekday = 4;     // 0 = Sunday
  int year_day = 0;    // 0-365
};

// The current time as a stamp, from the local clock of `clock`.
int32_t NowSeconds(Clock& clock, const TimeZone& zone);
// The local calendar date and time of a stamp.
CalendarTime LocalTime(int32_t stamp, const TimeZone& zone);
// The stamp of a local calendar date and time (the inverse of LocalTime;
// weekday and year_day are not read).
int32_t StampOf(const CalendarTime& local, const TimeZone& zone);
// The local day number of a stamp: days since 1970-01-01 of its local date.
int32_t LocalDayNumber(int32_t stamp, const TimeZone& zone);

// Two-digit years. Shown: the year modulo 100 (2026 shows as 26). Typed: 80
// to 99 mean 1980 to 1999, 00 to 79 mean 2000 to 2079.
inline int TwoDigitYear(int year) { return ((year % 100) + 100) % 100; }
inline int YearOfTwoDigits(int yy) { return yy >= 80 ? 1900 + yy : 2000 + yy; }
// The last year a signed 32-bit time stamp holds: date checks accept 1980..2037.
constexpr int kFirstYear = 1980, kLastYear = 2037;

}  // namespace ktal
