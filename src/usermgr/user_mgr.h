// The User Manager: the host's user file and its name index, one record at
// a time on two editor pages, with custom welcome files.
#pragma once
#include "core/session.h"

namespace ktal {

// Runs the User Manager from the main menu; returns 0 (the screen changed).
// Leaving with the backslash sets the direct-entry letter 'U' so that the
// main menu ends the program.
int UserManager(Session& session);

}  // namespace ktal
