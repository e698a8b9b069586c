/*
 * Shows the Call Status screen, with one row per task that has a LASTUS*.DAT file in the system
 * directory. Each row shows the caller, speed, privilege, logon time and minutes, refreshed every
 * few seconds until a key leaves. Run loops over DrawFrame, DrawClock, DrawTasks and Wait; Wait
 * decides whether to repaint only the clock and rows, redraw the whole screen or leave. While the
 * screen runs it takes the ring watch over from the console and may beep or end the program on a
 * ring. TaskRowText formats one task row and sits outside the screen class.
 */
#include "callstatus/call_status.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/util_file.h"
#include "base/util_text.h"
#include "base/util_time.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "screen/bar_menu.h"
#include "screen/session_keys.h"
#include "screen/title_bar.h"
#include "users/user_record.h"

namespace ktal {
namespace {

constexpr int kFirstTaskRow = 4;
constexpr int kTaskRows = 18;  // rows 4 to 21
constexpr int kKeysRow = 23;
constexpr int kMessageRow = 24;
constexpr int kRingModeCol = 75;
constexpr int kIdleHundredths = 5;  // between two looks at the keyboard and the ring line

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
// Indexed by ring_mode_. Each name is four characters wide, so a shorter name fully overwrites a
// longer one.
constexpr const char* kRingModeNames[] = {"Off ", "Beep", "EXIT"};

constexpr ColourPair kPlainMono{7, 0}, kPlainColour{3, 0};
constexpr ColourPair kHotMono{15, 0}, kHotColour{14, 0};
constexpr ColourPair kActiveMono{15, 0}, kActiveColour{10, 0};
constexpr ColourPair kRowMono{7, 0}, kRowColour{7, 0};
constexpr ColourPair kRingMono{15, 0}, kRingColour{12, 0};

// The keys line: "~" shows as a blank; the letter before ")" and the word
// before "_" are highlighted.
void PutKeysTemplate(Console& con, std::string_view text) {
  bool shown_hot = false, first = true;
  for (size_t i = 0; i < text.size(); ++i) {
    // Finds the run from this character to the next blank, '~', '_' or ')'. The character is hot
    // when that run ends at '_' and it is not '_' itself, or when ')' follows it directly. So Q in
    // "Q_End" and R in "R)ingMode" are hot.
    size_t end = i;
    while (end < text.size() && text[end] != ' ' && text[end] != '~' && text[end] != '_' && text[end] != ')') ++end;
    bool hot = (end < text.size() && text[end] == '_' && text[i] != '_') ||
               (i + 1 < text.size() && text[i + 1] == ')');
    // The colour is set before the first character and afterwards only when hotness changes.
    if (first || hot != shown_hot) ConColorPick(con, hot ? kHotMono : kPlainMono, hot ? kHotColour : kPlainColour);
    first = false;
    shown_hot = hot;
    ConPutc(con, text[i] == '~' ? ' ' : static_cast<unsigned char>(text[i]));
  }
}

// Keeps table indexes and printed fields in range when a stored date field is out of range.
int Clamp(int value, int low, int high) { return std::clamp(value, low, high); }

class CallStatusScreen {
 public:
  explicit CallStatusScreen(Session& s) : s_(s), con_(s.con) {}
  int Run();

 private:
  enum class Next { kRefresh, kRedraw, kLeave, kExit };
  void DrawFrame();
  void DrawClock();
  void DrawTasks();
  void DrawRingMode();
  std::vector<int> FindTasks();
  Next Wait();
  bool InputGone() const;
  void Ring();

  // Adds a backslash unless the directory already ends in a separator or a drive colon, so file
  // names can be appended. An empty directory stays empty.
  std::string SystemDir() const {
    std::string dir = s_.settings.paths.system_dir;
    if (!dir.empty() && dir.back() != '\\' && dir.back() != '/' && dir.back() != ':') dir += '\\';
    return dir;
  }
  int Interval() const {
    // The remote delay applies whenever the console mode has kRemO.
    return (con_.mode & kRemO) ? s_.settings.config.csdelay_remote : s_.settings.config.csdelay_local;
  }

