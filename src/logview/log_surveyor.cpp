/*
 * Shows the host's log as a pageable, filtered and coloured list of its lines. Run clears the
 * screen and calls Compile, which opens the log and builds the LogIndex through CompileLog with an
 * Escape check and a progress bar, then makes a LogReader bounded at the size measured when the
 * log was opened. Key then acts on each key: paging keeps top_ and bottom_, the index positions of
 * the first and last drawn entries, and Back finds a new top by counting visible entries upwards
 * from bottom_. The include filter lives in the session settings, so it outlasts the screen;
 * Search sets it to all groups while it runs and then restores it.
 */
#include "logview/log_surveyor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "base/util_file.h"
#include "base/util_text.h"
#include "logview/log_index.h"
#include "logview/log_reader.h"
#include "platform/dos_path.h"
#include "platform/mapped_file.h"
#include "screen/bar_menu.h"
#include "screen/field_edit.h"
#include "screen/screen_result.h"
#include "screen/session_keys.h"
#include "screen/title_bar.h"

namespace ktal {

namespace {

constexpr int kFirstRow = 3;
constexpr int kPageRows = 19;
constexpr int kStatusRow = 24;
// Logs larger than this many bytes ask which tenth of the file to start compiling at.
constexpr int64_t kBigLog = 100'000;
constexpr int kBarCells = 50;

// Group filter bits.
constexpr uint32_t kUsr = 1, kNet = 2, kRun = 4, kMsc = 8, kAll = 15;

// Colour roles of the page, each a mono and a colour pair.
enum class Shade { kNormal, kFound, kUserStart, kNetStart, kRunStart, kUser, kUserSummary,
                   kNet, kNetSummary, kReceived, kSent, kFrame };
// Indexed by the Shade value, so the rows must stay in the enum's order.
constexpr ColourRole kShades[] = {
    {{7, 0}, {7, 0}},     // normal
    {{15, 0}, {14, 4}},   // contains the search text
    {{0, 7}, {0, 3}},     // a user session starts
    {{0, 7}, {0, 2}},     // a mail session starts
    {{0, 7}, {0, 7}},     // a host run starts
    {{7, 0}, {3, 0}},     // user session
    {{15, 0}, {11, 0}},   // user session, transfer summary
    {{7, 0}, {2, 0}},     // mail session
    {{15, 0}, {10, 0}},   // mail session, transfer summary
    {{15, 0}, {13, 0}},   // something received
    {{15, 0}, {14, 0}},   // something sent
    {{7, 0}, {3, 0}},     // the frame rows 2, 22 and 23
};

void Paint(Console& con, Shade shade) {
  const ColourRole& p = kShades[static_cast<int>(shade)];
  ConColorRole(con, p);
}

// A search match wins over everything; a start mark takes its group's start shade; in user and
// mail sessions received and sent come before the summary shade.
Shade ShadeOf(const LogEntry& e, bool found) {
  if (found) return Shade::kFound;
  if (e.mark == 'S') {
    if (e.group == 'U') return Shade::kUserStart;
    if (e.group == 'N') return Shade::kNetStart;
    if (e.group == 'R') return Shade::kRunStart;
  }
  if (e.group == 'U' || e.group == 'N') {
    if (e.mark == '<') return Shade::kReceived;
    if (e.mark == '>') return Shade::kSent;
    if (e.group == 'U') return e.mark == 'X' ? Shade::kUserSummary : Shade::kUser;
    return e.mark == 'X' ? Shade::kNetSummary : Shade::kNet;
  }
  return Shade::kNormal;
}

// Any group other than 'U', 'N' and 'R', including 0 for still unknown, counts as miscellaneous.
bool Visible(const LogEntry& e, uint32_t filter) {
  switch (e.group) {
    case 'U': return filter & kUsr;
    case 'N': return filter & kNet;
    case 'R': return filter & kRun;
    default: return filter & kMsc;
  }
}

// "Jn" for June and "Jl" for July, the first two letters of other months.
std::string MonthLetters(std::string_view month) {
  if (month == "Jun") return "Jn";
  if (month == "Jul") return "Jl";
  return std::string(month.substr(0, 2));
}

// A shown line: its number, then month, day, time and message condensed.
std::string ShownLine(size_t number, std::string_view text) {
  // A field past the end of a short line is empty instead of out of range, and an empty hour reads
  // as 0 through atoi.
  auto field = [&](size_t at, size_t len) {
    return at < text.size() ? std::string(text.substr(at, len)) : std::string();
  };
  char head[40];
  // For entry 42 and "* 05 Jan 14:03:07 ..." the head is "   42 Ja05 140307 ".
  std::snprintf(head, sizeof head, "%5zu %s%.2s %02d%.2s%.2s ", number, MonthLetters(field(5, 3)).c_str(),
                field(2, 2).c_str(), std::atoi(field(9, 2).c_str()), field(12, 2).c_str(),
                field(15, 2).c_str());
  std::string line = head;
  // At most 67 message characters from position 23; DrawPage still cuts the whole line to 80.
  if (text.size() > 23) line += text.substr(23, 67);
  return line;
}

class SurveyorScreen {
 public:
  explicit SurveyorScreen(Session& s) : s_(s), con_(s.con) {}
  ~SurveyorScreen() {
    if (file_ != nullptr) std::fclose(file_);
  }
  int Run();

