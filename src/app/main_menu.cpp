/*
 * Runs the program's hub loop. Each round sets the status position, redraws the menu when the last
 * callee said the screen changed, and takes a choice from the startup direct-entry letter or from
 * the bar menu. DispatchChoice then calls help, the Parameters screen or the matching slot's
 * entry. The ScreenResult it returns decides whether the next round redraws. A direct-entry choice
 * is dispatched once, and then the loop either ends or goes on to the menu.
 */
#include "app/main_menu.h"

#include <cstdio>
#include <string>

#include "app/parameters_screen.h"
#include "screen/session_keys.h"
#include "screen/title_bar.h"
#include "logview/log_surveyor.h"
#include "nodemgr/nodemgr.h"
#include "menumgr/menu_mgr.h"
#include "callstatus/call_status.h"
#include "events/event_mgr.h"
#include "globaldata/global_data_mgr.h"
#include "outbound/outbound_mgr.h"
#include "usermgr/user_mgr.h"

namespace ktal {

// To plug a manager in, put its entry function in its row.
const ManagerSlot kManagers[] = {
    {'O', "Outbound Manager", OutboundManager},
    {'N', "Nodelist Manager", NodelistManager},
    {'U', "User Manager", UserManager},
    {'E', "Events Manager", EventManager},
    {'G', "Global Data Editor", GlobalDataManager},
    {'L', "Log Surveyor", LogSurveyor},
    {'M', "Menu Manager", MenuManager},
    {'C', "Call Status", CallStatus},
};
// Derived from the array, so adding a row to kManagers updates the count with no other edit.
const int kManagerCount = sizeof kManagers / sizeof kManagers[0];

namespace {

// The first character of each text is the letter that is dispatched (see the bar-menu branch of
// MainMenu), so every item must keep its hot key first; for example, "Q)uit kTal" yields 'Q'.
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

}  // namespace

// '?' and 'P' are tested before the table, so a slot lettered '?' or 'P' is never reached. With
// duplicate letters the first row wins. A matching row with a null entry returns kScreenIntact,
// the same as an unknown letter, so the menu is not redrawn.
int DispatchChoice(Session& s, std::span<const ManagerSlot> managers, int choice) {
  if (choice == '?') return SessionHelp(s, "1stMenu", "MainMenu", 1, 1, 24, 79);
  if (choice == 'P') return ParametersScreen(s);
  for (const ManagerSlot& slot : managers) {
    if (slot.letter != choice) continue;
    return slot.entry ? slot.entry(s) : kScreenIntact;
  }
  return kScreenIntact;
}

int MainMenu(Session& s) { return MainMenu(s, std::span(kManagers, kManagerCount)); }

int MainMenu(Session& s, std::span<const ManagerSlot> managers) {
  Console& con = s.con;
  // A reference, so clearing it below writes back into the session's settings.
  char& direct = s.settings.startup.direct_entry;
  // Starts as kScreenChanged so the first round draws the menu.
  int last = kScreenChanged;
  for (;;) {
    // Reset on every round, so whatever a callee left in these fields is overwritten before the
    // bar menu runs.
    con.status_row = 24;
    con.status_col = 1;
    if (direct == 0 && last == kScreenChanged) DrawMainMenuScreen(con);
    int choice;
    if (direct != 0) {
      choice = direct;
    } else {
      int picked = BarMenu(con, con.colour ? kMainMenuColour : kMainMenuMono, kMainMenuCount,
                           kMainMenuItems);
      // A negative pick from the bar menu becomes Escape, which ends the loop below.
      choice = picked < 0 ? key::kEscape : kMainMenuItems[picked].text[0];
    }
    last = DispatchChoice(s, managers, choice);
    // Read after the call. If the manager left its letter here, the menu ends now, with the letter
    // cleared. If the manager cleared it, the loop goes on and shows the menu.
    if (direct != 0) {  // the manager ends the program
      direct = 0;
      break;
    }
    // 'Q' matches no slot, so DispatchChoice returns kScreenIntact for it, and the loop ends here.
    if (choice == key::kEscape || choice == 'Q') break;
  }
  return 0;
}

}  // namespace ktal
