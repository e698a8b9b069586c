// The help viewer: topics, pages, the page stack, colour codes, menus,
// conditional text, links and the Top key, checked on the rendered screen at
// every key it waits for; and the shipped help file kTal.HLP.
#include "screen/help.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "screen/bar_menu.h"
#include "support/snapshot_terminal.h"
#include "support/screen.h"
#include "support/test_console.h"

namespace ktal {
namespace {

namespace fs = std::filesystem;
using test::SnapshotConsole;
using Lines = std::vector<std::string>;

// Runs the help viewer over in-memory help lines and over the shipped kTal.HLP, checking the
// screens a SnapshotConsole records, one snapshot at each key wait, read as term.Row(snapshot,
// row). A topic starts after its backslash-enclosed name header and ends at a line of two
// backslashes; form feeds end pages, ';' lines are skipped, and lines led by control codes carry
// menus, conditional text, links, the Top target and colour changes. ShowHelpLines takes the
// window's top, left, bottom and right, returning 0 when the viewer quits and 1 for a missing
// topic. Prompt builds the expected status prompt: label, page number, N=PgDn=Nxt padded to 11
// columns only while more pages follow, and the Top label, Restart by default.
std::string Prompt(const char* label, int page, bool more, const char* top = "Restart") {
  char buf[128];
  std::snprintf(buf, sizeof buf, "[%s:%d]  %-11.11s  P=PgUp=Prv  T=Home=%s  ESC/Q=Quit  ?=Help:",
                label, page, more ? "N=PgDn=Nxt" : "", top);
  return buf;
}

Lines Numbered(const char* topic, int count) {
  Lines lines = {std::string("\\") + topic + "\\"};
  for (int i = 1; i <= count; ++i) lines.push_back("line " + std::to_string(i));
  lines.push_back("\\\\");
  return lines;
}

void Keys(SnapshotConsole& c, std::string_view keys) { c.term.Type(keys); }

TEST(Help, ThirtyLinesInTwentyFourRows) {
  SnapshotConsole c;
  c.con.status_row = 25;
  Lines lines = Numbered("Long", 30);
  Keys(c, "NQ");
  EXPECT_EQ(ShowHelpLines(c.con, lines, "Lbl", "Long", 1, 1, 24, 79), 0);
  ASSERT_EQ(c.term.count(), 2u);
  for (int r = 1; r <= 24; ++r) EXPECT_EQ(c.term.Row(0, r), "line " + std::to_string(r));
  EXPECT_EQ(c.term.Row(0, 25), Prompt("Lbl", 1, true));
  for (int r = 1; r <= 6; ++r) EXPECT_EQ(c.term.Row(1, r), "line " + std::to_string(24 + r));
  for (int r = 7; r <= 24; ++r) EXPECT_EQ(c.term.Row(1, r), "");
  EXPECT_EQ(c.term.Row(1, 25), Prompt("Lbl", 2, false));
}

TEST(Help, EveryNextKeyTurnsThePage) {
  for (int k : std::vector<int>{'n', key::kPgDn, key::kDown, key::kEnd, '+', ' ', key::kEnter}) {
    SnapshotConsole c;
    c.con.status_row = 25;
    c.term.Key(k);
    c.term.Key('q');
    ShowHelpLines(c.con, Numbered("T", 30), "x", "T", 1, 1, 24, 79);
    ASSERT_EQ(c.term.count(), 2u) << k;
    EXPECT_EQ(c.term.Row(1, 1), "line 25") << k;
  }
}

TEST(Help, LastPageRefusesNextKeys) {
  SnapshotConsole c;
  c.con.status_row = 25;
  // On a 3-line topic, N, space, Enter and + are read but change nothing, so the fifth snapshot,
  // at Q, still shows page 1.
  Keys(c, "N \r+Q");
  EXPECT_EQ(ShowHelpLines(c.con, Numbered("Short", 3), "x", "Short", 1, 1, 24, 79), 0);
  EXPECT_EQ(c.term.keys_left(), 0u);
  EXPECT_EQ(c.term.Row(4, 1), "line 1");  // still the same page when Q came
}

TEST(Help, StatusLineInsideTheWindowIsNotWrittenOver) {
  SnapshotConsole c;  // status line on row 24, the window rows 1 to 24
  Keys(c, "NQ");
  ShowHelpLines(c.con, Numbered("Long", 30), "1stMenu", "Long", 1, 1, 24, 79);
  EXPECT_EQ(c.term.Row(0, 23), "line 23");
  EXPECT_EQ(c.term.Row(0, 24), Prompt("1stMenu", 1, true));
  EXPECT_EQ(c.term.Row(1, 1), "line 24");
}

TEST(Help, PreviousOnFirstPageOnlyRepeatsThePrompt) {
  SnapshotConsole c;
  c.con.status_row = 25;
  Keys(c, "PNPQ");
  ShowHelpLines(c.con, Numbered("Long", 30), "x", "Long", 1, 1, 24, 79);
  ASSERT_EQ(c.term.count(), 4u);
  // P on page 1 redraws the same screen, so the second snapshot equals the first.
  EXPECT_EQ(c.term.At(1), c.term.At(0));
  EXPECT_EQ(c.term.Row(2, 1), "line 25");
  EXPECT_EQ(c.term.Row(3, 1), "line 1");
  EXPECT_EQ(c.term.Row(3, 25), Prompt("x", 1, true));
}

TEST(Help, TopGoesBackToTheTopicStart) {
  SnapshotConsole c;
  c.con.status_row = 25;
  Lines lines = Numbered("Long", 60);
  Keys(c, "NNTQ");
  ShowHelpLines(c.con, lines, "x", "Long", 1, 1, 24, 79);
  EXPECT_EQ(c.term.Row(2, 1), "line 49");
  EXPECT_EQ(c.term.Row(3, 1), "line 1");
  EXPECT_EQ(c.term.Row(3, 25), Prompt("x", 1, true));
}

TEST(Help, HelpOnHelpBoxFromTheMainMenuWindow) {
  SnapshotConsole c;
  Keys(c, "?xQ");
  ShowHelpLines(c.con, Numbered("MainMenu", 3), "1stMenu", "MainMenu", 1, 1, 24, 79);
  // Snapshots: the page, the help-on-help box that ? opens and x dismisses, then the page redrawn.
  ASSERT_EQ(c.term.count(), 3u);
  EXPECT_EQ(c.term.Row(1, 7), std::string(11, ' ') +
                                  " Help keys are listed in the lower command line menu");
  EXPECT_EQ(c.term.Row(1, 16), std::string(11, ' ') +
                                   " 'TOP' meaning varies. Lower menu will give meaning.");
  EXPECT_EQ(c.term.Row(1, 24), "End of Help on Help  {Cr}");
  EXPECT_EQ(c.term.Row(2, 1), "line 1");  // the page is shown again
}

TEST(Help, MissingTopicLeavesTheScreen) {
  test::TestConsole t;
  ConGoto(t.con, 3, 1);
  ConPuts(t.con, "caller's screen");
  std::string shown;
  t.term.After(0, [&] { shown = t.LocalScreen().Row(24); });
  t.term.TypeAfter(1, "x");
  // A missing topic returns 1 after a status message dismissed by a key, leaving the caller's
  // screen as it was.
  EXPECT_EQ(ShowHelpLines(t.con, Numbered("Other", 2), "x", "Missing", 1, 1, 24, 79), 1);
  EXPECT_EQ(shown, "Requested topic unavailable  {Cr}");
  EXPECT_EQ(t.LocalScreen().Row(3), "caller's screen");
}

TEST(Help, MissingHelpFileLeavesTheScreen) {
  test::TestConsole t;
  fs::path dir = fs::temp_directory_path() / "ktal-help-empty";
  fs::create_directories(dir);
  DosDrives drives;
  // Drive C maps to an empty directory, so the help file, named by the prefix plus kTal.HLP,
  // cannot be found.
  drives.Map('C', dir.string());
  ConGoto(t.con, 3, 1);
  ConPuts(t.con, "caller's screen");
  std::string shown;
  t.term.After(0, [&] { shown = t.LocalScreen().Row(24); });
  t.term.TypeAfter(1, "x");
  EXPECT_EQ(ShowHelp(t.con, drives, "C:\\HLP\\", "x", "MainMenu", 1, 1, 24, 79), 1);
  EXPECT_EQ(shown, "Can't find help file \"C:\\HLP\\kTal.HLP\"  {Cr}");
  EXPECT_EQ(t.LocalScreen().Row(3), "caller's screen");
  fs::remove_all(dir);
}

TEST(Help, TopicSearch) {
  Lines lines = {"\\MainMenu\\", "a", "\\Main\\", "b", "\\main\\", "c",
                 "\\ABCDEFGHIJKLMNOP\\", "d", "\\\\"};
  // Whole names match regardless of case, and the result is the index of the line after the
  // header: the Main header is at 2, giving 3. A prefix or an empty name gives -1.
  EXPECT_EQ(FindHelpTopic(lines, "main"), 3);      // \Main\, not \MainMenu\ .
  EXPECT_EQ(FindHelpTopic(lines, "MAINMENU"), 1);
  EXPECT_EQ(FindHelpTopic(lines, "Mai"), -1);
  EXPECT_EQ(FindHelpTopic(lines, ""), -1);
  // Only 13 characters of a name count, and only 15 of a line.
  EXPECT_EQ(FindHelpTopic({"\\ABCDEFGHIJKLM\\", "x"}, "ABCDEFGHIJKLMNOP"), 1);
}

TEST(Help, OverLongLinesAreCutAndClippedToTheWindow) {
  // Lines are split at CR LF and cut to kHelpLineMax; the window's columns 10 to 49 then clip the
  // long line to 40 characters after 9 blanks.
  Lines lines = SplitHelpLines("\\W\\\r\n" + std::string(500, 'w') + "\r\nnext\r\n\\\\\r\n");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1].size(), kHelpLineMax);
  SnapshotConsole c;
  Keys(c, "Q");
  ShowHelpLines(c.con, lines, "x", "W", 2, 10, 12, 49);
  EXPECT_EQ(c.term.Row(0, 2), std::string(9, ' ') + std::string(40, 'w'));
  EXPECT_EQ(c.term.Row(0, 3), std::string(9, ' ') + "next");
}

