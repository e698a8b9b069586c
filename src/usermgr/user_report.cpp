// O)utput: a paged text report of the users that meet a condition, with a
// table of calls and minutes by access level when every user is listed.
#include <array>
#include <string>

#include "base/util_text.h"
#include "platform/dos_file.h"
#include "screen/bar_menu.h"
#include "screen/field_edit.h"
#include "screen/title_bar.h"
#include "usermgr/user_editor.h"
#include "usermgr/user_find.h"
#include "usermgr/user_report.h"

namespace ktal {

namespace {

// Lines per printed page, as counted by ReportPager::Room.
constexpr int kPageLines = 60;
constexpr const char* kNotice = "the Vorn host's user file, as it stood";

// Sum times ten over count, written truncated to one decimal.
std::string Average(int64_t sum, int64_t count, const char* format) {
  // Computed on sum*10 in 64 bits, then split into whole and tenth. For example, 25 over 4 gives
  // 62, shown as "6.2". Callers pass count only when it is nonzero.
  const int32_t a = static_cast<int32_t>(sum * 10 / count);
  return StringPrintf(format, static_cast<long>(a / 10), static_cast<long>(a % 10));
}

}  // namespace

// Every word is 14 characters, so the headings after it line up.
const char* SelectionWord(int letter) {
  switch (letter) {
    case 'C': return "Users with CWF";
    case 'K': return "Users w/KILL  ";
    case 'L': return "Users of Loc  ";
    case 'N': return "Users of Name ";
    case 'V': return "Users in View ";
    default: return "All User Recs ";
  }
}

// Calls are taken as 16 bits and day minutes as signed 16 bits. Zero values add to neither the
// counts nor the high and low. The first counted value seeds both high and low.
void LevelStats::Add(const UserRecord& r) {
  ++users;
  const uint16_t calls = static_cast<uint16_t>(r.Unsigned(uf::kCalls));
  total_calls += calls;
  if (calls != 0) {
    ++calls_count;
    if (calls_count == 1 || calls > high_calls) high_calls = calls;
    if (calls_count == 1 || calls < low_calls) low_calls = calls;
  }
  const int16_t mins = static_cast<int16_t>(r.Signed(uf::kDayMins));
  if (mins != 0) {
    ++mins_count;
    mins_sum += mins;
    if (mins_count == 1 || mins > high_mins) high_mins = mins;
    if (mins_count == 1 || mins < low_mins) low_mins = mins;
  }
}

// High and low come from the other side when this side has counted nothing yet, so merging into an
// empty total copies them unchanged.
void LevelStats::Merge(const LevelStats& o) {
  users += o.users;
  total_calls += o.total_calls;
  if (o.calls_count) {
    if (!calls_count || o.high_calls > high_calls) high_calls = o.high_calls;
    if (!calls_count || o.low_calls < low_calls) low_calls = o.low_calls;
    calls_count += o.calls_count;
  }
  if (o.mins_count) {
    if (!mins_count || o.high_mins > high_mins) high_mins = o.high_mins;
    if (!mins_count || o.low_mins < low_mins) low_mins = o.low_mins;
    mins_count += o.mins_count;
    mins_sum += o.mins_sum;
  }
}

// Dots keep the column widths when nothing was counted. The calls average is over users with a
// nonzero call count only.
std::string StatsColumns(const LevelStats& s) {
  std::string line = s.calls_count ? StringPrintf("%4d    ", s.high_calls) : "   .    ";
  line += s.calls_count ? StringPrintf("%4d    ", s.low_calls) : "   .    ";
  line += s.calls_count ? Average(s.total_calls, s.calls_count, "%4ld.%1ld    ") : "    .     ";
  line += s.mins_count ? StringPrintf("%3d    ", s.high_mins) : "  .    ";
  line += s.mins_count ? StringPrintf("%3d   ", s.low_mins) : "  .   ";
  line += s.mins_count ? Average(s.mins_sum, s.mins_count, "%3ld.%1ld\n") : "   . \n";
  return line;
}

// One row per access level, with levels that have no users shown as dots, then the totals of all
// levels merged. The text is 19 lines, and with the closing's 2 lines this makes the 21 that
// Report reserves.
std::string StatisticsTable(const std::array<LevelStats, 12>& levels) {
  std::string t =
      "\n                   Access Level Distribution and Statistics\n\n"
      "  Privilege Users  TotCalls HiCalls LoCalls  AvCalls  HiMns  LoMns  AvMns\n\n";
  LevelStats all;
  for (size_t i = 0; i < levels.size(); ++i) {
    const LevelStats& s = levels[i];
    all.Merge(s);
    if (s.users == 0) {
      t += StringPrintf("   %-8.8s     .        .      .       .        .       .      .      .\n",
                        kPrivLevels[i].name);
      continue;
    }
    t += StringPrintf("   %-8.8s  %4d   %6ld   ", kPrivLevels[i].name, s.users, static_cast<long>(s.total_calls));
    t += StatsColumns(s);
  }
  t += "   --------  ----   ------   ----    ----    ------    ---    ---   -----\n";
  t += StringPrintf("   Totals    %4d   %6ld   ", all.users, static_cast<long>(all.total_calls));
  t += StatsColumns(all);
  return t;
}

// The screen row's layout, plus the hour and minute of the last call and an uploads-per-call
// column. An unknown privilege shows as '?'.
std::string ReportLine(int n, const UserRecord& r, int cwf, int32_t today, const TimeZone& zone) {
  std::string line = StringPrintf("%4d%s", n, (r.UserFlags() & kUserKill) ? "*" : " ");
  line += StringPrintf("%-18.18s%s%-13.13s ", r.Name().c_str(), cwf ? "+" : " ", r.Text(uf::kCity).c_str());
  const int level = PrivIndex(r.Priv());
  line += level < 0 ? std::string("? ") : StringPrintf("%c ", PrivLetter(r.Priv()));
  if (ValidCallDate(r.LastCall(), zone)) {
    const CalendarTime t = LocalTime(r.LastCall(), zone);
    line += StringPrintf("%4d %02d%02d%02d %02d%02d ", today - LocalDayNumber(r.LastCall(), zone),
                         TwoDigitYear(t.year), t.month, t.day, t.hour, t.minute);
  } else {
    line += ".... ...... .... ";
  }
  const uint32_t calls = r.Unsigned(uf::kCalls);
  line += StringPrintf("%5u %5ld %5ld ", calls, static_cast<long>(r.Signed(uf::kUpKB)),
                       static_cast<long>(r.Signed(uf::kDownKB)));
  // Uploaded KB times ten over calls plus one, so a user with zero calls divides by 1. For
  // example, 500 KB over 9 calls gives 5000/10 = 500.
  const int32_t rate = static_cast<int32_t>(static_cast<int64_t>(r.Signed(uf::kUpKB)) * 10 /
                                            (static_cast<int64_t>(calls) + 1));
  // Capped at 9999 to fit the four-character column.
  line += rate <= 9999 ? StringPrintf("%4ld\n", static_cast<long>(rate)) : "9999\n";
  return line;
}

// Counts the lines when they fit on the page. Otherwise it starts a new page: a form feed (not
// before the first page), then the selection word opening the title line. The records heading adds
// 3 lines and the plain one adds 2.
void ReportPager::Room(int needed, bool records) {
  if (lines_ + needed <= kPageLines) {
    lines_ += needed;
    return;
  }
  if (page_ >= 1) text_ += '\f';
  ++page_;
  text_ += word_;
  if (records) {
    text_ += StringPrintf("   *(KILL)         %-4.4s User List          +(CWF)       Page %-4d\n",
                          kProgramName, page_);
    text_ += "Rec *User-Name.........+Location..... P Days Last Called Times UpLds DnLds Ul/C\n\n";
    lines_ = needed + 3;
  } else {
    text_ += StringPrintf("                   %-4.4s User List                       Page %-4d\n\n",
                          kProgramName, page_);
    lines_ = needed + 2;
  }
}

// The final form feed ejects the last page.
std::string ReportClosing() {
  return StringPrintf("\n     Produced with %s v%s - %s\f", kProgramName, kProgramVersion, kNotice);
}

// Puts CR before every LF for DOS line ends.
std::string DosText(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 40);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

void UserEditor::Report() {
  if (file_.Count() < 1) {
    StatusPrompt(con_, 1, "", "No users to list");
    return;
  }
  StatusPrompt(con_, 0, "", "~Output path or device: ");
  char path[50] = "";
  // At most 49 characters of the configured path are copied, so the zero-filled array keeps its
  // NUL.
  s_.settings.config.user_list.copy(path, sizeof path - 1);
  if (FieldEdit(con_, path, sizeof path, 0, "Y", "") < 0) return;
  std::string target = path;
  Trim(target);
  ListState list;
  list.letter = StatusPrompt(con_, 1, "NLKCAV\r", "~List N)ame L)oc K)ill C)wfs V)iew A)ll CR=End: ");
  if (list.letter == '\r') return;
  if ((list.letter == 'N' || list.letter == 'L') && !AskFragment(&list, 59)) return;
  // The report is written beside its place and renamed there when whole.
  const std::string work = target + ".$$$";
  auto out = DosWriteFile(s_.settings.drives, work, WriteFile::kReplace);
  if (!out) {
    StatusPrompt(con_, 1, "", "Can't open [%-.40s]", target.c_str());
    return;
  }
  const int remembered = current_;
  StatusPrompt(con_, 0, "", "~WRITING: ESC=Cancel.   Rec# ....");
  ReportPager pager(SelectionWord(list.letter));
  std::array<LevelStats, 12> levels{};
  const int32_t today = Context().today;
  UserRecord r;
  int cwf = 0;
  // ESC ends the scan early, but what was gathered is still finished and written.
  for (int n = 1; n <= file_.Count(); ++n) {
    if (EscapePressed()) break;
    // Every tenth record, four backspaces overwrite the "...." of the status line with the record
    // number.
    if (n % 10 == 0) ConPrintf(con_, "\b\b\b\b%-4d", n);
    if (!ListEligible(list, n, &r, &cwf)) continue;
    pager.Room(1, true);
    pager.Add(ReportLine(n, r, cwf, today, s_.settings.zone));
    const int level = PrivIndex(r.Priv());
    // Only records with a known privilege level enter the statistics.
    if (level >= 0) levels[static_cast<size_t>(level)].Add(r);
  }
  if (list.letter == 'A') {
    pager.Room(21, false);
    pager.Add(StatisticsTable(levels));
  } else {
    pager.Room(2, false);
  }
  pager.Add(ReportClosing());
  // Sync runs only after a good write.
  bool written = out->Write(DosText(pager.text())) && out->Sync();
  // Close always runs, even after a failed write, and its result still counts.
  written = out->Close() && written;
  if (!written || !DosReplace(s_.settings.drives, work, target)) {
    // On any failure the work file is removed and the message names the target.
    DosRemove(s_.settings.drives, work);
    StatusPrompt(con_, 1, "", "Can't write [%-.40s]", target.c_str());
  }
  StatusClear(con_);
  current_ = remembered;
  ReadRecord(current_);
  ShowRecord();
}

}  // namespace ktal
