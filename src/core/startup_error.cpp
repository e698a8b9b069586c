/*
 * Formats a start-up error's printf-style message into a 512-byte buffer, cutting longer text, and
 * throws it as a StartupError.
 */
#include "core/startup_error.h"

#include <cstdio>

namespace ktal {

void FailV(int code, int line, const char* format, va_list args) {
  char message[512];
  std::vsnprintf(message, sizeof message, format, args);
  throw StartupError{code, line, message};
}

void Fail(int code, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  FailV(code, line, format, args);
}

}  // namespace ktal