TEST(Help, ColourCodes) {
  SnapshotConsole c;
  Keys(c, "Q");
  Lines lines = {"\\C\\", "\x01" "Hbright\x01" "Lnormal\x01" "Iinverse\x01" "Fflash\x01" "Zsame", "\\\\"};
  test::Screen screen;
  ShowHelpLines(c.con, lines, "x", "C", 1, 1, 23, 79);
  screen.FeedCp437(c.term.output());
  EXPECT_EQ(screen.Row(1), "brightnormalinverseflashsame");
  EXPECT_EQ(screen.Foreground(1, 1), 15);
  EXPECT_EQ(screen.Foreground(1, 7), 11);
  EXPECT_EQ(screen.Background(1, 13), 3);
  EXPECT_TRUE(screen.Blink(1, 13));
  EXPECT_EQ(screen.Foreground(1, 20), 15);
  EXPECT_TRUE(screen.Blink(1, 20));
  EXPECT_EQ(screen.Foreground(1, 25), 15);  // an unknown letter changes nothing
}

TEST(Help, MonoColourCodes) {
  SnapshotConsole c;
  c.con.colour = false;
  Keys(c, "Q");
  // Without colour, plain text is foreground 7 and inverse text has background 7.
  ShowHelpLines(c.con, {"\\C\\", "plain\x01Iinv", "\\\\"}, "x", "C", 1, 1, 23, 79);
  test::Screen screen;
  screen.FeedCp437(c.term.output());
  EXPECT_EQ(screen.Foreground(1, 1), 7);
  EXPECT_EQ(screen.Background(1, 6), 7);
}

