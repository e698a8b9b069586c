// What the Menu Manager's three screens share: their colours, the status
// line, and the CP437 line characters of their boxes.
#pragma once
#include <string_view>

#include "console/console.h"
#include "screen/bar_menu.h"

namespace ktal::menumgr {

constexpr int kStatusRow = 24;

enum class Role {
  kPlain,      // labels, templates, boxes
  kHot,        // a command letter or option letter
  kValue,      // values in the detail box, the menu file path
  kHeading,    // the column heading and the key line of the item list
  kHeadingHot, // a command letter in a heading
  kCursor,     // the cursor row of the item list, the current file name
  kCursorHot,  // the option letter on the cursor row
  kFileName,   // the other names of the file pick
};
void Colour(Console& con, Role role);

// Writes `text` at the cursor, the character before each ')' in the hot
// colour (on the heading's background in a heading) and the rest in `plain`. The colour is sent only where it changes:
// on a remote line every colour sequence costs a dozen bytes.
void PutTemplate(Console& con, std::string_view text, Role plain = Role::kPlain);

// Line characters of code page 437.
namespace line {
constexpr char kV = '\xB3', kH = '\xC4';                          // single
constexpr char kTopLeft = '\xDA', kTopRight = '\xBF', kBottomLeft = '\xC0', kBottomRight = '\xD9';
constexpr char kDV = '\xBA', kDH = '\xCD';                        // double
constexpr char kDTopLeft = '\xC9', kDTopRight = '\xBB', kDBottomLeft = '\xC8',
               kDBottomRight = '\xBC';
constexpr char kDTeeLeft = '\xCC', kDTeeRight = '\xB9';           // double on both sides
constexpr char kDVTeeLeft = '\xC7', kDVTeeRight = '\xB6';         // single line into a double side
}  // namespace line

// Sets up the status line (row 24, column 1) for the manager's prompts.
void UseStatusLine(Console& con);

}  // namespace ktal::menumgr