 private:
  bool Compile();
  bool OpenLog(int64_t* size);
  void DrawFrame();
  void DrawIncludes();
  void DrawPage(size_t start);
  void Back(size_t n);
  void ShowEnd();
  bool Key(int key);
  void Includes();
  void Search();
  // A reference into the settings, so toggling it changes the stored filter.
  uint32_t& filter() { return s_.settings.config.log_include; }
  bool VisibleAt(size_t i) const { return Visible(index_.At(i), s_.settings.config.log_include); }
  bool Found(const std::string& text) const {
    return !search_.empty() && ContainsNoCase(text, search_);
  }

  Session& s_;
  Console& con_;
  std::FILE* file_ = nullptr;
  int64_t end_ = 0;
  LogIndex index_;
  std::unique_ptr<LogReader> reader_;
  size_t top_ = 0, bottom_ = 0;
  std::string search_;
};

bool SurveyorScreen::OpenLog(int64_t* size) {
  const std::string& path = s_.settings.paths.log_file;
  auto linux_path = s_.settings.drives.ToLinux(path);
  if (path.empty() || !linux_path || !FileExists(s_.settings.drives, path)) {
    StatusPrompt(con_, 1, "", "Can't find [%s]", path.c_str());
    return false;
  }
  file_ = DosOpen(s_.settings.drives, path, "rb");
  // The size comes from seeking to the end; Compile must seek back before reading.
  if (file_ == nullptr || fseeko(file_, 0, SEEK_END) != 0 || (*size = ftello(file_)) < 0) {
    StatusPrompt(con_, 1, "", "Can't OPEN logfile [%s]", path.c_str());
    return false;
  }
  return true;
}

bool SurveyorScreen::Compile() {
  int64_t size = 0;
  if (!OpenLog(&size)) return false;
  int64_t start = 0;
  if (size > kBigLog) {
    int k = StatusPrompt(con_, 1, "0123456789\r\x1b",
                         "~BigLog: Start at what 10th of the file (0-9), ESC=Quit: ");
    if (k < '0' || k > '9') return false;
    // With a 1,000,000-byte log and '3' the compile starts at 300,000, usually inside a line,
    // which CompileLog takes as partial.
    start = (k - '0') * size / 10;
  }
  const int64_t to_read = size - start;
  // Assumes 40 bytes a line: 4,000,000 bytes to read reserve 100,000 entries, 600,000 bytes of
  // index.
  const long estimate = static_cast<long>(to_read / 40);
  // Offsets at or past 2^40 do not fit in an entry's five offset bytes.
  if (size >= kLogOffsetLimit) {
    StatusPrompt(con_, 1, "", "No room for est'd %ld line index", estimate);
    return false;
  }
  try {
    index_.Reserve(static_cast<size_t>(estimate));
  } catch (const std::bad_alloc&) {
    StatusPrompt(con_, 1, "", "No room for est'd %ld line index", estimate);
    return false;
  }
  if (fseeko(file_, start, SEEK_SET) != 0) {
    StatusPrompt(con_, 1, "", "Can't OPEN logfile [%s]", s_.settings.paths.log_file.c_str());
    return false;
  }
  ConGoto(con_, 23, 1);
  ConColor(con_, 7, 0);
  ConPrintf(con_, "                %5ld lines (est)            Press {Esc} to Abort", estimate);
  ConClearEol(con_);
  ConGoto(con_, kStatusRow, 1);
  ConPuts(con_, "Compiling log: ");
  ConRepeat(con_, 176, kBarCells);
  ConClearEol(con_);
  int cells = 0;
  // Counts down so the buffered reader never reads past the size measured when opening, even if
  // the host keeps writing.
  int64_t remaining = to_read;
  LogCompileHooks hooks;
  // The bytes to read, mapped where the file allows it (read in place),
  // else read into a buffer.
  const auto mapping = MappedRange::Map(file_, start, to_read);
  if (mapping != nullptr) {
    hooks.next_piece = PiecesOf(mapping->bytes());
  } else {
    hooks.read = [&](char* buffer, size_t want) -> long {
      const size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(want), remaining));
      if (n == 0) return 0;
      const size_t got = std::fread(buffer, 1, n, file_);
      // fread giving 0 without an error is the end of the file, reported as 0.
      if (got == 0 && std::ferror(file_)) return -1;
      remaining -= static_cast<int64_t>(got);
      return static_cast<long>(got);
    };
  }
  // Drains all waiting keys; only Escape ends the compile, other keys are discarded.
  hooks.abort = [&] {
    while (KeyReady(con_))
      if (KeyGet(con_) == key::kEscape) return true;
    return false;
  };
  hooks.progress = [&](int64_t done) {
    // With 1,000,000 bytes to read and 300,000 done, 15 of the 50 cells are filled; cells are only
    // ever added.
    const int now = to_read > 0 ? static_cast<int>(done * kBarCells / to_read) : kBarCells;
    if (now <= cells) return;
    ConGoto(con_, kStatusRow, 16 + cells + 1);
    ConRepeat(con_, 178, now - cells);
    cells = now;
  };
  LogCompileResult result = CompileLog(start, hooks, &index_);
  // A log cut shorter while it was read in place read as zero bytes where
  // it lost its pages: the index does not hold its lines.
  if (result == LogCompileResult::kOk && mapping != nullptr && mapping->cut())
    result = LogCompileResult::kReadError;
  StatusClear(con_);
  switch (result) {
    case LogCompileResult::kOk: break;
    case LogCompileResult::kAborted: return false;
    case LogCompileResult::kReadError:
      StatusPrompt(con_, 1, "", "Can't read logfile [%s]", s_.settings.paths.log_file.c_str());
      return false;
    case LogCompileResult::kNoMemory:
    // Both are reported as more lines than the estimate.
    case LogCompileResult::kTooBig:
      StatusPrompt(con_, 1, "", "More than the %u expected lines.", static_cast<unsigned>(estimate));
      return false;
  }
  // end_ is the whole file's size even when the compile started later, so the reader may reach any
  // compiled offset.
  end_ = size;
  reader_ = std::make_unique<LogReader>(file_, end_);
  return true;
}

