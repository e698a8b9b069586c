// The Log Surveyor as the operator sees it: the compile, the page and its
// colours, the movement keys, the include filter and the search.
#include "logview/log_surveyor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/log_fixture.h"
#include "platform/mapped_file.h"
#include "support/golden.h"
#include "support/manager_host.h"

namespace ktal {
namespace {

using fixtures::LogLine;
using test::RowOf;

constexpr const char* kLog = "C:\\VORN\\VORN.LOG";

std::string L(char kind, const std::string& message, int minute = 30) {
  return LogLine(kind, 14, 3, 9, minute, 15, "VORN", message);
}

// A user session, a mail session and a host run: ten lines.
std::string TenLines() {
  return L('#', "Ring", 1) + L('#', "Connect 2400", 2) + L('+', "Joe Bloggs calling", 3) +
         L('=', "DL-Z NODELIST.ZIP", 4) + L('+', "CPS: 1800 (45123 bytes)", 5) +
         L('*', "Processing node 1:234/5", 6) + L('+', "Received-Z 00660065.PKT", 7) +
         L('*', "End of WaZOO session", 8) + L('+', "Begin, Vorn v2.10", 9) +
         L('+', "End (exit 0)", 10);
}

// `count` numbered plain lines of a user session ("line 1" ... ).
std::string NumberedLines(int count) {
  std::string text = L('+', "Lee Green calling");
  for (int i = 2; i <= count; ++i) text += L(' ', "line " + std::to_string(i));
  return text;
}

class SurveyorTest : public ::testing::Test {
 protected:
  SurveyorTest() { host.settings.config.log_include = 15; }
  int Run(const std::string& log, const std::vector<std::string>& steps) {
    host.Write(kLog, log);
    host.Script(steps);
    return LogSurveyor(host.session);
  }
  std::string Row(size_t shot, int r) const { return RowOf(host.shots.at(shot), r); }
  // The number of the line shown on row `r` of shot `shot`, 0 when none.
  int NumberAt(size_t shot, int r) const { return std::atoi(Row(shot, r).c_str()); }
  bool Said(std::string_view text) const {
    return host.t.term.output().find(text) != std::string::npos;
  }

