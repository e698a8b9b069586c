// Call Status: the main menu's C)all Status. Lists every task (node) of the
// host with its last or current caller from the task files in the system
// directory (callstatus/task_file.h), refreshes the list on the configured
// interval, and watches the ring line of the ring port while it waits:
// beeping, or ending the program with exit code 100 (EXIT mode) so that the
// host can answer the call.
//
// Screen: row 1 the title bar with the date and time, rows 2-3 the column
// heads, rows 4-21 one task a row (at most 18), row 23 the keys with the
// refresh interval and the ring mode, row 24 messages.
#pragma once
#include <string>

#include "callstatus/task_file.h"
#include "core/session.h"

namespace ktal {

// The manager's entry (ManagerEntry of the main menu). Q and Escape return
// to the main menu (direct entry cleared); the backslash sets direct entry to
// 'C'. A ring in EXIT mode ends the program through Terminate(100). The
// console's own ring watch is suspended while Call Status runs and restored
// when it returns. Returns 0: the screen was changed.
int CallStatus(Session& session);

// The part of a task row after "%3d " and the task number: the active mark,
// speed, caller, privilege, logon date and time, minutes given, used and
// remaining, and calls. `now` is the current time stamp.
std::string TaskRowText(const TaskCaller& caller, bool active, int32_t now, const TimeZone& zone);

}  // namespace ktal