void SurveyorScreen::DrawIncludes() {
  ConGoto(con_, 2, 1);
  Paint(con_, Shade::kFrame);
  const uint32_t f = filter();
  ConPrintf(con_, "%-79s", " Includes: ");
  ConGoto(con_, 2, 12);
  ConPrintf(con_, "%3s %3s %3s %3s", f & kUsr ? "Usr" : "...", f & kNet ? "Net" : "...",
            f & kRun ? "Run" : "...", f & kMsc ? "Msc" : "...");
}

void SurveyorScreen::DrawFrame() {
  ConColor(con_, 7, 0);
  ConClear(con_);
  TitleBar(con_, "LogViewer");
  DrawIncludes();
  Paint(con_, Shade::kFrame);
  ConGoto(con_, 22, 1);
  ConPuts(con_, " TotLins  \xB3   Up Dwn Hom End   \xB3                                               ");
  ConGoto(con_, 23, 1);
  ConPrintf(con_, "  %5ld   \xB3    -  +   1   0    \xB3   I)ncludes  Q)End/Menu    \\)End/DOS   ?)Help ",
            static_cast<long>(index_.size()));
  ConColor(con_, 7, 0);
}

// Draws from the first visible entry at or after start; when there is none the page is left as it
// was and top_ and bottom_ keep their values.
void SurveyorScreen::DrawPage(size_t start) {
  size_t i = start;
  while (i < index_.size() && !VisibleAt(i)) ++i;
  if (i >= index_.size()) return;
  for (int row = kFirstRow; row < kFirstRow + kPageRows; ++row) {
    ConGoto(con_, row, 1);
    ConColor(con_, 7, 0);
    ConClearEol(con_);
  }
  top_ = i;
  int shown = 0;
  std::string text;
  for (; i < index_.size() && shown < kPageRows; ++i) {
    const LogEntry e = index_.At(i);
    if (!Visible(e, filter())) continue;
    if (!reader_->Line(e.offset, false, &text)) {
      StatusPrompt(con_, 1, "", "Err: Fseek(%ld), Item %d", static_cast<long>(e.offset), static_cast<int>(i));
      return;
    }
    ConGoto(con_, kFirstRow + shown, 1);
    Paint(con_, ShadeOf(e, Found(text)));
    // Numbers are index positions plus one, so they count hidden entries too.
    const std::string line = ShownLine(i + 1, text);
    ConPuts(con_, line.substr(0, 80).c_str());
    bottom_ = i;
    ++shown;
  }
  ConColor(con_, 7, 0);
}