  test::ManagerHost host;
};

TEST_F(SurveyorTest, AMissingLogIsNamed) {
  host.Script({"", "\r"});
  EXPECT_EQ(LogSurveyor(host.session), 0);
  EXPECT_TRUE(Said("Can't find [C:\\VORN\\VORN.LOG]"));
}

TEST_F(SurveyorTest, TenLinesShowAtOnceFromLineOne) {
  Run(TenLines(), {"", "Q"});
  ASSERT_EQ(host.shots.size(), 1u);
  EXPECT_EQ(Row(0, 2), " Includes: Usr Net Run Msc");
  EXPECT_EQ(Row(0, 3), "    1 Ma14 090115 Ring");
  EXPECT_EQ(Row(0, 5), "    3 Ma14 090315 Joe Bloggs calling");
  EXPECT_EQ(Row(0, 12), "   10 Ma14 091015 End (exit 0)");
  EXPECT_EQ(Row(0, 13), "");
  EXPECT_EQ(Row(0, 23), "     10   \xE2\x94\x82    -  +   1   0    \xE2\x94\x82   I)ncludes  Q)End/Menu    \\)End/DOS   ?)Help");
  EXPECT_GOLDEN(host.pictures[0], "logview_page_groups");
  EXPECT_EQ(host.settings.startup.direct_entry, 0);
}

TEST_F(SurveyorTest, MonoPage) {
  host.t.con.colour = false;
  Run(TenLines(), {"", "Q"});
  EXPECT_GOLDEN(host.pictures.at(0), "logview_page_groups_mono");
}

TEST_F(SurveyorTest, BackslashEndsTheProgram) {
  Run(TenLines(), {"", "\\"});
  EXPECT_EQ(host.settings.startup.direct_entry, 'L');
}

TEST_F(SurveyorTest, BigLogQuestionFromOneByteOver100000) {
  // 100,000 bytes exactly: no question.
  std::string text = NumberedLines(1);
  while (text.size() + 100 < 100'000) text += L(' ', "filler");
  text += std::string(100'000 - text.size() - 2, 'x') + "\r\n";
  ASSERT_EQ(text.size(), 100'000u);
  Run(text, {"", "Q"});
  EXPECT_FALSE(Said("BigLog"));

  test::ManagerHost big;
  big.Write(kLog, text + "y");
  big.Script({"", "\x1b"});
  LogSurveyor(big.session);
  EXPECT_NE(big.t.term.output().find("BigLog: Start at what 10th of the file (0-9), ESC=Quit: "),
            std::string::npos);
  EXPECT_EQ(big.t.term.output().find("TotLins"), std::string::npos);
}

TEST_F(SurveyorTest, StartingAtTheFifthTenthIndexesTheSecondHalf) {
  std::string text;
  for (int i = 1; text.size() < 120'000; ++i) text += L(' ', "line " + std::to_string(i));
  Run(text, {"5", "Q"});
  ASSERT_EQ(host.shots.size(), 1u);
  const std::string count = RowOf(host.shots[0], 23).substr(0, 9);
  const long lines = std::atol(count.c_str());
  const long all = static_cast<long>(text.size() / L(' ', "line 1000").size());
  EXPECT_GT(lines, all / 2 - 100);
  EXPECT_LT(lines, all / 2 + 100);
}

TEST_F(SurveyorTest, MovementKeys) {
  // 100 lines; the first page shown ends at the last line.
  struct Step {
    const char* keys;
    int top, bottom;
  };
  const std::string home(1, 23), end(1, 26), up(1, 5), down(1, 24), pgup(1, 18), pgdn(1, 3);
  Run(NumberedLines(100), {"", home, pgdn, down, up, pgup, end, "1", "0", "+", "-", "Q"});
  const std::vector<std::pair<int, int>> expected = {
      {82, 100},  // first screen: the page ending at the last line
      {1, 19},    // Home
      {20, 38},   // PgDn: the page after the bottom line
      {21, 39},   // Down: one line on
      {20, 38},   // Up: one line back
      {1, 19},    // PgUp: the page before (as far as there is one)
      {82, 100},  // End
      {1, 19},    // 1
      {82, 100},  // 0
      {82, 100},  // + at the end: nothing follows
      {81, 99},   // -
  };
  ASSERT_EQ(host.shots.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(NumberAt(i, 3), expected[i].first) << "shot " << i;
    EXPECT_EQ(NumberAt(i, 21), expected[i].second) << "shot " << i;
  }
}

TEST_F(SurveyorTest, IncludeFilterFlipsGroupsAndTheNextMoveRedraws) {
  Run(TenLines(), {"", "I", "U", "R", "\r", "1", "I", "+", "\x1b", "Q"});
  EXPECT_EQ(Row(1, 24), "Include Groups:  U)sr N)et R)un M)sc +)All CR=Quit:");
  EXPECT_EQ(Row(2, 2), " Includes: ... Net Run Msc");
  EXPECT_EQ(Row(3, 2), " Includes: ... Net ... Msc");
  // Home draws the page again: only the mail session's three lines.
  EXPECT_EQ(Row(4, 3).substr(0, 5), "    1");  // CR ends the question, the page stays
  EXPECT_EQ(NumberAt(5, 3), 6);
  EXPECT_EQ(NumberAt(5, 5), 8);
  EXPECT_EQ(Row(5, 6), "");
  EXPECT_EQ(Row(7, 2), " Includes: Usr Net Run Msc");
  EXPECT_EQ(host.settings.config.log_include, 15u);
}

TEST_F(SurveyorTest, SearchFindsBackwardsHighlightsAndGoesOn) {
  std::string text = NumberedLines(60);
  Run(text, {"", "F", "liNE 5\r", "\r", "\r", "Q"});
  // "line 5" is in lines 50..59 and 5: the last one first, its page from 9 lines above.
  EXPECT_EQ(Row(2, 24), "Found:  CR=Prev  Q)uit:");
  EXPECT_EQ(NumberAt(2, 3), 50);
  EXPECT_EQ(Row(2, 12), "   59 Ma14 093015 line 59");
  EXPECT_GOLDEN(host.pictures[2], "logview_search_found");
  // CR goes on above that page's top: line 5, page from line 1.
  EXPECT_EQ(NumberAt(3, 3), 1);
  EXPECT_TRUE(Said("Seeking [liNE 5], ESC=Quit"));
}

TEST_F(SurveyorTest, SearchNotFoundSaysSoAndRestoresTheFilter) {
  host.settings.config.log_include = 1;  // Usr only
  Run(TenLines(), {"", "F", "WaZOO\r", "Q", "Q"});
  // Found in a mail line although the filter hides mail: the search looks at every group.
  EXPECT_EQ(NumberAt(2, 3), 1);
  EXPECT_EQ(host.settings.config.log_include, 1u);

  test::ManagerHost other;
  other.settings.config.log_include = 1;
  other.Write(kLog, TenLines());
  other.Script({"", "F", "nowhere\r", "\r", "Q"});
  LogSurveyor(other.session);
  EXPECT_NE(other.t.term.output().find("\"nowhere\" not found. Sorry!"), std::string::npos);
  EXPECT_EQ(other.settings.config.log_include, 1u);
  EXPECT_EQ(RowOf(other.shots.at(3), 2), " Includes: Usr ... ... ...");
}

TEST_F(SurveyorTest, AnEmptySearchTextMatchesTheLastLine) {
  Run(NumberedLines(30), {"", "F", "\r", "q", "Q"});
  EXPECT_EQ(Row(2, 24), "Found:  CR=Prev  Q)uit:");
  EXPECT_EQ(NumberAt(2, 3), 21);
}

TEST_F(SurveyorTest, FoundLinesInTheHighlightColour) {
  Run(TenLines(), {"", "F", "calling\r", "Q", "Q"});
  EXPECT_GOLDEN(host.pictures.at(2), "logview_found");
}

TEST_F(SurveyorTest, HelpThenThePageAgain) {
  Run(TenLines(), {"", "?", "\x1b", "Q"});
  ASSERT_EQ(host.pictures.size(), 3u);
  EXPECT_GOLDEN(host.pictures[1], "logview_help");
  EXPECT_EQ(host.pictures[2], host.pictures[0]);
}

TEST_F(SurveyorTest, EscapeWhileCompilingEndsAtOnce) {
  host.t.term.Key(27);
  Run(TenLines(), {});
  EXPECT_FALSE(Said("TotLins"));
}

TEST_F(SurveyorTest, ALogThatGrowsIsNotReadPastItsCompiledEnd) {
  host.Write(kLog, NumberedLines(30));
  host.Script({"", "0", "Q"});
  host.t.term.After(1, [&] {
    std::ofstream(host.Linux(kLog), std::ios::app) << L(' ', "written while browsing");
  });
  LogSurveyor(host.session);
  EXPECT_EQ(NumberAt(1, 21), 30);
  EXPECT_EQ(host.shots[1].find("written while browsing"), std::string::npos);
}

// The log is read in place where it can be mapped and through a buffer
// where it cannot: the same index, the same pages.
TEST_F(SurveyorTest, ReadInPlaceOrThroughABufferTheSame) {
  const std::string text = fixtures::HostLogText(300'000, 4);
  for (const char* tenth : {"0", "7"}) {
    std::vector<std::string> shots[2];
    for (bool refused : {false, true}) {
      SetMappingRefused(refused);
      test::ManagerHost run;
      run.settings.config.log_include = 15;
      run.Write(kLog, text);
      run.Script({tenth, "1", "+", "\x03", "Q"});
      LogSurveyor(run.session);
      shots[refused] = run.shots;
    }
    SetMappingRefused(false);
    ASSERT_EQ(shots[0].size(), 4u) << tenth;
    EXPECT_EQ(shots[0], shots[1]) << "starting at the 10th " << tenth;
  }
}

TEST_F(SurveyorTest, ALogCutShorterWhileCompiledIsAReadError) {
  host.Write(kLog, NumberedLines(2000));  // 80 KB: no question, one piece
  host.t.term.After(0, [&] { std::filesystem::resize_file(host.Linux(kLog), 4096); });
  Run(NumberedLines(2000), {"", "\r"});
  EXPECT_TRUE(Said("Can't read logfile [C:\\VORN\\VORN.LOG]"));
  EXPECT_FALSE(Said("TotLins"));
}

TEST_F(SurveyorTest, ALogCutShorterWhileBrowsedShowsTheSeekError) {
  const std::string text = NumberedLines(15'000);  // larger than the reader's cache
  host.Write(kLog, text);
  host.Script({"0", "1", "\r", "Q"});
  host.t.term.After(1, [&] { std::filesystem::resize_file(host.Linux(kLog), 300); });
  LogSurveyor(host.session);
  ASSERT_GE(host.shots.size(), 2u);
  EXPECT_EQ(NumberAt(0, 21), 15'000);
  EXPECT_TRUE(Said("Err: Fseek(")) << host.shots[1];
  EXPECT_EQ(NumberAt(1, 3), 1) << "the lines still in the file are shown";
}

}  // namespace
}  // namespace ktal
