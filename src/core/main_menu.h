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

#include "console/bar_menu.h"
#include "core/session.h"
#include "core/settings.h"

namespace ktal {

constexpr const char* kProgramName = "kTal";
constexpr const char* kProgramVersion = "1.74";

// A manager's entry point. Returns 0 when it changed the screen (the menu is
// redrawn), any other value when the menu screen is intact.
using ManagerEntry = int (*)(Session& session);

struct ManagerSlot {
  char letter;         // the main menu's hot key
  const char* name;    // what the manager is
  ManagerEntry entry;  // null: not part of this build
};

// Every manager the main menu calls, by letter (P and ? are the menu's own).
extern const ManagerSlot kManagers[];
extern const int kManagerCount;

// The colour roles of the main menu and the Parameters screen, each a mono
// and a colour pair picked by the colour setting.
enum class ScreenRole { kHeading, kValue, kLabel };
ColourPair RoleColour(const Console& con, ScreenRole role);
void SetRoleColour(Console& con, ScreenRole role);

// Row 1 of every screen: the program's title, `screen_name` at the left and
// "kTal v1.74" at the right. The cursor ends on row 2.
void TitleBar(Console& con, const char* screen_name);

// Runs the main menu until the operator quits (Q, Escape) or a manager ends
// the program (see direct entry above). Returns 0. The second form calls the
// managers of `managers` instead of kManagers.
int MainMenu(Session& session);
int MainMenu(Session& session, std::span<const ManagerSlot> managers);

// Calls what the main menu's letter `choice` names: `?` help, P the
// Parameters screen, a manager's letter that manager; any other letter calls
// nothing. Returns the callee's result (0: the screen must be redrawn), or 1
// when nothing was called.
int DispatchChoice(Session& session, std::span<const ManagerSlot> managers, int choice);

// Shows the Parameters screen until a key other than C is pressed (C toggles
// colour rendering and redraws). Returns 0.
int ParametersScreen(Session& session);

// The Net-Addr line of the Parameters screen: every address in use, zone and
// net written only when they change ("1:234/56 57.5 235/3 ").
std::string AddressLine(const AddressTable& addresses);

// Help and macros with the run's paths (the help directory and the
// program's own directory), for every screen.
int SessionHelp(Session& session, const char* label, const char* topic, int top, int left,
                int bottom, int right);
int SessionMacroPlay(Session& session, char label);

}  // namespace ktal
