// The title bar, the main menu with its dispatch and direct-entry rules, and
// the Parameters screen, as the operator sees them.
#include "app/main_menu.h"
#include "app/parameters_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/snapshot_terminal.h"
#include "support/screen.h"
#include "support/test_console.h"

namespace ktal {
namespace {

using test::SnapshotConsole;

// A session on a snapshot console.
struct MenuRun {
  // Drive C maps to the test data directory. DOS paths on C:, such as the help path, then resolve
  // to files there.
  MenuRun() { session.settings.drives.Map('C', std::string(KTAL_SOURCE_DIR) + "/data"); }
  SnapshotConsole c;
  Settings settings;
  // Declared after `c` and `settings` because it holds references to them, and members are built
  // in declaration order.
  Session session{settings, c.con, c.clock};
  // The screen after everything written so far.
  const test::Screen& Final() {
    // Feeds only the output added since the last call, so `screen` builds up without replaying
    // anything. Screen uses 1-based rows and columns.
    screen.FeedCp437(std::string_view(c.term.output()).substr(fed));
    fed = c.term.output().size();
    return screen;
  }
  test::Screen screen;
  size_t fed = 0;
};

// --- title bar

TEST(TitleBar, NameTitleAndVersion) {
  test::TestConsole t;
  TitleBar(t.con, "Main Menu");
  const auto& s = t.LocalScreen();
  // " Main Menu" plus 19 blanks fills 29 columns, so the title starts at column 30. A further 20
  // blanks put the version at column 69.
  EXPECT_EQ(s.Row(1), " Main Menu" + std::string(19, ' ') + "Vorn System Manager" +
                         std::string(20, ' ') + "kTal v1.74");
  EXPECT_EQ(s.Text(1, 30, 19), "Vorn System Manager");
  EXPECT_EQ(s.Text(1, 69, 10), "kTal v1.74");
  EXPECT_EQ(s.Foreground(1, 30), 11);
  EXPECT_EQ(s.Background(1, 30), 1);
  EXPECT_EQ(s.Foreground(1, 2), 15);
  // The bar's background runs on to column 79, past the end of the version text.
  EXPECT_EQ(s.Background(1, 79), 1);  // 79 columns of the bar
  EXPECT_EQ(s.CursorRow(), 2);
}

TEST(TitleBar, Mono) {
  test::TestConsole t;
  t.con.colour = false;
  TitleBar(t.con, "Parameters");
  // In mono the title is drawn 0 on 7, while the screen name keeps foreground 15.
  EXPECT_EQ(t.LocalScreen().Foreground(1, 30), 0);
  EXPECT_EQ(t.LocalScreen().Background(1, 30), 7);
  EXPECT_EQ(t.LocalScreen().Foreground(1, 2), 15);
}

// --- main menu

TEST(MainMenu, ShowsItemsAndEndsOnQ) {
  MenuRun r;
  r.c.term.Type("q");
  EXPECT_EQ(MainMenu(r.session), 0);
  // count() is the number of captured pictures. At() rows are 0-based, so screen[6] is screen row
  // 7.
  ASSERT_EQ(r.c.term.count(), 1u);
  const auto& screen = r.c.term.At(0);
  EXPECT_EQ(screen[0].substr(0, 10), " Main Menu");
  EXPECT_EQ(screen[3], std::string(28, ' ') + "Function Select Menu");
  EXPECT_EQ(screen[6].substr(11, 18), "P)arameters Screen");
  EXPECT_EQ(screen[6].substr(45, 19), "G)lobal Data Editor");
  EXPECT_EQ(screen[8].substr(11, 17), "O)utbound Manager");
  EXPECT_EQ(screen[8].substr(45, 13), "L)og Surveyor");
  EXPECT_EQ(screen[14].substr(11, 15), "E)vents Manager");
  EXPECT_EQ(screen[14].substr(45, 10), "Q)uit kTal");
  EXPECT_EQ(screen[16], std::string(45, ' ') + "?)Help");
  std::string description = "Display program options, paths, and default values";
  // The description line is centred with one column less: 51 characters give (80 - 51) / 2 - 1 =
  // 13 leading blanks.
  EXPECT_EQ(screen[22], std::string((80 - description.size()) / 2 - 1, ' ') + description);
}

TEST(MainMenu, ColoursOfTheMenu) {
  MenuRun r;
  r.c.term.Type("q");
  MainMenu(r.session);
  const test::Screen& s = r.Final();
  // Final() uses 1-based positions. Row 9 column 12 is the O of O)utbound Manager, and column 13
  // is its text.
  EXPECT_EQ(s.Foreground(4, 29), 14);    // heading
  EXPECT_EQ(s.Foreground(9, 12), 14);    // hot key
  EXPECT_EQ(s.Foreground(9, 13), 3);     // item text
}

TEST(MainMenu, EscapeEnds) {
  MenuRun r;
  r.c.term.Key(key::kEscape);
  EXPECT_EQ(MainMenu(r.session), 0);
  // No keys left shows that Escape was read and the menu ended on it.
  EXPECT_EQ(r.c.term.keys_left(), 0u);
}

TEST(MainMenu, QuitItemByCursor) {
  MenuRun r;
  // End selects the last item, ?)Help, and Up moves back to Q)uit kTal.
  r.c.term.Key(key::kEnd);
  r.c.term.Key(key::kUp);
  r.c.term.Key(key::kEnter);
  EXPECT_EQ(MainMenu(r.session), 0);
}

TEST(MainMenu, HelpShowsTheMainMenuTopicThenRedraws) {
  MenuRun r;
  r.settings.startup.help_path = "C:\\";
  r.c.term.Type("?Qq");
  MainMenu(r.session);
  // Three pictures: the menu, the help topic, and the menu drawn again after Q leaves the help.
  ASSERT_EQ(r.c.term.count(), 3u);
  EXPECT_NE(r.c.term.Row(1, 1).find("kTal - the Vorn System Manager"), std::string::npos);
  EXPECT_EQ(r.c.term.Row(1, 24).rfind("[1stMenu:1]  N=PgDn=Nxt", 0), 0u);
  EXPECT_EQ(r.c.term.Row(2, 4), std::string(28, ' ') + "Function Select Menu");
}

TEST(MainMenu, MissingHelpLeavesTheMenu) {
  MenuRun r;
  r.settings.startup.help_path = "C:\\NOHELP\\";
  r.c.term.Type("?xq");
  MainMenu(r.session);
  ASSERT_EQ(r.c.term.count(), 3u);
  // The missing help file is named from help_path plus "kTal.HLP". The x key dismisses the message
  // before the menu is drawn again.
  EXPECT_EQ(r.c.term.Row(1, 24), "Can't find help file \"C:\\NOHELP\\kTal.HLP\"  {Cr}");
  EXPECT_EQ(r.c.term.Row(2, 4), std::string(28, ' ') + "Function Select Menu");
}

TEST(MainMenu, ParametersFromTheMenu) {
  MenuRun r;
  // Enter leaves the Parameters screen, and the menu is drawn again before q ends it.
  r.c.term.Type("p\rq");
  MainMenu(r.session);
  ASSERT_EQ(r.c.term.count(), 3u);
  EXPECT_EQ(r.c.term.Row(1, 3).substr(0, 20), "   System Parameters");
  EXPECT_EQ(r.c.term.Row(2, 4), std::string(28, ' ') + "Function Select Menu");
}

TEST(MainMenu, DirectEntryOfAnUnknownManagerEndsAtOnce) {
  MenuRun r;
  r.settings.startup.direct_entry = 'A';
  // No slot has the letter A, so the menu ends at once without being drawn and clears
  // direct_entry.
  EXPECT_EQ(MainMenu(r.session), 0);
  EXPECT_EQ(r.settings.startup.direct_entry, 0);
  EXPECT_EQ(r.c.term.output().find("Function Select Menu"), std::string::npos);
}

TEST(MainMenu, DirectEntryOfAManagerNotInThisBuildEndsAtOnce) {
  MenuRun r;
  // A slot with no function counts as absent for direct entry. Nothing at all is written.
  std::vector<ManagerSlot> none = {{'O', "Outbound Manager", nullptr}};
  r.settings.startup.direct_entry = 'O';
  EXPECT_EQ(MainMenu(r.session, none), 0);
  EXPECT_EQ(r.settings.startup.direct_entry, 0);
  EXPECT_TRUE(r.c.term.output().empty());
}

// Fake managers: what they did is recorded in `calls`.
std::string calls;
int ReturnsOnEscape(Session& s) {
  calls += 'E';
  s.settings.startup.direct_entry = 0;
  return 0;
}
int EndsTheProgram(Session& s) {
  calls += 'B';
  s.settings.startup.direct_entry = 'O';
  return 0;
}
int LeavesScreenIntact(Session&) {
  calls += 'I';
  return 1;
}

TEST(MainMenu, DirectEntryLeftWithEscapeShowsTheMenu) {
  MenuRun r;
  calls.clear();
  std::vector<ManagerSlot> managers = {{'O', "Outbound Manager", ReturnsOnEscape}};
  r.settings.startup.direct_entry = 'O';
  r.c.term.Type("q");
  MainMenu(r.session, managers);
  EXPECT_EQ(calls, "E");
  // After the manager returns with direct_entry 0, the menu is drawn once, and q ends it.
  ASSERT_EQ(r.c.term.count(), 1u);
  EXPECT_EQ(r.c.term.Row(0, 4), std::string(28, ' ') + "Function Select Menu");
}

TEST(MainMenu, DirectEntryLeftWithBackslashEnds) {
  MenuRun r;
  calls.clear();
  std::vector<ManagerSlot> managers = {{'O', "Outbound Manager", EndsTheProgram}};
  r.settings.startup.direct_entry = 'O';
  MainMenu(r.session, managers);
  EXPECT_EQ(calls, "B");
  // The menu ends without being drawn and clears the direct_entry the manager left set.
  EXPECT_EQ(r.settings.startup.direct_entry, 0);
  EXPECT_EQ(r.c.term.output().find("Function Select Menu"), std::string::npos);
}

TEST(MainMenu, ManagerEndingTheProgramFromTheMenu) {
  MenuRun r;
  calls.clear();
  std::vector<ManagerSlot> managers = {{'O', "Outbound Manager", EndsTheProgram}};
  r.c.term.Type("o");
  MainMenu(r.session, managers);
  EXPECT_EQ(calls, "B");
  EXPECT_EQ(r.settings.startup.direct_entry, 0);
  // The manager's request ends the menu with no q typed.
  EXPECT_EQ(r.c.term.keys_left(), 0u);
}

TEST(MainMenu, DispatchByHotKeyAndAcrossColumns) {
  MenuRun r;
  calls.clear();
  std::vector<ManagerSlot> managers = {{'G', "Global Data Editor", LeavesScreenIntact},
                                       {'C', "Call Status", ReturnsOnEscape}};
  // Right moves across the columns of the same row, from P)arameters to G)lobal Data Editor.
  r.c.term.Key(key::kRight);  // from P)arameters to G)lobal Data Editor
  r.c.term.Key(key::kEnter);
  r.c.term.Type("cq");
  MainMenu(r.session, managers);
  EXPECT_EQ(calls, "IE");
}

TEST(MainMenu, IntactScreenIsNotRedrawn) {
  MenuRun r;
  calls.clear();
  std::vector<ManagerSlot> managers = {{'L', "Log Surveyor", LeavesScreenIntact},
                                       {'C', "Call Status", ReturnsOnEscape}};
  r.c.term.Type("lcq");
  MainMenu(r.session, managers);
  const std::string& out = r.c.term.output();
  size_t clears = 0;
  for (size_t at = out.find("\033[2J"); at != std::string::npos; at = out.find("\033[2J", at + 1))
    ++clears;
  // Counts ANSI clear-screen sequences. There is one for the first drawing and one after C returns
  // 0, but none after L returns 1.
  EXPECT_EQ(clears, 2u);  // the first drawing and after C, not after L
  EXPECT_EQ(calls, "IE");
}

// Every item of the main menu where it belongs, and its description on row
// 23 while it is highlighted (Down from each item to the next).
TEST(MainMenu, EveryItemAndItsDescription) {
  struct Item {
    int row, col;
    const char* text;
    const char* description;
  };
  const Item items[] = {
      {7, 12, "P)arameters Screen", "Display program options, paths, and default values"},
      {9, 12, "O)utbound Manager", "List, display, or edit the outbound mail (hold) area"},
      {11, 12, "N)odelist Manager", "List, search for, add, delete, or modify FidoNet nodes"},
      {13, 12, "U)ser Manager", "List, search for, add, delete, or modify user records"},
      {15, 12, "E)vents Manager", "Display, add, delete, or modify the Vorn Event Schedule"},
      {7, 46, "G)lobal Data Editor", "Display or modify the Caller Count or Quote File Pointer"},
      {9, 46, "L)og Surveyor", "Review the Log File in a condensed, segregated format"},
      {11, 46, "M)enu Manager", "Display, add, delete, or modify Vorn Menu Items"},
      {13, 46, "C)all Status", "Displays info about current and last callers"},
      {15, 46, "Q)uit kTal", "Quit kTal and return to caller"},
      {17, 46, "?)Help", "Get additional help about this program"},
  };
  MenuRun r;
  // Ten Downs walk through all eleven items, and each new selection captures one picture. Picture
  // i shows item i highlighted.
  for (size_t i = 1; i < std::size(items); ++i) r.c.term.Key(key::kDown);
  r.c.term.Key(key::kEscape);
  MainMenu(r.session);
  ASSERT_EQ(r.c.term.count(), std::size(items));
  for (size_t i = 0; i < std::size(items); ++i) {
    const Item& item = items[i];
    const auto& screen = r.c.term.At(i);
    const std::string text(item.text);
    // The table's positions are 1-based, so 1 is subtracted for the 0-based screen rows.
    EXPECT_EQ(screen[item.row - 1].substr(item.col - 1, text.size()), text);
    const std::string description(item.description);
    EXPECT_EQ(screen[22], std::string((80 - description.size()) / 2 - 1, ' ') + description)
        << item.text;
  }
}

// The bar's colours in both colour settings: hot key, text, selected item.
TEST(MainMenu, BarColoursInColourAndMono) {
  struct Case {
    bool colour;
    int text_fg, text_bg, hot_fg, hot_bg, selected_fg, selected_bg;
  };
  // Per case: text fg/bg, hot-key fg/bg, then selected fg/bg.
  for (const Case& c : {Case{true, 3, 0, 14, 0, 15, 1}, Case{false, 7, 0, 15, 0, 0, 7}}) {
    MenuRun r;
    r.c.con.colour = c.colour;
    // Typing q selects Q)uit kTal, at row 15 column 46, before the menu ends.
    r.c.term.Type("q");  // Q)uit kTal is drawn selected before the menu ends
    MainMenu(r.session);
    const test::Screen& s = r.Final();
    EXPECT_EQ(s.Foreground(7, 12), c.hot_fg) << c.colour;
    EXPECT_EQ(s.Background(7, 12), c.hot_bg) << c.colour;
    EXPECT_EQ(s.Foreground(7, 13), c.text_fg) << c.colour;
    EXPECT_EQ(s.Background(7, 13), c.text_bg) << c.colour;
    for (int col : {46, 47}) {  // the hot key and the text of the chosen item
      EXPECT_EQ(s.Foreground(15, col), c.selected_fg) << c.colour;
      EXPECT_EQ(s.Background(15, col), c.selected_bg) << c.colour;
    }
  }
}

// Each manager's hot key reaches the manager of that letter in the table the
// main menu calls; P and ? are the menu's own, Q ends it.
TEST(MainMenu, EveryManagerLetterHasItsSlot) {
  const std::pair<char, const char*> expected[] = {
      {'O', "Outbound Manager"}, {'N', "Nodelist Manager"}, {'U', "User Manager"},
      {'E', "Events Manager"},   {'G', "Global Data Editor"}, {'L', "Log Surveyor"},
      {'M', "Menu Manager"},     {'C', "Call Status"},
  };
  // Eight slots exactly: P, ? and Q are handled by the menu itself and have none.
  ASSERT_EQ(kManagerCount, static_cast<int>(std::size(expected)));
  for (const auto& [letter, name] : expected) {
    const ManagerSlot* slot = nullptr;
    for (int i = 0; i < kManagerCount; ++i)
      if (kManagers[i].letter == letter) slot = &kManagers[i];
    ASSERT_NE(slot, nullptr) << letter;
    EXPECT_STREQ(slot->name, name);
  }
}

// --- Parameters screen

std::string Row(const std::string& left, const std::string& right) {
  // Pads the left column to 39 characters, so the right column starts at column 40.
  std::string row = left;
  row.resize(39, ' ');
  return row + right;
}

struct ParametersRun : MenuRun {
  ParametersRun() {
    SystemPaths& p = settings.paths;
    p.addresses[0] = {1, 234, 56, 0};
    p.addresses[1] = {1, 234, 57, 5};
    p.addresses[2] = {1, 235, 3, 0};
    p.system_name = "Sample BBS";
    p.sysop_name = "Joe Sysop";
    p.nodelist_dir = "C:\\VORN\\NODELIST\\";
    p.net_mail = "C:\\VORN\\MAIL\\";
    p.inbound_files = "C:\\VORN\\INBOUND\\";
    p.outbound = "C:\\VORN\\OUTBOUND\\";
    p.parm_file = "C:\\VORN\\VORN.Prm";
    p.vorn_root = "C:\\VORN\\";
    p.system_dir = "C:\\VORN\\SYS\\";
    p.user_file = "C:\\VORN\\USER.BBS";
    p.user_index = "C:\\VORN\\USER.ndx";
    p.schedule = "C:\\VORN\\EVENTS.Dat";
    p.log_file = "C:\\VORN\\LOGS\\LONGDIRNAME\\SUB\\VORN.LOG";
    StartupSettings& st = settings.startup;
    st.ktal_root = "C:\\KTAL\\";
    st.help_path = "C:\\KTAL\\HELP\\";
    st.ring_watch = kRingBeep;
    st.ring_port = 2;
    st.port_set = true;
    st.port = 2;
    st.port_speed = 2400;
    st.child_mode = true;
    // Thirty minutes and 59 seconds ahead is shown as "30 mins", so the partial minute is dropped.
    st.deadline = c.clock.NowSeconds() + 30 * 60 + 59;
    // 31 sets all five outbound bits and is shown as "ALL". The cases below show that 0xFFFFFFFF
    // lists every word instead.
    settings.config.ohm_filter = 31;
    // Unlike 15 in OtherSettings, which shows "ALL", this value makes the row list the four words.
    settings.config.log_include = 0xFFFFFFFF;  // LOGINC ALL
    c.con.mode = kDrvDosAnsi | kLocI | kLocO;
  }
};

TEST(ParametersScreen, EveryRowOfASampleConfiguration) {
  ParametersRun r;
  r.c.term.Key(key::kEnter);
  EXPECT_EQ(ParametersScreen(r.session), 0);
  ASSERT_EQ(r.c.term.count(), 1u);
  auto row = [&](int n) { return r.c.term.Row(0, n); };
  EXPECT_EQ(row(1).substr(0, 11), " Parameters");
  EXPECT_EQ(row(3), "   System Parameters" + std::string(24, ' ') + "kTal Parameters");
  // The same zone and net leave only "57.5". A new net writes "235/3".
  EXPECT_EQ(row(5), "Net-Addr: 1:234/56 57.5 235/3");
  // The address line is padded to 69 characters.
  EXPECT_NE(r.c.term.output().find("1:234/56 57.5 235/3 " + std::string(49, ' ') + "\r\n"),
            std::string::npos);
  EXPECT_EQ(row(6), "BBS-Name: Sample BBS");
  EXPECT_EQ(row(7), "");
  EXPECT_EQ(row(8), Row("BBS-Oper: Joe Sysop", "VideoOut: DOS+ANSI"));
  EXPECT_EQ(row(9), Row("Net-Data: C:\\VORN\\NODELIST\\", "ConsMode: LocI LocO"));
  EXPECT_EQ(row(10), Row("Net-Msgs: C:\\VORN\\MAIL\\", "FOSSexit: -na-"));
  EXPECT_EQ(row(11), Row("File-In-: C:\\VORN\\INBOUND\\", "RingMode: Beep COM2:"));
  EXPECT_EQ(row(12), Row("Mail-Out: C:\\VORN\\OUTBOUND\\", "Coloring: COLOR"));
  EXPECT_EQ(row(13), Row("ParmFile: C:\\VORN\\VORN.Prm", "Att-Reqs: REQ's FileAtt'd"));
  EXPECT_EQ(row(14), Row("VornHome: C:\\VORN\\", "kTalRoot: C:\\KTAL\\"));
  EXPECT_EQ(row(15), Row("SysFiles: C:\\VORN\\SYS\\", "HelpPath: C:\\KTAL\\HELP\\"));
  EXPECT_EQ(row(16), Row("UserFile: C:\\VORN\\USER.BBS", "VornMode: Vorn Child"));
  EXPECT_EQ(row(17), Row("IndxFile: C:\\VORN\\USER.ndx", "OutbIncs: ALL"));
  EXPECT_EQ(row(18), Row("SchdFile: C:\\VORN\\EVENTS.Dat", "LogFIncs: Usr Net Run Misc"));
  EXPECT_EQ(row(19), Row("GlobData: (none)", "BaudRate: 2400 baud"));
  // Only the directory part of the log path is shown, without the file name.
  EXPECT_EQ(row(20), Row("Log-File: C:\\VORN\\LOGS\\LONGDIRNAME\\SUB", "CommPort: COM2:"));
  EXPECT_EQ(row(21), Row("", "TimLimit: 30 mins"));
  EXPECT_EQ(row(24), "<enter> for Main Menu");
}

TEST(ParametersScreen, LabelAndValueColours) {
  ParametersRun r;
  r.c.term.Key(key::kEnter);
  ParametersScreen(r.session);
  const test::Screen& s = r.Final();
  EXPECT_EQ(s.Foreground(5, 1), 3);
  EXPECT_EQ(s.Foreground(5, 11), 15);
  EXPECT_EQ(s.Foreground(3, 4), 14);
  EXPECT_EQ(s.Foreground(8, 40), 3);
  EXPECT_EQ(s.Foreground(8, 50), 15);
}

TEST(ParametersScreen, CSwitchesColourAndRedraws) {
  ParametersRun r;
  r.c.term.Type("c");
  r.c.term.Key(key::kEnter);
  ParametersScreen(r.session);
  // C redraws the screen, so there are two pictures. The new setting is kept in both the console
  // and the startup settings.
  ASSERT_EQ(r.c.term.count(), 2u);
  EXPECT_EQ(r.c.term.Row(1, 12), Row("Mail-Out: C:\\VORN\\OUTBOUND\\", "Coloring: Mono"));
  EXPECT_FALSE(r.c.con.colour);
  EXPECT_FALSE(r.settings.startup.colour);
  const test::Screen& s = r.Final();
  EXPECT_EQ(s.Foreground(5, 1), 7);   // mono labels
  EXPECT_EQ(s.Foreground(3, 4), 15);  // mono heading
}

TEST(ParametersScreen, OtherSettings) {
  ParametersRun r;
  StartupSettings& st = r.settings.startup;
  st.ring_watch = kRingNone;
  st.port_set = false;
  st.deadline = 0;
  st.child_mode = false;
  st.naked_requests = true;
  st.no_fossil_deinit = true;
  st.load_parm_file = false;
  // Clears all addresses, so only the first one is written.
  r.settings.paths.addresses = {};
  r.settings.paths.addresses[0] = {1, 234, 56, 0};
  r.settings.config.ohm_filter = 1 | 4 | 16;
  r.settings.config.log_include = 15;
  r.c.con.mode = kDrvIbmVram | kLocI | kLocO;
  r.c.term.Key(key::kEnter);
  ParametersScreen(r.session);
  auto row = [&](int n) { return r.c.term.Row(0, n); };
  EXPECT_EQ(row(5), "Net-Addr: 1:234/56");
  EXPECT_EQ(row(8), Row("BBS-Oper: Joe Sysop", "VideoOut: IBMvRAM at 0xB800"));
  EXPECT_EQ(row(9).substr(39), "ConsMode: LocI LocO");
  EXPECT_EQ(row(10).substr(39), "FOSSexit: Fossil Active");
  EXPECT_EQ(row(11).substr(39), "RingMode: None");
  EXPECT_EQ(row(13), Row("ParmFile: (Naked)", "Att-Reqs: Naked Requests"));
  EXPECT_EQ(row(16).substr(39), "VornMode: Native");
  EXPECT_EQ(row(17).substr(39), "OutbIncs: Fil 0Arc Misc");
  EXPECT_EQ(row(18).substr(39), "LogFIncs: ALL");
  // Without a port set, both the speed and the port show "n/a".
  EXPECT_EQ(row(19).substr(39), "BaudRate: n/a");
  EXPECT_EQ(row(20).substr(39), "CommPort: n/a");
  EXPECT_EQ(row(21).substr(39), "TimLimit: (none)");
}

// The words of the right column for the settings not shown above.
TEST(ParametersScreen, RightColumnWords) {
  struct Case {
    uint8_t mode;
    RingWatch ring;
    int ring_port;
    uint32_t ohm, log;
    const char* video;
    const char* cons;
    const char* ring_word;
    const char* ohm_words;
    const char* log_words;
  };
  // An ohm of 0 and a log of 0 give no words at all.
  const Case cases[] = {
      {kDrvIbmBios | kLocI | kLocO, kRingExit, 1, 2 | 8, 1 | 4, "IBM_BIOS", "LocI LocO",
       "EXIT COM1:", "NoCal BadXfr", "Usr Run"},
      {kDrvFossil | kLocI | kLocO | kRemO, kRingExit, 2, 0, 2 | 8, "FOSSIL", "LocI LocO RemO",
       "EXIT COM2:", "", "Net Misc"},
      {kDrvDosAnsi | kLocI | kLocO, kRingBeep, 1, 0xFFFFFFFF, 0, "DOS+ANSI", "LocI LocO",
       "Beep COM1:", "Fil NoCal 0Arc BadXfr Misc", ""},
  };
  for (const Case& c : cases) {
    ParametersRun r;
    r.c.con.mode = c.mode;
    r.settings.startup.ring_watch = c.ring;
    r.settings.startup.ring_port = c.ring_port;
    r.settings.config.ohm_filter = c.ohm;
    r.settings.config.log_include = c.log;
    r.c.term.Key(key::kEnter);
    ParametersScreen(r.session);
    auto right = [&](int n) {
      std::string row = r.c.term.Row(0, n);
      // A row of 39 characters or fewer has an empty right column.
      return row.size() > 39 ? row.substr(39) : std::string();
    };
    // Rows read back without their trailing blanks.
    auto shown = [](std::string label, const char* words) {
      std::string text = label + words;
      while (!text.empty() && text.back() == ' ') text.pop_back();
      return text;
    };
    EXPECT_EQ(right(8), shown("VideoOut: ", c.video));
    EXPECT_EQ(right(9), shown("ConsMode: ", c.cons));
    EXPECT_EQ(right(11), shown("RingMode: ", c.ring_word));
    EXPECT_EQ(right(17), shown("OutbIncs: ", c.ohm_words));
    EXPECT_EQ(right(18), shown("LogFIncs: ", c.log_words));
  }
}

struct AddressCase {
  std::vector<NetAddress> addresses;
  const char* line;
};

TEST(AddressLine, WritesZoneAndNetOnlyWhenTheyChange) {
  // The zone is written only when it changes, and the net when the zone or the net changes. Each
  // entry ends in a blank, and an all-zero entry is skipped. That is why {1,1,2} after the zero
  // entry still gives "2".
  const AddressCase cases[] = {
      {{{1, 234, 56, 0}}, "1:234/56 "},
      {{{1, 234, 56, 0}, {1, 234, 57, 5}, {1, 235, 3, 0}}, "1:234/56 57.5 235/3 "},
      {{{1, 1, 1, 0}, {2, 1, 1, 0}, {2, 1, 2, 0}}, "1:1/1 2:1/1 2 "},
      {{{1, 1, 1, 0}, {0, 0, 0, 0}, {1, 1, 2, 0}}, "1:1/1 2 "},
      {{}, ""},
  };
  for (const AddressCase& c : cases) {
    AddressTable table{};
    // The table has a fixed size, so entries not filled stay all zero.
    for (size_t i = 0; i < c.addresses.size(); ++i) table[i] = c.addresses[i];
    EXPECT_EQ(AddressLine(table), c.line);
  }
}

}  // namespace
}  // namespace ktal
