/*
 * Draws the menu pick screen and runs a bar menu over one line per menu of the loaded set.
 * RunMenuPick loops: it clears and redraws the whole screen, builds each line with MenuPickLine,
 * and lets BarMenu choose. It hands the chosen menu to RunItemList, which adds its edits to
 * `changes`. A negative choice from BarMenu ends the loop.
 */
#include "menumgr/menu_pick.h"

#include <array>

#include "base/util_text.h"
#include "menumgr/item_list.h"
#include "menumgr/menu_look.h"
#include "screen/bar_menu.h"
#include "screen/title_bar.h"

namespace ktal::menumgr {
namespace {

constexpr int kBoxTop = 3, kBoxBottom = 23, kBoxLeft = 14, kBoxRight = 67;
constexpr int kInner = kBoxRight - kBoxLeft - 1;  // 52 columns
constexpr int kFileRow = 4;
// The menus take rows 6 to 20, one row each, just above the separator on row 21.
constexpr int kFirstMenuRow = 6;
constexpr int kMenuCol = 16;
constexpr int kKeysRow = 22;

// Which of these two sets is used follows con.colour.
constexpr BarMenuColours kBarColour{0, 0, 3, 0, 14, 0, 15, 1};
constexpr BarMenuColours kBarMono{0, 0, 7, 0, 15, 0, 0, 7};

void PutChar(Console& con, char c) { ConPutc(con, static_cast<unsigned char>(c)); }

// One row of the box: `left`, the inside filled with `fill`, `right`.
void BoxRow(Console& con, int row, char left, char fill, char right) {
  ConGoto(con, row, kBoxLeft);
  PutChar(con, left);
  ConRepeat(con, static_cast<unsigned char>(fill), kInner);
  PutChar(con, right);
}

void DrawBox(Console& con, std::string_view path) {
  Colour(con, Role::kPlain);
  BoxRow(con, kBoxTop, line::kDTopLeft, line::kDH, line::kDTopRight);
  for (int row = kBoxTop + 1; row < kBoxBottom; ++row) BoxRow(con, row, line::kDV, ' ', line::kDV);
  // These rows are drawn over the plain side rows: a double tee under the file row and a single
  // rule above the key line.
  BoxRow(con, kFileRow + 1, line::kDTeeLeft, line::kDH, line::kDTeeRight);
  BoxRow(con, kKeysRow - 1, line::kDVTeeLeft, line::kH, line::kDVTeeRight);
  BoxRow(con, kBoxBottom, line::kDBottomLeft, line::kDH, line::kDBottomRight);
  ConGoto(con, kFileRow, kBoxLeft + 1);
  ConPuts(con, " File: ");
  Colour(con, Role::kValue);
  // " File: " (7 columns), 44 path columns and a trailing space together fill the 52 inner
  // columns.
  ConPrintf(con, "%-44.44s ", ShownText(path).c_str());
  Colour(con, Role::kPlain);
  ConGoto(con, kKeysRow, kBoxLeft + 1);
  ConPuts(con, " Select Menu with Cursor \xB3 ENTER to Edit \xB3 ESC=Quit ");
  ConColor(con, 7, 0);
}

}  // namespace

std::string MenuPickLine(int m, const Menu& menu) {
  std::string title = menu.custom_title ? ShownText(menu.custom_title->substr(0, kMenuTitleMax)) : "";
  // 20 + 3 + 26 + 1 gives the 50-column line.
  return StringPrintf("%-20.20s : %-26.26s ", MenuNameOf(m).default_name, title.c_str());
}

void RunMenuPick(Console& con, std::string_view path, MenuSet& menus, int& changes) {
  for (;;) {
    UseStatusLine(con);
    ConColor(con, 7, 0);
    // The screen is redrawn on each pass because the item list draws its own screen over this one.
    ConClear(con);
    TitleBar(con, "MenuMgr:MenuPick");
    DrawBox(con, path);
    // The items hold c_str pointers into `lines`, so both arrays must live until BarMenu returns.
    std::array<std::string, kMenuCount> lines;
    std::array<MenuItem, kMenuCount> items;
    for (int m = 0; m < kMenuCount; ++m) {
      lines[m] = MenuPickLine(m, menus.menus[m]);
      items[m] = MenuItem{kFirstMenuRow + m, kMenuCol, lines[m].c_str(), nullptr};
    }
    int chosen = BarMenu(con, con.colour ? kBarColour : kBarMono, kMenuCount, items.data());
    if (chosen < 0) return;
    RunItemList(con, chosen, menus.menus[chosen], changes);
  }
}

}  // namespace ktal::menumgr
