// The Menu Manager: the main menu's M)enu Manager. The operator picks a
// menu file (file pick), which is loaded whole; picks one of its fifteen
// menus (menu pick) and edits its items and custom title (item list and item
// editor). Leaving the menu pick after changes asks whether to save: the
// menus are compiled into a new file that replaces the old one atomically.
// Then the file pick comes again, until the operator leaves it; a load that
// fails returns to the main menu after its message.
#pragma once
#include "core/session.h"

namespace ktal {

// The manager's entry (ManagerEntry of the main menu): returns
// kScreenChanged. Direct entry is cleared, so the main menu follows.
int MenuManager(Session& session);

}  // namespace ktal
