/*
 * Runs bar menus and the status line on the console. BarMenu hands the item table to a one-shot
 * BarMenuRun, whose loop redraws only when the highlighted item changes. It then follows the mouse
 * or reads a key until a choice or a cancel sets the result. StatusPromptV formats, shortens and
 * shows a message at Console::status_row/status_col and can wait for a key there; StatusClear
 * blanks that row in colour 7 on 0.
 */
#include "screen/bar_menu.h"
#include "base/ascii.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace ktal {
namespace {

// Highlight colours of the status line, picked by the colour-rendering setting.
constexpr ColourPair kStatusMono{15, 0}, kStatusColour{14, 0};


class BarMenuRun {
 public:
  BarMenuRun(Console& con, const BarMenuColours& colours, int count, const MenuItem* items)
      : con_(con), c_(colours), count_(count), items_(items), mouse_(con.mouse_buttons > 0) {}

  int Run() {
    for (int i = 0; i < count_; ++i) DrawItem(i, false);
    if (mouse_) {
      KeyReady(con_);  // lets the terminal take in pending mouse reports
      last_mouse_ = con_.term->Mouse();
    }
    // Starting at -1 makes the first pass draw the highlight and the description; later passes
    // redraw only the old and new items.
    int shown = -1;
    for (;;) {
      if (current_ != shown) {
        if (shown >= 0) DrawItem(shown, false);
        DrawItem(current_, true);
        ShowDescription(current_);
        shown = current_;
      }
      // The check follows the redraw, so a hot key or click shows its item highlighted before the
      // menu returns.
      if (done_) break;
      bool moved_by_mouse = mouse_ && LookAtMouse();
      if (!done_ && !moved_by_mouse) ReadKey();
    }
    // The description line is blanked on the way out, whatever ended the menu.
    if (c_.desc_row != 0) {
      ConGoto(con_, c_.desc_row, 1);
      ConClearEol(con_);
    }
    return result_;
  }

 private:
  int ItemAt(int row, int col) const {
    for (int i = 0; i < count_; ++i) {
      int len = static_cast<int>(std::strlen(items_[i].text));
      if (items_[i].row == row && col >= items_[i].col && col < items_[i].col + len) return i;
    }
    return -1;
  }

  // Follows the pointer: a move onto an item makes it current (returns
  // true); a button press ends the menu once every button is released.
  bool LookAtMouse() {
    KeyReady(con_);
    MouseState m = con_.term->Mouse();
    // Only a change from the last position seen counts, so a pointer resting on an item does not
    // take the highlight back from the keys.
    if (m.row != last_mouse_.row || m.col != last_mouse_.col) {
      last_mouse_ = m;
      int hit = ItemAt(m.row, m.col);
      if (hit >= 0) {
        current_ = hit;
        return true;
      }
      return false;
    }
    // Button bit 2 (right) cancels with -1; any other press chooses the current item. The loop
    // polls each hundredth until every button is up, so the released position becomes the last one
    // seen.
    if (m.buttons != 0) {
      bool right = (m.buttons & 2) != 0;
      while (con_.term->Mouse().buttons != 0) {
        con_.clock->SleepHundredths(1);
        KeyReady(con_);
      }
      last_mouse_ = con_.term->Mouse();
      result_ = right ? -1 : current_;
      done_ = true;
    }
    return false;
  }

  void ReadKey() {
    // With a mouse the key is only polled: no key means a short sleep and a return, so Run can
    // look at the pointer again.
    if (mouse_ && !KeyReady(con_)) {
      con_.clock->SleepHundredths(1);
      return;
    }
    int k = UpperAscii(KeyGet(con_));
    switch (k) {
      case key::kUp:
        // Wraps around: with 4 items, Up from 0 gives (0 + 4 - 1) % 4 = 3.
        current_ = (current_ + count_ - 1) % count_;
        break;
      case key::kDown:
      case ' ':
        current_ = (current_ + 1) % count_;
        break;
      case key::kLeft:
        current_ = NeighbourOnRow(-1);
        break;
      case key::kRight:
        current_ = NeighbourOnRow(+1);
        break;
      case key::kHome:
        current_ = 0;
        break;
      case key::kEnd:
        current_ = count_ - 1;
        break;
      case key::kEnter:
        result_ = current_;
        done_ = true;
        break;
      case key::kEscape:
        result_ = -1;
        done_ = true;
        break;
      default:
        // A key matching an item's first character chooses the first such item at once; a key
        // matching none is ignored.
        for (int i = 0; i < count_; ++i) {
          if (UpperAscii(static_cast<unsigned char>(items_[i].text[0])) == k) {
            current_ = result_ = i;
            done_ = true;
            break;
          }
        }
        break;
    }
    // The pointer stays where it is; only a later move of it counts.
    if (mouse_) last_mouse_ = con_.term->Mouse();
  }

  // The first item (in table order) on the current row to the left
  // (direction -1) or right (+1); without one, the previous or next item.
  int NeighbourOnRow(int direction) const {
    const MenuItem& cur = items_[current_];
    for (int i = 0; i < count_; ++i) {
      if (items_[i].row != cur.row) continue;
      if (direction < 0 ? items_[i].col < cur.col : items_[i].col > cur.col) return i;
    }
    // The fallback wraps like Up and Down: with 5 items, Left from 0 gives (0 + 5 - 1) % 5 = 4.
    return (current_ + count_ + direction) % count_;
  }

