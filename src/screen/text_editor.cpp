/*
 * Edits a fixed block of rows in place with WordStar control keys, with PC cursor keys mapped onto
 * them. TextEdit builds an Editor over the caller's rows and may frame them. It pads every row to
 * width - 1 characters, draws the rows and runs the key loop. Every edit keeps both the row length
 * and the number of rows fixed, so the loop can index any column up to last_col_. Saving strips
 * the trailing blanks again.
 */
#include "screen/text_editor.h"

#include <algorithm>
#include <cstring>

#include "screen/bar_menu.h"

namespace ktal {

namespace {

// WordStar keys, as control codes.
constexpr int kCtrlA = 1, kCtrlD = 4, kCtrlE = 5, kCtrlF = 6, kCtrlG = 7, kCtrlH = 8, kTab = 9,
              kCtrlK = 11, kEnter = 13, kCtrlN = 14, kCtrlO = 15, kCtrlQ = 17, kCtrlS = 19,
              kCtrlU = 21, kCtrlV = 22, kCtrlX = 24, kCtrlY = 25, kEscape = 27;

// A key after the PC's extended-key prefix: its WordStar control code, or
// the two-key Ctrl-Q sequence (returned as 0x100 | second letter); 0 for keys
// the editor does not use.
int MapExtended(int scan) {
  // Scan codes are the PC extended codes. For example, Home (71) becomes 0x153, which Run hands to
  // QuickMove as 'S', the same as Ctrl-Q S.
  switch (scan) {
    case 72: return kCtrlE;               // Up
    case 80: return kCtrlX;               // Down
    case 75: return kCtrlH;               // Left
    case 77: return kCtrlD;               // Right
    case 82: return kCtrlV;               // Ins
    case 83: return kCtrlG;               // Del
    case 115: return kCtrlA;              // Ctrl-Left
    case 116: return kCtrlF;              // Ctrl-Right
    case 71: return 0x100 | 'S';          // Home
    case 79: return 0x100 | 'D';          // End
    case 73: return 0x100 | 'E';          // PgUp
    case 81: return 0x100 | 'X';          // PgDn
    case 15: return 0x100 | 'A';          // Shift-Tab
    default: return 0;
  }
}

struct EmbeddedCommand {
  char key;
  const char* bytes;
};
// Each Ctrl-O menu key names a byte sequence that is typed into the row through Type, one byte at
// a time.
constexpr EmbeddedCommand kEmbedded[] = {
    {'C', "\x0C"},     {'N', "\x06\x02"}, {'1', "\x06\x06"}, {'+', "\x03"},
    {'-', "\x02"},     {'#', "\x06\x05"}, {'A', "\x06\x0E"}, {'K', "\x01"},
    {'U', "\x06\x17"}, {'D', "\x06\x18"}, {'S', "\x0F\x53"},
};

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

class Editor {
 public:
  // last_col_ is the highest column the cursor may reach. Rows hold width - 1 characters, so with
  // width 40 the columns are 0..38 and last_col_ is 38.
  Editor(Console& con, std::vector<std::string>& rows, int width, int top, int left)
      : con_(con), rows_(rows), width_(width), top_(top), left_(left),
        last_col_(std::max(width - 2, 0)) {}

  void Frame(const char* title);
  void Pad(bool blank);
  void DrawFrom(int line);
  int Run();

 private:
  int ReadKey();
  void Type(int ch);
  void Place() { ConGoto(con_, top_ + line_, left_ + col_); }
  void DrawLine(int line);
  bool QuickMove(int second);
  void EmbeddedMenu();
  int ExitOptions();  // -1 resume, 0 save, 1 abandon
  std::string& Row() { return rows_[static_cast<size_t>(line_)]; }
  int LastLine() const { return static_cast<int>(rows_.size()) - 1; }

