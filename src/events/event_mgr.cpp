/*
 * Runs the Event Manager screen: it loads the schedule file, lists up to 16 events a page and
 * edits the event under the cursor one key at a time. Run's loop draws what the previous command
 * asked for (a Next value), reads a key and hands it to Dispatch. Dispatch's command methods
 * change sched_.events in place, mark changed_ through Changed and return how much to redraw. top_
 * and cursor_ together select the current event, and KeepCursorOnEvents holds them on the list
 * after every key. Leaving with changes goes through the quit menu, which checks, sorts and saves
 * the schedule.
 */
#include "events/event_mgr.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/util_text.h"
#include "events/event_input.h"
#include "schedule/schedule_file.h"
#include "screen/bar_menu.h"
#include "screen/field_edit.h"
#include "screen/session_keys.h"
#include "screen/title_bar.h"

namespace ktal {
namespace {

constexpr int kFirstEventRow = 5;
constexpr int kEventRows = 16;  // rows 5 to 20
constexpr int kLastEventRow = kFirstEventRow + kEventRows - 1;
constexpr int kMenuRow = 21;
constexpr int kStatusRow = 24;
// Dispatch ignores any key outside this list apart from the keypad keys and Escape. Letters arrive
// upper-cased from Run, and ',' and '.' act as '<' and '>'.
constexpr const char* kAcceptedKeys = "12+-Q\\ADKLTBEPORYSCFMXN<,>.$!*^@#/?";

// --- colours ------------------------------------------------------------

enum class Role { kPlain, kHighlight, kSlot, kRow, kCursor, kExecNow, kLocalTime, kUtcTime, kValue };
// Indexed by Role.
constexpr ColourRole kRoles[] = {
    {{7, 0}, {3, 0}},    // heads and menu text
    {{15, 0}, {14, 0}},  // highlighted letters
    {{7, 0}, {8, 0}},    // slot numbers
    {{7, 0}, {7, 0}},    // event rows
    {{15, 0}, {12, 0}},  // the cursor mark
    {{15, 0}, {13, 0}},  // the type letter of an ExecNow event
    {{7, 0}, {10, 0}},   // a local time of an active event
    {{15, 0}, {11, 0}},  // a UTC time of an active event
    {{15, 0}, {15, 1}},  // a value being edited
};

void Colour(Console& con, Role role) {
  // A Role indexes kRoles directly, so the enum and the table must stay in the same order.
  const ColourRole& r = kRoles[static_cast<int>(role)];
  ConColorRole(con, r);
}

bool IsHotMark(char c) { return IsAsciiLetter(c) || std::strchr("/?<>$", c) != nullptr; }

// Writes a template of this screen: a '.' before a letter (or one of
// "/?<>$") shows as a blank and the letters and marks after it are
// highlighted up to the next other character; any other '.' ("Maint.") is
// text. Colours are sent only where they change.
void PutDotTemplate(Console& con, std::string_view text) {
  bool hot = false, first = true, shown_hot = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Example: in ".A_ctivate" the dot prints as a blank and A is highlighted; '_' is not a hot
    // mark, so it ends the highlight and prints plain.
    if (c == '.' && i + 1 < text.size() && IsHotMark(text[i + 1])) {
      hot = true;
      c = ' ';
    } else if (hot && !IsHotMark(c)) {
      hot = false;
    }
    // The blank that replaces a dot is never highlighted. `first` forces a colour on the first
    // character, whatever colour earlier output left.
    bool want = hot && c != ' ';
    if (first || want != shown_hot) Colour(con, want ? Role::kHighlight : Role::kPlain);
    first = false;
    shown_hot = want;
    ConPutc(con, static_cast<unsigned char>(c));
  }
}

constexpr const char* kHeads[] = {
    "   .A.T.Days                 .P.O MlrTyp     .S local             LocZone=",
    "    C Y 1234567 ---window---  R C.RetCod.Yell N.> max.C.F.M N     (UTC",
    "  # T P SMTWTFS.Begin   .End  I D.RqL Ofs Sec D.<.$cc M R O.X.Notes___________ ",
};

constexpr const char* kMainMenu[] = {
    " ./_Maint \xB3 .A_ctivate .B_egTim .O_CallRate .>_LD-Only .S_endMail .M_ailOnly   ",
    " .Q_uit   \xB3 .T_EvtType .E_ndTim .R_etCd/Mlr .<_LocOnly .C_M:Calls .X_NoExits   ",
    " .?_Help  \xB3 .D_SchDays .Y_elSec .P_riority  .$_LocMax$ .F_ileReqs .N_ote/Rem   ",
};
constexpr const char* kMaintMenu[] = {
    "    Event  \xB3 .C_opy curr event, insert at a slot   \xB3 .CR_No Action             ",
    "    Maint. \xB3 .I_nsert NEW event in current slot    \xB3                           ",
    "    Menu   \xB3 .S_ort entries into operational order \xB3  .D_elete Curr Event      ",
};
constexpr const char* kQuitMenu[] = {
    "    Quit   \xB3 .R_esume Event Editting                                           ",
    "    Option \xB3 .S_ave all changes made and leave editor                          ",
    "    Menu   \xB3 .A_bandon changes, leave editor                                   ",
};

char TypeLetter(uint8_t type) {
  switch (type) {
    case kTypeExit: return 'E';
    case kTypeBehavior: return 'B';
    case kTypeHoldTidy: return 'H';
    case kTypeScan: return 'S';
    case kTypeYell: return 'Y';
    case kTypeMailer: return 'M';
    case kTypeUserLim: return 'U';
    default: return '?';
  }
}

// The days column: for events with pending days a scheduled day is upper
// case while still to run and lower case once run; "." marks a day off.
std::string DaysText(const Event& e) {
  static constexpr char kLetters[] = "SMTWTFS";
  std::string out;
  for (int d = 0; d < 7; ++d) {
    const uint8_t bit = static_cast<uint8_t>(1u << d);
    char c = (e.days & bit) ? kLetters[d] : '.';
    // Example: Monday to Friday scheduled (0x3E), pending 0x3C and HasPendingDays() true show
    // ".mTWTF.". Monday's pending bit is clear, so it is lower case.
    if (c != '.' && e.HasPendingDays() && !(e.pending & bit)) c = LowerAscii(c);
    out += c;
  }
  return out;
}

// Columns 30-61 of an event row after the times: priority, call delay, the
// type's own columns and the Behavior flags.
std::string TypeColumns(const Event& e) {
  // Forced wins over informal if both bits are set; Priority clears both before it sets one.
  std::string out = StringPrintf(" %c", (e.flags & kEventForced) ? 'F' : (e.flags & kEventInformal) ? 'I' : '.');
  out += e.Is(kTypeBehavior) ? StringPrintf("%2d", e.delay) : " .";
  switch (e.type) {
    case kTypeExit: out += StringPrintf(" %3d ... ...", e.value); break;
    case kTypeBehavior: out += StringPrintf(" %3d %3d ...", e.fr_limit, e.value); break;
    case kTypeYell: out += StringPrintf(" ... ... %3d", e.value); break;
    case kTypeMailer: out += StringPrintf(" %-7.7s ...", e.value ? "ExtLoad" : "VornInt"); break;
    // UserLim keeps its download and session percentages divided by 5, so the stored 20 of a reset
    // event shows as 100%.
    case kTypeUserLim: out += StringPrintf(" %03d%%K %03d%%L", e.cost * 5, e.delay * 5); break;
    default: out += " ... ... ..."; break;
  }
  // These dots have the same 16-character width as the Behavior flag columns below, so the notes
  // of every row start in the same column.
  if (!e.Is(kTypeBehavior)) return out + " . . ... . . . .";
  out += (e.behavior & kNoSend) ? " ." : " S";
  // LocOnly is shown in preference to LdOnly. The '<' and '>' keys clear the other bit, so this
  // screen never sets the two together.
  out += (e.behavior & kLocOnly) ? " <" : (e.behavior & kLdOnly) ? " >" : " .";
  out += StringPrintf(" %3d", e.cost);
  out += (e.behavior & kCmCalls) ? " C" : " .";
  out += (e.behavior2 & kFileReqs) ? " F" : " .";
  out += (e.behavior2 & kMailOnly) ? " M" : " .";
  out += (e.behavior2 & kNoExits) ? " N" : " .";
  return out;
}

// What a key leaves for the screen to do.
enum class Next {
  kStay,   // nothing to redraw
  kRow,    // the current event's row
  kRows,   // every event row
  kFull,   // the whole screen
  kLeave,  // back to the main menu
  kExit,   // end the program (backslash)
};

// One visit of the Event Manager. It holds the loaded schedule, its load result for the save
// check, the page and cursor, and whether anything changed since loading.
class EventScreen {
 public:
  explicit EventScreen(Session& s) : s_(s), con_(s.con), zone_(ZoneRuleOf(s.settings.zone)) {}
  int Run();