  // Shows the first character in the hot colour and the rest in the normal colour, or the whole
  // item in the selected colour. An item past column 1 gets a blank on each side, and the cursor
  // is left on its first column.
  void DrawItem(int i, bool selected) {
    const MenuItem& item = items_[i];
    bool margin = item.col > 1;  // room for a space before the item
    ConGoto(con_, item.row, margin ? item.col - 1 : item.col);
    if (selected)
      ConColor(con_, c_.selected_fg, c_.selected_bg);
    else
      ConColor(con_, c_.hot_fg, c_.hot_bg);
    if (margin) ConPutc(con_, ' ');
    if (item.text[0]) ConPutc(con_, static_cast<unsigned char>(item.text[0]));
    if (!selected) ConColor(con_, c_.normal_fg, c_.normal_bg);
    if (item.text[0]) ConPuts(con_, item.text + 1);
    if (margin) ConPutc(con_, ' ');
    ConGoto(con_, item.row, item.col);
  }

  void ShowDescription(int i) {
    if (c_.desc_row == 0) return;
    const char* text = items_[i].description ? items_[i].description : "";
    int len = static_cast<int>(std::strlen(text));
    // Centred on 80 columns: a 20-character description starts at (80 - 20) / 2 = 30; one of 79 or
    // more starts at column 1.
    int col = c_.desc_col > 0 ? c_.desc_col : (80 - len) / 2;
    if (col < 1) col = 1;
    ConColor(con_, c_.normal_fg, c_.normal_bg);
    ConGoto(con_, c_.desc_row, 1);
    ConClearEol(con_);
    ConGoto(con_, c_.desc_row, col);
    // Output stops before column 80: from column 30, at most 50 characters are written.
    int room = 80 - col;
    for (int n = 0; n < len && n < room; ++n) ConPutc(con_, static_cast<unsigned char>(text[n]));
    // The terminal's cursor waits on the highlighted item, where the
    // operator looks, rather than at the end of the description.
    ConGoto(con_, items_[current_].row, items_[current_].col);
  }

  Console& con_;
  const BarMenuColours& c_;
  int count_;
  const MenuItem* items_;
  bool mouse_;
  MouseState last_mouse_;
  int current_ = 0;
  int result_ = -1;
  bool done_ = false;
};

}  // namespace

int BarMenu(Console& con, const BarMenuColours& colours, int count, const MenuItem* items) {
  // An empty or missing table cancels at once, drawing nothing.
  if (count <= 0 || items == nullptr) return -1;
  return BarMenuRun(con, colours, count, items).Run();
}

void StatusClear(Console& con) {
  ConGoto(con, con.status_row, con.status_col);
  ConColor(con, 7, 0);
  ConClearEol(con);
}

int StatusPromptV(Console& con, int wait, const char* allowed, const char* format,
                  va_list args) {
  if (allowed == nullptr) allowed = "";
  StatusClear(con);
  char message[256];
  std::vsnprintf(message, sizeof message, format, args);
  bool quiet = message[0] == '~';
  std::string line = quiet ? message + 1 : message;
  // The "{Cr}" hint is added only when any key will do and the message is not quiet.
  if (wait == 1 && allowed[0] == 0 && !quiet) line += "  {Cr}";
  // Keep to the status row: a longer line would wrap onto the next row.
  size_t room = static_cast<size_t>(81 - con.status_col > 0 ? 81 - con.status_col : 0);
  if (line.size() > room) line.resize(room);
  ConGoto(con, con.status_row, con.status_col);
  ConColorPick(con, kStatusMono, kStatusColour);
  ConPuts(con, line.c_str());
  ConColor(con, 7, 0);
  // Without a wait the message stays on the line and 0 is returned.
  if (wait != 1) return 0;
  ConColorPick(con, kStatusMono, kStatusColour);
  int k = UpperAscii(KeyWait(con, allowed));
  ConColor(con, 7, 0);
  StatusClear(con);
  return k;
}

int StatusPrompt(Console& con, int wait, const char* allowed, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int k = StatusPromptV(con, wait, allowed, format, args);
  va_end(args);
  return k;
}

// The allowed keys are upper-cased before KeyWait sees them. The prompt is erased by stepping back
// over its length, blanking it and stepping back again.
int AnyKeyPrompt(Console& con, const char* allowed, const char* prompt) {
  std::string keys = allowed ? allowed : "";
  for (char& c : keys) c = static_cast<char>(UpperAscii(static_cast<unsigned char>(c)));
  ConPuts(con, prompt);
  int k = KeyWait(con, keys.c_str());
  int len = static_cast<int>(std::strlen(prompt));
  ConRepeat(con, key::kBackspace, len);
  ConRepeat(con, ' ', len);
  ConRepeat(con, key::kBackspace, len);
  return k;
}

void ClearRows(Console& con, int top, int left, int count) {
  ConColorPick(con, {7, 0}, {11, 0});
  for (int i = 0; i < count; ++i) {
    ConGoto(con, top + i, left);
    ConClearEol(con);
  }
}

}  // namespace ktal