TEST(Help, MenuAndConditionalText) {
  SnapshotConsole c;
  // A 0x0B line lists menu keys, here A, B and [, and waits for one. A line led by 0x18 and a key
  // shows only when that key was chosen, so b keeps the B line, drops the A line, and the page
  // goes on.
  Lines lines = {"\\M\\", "Pick A or B", "\x0b" "AB[", "\x18" "AYou chose A", "\x18" "bYou chose B",
                 "after", "\\\\"};
  Keys(c, "xbQ");  // x is not a menu key
  ShowHelpLines(c.con, lines, "x", "M", 1, 1, 23, 79);
  ASSERT_EQ(c.term.count(), 3u);
  EXPECT_EQ(c.term.Row(0, 1), "Pick A or B");
  EXPECT_EQ(c.term.Row(2, 1), "You chose B");
  EXPECT_EQ(c.term.Row(2, 2), "after");
  EXPECT_EQ(c.term.Row(2, 3), "");
}

TEST(Help, MenuSpecialKeys) {
  SnapshotConsole c;
  // Special menu key characters: | Enter, [ Escape, _ space, ^ Up, . Down, { PgUp, } PgDn; PgDn
  // shows only its own line.
  Lines lines = {"\\M\\", "\x0b|[_^.{}", "\x18|enter", "\x18[escape", "\x18_space", "\x18^up",
                 "\x18.down", "\x18{pgup", "\x18}pgdn", "\\\\"};
  c.term.Key(key::kPgDn);
  Keys(c, "Q");
  ShowHelpLines(c.con, lines, "x", "M", 1, 1, 23, 79);
  EXPECT_EQ(c.term.Row(1, 1), "pgdn");
  EXPECT_EQ(c.term.Row(1, 2), "");
}

