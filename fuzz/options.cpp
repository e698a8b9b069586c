// Fuzzes the option scanner: any KTAL environment string and command line,
// scanned in both passes as start-up scans them, must give settings within
// their limits or a start-up error with its documented exit code, never a
// crash. Input: the environment string, a NUL, then the arguments separated
// by NULs.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/options.h"
#include "console/console.h"
#include "core/session.h"
#include "core/settings.h"
#include "core/startup_error.h"
#include "platform/clock.h"
#include "platform/terminal.h"

namespace {

// No keys: -H's pause for a key ends at once.
class EndedTerminal : public ktal::NullTerminal {
 public:
  bool InputEnded() override { return true; }
};

void CheckDirectory(const std::string& path) {
  if (path.size() >= ktal::kPathField) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts;
  parts.emplace_back();
  for (size_t i = 0; i < size && parts.size() <= 64; ++i) {
    if (data[i] == 0) {
      parts.emplace_back();
    } else {
      parts.back() += static_cast<char>(data[i]);
    }
  }
  const std::string environment_string = parts.front();
  std::vector<std::string> args(parts.begin() + 1, parts.end());

  EndedTerminal term;
  ktal::FakeClock clock;
  ktal::Console con(term, clock);
  ktal::Settings settings;
  settings.drives.Map('C', "/ktal-fuzz-drive-c");  // a Linux path under it maps to C:
  ktal::Session session(settings, con, clock);
  ktal::StartupSettings& st = settings.startup;
  try {
    st.child_mode = ktal::PrepareArguments(args);
    const std::vector<std::string> environment = ktal::SplitEnvironment(environment_string);
    for (const std::string& token : environment)
      if (token.empty() || token.find(' ') != std::string::npos) __builtin_trap();
    ktal::OptionPassOver(session, environment, args, ktal::OptionPass::kFirst);
    ktal::OptionPassOver(session, environment, args, ktal::OptionPass::kSecond);
    ktal::CheckPortOptions(settings);
  } catch (const ktal::StartupError& e) {
    if (e.message.empty()) __builtin_trap();
    if (e.code != 1 && e.code != 8 && e.code != 9 && e.code != 99) __builtin_trap();
  } catch (const ktal::ProgramExit& e) {
    if (e.code != 0) __builtin_trap();  // only -H ends the run, and with 0
  }
  CheckDirectory(st.cfg_path);
  CheckDirectory(st.help_path);
  CheckDirectory(settings.paths.outbound);
  if (settings.paths.parm_file.size() > ktal::kPathField) __builtin_trap();
  if (st.remote_password.size() > ktal::kPasswordMax) __builtin_trap();
  if (st.port > 16) __builtin_trap();
  bool known_speed = st.port_speed == 0;
  for (unsigned speed : {300u, 1200u, 2400u, 4800u, 9600u, 19200u, 38400u}) known_speed |= st.port_speed == speed;
  if (!known_speed) __builtin_trap();
  if (st.macro_label != 0 && !std::isalnum(static_cast<unsigned char>(st.macro_label))) __builtin_trap();
  return 0;
}
