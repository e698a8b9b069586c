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
// more letters naming the daylight-saving zone ("EST5EDT").
struct TimeZone {
  std::string standard_name = "PST";
  int west_hours = 8;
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
// The stamp of a local calendar date and time (the inverse of LocalTime).
int32_t StampOf(const CalendarTime& local, const TimeZone& zone);

}  // namespace ktal