  Session& s_;
  Console& con_;
  int ring_mode_ = 0;  // 0 Off, 1 Beep, 2 EXIT
  // -1 matches no mode, so the next DrawRingMode always draws.
  int shown_ring_mode_ = -1;
};

int CallStatusScreen::Run() {
  con_.status_row = kMessageRow;
  con_.status_col = 1;
  s_.settings.startup.direct_entry = 0;  // whatever happens, the main menu is next
  // The screen starts in the ring-watch mode chosen at start-up.
  ring_mode_ = s_.settings.startup.ring_watch;
  // Call Status watches the ring line itself while it runs.
  const int saved_ring_mode = con_.ring_mode;
  con_.ring_mode = 0;
  // Puts the console's ring mode back on every way out of Run, an exception included.
  struct Restore {
    Console& con;
    int mode;
    ~Restore() { con.ring_mode = mode; }
  } restore{con_, saved_ring_mode};

  // The first pass draws the whole frame; kRefresh later repaints only the clock and the rows.
  Next next = Next::kRedraw;
  while (next == Next::kRefresh || next == Next::kRedraw) {
    if (next == Next::kRedraw) DrawFrame();
    DrawClock();
    DrawTasks();
    next = Wait();
  }
  // Only '\' sets direct_entry to 'C'; Q, Esc and ended input leave it 0.
  if (next == Next::kExit) s_.settings.startup.direct_entry = 'C';
  return 0;
}

// --- drawing -------------------------------------------------------------

void CallStatusScreen::DrawFrame() {
  ConColor(con_, 7, 0);
  ConClear(con_);
  TitleBar(con_, "CallStats");
  ConGoto(con_, 2, 1);
  SetRoleColour(con_, ScreenRole::kHeading);
  ConPuts(con_, "Tsk A Speed Caller: Location ................ Priv LogonDatTim Gvn Use Rem #Cal\n\n");
  ConGoto(con_, kKeysRow, 1);
  PutKeysTemplate(con_, " Refresh=xxx  ~ENTER_Refresh   Q_End:Menu  \\_End:DOS   ?_Help   R)ingMode:xxxx ");
  ConColorPick(con_, kHotMono, kHotColour);
  // Column 10 is where the first "xxx" of the template sits, so an interval of 5 overwrites it
  // with "05s".
  ConGoto(con_, kKeysRow, 10);
  ConPrintf(con_, "%02ds", Interval());
  // Forgets the shown mode so the cleared screen gets the ring name again.
  shown_ring_mode_ = -1;
  DrawRingMode();
  ConColor(con_, 7, 0);
}

void CallStatusScreen::DrawClock() {
  CalendarTime now = LocalTime(NowSeconds(s_.clock, s_.settings.zone), s_.settings.zone);
  SetRoleColour(con_, ScreenRole::kHeading);
  ConGoto(con_, 1, 16);
  // Clamp keeps a bad month from indexing past the table; 2026-03-07 shows as 26-Mar-07.
  ConPrintf(con_, "%02d-%-3s-%02d", TwoDigitYear(now.year), kMonths[Clamp(now.month, 1, 12) - 1], now.day);
  ConGoto(con_, 1, 54);
  ConPrintf(con_, "%-3s %02d:%02d", kWeekdays[Clamp(now.weekday, 0, 6)], now.hour, now.minute);
  ConColor(con_, 7, 0);
}

void CallStatusScreen::DrawRingMode() {
  // Wait calls this on every pass, so it draws only when the mode changed.
  if (ring_mode_ == shown_ring_mode_) return;
  ConGoto(con_, kKeysRow, kRingModeCol);
  ConColorPick(con_, kHotMono, kHotColour);
  ConPuts(con_, kRingModeNames[Clamp(ring_mode_, 0, 2)]);
  ConColor(con_, 7, 0);
  shown_ring_mode_ = ring_mode_;
}

// The task numbers of the LASTUS files, in order, at most one screen of them.
std::vector<int> CallStatusScreen::FindTasks() {
  std::vector<int> tasks;
  DosFind find;
  if (find.First(s_.settings.drives, SystemDir() + "LASTUS*.DAT", 0)) {
    do {
      // Names that give a negative task number are skipped, and a task number is kept only once.
      int task = TaskOfFileName(find.Entry().name);
      if (task >= 0 && std::find(tasks.begin(), tasks.end(), task) == tasks.end()) tasks.push_back(task);
    } while (find.Next());
  }
  std::sort(tasks.begin(), tasks.end());
  // The list is sorted before it is cut, so the lowest 18 task numbers are shown.
  if (tasks.size() > static_cast<size_t>(kTaskRows)) tasks.resize(kTaskRows);
  return tasks;
}

void CallStatusScreen::DrawTasks() {
  const std::vector<int> tasks = FindTasks();
  const DosDrives& drives = s_.settings.drives;
  const int32_t now = NowSeconds(s_.clock, s_.settings.zone);
  // Every row is cleared and rewritten on each pass, so rows of tasks that have gone are blanked.
  for (int i = 0; i < kTaskRows; ++i) {
    const int row = kFirstTaskRow + i;
    ConGoto(con_, row, 1);
    ConColorPick(con_, kRowMono, kRowColour);
    ConClearEol(con_);
    if (i >= static_cast<int>(tasks.size())) {
      if (i == 0) ConPuts(con_, "    No Activity Files Detected (unusual)");
      continue;
    }
    const int task = tasks[i];
    ConPrintf(con_, "%3d ", task);
    const std::string path = SystemDir() + LastCallerFileName(task);
    auto linux_path = drives.ToLinux(path);
    // A task whose file vanished after the search shows only its number.
    if (!linux_path || !PathExists(*linux_path)) continue;
    std::string bytes;
    if (!ReadFileBytes(*linux_path, &bytes, kTaskFileSize)) {
      // The path goes through ShownText so control bytes in a directory name cannot drive the
      // terminal.
      ConPrintf(con_, "Open Err [%s], Skipping.", ShownText(path).c_str());
      continue;
    }
    TaskCaller caller;
    if (!ParseTaskFile(bytes, &caller)) {
      ConPrintf(con_, "Read Err [%s], Skipping.", ShownText(path).c_str());
      continue;
    }
    // A task counts as active when its active file exists in the system directory.
    const bool active = FileExists(drives, SystemDir() + ActiveFileName(task));
    const std::string text = TaskRowText(caller, active, now, s_.settings.zone);
    if (active) ConColorPick(con_, kActiveMono, kActiveColour);
    // Only the leading A or - takes the active colour.
    ConPutc(con_, text[0]);
    ConColorPick(con_, kRowMono, kRowColour);
    ConPuts(con_, text.c_str() + 1);
  }
  ConColor(con_, 7, 0);
  ConGoto(con_, kMessageRow, 1);
}

// --- waiting -------------------------------------------------------------

// True when scripted local input has ended and nothing else can give a key
// (the program is being driven by a pipe or a test): Call Status then leaves
// instead of refreshing for ever.
bool CallStatusScreen::InputGone() const {
  return (con_.mode & kLocI) && con_.term->InputEnded() && !(con_.mode & kRemI) && !con_.macro.playing;
}

CallStatusScreen::Next CallStatusScreen::Wait() {
  // The due time is in whole clock seconds, with Interval added as seconds.
  const int64_t due = s_.clock.NowSeconds() + Interval();
  for (;;) {
    if (KeyReady(con_)) {
      // Keys are upper-cased, so q and r work too.
      switch (UpperAscii(KeyGet(con_))) {
        case '\r': return Next::kRefresh;
        case 'Q': case key::kEscape: return Next::kLeave;
        case '\\': return Next::kExit;
        case '?':
          // Help covers the task rows, so the whole frame is redrawn afterwards.
          SessionHelp(s_, "Callers", "CallStat", kFirstTaskRow, 1, kFirstTaskRow + kTaskRows - 1, 80);
          return Next::kRedraw;
        case 'R':
          // R does nothing when no ring watch was chosen at start-up; otherwise it cycles Off,
          // Beep, EXIT.
          if (s_.settings.startup.ring_watch != kRingNone) ring_mode_ = (ring_mode_ + 1) % 3;
          break;
        default: break;
      }
    } else if (InputGone()) {
      return Next::kLeave;
    }
    DrawRingMode();
    // The ring line is polled only while a mode is on and a ring port exists.
    if (ring_mode_ != 0 && con_.ring_port && (con_.ring_port->Status() & kPortRing)) Ring();
    if (s_.clock.NowSeconds() >= due) return Next::kRefresh;
    ConFlush(con_);
    // Sleeping between passes keeps the loop from spinning.
    s_.clock.SleepHundredths(kIdleHundredths);
  }
}

void CallStatusScreen::Ring() {
  // Flashes the message three times, with a bell (7) each time.
  for (int i = 0; i < 3; ++i) {
    ConGoto(con_, kMessageRow, 1);
    ConColorPick(con_, kRingMono, kRingColour);
    ConPuts(con_, "(( RING ))");
    ConPutc(con_, 7);
    ConColor(con_, 7, 0);
    ConFlush(con_);
    Delay(con_, 33);
    StatusClear(con_);
    ConFlush(con_);
    Delay(con_, 33);
  }
  // In EXIT mode the alert ends in Terminate with 100; in Beep mode the wait carries on.
  if (ring_mode_ == kRingExit) Terminate(100);
}

}  // namespace

std::string TaskRowText(const TaskCaller& caller, bool active, int32_t now, const TimeZone& zone) {
  const UserRecord& u = caller.user;
  std::string out = active ? "A" : "-";
  // Speed 0 marks a local caller.
  out += caller.speed == 0 ? std::string(" local") : StringPrintf(" %5u", caller.speed);
  const std::string who = ShownText(u.Name() + ": " + u.Text(uf::kCity));
  // The logon time is the end of the caller's time less the minutes given: an end at 12:30 with 60
  // given shows logon 11:30.
  const CalendarTime logon = LocalTime(caller.ends - static_cast<int32_t>(caller.given) * 60, zone);
  // Name and city are cut to 33 columns and the privilege name to 4.
  out += StringPrintf(" %-33.33s %-4.4s %02d%02d%02d %02d%02d%4u", who.c_str(), PrivName(u.Priv()),
                      TwoDigitYear(logon.year), Clamp(logon.month, 1, 12), Clamp(logon.day, 0, 31),
                      Clamp(logon.hour, 0, 23), Clamp(logon.minute, 0, 59), caller.given);
  if (active) {
    // Minutes left, rounded toward zero and held to 0..9999. Used is given less left, so 60 given
    // and 15 left shows 45 used.
    const int64_t left = (static_cast<int64_t>(caller.ends) - now) / 60;
    const int remaining = static_cast<int>(std::clamp<int64_t>(left, 0, 9999));
    const int used = Clamp(static_cast<int>(caller.given) - remaining, 0, 9999);
    out += StringPrintf("%4d%4d", used, remaining);
  } else {
    // Inactive tasks show dots under Use and Rem.
    out += " ... ...";
  }
  out += StringPrintf("%5u", static_cast<unsigned>(u.Unsigned(uf::kCalls)));
  return out;
}

// Always returns 0; whether to leave to DOS is passed in settings.startup.direct_entry.
int CallStatus(Session& session) { return CallStatusScreen(session).Run(); }

}  // namespace ktal
