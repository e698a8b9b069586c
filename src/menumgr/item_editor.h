// The item editor of the Menu Manager: edits one item of a menu in the
// detail box of the item list, step by step (title, function, outside type,
// argument, privilege, locks), then asks "A)ccept ESC=Abort CR=Resume".
// It works on a copy: Escape at any step leaves the item as it was, and
// nothing is stored until A)ccept passes its checks.
#pragma once
#include <cstddef>

#include "console/console.h"
#include "menus/menu_file.h"

namespace ktal::menumgr {

// Edits item `index` of `menu` (menu number `menu_number`, whose function
// list the editor steps through). Returns true when the item was stored.
bool EditMenuItem(Console& con, int menu_number, Menu& menu, size_t index);

}  // namespace ktal::menumgr
