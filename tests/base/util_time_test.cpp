/*
 * Checks the time helpers. ParseTimeZone reads a TZ-style setting into names, seconds west of UTC
 * and a daylight flag. LocalTime and StampOf convert between stamps and calendar fields in that
 * zone, and NowSeconds reads a clock as a stamp. A zone with daylight saving gets its one-hour
 * shift on every date, winter included, so the expected stamps here follow that rule rather than
 * the real calendar.
 */
#include "base/util_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "support/process_tz.h"

namespace ktal {
namespace {

TEST(ParseTimeZone, Forms) {
  TimeZone est = ParseTimeZone("EST5EDT");
  EXPECT_EQ(est.standard_name, "EST");
  EXPECT_EQ(est.west_seconds, 5 * 3600);
  EXPECT_EQ(est.daylight_name, "EDT");
  EXPECT_TRUE(est.HasDaylight());

  TimeZone utc = ParseTimeZone("GMT0");
  EXPECT_EQ(utc.west_seconds, 0);
  EXPECT_FALSE(utc.HasDaylight());

  TimeZone cet = ParseTimeZone("CET-1CEST");
  EXPECT_EQ(cet.west_seconds, -3600);
  EXPECT_TRUE(cet.HasDaylight());

  // A minutes part after the colon joins the hours before the sign applies: -5:30 is -(18000 +
  // 1800) = -19800 seconds west.
  TimeZone india = ParseTimeZone("IST-5:30");
  EXPECT_EQ(india.west_seconds, -(5 * 3600 + 30 * 60));

  TimeZone none = ParseTimeZone(nullptr);  // no TZ: 8 hours west with daylight saving
  EXPECT_EQ(none.west_seconds, 8 * 3600);
  EXPECT_TRUE(none.HasDaylight());

  TimeZone junk = ParseTimeZone("\x01\xFF garbage 99999999999");
  EXPECT_FALSE(junk.HasDaylight());
}


TEST(LocalTime, DaylightZoneShiftsByAnHourWhateverTheDate) {
  TimeZone est = ParseTimeZone("EST5EDT");
  // 2024-01-15 12:00:00 as a stamp: local + 5 hours - 1 hour.
  CalendarTime t = LocalTime(1705320000 + 4 * 3600, est);
  // LocalTime takes the four hours back off, so 1705320000 + 14400 reads 12:00 on 15 January, even
  // though that date falls in winter.
  EXPECT_EQ(t.year, 2024);
  EXPECT_EQ(t.month, 1);
  EXPECT_EQ(t.day, 15);
  EXPECT_EQ(t.hour, 12);
  EXPECT_EQ(t.weekday, 1);  // a Monday
  // year_day counts from zero: 15 January is 14, and 29 February 2000 below is 31 + 28 = 59.
  EXPECT_EQ(t.year_day, 14);
  TimeZone gmt = ParseTimeZone("GMT0");
  EXPECT_EQ(LocalTime(1705320000, gmt).hour, 12);
}

TEST(LocalTime, DatesAfter1999) {
  TimeZone gmt = ParseTimeZone("UTC0");
  CalendarTime leap = LocalTime(951782400, gmt);  // 2000-02-29 00:00
  EXPECT_EQ(leap.year, 2000);
  EXPECT_EQ(leap.month, 2);
  EXPECT_EQ(leap.day, 29);
  EXPECT_EQ(leap.year_day, 59);
  CalendarTime late = LocalTime(2147483647, gmt);  // the last second a stamp holds
  EXPECT_EQ(late.year, 2038);
  EXPECT_EQ(late.month, 1);
  EXPECT_EQ(late.day, 19);
  EXPECT_EQ(late.hour, 3);
  EXPECT_EQ(late.minute, 14);
  EXPECT_EQ(late.second, 7);
  EXPECT_EQ(TwoDigitYear(2026), 26);
  EXPECT_EQ(TwoDigitYear(1999), 99);
  EXPECT_EQ(TwoDigitYear(2000), 0);
  // The two-digit helpers pivot between 79 and 80: 80 to 99 map into the 1900s, and 0 to 79 into
  // the 2000s.
  EXPECT_EQ(YearOfTwoDigits(80), 1980);
  EXPECT_EQ(YearOfTwoDigits(99), 1999);
  EXPECT_EQ(YearOfTwoDigits(0), 2000);
  EXPECT_EQ(YearOfTwoDigits(79), 2079);
}

TEST(StampOf, InverseOfLocalTime) {
  TimeZone est = ParseTimeZone("EST5EDT");
  for (int32_t stamp : {0, 315532800, 946684799, 946684800, 1700000000, 2147483000}) {
    CalendarTime t = LocalTime(stamp, est);
    EXPECT_EQ(StampOf(t, est), stamp) << stamp;
  }
}

TEST(NowSeconds, LocalTimeOfNowIsTheLocalClock) {
  test::ProcessTz tz("EST5EDT");
  FakeClock clock(1720000000);  // 2024-07-03 09:46:40 UTC, summer: the clock reads 05:46:40 EDT
  // Every zone setting must decode to the same 05:46:40 the host reads. The setting decides only
  // how the stamp is encoded, not which wall-clock time it stands for.
  for (const char* setting : {"EST5EDT", "GMT0", "PST8PDT", "CET-1CEST"}) {
    TimeZone zone = ParseTimeZone(setting);
    CalendarTime t = LocalTime(NowSeconds(clock, zone), zone);
    EXPECT_EQ(t.year, 2024) << setting;
    EXPECT_EQ(t.month, 7) << setting;
    EXPECT_EQ(t.day, 3) << setting;
    EXPECT_EQ(t.hour, 5) << setting;
    EXPECT_EQ(t.minute, 46) << setting;
    EXPECT_EQ(t.second, 40) << setting;
  }
  // In winter the same zone setting gives the stamp the host writes: the
  // local clock + 5 hours - 1 hour.
  FakeClock winter(1705320000);  // 2024-01-15 12:00 UTC = 07:00 EST
  // 07:00 local is 1705320000 - 18000 as a stamp with no offset. Adding 5 hours west minus the
  // always-applied daylight hour gives 1705320000 - 3600.
  EXPECT_EQ(NowSeconds(winter, ParseTimeZone("EST5EDT")), 1705320000 - 5 * 3600 + 4 * 3600);
}

}  // namespace
}  // namespace ktal
