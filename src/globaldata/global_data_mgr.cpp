/*
 * Edits the shared counters kept in the schedule file's header and, when a common data path is
 * set, in the common data file. GlobalDataScreen::Run clears the screen, loads the common data and
 * then the schedule header, draws the box and reads single keys until the operator leaves. Each
 * edit works on in-memory copies (header_ and common_) and raises changed_; nothing reaches disk
 * until SaveChanges runs on the way out, which writes the common data before the schedule header.
 * The Counter table lets one drawing and one editing path serve both counters, reaching each copy
 * through member-function pointers.
 */
#include "globaldata/global_data_mgr.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/util_text.h"
#include "commondata/common_data.h"
#include "schedule/schedule_file.h"
#include "screen/bar_menu.h"
#include "screen/field_edit.h"
#include "screen/session_keys.h"
#include "screen/title_bar.h"

namespace ktal {
namespace {

constexpr int kBoxTop = 4, kBoxBottom = 20, kBoxLeft = 13, kBoxWidth = 55;
constexpr int kLabelCol = 17;
constexpr int kCallsRow = 8, kAnecdoteRow = 10, kMaxTaskRow = 12;
constexpr int kScheduleCol = 46, kCommonCol = 56, kMaxTaskCol = 59;
constexpr int kKeysRow = 22, kStatusRow = 24;
// Eight digits, the widest value the 8-character fields (the "%8ld" columns and the EditNumber
// width of 8) can show.
constexpr long kCounterMax = 99'999'999;
// The task-number field is 3 characters wide, and values up to this limit fit the uint16_t setter.
constexpr long kMaxTaskNumber = 255;

constexpr ColourPair kBoxMono{7, 0}, kBoxColour{9, 0};
constexpr ColourPair kHotMono{15, 0}, kHotColour{14, 0};

// Writes a template with the character before each ')' highlighted and the
// rest in the label colour.
void PutTemplate(Console& con, std::string_view text) {
  // The i + 1 guard keeps the last character from reading past the view. In "Q)End/Menu" only the
  // 'Q' is highlighted; the ')' and the rest take the label colour.
  for (size_t i = 0; i < text.size(); ++i) {
    bool hot = i + 1 < text.size() && text[i + 1] == ')';
    if (hot) ConColorPick(con, kHotMono, kHotColour);
    else SetRoleColour(con, ScreenRole::kLabel);
    ConPutc(con, static_cast<unsigned char>(text[i]));
  }
}

// One of the two counters: its row and where each copy lives.
struct Counter {
  // The screen row shared by the counter's label, its schedule value and its common value.
  int row;
  int32_t (ScheduleHeader::*sched_get)() const;
  void (ScheduleHeader::*sched_set)(int32_t);
  int32_t (CommonData::*common_get)() const;
  void (CommonData::*common_set)(int32_t);
};
constexpr Counter kCalls{kCallsRow, &ScheduleHeader::calls, &ScheduleHeader::set_calls, &CommonData::calls,
                         &CommonData::set_calls};
constexpr Counter kAnecdote{kAnecdoteRow, &ScheduleHeader::anecdote, &ScheduleHeader::set_anecdote,
                            &CommonData::anecdote, &CommonData::set_anecdote};

class GlobalDataScreen {
 public:
  explicit GlobalDataScreen(Session& s) : s_(s), con_(s.con) {}
  int Run();

