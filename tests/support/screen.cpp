/*
 * Wraps a libvterm terminal: bytes fed in are parsed by libvterm, and every read asks it for
 * cells, turning 1-based positions into its 0-based ones. Text is built from CellAt, and Row, Dump
 * and Find are built from Text. The colour queries map libvterm's indexed ANSI colours back to PC
 * colour numbers. Code page 437 input is first encoded to UTF-8 by the stream encoder, and a bell
 * callback counts BEL characters.
 */
#include "screen.h"

#include <vterm.h>

#include <stdexcept>

namespace ktal::test {

struct Screen::Cell {
  VTermScreenCell c;
};

namespace {
// ANSI colour number (30 + n) to PC colour: red and blue trade places.
constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
}  // namespace

Screen::Screen(int rows, int cols) : rows_(rows), cols_(cols) {
  vt_ = vterm_new(rows, cols);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  static const VTermScreenCallbacks callbacks = {
      nullptr, nullptr, nullptr, nullptr, &Screen::OnBell, nullptr, nullptr, nullptr};
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_reset(screen_, 1);
}

Screen::~Screen() { vterm_free(vt_); }

int Screen::OnBell(void* user) {
  ++static_cast<Screen*>(user)->bells_;
  return 1;
}

void Screen::FeedUtf8(std::string_view bytes) {
  if (!bytes.empty()) vterm_input_write(vt_, bytes.data(), bytes.size());
  vterm_screen_flush_damage(screen_);
}

void Screen::FeedCp437(std::string_view bytes) {
  std::string utf8;
  encoder_.Encode(bytes, utf8);
  FeedUtf8(utf8);
}

Screen::Cell Screen::CellAt(int row, int col) const {
  if (row < 1 || row > rows_ || col < 1 || col > cols_) {
    throw std::out_of_range("Screen: cell " + std::to_string(row) + "," + std::to_string(col) +
                            " is off the screen");
  }
  Cell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell.c);
  return cell;
}

std::string Screen::Text(int row, int col, int len) const {
  std::string out;
  for (int c = col; c < col + len && c <= cols_; ++c) {
    Cell cell = CellAt(row, c);
    // An empty cell has no character and reads as a blank. Text stops at the right edge, so
    // Text(1, 78, 5) on 80 columns gives 3 characters.
    char32_t ch = cell.c.chars[0];
    cp437::AppendUtf8(out, ch == 0 ? U' ' : ch);
  }
  return out;
}

std::string Screen::Cp437(int row, int col, int len) const {
  return cp437::FromUtf8(Text(row, col, len));
}

std::string Screen::Row(int row) const {
  std::string text = Text(row, 1, cols_);
  size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

std::string Screen::Dump() const {
  std::string out;
  size_t keep = 0;
  for (int r = 1; r <= rows_; ++r) {
    if (r > 1) out += '\n';
    out += Row(r);
    // keep marks the end of the last non-empty row, so trailing empty rows and their newlines go.
    // Rows "a", "", "c", then blanks give "a\n\nc".
    if (!Row(r).empty()) keep = out.size();
  }
  return out.substr(0, keep);
}

bool Screen::Find(std::string_view text, int* row, int* col) const {
  for (int r = 1; r <= rows_; ++r) {
    // Search cell by cell so the column counts characters, not UTF-8 bytes.
    std::string line = Text(r, 1, cols_);
    size_t at = line.find(text);
    if (at == std::string::npos) continue;
    if (row) *row = r;
    if (col) {
      int c = 1;
      // Counting bytes that are not UTF-8 continuation bytes (10xxxxxx) gives the character
      // column: in "─x", x is at byte 3 but column 2.
      for (size_t i = 0; i < at; ++i) {
        if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++c;
      }
      *col = c;
    }
    return true;
  }
  return false;
}

int Screen::Foreground(int row, int col) const {
  Cell cell = CellAt(row, col);
  int base = 7;
  if (!VTERM_COLOR_IS_DEFAULT_FG(&cell.c.fg) && VTERM_COLOR_IS_INDEXED(&cell.c.fg)) {
    int idx = cell.c.fg.indexed.idx;
    // Indexes 8 and up keep their low three bits and add intensity 8: index 9 maps through entry 1
    // to 4, giving 12.
    base = idx < 8 ? kAnsiToPc[idx] : kAnsiToPc[idx & 7] | 8;
  }
  // Bold adds intensity too, so bold text in the default colour reads 15.
  return cell.c.attrs.bold ? base | 8 : base;
}

int Screen::Background(int row, int col) const {
  Cell cell = CellAt(row, col);
  // A default or non-indexed background reads as 0; a bright background index loses its high bit.
  if (VTERM_COLOR_IS_DEFAULT_BG(&cell.c.bg) || !VTERM_COLOR_IS_INDEXED(&cell.c.bg)) return 0;
  return kAnsiToPc[cell.c.bg.indexed.idx & 7];
}

bool Screen::Bold(int row, int col) const { return CellAt(row, col).c.attrs.bold; }
bool Screen::Blink(int row, int col) const { return CellAt(row, col).c.attrs.blink; }
bool Screen::Reverse(int row, int col) const { return CellAt(row, col).c.attrs.reverse; }

int Screen::Attribute(int row, int col) const {
  // Yellow (14) on blue (1), blinking, gives 14 | 16 | 128 = 158.
  return Foreground(row, col) | Background(row, col) << 4 | (Blink(row, col) ? 0x80 : 0);
}

int Screen::CursorRow() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

int Screen::CursorCol() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

}  // namespace ktal::test
