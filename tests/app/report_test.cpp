/*
 * Tests startup error reporting, the exit screen and the memory report. It covers the text form of
 * an error report, and ReportError's cleanup, print to standard output and exit through
 * ProgramExit. It also covers the time-of-day greeting, the farewell composed from a seed, the
 * local and remote exit screens, and the memory figures shown on the status line. Screens are read
 * back from a TestConsole, and a FakeClock fixes the time so the greeting and the farewell seed
 * are known in advance.
 */
#include "app/report.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <set>
#include <string>

#include "support/process_tz.h"
#include "support/test_console.h"

namespace ktal {
namespace {

TEST(ErrorReport, Forms) {
  EXPECT_EQ(FormatErrorReport("CMD", 8, 0, "Unknown option [Q]"), "\nkTal[CMD] Err 8: Unknown option [Q]\n");
  EXPECT_EQ(FormatErrorReport("CMD", 99, 12, "Bad SPEED [7]"), "\nkTal[CMD] Err(99) Line(12): Bad SPEED [7]\n");
  EXPECT_EQ(FormatErrorReport("CFG", 1, 0, "Expected v18 parm file.  Found v17"),
            "\nkTal[CFG] Err 1: Expected v18 parm file.  Found v17\n");
}

TEST(ErrorReport, ReportErrorCleansUpPrintsAndTerminates) {
  test::TestConsole t;
  Settings settings;
  Session session(settings, t.con, t.clock);
  int cleanups = 0;
  // The counter shows that ReportError runs the session's cleanup exactly once before ending.
  session.cleanup = [&] { ++cleanups; };
  // Tags longer than 15 characters keep only their first 15: the 24-character tag becomes
  // AVeryLongTagOfM.
  SetErrorTag(session, "AVeryLongTagOfMoreThan15");
  EXPECT_EQ(session.error_tag, "AVeryLongTagOfM");
  SetErrorTag(session, "CFG");
  ::testing::internal::CaptureStdout();
  int code = -1;
  try {
    // ReportError ends by throwing ProgramExit carrying the error code (here 1). The report uses
    // the tag set most recently, CFG.
    ReportError(session, StartupError{1, 0, "Error finding \"X.Prm\""});
  } catch (const ProgramExit& e) {
    code = e.code;
  }
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\nkTal[CFG] Err 1: Error finding \"X.Prm\"\n");
  EXPECT_EQ(code, 1);
  EXPECT_EQ(cleanups, 1);
  EXPECT_EQ(t.term.output(), "");  // not through the console
}

TEST(ErrorReport, FailThrowsTheFormattedMessage) {
  try {
    // Fail formats its message printf-style and throws StartupError carrying the code and line as
    // given. The FAIL() that follows catches a Fail that returns instead of throwing.
    Fail(9, 0, "Bad RingMode [%s]", "YZ");
    FAIL();
  } catch (const StartupError& e) {
    EXPECT_EQ(e.code, 9);
    EXPECT_EQ(e.line, 0);
    EXPECT_EQ(e.message, "Bad RingMode [YZ]");
  }
}

TEST(ExitScreen, TimeOfDayWords) {
  // Each pair is an hour and its expected word. Hours 3 and 4 sit on either side of the change
  // from sleep to morning.
  const std::pair<int, const char*> cases[] = {{0, "sleep"},     {3, "sleep"},      {4, "morning"},
                                               {5, "morning"},   {8, "day"},        {12, "afternoon"},
                                               {16, "evening"},  {20, "night"},     {23, "night"}};
  for (auto [hour, word] : cases) EXPECT_STREQ(TimeOfDayWord(hour), word) << hour;
}

TEST(ExitScreen, FarewellIsComposedFromTheLists) {
  std::set<std::string> names;
  // Seeds 0, 37, …, 5994 give 163 farewells. Each must have a capitalised name and an action
  // ending in a full stop, and more than 50 distinct names must turn up.
  for (unsigned seed = 0; seed < 6000; seed += 37) {
    Farewell f = ComposeFarewell(seed);
    ASSERT_FALSE(f.name.empty());
    EXPECT_TRUE(f.name[0] >= 'A' && f.name[0] <= 'Z') << f.name;
    ASSERT_FALSE(f.action.empty());
    EXPECT_EQ(f.action.back(), '.') << f.action;
    names.insert(f.name);
  }
  EXPECT_GT(names.size(), 50u);  // the picks vary with the seed
  // The same seed gives the same name and action, so the composition depends only on the seed.
  Farewell a = ComposeFarewell(4242), b = ComposeFarewell(4242);
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.action, b.action);
}

TEST(ExitScreen, LocalShowsCreditsAndFarewell) {
  test::TestConsole t;
  Settings settings;
  settings.paths.sysop_name = "Harriet Quimby";
  // GMT0 is a zero offset, so the greeting follows the clock's UTC hour.
  settings.zone = ParseTimeZone("GMT0");
  // 2026-03-01 05:59:30 UTC: the greeting is "morning".
  FakeClock clock(1772344770);
  Session session(settings, t.con, clock);
  ExitScreen(session, 0);
  const test::Screen& s = t.LocalScreen();
  EXPECT_EQ(s.Text(1, 1, 28), "   kTal * 1.74 * Jan 27 1992");
  EXPECT_EQ(s.Foreground(1, 4), 15);
  EXPECT_TRUE(s.Contains("kTal is the system manager"));
  EXPECT_TRUE(s.Contains("to Harriet Quimby:"));
  EXPECT_TRUE(s.Contains("Have a good morning ... "));
  // The name starts 23 columns after the start of "Subspace travesty from ", because that text is
  // 23 characters long. It is read up to the first space, and the same name must close the
  // greeting line.
  int row = 0, col = 0;
  ASSERT_TRUE(s.Find("Subspace travesty from ", &row, &col));
  std::string name = s.Text(row, col + 23, 20);
  name = name.substr(0, name.find(' '));
  EXPECT_TRUE(s.Contains("Have a good morning ... " + name));
  EXPECT_EQ(s.Foreground(row, col), 11);  // bright cyan
}


