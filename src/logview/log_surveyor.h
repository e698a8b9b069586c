// The Log Surveyor: the host's log file compiled into an index of grouped
// and marked lines, then shown a page at a time, filtered by group and
// coloured by group and mark, with a text search that runs backwards from
// the end. Lines are read again from the file whenever they are shown; the
// file is never read past the end it had when it was compiled.
#pragma once
#include "core/session.h"

namespace ktal {

// The main menu's entry: compiles the log and browses it until Q, Escape
// (back to the menu) or the backslash (the program ends). Returns
// kScreenChanged.
int LogSurveyor(Session& session);

}  // namespace ktal
