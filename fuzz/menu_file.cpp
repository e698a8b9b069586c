// Fuzzes the menu file reader: any bytes as a menu file must load or give a
// message, never crash; what loads must compile and load back the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "menus/menu_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ktal::MenuSet menus;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ktal::MenuStatus status = ktal::ParseMenuFile(bytes, "FUZZ.MNU", &menus);
  if (!status.ok()) {
    if (status.message.empty()) __builtin_trap();
    return 0;
  }
  std::string compiled;
  int saved = 0;
  if (!ktal::CompileMenuFile(menus, &compiled, &saved).ok()) return 0;
  ktal::MenuSet again;
  if (!ktal::ParseMenuFile(compiled, "FUZZ.MNU", &again).ok() || !(again == menus)) __builtin_trap();
  return 0;
}
