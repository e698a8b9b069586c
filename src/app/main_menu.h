// The main menu, the title bar and the Parameters screen.
//
// The main menu is the program's hub: the operator picks one manager at a
// time from a bar menu and comes back to it when the manager ends. Managers
// are called through kManagers, one row per manager letter; a manager whose
// entry is null is not part of this build and is not called.
//
// Direct entry: when Settings::startup.direct_entry holds a manager letter
// (-X, EXEC) the menu calls that manager at once. A manager that wants the
// program to end when it returns (the backslash key) sets direct_entry to its
// own letter before returning; one that returns on Q or Escape clears it, so
// the menu is shown.
#pragma once
#include <span>
#include <string>

#include "screen/bar_menu.h"
#include "screen/screen_result.h"
#include "screen/title_bar.h"
#include "core/session.h"
#include "core/settings.h"

namespace ktal {

// A manager's entry point: a ScreenResult (kScreenChanged: the menu is
// drawn again).
using ManagerEntry = int (*)(Session& session);

struct ManagerSlot {
  char letter;         // the main menu's hot key
  const char* name;    // what the manager is
  ManagerEntry entry;  // null: not part of this build
};

// Every manager the main menu calls, by letter (P and ? are the menu's own).
extern const ManagerSlot kManagers[];
extern const int kManagerCount;

// Runs the main menu until the operator quits (Q, Escape) or a manager ends
// the program (see direct entry above). Returns 0. The second form calls the
// managers of `managers` instead of kManagers.
int MainMenu(Session& session);
int MainMenu(Session& session, std::span<const ManagerSlot> managers);

// Calls what the main menu's letter `choice` names: `?` help, P the
// Parameters screen, a manager's letter that manager; any other letter calls
// nothing. Returns the callee's ScreenResult, or kScreenIntact when nothing
// was called.
int DispatchChoice(Session& session, std::span<const ManagerSlot> managers, int choice);

}  // namespace ktal
