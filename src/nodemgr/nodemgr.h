// The Nodelist Manager: the main menu's N)odelist Manager. It shows one node
// of the nodelist database at a time, in address order or in operator-name
// order, edits every field of it, inserts, deletes and writes nodes, finds
// nodes through the indexes or by scanning their texts, and lists them a
// page at a time.
//
// Screen: row 1 the title bar, row 2 empty (the list's heading there), rows
// 3-20 the field template, rows 22-23 the command footer, row 24 prompts and
// messages.
#pragma once
#include "core/session.h"

namespace ktal {

// The manager's entry (ManagerEntry of the main menu): 0 after a normal end
// (Q and Escape clear the direct-entry manager, the backslash sets it to 'N'
// so the main menu ends the program), 1 when the database cannot be opened,
// 3 when its first record cannot be read.
int NodelistManager(Session& session);

}  // namespace ktal
