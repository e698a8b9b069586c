// The Global Data Editor: the main menu's G)lobal Data Editor. The host's
// tasks share three counters: the calls made to the system, the position in
// the anecdote (quotes) file and the highest task number. The first two are
// kept both in the schedule file's header (schedule/schedule_file.h) and in
// the optional common data file (commondata/common_data.h), the third only
// in the common data file. The editor shows both copies side by side, lets
// the operator change them, and writes the changed records back on leaving.
//
// Screen: row 1 the title bar, a double-line box on rows 4-20 with the
// values and the two paths, row 22 the keys, row 24 prompts and messages.
#pragma once

#include "core/session.h"

namespace ktal {

// The manager's entry (ManagerEntry of the main menu). Q and Escape return
// to the main menu (direct entry cleared); the backslash sets direct entry to
// 'G' so the main menu ends the program (after the save). Returns 0: the
// screen was changed.
int GlobalDataManager(Session& session);

}  // namespace ktal
