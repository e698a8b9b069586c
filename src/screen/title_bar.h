// The parts every screen shares at its top and in its colours: the program's
// name and version, the title bar on row 1, and the colour roles of headings,
// values and labels (each a mono and a colour pair picked by the colour
// setting).
#pragma once
#include "console/console.h"
#include "screen/bar_menu.h"

namespace ktal {

constexpr const char* kProgramName = "kTal";
constexpr const char* kProgramVersion = "1.74";

enum class ScreenRole { kHeading, kValue, kLabel };
ColourPair RoleColour(const Console& con, ScreenRole role);
void SetRoleColour(Console& con, ScreenRole role);

// Row 1 of every screen: the program's title, `screen_name` at the left and
// "kTal v1.74" at the right. The cursor ends on row 2.
void TitleBar(Console& con, const char* screen_name);

}  // namespace ktal
