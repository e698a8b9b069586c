// Fuzzes the kTal.CFG reader: any bytes as the file must give settings or a
// StartupError, never a crash. Lines that would dump a translation table are
// left out, so the fuzzer writes no files.
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/console.h"
#include "base/util_text.h"
#include "core/config.h"
#include "app/report.h"
#include "platform/terminal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ktal::NullTerminal term;
  ktal::FakeClock clock;
  ktal::Console con(term, clock);
  ktal::Settings settings;
  ktal::ConfigReader reader(settings, con, "/nonexistent");
  std::string text(reinterpret_cast<const char*>(data), size);
  try {
    size_t start = 0;
    int number = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      start = end + 1;
      number = (number + 1) & 0xFF;
      if (ktal::FindNoCase(line, "DUMP") >= 0) continue;
      reader.ApplyLine(line.substr(0, line.find('\0')), number);
    }
  } catch (const ktal::StartupError& e) {
    if (e.code != 99 || e.message.empty()) __builtin_trap();
  }
  return 0;
}
