// Fatal start-up errors. Start-up stages (options, kTal.CFG, the parameter
// file, the serial start) do not end the process themselves: they throw
// StartupError, and the program entry reports it and ends the run with the
// error number as exit code. So every error path can be tested by catching
// StartupError.
#pragma once
#include <cstdarg>
#include <string>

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

}  // namespace ktal
