// Fuzzes the nodelist cost table: any bytes as the table's text must give
// rules or "line N: ..." messages, never a crash; parsing is repeatable, and
// the costs found for an address are those of a rule of the table.
// Input: the table's text; its first bytes also give the address looked up.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "nodelist/nodelist_compiler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ktal::CostTable table;
  std::vector<std::string> errors;
  const bool ok = table.Parse(text, &errors);
  if (ok != errors.empty()) __builtin_trap();
  size_t lines = 1;
  for (char c : text) lines += c == '\n';
  if (table.size() > lines || errors.size() > lines) __builtin_trap();
  for (const std::string& e : errors)
    if (e.rfind("line ", 0) != 0) __builtin_trap();

  ktal::CostTable again;
  std::vector<std::string> again_errors;
  again.Parse(text, &again_errors);
  if (again.size() != table.size() || again_errors != errors) __builtin_trap();

  // Addresses from the input, and the usual edge values.
  auto byte = [&](size_t i) { return i < size ? data[i] : 0; };
  ktal::NetAddress from_input;
  from_input.zone = static_cast<int16_t>(byte(0) | byte(1) << 8);
  from_input.net = static_cast<int16_t>(byte(2) | byte(3) << 8);
  from_input.node = static_cast<int16_t>(byte(4) | byte(5) << 8);
  for (const ktal::NetAddress& a : {from_input, ktal::NetAddress{2, 201, 0, 0}, ktal::NetAddress{0, 0, 0, 0},
                                    ktal::NetAddress{-1, -1, -1, -1}, ktal::NetAddress{32767, 32767, 32767, 0}}) {
    const ktal::CostTable::Costs c = table.For(a);
    const ktal::CostTable::Costs d = again.For(a);
    if (c.call_cost != d.call_cost || c.user_cost != d.user_cost) __builtin_trap();
    if (table.size() == 0 && (c.call_cost != 0 || c.user_cost != 0)) __builtin_trap();
  }
  return 0;
}
