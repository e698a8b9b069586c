/*
 * Edits a zero-terminated text in place on the console. FieldEdit builds a FieldEditor, which
 * reads flag and class letters from `classes` and draws the text. It then handles keys until Enter
 * or a leave key. Typed characters overwrite at the cursor, and each deletion or insertion redraws
 * only the tail after the cursor, then backs up to it. The result is the text length on Enter, or
 * the negated leave key.
 */
#include "screen/field_edit.h"
#include "base/ascii.h"

#include <cstring>
#include <string>

namespace ktal {
namespace {

// The characters each class letter accepts (compared upper-cased).
struct CharClass {
  char letter;
  const char* accepts;  // nullptr: a range rule below
};
// Every class letter given in `classes` must accept a typed character, so classes narrow one
// another. X and Y have no list and are checked by range in ClassAccepts.
constexpr CharClass kClasses[] = {
    {'I', "0123456789-+ "},
    {'9', "0123456789 "},
    {'F', "0123456789-+. "},
    {'T', "0123456789()- "},
    {'A', "ABCDEFGHIJKLMNOPQRSTUVWXYZ "},
    {'N', "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 "},
    {'P', "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789~!@#$%^&()_-={}'.:\\"},
    {'D', "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789~!@#$%^&()_-={}'."},
    {'H', "0123456789ABCDEF "},
    {'X', nullptr},
    {'Y', nullptr},
};

// Word moves stop at a non-separator that follows one of these.
constexpr const char* kWordSeparators = " ~`!@#$%^&*()_-+=[]\\{}|;':\",./<>?";

int Lower(int c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// These keys end editing like Enter, but Run returns them negated.
bool IsLeaveKey(int k) {
  return k == key::kTab || k == key::kBackTab || k == key::kEscape || k == key::kUp ||
         k == key::kDown || k == key::kPgUp || k == key::kPgDn || k == 0xE1 || k == 0xEF;
}

bool ClassAccepts(const CharClass& cls, int c) {
  if (cls.letter == 'X') return c >= 0x20 && c <= 0x7E;
  if (cls.letter == 'Y')
    return (c >= 0x20 && c <= 0x7E) || (c >= 0x80 && c <= 0xA5) || (c >= 0xE1 && c <= 0xEF);
  int u = UpperAscii(c);
  // The u != 0 test is needed because strchr matches the terminator and would let a zero byte
  // through.
  return u != 0 && std::strchr(cls.accepts, u) != nullptr;
}

class FieldEditor {
 public:
  // Flag letters, compared upper-cased: '!' starts from an empty text, '*' shows '*' for each
  // character, '&' disables only Backspace and Del, '>' leaves the cursor at the end, and 'U' or
  // 'L' force the case of typed letters. Zeroing the last byte keeps the text terminated within
  // `size`.
  FieldEditor(Console& con, char* buffer, int size, int fill, const char* classes,
              const char* extra)
      : con_(con), buf_(buffer), size_(size), fill_(fill ? fill : ' '), fill_given_(fill != 0) {
    for (const char* p = classes ? classes : ""; *p; ++p) classes_ += static_cast<char>(UpperAscii(*p));
    for (const char* p = extra ? extra : ""; *p; ++p) extra_ += static_cast<char>(UpperAscii(*p));
    buf_[size_ - 1] = 0;
    if (Has('!')) buf_[0] = 0;
    end_ = static_cast<int>(std::strlen(buf_));
    secret_ = Has('*');
    no_delete_ = Has('&');
  }

  int Run() {
    for (int i = 0; i < end_; ++i) Show(i);
    pos_ = end_;
    // Fill is drawn over the free room (size - 1 - length cells) only when the caller gave a fill
    // character.
    if (fill_given_) RedrawTail(size_ - end_ - 1);
    if (!Has('>')) MoveTo(0);
    for (;;) {
      int k = KeyGet(con_);
      if (k == key::kEnter || k == '\n') return Finish(end_);
      if (IsLeaveKey(k)) return Finish(-k);
      HandleKey(k);
    }
  }

 private:
  bool Has(char letter) const { return classes_.find(letter) != std::string::npos; }
  bool IsSeparator(int i) const {
    return std::strchr(kWordSeparators, buf_[i]) != nullptr && buf_[i] != 0;
  }
  // The terminator is not a separator. The word loops call this only for indices above 0, so
  // buf_[i - 1] stays inside the buffer.
  bool WordStart(int i) const { return !IsSeparator(i) && IsSeparator(i - 1); }

  // Writes the character at index i (or '*') without changing pos_.
  void Show(int i) { ConPutc(con_, secret_ ? '*' : static_cast<unsigned char>(buf_[i])); }

  // Moves the cursor to `target` by going back a column at a time or by
  // rewriting the characters passed.
  void MoveTo(int target) {
    while (pos_ > target) {
      ConPutc(con_, key::kBackspace);
      --pos_;
    }
    while (pos_ < target) Show(pos_++);
  }

  // Redraws the text from the cursor on, then `blanks` fill characters for
  // the room that was freed, and comes back to the cursor.
  void RedrawTail(int blanks) {
    int written = 0;
    for (int i = pos_; i < end_; ++i, ++written) Show(i);
    for (int i = 0; i < blanks; ++i, ++written) ConPutc(con_, fill_);
    for (int i = 0; i < written; ++i) ConPutc(con_, key::kBackspace);
  }

  void RemoveAt(int i, int count) {
    // The + 1 carries the terminator along with the tail.
    std::memmove(buf_ + i, buf_ + i + count, end_ - i - count + 1);
    end_ -= count;
  }

  void HandleKey(int k) {
    switch (k) {
      case key::kLeft:
        if (pos_ > 0) MoveTo(pos_ - 1);
        break;
      case key::kRight:
        if (pos_ < end_) MoveTo(pos_ + 1);
        break;
      case key::kHome:
        MoveTo(0);
        break;
      case key::kEnd:
        MoveTo(end_);
        break;
      case key::kWordLeft: {
        int i = pos_;
        if (i > 0) --i;
        while (i > 0 && !WordStart(i)) --i;
        MoveTo(i);
        break;
      }
      case key::kWordRight: {
        int i = pos_;
        if (i < end_) ++i;
        while (i < end_ && !WordStart(i)) ++i;
        MoveTo(i);
        break;
      }
      case key::kBackspace:
        if (!no_delete_ && pos_ > 0) {
          MoveTo(pos_ - 1);
          RemoveAt(pos_, 1);
          RedrawTail(1);
        }
        break;
      case key::kDel:
        if (!no_delete_ && pos_ < end_) {
          RemoveAt(pos_, 1);
          RedrawTail(1);
        }
        break;
      case key::kIns:
        // Ins opens a space at the cursor, only inside the text and while the buffer has room for
        // one more character.
        if (end_ < size_ - 1 && pos_ < end_) {
          std::memmove(buf_ + pos_ + 1, buf_ + pos_, end_ - pos_ + 1);
          buf_[pos_] = ' ';
          ++end_;
          RedrawTail(0);
        }
        break;
      case key::kDelToStart:
        if (pos_ > 0) {
          int removed = pos_;
          MoveTo(0);
          RemoveAt(0, removed);
          RedrawTail(removed);
        }
        break;
      case key::kDelToEnd:
        if (pos_ < end_) {
          int removed = end_ - pos_;
          buf_[pos_] = 0;
          end_ = pos_;
          RedrawTail(removed);
        }
        break;
      default:
        if (k >= 0x20 && k <= 0xFF) Type(k);
        break;
    }
  }

  bool Accepts(int c) const {
    // Characters in `extra` are always accepted. For example, classes "9" with extra "." take
    // digits, blanks and '.', but not 'A'. With no class letter, a non-empty `extra` is the whole
    // set and an empty one lets everything in.
    if (!extra_.empty() && std::strchr(extra_.c_str(), UpperAscii(c)) != nullptr) return true;
    bool any_class = false;
    for (const CharClass& cls : kClasses) {
      if (!Has(cls.letter)) continue;
      any_class = true;
      if (!ClassAccepts(cls, c)) return false;
    }
    // Without a class letter, a list of extra characters is the whole set.
    return any_class || extra_.empty();
  }

  void Type(int c) {
    if (!Accepts(c)) return;
    if ((c == '+' || c == '-') && (Has('I') || Has('F')) && pos_ != 0) return;
    if (Has('U'))
      c = UpperAscii(c);
    else if (Has('L'))
      c = Lower(c);
    // Typing overwrites the character under the cursor. The text grows only when the cursor is at
    // its end, up to size - 1 characters.
    if (pos_ >= size_ - 1) return;
    buf_[pos_] = static_cast<char>(c);
    if (pos_ == end_) buf_[++end_] = 0;
    Show(pos_++);
  }

  int Finish(int result) {
    MoveTo(end_);
    buf_[end_] = 0;
    // Spaces blank the free room, wiping any fill characters, and the cursor is left after the
    // field's last cell.
    ConRepeat(con_, ' ', size_ - 1 - end_);
    return result;
  }

  Console& con_;
  char* buf_;
  int size_;
  int fill_;          // drawn over the free part of the field
  bool fill_given_;
  std::string classes_, extra_;
  bool secret_ = false, no_delete_ = false;
  int end_ = 0;  // text length
  int pos_ = 0;  // cursor index in the text
};

}  // namespace

int FieldEdit(Console& con, char* buffer, int size, int fill, const char* classes,
              const char* extra) {
  // A missing buffer or a size below 1 returns 0 without drawing.
  if (buffer == nullptr || size < 1) return 0;
  return FieldEditor(con, buffer, size, fill, classes, extra).Run();
}

}  // namespace ktal
