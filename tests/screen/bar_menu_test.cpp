// Bar menus, the status line prompts and row clearing, through the in-memory
// console rendered by a terminal emulator.
#include "screen/bar_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_console.h"

namespace ktal {
namespace {

using test::TestConsole;

// Two columns, as in the main menu: items 0-4 on the left, 5-10 on the right.
const MenuItem kItems[] = {
    {7, 12, "P)arameters Screen", "Display program options"},
    {9, 12, "O)utbound Manager", "The hold area"},
    {11, 12, "N)odelist Manager", "FidoNet nodes"},
    {13, 12, "U)ser Manager", "User records"},
    {15, 12, "E)vents Manager", "The Event Schedule"},
    {7, 46, "G)lobal Data Editor", "Caller Count"},
    {9, 46, "L)og Surveyor", "The Log File"},
    {11, 46, "M)enu Manager", "Menu Items"},
    {13, 46, "C)all Status", "Callers"},
    {15, 46, "Q)uit kTal", "Quit"},
    {17, 46, "?)Help", "Get additional help about this program"},
};
// Drives BarMenu, StatusPrompt, StatusClear, AnyKeyPrompt and ClearRows through a TestConsole
// whose terminal holds queued keys and mouse events, then reads back what its emulator rendered.
// Keys queued with Key or Type are read at once. After(0, f) runs f at the first key poll that
// finds nothing typed, so f sees the screen while the call waits. KeyAfter and TypeAfter queue
// keys that arrive only after that point. The menu under test is the eleven-item, two-column
// layout above, and kCount must match its length.
constexpr int kCount = 11;
// The tests read these as: description row 23 and column 0 (centred), normal 3 on 0, hot key 14 on
// 0, selected 15 on 1. DescriptionLinePlaces builds its colours in the same order.
constexpr BarMenuColours kColours{23, 0, 3, 0, 14, 0, 15, 1};

// One key script for the menu; it must end on the key that makes BarMenu return, because the test
// checks that no key is left over.
struct MoveCase {
  const char* name;
  std::vector<int> keys;  // ends with Enter, Escape or a hot key
  int result;
};

// Moves follow screen positions, not only list order. In RightFromLowerRow, Down twice reaches
// item 2 at row 11, column 12, and Right lands on item 7, the right-column item of row 11. End
// selects item 10, alone on row 17, so Right there wraps to item 0 and Left steps to item 9. Left
// from item 0 finds nothing to its left on row 7 and goes to the previous item, wrapping to 10. A
// hot key is the character before ')' in either case.
const MoveCase kMoves[] = {
    {"EnterChoosesFirst", {key::kEnter}, 0},
    {"DownMoves", {key::kDown, key::kDown, key::kEnter}, 2},
    {"SpaceMoves", {' ', key::kEnter}, 1},
    {"UpWrapsToLast", {key::kUp, key::kEnter}, 10},
    {"DownWrapsToFirst", {key::kEnd, key::kDown, key::kEnter}, 0},
    {"RightCrossesToSameRow", {key::kRight, key::kEnter}, 5},
    {"RightFromLowerRow", {key::kDown, key::kDown, key::kRight, key::kEnter}, 7},
    {"LeftCrossesBack", {key::kRight, key::kLeft, key::kEnter}, 0},
    {"LeftWithNothingOnRowGoesToPrevious", {key::kLeft, key::kEnter}, 10},
    {"RightAloneOnRowGoesToNextAndWraps", {key::kEnd, key::kRight, key::kEnter}, 0},
    {"LeftAloneOnRowGoesToPrevious", {key::kEnd, key::kLeft, key::kEnter}, 9},
    {"HomeAndEnd", {key::kEnd, key::kHome, key::kDown, key::kEnter}, 1},
    {"HotKeyChoosesAtOnce", {'l'}, 6},
    {"HotKeyUpperCase", {'M'}, 7},
    {"QuestionMarkHotKey", {'?'}, 10},
    {"OtherKeysIgnored", {'z', '7', key::kPgDn, key::kDown, key::kEnter}, 1},
    {"EscapeCancels", {key::kDown, key::kEscape}, -1},
};

class BarMenuMoves : public ::testing::TestWithParam<MoveCase> {};

TEST_P(BarMenuMoves, ChooseTheExpectedItem) {
  const MoveCase& c = GetParam();
  TestConsole t;
  // Every key is queued before BarMenu runs, so the menu reads them without idling.
  for (int k : c.keys) t.term.Key(k);
  EXPECT_EQ(BarMenu(t.con, kColours, kCount, kItems), c.result);
  // Nothing may remain queued: the menu returns on the script's last key, so a hot key chooses at
  // once without an Enter.
  EXPECT_EQ(t.term.keys_left(), 0u);
}

// The case name becomes the test name's suffix, so each name is a plain identifier.
INSTANTIATE_TEST_SUITE_P(Keys, BarMenuMoves, ::testing::ValuesIn(kMoves),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BarMenu, DrawsItemsHotKeysSelectionAndDescription) {
  TestConsole t;
  std::string description;
  // Runs at the first idle poll, before Down arrives, so row 23 still holds item 0's description.
  t.term.After(0, [&] { description = t.LocalScreen().Row(23); });
  t.term.KeyAfter(1, key::kDown);
  t.term.KeyAfter(1, key::kEscape);
  BarMenu(t.con, kColours, kCount, kItems);
  const auto& s = t.LocalScreen();
  // Every item is on screen; the hot key of a normal item in 14 on 0, the
  // rest in 3 on 0.
  EXPECT_EQ(s.Text(9, 46, 13), "L)og Surveyor");
  // Down leaves item 1 selected, so item 6 is drawn normally: its hot key at column 46 in 14 and
  // its ')' at column 47 in 3.
  EXPECT_EQ(s.Foreground(9, 46), 14);
  EXPECT_EQ(s.Foreground(9, 47), 3);
  EXPECT_EQ(s.Background(9, 47), 0);
  // The description of the first item, centred on row 23, while the menu ran.
  std::string first = "Display program options";
  // Centring puts (80 - 23) / 2 - 1 = 27 blanks before the 23-character text, so it starts at
  // column 28.
  EXPECT_EQ(description, std::string((80 - first.size()) / 2 - 1, ' ') + first);
  // The description line is cleared when the menu ends.
  EXPECT_EQ(s.Row(23), "");
}

TEST(BarMenu, SelectedItemInSelectedColours) {
  TestConsole t;
  int fg = -1, bg = -1, before_fg = -1;
  std::string desc;
  // Down is read before the first idle poll, so the snapshot below shows item 1 selected; Escape
  // arrives only after it.
  t.term.Key(key::kDown);
  t.term.KeyAfter(1, key::kEscape);
  t.term.After(0, [&] {
    const auto& s = t.LocalScreen();
    // Column 13 is the ')' of O)utbound Manager, so the selected colours cover the item's text and
    // not only its hot key; (7, 13) is the same character of item 0.
    fg = s.Foreground(9, 13);
    bg = s.Background(9, 13);
    before_fg = s.Foreground(7, 13);
    desc = s.Row(23);
  });
  BarMenu(t.con, kColours, kCount, kItems);
  EXPECT_EQ(fg, 15);
  EXPECT_EQ(bg, 1);
  EXPECT_EQ(before_fg, 3);  // the previous item was drawn normal again
  EXPECT_NE(desc.find("The hold area"), std::string::npos);
}

TEST(BarMenu, RightMouseButtonCancels) {
  TestConsole t;
  t.con.mouse_buttons = 3;
  // Each mouse script starts with no button held at row 1, column 1, which no item covers; the
  // next event holds button value 2 there, and its release cancels with -1.
  t.term.QueueMouse(0, 1, 1);
  t.term.QueueMouse(2, 1, 1);
  t.term.QueueMouse(0, 1, 1);
  EXPECT_EQ(BarMenu(t.con, kColours, kCount, kItems), -1);
}

TEST(BarMenu, LeftClickOnItemHighlightsThenChoosesIt) {
  TestConsole t;
  t.con.mouse_buttons = 3;
  t.term.QueueMouse(0, 1, 1);
  t.term.QueueMouse(1, 9, 20);  // pointer onto O)utbound Manager, button down
  t.term.QueueMouse(1, 9, 20);
  // The release on the same item chooses it: row 9, column 20 lies inside O)utbound Manager, drawn
  // from column 12 for 17 characters.
  t.term.QueueMouse(0, 9, 20);
  EXPECT_EQ(BarMenu(t.con, kColours, kCount, kItems), 1);
}

TEST(BarMenu, PointerMoveHighlightsAndEnterChooses) {
  TestConsole t;
  t.con.mouse_buttons = 3;
  t.term.QueueMouse(0, 1, 1);
  t.term.QueueMouse(0, 11, 50);  // onto M)enu Manager
  t.term.Key(key::kEnter);
  // Column 50 falls within M)enu Manager (columns 46 to 58), so pointer movement alone selects
  // item 7, and Enter takes it.
  EXPECT_EQ(BarMenu(t.con, kColours, kCount, kItems), 7);
}

TEST(BarMenu, PointerOffItemsChangesNothing) {
  TestConsole t;
  t.con.mouse_buttons = 3;
  t.term.QueueMouse(0, 1, 1);
  // Row 20 holds no item, so the selection stays on item 0.
  t.term.QueueMouse(0, 20, 5);
  t.term.Key(key::kEnter);
  EXPECT_EQ(BarMenu(t.con, kColours, kCount, kItems), 0);
}

// The description line: at its column, or centred when the column is 0, cut
// to 80 - column characters, in the normal colours; none with row 0.
TEST(BarMenu, DescriptionLinePlaces) {
  struct Case {
    int row, col;
    const char* description;
    int shown_row;
    std::string shown;  // the whole row while the menu runs
  };
  // Traced placements: 'centred' has 7 characters, so (80 - 7) / 2 - 1 = 35 blanks precede it.
  // Column 70 leaves 80 - 70 = 10 characters, so the 16-character text is cut to 0123456789 from
  // column 70. With row 0 nothing is drawn, and row 22 is checked to stay empty.
  const Case cases[] = {
      {22, 0, "centred", 22, std::string(35, ' ') + "centred"},
      {22, 5, "at five", 22, "    at five"},
      {21, 70, "0123456789ABCDEF", 21, std::string(69, ' ') + "0123456789"},
      {0, 0, "nowhere", 22, ""},
  };
  for (const Case& c : cases) {
    TestConsole t;
    const MenuItem items[] = {{3, 10, "A)lpha", c.description}, {4, 10, "B)eta", "b"}};
    const BarMenuColours colours{c.row, c.col, 3, 0, 14, 0, 15, 1};
    std::string during;
    int fg = -1;
    t.term.After(0, [&] {
      during = t.LocalScreen().Row(c.shown_row);
      // The colour is read at the row's last character, whose 1-based column equals the row's
      // length.
      if (!during.empty())
        fg = t.LocalScreen().Foreground(c.shown_row, static_cast<int>(during.size()));
    });
    t.term.KeyAfter(1, key::kEscape);
    EXPECT_EQ(BarMenu(t.con, colours, 2, items), -1);
    EXPECT_EQ(during, c.shown) << c.description;
    // fg stays -1 when nothing was drawn, so the colour is checked only where text is expected.
    if (!c.shown.empty()) {
      EXPECT_EQ(fg, 3) << c.description;
    }
    EXPECT_EQ(t.LocalScreen().Row(c.shown_row), "") << c.description;  // cleared at the end
  }
}

// An item's hot key and text are drawn with a blank on either side; the
// selected item takes the selected colours for all of it, and the cursor
// waits on it.
TEST(BarMenu, ItemBlanksAndSelectedHotKey) {
  TestConsole t;
  // Row 3 is filled with x first so the blanks the menu writes show as gaps: a 3-character item at
  // column 5 gets blanks at columns 4 and 8.
  ConGoto(t.con, 3, 1);
  ConPuts(t.con, "xxxxxxxxxxxxxxxxxxxx");
  const MenuItem items[] = {{3, 5, "A)b", "a"}, {4, 5, "C)d", "c"}};
  const BarMenuColours colours{22, 0, 3, 0, 14, 0, 15, 1};
  std::string row;
  int hot_bg = -1, blank_after_bg = -1, cursor_row = -1, cursor_col = -1;
  t.term.After(0, [&] {
    row = t.LocalScreen().Row(3);
    cursor_row = t.LocalScreen().CursorRow();  // on the highlighted item
    cursor_col = t.LocalScreen().CursorCol();
    hot_bg = t.LocalScreen().Background(3, 5);
    blank_after_bg = t.LocalScreen().Background(3, 8);
  });
  t.term.KeyAfter(1, key::kEscape);
  BarMenu(t.con, colours, 2, items);
  EXPECT_EQ(row, "xxx A)b xxxxxxxxxxxx");
  // The selected item's hot key takes selected background 1, not the hot key background 0.
  EXPECT_EQ(hot_bg, 1);
  EXPECT_EQ(blank_after_bg, 1);
  EXPECT_EQ(cursor_row, 3);
  EXPECT_EQ(cursor_col, 5);
}

// --- status line

TEST(StatusPrompt, TildeMessageShownWithoutTildeOrCr) {
  TestConsole t;
  std::string shown;
  t.term.After(0, [&] { shown = t.LocalScreen().Row(24); });
  t.term.TypeAfter(1, "x");
  // A leading '~' is dropped and suppresses the {Cr} mark; the key comes back upper-cased, x as X.
  EXPECT_EQ(StatusPrompt(t.con, 1, "", "~<enter> for Main Menu"), 'X');
  EXPECT_EQ(shown, "<enter> for Main Menu");
  EXPECT_EQ(t.LocalScreen().Row(24), "");  // cleared after the key
}

TEST(StatusPrompt, AnyKeyNoteGetsCrMark) {
  TestConsole t;
  std::string shown;
  int fg = -1;
  t.term.After(0, [&] {
    shown = t.LocalScreen().Row(24);
    fg = t.LocalScreen().Foreground(24, 1);
  });
  t.term.KeyAfter(1, key::kEnter);
  // With an empty key set and no '~', two blanks and {Cr} follow the formatted message.
  EXPECT_EQ(StatusPrompt(t.con, 1, "", "Can't load macro [%s]", "C:\\MACRO.A"), key::kEnter);
  EXPECT_EQ(shown, "Can't load macro [C:\\MACRO.A]  {Cr}");
  EXPECT_EQ(fg, 14);
}

TEST(StatusPrompt, AllowedSetIgnoresOtherKeysAndUpperCases) {
  TestConsole t;
  t.term.Type("xq1n");
  // x, q and 1 are outside YN and are consumed without ending the prompt; n ends it as N.
  EXPECT_EQ(StatusPrompt(t.con, 1, "YN", "Sure? [y/N] "), 'N');
  EXPECT_EQ(t.term.keys_left(), 0u);
  t.term.Type("y");
  EXPECT_EQ(StatusPrompt(t.con, 1, "YN", "Sure? [y/N] "), 'Y');
}

TEST(StatusPrompt, QuestionWithKeysHasNoCrMark) {
  TestConsole t;
  std::string shown;
  t.term.After(0, [&] { shown = t.LocalScreen().Row(24); });
  t.term.TypeAfter(1, "n");
  StatusPrompt(t.con, 1, "YN\r", "Abandon work?  [y/N]: ");
  EXPECT_EQ(shown, "Abandon work?  [y/N]:");
}

TEST(StatusPrompt, NoWaitLeavesMessage) {
  TestConsole t;
  // Wait 0 returns 0 without reading a key and leaves the message on the status row.
  EXPECT_EQ(StatusPrompt(t.con, 0, "", "Seeking Help ..."), 0);
  const auto& s = t.LocalScreen();
  EXPECT_EQ(s.Row(24), "Seeking Help ...");
  EXPECT_EQ(s.Foreground(24, 1), 14);
  EXPECT_EQ(t.con.attr, 7);  // back to 7 on 0 after the message
}

TEST(StatusPrompt, MonoUsesBrightWhite) {
  TestConsole t;
  // Without colour the message is drawn in foreground 15 rather than 14.
  t.con.colour = false;
  StatusPrompt(t.con, 0, "", "Note");
  EXPECT_EQ(t.LocalScreen().Foreground(24, 1), 15);
}

TEST(StatusPrompt, UsesTheStatusLinePositionAndReplacesOldText) {
  TestConsole t;
  t.con.status_row = 20;
  t.con.status_col = 5;
  StatusPrompt(t.con, 0, "", "a long first message");
  StatusPrompt(t.con, 0, "", "short");
  // The shorter second message leaves none of the first behind; four blanks precede it because the
  // status column is 5.
  EXPECT_EQ(t.LocalScreen().Row(20), "    short");
}

TEST(StatusPrompt, LongMessageStaysOnItsRow) {
  TestConsole t;
  std::string long_text(200, 'm');
  StatusPrompt(t.con, 0, "", "%s", long_text.c_str());
  // The text is cut at 80 characters and does not wrap onto row 25.
  EXPECT_EQ(t.LocalScreen().Row(24), std::string(80, 'm'));
  EXPECT_EQ(t.LocalScreen().Row(25), "");
}

TEST(StatusClear, ClearsFromTheStatusColumn) {
  TestConsole t;
  ConGoto(t.con, 24, 1);
  ConPuts(t.con, "0123456789");
  t.con.status_col = 4;
  StatusClear(t.con);
  // Clearing starts at column 4, so columns 1 to 3 keep 012.
  EXPECT_EQ(t.LocalScreen().Row(24), "012");
}

TEST(AnyKeyPrompt, WaitsForAllowedKeyAndErasesPrompt) {
  TestConsole t;
  ConGoto(t.con, 10, 5);
  ConPuts(t.con, "Go:");
  std::string during;
  t.term.After(0, [&] { during = t.LocalScreen().Row(10); });
  t.term.TypeAfter(1, "xc");
  // The prompt is written at the cursor, column 8 after Go: from column 5. x is outside cm and
  // ignored, and c returns C. The prompt is then erased and the cursor put back at column 8.
  EXPECT_EQ(AnyKeyPrompt(t.con, "cm", "[AnyKey]"), 'C');
  EXPECT_EQ(during, "    Go:[AnyKey]");
  EXPECT_EQ(t.LocalScreen().Row(10), "    Go:");
  EXPECT_EQ(t.LocalScreen().CursorCol(), 8);
}

TEST(AnyKeyPrompt, EmptySetTakesAnyKey) {
  TestConsole t;
  t.term.Key(key::kEscape);
  // With an empty set, any key ends the prompt and is returned unchanged, Escape included.
  EXPECT_EQ(AnyKeyPrompt(t.con, "", "[AnyKey]"), key::kEscape);
}

TEST(ClearRows, ClearsRowsFromColumn) {
  TestConsole t;
  for (int r = 3; r <= 6; ++r) {
    ConGoto(t.con, r, 1);
    ConPuts(t.con, "abcdefgh");
  }
  // Clears 2 rows from row 4, each from column 3 on. Rows 4 and 5 keep ab, rows 3 and 6 are
  // untouched, and con.attr is 11 afterwards.
  ClearRows(t.con, 4, 3, 2);
  const auto& s = t.LocalScreen();
  EXPECT_EQ(s.Row(3), "abcdefgh");
  EXPECT_EQ(s.Row(4), "ab");
  EXPECT_EQ(s.Row(5), "ab");
  EXPECT_EQ(s.Row(6), "abcdefgh");
  EXPECT_EQ(t.con.attr, 11);
}

}  // namespace
}  // namespace ktal
