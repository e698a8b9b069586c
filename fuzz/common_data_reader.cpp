// Fuzzes the common data and task file readers: any bytes give a record or
// a refusal, and a record's fields read back as they were set.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "callstatus/call_status.h"
#include "commondata/common_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  ktal::CommonData common;
  if (ktal::ParseCommonData(bytes, &common)) {
    int32_t calls = common.calls();
    common.set_anecdote(common.anecdote());
    common.set_max_task(common.max_task());
    if (common.calls() != calls) std::abort();
  }
  ktal::TaskCaller caller;
  if (ktal::ParseTaskFile(bytes, &caller)) {
    std::string row = ktal::TaskRowText(caller, size & 1, 1773489600, ktal::ParseTimeZone("EST5EDT"));
    if (row.size() < 75 || row.size() > 76) std::abort();  // minutes given may take five digits
  }
  return 0;
}