TEST(Help, ConditionTextKeepsKeyCharacters) {
  SnapshotConsole c;
  // After the code and its key, a conditional line is plain text, so [ and | show as written.
  Lines lines = {"\\M\\", "\x0b" "A", "\x18" "A[Esc] or | bar", "\\\\"};
  Keys(c, "AQ");
  ShowHelpLines(c.con, lines, "x", "M", 1, 1, 23, 79);
  EXPECT_EQ(c.term.Row(1, 1), "[Esc] or | bar");
}

TEST(Help, LinkFromMenuAndBackWithPrevious) {
  SnapshotConsole c;
  // L follows the 0x13 link to Two, numbered page 2. P returns to the menu page, where Escape, the
  // [ key, picks no L line, so the page goes on to end of one.
  Lines lines = {"\\One\\", "menu here", "\x0bL[", "\x18L\x13Two", "end of one", "\\\\",
                 "\\Two\\", "two text", "\\\\"};
  Keys(c, "LP");
  c.term.Key(key::kEscape);
  Keys(c, "Q");
  EXPECT_EQ(ShowHelpLines(c.con, lines, "x", "One", 1, 1, 23, 79), 0);
  ASSERT_EQ(c.term.count(), 4u);
  EXPECT_EQ(c.term.Row(1, 1), "two text");
  EXPECT_EQ(c.term.Row(1, 24), Prompt("x", 2, false));
  EXPECT_EQ(c.term.Row(2, 1), "menu here");  // back on the menu page
  EXPECT_EQ(c.term.Row(3, 1), "end of one");
  EXPECT_EQ(c.term.Row(3, 24), Prompt("x", 1, false));
}

