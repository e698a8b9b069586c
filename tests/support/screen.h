// A terminal screen for tests: a byte stream rendered by a real terminal
// emulator (libvterm) into a grid of characters and PC colours, so tests can
// check what a person would see. Rows and columns count from 1, as in the
// program.
#pragma once
#include <string>
#include <string_view>

#include "platform/cp437.h"

struct VTerm;
struct VTermScreen;

namespace ktal::test {

class Screen {
 public:
  explicit Screen(int rows = 25, int cols = 80);
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // What a UTF-8 terminal receives (the real program's local output).
  void FeedUtf8(std::string_view bytes);
  // A console byte stream in code page 437 (what the remote side receives, or
  // what the console hands its local terminal before conversion).
  void FeedCp437(std::string_view bytes);

  // `len` characters from (row, col), as UTF-8 (box drawing shows as │ ─ ┌ ...).
  std::string Text(int row, int col, int len) const;
  // The same cells as code page 437 bytes.
  std::string Cp437(int row, int col, int len) const;
  // A whole row with trailing blanks removed.
  std::string Row(int row) const;
  // Every row (trailing blanks removed) joined by '\n', trailing empty rows dropped.
  std::string Dump() const;
  // The first (row, col) where `text` starts, searching row by row; false if absent.
  bool Find(std::string_view text, int* row = nullptr, int* col = nullptr) const;
  bool Contains(std::string_view text) const { return Find(text); }

  // Colours of a cell in PC terms: foreground 0..15 (bold counts as high
  // intensity), background 0..7; the terminal's default colours read as 7 and 0.
  int Foreground(int row, int col) const;
  int Background(int row, int col) const;
  bool Bold(int row, int col) const;
  bool Blink(int row, int col) const;
  bool Reverse(int row, int col) const;
  // The PC attribute byte the cell shows: fg | bg << 4 | blink << 7.
  int Attribute(int row, int col) const;

  // The terminal cursor, 1-based.
  int CursorRow() const;
  int CursorCol() const;
  // How many BEL characters the terminal received.
  int Bells() const { return bells_; }

  int rows() const { return rows_; }
  int cols() const { return cols_; }

 private:
  static int OnBell(void* user);
  struct Cell;
  Cell CellAt(int row, int col) const;

  int rows_, cols_;
  VTerm* vt_;
  VTermScreen* screen_;
  TerminalStreamEncoder encoder_;
  int bells_ = 0;
};

}  // namespace ktal::test
