/*
 * Browses one menu's items in pages of kRows rows, with a cursor that may stand on any item or on
 * the empty slot one past the last. Run reads a key and upper-cases letters, then Dispatch turns
 * the key into a Redraw that tells Run how much of the screen to repaint. Steps that repaint for
 * themselves, such as Edit and EditCustomTitle, return kNothing. top_ and cursor_ hold the shared
 * position, and each change to the menu adds one to the caller's counter.
 */
#include "menumgr/item_list.h"

#include <algorithm>
#include <string>

#include "base/ascii.h"
#include "base/util_text.h"
#include "menumgr/item_editor.h"
#include "menumgr/item_view.h"
#include "menumgr/menu_look.h"
#include "screen/field_edit.h"
#include "screen/title_bar.h"

namespace ktal::menumgr {
namespace {

constexpr int kTitleRow = 2;
constexpr int kCustomTitleCol = 53;
constexpr int kHeadingRow = 3;
constexpr int kFirstRow = 4;
constexpr int kRows = 15;
constexpr int kKeysRow = 19;
// The key code that Ctrl-T produces.
constexpr int kCtrlT = 20;

constexpr const char* kHeading =
    " \xC4\xC4\xC4\xC4\xC4\xC4ItemTitle\xC4\xC4\xC4\xC4\xC4 Priv \xC4Locks\xC4\xC4 Function "
    "File\xC4or\xC4" "Command\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4 ";
constexpr const char* kKeys =
    " \xC4\xC4\xC4 Select Menu with Cursor:  DEL  INS  CR=Edit  ESC=end  ^T)MenuTitleEdit \xC4\xC4 ";

// What a key leaves for the screen to redraw.
enum class Redraw { kNothing, kCursor, kRows, kAll, kLeave };

class ItemList {
 public:
  ItemList(Console& con, int menu_number, Menu& menu, int& changes)
      : con_(con), number_(menu_number), menu_(menu), changes_(changes) {}

  void Run() {
    UseStatusLine(con_);
    DrawScreen();
    for (;;) {
      // Kept so the row the cursor leaves can lose its highlight.
      const int old_cursor = cursor_;
      ConGoto(con_, kStatusRow, 1);
      int k = KeyGet(con_);
      if (k >= 'a' && k <= 'z') k -= 'a' - 'A';
      switch (Dispatch(k)) {
        case Redraw::kLeave: return;
        case Redraw::kNothing: break;
        case Redraw::kCursor:
          DrawRow(old_cursor);
          DrawRow(cursor_);
          DrawDetailOfCursor();
          break;
        case Redraw::kRows:
          DrawRows();
          DrawDetailOfCursor();
          break;
        case Redraw::kAll: DrawScreen(); break;
      }
    }
  }

 private:
  int count() const { return static_cast<int>(menu_.items.size()); }

  // --- drawing ---

  void DrawScreen() {
    ConColor(con_, 7, 0);
    ConClear(con_);
    TitleBar(con_, "MenuMgr:MenuEdit");
    DrawTitleLine();
    ConGoto(con_, kHeadingRow, 1);
    Colour(con_, Role::kHeading);
    ConPuts(con_, kHeading);
    ConGoto(con_, kKeysRow, 1);
    PutTemplate(con_, kKeys, Role::kHeading);
    DrawDetailBox(con_);
    DrawRows();
    DrawDetailOfCursor();
  }

  void DrawTitleLine() {
    ConGoto(con_, kTitleRow, 1);
    PutTemplate(con_, " VornMenu: ");
    Colour(con_, Role::kValue);
    ConPrintf(con_, "%-25.20s", MenuNameOf(number_).default_name);
    PutTemplate(con_, " ^T)CustomName: ");
    Colour(con_, Role::kValue);
    ConPrintf(con_, "%-27.26s", ShownText(CustomTitleText(menu_.custom_title)).c_str());
    ConColor(con_, 7, 0);
  }

  void DrawRows() {
    for (int slot = top_; slot < top_ + kRows; ++slot) DrawRow(slot);
  }

  // Slot `slot` on its row when it is on the page: an item, the empty slot
  // after the last item (blank, in the cursor colour when the cursor is
  // there), or a cleared row.
  void DrawRow(int slot) {
    if (slot < top_ || slot >= top_ + kRows) return;
    const bool cursor = slot == cursor_;
    ConGoto(con_, kFirstRow + slot - top_, 1);
    Colour(con_, cursor ? Role::kCursor : Role::kPlain);
    if (slot < count()) {
      const MenuItemRecord& item = menu_.items[slot];
      ConPuts(con_, "   ");
      Colour(con_, cursor ? Role::kCursorHot : Role::kHot);
      ConPutc(con_, static_cast<unsigned char>(OptionLetter(item)));
      Colour(con_, cursor ? Role::kCursor : Role::kPlain);
      ConPuts(con_, ItemRowRest(item).c_str());
    } else if (slot != count() || !cursor) {
      ConColor(con_, 7, 0);
    }
    ConClearEol(con_);
    ConColor(con_, 7, 0);
  }

  void DrawDetailOfCursor() {
    // The detail box gets no item on the empty slot, and the number it shows counts from 1.
    DrawDetail(con_, cursor_ < count() ? &menu_.items[cursor_] : nullptr, cursor_ + 1);
  }

  // --- keys ---