// Makes the page whose top lies n visible entries above bottom_, or the first visible entry when
// fewer exist; with all visible, bottom_ 100 and n 18 the page is 82 to 100. Nothing is drawn when
// that top is already top_.
void SurveyorScreen::Back(size_t n) {
  size_t i = bottom_, counted = 0, first_visible = index_.size();
  for (size_t k = 0; k < index_.size(); ++k)
    if (VisibleAt(k)) {
      first_visible = k;
      break;
    }
  while (counted < n && i > 0) {
    --i;
    if (VisibleAt(i)) ++counted;
  }
  const size_t top = counted == n ? i : first_visible;
  if (top < index_.size() && top != top_) DrawPage(top);
}

void SurveyorScreen::ShowEnd() {
  bottom_ = index_.size() - 1;
  // With bottom_ the last entry, Back(18) puts it on the last of the 19 rows.
  top_ = index_.size();  // so the page is always drawn
  Back(kPageRows - 1);
}

void SurveyorScreen::Includes() {
  for (;;) {
    // U, N, R and M toggle one bit each, '+' sets all four, CR or Escape ends.
    int k = StatusPrompt(con_, 1, "UNRM+\r\x1b", "~Include Groups:  U)sr N)et R)un M)sc +)All CR=Quit: ");
    switch (k) {
      case 'U': filter() ^= kUsr; break;
      case 'N': filter() ^= kNet; break;
      case 'R': filter() ^= kRun; break;
      case 'M': filter() ^= kMsc; break;
      case '+': filter() |= kAll; break;
      default: return;
    }
    DrawIncludes();
  }
}

