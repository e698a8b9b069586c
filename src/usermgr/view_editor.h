// The view editor ("UserMgr:ViewSet"): the ten views of the view file, one
// shown at a time as a grid of condition cells that the operator moves
// through and edits, picks by number, titles, and accepts or leaves.
#pragma once
#include "core/session.h"

namespace ktal {

// Loads the views (the file, or the ones a failed save left in memory),
// runs the screen on the run's current view and saves the ten views again.
// With `global` the screen says it defines the scope of a global update.
// True after A)ccept (the view is then on), false after ESC (off).
bool ViewEditor(Session& session, bool global);

}  // namespace ktal