  Redraw Dispatch(int k) {
    switch (k) {
      case key::kDown: case key::kRight: case ' ': return Move(cursor_ + 1);
      case key::kUp: case key::kLeft: return Move(cursor_ - 1);
      case key::kPgDn:
        // PgDn only turns the page when a later slot exists: with 15 items and top 0 the next page
        // starts at 15, the empty slot, while with 14 items it does nothing.
        if (top_ + kRows > count()) return Redraw::kNothing;
        top_ += kRows;
        cursor_ = top_;
        return Redraw::kRows;
      case key::kPgUp:
        top_ = std::max(top_ - kRows, 0);
        cursor_ = top_;
        return Redraw::kRows;
      case key::kHome: return Move(0);
      case key::kEnd: {
        cursor_ = count();
        // End puts the cursor on the empty slot and shows the page holding it; with 32 items the
        // page starts at 30, so slots 30-44 are shown.
        const int page = (count() / kRows) * kRows;
        if (page > top_) top_ = page;
        return Redraw::kRows;
      }
      case key::kDel: return Delete();
      case key::kIns: return Insert();
      case key::kEnter: return Edit();
      case kCtrlT: return EditCustomTitle();
      case key::kEscape: return Redraw::kLeave;
      // Any other printable key except DEL jumps to the first item whose title starts with it.
      default: return k > ' ' && k < 256 && k != 127 ? JumpToLetter(k) : Redraw::kNothing;
    }
  }

  // Puts the cursor on `slot` (kept between the first item and the empty
  // slot), scrolling the page just enough to show it.
  Redraw Move(int slot) {
    slot = std::clamp(slot, 0, count());
    if (slot == cursor_) return Redraw::kNothing;
    cursor_ = slot;
    if (cursor_ >= top_ && cursor_ < top_ + kRows) return Redraw::kCursor;
    // Scrolls just far enough: from top 0, moving to slot 15 gives top 15 - 15 + 1 = 1, and moving
    // above the page puts the cursor on the top row.
    top_ = cursor_ < top_ ? cursor_ : cursor_ - kRows + 1;
    return Redraw::kRows;
  }

  Redraw JumpToLetter(int k) {
    for (int i = 0; i < count(); ++i) {
      const auto& title = menu_.items[i].title;
      if (title && !title->empty() && UpperAscii(static_cast<unsigned char>((*title)[0])) == k)
        return Move(i);
    }
    return Redraw::kNothing;
  }

  Redraw Delete() {
    if (count() == 0) {
      StatusPrompt(con_, 1, "", "Can't delete all items in a menu");
      return Redraw::kNothing;
    }
    // The empty slot has nothing to delete; deleting the last item leaves the cursor on the new
    // empty slot.
    if (cursor_ == count()) return Redraw::kNothing;
    // Only Y deletes; N, Enter and Escape leave the item in place.
    if (StatusPrompt(con_, 1, "YN\r\x1b", "DELETE selected menu item?  [N/y]: ") != 'Y')
      return Redraw::kNothing;
    menu_.items.erase(menu_.items.begin() + cursor_);
    ++changes_;
    return Redraw::kRows;
  }

  Redraw Insert() {
    if (StatusPrompt(con_, 1, "YN\r\x1b", "INSERT new item before selected one? [y/N]:") != 'Y')
      return Redraw::kNothing;
    // On the empty slot the blank item is added at the end.
    menu_.items.insert(menu_.items.begin() + cursor_, MenuItemRecord{});
    ++changes_;
    DrawRows();
    DrawDetailOfCursor();
    // An abandoned edit leaves the blank item in the menu.
    Edit();
    return Redraw::kRows;
  }

  Redraw Edit() {
    if (cursor_ >= count()) return Redraw::kNothing;
    // Only a stored edit counts as a change; either way the row and the detail box are repainted
    // here.
    if (EditMenuItem(con_, number_, menu_, static_cast<size_t>(cursor_))) ++changes_;
    DrawRow(cursor_);
    DrawDetailOfCursor();
    return Redraw::kNothing;
  }

  Redraw EditCustomTitle() {
    // The old title is cut to kMenuTitleMax so the field can hold it and the comparison below uses
    // the same text.
    const std::string old = menu_.custom_title.value_or("").substr(0, kMenuTitleMax);
    std::string buffer = old;
    buffer.resize(kMenuTitleMax + 1, '\0');
    int result;
    do {
      StatusPrompt(con_, 0, "", "Enter title as {title}, {}=DefaultTitle, { }=NoTitle, ESC=Quit");
      ConGoto(con_, kTitleRow, kCustomTitleCol);
      Colour(con_, Role::kValue);
      result = FieldEdit(con_, buffer.data(), static_cast<int>(kMenuTitleMax + 1), ' ', "Y", "");
    } while (result < 0 && result != -key::kEscape);
    StatusClear(con_);
    std::string answer = buffer.c_str();
    // Escape or an unchanged answer leaves the title and the counter alone; an empty answer
    // removes the custom title, so the default is shown.
    if (result >= 0 && answer != old) {
      ++changes_;
      if (answer.empty()) {
        menu_.custom_title.reset();
      } else {
        // Blanks alone are kept as they are: they mean "no title".
        if (!AllBlank(answer)) Trim(answer);
        menu_.custom_title = answer;
      }
    }
    DrawTitleLine();
    return Redraw::kNothing;
  }

  Console& con_;
  int number_;
  Menu& menu_;
  int& changes_;
  // First slot shown on the page.
  int top_ = 0;
  // Slot under the cursor, from 0 to count(), where count() is the empty slot.
  int cursor_ = 0;
};

}  // namespace

std::string CustomTitleText(const std::optional<std::string>& title) {
  if (!title) return "{default title}";
  if (AllBlank(*title)) return "{no title}";
  return *title;
}

void RunItemList(Console& con, int menu_number, Menu& menu, int& changes) {
  ItemList(con, menu_number, menu, changes).Run();
}

}  // namespace ktal::menumgr