TEST(Help, BrokenLinkIsReportedAndThePageGoesOn) {
  SnapshotConsole c;
  // A link to an unknown topic shows the unavailable message, x dismisses it, and the page
  // continues past the link line.
  Lines lines = {"\\One\\", "before", "\x13Nowhere", "after", "\\\\"};
  Keys(c, "xQ");
  EXPECT_EQ(ShowHelpLines(c.con, lines, "x", "One", 1, 1, 23, 79), 0);
  ASSERT_EQ(c.term.count(), 2u);
  EXPECT_EQ(c.term.Row(0, 24), "Requested topic unavailable  {Cr}");
  EXPECT_EQ(c.term.Row(1, 1), "before");
  EXPECT_EQ(c.term.Row(1, 2), "after");
}

TEST(Help, LinksInACircleStop) {
  SnapshotConsole c;
  // A links to B and B back to A; the viewer stops and reports the loop instead of following it
  // again.
  Lines lines = {"\\A\\", "\x13" "B", "\\\\", "\\B\\", "\x13" "A", "\\\\"};
  Keys(c, "xQ");
  EXPECT_EQ(ShowHelpLines(c.con, lines, "x", "A", 1, 1, 23, 79), 0);
  ASSERT_EQ(c.term.count(), 2u);
  EXPECT_EQ(c.term.Row(0, 24).rfind("Help links loop at topic [", 0), 0u);
}

TEST(Help, PreviousPageCode) {
  SnapshotConsole c;
  // The 0x02 on the Escape line turns back a page: N reaches page two's menu, and Escape shows
  // page one again.
  Lines lines = {"\\P\\", "page one", "\f", "page two", "\x0b[|", "\x18[\x02", "\x18|stay", "\\\\"};
  c.term.Key('N');
  c.term.Key(key::kEscape);
  Keys(c, "Q");
  ShowHelpLines(c.con, lines, "x", "P", 1, 1, 23, 79);
  ASSERT_EQ(c.term.count(), 3u);
  EXPECT_EQ(c.term.Row(2, 1), "page one");
  EXPECT_EQ(c.term.Row(2, 24), Prompt("x", 1, true));
}

TEST(Help, TopTargetAndLabel) {
  SnapshotConsole c;
  // A 0x14 line names the topic that T jumps to and the label shown after T=Home=.
  Lines lines = {"\\One\\", "\x14Two TwoTop", "one", "\\\\", "\\Two\\", "two", "\\\\"};
  Keys(c, "TQ");
  ShowHelpLines(c.con, lines, "x", "One", 1, 1, 23, 79);
  EXPECT_EQ(c.term.Row(0, 24), Prompt("x", 1, false, "TwoTop"));
  EXPECT_EQ(c.term.Row(1, 1), "two");
}

TEST(Help, EmptyTopTargetMeansThisTopic) {
  SnapshotConsole c;
  Lines lines = {"\\One\\", "\x14", "one", "\\\\"};
  Keys(c, "Q");
  ShowHelpLines(c.con, lines, "x", "One", 1, 1, 23, 79);
  EXPECT_EQ(c.term.Row(0, 24), Prompt("x", 1, false, "TopPage"));
}

TEST(Help, MissingTopTargetIsReported) {
  SnapshotConsole c;
  Lines lines = {"\\One\\", "\x14Gone Gone", "one", "\\\\"};
  // T with a missing target shows the unavailable message; x dismisses it and the page returns.
  Keys(c, "TxQ");
  ShowHelpLines(c.con, lines, "x", "One", 1, 1, 23, 79);
  ASSERT_EQ(c.term.count(), 3u);
  EXPECT_EQ(c.term.Row(1, 24), "Requested topic unavailable  {Cr}");
  EXPECT_EQ(c.term.Row(2, 1), "one");
}