  Console& con_;
  std::vector<std::string>& rows_;
  int width_, top_, left_, last_col_;
  bool framed_ = false;
  int line_ = 0, col_ = 0;
};

// The border lies one row above and one column left of the text. The bottom edge sits below the
// last row, where the Ctrl-Q hint later overwrites part of it.
void Editor::Frame(const char* title) {
  framed_ = true;
  const int title_length = static_cast<int>(std::strlen(title));
  ConGoto(con_, top_ - 1, left_ - 1);
  ConPutc(con_, '.');
  ConRepeat(con_, '-', width_ - 1);
  ConPutc(con_, '.');
  // The title is centred with a blank on each side: with width 40 and a six-character title, it
  // starts at left + 16.
  ConGoto(con_, top_ - 1, left_ + (width_ - title_length - 2) / 2);
  ConPutc(con_, ' ');
  ConPuts(con_, title);
  ConPutc(con_, ' ');
  ConGoto(con_, top_ + static_cast<int>(rows_.size()), left_ - 1);
  ConPutc(con_, '`');
  ConRepeat(con_, '-', width_ - 1);
  ConPutc(con_, '\'');
}

void Editor::Pad(bool blank) {
  const size_t length = static_cast<size_t>(std::max(width_ - 1, 0));
  for (std::string& row : rows_) {
    if (blank) row.clear();
    // Each row is cut at an embedded zero byte and then padded or truncated to exactly width - 1
    // characters.
    if (const size_t nul = row.find('\0'); nul != std::string::npos) row.resize(nul);
    row.resize(length, ' ');
  }
}

void Editor::DrawLine(int line) {
  const std::string& row = rows_[static_cast<size_t>(line)];
  // Only text up to the last non-blank is written and the rest of the line is cleared, so an
  // all-blank row is simply cleared.
  const size_t end = row.find_last_not_of(' ');
  ConGoto(con_, top_ + line, left_);
  for (size_t i = 0; end != std::string::npos && i <= end; ++i)
    ConPutc(con_, static_cast<unsigned char>(row[i]));
  ConClearEol(con_);
}

void Editor::DrawFrom(int line) {
  for (int i = line; i <= LastLine(); ++i) DrawLine(i);
}

int Editor::ReadKey() {
  int k = KeyRaw(con_);
  // A zero means an extended key follows. Its scan code is mapped, and unused keys come back as 0,
  // which Run ignores.
  if (k == 0) k = MapExtended(KeyRaw(con_));
  return k;
}

void Editor::Type(int ch) {
  // Columns past last_col_ are refused. At last_col_ the character is stored but the cursor stays,
  // so further typing overwrites that column.
  if (col_ > last_col_) return;
  Row()[static_cast<size_t>(col_)] = static_cast<char>(ch);
  Place();
  ConPutc(con_, ch);
  if (col_ < last_col_) ++col_;
}

bool Editor::QuickMove(int second) {
  std::string& row = Row();
  switch (second) {
    // Steps back to the previous multiple of four: from column 9 to 8, from 8 to 4, and 0 stays 0.
    case 'A': col_ = col_ == 0 ? 0 : (col_ - 1) / 4 * 4; return true;
    case 'S': {
      const size_t first = row.find_first_not_of(' ');
      col_ = first == std::string::npos ? 0 : static_cast<int>(first);
      return true;
    }
    case 'D': {
      const size_t last = row.find_last_not_of(' ');
      // Goes just after the last non-blank, capped at last_col_. An all-blank row puts the cursor
      // at last_col_.
      col_ = last == std::string::npos ? last_col_ : std::min(static_cast<int>(last) + 1, last_col_);
      return true;
    }
    case 'E': line_ = 0; return true;
    case 'X': line_ = LastLine(); return true;
    default: return false;
  }
}

void Editor::EmbeddedMenu() {
  // Past this point col_ is at most width - 4, so both bytes of a two-byte command land before
  // last_col_.
  if (col_ > width_ - 4) return;
  StatusPrompt(con_, 0, "", "~vAnsi: Clr Name 1stname +Brk -Brk #call Axe Key Upk Dnk Sho");
  Place();
  int k;
  do {
    k = KeyRaw(con_);
    // Letters are upper-cased. Any other key, including the zero prefix of an extended key, is
    // read again. Enter cancels.
    if (k >= 'a' && k <= 'z') k -= 'a' - 'A';
  } while (k == 0 || !std::strchr("CN1+-#AKUDS\r", k));
  StatusClear(con_);
  if (k == '\r') return;
  for (const EmbeddedCommand& c : kEmbedded)
    if (c.key == k)
      for (const char* b = c.bytes; *b; ++b) Type(static_cast<unsigned char>(*b));
}

int Editor::ExitOptions() {
  // R or Enter resumes editing.
  const int k = StatusPrompt(con_, 1, "RSA\r", "~Exit Options:  R)esume S)ave A)bandon: ");
  if (k == 'A') return 1;
  if (k == 'S') return 0;
  return -1;
}

int Editor::Run() {
  for (;;) {
    Place();
    int k = ReadKey();
    if (k == kCtrlQ) {
      // The hint is drawn on the row below the text, which is the frame's bottom edge. Afterwards
      // it is erased with dashes or blanks, depending on whether a frame was drawn.
      ConGoto(con_, top_ + LastLine() + 1, left_ + 1);
      ConPuts(con_, " ^Q: ESDX ");
      int second = KeyRaw(con_);
      // Only the low byte of the mapped key is kept. Home gives 'S' directly, and Up gives Ctrl-E
      // (5), which the next line turns into 'E'.
      if (second == 0) second = MapExtended(KeyRaw(con_)) & 0xFF;
      ConGoto(con_, top_ + LastLine() + 1, left_ + 1);
      ConRepeat(con_, framed_ ? '-' : ' ', 10);
      if (second >= 1 && second <= 26) second += 'A' - 1;  // Ctrl-E is E
      if (second >= 'a' && second <= 'z') second -= 'a' - 'A';
      QuickMove(second);
      continue;
    }
    if (k & 0x100) {
      QuickMove(k & 0xFF);
      continue;
    }
    std::string& row = Row();
    switch (k) {
      case 0: break;
      case kCtrlH: case kCtrlS: if (col_ > 0) --col_; break;
      case kCtrlD: if (col_ < last_col_) ++col_; break;
      case kCtrlE: if (line_ > 0) --line_; break;
      case kCtrlX: if (line_ < LastLine()) ++line_; break;
      case kCtrlA:
        while (col_ > 0) {
          --col_;
          // Stops on a letter that starts a word, either at column 0 or after a non-letter. If
          // there is none, the cursor goes to column 0.
          if (IsLetter(row[col_]) && (col_ == 0 || !IsLetter(row[col_ - 1]))) break;
        }
        break;
      case kCtrlF:
        while (col_ < last_col_) {
          ++col_;
          // Stops on a letter preceded by a non-letter, or else at last_col_.
          if (IsLetter(row[col_]) && !IsLetter(row[col_ - 1])) break;
        }
        break;
      // Moves to the next multiple of four: from 5 to 8, from 8 to 12, capped at last_col_.
      case kTab: col_ = std::min((col_ / 4 + 1) * 4, last_col_); break;
      case kEnter:
        if (line_ < LastLine()) {
          ++line_;
          col_ = 0;
        }
        break;
      case kCtrlG:
        // The rest of the row shifts left and a blank is appended, so the row keeps its width - 1
        // length; Ctrl-V below mirrors this by dropping the last character.
        row.erase(static_cast<size_t>(col_), 1);
        row.push_back(' ');
        DrawLine(line_);
        break;
      case kCtrlV:
        row.insert(static_cast<size_t>(col_), 1, ' ');
        row.pop_back();
        DrawLine(line_);
        break;
      case kCtrlN:
        // Inserts a blank row above the cursor and drops the last row, so the row count never
        // changes. Ctrl-Y likewise deletes the cursor row and adds a blank one at the end.
        rows_.insert(rows_.begin() + line_, std::string(static_cast<size_t>(width_ - 1), ' '));
        rows_.pop_back();
        DrawFrom(line_);
        break;
      case kCtrlY:
        rows_.erase(rows_.begin() + line_);
        rows_.push_back(std::string(static_cast<size_t>(width_ - 1), ' '));
        DrawFrom(line_);
        break;
      case kCtrlU: {
        StatusPrompt(con_, 0, "", "~Next key AS IS!");
        Place();
        const int raw = KeyWait(con_, "");
        StatusClear(con_);
        // The key is stored as it is, so a control code can be put into the row.
        Type(raw);
        break;
      }
      case kCtrlO: EmbeddedMenu(); break;
      case kCtrlK:
      case kEscape: {
        const int choice = ExitOptions();
        if (choice == 1) return 1;
        if (choice == 0) {
          // Trailing blanks are stripped. An all-blank row becomes empty, because npos + 1 wraps
          // to 0.
          for (std::string& r : rows_) r.erase(r.find_last_not_of(' ') + 1);
          return 0;
        }
        break;
      }
      default:
        // Any other key from 20h to FFh is typed. Remaining control codes are ignored.
        if (k >= 0x20 && k < 0x100) Type(k);
        break;
    }
  }
}

}  // namespace

int TextEdit(Console& con, std::vector<std::string>& rows, int width, int top, int left,
             const char* title, int flags) {
  // With no rows, or with a width below 2, rows would have no column to edit, so nothing is done
  // and 0 is returned.
  if (rows.empty() || width < 2) return 0;
  Editor editor(con, rows, width, top, left);
  if (flags & kTextEditFrame) editor.Frame(title ? title : "");
  editor.Pad(flags & kTextEditBlank);
  if (flags & kTextEditDrawRows) editor.DrawFrom(0);
  // Without kTextEditRun, only framing, padding and drawing take place. Run returns 0 for Save and
  // 1 for Abandon.
  if (!(flags & kTextEditRun)) return 0;
  return editor.Run();
}

}  // namespace ktal