 private:
  // Start.
  bool Load();
  // Drawing.
  void DrawScreen();
  void DrawHeads();
  void DrawMenu(const char* const* rows);
  void DrawRows();
  void DrawRow(int row);
  void PutTime(int minutes, bool local, bool active);
  // Positions.
  int count() const { return static_cast<int>(sched_.events.size()); }
  // The slot under the cursor. top_ is the slot on row 5, so with top_ 16 and the cursor on row 7
  // the current slot is 18.
  int current() const { return top_ + cursor_ - kFirstEventRow; }
  Event& event() { return sched_.events[current()]; }
  bool Move(int key);
  void KeepCursorOnEvents();
  // Prompts.
  void Message(const char* format, ...) __attribute__((format(printf, 2, 3)));
  int AskKey(const char* allowed, const char* format, ...) __attribute__((format(printf, 3, 4)));
  bool AskField(const char* prompt, char* buffer, int size, const char* classes);
  // Asks for a number in a field of `width` characters; false when the
  // answer does not start with a digit (nothing is to change).
  bool AskNumber(const char* prompt, int width, long* value);
  // Commands.
  Next Dispatch(int key);
  Next Refuse(const char* message);
  Next Changed(Next next) {
    changed_ = true;
    return next;
  }
  Next Toggle(uint8_t* field, uint8_t bit, uint8_t clear = 0);
  Next EventType();
  Next Days();
  Next Time(bool begin);
  Next Priority();
  Next CallDelay();
  Next ReturnCode();
  Next PagingSeconds();
  Next LocalCost();
  Next UserLimit(bool download);
  Next Note();
  Next Insert();
  Next Copy();
  Next Delete();
  Next Sort();
  Next Maintenance();
  Next Leave(Next how);
  bool Save();

