// The Menu Manager as the operator sees it: golden pictures of the three
// screens and the editor's steps, and every key of the file pick, the menu
// pick and the item list.
#include <gtest/gtest.h>

#include <filesystem>

#include "menu_test_host.h"
#include "menumgr/file_pick.h"
#include "menumgr/item_list.h"
#include "menumgr/menu_pick.h"
#include "platform/dos_file.h"
#include "support/golden.h"

namespace ktal::test {
namespace {

using namespace keys;
namespace fs = std::filesystem;

// Each test gets its own MenuHost, whose constructor writes C:\MENUS\TEST.MNU from TestMenus.
class MenuScreens : public ::testing::Test {
 protected:
  MenuHost m;
};

// --- golden pictures ----------------------------------------------------------

TEST_F(MenuScreens, FilePickMenuPickAndItemList) {
  // Pictures 0 to 3 are the path, the file list, the menu pick and menu 0's item list. Picture 4
  // is the list after two Downs, with the cursor on Doors, an Outside! item.
  m.Run(MenuHost::Then(MenuHost::Open(0), {kDown + kDown, kEsc, kEsc, kEsc}));
  ASSERT_EQ(m.host.pictures.size(), 7u);
  EXPECT_GOLDEN(m.host.pictures[0], "menumgr_file_path");
  EXPECT_GOLDEN(m.host.pictures[1], "menumgr_file_list");
  EXPECT_GOLDEN(m.host.pictures[2], "menumgr_menu_pick");
  EXPECT_GOLDEN(m.host.pictures[3], "menumgr_item_list");
  EXPECT_GOLDEN(m.host.pictures[4], "menumgr_item_list_outside");
}

// Opens the editor on Doors and steps the function Left and back Right. It sets type R with
// DOORS.BAT, privilege L and lock S. Only the pictures taken at the editor's steps are compared.
TEST_F(MenuScreens, ItemEditorSteps) {
  // Doors (Outside! RUN): title, function, type, argument, privilege, locks, accept.
  m.Run(MenuHost::Then(MenuHost::Open(0),
                       {kDown + kDown + "\r", "\r", kLeft, kRight + "\r", "R", "\r", "DOORS.BAT\r",
                        "L", "\r", "S", "\r", kEsc, kEsc, kEsc, kEsc}));
  ASSERT_EQ(m.host.pictures.size(), 18u);
  EXPECT_GOLDEN(m.host.pictures[4], "menumgr_edit_title");
  EXPECT_GOLDEN(m.host.pictures[5], "menumgr_edit_function");
  EXPECT_GOLDEN(m.host.pictures[8], "menumgr_edit_type");
  EXPECT_GOLDEN(m.host.pictures[9], "menumgr_edit_argument");
  EXPECT_GOLDEN(m.host.pictures[11], "menumgr_edit_priv");
  EXPECT_GOLDEN(m.host.pictures[13], "menumgr_edit_locks");
  EXPECT_GOLDEN(m.host.pictures[14], "menumgr_edit_accept");
  // Left from Outside! showed VornVers' description; Right came back.
  EXPECT_NE(m.Row(6, 21).find("Vorn Function: Display Vorn version   "), std::string::npos);
  EXPECT_NE(m.Row(7, 21).find("Vorn Function: External Operation   "), std::string::npos);
  // ESC at the accept question left the item as it was.
  EXPECT_EQ(m.Load(), TestMenus());
}

// Menu 9 holds 29 items, so End puts the cursor on slot 30, the empty slot after them. Item 16's
// title starts with P because TestMenus uses 'A' + 15 % 26.
TEST_F(MenuScreens, TheEmptySlotAfterTwentyNineItems) {
  m.Run(MenuHost::Then(MenuHost::Open(9), {kEnd, kEsc, kEsc, kEsc}));
  EXPECT_GOLDEN(m.host.pictures[4], "menumgr_item_list_end");
  // Slots 15 to 29: items 16 to 29, then the empty slot with the cursor.
  EXPECT_EQ(m.Row(4, 4), "   PItem 16           Norm ........ Good-Bye");
  EXPECT_EQ(m.Row(4, 17), "   CItem 29           Norm ........ Good-Bye");
  EXPECT_EQ(m.Row(4, 18), "");
  // For the empty slot, the detail box shows no item number.
  EXPECT_EQ(m.Row(4, 20).substr(0, 14), " \xE2\x94\x82 Item\xC2\xB0   ");
}

// The 61 files plus TEST.MNU make 62, more than the sixty the list can show.
TEST_F(MenuScreens, MoreThanSixtyFiles) {
  for (int i = 0; i < 61; ++i) m.host.Write("C:\\MENUS\\M" + std::to_string(100 + i) + ".MNU", "");
  m.Run({"", "\r", kEsc});
  EXPECT_GOLDEN(m.host.pictures[1], "menumgr_file_list_more");
}

// --- the file pick -------------------------------------------------------------

TEST(MenuFileGrid, KeysMoveAsInFourColumns) {
  struct Case {
    int from, count;
    std::string key;
    int to;
  };
  const Case cases[] = {
      {0, 10, kRight, 1},  {3, 10, kRight, 3},  {9, 10, kRight, 9},  {4, 10, kLeft, 4},
      {5, 10, kLeft, 4},   {5, 10, kUp, 1},     {2, 10, kUp, 2},     {5, 10, kDown, 9},
      {6, 10, kDown, 6},   {9, 10, kPgUp, 1},   {1, 10, kPgDn, 9},   {2, 10, kPgDn, 6},
      {3, 10, kPgDn, 7},   {0, 12, kPgDn, 8},   {7, 10, kHome, 0},   {0, 10, kEnd, 9},
      {0, 1, kRight, 0},   {0, 1, kPgDn, 0},    {2, 10, "x", 2},
  };
  for (const Case& c : cases) {
    // Only the key's first byte is passed, as an unsigned char.
    EXPECT_EQ(menumgr::MoveInFileGrid(c.from, c.count, static_cast<unsigned char>(c.key[0])), c.to)
        << "from " << c.from << " of " << c.count << " key " << int(c.key[0]);
  }
}

// The five new files give six names at four per row: A to D on the first row, E and TEST.MNU on
// the second.
TEST_F(MenuScreens, FilePickNamesInFourColumnsAndTheChosenPath) {
  for (const char* n : {"A.MNU", "B.MNU", "C.MNU", "D.MNU", "E.MNU"}) m.WriteMenus(n, TestMenus());
  m.Run({"", "\r", kDown + kRight + "\r", kEsc, kEsc});
  EXPECT_EQ(m.Row(1, 7), "     A.MNU             B.MNU             C.MNU             D.MNU");
  EXPECT_EQ(m.Row(1, 8), "     E.MNU             TEST.MNU");
  // Down from A gave E, Right gave TEST.MNU.
  EXPECT_NE(m.Row(2, 4).find(" File: C:\\MENUS\\TEST.MNU  "), std::string::npos);
}

// The first pattern matches nothing. After a space dismisses the message, the path is retyped in
// lower case and still finds TEST.MNU.
TEST_F(MenuScreens, NoMatchingFilesAsksAgainAndANewPatternIsKept) {
  m.Run({"", kClearField + "C:\\MENUS\\*.XYZ\r", " ", kClearField + "c:\\menus\\t*.mnu\r", kEsc});
  EXPECT_TRUE(m.Said("No matching files."));
  EXPECT_EQ(m.Row(1, 3), "    Menu file path: C:\\MENUS\\*.XYZ");
  EXPECT_EQ(m.Row(3, 7), "     TEST.MNU");
  // Escape at the list left the manager at once.
  EXPECT_EQ(m.host.shots.size(), 4u);
}

// The files are M100 to M160 plus TEST.MNU. Only the first sixty, M100 to M159, are used, so End
// selects M159, an empty file whose header cannot be read.
TEST_F(MenuScreens, MoreThanSixtyFilesUseTheFirstSixtyOrANewPath) {
  for (int i = 0; i < 61; ++i) m.host.Write("C:\\MENUS\\M" + std::to_string(100 + i) + ".MNU", "");
  // CR uses the sixty shown; End goes to the sixtieth.
  m.Run({"", "\r", "\r", kEnd + "\r", " "});
  EXPECT_TRUE(m.Said("More than 60 files.  CR=Use N)ewpath ESC=Quit"));
  EXPECT_TRUE(m.Said("ReadErr: Menu Headers: \"C:\\MENUS\\M159.MNU\""));
  // N asks for a path again; ESC leaves.
  MenuHost again;
  for (int i = 0; i < 61; ++i) again.host.Write("C:\\MENUS\\M" + std::to_string(100 + i) + ".MNU", "");
  again.Run({"", "\r", "N", kEsc});
  EXPECT_EQ(again.Row(1, 3), "    Menu file path: C:\\MENUS\\*.mnu");
  MenuHost quit;
  for (int i = 0; i < 61; ++i) quit.host.Write("C:\\MENUS\\M" + std::to_string(100 + i) + ".MNU", "");
  quit.Run({"", "\r", kEsc});
  // Escape at the question ends the run after two screen shots.
  EXPECT_EQ(quit.host.shots.size(), 2u);
}

// An empty answer to the path question leaves with 0.
TEST_F(MenuScreens, AnEmptyAnswerOrEscapeLeaves) {
  EXPECT_EQ(m.Run({kClearField + "\r"}), 0);
  MenuHost other;
  // With direct_entry set to 'M', Escape still leaves with 0 and clears direct_entry.
  other.host.settings.startup.direct_entry = 'M';
  EXPECT_EQ(other.Run({kEsc}), 0);
  EXPECT_EQ(other.host.settings.startup.direct_entry, 0);  // the main menu follows
}

// --- loading ---------------------------------------------------------------------

TEST_F(MenuScreens, ADamagedFileShowsItsMessageAndReturnsToTheMainMenu) {
  // Removing TEST.MNU leaves OLD.MNU as the only file. Its 94 bytes are a zero header with version
  // 5, little-endian, in the first two bytes.
  fs::remove(m.host.Linux("C:\\MENUS\\TEST.MNU"));
  m.host.Write("C:\\MENUS\\OLD.MNU", std::string("\x05\x00", 2) + std::string(92, '\0'));
  EXPECT_EQ(m.Run({"", "\r", "\r", " "}), 0);
  EXPECT_TRUE(m.Said("Loading Menu File [C:\\MENUS\\OLD.MNU]"));
  // The version message and its prompt are on the last row of the third screen shot.
  EXPECT_EQ(RowOf(m.host.shots[2], 24), "VersErr: Expected version 6. Found 5.  {Cr}");
}

// --- the menu pick -----------------------------------------------------------------

TEST(MenuPickLine, DefaultNameAndCustomTitle) {
  // A pick line is the 20-character default name, " : ", the custom title in 26 columns, then a
  // space. The 40-character title is cut to 26.
  Menu plain, titled, long_title;
  titled.custom_title = "Sysop stuff";
  long_title.custom_title = std::string(40, 'T');
  EXPECT_EQ(menumgr::MenuPickLine(0, plain), "MAIN MENU            :                            ");
  EXPECT_EQ(menumgr::MenuPickLine(2, titled), "Sysop Maintenance    : Sysop stuff                ");
  EXPECT_EQ(menumgr::MenuPickLine(14, long_title), "6Custom              : " + std::string(26, 'T') + " ");
}

// --- the item list -----------------------------------------------------------------

TEST_F(MenuScreens, ItemRowsShowEveryKindOfCommand) {
  // Builds a record field by field; a null title leaves the title absent.
  MenuSet set;
  auto item = [](const char* title, uint16_t function, uint8_t priv, uint32_t locks,
                 std::optional<std::string> command) {
    MenuItemRecord r;
    if (title) r.title = title;
    r.function = function;
    r.priv = priv;
    r.locks = locks;
    r.command = std::move(command);
    return r;
  };
  // One item per kind of row: a long title; no title with an unknown function and every lock; the
  // outside types \x01, \x06, \x00, an unknown \x02, and \x05 with an escape byte in its text; a
  // Run-VECF file name; and an empty PickSect name.
  set.menus[0].items = {
      item("AA title longer than seventeen", 0x1001, 16, 0, std::nullopt),
      item(nullptr, 0x9999, 0, 0xFFFFFFFF, std::nullopt),
      item("EExit", 0x1007, 208, 1u << 26, std::string("\x01" "254")),
      item("SShell", 0x1007, 176, 0, std::string("\x06" "COMMAND.COM /C DIR C:\\VORN\\TEXT\\ALL")),
      item("NNone", 0x1007, 80, 0, std::string("\x00", 1)),
      item("QOdd", 0x1007, 80, 0, std::string("\x02" "X")),
      item("VVec", 0x1003, 80, 0, std::string("C:\\VORN\\TEXT\\A-VERY-LONG-NAME-INDEED.VEC")),
      item("PPick", 0x7000, 80, 0, std::string()),
      item("RRun", 0x1007, 80, 0, std::string("\x05" "BAD\x1b[2J")),
  };
  // TEST.MNU is removed so that ROWS.MNU is the one file Open(0) picks.
  fs::remove(m.host.Linux("C:\\MENUS\\TEST.MNU"));
  m.WriteMenus("ROWS.MNU", set);
  m.Run(MenuHost::Then(MenuHost::Open(0), {kEsc, kEsc, kEsc}));
  const char* rows[] = {
      "   AA title longer th Twit ........ Good-Bye",
      "    (empty)           ???? ABCDEFGH ????",
      "   EExit              Syso 0....... Outside! EXIT  254",
      "   SShell             AssS ........ Outside! SDOS  COMMAND.COM /C DIR C:\\VOR",
      "   NNone              Norm ........ Outside!{none}",
      "   QOdd               Norm ........ Outside! 0x02?  X",
      "   VVec               Norm ........ Run-VECF C:\\VORN\\TEXT\\A-VERY-LONG-NAME-I",
      "   PPick              Norm ........ PickSect{none}",
      "   RRun               Norm ........ Outside! SRUN  BAD~[2J",
  };
  for (int i = 0; i < 9; ++i) EXPECT_EQ(m.Row(3, 4 + i), rows[i]) << i;
}

// Four Downs put the cursor on XExit, item 5; one more Down puts it on Good-bye.
TEST_F(MenuScreens, DetailBoxOfTheCursorItem) {
  m.Run(MenuHost::Then(MenuHost::Open(0), {kDown + kDown + kDown + kDown, kDown, kEsc, kEsc, kEsc}));
  // XExit: EXIT 100, Sysop, lock S (the third of the second row).
  auto shows = [&](size_t shot, int row, const std::string& text) -> ::testing::AssertionResult {
    if (m.Row(shot, row).find(text) != std::string::npos) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "row " << row << " is \"" << m.Row(shot, row) << "\"";
  };
  EXPECT_TRUE(shows(4, 20, "Item\xC2\xB0" "5  Title: XExit               Priv: Sysop    Locks: ................ "));
  EXPECT_TRUE(shows(4, 21, "Vorn Function: External Operation                      : ..S............. "));
  EXPECT_TRUE(shows(4, 22, "Outside Type: EXIT   Argument: 100      "));
  // Good-bye: no command string.
  EXPECT_EQ(m.Row(5, 22), " \xE2\x94\x82  Outside Type: .....  Argument: ........................................  \xE2\x94\x82");
}

// Menu 9's 29 items fill two pages of 15 with the empty slot. Each picture after a key shows the
// cursor's item number in row 20.
TEST_F(MenuScreens, CursorKeysPagingAndLetters) {
  m.Run(MenuHost::Then(MenuHost::Open(9),
                       {kPgDn, kPgDn, kPgDn, kPgUp, kUp, kHome, "q", kUp, kEnd + kDown, kEsc, kEsc, kEsc}));
  // Columns 11 to 13 of that row hold the item number, which is blank for the empty slot.
  auto cursor_item = [&](size_t shot) { return m.Row(shot, 20).substr(11, 3); };
  EXPECT_EQ(cursor_item(3), "1  ");
  EXPECT_EQ(cursor_item(4), "16 ");  // PgDn: the next page, cursor on its top
  EXPECT_EQ(m.Row(4, 4).substr(0, 12), "   PItem 16 ");
  EXPECT_EQ(cursor_item(5), "16 ");  // 15 + 15 is past the empty slot: nothing
  EXPECT_EQ(cursor_item(6), "16 ");
  EXPECT_EQ(cursor_item(7), "1  ");  // PgUp
  EXPECT_EQ(cursor_item(8), "1  ");  // Up at the first item
  EXPECT_EQ(cursor_item(9), "1  ");  // Home
  EXPECT_EQ(cursor_item(10), "17 ");  // Q: the item whose letter is Q, the list scrolled
  EXPECT_EQ(m.Row(10, 18).substr(0, 12), "   QItem 17 ");
  EXPECT_EQ(cursor_item(11), "16 ");
  EXPECT_EQ(cursor_item(12), "   ");  // End, then Down: still on the empty slot
}

// Every menu of EMPTY.MNU is empty, so Delete is refused and an Insert answered N changes nothing.
// No save question follows.
TEST_F(MenuScreens, DeleteAndInsertQuestions) {
  MenuSet empty;
  fs::remove(m.host.Linux("C:\\MENUS\\TEST.MNU"));
  m.WriteMenus("EMPTY.MNU", empty);
  m.Run(MenuHost::Then(MenuHost::Open(3), {kDel, " ", kIns, "N", kEsc, kEsc, kEsc}));
  EXPECT_TRUE(m.Said("Can't delete all items in a menu"));
  EXPECT_TRUE(m.Said("INSERT new item before selected one? [y/N]:"));
  EXPECT_FALSE(m.Said("Changes made."));
}

// End and then Insert put a new item before the empty slot, as item 7. Escape abandons its editor,
// but the blank item stays, so the save question comes. Answering N keeps the file as it was.
TEST_F(MenuScreens, InsertAbandonedShowsABlankItem) {
  m.Run(MenuHost::Then(MenuHost::Open(0), {kEnd, kIns, "Y", kEsc, kEsc, kEsc, "N", kEsc}));
  EXPECT_EQ(m.Row(7, 10), "    (empty)           ???? ........ ????");
  EXPECT_EQ(m.Row(7, 20).substr(0, 14), " \xE2\x94\x82 Item\xC2\xB0" "7  ");
  EXPECT_TRUE(m.Said("Changes made. Save Menu? Y/N: "));
  EXPECT_EQ(m.Load(), TestMenus());  // N: nothing saved
}

// Ctrl-T with an empty answer goes back to the default title. A single space is stored as the
// title " ", is shown as {no title}, and survives the save.
TEST_F(MenuScreens, CustomTitles) {
  m.Run(MenuHost::Then(MenuHost::Open(2), {kCtrlT, kClearField + "\r", kCtrlT, " \r", kEsc, kEsc, "Y", " ", kEsc}));
  EXPECT_EQ(m.Row(3, 2), " VornMenu: Sysop Maintenance         ^T)CustomName: Sysop stuff");
  EXPECT_EQ(m.Row(4, 24), "Enter title as {title}, {}=DefaultTitle, { }=NoTitle, ESC=Quit");
  EXPECT_EQ(m.Row(5, 2), " VornMenu: Sysop Maintenance         ^T)CustomName: {default title}");
  EXPECT_EQ(m.Row(7, 2), " VornMenu: Sysop Maintenance         ^T)CustomName: {no title}");
  EXPECT_EQ(m.Load().menus[2].custom_title, " ");
  EXPECT_TRUE(m.Said("Menu Saved. Optimizer saved "));
}

// CRs that accept every value as it stands count as no change, so leaving asks nothing.
TEST_F(MenuScreens, LeavingWithoutChangesDoesNotAsk) {
  m.Run(MenuHost::Then(MenuHost::Open(0), {"\r\r\r\r\r\r\x1b", kEsc, kEsc, kEsc}));
  EXPECT_FALSE(m.Said("Changes made."));
}

// --- the item editor ------------------------------------------------------------

TEST_F(MenuScreens, TitleChecks) {
  m.Run(MenuHost::Then(MenuHost::Open(0),
                       {kEnd + kIns + "Y", "mx\r", " ", kClearField + "5abc\r", " ",
                        kClearField + ";x\r", " ", kClearField + "\r", " ",
                        kClearField + "zebra\r", kEsc, kEsc, kEsc, "N", kEsc}));
  EXPECT_TRUE(m.Said("Option letter already used"));
  EXPECT_TRUE(m.Said("1st cmd char can't be any of '0123456789|;'"));
  EXPECT_TRUE(m.Said("Title is required"));
  // "zebra" passed: the next question is the function.
  EXPECT_NE(m.Row(13, 20).find("Title: Zebra      "), std::string::npos);
  EXPECT_EQ(m.Row(13, 24), "Left:Right or ^D:^S selects FUNCTION, CR accepts");
}

// Five Lefts move Doors from Outside! to function 0x1002. The saved item then has no command at
// all.
TEST_F(MenuScreens, OutsideToUserStatDropsTheCommand) {
  m.Run(MenuHost::Then(MenuHost::Open(0),
                       {kDown + kDown + "\r\r" + kLeft + kLeft + kLeft + kLeft + kLeft + "\r\r\rA",
                        kEsc, kEsc, "Y", " ", kEsc}));
  MenuItemRecord doors = m.Load().menus[0].items[2];
  EXPECT_EQ(doors.function, 0x1002);
  EXPECT_FALSE(doors.command);
}

// Twelve Rights take VView from Run-VECF (0x1003) to PickSect (0x7000). The file name carried over
// as the section is its first 16 characters, C:\VORN\TEXT\LON.
TEST_F(MenuScreens, RunVecfToPickSectOffersTheTextCutTo16) {
  std::string right12;
  for (int i = 0; i < 12; ++i) right12 += kRight;
  m.Run(MenuHost::Then(MenuHost::Open(8), {"\r\r" + right12 + "\r", "\r\r\rA", kEsc, kEsc, "Y", " ", kEsc}));
  EXPECT_NE(m.Row(4, 22).find("Outside Type: SEC    Argument: C:\\VORN\\TEXT\\LON    "), std::string::npos)
      << m.host.shots.at(4);
  MenuItemRecord view = m.Load().menus[8].items[0];
  EXPECT_EQ(view.function, 0x7000);
  EXPECT_EQ(view.command, "C:\\VORN\\TEXT\\LON");
}

// The hook answers false only for renames, so the save fails when replacing the file. The old
// bytes and the single file in C:\MENUS must remain.
TEST_F(MenuScreens, AFailedSaveSaysTheFileIsUnchanged) {
  const std::string before = m.host.Read("C:\\MENUS\\TEST.MNU");
  SetFileChangeHook([](FileChange change, const std::string&, size_t*) { return change != FileChange::kRename; });
  m.Run(MenuHost::Then(MenuHost::Open(0), {kDel + "Y", kEsc, kEsc, "Y", " ", kEsc}));
  // The hook is cleared at once so that later file changes are not refused.
  SetFileChangeHook(nullptr);
  EXPECT_TRUE(m.Said("RenErr: Can't replace C:\\MENUS\\TEST.MNU. Menu file unchanged."));
  EXPECT_EQ(m.host.Read("C:\\MENUS\\TEST.MNU"), before);
  EXPECT_EQ(m.host.List("C:\\MENUS"), std::vector<std::string>{"TEST.MNU"});
}

}  // namespace
}  // namespace ktal::test
