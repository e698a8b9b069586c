// The reports of the run: a fatal start-up error printed on standard output
// with its exit code, the memory report on the status line, and the exit
// screen.
#pragma once
#include <cstdarg>
#include <string>

#include "core/session.h"
#include "core/startup_error.h"

namespace ktal {

// The report line: "\n%s[%s] Err %d: %s\n" with "kTal", the tag, the code and
// the message, or "\n%s[%s] Err(%d) Line(%d): %s\n" when line is above 0.
std::string FormatErrorReport(const std::string& tag, int code, int line, const std::string& message);

// Sets the error context tag (at most 15 characters are kept).
void SetErrorTag(Session& session, const char* tag);

// Writes the report of `error` to standard output (not through the console,
// so it stays readable after the console is switched off), then
// Terminate(error.code).
[[noreturn]] void ReportError(Session& session, const StartupError& error);

// The memory report on the status line: "[%s] MemAvail: Far=%ldb  Near=%ub
// Stack=%ub  Heap=" and the heap state word; waits for a key, then clears the
// status line. On Linux: Far is the memory the system could still give
// (MemAvailable), Near the heap's free bytes, Stack what is left of the
// stack limit, and the heap word "OK" while the allocator's bookkeeping
// answers ("[RC01]" when it cannot be read).
void MemReport(Session& session, const char* tag);

// The figures of the memory report, measured now.
struct MemFigures {
  long far_bytes = 0;
  unsigned near_bytes = 0;
  unsigned stack_bytes = 0;
  std::string heap_state;
};
MemFigures MeasureMemory();

// ExitScreen(1) only clears the screen; ExitScreen(0) shows the version line
// and, in a local session, the credits and a farewell composed at random.
void ExitScreen(Session& session, int mode);

// The greeting word of the four-hour period of `hour` (0-3 "sleep", ...
// 20-23 "night").
const char* TimeOfDayWord(int hour);

// The farewell's random picks, seeded from the time of day (hundredths x 100 +
// seconds). Compose gives the name, the action line and the closing words.
struct Farewell {
  std::string name;      // e.g. "Brakson"
  std::string action;    // e.g. "Kiss a fire hydrant while holding a red bicycle seat."
};
Farewell ComposeFarewell(unsigned seed);

}  // namespace ktal
