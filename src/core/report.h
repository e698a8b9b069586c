// Fatal start-up errors, the memory report and the exit screen.
//
// Start-up stages (options, kTal.CFG, the parameter file, the serial start)
// do not end the process themselves: they throw StartupError, and the program
// entry hands it to ReportError, which prints the one-line report on standard
// output and ends the run with the error number as exit code. So every error
// path can be tested by catching StartupError.
#pragma once
#include <cstdarg>
#include <string>

#include "core/session.h"

namespace ktal {

struct StartupError {
  int code;             // the exit code: 1, 8, 9 or 99
  int line;             // the kTal.CFG line, 0 when not from a line
  std::string message;  // the text after "Err ...: "
};

// Throws StartupError{code, line, printf(format, ...)}.
[[noreturn]] void Fail(int code, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
[[noreturn]] void FailV(int code, int line, const char* format, va_list args);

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
