// How the item list shows a menu item: its row (rows 4-18) and the detail
// box of the cursor item (rows 20-23), shared by the item list and the item
// editor, which redraws the box's fields as the operator changes them.
//
// Detail box, a template at column 3 of rows 20-22 inside a single-line box
// from column 2 to 78 that closes on row 23:
//   row 20: item number at column 9, title at 19, privilege at 45, locks A-P at 61
//   row 21: function description at 19, locks Q-Z and 0-5 at 61
//   row 22: outside type at 19, argument at 36
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "menus/menu_file.h"

namespace ktal::menumgr {

constexpr int kDetailTop = 20;
constexpr int kNumberCol = 9, kTitleCol = 19, kPrivCol = 45, kLocksCol = 61;
constexpr int kDescriptionCol = 19, kTypeCol = 19, kArgumentCol = 36;
constexpr int kTitleWidth = 18, kArgumentWidth = 40;

// The option letter of an item (blank when it has no title) and the rest of
// its row after it: title text, privilege, locks, function and command.
char OptionLetter(const MenuItemRecord& item);
std::string ItemRowRest(const MenuItemRecord& item);

// The outside type word of the detail box for a command string of function
// `function` ("....." when there is none).
std::string DetailTypeWord(uint16_t function, const std::optional<std::string>& command);
// The argument the detail box shows: for Outside! the text after the type
// byte, else the whole string; 40 dots when there is no command string.
std::string DetailArgument(uint16_t function, const std::optional<std::string>& command);

// The box and its templates, fields empty.
void DrawDetailBox(Console& con);
// Every field for `item` (number counted from 1), or all fields blanked when
// `item` is null (the empty slot after the last item).
void DrawDetail(Console& con, const MenuItemRecord* item, int number);

// Single fields, as the item editor changes them.
void DrawDetailTitle(Console& con, const std::optional<std::string>& title);
void DrawDetailDescription(Console& con, uint16_t function);
void DrawDetailPriv(Console& con, uint8_t priv);
void DrawDetailLocks(Console& con, uint32_t locks);
void DrawDetailType(Console& con, std::string_view word);
void DrawDetailArgumentText(Console& con, std::string_view text);

}  // namespace ktal::menumgr
