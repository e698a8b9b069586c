/*
 * Runs the program's main menu loop, sends each pick to a manager's entry or to the menu's own
 * help and Parameters screens, and draws the shared title bar and the Parameters screen. On each
 * pass, MainMenu takes a letter from startup.direct_entry or from BarMenu and passes it to
 * DispatchChoice. The value DispatchChoice returns decides whether the menu screen is redrawn on
 * the next pass. Screen colours come from per-role mono and colour pairs chosen by con.colour,
 * which the Parameters screen can toggle and copy into the startup settings.
 */
#include "core/main_menu.h"

#include <cstdio>
#include <string>

#include "console/help.h"
#include "console/macro.h"
#include "outbound/outbound_mgr.h"

namespace ktal {

// To plug a manager in, put its entry function in its row.
const ManagerSlot kManagers[] = {
    {'O', "Outbound Manager", OutboundManager},
    {'N', "Nodelist Manager", nullptr},
    {'U', "User Manager", nullptr},
    {'E', "Events Manager", nullptr},
    {'G', "Global Data Editor", nullptr},
    {'L', "Log Surveyor", nullptr},
    {'M', "Menu Manager", nullptr},
    {'C', "Call Status", nullptr},
};
// Computed from the table itself, so adding a row to kManagers updates the count with no other
// change.
const int kManagerCount = sizeof kManagers / sizeof kManagers[0];

namespace {

// RoleColour uses `mono` when con.colour is false and `colour` when it is true.
struct RoleColours {
  ColourPair mono, colour;
};
// Indexed by ScreenRole.
constexpr RoleColours kRoleColours[] = {
    {{15, 0}, {14, 0}},  // headings
    {{15, 0}, {15, 0}},  // values
    {{7, 0}, {3, 0}},    // labels
};

// MainMenu dispatches on the first character of each item's text, so every text must begin with
// the manager's letter from kManagers, or with P, Q or ?.
constexpr MenuItem kMainMenuItems[] = {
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
constexpr int kMainMenuCount = sizeof kMainMenuItems / sizeof kMainMenuItems[0];

constexpr BarMenuColours kMainMenuColour{23, 0, 3, 0, 14, 0, 15, 1};
constexpr BarMenuColours kMainMenuMono{23, 0, 7, 0, 15, 0, 0, 7};

// Leaves the colour at grey on black and the cursor at row 23, column 40, after the heading.
void DrawMainMenuScreen(Console& con) {
  ConColor(con, 7, 0);
  ConClear(con);
  TitleBar(con, "Main Menu");
  ConGoto(con, 4, 29);
  SetRoleColour(con, ScreenRole::kHeading);
  ConPuts(con, "Function Select Menu");
  ConGoto(con, 23, 40);
  ConColor(con, 7, 0);
}

// --- the Parameters screen

void Label(Console& con, const char* text) {
  SetRoleColour(con, ScreenRole::kLabel);
  ConPuts(con, text);
}

void Value(Console& con, const std::string& text) {
  SetRoleColour(con, ScreenRole::kValue);
  ConPuts(con, text.c_str());
}

// A path value: cut to 28 characters, "(none)" when empty.
void PathRow(Console& con, const char* label, const std::string& path) {
  Label(con, label);
  // The appended newline ends the row, so the next label starts at column 1 of the following row.
  Value(con, path.empty() ? "(none)\n" : path.substr(0, 28) + "\n");
}

void RightRow(Console& con, int row, const char* label, const std::string& value) {
  ConGoto(con, row, 40);
  Label(con, label);
  Value(con, value);
}

// Any driver value other than the three named ones, including an unknown one, is shown as FOSSIL.
const char* DriverName(int driver) {
  switch (driver) {
    case kDrvIbmVram: return "IBMvRAM";
    case kDrvIbmBios: return "IBM_BIOS";
    case kDrvDosAnsi: return "DOS+ANSI";
    default: return "FOSSIL";
  }
}

// A mask equal to `all` reads "ALL". Otherwise the words for the set bits among the low `count`
// bits are joined in bit order, and higher bits are ignored. A zero mask gives "". Example: mask 5
// with kOhmWords gives "Fil 0Arc ".
std::string MaskWords(uint32_t mask, uint32_t all, const char* const* words, int count) {
  if (mask == all) return "ALL";
  std::string out;
  for (int bit = 0; bit < count; ++bit)
    if (mask & (1u << bit)) out += words[bit];
  return out;
}

// The left column is written sequentially and relies on each value's newline to move down a row.
// The right column is placed with explicit ConGoto calls at column 40, rows 8 to 21.
void DrawParameters(Session& s) {
  Console& con = s.con;
  const StartupSettings& st = s.settings.startup;
  const SystemPaths& paths = s.settings.paths;
  const ConfigSettings& cfg = s.settings.config;
  char buf[128];

  ConColor(con, 7, 0);
  ConClear(con);
  TitleBar(con, "Parameters");
  SetRoleColour(con, ScreenRole::kHeading);
  ConGoto(con, 3, 4);
  ConPuts(con, "System Parameters");
  ConGoto(con, 3, 45);
  ConPrintf(con, "%-4.4s Parameters", kProgramName);

  ConGoto(con, 5, 1);
  Label(con, "Net-Addr: ");
  // The 10-character label plus exactly 69 padded or cut characters fill the 80-column row.
  std::snprintf(buf, sizeof buf, "%-69.69s\n", AddressLine(paths.addresses).c_str());
  Value(con, buf);
  Label(con, "BBS-Name: ");
  Value(con, (paths.system_name.empty() ? "(none)" : paths.system_name) + "\n");
  ConPuts(con, "\n");
  Label(con, "BBS-Oper: ");
  Value(con, (paths.sysop_name.empty() ? "(none)" : paths.sysop_name) + "\n");
  PathRow(con, "Net-Data: ", paths.nodelist_dir);
  PathRow(con, "Net-Msgs: ", paths.net_mail);
  PathRow(con, "File-In-: ", paths.inbound_files);
  PathRow(con, "Mail-Out: ", paths.outbound);
  Label(con, "ParmFile: ");
  // The whole path, as far as the row holds it.
  Value(con, st.load_parm_file ? (paths.parm_file.empty() ? "(none)" : paths.parm_file.substr(0, 69)) + "\n"
                               : std::string("(Naked)\n"));
  PathRow(con, "VornHome: ", paths.vorn_root);
  PathRow(con, "SysFiles: ", paths.system_dir);
  PathRow(con, "UserFile: ", paths.user_file);
  PathRow(con, "IndxFile: ", paths.user_index);
  PathRow(con, "SchdFile: ", paths.schedule);
  PathRow(con, "GlobData: ", paths.global_data);
  PathRow(con, "Log-File: ", paths.log_file);

  // The driver sits in the kDriverMask bits of con.mode. The other bits are the
  // LocI/LocO/RemI/RemO flags tested below.
  int driver = con.mode & kDriverMask;
  RightRow(con, 8, "VideoOut: ", DriverName(driver));
  if (driver == kDrvIbmVram) {
    ConGoto(con, 8, 58);
    std::snprintf(buf, sizeof buf, "at 0x%4lX\n",
                  static_cast<unsigned long>(cfg.video_segment ? cfg.video_segment : 0xB800));
    Value(con, buf);
  }
  std::string mode;
  if (con.mode & kLocI) mode += "LocI ";
  if (con.mode & kLocO) mode += "LocO ";
  if (con.mode & kRemI) mode += "RemI ";
  if (con.mode & kRemO) mode += "RemO";
  RightRow(con, 9, "ConsMode: ", mode);
  RightRow(con, 10, "FOSSexit: ", st.no_fossil_deinit ? "Fossil Active\n" : "-na-         \n");
  std::string ring = "None";
  // ring_port 2 gives COM2:, and every other value gives COM1:.
  if (st.ring_watch != kRingNone)
    ring = std::string(st.ring_watch == kRingBeep ? "Beep " : "EXIT ") +
           (st.ring_port == 2 ? "COM2:" : "COM1:");
  RightRow(con, 11, "RingMode: ", ring);
  RightRow(con, 12, "Coloring: ", con.colour ? "COLOR" : "Mono");
  RightRow(con, 13, "Att-Reqs: ", st.naked_requests ? "Naked Requests\n" : "REQ's FileAtt'd\n");
  // The %-4.4s keeps this label 10 characters wide, the same as the fixed labels.
  std::snprintf(buf, sizeof buf, "%-4.4sRoot: ", kProgramName);
  ConGoto(con, 14, 40);
  PathRow(con, buf, st.ktal_root);
  ConGoto(con, 15, 40);
  PathRow(con, "HelpPath: ", st.help_path);
  RightRow(con, 16, "VornMode: ", st.child_mode ? "Vorn Child" : "Native");
  static constexpr const char* kOhmWords[] = {"Fil ", "NoCal ", "0Arc ", "BadXfr ", "Misc "};
  // 31 and 15 have all five and all four bits set, so a full mask prints ALL.
  RightRow(con, 17, "OutbIncs: ", MaskWords(cfg.ohm_filter, 31, kOhmWords, 5));
  static constexpr const char* kLogWords[] = {"Usr ", "Net ", "Run ", "Misc "};
  RightRow(con, 18, "LogFIncs: ", MaskWords(cfg.log_include, 15, kLogWords, 4));
  if (st.port_set) {
    std::snprintf(buf, sizeof buf, "%d baud\n", st.port_speed);
    RightRow(con, 19, "BaudRate: ", buf);
    std::snprintf(buf, sizeof buf, "COM%d:\n", st.port);
    RightRow(con, 20, "CommPort: ", buf);
  } else {
    RightRow(con, 19, "BaudRate: ", "n/a\n");
    RightRow(con, 20, "CommPort: ", "n/a\n");
  }
  // deadline is an absolute time on s.clock, and integer division truncates the remainder.
  // Example: 150 seconds left shows "2 mins". A deadline already passed shows negative minutes.
  if (st.deadline != 0) {
    std::snprintf(buf, sizeof buf, "%ld mins\n",
                  static_cast<long>((st.deadline - s.clock.NowSeconds()) / 60));
    RightRow(con, 21, "TimLimit: ", buf);
  } else {
    RightRow(con, 21, "TimLimit: ", "(none)\n");
  }
  ConColor(con, 7, 0);
}

}  // namespace

ColourPair RoleColour(const Console& con, ScreenRole role) {
  // The enumerator's value indexes kRoleColours, so the table rows must follow ScreenRole's order.
  const RoleColours& r = kRoleColours[static_cast<int>(role)];
  return con.colour ? r.colour : r.mono;
}

void SetRoleColour(Console& con, ScreenRole role) {
  ColourPair p = RoleColour(con, role);
  ConColor(con, p.fg, p.bg);
}

// Paints 79 blanks across row 1, then centres the 19-character title at column (80-19)/2 = 30. The
// version string is placed at 77 - 4 - 4 = 69, so "kTal v1.74" spans columns 69 to 78, and its
// newline leaves the cursor on row 2.
void TitleBar(Console& con, const char* screen_name) {
  static constexpr const char* kTitle = "Vorn System Manager";
  ConGoto(con, 1, 1);
  ConColorPick(con, {0, 7}, {11, 1});
  ConRepeat(con, ' ', 79);
  ConGoto(con, 1, (80 - static_cast<int>(std::char_traits<char>::length(kTitle))) / 2);
  ConPuts(con, kTitle);
  ConGoto(con, 1, 2);
  ConColorPick(con, {15, 7}, {15, 1});
  ConPuts(con, screen_name);
  ConGoto(con, 1,
          77 - static_cast<int>(std::char_traits<char>::length(kProgramVersion)) -
              static_cast<int>(std::char_traits<char>::length(kProgramName)));
  ConPrintf(con, "%s v%s\n", kProgramName, kProgramVersion);
}

int DispatchChoice(Session& s, std::span<const ManagerSlot> managers, int choice) {
  // Help opens in the window from row 1, column 1 to row 24, column 79, and its result decides the
  // redraw.
  if (choice == '?') return SessionHelp(s, "1stMenu", "MainMenu", 1, 1, 24, 79);
  if (choice == 'P') return ParametersScreen(s);
  for (const ManagerSlot& slot : managers) {
    if (slot.letter != choice) continue;
    // A slot with no entry returns 1, so the intact menu is not redrawn. With duplicate letters,
    // the first slot wins.
    return slot.entry ? slot.entry(s) : 1;
  }
  return 1;
}

int MainMenu(Session& s) { return MainMenu(s, std::span(kManagers, kManagerCount)); }

int MainMenu(Session& s, std::span<const ManagerSlot> managers) {
  Console& con = s.con;
  // Held by reference, so a manager that sets or clears direct_entry is seen right after the call.
  char& direct = s.settings.startup.direct_entry;
  // Starts at 0 so that the first pass draws the menu.
  int last = 0;
  for (;;) {
    // Reset on every pass because a callee may have moved the status line.
    con.status_row = 24;
    con.status_col = 1;
    if (direct == 0 && last == 0) DrawMainMenuScreen(con);
    int choice;
    if (direct != 0) {
      choice = direct;
    } else {
      int picked = BarMenu(con, con.colour ? kMainMenuColour : kMainMenuMono, kMainMenuCount,
                           kMainMenuItems);
      // A negative BarMenu result, meaning no pick, is treated as Escape.
      choice = picked < 0 ? key::kEscape : kMainMenuItems[picked].text[0];
    }
    last = DispatchChoice(s, managers, choice);
    // If the manager cleared direct_entry, this test fails and the loop goes on to show the menu.
    // If it left its own letter there, the program ends here.
    if (direct != 0) {  // the manager ends the program
      direct = 0;
      break;
    }
    // Q reaches DispatchChoice first; with kManagers no slot matches, so nothing is called.
    if (choice == key::kEscape || choice == 'Q') break;
  }
  return 0;
}

int ParametersScreen(Session& s) {
  for (;;) {
    DrawParameters(s);
    int k = StatusPrompt(s.con, 1, "", "~<enter> for Main Menu");
    // Only C keeps the screen open. It flips con.colour and mirrors it into startup.colour so the
    // rest of the run keeps the choice.
    if (k != 'C') return 0;
    s.con.colour = !s.con.colour;
    s.settings.startup.colour = s.con.colour;
  }
}

// `zone` starts at 0, so an in-use zone-0 address gets no zone prefix. `net` starts at -1, so the
// first net is always written. A zone change resets `net`, forcing the net to be written again.
// Example: 1:234/56, 1:234/57.5 and 1:235/3 give "1:234/56 57.5 235/3 ".
std::string AddressLine(const AddressTable& addresses) {
  std::string line;
  int zone = 0, net = -1;
  char buf[32];
  for (const NetAddress& a : addresses) {
    if (!AddressInUse(a)) continue;
    if (a.zone != zone) {
      std::snprintf(buf, sizeof buf, "%d:", a.zone);
      line += buf;
      zone = a.zone;
      net = -1;
    }
    if (a.net != net) {
      std::snprintf(buf, sizeof buf, "%d/", a.net);
      line += buf;
      net = a.net;
    }
    if (a.point != 0)
      std::snprintf(buf, sizeof buf, "%d.%d ", a.node, a.point);
    else
      std::snprintf(buf, sizeof buf, "%d ", a.node);
    line += buf;
  }
  return line;
}

int SessionHelp(Session& s, const char* label, const char* topic, int top, int left, int bottom,
                int right) {
  // Passes the run's drive map and help directory so callers need only the session.
  return ShowHelp(s.con, s.settings.drives, s.settings.startup.help_path, label, topic, top, left,
                  bottom, right);
}

int SessionMacroPlay(Session& s, char label) {
  return MacroPlay(s.con, s.settings.drives, s.settings.startup.ktal_root, label);
}

}  // namespace ktal
