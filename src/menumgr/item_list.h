// The item list of the Menu Manager ("MenuMgr:MenuEdit"): one menu's items,
// fifteen rows at a time, with the detail box of the cursor item. Keys move
// the cursor (which may also stand on the empty slot after the last item,
// where Ins adds at the end), delete, insert and edit items, edit the custom
// title (^T), and jump to the item of a typed option letter; Escape goes
// back to the menu pick.
//
// Screen: row 2 the menu's default and custom titles, row 3 the column
// heading, rows 4-18 the items, row 19 the keys, rows 20-23 the detail box
// (menumgr/item_view.h), row 24 prompts and messages.
#pragma once
#include "console/console.h"
#include "menus/menu_file.h"

namespace ktal::menumgr {

// Runs the item list of menu `menu_number`; every insert, delete, stored
// item edit and title change adds one to `changes`.
void RunItemList(Console& con, int menu_number, Menu& menu, int& changes);

// What row 2 shows for a custom title: "{default title}" when there is none,
// "{no title}" when it is all blanks, else the title.
std::string CustomTitleText(const std::optional<std::string>& title);

}  // namespace ktal::menumgr