// The whole local exit screen, line by line, in both colour sets; the
// farewell is the one seeded from the time of day (hundredths x 100 + seconds).
TEST(ExitScreen, LayoutColoursAndSeed) {
  test::ProcessTz tz("UTC0");
  // Expected foreground colours for the version lines, the credit text, the travesty and greeting
  // lines, and the action line. The first row is with colour on, the second with colour off.
  struct Case {
    bool colour;
    int version, text, travesty, action;
  } cases[] = {{true, 15, 11, 11, 10}, {false, 15, 7, 7, 15}};
  for (const Case& c : cases) {
    test::TestConsole t;
    t.con.colour = c.colour;
    Settings settings;
    settings.paths.sysop_name = "Harriet Quimby";
    settings.zone = ParseTimeZone("GMT0");
    FakeClock clock(1772407800);  // 2026-03-01 23:30:00 UTC
    clock.Advance(37);            // .37 seconds
    Session session(settings, t.con, clock);
    ExitScreen(session, 0);
    // The clock stands on a whole second plus 37 hundredths, so the seed is 37 × 100 + 0 = 3700.
    // The expected rows are built from the farewell for that seed.
    Farewell f = ComposeFarewell(37 * 100 + 0);
    const test::Screen& s = t.LocalScreen();
    EXPECT_EQ(s.Row(1), "   kTal * 1.74 * Jan 27 1992");
    EXPECT_EQ(s.Row(2), "");
    // Rows 3 to 6 are the credit text: none is blank, and each is drawn in the text colour.
    for (int row = 3; row <= 6; ++row) {
      EXPECT_NE(s.Row(row), "") << row;
      EXPECT_EQ(s.Foreground(row, 4), c.text) << row;
    }
    EXPECT_EQ(s.Text(7, 1, 2), "  ");  // the line with one space
    EXPECT_EQ(s.Foreground(8, 4), c.version);
    EXPECT_EQ(s.Foreground(9, 4), c.version);
    EXPECT_EQ(s.Row(10), "");
    EXPECT_EQ(s.Row(11), "   Subspace travesty from " + f.name + " to Harriet Quimby:");
    EXPECT_EQ(s.Row(12), "      " + f.action);
    EXPECT_EQ(s.Row(13), "         Have a good night ... " + f.name);
    EXPECT_EQ(s.Foreground(1, 4), c.version);
    EXPECT_EQ(s.Foreground(11, 4), c.travesty);
    EXPECT_EQ(s.Foreground(12, 7), c.action);
    EXPECT_EQ(s.Foreground(13, 10), c.travesty);
    EXPECT_EQ(t.con.attr, 0x07);  // left in colour 7 on 0
  }
}

TEST(ExitScreen, RemoteShowsTheVersionLineOnly) {
  test::TestConsole t;
  // On a remote console the exit screen shows the version line without the credits or the
  // farewell.
  t.MakeRemote();
  Settings settings;
  Session session(settings, t.con, t.clock);
  ExitScreen(session, 0);
  const test::Screen& s = t.RemoteScreen();
  EXPECT_TRUE(s.Contains("kTal * 1.74 * Jan 27 1992"));
  EXPECT_FALSE(s.Contains("Subspace travesty"));
  EXPECT_FALSE(s.Contains("kTal is the system manager"));
}

TEST(ExitScreen, ModeOneOnlyClears) {
  test::TestConsole t;
  Settings settings;
  Session session(settings, t.con, t.clock);
  // Mode 1 only clears the screen: the earlier text is gone and no version line is drawn.
  ConPuts(t.con, "something");
  ExitScreen(session, 1);
  EXPECT_FALSE(t.LocalScreen().Contains("something"));
  EXPECT_FALSE(t.LocalScreen().Contains("kTal"));
}

TEST(MemReport, FiguresOnTheStatusLine) {
  test::TestConsole t;
  Settings settings;
  Session session(settings, t.con, t.clock);
  MemFigures f = MeasureMemory();
  EXPECT_GT(f.far_bytes, 0);
  EXPECT_GT(f.stack_bytes, 0u);
  EXPECT_TRUE(f.heap_state == "OK" || f.heap_state == "Empty") << f.heap_state;
  // MemReport waits for a key, so one is typed ahead. keys_left of 0 shows that the report took
  // that key, and the status line is then cleared.
  t.term.Type("x");
  MemReport(session, "MemRpt");
  EXPECT_NE(t.term.output().find("[MemRpt] MemAvail: Far="), std::string::npos);
  std::string o = t.term.output();
  EXPECT_NE(o.find("Heap="), std::string::npos) << o;
  EXPECT_NE(o.find(f.heap_state, o.find("Heap=")), std::string::npos) << o;
  EXPECT_EQ(t.term.keys_left(), 0u);
  EXPECT_FALSE(t.LocalScreen().Contains("MemAvail"));  // cleared after the key
}

}  // namespace
}  // namespace ktal
