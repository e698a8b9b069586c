// One run of the program as the managers see it: the console, the settings
// and the clock, owned by start-up and handed to every screen.
#pragma once
#include <functional>
#include <string>

#include "console/console.h"
#include "core/settings.h"
#include "index/index.h"
#include "platform/clock.h"
#include "users/global_update.h"
#include "users/user_view.h"

namespace ktal {

struct Session {
  Session(Settings& s, Console& c, Clock& k) : settings(s), con(c), clock(k) {}
  Settings& settings;
  Console& con;
  Clock& clock;
  std::string error_tag = "CMD";  // error context tag of ReportError (at most 15 characters)
  // Cleanup of the run (serial de-init, terminal restore, macro save); safe to
  // call more than once. Set by start-up; ReportError calls it before it
  // writes, so the report lands on a restored terminal.
  std::function<void()> cleanup;
  // The memory report on the status line with its tag (the ~ key of the
  // managers). Set by start-up; unset, the key does nothing.
  std::function<void(const char* tag)> mem_report;
  // The index engine of the run, shared by the nodelist database and the user
  // index; whichever needs it first initialises it (IdxEngine::Initialised).
  IdxEngine index_engine;
  // What the User Manager keeps between its visits in one run: the record
  // shown, the page, the export settings, the view and the global update's
  // changes.
  struct UserManagerMemory {
    int record = 1;
    int page = 1;
    std::string export_fields;  // the export's field letters
    std::string export_path;    // and its file (DOS path)
    ViewMemory views;           // the current view, its number and state
    GlobalChanges global;       // the global update's changes
  } user_manager;
};

// Thrown by Terminate and caught only by the program entry, which runs
// Cleanup and ends the process with `code`. Managers end the program this way
// (for example the ring exit, code 100); nothing else may catch it.
struct ProgramExit {
  int code;
};
[[noreturn]] inline void Terminate(int code) { throw ProgramExit{code}; }

}  // namespace ktal