  uint8_t call_delay() const { return s_.settings.config.default_call_delay; }

  Session& s_;
  Console& con_;
  ZoneRule zone_;
  std::string path_;
  Schedule sched_;
  ScheduleLoad loaded_;
  int top_ = 0;                 // the slot on the first event row
  int cursor_ = kFirstEventRow; // the cursor row
  bool changed_ = false;
};

// --- start and the key loop ----------------------------------------------

bool EventScreen::Load() {
  // The path is kept in path_ so that Save writes back to the same file.
  path_ = s_.settings.paths.schedule;
  loaded_ = LoadSchedule(s_.settings.drives, path_, &sched_);
  switch (loaded_.status) {
    case LoadStatus::kMissing:
      // Only Y creates a new schedule. It exists only in memory, so changed_ is set and leaving
      // the editor offers to save it.
      if (AskKey("YN\r", "Can't open sched \"%s\".  Create one? [y/N]: ", path_.c_str()) != 'Y') return false;
      sched_ = DefaultSchedule(call_delay());
      changed_ = true;
      return true;
    // Run returns at once on false, so this message is the last thing the screen shows.
    case LoadStatus::kFailed:
      Message("%s", loaded_.message.c_str());
      return false;
    case LoadStatus::kOk:
      for (const std::string& notice : loaded_.notices) Message("%s", notice.c_str());
      return true;
  }
  return false;
}

int EventScreen::Run() {
  con_.status_row = kStatusRow;
  con_.status_col = 1;
  s_.settings.startup.direct_entry = 0;  // whatever happens, the main menu is next
  ConColor(con_, 7, 0);
  ConClear(con_);
  TitleBar(con_, "EventMgr");
  if (!Load()) return 0;
  // Sorting at the start shows the events in the order that Save writes them, since Save sorts
  // again.
  SortSchedule(sched_.events, zone_);
  Next next = Next::kFull;
  while (next != Next::kLeave && next != Next::kExit) {
    if (next == Next::kFull) DrawScreen();
    if (next == Next::kRows) DrawRows();
    if (next == Next::kRow) DrawRow(cursor_);
    ConGoto(con_, kStatusRow, 1);
    int key = UpperAscii(KeyGet(con_));
    int old_cursor = cursor_;
    next = Dispatch(key);
    // This is needed after every command, not only after moves, because Insert, Copy and Delete
    // change the count the cursor must stay within.
    KeepCursorOnEvents();
    // When the cursor moved within the page, the old row is redrawn to drop its '*' mark, and the
    // new row is drawn on the next pass.
    if (next == Next::kStay && cursor_ != old_cursor) {
      DrawRow(old_cursor);
      next = Next::kRow;
    }
  }
  // Only the backslash exit leaves 'E' in direct_entry; every other way out keeps the 0 set at the
  // start.
  if (next == Next::kExit) s_.settings.startup.direct_entry = 'E';
  return 0;
}

Next EventScreen::Dispatch(int key) {
  const bool keypad = key == key::kUp || key == key::kDown || key == key::kLeft || key == key::kRight ||
                      key == key::kHome || key == key::kEnd || key == key::kPgUp || key == key::kPgDn;
  // The check for 0 is needed because std::strchr also finds a string's terminating zero, so a 0
  // key would otherwise pass.
  if (!keypad && key != key::kEscape && (key == 0 || !std::strchr(kAcceptedKeys, key))) return Next::kStay;
  // With no events, only Insert, Quit, Help, redraw, the backslash exit and Escape go on. Every
  // other key, the keypad too, would reach event() on an empty list.
  if (count() == 0 && !std::strchr("#Q?!\\", key) && key != key::kEscape)
    return Refuse("No events.  Insert some.");
  switch (key) {
    case key::kPgDn: case '+': case key::kDown: case key::kRight:
    case key::kPgUp: case '-': case key::kUp: case key::kLeft:
    case key::kHome: case '1': case key::kEnd: case '2':
      // Move returns true only when the page changed. A move within the page returns kStay, and
      // Run redraws just the two cursor rows.
      return Move(key) ? Next::kRows : Next::kStay;
    case '!': return Next::kFull;
    case '/': return Maintenance();
    case '#': return Insert();
    case '*': return Copy();
    case '^': return Delete();
    case '@': return Sort();
    case 'A':
      event().flags ^= kEventActive;
      return Changed(Next::kRow);
    case 'T': return EventType();
    case 'D': return Days();
    case 'B': return Time(true);
    case 'E': return Time(false);
    case 'P': return Priority();
    case 'O': return CallDelay();
    case 'R': return ReturnCode();
    case 'Y': return PagingSeconds();
    case 'K': return UserLimit(true);
    case 'L': return UserLimit(false);
    case '$': return LocalCost();
    case 'N': return Note();
    case 'S':
      if (!event().Is(kTypeBehavior)) return Refuse("SEND inapplicable");
      return Toggle(&event().behavior, kNoSend);
    case '<': case ',':
      if (!event().Is(kTypeBehavior)) return Refuse("LOCAL-ONLY inapplicable");
      // The second bit is cleared before the toggle, so setting LocOnly drops LdOnly, and '>' does
      // the reverse.
      return Toggle(&event().behavior, kLocOnly, kLdOnly);
    case '>': case '.':
      if (!event().Is(kTypeBehavior)) return Refuse("LD-ONLY inapplicable");
      return Toggle(&event().behavior, kLdOnly, kLocOnly);
    case 'C':
      if (!event().Is(kTypeBehavior)) return Refuse("CM:Crash inapplicable");
      return Toggle(&event().behavior, kCmCalls);
    case 'F':
      if (!event().Is(kTypeBehavior)) return Refuse("FILE-REQ inapplicable");
      return Toggle(&event().behavior2, kFileReqs);
    case 'M':
      if (!event().Is(kTypeBehavior)) return Refuse("MAIL-ONLY inapplicable");
      return Toggle(&event().behavior2, kMailOnly);
    case 'X':
      if (!event().Is(kTypeBehavior)) return Refuse("No-EXITS inapplicable");
      return Toggle(&event().behavior2, kNoExits);
    case '?':
      // Help covers the event area (rows 5 to 20, columns 1 to 80). A result of 0 redraws all
      // event rows; any other result redraws nothing.
      return SessionHelp(s_, "VEM-Help", "VEM", kFirstEventRow, 1, kLastEventRow, 80) == 0 ? Next::kRows
                                                                                            : Next::kStay;
    case 'Q': case key::kEscape: return Leave(Next::kLeave);
    case '\\': return Leave(Next::kExit);
    default: return Next::kStay;
  }
}

// --- moving --------------------------------------------------------------

bool EventScreen::Move(int key) {
  const int old_top = top_;
  // This is the screen row of the last event on this page: with 20 events and top_ 16 it is 5 +
  // min(16, 4) - 1 = 8.
  const int last_row = kFirstEventRow + std::min(kEventRows, count() - top_) - 1;
  auto page_down = [this] {
    // The page moves down only when an event lies past this page: 17 events with top_ 0 give 15 <
    // 16, so the next page starts at slot 16.
    if (top_ + kEventRows - 1 < count() - 1) {
      top_ += kEventRows;
      cursor_ = kFirstEventRow;
    }
  };
  auto page_up = [this] {
    if (top_ >= 1) {
      // After End starts a page at slot 24, Page Up goes to 8 and then to 0, never below.
      top_ = std::max(top_ - kEventRows, 0);
      cursor_ = kFirstEventRow;
    }
  };
  switch (key) {
    case key::kPgDn: case '+': page_down(); break;
    case key::kDown: case key::kRight:
      // At the page's last row, Down pages on; on the last event of all, nothing moves.
      if (cursor_ < last_row) ++cursor_;
      else page_down();
      break;
    case key::kPgUp: case '-': page_up(); break;
    case key::kUp: case key::kLeft:
      if (cursor_ > kFirstEventRow) --cursor_;
      else page_up();
      break;
    case key::kHome: case '1':
      top_ = 0;
      cursor_ = kFirstEventRow;
      break;
    case key::kEnd: case '2':
      // End makes the last page full: with 40 events, top_ becomes 24 and the cursor row 5 + 15 =
      // 20. With 16 or fewer events, only the cursor moves.
      if (count() > kEventRows && top_ < count() - kEventRows) top_ = count() - kEventRows;
      cursor_ = kFirstEventRow + (count() - 1 - top_);
      break;
  }
  KeepCursorOnEvents();
  return top_ != old_top;
}

void EventScreen::KeepCursorOnEvents() {
  // After deletions the page may start past the last event. It then moves back to show the last
  // full page, or slot 0.
  if (top_ > 0 && top_ > count() - 1) top_ = std::max(count() - kEventRows, 0);
  // The max(..., 1) gives row 5 even with no events, so std::clamp always gets a lower bound not
  // above its upper bound, as it requires.
  const int last_row = kFirstEventRow + std::max(std::min(kEventRows, count() - top_), 1) - 1;
  cursor_ = std::clamp(cursor_, kFirstEventRow, last_row);
}

// --- drawing -------------------------------------------------------------

void EventScreen::DrawScreen() {
  ConColor(con_, 7, 0);
  ConClear(con_);
  TitleBar(con_, "EventMgr");
  DrawHeads();
  DrawRows();
  DrawMenu(kMainMenu);
}

void EventScreen::DrawHeads() {
  const TimeZone& zone = s_.settings.zone;
  const std::string& name = zone.HasDaylight() ? zone.daylight_name : zone.standard_name;
  for (int i = 0; i < 3; ++i) {
    ConGoto(con_, 2 + i, 1);
    PutDotTemplate(con_, kHeads[i]);
    Colour(con_, Role::kPlain);
    if (i == 0) ConPrintf(con_, "%-3.3s  ", name.c_str());
    // Example: west_minutes 300 and daylight 1 print "+04hrs)", because %+2.2ld always shows a
    // sign and pads to two digits.
    if (i == 1) ConPrintf(con_, "%+2.2ldhrs)  ", static_cast<long>(zone_.west_minutes / 60 - zone_.daylight));
  }
  ConColor(con_, 7, 0);
}

void EventScreen::DrawMenu(const char* const* rows) {
  for (int i = 0; i < 3; ++i) {
    ConGoto(con_, kMenuRow + i, 1);
    PutDotTemplate(con_, rows[i]);
  }
  ConColor(con_, 7, 0);
}

void EventScreen::DrawRows() {
  for (int row = kFirstEventRow; row <= kLastEventRow; ++row) DrawRow(row);
}

void EventScreen::PutTime(int minutes, bool local, bool active) {
  if (active) Colour(con_, local ? Role::kLocalTime : Role::kUtcTime);
  // The hour is taken modulo 100 so it never takes more than two columns. Only active events get
  // the time colours.
  ConPrintf(con_, " %02d:%02d%c", minutes / 60 % 100, minutes % 60, local ? 'L' : 'U');
  Colour(con_, Role::kRow);
}

void EventScreen::DrawRow(int row) {
  const int slot = top_ + row - kFirstEventRow;
  ConGoto(con_, row, 1);
  Colour(con_, Role::kSlot);
  // The slot number is printed for every row, even past the last event, before the rest of an
  // empty row is cleared.
  ConPrintf(con_, "%3d", slot);
  if (slot >= count()) {
    ConColor(con_, 7, 0);
    ConClearEol(con_);
    return;
  }
  const Event& e = sched_.events[slot];
  if (row == cursor_) {
    Colour(con_, Role::kCursor);
    ConPutc(con_, '*');
  } else {
    Colour(con_, Role::kRow);
    ConPutc(con_, ' ');
  }
  Colour(con_, Role::kRow);
  ConPutc(con_, e.Active() ? '.' : 'D');
  ConPutc(con_, ' ');
  if (e.flags & kEventExecNow) Colour(con_, Role::kExecNow);
  ConPutc(con_, TypeLetter(e.type));
  Colour(con_, Role::kRow);
  ConPutc(con_, ' ');
  ConPuts(con_, DaysText(e).c_str());
  PutTime(e.begin, e.flags & kEventBeginLocal, e.Active());
  PutTime(e.end, e.flags & kEventEndLocal, e.Active());
  ConPuts(con_, TypeColumns(e).c_str());
  ConPrintf(con_, " %-.16s", ShownText(e.NoteText().substr(0, 16)).c_str());
  ConClearEol(con_);
  ConColor(con_, 7, 0);
}

// --- prompts -------------------------------------------------------------

void EventScreen::Message(const char* format, ...) {
  va_list args;
  va_start(args, format);
  StatusPromptV(con_, 1, "", format, args);
  va_end(args);
}

int EventScreen::AskKey(const char* allowed, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int key = StatusPromptV(con_, 1, allowed, format, args);
  va_end(args);
  return key;
}

bool EventScreen::AskField(const char* prompt, char* buffer, int size, const char* classes) {
  StatusPrompt(con_, 0, "", "%s", prompt);
  Colour(con_, Role::kValue);
  int result = FieldEdit(con_, buffer, size, 0, classes, "");
  StatusClear(con_);
  // FieldEdit's result -key::kEscape means the edit was abandoned. The buffer is then left
  // untrimmed and the caller changes nothing.
  if (result == -key::kEscape) return false;
  Trim(buffer);
  return true;
}

bool EventScreen::AskNumber(const char* prompt, int width, long* value) {
  char answer[8] = "";
  // width + 1 leaves room for the terminator, so width must stay below 8 for this buffer.
  if (!AskField(prompt, answer, width + 1, "9!")) return false;
  // An empty answer, or one not starting with a digit, changes nothing. Callers therefore never
  // get a negative value and only check upper bounds.
  if (answer[0] < '0' || answer[0] > '9') return false;
  *value = LeadingNumber(answer);
  return true;
}

// --- commands ------------------------------------------------------------

Next EventScreen::Refuse(const char* message) {
  Message("%s", message);
  return Next::kStay;
}

Next EventScreen::Toggle(uint8_t* field, uint8_t bit, uint8_t clear) {
  *field = static_cast<uint8_t>((*field & ~clear) ^ bit);
  return Changed(Next::kRow);
}

Next EventScreen::EventType() {
  static constexpr struct {
    int key;
    uint8_t type;
  } kTypes[] = {{'E', kTypeExit}, {'B', kTypeBehavior}, {'S', kTypeScan}, {'H', kTypeHoldTidy},
                {'Y', kTypeYell}, {'M', kTypeMailer},   {'U', kTypeUserLim}};
  // CR and Escape are allowed but match no type, so they leave the event as it was.
  int key = AskKey("EBSHYMU\r\x1b", "TYPE: E)xit B)ehavior S)can H)old_tidy Y)ell M)ailer U)serLim: ");
  for (const auto& t : kTypes)
    if (t.key == key) {
      ResetEventType(&event(), t.type, call_delay());
      return Changed(Next::kRow);
    }
  return Next::kStay;
}

Next EventScreen::Days() {
  Event& e = event();
  int mode = 'S';
  // The mode question is asked only for events with pending days; otherwise the scheduled days are
  // edited.
  if (e.HasPendingDays()) {
    mode = AskKey("SD\r\x1b", "S)cheduled days or D)oneDays, CR=Quit");
    if (mode != 'S' && mode != 'D') return Next::kStay;
  }
  const bool scheduled = mode == 'S';
  if (scheduled) e.pending = 0;  // all run, until a day is chosen
  DrawRow(cursor_);
  for (;;) {
    int key = AskKey("01234567AWD\r\x1b", "%s: 0)none, 1-7)Sun-Sat, A)ll W)kend, D)wrkdys, CR=End: ",
                     scheduled ? "SchedDays" : "DoneFlags");
    if (key == '\r' || key == key::kEscape) break;
    if (scheduled) {
      ApplyDaysKey(key, &e.days);
      e.pending = kAllDays;
    } else {
      // run is the set of days already done, and after the key only scheduled days can stay done.
      // Example: with Monday to Friday scheduled and all pending, '2' clears only Monday's pending
      // bit.
      uint8_t run = static_cast<uint8_t>(~e.pending & kAllDays);
      ApplyDaysKey(key, &run);
      e.pending = static_cast<uint8_t>(~(e.days & run) & kAllDays);
    }
    DrawRow(cursor_);
  }
  // This counts as a change even when no key was pressed, because scheduled mode has already
  // cleared pending.
  return Changed(Next::kRow);
}

Next EventScreen::Time(bool begin) {
  for (;;) {
    char answer[7] = "";
    std::string prompt = StringPrintf("%s TIME as [Hr][:Min][Z], ?=Help: ", begin ? "BEG" : "END");
    // The buffer holds 6 characters; Escape at the prompt leaves the time as it is.
    if (!AskField(prompt.c_str(), answer, sizeof answer, "XU")) return Next::kStay;
    std::string text = answer;
    UpperCase(text);
    if (text == "?") {
      if (SessionHelp(s_, "TIME", "VEMTIM", kFirstEventRow, 1, kLastEventRow, 80) == 0) DrawRows();
      continue;
    }
    if (text.empty()) return Next::kStay;
    Event& e = event();
    const uint16_t flag = begin ? kEventBeginLocal : kEventEndLocal;
    uint16_t minutes = begin ? e.begin : e.end;
    bool local = e.flags & flag;
    if (!ApplyTimeAnswer(text, &minutes, &local, zone_))
      return Refuse(begin ? "Invalid BEGIN time" : "Invalid END time");
    (begin ? e.begin : e.end) = minutes;
    e.flags = static_cast<uint16_t>(local ? (e.flags | flag) : (e.flags & ~flag));
    return Changed(Next::kRow);
  }
}

Next EventScreen::Priority() {
  Event& e = event();
  if (!e.HasPendingDays()) return Refuse("PRIORITY inapplicable");
  int key = AskKey("NFIE\r\x1b", "PRIORITY: N)ormal F)orced I)nformal E)xecNow(on/off): ");
  switch (key) {
    case 'N': case 'F': case 'I':
      e.flags &= static_cast<uint16_t>(~(kEventForced | kEventInformal));
      if (key == 'F') e.flags |= kEventForced;
      if (key == 'I') e.flags |= kEventInformal;
      return Changed(Next::kRow);
    case 'E':
      e.flags ^= kEventExecNow;
      return Changed(Next::kRow);
    default:
      return Next::kStay;
  }
}

Next EventScreen::CallDelay() {
  if (!event().Is(kTypeBehavior)) return Refuse("Call Delay inapplicable");
  long delay = 0;
  std::string prompt =
      StringPrintf("Outbound Call Delay: %d-%d (%d=Minimum): ", kMinCallDelay, kMaxCallDelay, kMinCallDelay);
  if (!AskNumber(prompt.c_str(), 2, &delay)) return Next::kStay;
  if (delay < kMinCallDelay || delay > kMaxCallDelay) {
    Message("Invalid Call Delay. Use %d-%d.", kMinCallDelay, kMaxCallDelay);
    return Next::kStay;
  }
  if (delay < 10) Message("WARNING: Delays < 10 may hinder inbound calls.");
  event().delay = static_cast<uint8_t>(delay);
  return Changed(Next::kRow);
}

Next EventScreen::ReturnCode() {
  Event& e = event();
  if (e.Is(kTypeMailer)) {
    StatusPrompt(con_, 0, "", "Mailer Mode (O=Vorn,L=Load): ");
    int key = UpperAscii(KeyGet(con_));
    StatusClear(con_);
    if (key == 'O' || key == 'L') {
      // O stores 0 and L stores 1; TypeColumns shows 1 as ExtLoad and 0 as VornInt.
      e.value = key == 'L' ? 1 : 0;
      return Changed(Next::kRow);
    }
    if (key < ' ' || key == 127) return Next::kStay;
    return Refuse("Bad Mailer Type");
  }
  long n = 0;
  if (e.Is(kTypeExit)) {
    if (!AskNumber(StringPrintf("Error Level (%d-%d): ", 6, 254).c_str(), 3, &n)) return Next::kStay;
    if (n < 6 || n > 254) {
      Message("Bad %s. Use %d-%d.", "ErrorLevel", 6, 254);
      return Next::kStay;
    }
    e.value = static_cast<uint8_t>(n);
    return Changed(Next::kRow);
  }
  if (!e.Is(kTypeBehavior)) return Refuse("Error Level inapplicable");
  int which = AskKey("EF\r\x1b", "E)rrorlevel  F)ileReq_TimeLimit  ESC=Quit: ");
  if (which == 'E') {
    if (!AskNumber(StringPrintf("Error Level Offset (0-%d): ", 254).c_str(), 3, &n)) return Next::kStay;
    if (n > 254) {
      Message("Bad %s. Use %d-%d.", "ErrLevOffset", 0, 254);
      return Next::kStay;
    }
    // For Behavior events, E sets value (the error level offset), and F sets the separate fr_limit
    // field.
    e.value = static_cast<uint8_t>(n);
    return Changed(Next::kRow);
  }
  if (which == 'F') {
    if (!AskNumber("FileReq Time Limit (0-255), 0=None: ", 3, &n)) return Next::kStay;
    if (n > 255) return Refuse("Bad FR Limit. Use 0-255.");
    e.fr_limit = static_cast<uint8_t>(n);
    return Changed(Next::kRow);
  }
  return Next::kStay;
}

Next EventScreen::PagingSeconds() {
  if (!event().Is(kTypeYell)) return Refuse("YellSecs inapplicable");
  long n = 0;
  if (!AskNumber("Paging Duration (secs): ", 3, &n)) return Next::kStay;
  if (n > 255) return Refuse("Bad Paging Duration. Use 0-255.");
  event().value = static_cast<uint8_t>(n);
  return Changed(Next::kRow);
}

Next EventScreen::LocalCost() {
  if (!event().Is(kTypeBehavior)) return Refuse("MAX LOCAL COST inapplicable");
  long n = 0;
  // An answer above 255 is dropped without a message, unlike the other number prompts.
  if (!AskNumber("Max cost to be local (cents): ", 3, &n) || n > 255) return Next::kStay;
  event().cost = static_cast<uint8_t>(n);
  return Changed(Next::kRow);
}

Next EventScreen::UserLimit(bool download) {
  if (!event().Is(kTypeUserLim))
    return Refuse(download ? "User KB adjust inapplicable" : "User session adjust inapplicable");
  // Download adjusts cost and session adjusts delay; both hold the percentage divided by 5.
  uint8_t& stored = download ? event().cost : event().delay;
  char answer[4];
  // The value is shown as a percentage, capped at 999 so that it fits the three digits of answer.
  std::snprintf(answer, sizeof answer, "%d", std::min(stored * 5, 999));
  const char* prompt = download ? "User DL limit percentage adjust (100=norm): "
                                : "User session limit percentage (100=norm): ";
  if (!AskField(prompt, answer, sizeof answer, "9") || answer[0] == 0) return Next::kStay;
  // The value is stored as percent * 20 / 100, truncated: 103 becomes 20 (100%), and 999 becomes
  // 199, which fits in a byte.
  stored = static_cast<uint8_t>(LeadingNumber(answer) * 20 / 100);
  return Changed(Next::kRow);
}

Next EventScreen::Note() {
  char answer[16];
  // The field starts with the current note, cut to the 15 characters the buffer holds.
  std::snprintf(answer, sizeof answer, "%s", event().NoteText().c_str());
  if (!AskField("Notes: ", answer, sizeof answer, "X")) return Next::kStay;
  event().SetNote(answer);
  return Changed(Next::kRow);
}

Next EventScreen::Insert() {
  if (count() >= kMaxEvents) return Refuse("No room for insertion.");
  // The default slot is the current one, or 0 with an empty list.
  const int here = count() == 0 ? 0 : current();
  char answer[4] = "";
  std::string prompt = StringPrintf("INSERT at what slot (0-%d), CR=%d, ESC=Quit: ", count(), here);
  if (!AskField(prompt.c_str(), answer, sizeof answer, "9")) return Next::kStay;
  const long slot = answer[0] ? LeadingNumber(answer) : here;
  if (slot < 0 || slot > count()) return Refuse("Invalid dest slot");
  // The new event keeps the other fields of what the slot held; an event appended at count()
  // starts from a default Event.
  const Event held = slot < count() ? sched_.events[slot] : Event{};
  sched_.events.insert(sched_.events.begin() + slot, InsertedEvent(held, call_delay()));
  return Changed(Next::kRows);
}

Next EventScreen::Copy() {
  if (count() >= kMaxEvents) return Refuse("No room for Copy.");
  const int here = current();
  char answer[4] = "";
  std::string prompt = StringPrintf("INSERT COPY of Event %d at which slot? (0-%d, CR=%d, ESC=Quit): ", here,
                                    count(), here);
  if (!AskField(prompt.c_str(), answer, sizeof answer, "9")) return Next::kStay;
  const long slot = answer[0] ? LeadingNumber(answer) : here;
  if (slot < 0 || slot > count()) return Refuse("Target out of range");
  // The event is copied by value before the insert, because inserting can move the vector's
  // storage and shift the source event.
  const Event copy = sched_.events[here];
  sched_.events.insert(sched_.events.begin() + slot, copy);
  return Changed(Next::kRows);
}

Next EventScreen::Delete() {
  if (AskKey("YN\r\x1b", "Delete event %d? [y/N]: ", current()) != 'Y') return Next::kStay;
  sched_.events.erase(sched_.events.begin() + current());
  return Changed(Next::kRows);
}

Next EventScreen::Sort() {
  if (count() == 0) return Next::kStay;
  // Sorting alone does not set changed_: Save sorts before writing, so the order by itself never
  // needs saving.
  SortSchedule(sched_.events, zone_);
  return Next::kRows;
}

Next EventScreen::Maintenance() {
  // The maintenance menu stays up for one key only; the main menu is restored before the chosen
  // command prompts.
  DrawMenu(kMaintMenu);
  ConGoto(con_, kStatusRow, 1);
  int key = UpperAscii(KeyGet(con_));
  DrawMenu(kMainMenu);
  switch (key) {
    case 'C': return Copy();
    case 'D': return Delete();
    case 'I': return Insert();
    case 'S': return Sort();
    default: return Next::kStay;
  }
}

Next EventScreen::Leave(Next how) {
  if (!changed_) return how;
  DrawMenu(kQuitMenu);
  ConGoto(con_, kStatusRow, 1);
  // R, CR and Escape resume editing, as does a failed check or a refused short-read question.
  int key = UpperAscii(KeyWait(con_, "RSA\r\x1b"));
  Next next = Next::kStay;
  if (key == 'A') next = how;
  if (key == 'S') {
    if (std::optional<std::string> fault = CheckSchedule(sched_.events)) {
      Message("Err: %s", fault->c_str());
    } else if (loaded_.short_read() &&
               AskKey("YN\r\x1b", "Only %d of %d events could be read.  Save without the rest? [y/N]: ",
                      loaded_.events_read, loaded_.announced) != 'Y') {
      // The operator keeps the damaged file as it is for now.
    } else {
      Save();
      next = how;  // the editor ends also after a failed save
    }
  }
  if (next == Next::kStay) DrawMenu(kMainMenu);
  return next;
}

bool EventScreen::Save() {
  SortSchedule(sched_.events, zone_);
  std::string error;
  if (SaveSchedule(s_.settings.drives, path_, sched_, &error)) return true;
  Message("%s", error.c_str());
  return false;
}

}  // namespace

// Each visit builds a new screen, so the page, cursor and changed_ start afresh; the result is
// always 0.
int EventManager(Session& session) { return EventScreen(session).Run(); }

}  // namespace ktal