TEST(Help, PageStackKeepsSixtyFourPages) {
  SnapshotConsole c;
  Lines lines = {"\\Many\\"};
  for (int p = 1; p <= 70; ++p) {
    if (p > 1) lines.push_back("\f");
    lines.push_back("page " + std::to_string(p));
  }
  lines.push_back("\\\\");
  // 69 N keys reach page 70, but the page number stops at 64; P then shows page 69 numbered 63.
  Keys(c, std::string(69, 'N') + "PQ");
  ShowHelpLines(c.con, lines, "x", "Many", 1, 1, 23, 79);
  ASSERT_EQ(c.term.count(), 71u);
  EXPECT_EQ(c.term.Row(69, 1), "page 70");
  EXPECT_EQ(c.term.Row(69, 24), Prompt("x", 64, false));
  EXPECT_EQ(c.term.Row(70, 1), "page 69");
  EXPECT_EQ(c.term.Row(70, 24), Prompt("x", 63, true));
}

TEST(Help, LeaveCode) {
  SnapshotConsole c;
  // A 0x11 line makes the viewer return 0 without waiting for a key, so no snapshot exists.
  EXPECT_EQ(ShowHelpLines(c.con, {"\\L\\", "text", "\x11", "more", "\\\\"}, "x", "L", 1, 1, 23, 79),
            0);
  EXPECT_EQ(c.term.count(), 0u);
}

TEST(Help, CommentsPageEndsAndOtherHeaders) {
  SnapshotConsole c;
  // The ';' line is skipped and the form feed ends page 1. The B header ends page 2 but viewing
  // runs on into topic B as page 3, and c1 after the end line never shows.
  Lines lines = {"\\A\\", "a1", ";comment", "a2", "\f", "a3", "\\B\\", "b1", "\\\\", "c1"};
  Keys(c, "NNQ");
  ShowHelpLines(c.con, lines, "x", "A", 1, 1, 23, 79);
  ASSERT_EQ(c.term.count(), 3u);
  EXPECT_EQ(c.term.Row(0, 1), "a1");
  EXPECT_EQ(c.term.Row(0, 2), "a2");
  EXPECT_EQ(c.term.Row(1, 1), "a3");
  EXPECT_EQ(c.term.Row(1, 2), "");
  EXPECT_EQ(c.term.Row(2, 1), "b1");
  EXPECT_EQ(c.term.Row(2, 24), Prompt("x", 3, false));
}

// A page end where the page shows nothing yet (at the topic's start, after a
// full page, or twice in a row) gives no empty page.
TEST(Help, NoEmptyPages) {
  SnapshotConsole c;
  // In a 3-row window the leading form feed makes no page, a1 to a3 fill page 1, and the two form
  // feeds that follow make no empty page before b1.
  Lines lines = {"\\A\\", "\f", "a1", "a2", "a3", "\f", "\f", "b1", "\\\\"};
  Keys(c, "NQ");
  ShowHelpLines(c.con, lines, "x", "A", 1, 1, 3, 79);
  ASSERT_EQ(c.term.count(), 2u);
  EXPECT_EQ(c.term.Row(0, 1), "a1");
  EXPECT_EQ(c.term.Row(0, 3), "a3");
  EXPECT_EQ(c.term.Row(0, 24), Prompt("x", 1, true));
  EXPECT_EQ(c.term.Row(1, 1), "b1");
  EXPECT_EQ(c.term.Row(1, 24), Prompt("x", 2, false));
}

TEST(Help, TabsExpandAndTerminalControlsAreNotSent) {
  SnapshotConsole c;
  Keys(c, "Q");
  // The tab moves b to column 9; ESC and BEL are dropped, so only the text of the escape sequence
  // reaches the screen.
  ShowHelpLines(c.con, {"\\T\\", "a\tb\x1b[2Jc\x07", "\\\\"}, "x", "T", 1, 1, 23, 79);
  EXPECT_EQ(c.term.Row(0, 1), "a       b[2Jc");
  EXPECT_EQ(c.term.output().find("\x1b[2Jc"), std::string::npos);
}

// --- the shipped help file

