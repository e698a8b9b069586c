// The global editor ("UserMgr:Global"): the changes a global update makes
// to every user in the view, one cell per setting, "." meaning no change.
#pragma once
#include "core/session.h"

namespace ktal {

// Runs the screen on the run's global changes (Session::user_manager.global).
// 1 when the operator chose R)un, 0 after ESC (the view is then off).
int GlobalEditor(Session& session);

}  // namespace ktal
