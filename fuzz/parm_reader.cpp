// Fuzzes the parameter-file reader: any bytes as a .Prm file must fill the
// system paths or give a StartupError with code 1, never a crash.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/parm_file.h"
#include "app/report.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  ktal::SystemPaths paths;
  try {
    ktal::ApplyParmFile(bytes, "FUZZ.Prm", paths);
  } catch (const ktal::StartupError& e) {
    if (e.code != 1 || e.message.empty()) __builtin_trap();
  }
  for (const auto& field : {paths.outbound, paths.user_file, paths.schedule, paths.log_file})
    if (field.size() >= ktal::kPathField) __builtin_trap();
  return 0;
}
