/*
 * Colours screen text by role, choosing each role's mono or colour pair by the console's colour
 * setting, and paints row 1 of every screen: a centred title, the screen name at the left, the
 * program name and version at the right.
 */
#include "screen/title_bar.h"

#include <string>

namespace ktal {

namespace {

// Indexed by ScreenRole.
constexpr ColourRole kRoleColours[] = {
    {{15, 0}, {14, 0}},  // headings
    {{15, 0}, {15, 0}},  // values
    {{7, 0}, {3, 0}},    // labels
};

}  // namespace

ColourPair RoleColour(const Console& con, ScreenRole role) {
  const ColourRole& r = kRoleColours[static_cast<int>(role)];
  return con.colour ? r.colour : r.mono;
}

void SetRoleColour(Console& con, ScreenRole role) {
  ColourPair p = RoleColour(con, role);
  ConColor(con, p.fg, p.bg);
}

void TitleBar(Console& con, const char* screen_name) {
  static constexpr const char* kTitle = "Vorn System Manager";
  ConGoto(con, 1, 1);
  ConColorPick(con, {0, 7}, {11, 1});
  ConRepeat(con, ' ', 79);
  // Centres the title: its 19 characters give (80 - 19) / 2 = 30.
  ConGoto(con, 1, (80 - static_cast<int>(std::char_traits<char>::length(kTitle))) / 2);
  ConPuts(con, kTitle);
  ConGoto(con, 1, 2);
  ConColorPick(con, {15, 7}, {15, 1});
  ConPuts(con, screen_name);
  // Right-aligns the name and version: with 4 characters each, 77 - 4 - 4 puts the text at column
  // 69.
  ConGoto(con, 1,
          77 - static_cast<int>(std::char_traits<char>::length(kProgramVersion)) -
              static_cast<int>(std::char_traits<char>::length(kProgramName)));
  ConPrintf(con, "%s v%s\n", kProgramName, kProgramVersion);
}

}  // namespace ktal
