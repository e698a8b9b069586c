// The Event Manager: the main menu's E)vents Manager. It loads the host's
// schedule file (schedule/schedule_file.h), sorts it into operational order
// and shows the events as a table of one-line rows; single keys change every
// field of the event under the cursor, insert, copy, delete and sort
// events, and leaving offers to save (after Check) or abandon the changes.
//
// Screen: row 1 the title bar, rows 2-4 the column heads, rows 5-20 the
// events (16 rows), rows 21-23 the command menu, row 24 prompts and
// messages. Slots are numbered from 0 everywhere on this screen.
#pragma once

#include "core/session.h"

namespace ktal {

// The manager's entry (ManagerEntry of the main menu). Q and Escape return
// to the main menu (direct entry cleared); the backslash sets direct entry to
// 'E' so the main menu ends the program. Returns 0: the screen was changed.
int EventManager(Session& session);

}  // namespace ktal