 private:
  bool Load();
  void Draw();
  void DrawBox();
  void DrawValues();
  void Message(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Edits a number in place at (row, col) until it lies in 0..max or the
  // operator presses Escape; true with *value set when one was accepted.
  bool EditNumber(int row, int col, int width, long max, long* value);
  void EditCounter(const Counter& counter);
  void EditMaxTask();
  void SaveChanges();

  // An empty common-data path means there is no common file: its column shows "n/a" and the
  // maximum task number cannot be edited.
  bool has_common() const { return !common_path_.empty(); }

  Session& s_;
  Console& con_;
  std::string sched_path_, common_path_;
  ScheduleHeader header_;
  CommonData common_;
  bool changed_ = false;
};

bool GlobalDataScreen::Load() {
  const DosDrives& drives = s_.settings.drives;
  std::string error;
  // The common file is read before the schedule, so a failure there stops the load before the
  // schedule is touched. Either failure leaves its error on the status row, and Run returns to the
  // main menu.
  if (has_common()) {
    StatusPrompt(con_, 0, "", "Loading Common Data File ...");
    if (!ReadCommonData(drives, common_path_, &common_, &error)) {
      Message("%s", error.c_str());
      return false;
    }
  }
  StatusPrompt(con_, 0, "", "Loading Global Data from Schedule ...");
  if (!ReadScheduleHeader(drives, sched_path_, &header_, &error)) {
    Message("%s", error.c_str());
    return false;
  }
  StatusClear(con_);
  return true;
}

int GlobalDataScreen::Run() {
  con_.status_row = kStatusRow;
  con_.status_col = 1;
  s_.settings.startup.direct_entry = 0;  // whatever happens, the main menu is next
  sched_path_ = s_.settings.paths.schedule;
  common_path_ = s_.settings.paths.global_data;
  ConColor(con_, 7, 0);
  ConClear(con_);
  TitleBar(con_, "GlobalMgr");
  if (!Load()) return 0;
  Draw();
  for (;;) {
    ConGoto(con_, kStatusRow, 1);
    int key = UpperAscii(KeyGet(con_));
    switch (key) {
      case 'C': EditCounter(kCalls); break;
      case 'A': EditCounter(kAnecdote); break;
      case 'M': EditMaxTask(); break;
      case '?':
        // The screen is redrawn only when SessionHelp returns 0.
        if (SessionHelp(s_, "GDatHelp", "GDAT", kBoxTop, 1, kBoxBottom, 80) == 0) Draw();
        break;
      // All three ways out go through SaveChanges, which writes only if something was accepted.
      case 'Q': case key::kEscape: case '\\':
        SaveChanges();
        // Set after the save, so the main menu sees 'G' only once the write attempt is over.
        if (key == '\\') s_.settings.startup.direct_entry = 'G';
        return 0;
      default: break;
    }
  }
}

// --- drawing -------------------------------------------------------------

void GlobalDataScreen::Draw() {
  ConColor(con_, 7, 0);
  ConClear(con_);
  TitleBar(con_, "GlobalMgr");
  DrawBox();
  ConGoto(con_, 5, kLabelCol);
  SetRoleColour(con_, ScreenRole::kHeading);
  ConPuts(con_, "Global Data Items            Schedule    Common");
  ConGoto(con_, kCallsRow, kLabelCol);
  PutTemplate(con_, "C)alls Made to System ....:");
  ConGoto(con_, kAnecdoteRow, kLabelCol);
  PutTemplate(con_, "A)necdote [Quotes] Pointer:");
  ConGoto(con_, kMaxTaskRow, kLabelCol);
  PutTemplate(con_, "M)aximum Task Number .....:");
  ConGoto(con_, 16, kLabelCol);
  PutTemplate(con_, "Event Sched File:");
  ConGoto(con_, 18, kLabelCol);
  PutTemplate(con_, "Common Data File:");
  SetRoleColour(con_, ScreenRole::kValue);
  ConGoto(con_, 16, 35);
  ConPrintf(con_, "%-31.31s", sched_path_.c_str());
  ConGoto(con_, 18, 35);
  ConPrintf(con_, "%-31.31s", has_common() ? common_path_.c_str() : "(none)");
  DrawValues();
  ConGoto(con_, kKeysRow, 1);
  PutTemplate(con_, "                      Q)End/Menu     \\)End/DOS     ?)Help                      ");
  ConColor(con_, 7, 0);
}

void GlobalDataScreen::DrawBox() {
  ConColorPick(con_, kBoxMono, kBoxColour);
  const int inner = kBoxWidth - 2;
  for (int row = kBoxTop; row <= kBoxBottom; ++row) {
    ConGoto(con_, row, kBoxLeft);
    if (row == kBoxTop || row == kBoxBottom) {
      ConPutc(con_, row == kBoxTop ? 0xC9 : 0xC8);  // ╔ ╚
      ConRepeat(con_, 0xCD, inner);                 // ═
      ConPutc(con_, row == kBoxTop ? 0xBB : 0xBC);  // ╗ ╝
    } else if (row == 6 || row == 14) {
      ConPutc(con_, 0xC7);                          // ╟
      ConRepeat(con_, 0xC4, inner);                 // ─
      ConPutc(con_, 0xB6);                          // ╢
    } else {
      ConPutc(con_, 0xBA);                          // ║
      ConRepeat(con_, ' ', inner);
      ConPutc(con_, 0xBA);
    }
  }
}

void GlobalDataScreen::DrawValues() {
  SetRoleColour(con_, ScreenRole::kValue);
  for (const Counter* c : {&kCalls, &kAnecdote}) {
    ConGoto(con_, c->row, kScheduleCol);
    // The getters return int32_t. The cast to long matches the %ld format.
    ConPrintf(con_, "%8ld", static_cast<long>((header_.*(c->sched_get))()));
    ConGoto(con_, c->row, kCommonCol);
    if (has_common()) ConPrintf(con_, "%8ld", static_cast<long>((common_.*(c->common_get))()));
    else ConPuts(con_, "   n/a  ");
  }
  ConGoto(con_, kMaxTaskRow, kMaxTaskCol);
  if (has_common()) ConPrintf(con_, "%3d", common_.max_task());
  else ConPuts(con_, "n/a");
  ConColor(con_, 7, 0);
}

// --- editing -------------------------------------------------------------

void GlobalDataScreen::Message(const char* format, ...) {
  va_list args;
  va_start(args, format);
  StatusPromptV(con_, 1, "", format, args);
  va_end(args);
}

bool GlobalDataScreen::EditNumber(int row, int col, int width, long max, long* value) {
  char text[12];
  for (;;) {
    // The value is left-aligned and padded to the field width, so printing it blanks the whole
    // field. It is then trimmed so the editor starts with just the digits.
    std::snprintf(text, sizeof text, "%-*ld", width, *value);
    ConColorPick(con_, kHotMono, ColourPair{15, 1});
    ConGoto(con_, row, col);
    ConPuts(con_, text);  // the whole field, so nothing of a refused answer stays
    Trim(text);
    ConGoto(con_, row, col);
    int result = FieldEdit(con_, text, width + 1, 0, "9", "");
    ConColor(con_, 7, 0);
    // Escape leaves *value as it was, so the caller keeps the old number.
    if (result == -key::kEscape) return false;
    Trim(text);
    if (text[0] == 0) continue;  // nothing typed: ask again
    long n = LeadingNumber(text);
    // A refused answer loops without changing *value. With max 255, typing 300 shows the message
    // and redraws the field with the previous value, not 300.
    if (n >= 0 && n <= max) {
      *value = n;
      return true;
    }
    Message("Value must be 0-%ld", max);
  }
}

// Edits the schedule copy first, then the common copy when there is one. Escape on the first field
// still moves on to the second. changed_ is raised whenever a value is accepted, even if it equals
// the old one.
void GlobalDataScreen::EditCounter(const Counter& c) {
  long value = (header_.*(c.sched_get))();
  if (EditNumber(c.row, kScheduleCol, 8, kCounterMax, &value)) {
    (header_.*(c.sched_set))(static_cast<int32_t>(value));
    changed_ = true;
  }
  // Redraws after the first edit so the accepted number is shown right-aligned before the second
  // field opens.
  DrawValues();
  if (!has_common()) return;
  value = (common_.*(c.common_get))();
  if (EditNumber(c.row, kCommonCol, 8, kCounterMax, &value)) {
    (common_.*(c.common_set))(static_cast<int32_t>(value));
    changed_ = true;
  }
  DrawValues();
}

void GlobalDataScreen::EditMaxTask() {
  if (!has_common()) {
    Message("Only edittable when COMMON DATA defined.");
    return;
  }
  long value = common_.max_task();
  if (EditNumber(kMaxTaskRow, kMaxTaskCol, 3, kMaxTaskNumber, &value)) {
    // Safe to narrow because EditNumber only accepts 0..kMaxTaskNumber.
    common_.set_max_task(static_cast<uint16_t>(value));
    changed_ = true;
  }
  DrawValues();
}

void GlobalDataScreen::SaveChanges() {
  // With no accepted edit nothing is written, not even the header that was read.
  if (!changed_) return;
  const DosDrives& drives = s_.settings.drives;
  std::string error;
  if (has_common()) {
    StatusPrompt(con_, 0, "", "Updating Global Data in Common File ...");
    if (!WriteCommonData(drives, common_path_, common_, &error)) {
      Message("%s", error.c_str());
      return;  // the schedule is not written after a failure here
    }
  }
  StatusPrompt(con_, 0, "", "Updating Global Data in Schedule File ...");
  if (!WriteScheduleHeader(drives, sched_path_, header_, &error)) {
    Message("%s", error.c_str());
    return;
  }
  // Only reached when every write succeeded; after a failure the error message stays on the status
  // row.
  StatusClear(con_);
}

}  // namespace

int GlobalDataManager(Session& session) { return GlobalDataScreen(session).Run(); }

}  // namespace ktal
