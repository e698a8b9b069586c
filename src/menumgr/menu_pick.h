// The menu pick of the Menu Manager ("MenuMgr:MenuPick"): the fifteen menus
// of the loaded file in a double-line box, each with its default name and
// custom title; Enter opens a menu's item list, Escape ends the pick.
#pragma once
#include <string>
#include <string_view>

#include "console/console.h"
#include "menus/menu_file.h"

namespace ktal::menumgr {

// Runs the menu pick for the menus of the file at `path` (shown in the box);
// `changes` counts the edits made in the item lists.
void RunMenuPick(Console& con, std::string_view path, MenuSet& menus, int& changes);

// The 50-character line of menu `m`: its default name, " : " and its custom
// title (at most 26 characters; nothing when it has none).
std::string MenuPickLine(int m, const Menu& menu);

}  // namespace ktal::menumgr