Lines ShippedHelp() {
  // Binary mode keeps the CR LF line ends for SplitHelpLines to split on.
  std::ifstream in(std::string(KTAL_SOURCE_DIR) + "/data/kTal.HLP", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return SplitHelpLines(s.str());
}

// A screen's help topic, the label its prompt shows, and its window's corners.
struct ScreenHelp {
  const char* topic;
  const char* label;
  int top, left, bottom, right;
};

// Every topic a screen asks for, in the window it gives.
const ScreenHelp kScreens[] = {
    {"MainMenu", "1stMenu", 1, 1, 24, 79},   {"OHM", "OhmHlp", 4, 1, 19, 80},
    {"OHMXFR", "OHM:XFER", 6, 1, 19, 80},    {"UMAN", "uManHelp", 2, 1, 23, 79},
    {"UMANVIEW", "uManView", 2, 1, 23, 79},  {"UMANEXP", "uManExp", 2, 1, 23, 79},
    {"UMANGLOB", "uManGlob", 2, 1, 23, 79},  {"NED", "NedHelp", 2, 1, 23, 79},
    {"VEM", "VEM-Help", 5, 1, 20, 80},       {"VEMTIM", "TIME", 5, 1, 20, 80},
    {"LMGR", "LogMgrHelp", 3, 1, 21, 80},    {"GDAT", "GDatHelp", 2, 1, 23, 79},
    {"CallStat", "Callers", 2, 1, 23, 79},
};

TEST(HelpFile, HasEveryTopicAndLinkTarget) {
  Lines lines = ShippedHelp();
  ASSERT_GT(lines.size(), 100u);
  for (const ScreenHelp& s : kScreens) EXPECT_GE(FindHelpTopic(lines, s.topic), 0) << s.topic;
  int links = 0, menus = 0;
  for (const std::string& line : lines) {
    EXPECT_LE(line.size(), kHelpLineMax);
    size_t at = line.find('\x13');
    if (at != std::string::npos) {
      ++links;
      // The target runs from after 0x13 to the next blank. With no blank, find gives npos and the
      // unsigned length wraps, so substr takes the rest of the line.
      std::string target = line.substr(at + 1, line.find(' ', at) - at - 1);
      EXPECT_GE(FindHelpTopic(lines, target), 0) << target;
    }
    if (!line.empty() && line[0] == '\x0b') ++menus;
  }
  EXPECT_GT(links, 0);
  EXPECT_GT(menus, 0);
}

TEST(HelpFile, EveryScreenTopicOpensInItsWindow) {
  Lines lines = ShippedHelp();
  for (const ScreenHelp& s : kScreens) {
    SnapshotConsole c;
    // Q at the first wait quits, so each topic gives one snapshot whose top window row must hold
    // text.
    c.term.Type("Q");
    EXPECT_EQ(ShowHelpLines(c.con, lines, s.label, s.topic, s.top, s.left, s.bottom, s.right), 0)
        << s.topic;
    ASSERT_EQ(c.term.count(), 1u) << s.topic;
    EXPECT_FALSE(c.term.Row(0, s.top).empty()) << s.topic;
  }
}

// The file ends its pages itself (form feeds, topic headers): no page holds
// more rows than the window of the screen that shows it.
TEST(HelpFile, PagesFitTheirWindows) {
  Lines lines = ShippedHelp();
  for (const ScreenHelp& s : kScreens) {
    // MainMenu's window 1 to 24 gives min(24, 23) - 1 + 1 = 23 rows; OHM's 4 to 19 gives 16.
    int rows_available = std::min(s.bottom, 23) - s.top + 1;  // the status line is row 24
    int rows = 0;
    for (size_t i = FindHelpTopic(lines, s.topic); i < lines.size(); ++i) {
      const std::string& line = lines[i];
      if (line.rfind("\\\\", 0) == 0) break;
      // A line takes a row when it is empty or led by anything but ';', a form feed, a backslash
      // or a code 0x0E to 0x1F; lines led by lower codes, such as a colour code, still count.
      if (line.empty() || (line[0] != ';' && line[0] != '\f' && line[0] != '\\' &&
                           !(line[0] >= 0x0E && line[0] <= 0x1F))) {
        EXPECT_LT(rows, rows_available) << s.topic << ": " << line;
        ++rows;
      }
      // A form feed or a topic header starts a new page count.
      if (!line.empty() && (line[0] == '\f' || line[0] == '\\')) rows = 0;
    }
  }
}

TEST(HelpFile, MainMenuSubjectMenuLinksToManagers) {
  Lines lines = ShippedHelp();
  SnapshotConsole c;
  // N N reach page 3, the subject menu. O follows its link and P comes back, after which Escape
  // returns to page 2, the sixth snapshot's page.
  Keys(c, "NNOP");
  c.term.Key(key::kEscape);  // at the subject menu again: back to page 2
  Keys(c, "Q");
  c.term.set_idle_limit(1000);
  EXPECT_EQ(ShowHelpLines(c.con, lines, "1stMenu", "MainMenu", 1, 1, 24, 79), 0);
  ASSERT_EQ(c.term.count(), 6u);
  EXPECT_EQ(c.term.Row(5, 24).rfind("[1stMenu:2]", 0), 0u);
  bool found = false;
  for (const std::string& row : c.term.At(3))
    found = found || row.find("Outbound Manager: the hold area") != std::string::npos;
  EXPECT_TRUE(found);
}

// What the Outbound Manager's third help page offers at its menu: X the
// manifest topic, N the packet viewer's text, Esc the page before.
TEST(HelpFile, OutboundMenuPageKeys) {
  Lines lines = ShippedHelp();
  struct Case {
    char key;
    const char* shown;  // a text on the screen at the next key
    const char* prompt;
  };
  const Case cases[] = {
      {'X', "Transfer manifest: requests and shipments", "[OhmHlp:4]"},
      {'N', "the packet viewer (X)", "[OhmHlp:3]"},
      {'\x1b', "Outbound Manager: changing items", "[OhmHlp:2]"},
  };
  for (const Case& k : cases) {
    SnapshotConsole c;
    Keys(c, "NN");
    c.term.Key(k.key);
    Keys(c, "Q");
    c.term.set_idle_limit(1000);
    EXPECT_EQ(ShowHelpLines(c.con, lines, "OhmHlp", "OHM", 4, 1, 19, 80), 0);
    ASSERT_EQ(c.term.count(), 4u) << k.key;
    const auto& screen = c.term.At(3);
    bool found = false;
    // Snapshot rows are indexed from 0, so window rows 4 to 19 are screen[3] to screen[18], and
    // screen[23] below is the prompt row 24.
    for (int r = 4; r <= 19; ++r) found = found || screen[r - 1].find(k.shown) != std::string::npos;
    EXPECT_TRUE(found) << "after " << k.key << " no " << k.shown;
    EXPECT_EQ(screen[23].rfind(k.prompt, 0), 0u) << screen[23];
  }
}

// Every line shows whole in the narrowest help window (79 columns): the
// colour codes take no room, a conditional line loses its code and key.
TEST(HelpFile, LinesFitTheNarrowestWindow) {
  for (const std::string& line : ShippedHelp()) {
    if (line.empty() || line[0] == ';' || line[0] == '\\') continue;
    std::string shown;
    // A conditional line's code and key take no room, so counting starts at index 2.
    size_t i = static_cast<unsigned char>(line[0]) == 0x18 ? 2 : 0;
    for (; i < line.size(); ++i) {
      unsigned char ch = static_cast<unsigned char>(line[i]);
      // A colour code and the letter after it are skipped.
      if (ch == 0x01) {
        ++i;
        continue;
      }
      // Nothing from the first of these codes onward counts as shown text.
      if (ch == 0x0B || ch == 0x0C || ch == 0x10 || ch == 0x11 || ch == 0x13 || ch == 0x14) break;
      shown += static_cast<char>(ch);
    }
    EXPECT_LE(shown.size(), 79u) << line;
  }
}

}  // namespace
}  // namespace ktal
