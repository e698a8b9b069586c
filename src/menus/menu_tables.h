// The fixed tables of the host's menu files: the fifteen menus every menu
// file holds (in file order), the functions an item can call, and which of
// those functions each menu offers.
#pragma once
#include <cstdint>
#include <span>

namespace ktal {

constexpr int kMenuCount = 15;

struct MenuName {
  const char* short_name;    // "Main  ", "UsrSet", ...
  const char* default_name;  // 20 characters: "MAIN MENU           ", ...
};
// Indexed by menu number 0 to 14.
const MenuName& MenuNameOf(int menu);

// Function codes that the editor and the file treat specially.
enum MenuFunctionCode : uint16_t {
  kFnRunVecf = 0x1003,  // command string: path of an embedded-command file
  kFnOutside = 0x1007,  // command string: outside type byte, then the command
  kFnPickSect = 0x7000, // command string: a section name, may be empty
};

// The outside types of an Outside! item (first byte of its command string).
enum OutsideType : uint8_t {
  kOutsideNone = 0,
  kOutsideExit = 1,
  kOutsideRun = 3,
  kOutsideDos = 4,
  kOutsideSrun = 5,
  kOutsideSdos = 6,
};

struct MenuFunction {
  uint16_t code;
  const char* name;         // eight characters at most, shown in the item list
  const char* description;  // shown in the item's detail line
};

// Every function, in table order (120 of them).
std::span<const MenuFunction> MenuFunctions();
// The function of a code; null for an unknown code.
const MenuFunction* FindMenuFunction(uint16_t code);
// The name shown for a code: the function's name, "????" when unknown.
const char* MenuFunctionName(uint16_t code);
// The description shown for a code: empty when unknown.
const char* MenuFunctionDescription(uint16_t code);

// The function codes menu `menu` offers, in the order the item editor steps
// through them.
std::span<const uint16_t> MenuAllowedFunctions(int menu);

}  // namespace ktal
