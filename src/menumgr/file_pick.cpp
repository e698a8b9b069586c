/*
 * Asks the operator for a directory and file pattern, lists the matching files on a grid of four
 * columns, and lets one be chosen with the cursor. Run takes the steps in order: DrawScreen,
 * AskPath, ListFiles, ShowNames and Choose. names_ carries the found names from ListFiles to the
 * drawing and choosing steps. Each answer is split and written back into the caller's
 * FilePickDefaults before the search, so a later pick starts from it even when nothing matched.
 * MoveInFileGrid holds the cursor arithmetic on its own.
 */
#include "menumgr/file_pick.h"

#include <algorithm>
#include <vector>

#include "base/util_text.h"
#include "menumgr/menu_look.h"
#include "screen/bar_menu.h"
#include "screen/field_edit.h"
#include "screen/title_bar.h"

namespace ktal::menumgr {
namespace {

constexpr int kPathRow = 3;
constexpr int kPathLabelCol = 5;
constexpr int kPathCol = 21;
constexpr int kPathSize = 260;  // 259 characters and the terminator
constexpr int kListLabelRow = 5;
constexpr int kFirstNameRow = 7;
constexpr int kColumns = 4;

// Name i sits on row kFirstNameRow + i / 4 and column 6 + 18 * (i % 4); name 5, for example, goes
// to row 8, column 24.
int NameRow(int i) { return kFirstNameRow + i / kColumns; }
int NameCol(int i) { return 6 + 18 * (i % kColumns); }

class FilePick {
 public:
  FilePick(Console& con, const DosDrives& drives, FilePickDefaults& defaults)
      : con_(con), drives_(drives), defaults_(defaults) {}

  // Loops until a file is chosen or the operator leaves; an answer that matches nothing shows a
  // message and asks again from the updated defaults.
  bool Run(std::string* path) {
    UseStatusLine(con_);
    for (;;) {
      DrawScreen();
      std::string answer;
      if (!AskPath(&answer)) return false;
      DosPathParts parts = SplitDosPath(answer);
      defaults_.dir = parts.drive + parts.dir;
      defaults_.pattern = parts.name + parts.ext;
      // A directory alone lists its menu files.
      if (defaults_.pattern.empty()) defaults_.pattern = "*.mnu";
      if (!ListFiles()) {
        StatusPrompt(con_, 1, "", "No matching files.");
        continue;
      }
      ShowNames();
      // With more names than fit, Enter keeps the first kMaxShownFiles, N asks for a new path and
      // Escape leaves.
      if (names_.size() > kMaxShownFiles) {
        int k = StatusPrompt(con_, 1, "\rN\x1b", "More than %d files.  CR=Use N)ewpath ESC=Quit",
                             kMaxShownFiles);
        if (k == 'N') continue;
        if (k == key::kEscape) return false;
        names_.resize(kMaxShownFiles);
      }
      int chosen = Choose();
      if (chosen < 0) return false;
      *path = defaults_.dir + names_[chosen];
      return true;
    }
  }

 private:
  void DrawScreen() {
    ConColor(con_, 7, 0);
    ConClear(con_);
    TitleBar(con_, "MenuMgr:FilePick");
    ConGoto(con_, kPathRow, kPathLabelCol);
    Colour(con_, Role::kPlain);
    ConPuts(con_, "Menu file path: ");
    ConColor(con_, 7, 0);
  }

  bool AskPath(std::string* answer) {
    std::string buffer = defaults_.dir + defaults_.pattern;
    // FieldEdit edits in place within a fixed size, so the default text is padded with terminators
    // to the full kPathSize, and a longer default is cut to 259 characters.
    buffer.resize(kPathSize, '\0');
    buffer[kPathSize - 1] = '\0';
    int result;
    do {
      StatusPrompt(con_, 0, "", "Enter menu path+filespec. Wildcards Ok.  CR=Accept ESC=Quit");
      ConGoto(con_, kPathRow, kPathCol);
      Colour(con_, Role::kValue);
      result = FieldEdit(con_, buffer.data(), kPathSize, 0, "P", "*?");
      ConColor(con_, 7, 0);
    } while (result < 0 && result != -key::kEscape);
    StatusClear(con_);
    *answer = buffer.c_str();
    Trim(*answer);
    // An empty answer after trimming counts as leaving, like Escape.
    return result >= 0 && !answer->empty();
  }

  bool ListFiles() {
    names_.clear();
    DosFind find;
    // When First fails nothing matched, and Run asks again; otherwise names_ holds at least one
    // name.
    if (!find.First(drives_, defaults_.dir + defaults_.pattern, 0)) return false;
    do names_.push_back(find.Entry().name);
    while (find.Next());
    return true;
  }

  void ShowNames() {
    ConGoto(con_, kListLabelRow, 5);
    Colour(con_, Role::kPlain);
    ConPuts(con_, "Matching files follow ...");
    const int shown = std::min<int>(static_cast<int>(names_.size()), kMaxShownFiles);
    for (int i = 0; i < shown; ++i) DrawName(i, false);
    ConColor(con_, 7, 0);
  }

  void DrawName(int i, bool current) {
    ConGoto(con_, NameRow(i), NameCol(i));
    Colour(con_, current ? Role::kCursor : Role::kFileName);
    ConPrintf(con_, "%-12.12s", ShownText(names_[i]).c_str());
    ConColor(con_, 7, 0);
  }

  // The index of the chosen name, -1 on Escape.
  int Choose() {
    const int count = static_cast<int>(names_.size());
    int current = 0;
    StatusPrompt(con_, 0, "", "Select file with Cursor.  CR=Accept ESC=Quit");
    for (;;) {
      // The current name is redrawn highlighted on every key; the old one loses its highlight only
      // when the cursor moved.
      DrawName(current, true);
      ConGoto(con_, NameRow(current), NameCol(current));
      int k = KeyGet(con_);
      if (k == key::kEnter || k == key::kEscape) {
        StatusClear(con_);
        return k == key::kEnter ? current : -1;
      }
      int next = MoveInFileGrid(current, count, k);
      if (next != current) DrawName(current, false);
      current = next;
    }
  }

  Console& con_;
  const DosDrives& drives_;
  FilePickDefaults& defaults_;
  std::vector<std::string> names_;
};

}  // namespace

int MoveInFileGrid(int i, int count, int key) {
  const int column = i % kColumns;
  switch (key) {
    // Right stops at the last column and at the last name, and Left stops at the first column, so
    // neither wraps to another row.
    case key::kRight: return column != kColumns - 1 && i + 1 < count ? i + 1 : i;
    case key::kLeft: return column != 0 ? i - 1 : i;
    case key::kUp: return i >= kColumns ? i - kColumns : i;
    case key::kDown: return i + kColumns < count ? i + kColumns : i;
    // PgUp goes to the top of the current column and PgDn to the lowest name in it: with 10 names
    // there are 3 rows, and from column 1 the bottom is 2*4+1 = 9, a real name, while from column
    // 3 it is 11, past the end, so the row above gives 7.
    case key::kPgUp: return column;
    case key::kPgDn: {
      const int rows = (count + kColumns - 1) / kColumns;
      int bottom = (rows - 1) * kColumns + column;
      return bottom < count ? bottom : bottom - kColumns;
    }
    case key::kHome: return 0;
    case key::kEnd: return count - 1;
    default: return i;
  }
}

bool PickMenuFile(Console& con, const DosDrives& drives, FilePickDefaults& defaults,
                  std::string* path) {
  return FilePick(con, drives, defaults).Run(path);
}

}  // namespace ktal::menumgr