void SurveyorScreen::Search() {
  // Up to 16 characters and the terminating NUL.
  char text[17] = "";
  StatusPrompt(con_, 0, "", "Log text to find: ");
  const int edited = FieldEdit(con_, text, sizeof text, 0, "", "");
  StatusClear(con_);
  if (edited == -key::kEscape) return;
  search_ = text;
  Trim(search_);
  const uint32_t saved = filter();
  const size_t bottom_before = bottom_;
  // All groups, so a match is found even where the filter hides it.
  filter() = kAll;
  DrawIncludes();
  StatusPrompt(con_, 0, "", "Seeking [%s], ESC=Quit", search_.c_str());
  bool found_any = false;
  std::string line;
  // Walks from the last line upwards; backward reads let each cached block serve the lines above.
  for (size_t i = index_.size(); i-- > 0;) {
    if (KeyReady(con_) && KeyGet(con_) == key::kEscape) break;
    if (!reader_->Line(index_.At(i).offset, true, &line) || !ContainsNoCase(line, search_)) continue;
    found_any = true;
    // Puts the match ninth below the top, about mid-page, with the lines before it shown.
    DrawPage(i >= 9 ? i - 9 : 0);
    const int k = StatusPrompt(con_, 1, "Q\r\x1b", "~Found:  CR=Prev  Q)uit: ");
    if (k != '\r') break;
    if (top_ == 0) break;
    // The loop's decrement then continues at top_ - 1, so matches already on the page are not
    // shown again.
    i = top_;  // the loop goes on with the line above the page
    StatusPrompt(con_, 0, "", "Seeking [%s], ESC=Quit", search_.c_str());
  }
  StatusClear(con_);
  if (!found_any) {
    StatusPrompt(con_, 1, "", "\"%s\" not found. Sorry!", search_.c_str());
    bottom_ = bottom_before;
    top_ = index_.size();
    Back(2 * kPageRows);
  }
  filter() = saved;
  DrawIncludes();
}

// Acts on one key; false when the Surveyor ends.
bool SurveyorScreen::Key(int key) {
  switch (key) {
    case key::kPgDn:
      if (bottom_ + 1 < index_.size()) DrawPage(bottom_ + 1);
      break;
    // Makes the next visible entry the bottom, then draws the page ending at it.
    case key::kDown: case key::kRight: case '+':
      for (size_t i = bottom_ + 1; i < index_.size(); ++i)
        if (VisibleAt(i)) {
          bottom_ = i;
          Back(kPageRows - 1);
          break;
        }
      break;
    // Counting 19 visible entries up from bottom_ gives a top one above the current one: page 82
    // to 100 becomes 81 to 99.
    case key::kUp: case key::kLeft: case '-': Back(kPageRows); break;
    // From bottom_ 100, 37 up gives top 63, a full page above top 82.
    case key::kPgUp: Back(2 * kPageRows - 1); break;
    case key::kHome: case '1':
      for (size_t i = 0; i < index_.size(); ++i)
        if (VisibleAt(i)) {
          if (i != top_) DrawPage(i);
          break;
        }
      break;
    case key::kEnd: case '0': ShowEnd(); break;
    case 'I': Includes(); break;
    case 'F': Search(); break;
    case '?':
      SessionHelp(s_, "LogMgrHelp", "LMGR", 1, 1, 24, 79);
      DrawFrame();
      DrawPage(top_);
      break;
    case 'Q': case key::kEscape: return false;
    case '\\':
      // Leaves with 'L' as the startup entry; every other way out leaves the 0 that Run set.
      s_.settings.startup.direct_entry = 'L';
      return false;
  }
  return true;
}

int SurveyorScreen::Run() {
  s_.settings.startup.direct_entry = 0;
  con_.status_row = kStatusRow;
  con_.status_col = 1;
  ConColor(con_, 7, 0);
  ConClear(con_);
  TitleBar(con_, "LogViewer");
  // The screen has been drawn over either way, so failure also reports kScreenChanged.
  if (!Compile()) return kScreenChanged;
  DrawFrame();
  if (!index_.empty()) ShowEnd();
  // The keys the loop waits for, ended by 0.
  static const char kKeys[] = {'I', 'F', 'Q', '?', '\\', '0', '1', '+', '-', key::kEscape,
                               key::kUp, key::kDown, key::kLeft, key::kRight, key::kPgUp,
                               key::kPgDn, key::kHome, key::kEnd, 0};
  for (;;) {
    ConGoto(con_, kStatusRow, 1);
    if (!Key(KeyWait(con_, kKeys))) break;
  }
  return kScreenChanged;
}

}  // namespace

int LogSurveyor(Session& session) {
  SurveyorScreen screen(session);
  return screen.Run();
}

}  // namespace ktal
