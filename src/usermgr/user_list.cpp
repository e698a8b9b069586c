// L)ist: a full-screen table of the users that meet a condition, twenty to
// a page, with paging, jumps to a record number and back to the editor.
#include <algorithm>
#include <string>
#include <vector>

#include "base/util_text.h"
#include "screen/bar_menu.h"
#include "screen/field_edit.h"
#include "screen/title_bar.h"
#include "usermgr/user_editor.h"
#include "usermgr/user_find.h"
#include "usermgr/user_report.h"

namespace ktal {

namespace {

// First screen row of the table; ListHeading fills rows 1 and 2 with the title bar and the column
// titles.
constexpr int kListTop = 3;
// Rows per page, which is also how many records End and PgUp count back through BackEligible.
constexpr int kListRows = 20;

// Colour roles of the table: the heading bar, the hot '*' and '+' in it, plain rows, the matched
// fragment, the kill mark, and the CWF mark for a new or a seen welcome file.
constexpr ColourRole kHeading{{15, 0}, {14, 1}};
constexpr ColourRole kHot{{15, 0}, {12, 1}};
constexpr ColourRole kRow{{7, 0}, {7, 0}};
constexpr ColourRole kFragment{{15, 0}, {14, 0}};
constexpr ColourRole kKill{{15, 0}, {12, 0}};
constexpr ColourRole kCwfNew{{15, 0}, {14, 0}};
constexpr ColourRole kCwfSeen{{7, 0}, {10, 0}};


}  // namespace

// Reads record n (1-based, so file slot n-1) and fails when the read does, so unreadable records
// are skipped. The CWF state is filled in before the test so that every row can show it, not only
// rows of a C list. N matches the fragment anywhere in the name, ignoring case. L needs the city
// to begin with it. Any other letter (A) takes every readable record.
bool UserEditor::ListEligible(const ListState& list, int n, UserRecord* record, int* cwf) {
  if (file_.Read(n - 1, record) != 0) return false;
  *cwf = cwf_.StateOf(n, record->LastCall());
  switch (list.letter) {
    case 'C': return *cwf != 0;
    case 'K': return (record->UserFlags() & kUserKill) != 0;
    case 'N': return FindNoCase(record->Name(), list.fragment) >= 0;
    case 'L': return FindNoCase(record->Text(uf::kCity), list.fragment) == 0;
    case 'V': return InView(n, *record, *cwf);
    default: return true;
  }
}

// Writes one row in fixed widths (record number, kill mark, name, CWF mark, city, privilege, keys,
// call dates, counts, expiry), so every row lines up under ListHeading's column titles.
void UserEditor::ListRow(const ListState& list, int row, int n, const UserRecord& r, int cwf) {
  ConGoto(con_, row, 1);
  ConColorRole(con_, kRow);
  ConPrintf(con_, "%4d", n);
  if (r.UserFlags() & kUserKill) {
    ConColorRole(con_, kKill);
    ConPutc(con_, '*');
    ConColorRole(con_, kRow);
  } else {
    ConPutc(con_, ' ');
  }
  // Padded and cut to 18 characters, so name[i] is valid for every i in the loop below.
  const std::string name = StringPrintf("%-18.18s", ShownText(r.Name()).c_str());
  // The fragment is searched for again in the shown 18 characters. A match that lies past the cut
  // is not found, and the name is then shown unhighlighted.
  const int at = list.letter == 'N' ? FindNoCase(name, list.fragment) : -1;
  for (int i = 0; i < 18; ++i) {
    const bool hot = at >= 0 && i >= at && i < at + static_cast<int>(list.fragment.size());
    if (hot && i == at) ConColorRole(con_, kFragment);
    if (!hot && at >= 0 && i == at + static_cast<int>(list.fragment.size())) ConColorRole(con_, kRow);
    ConPutc(con_, static_cast<unsigned char>(name[i]));
  }
  ConColorRole(con_, kRow);
  if (cwf) {
    // cwf is 2 for a welcome file already seen and 1 for one written since the last call.
    ConColorRole(con_, cwf == 2 ? kCwfSeen : kCwfNew);
    ConPutc(con_, '+');
    ConColorRole(con_, kRow);
  } else {
    ConPutc(con_, ' ');
  }
  // 13 characters of city plus a space, so the loop below writes exactly 14.
  const std::string city = StringPrintf("%-13.13s ", ShownText(r.Text(uf::kCity)).c_str());
  // An L match is always at the start, so the first `lead` characters are highlighted. For
  // example, "NEW" lights characters 0-2 and switches back at i == 3.
  const int lead = list.letter == 'L' ? static_cast<int>(list.fragment.size()) : 0;
  if (lead) ConColorRole(con_, kFragment);
  for (int i = 0; i < 14; ++i) {
    if (lead && i == lead) ConColorRole(con_, kRow);
    ConPutc(con_, static_cast<unsigned char>(city[i]));
  }
  ConColorRole(con_, kRow);
  ConPrintf(con_, "%c %-.4s", PrivLetter(r.Priv()), FlagLetters(1, r.Keys()).c_str());
  const TimeZone& zone = s_.settings.zone;
  // Dates that are not valid calls are shown as dots of the same width, so the later columns stay
  // in place.
  if (ValidCallDate(r.LastCall(), zone)) {
    const CalendarTime t = LocalTime(r.LastCall(), zone);
    // Days since the last call, then the date as YYMMDD. For example, today 19000 and a last call
    // on local day 18990 give "  10".
    ConPrintf(con_, "%4d %02d%02d%02d ", Context().today - LocalDayNumber(r.LastCall(), zone),
              TwoDigitYear(t.year), t.month, t.day);
  } else {
    ConPuts(con_, ".... ...... ");
  }
  ConPrintf(con_, "%4u %5ld %5ld ", r.Unsigned(uf::kCalls), static_cast<long>(r.Signed(uf::kUpKB)),
            static_cast<long>(r.Signed(uf::kDownKB)));
  // Days left are taken from the expiry stamp minus the stamp of today's midnight, in 64 bits. For
  // example, an expiry of (today+30)*86400 shows "  30Dy". A past expiry comes out negative.
  if (r.ExpFlags() & kExpByDate) {
    ConPrintf(con_, "%4ldDy",
              static_cast<long>((static_cast<int64_t>(r.ExpDate()) - int64_t{Context().today} * 86400) / 86400));
  } else if (r.ExpFlags() & kExpByMins) {
    ConPrintf(con_, "%4ldMn", static_cast<long>(r.Signed(uf::kMinsCredit)) - r.Signed(uf::kMinsDebit));
  } else {
    ConPuts(con_, "......");
  }
  // Clears the rest of the line, so a shorter row leaves nothing of the one it replaced.
  ConClearEol(con_);
  ConColor(con_, 7, 0);
}

// Clears the whole screen and draws the two heading rows, with the selection word first.
void UserEditor::ListHeading(const ListState& list) {
  ConColor(con_, 7, 0);
  ConClear(con_);
  ConGoto(con_, 1, 1);
  ConColorRole(con_, kHeading);
  ConPrintf(con_, "%s   ", SelectionWord(list.letter));
  ConColorRole(con_, kHot);
  ConPutc(con_, '*');
  ConColorRole(con_, kHeading);
  ConPrintf(con_, "=Kill       %-4.4s Full-Screen User List    ", kProgramName);
  ConColorRole(con_, kHot);
  ConPutc(con_, '+');
  ConColorRole(con_, kHeading);
  ConPrintf(con_, "(CWF)       v%-5.5s", kProgramVersion);
  ConClearEol(con_);
  ConGoto(con_, 2, 1);
  ConPuts(con_, "Rec *User-Name.........+Location..... P 4Kys Dys LstCal Freq UpLds DnLds Expiry");
  ConColor(con_, 7, 0);
}

// Lists up to twenty eligible records from record `from` on. False when
// ESC stopped it.
bool UserEditor::ListPage(ListState& list, int from) {
  // Resets the page state: first and last stay 0 when nothing is shown.
  ClearRows(con_, kListTop, 1, kListRows);
  StatusPrompt(con_, 0, "", "~Busy. ESC=Cancel");
  list.first = list.last = 0;
  list.reached_end = false;
  int row = kListTop;
  UserRecord r;
  int cwf = 0;
  // A start below 1 is taken as 1, since BackEligible can return 0.
  for (int n = std::max(from, 1); n <= file_.Count() && row < kListTop + kListRows; ++n) {
    // ESC leaves the page half-drawn, and List then ends.
    if (EscapePressed()) return false;
    if (!ListEligible(list, n, &r, &cwf)) continue;
    ListRow(list, row++, n, r, cwf);
    if (!list.first) list.first = n;
    list.last = n;
  }
  // The page is at the end when it is empty or nothing eligible follows its last row. This
  // look-ahead may read the rest of the file, and End uses it to do nothing.
  list.reached_end = list.last == 0 || NextEligible(list, list.last + 1) == 0;
  StatusClear(con_);
  return true;
}

// The first eligible record at or after `from`, or 0. ESC is not checked here.
int UserEditor::NextEligible(const ListState& list, int from) {
  UserRecord r;
  int cwf = 0;
  for (int n = std::max(from, 1); n <= file_.Count(); ++n)
    if (ListEligible(list, n, &r, &cwf)) return n;
  return 0;
}

// The record `count` eligible records back from `from` (inclusive), or the
// last one found when record 1 is passed first; 0 when there is none.
int UserEditor::BackEligible(const ListState& list, int from, int count) {
  UserRecord r;
  int cwf = 0, found = 0, seen = 0;
  // The loop stops after `count` hits, so `found` holds the lowest-numbered of them. For example,
  // with all of 1..100 eligible, from 100 and count 20 give 81.
  for (int n = from; n >= 1 && seen < count; --n)
    if (ListEligible(list, n, &r, &cwf)) {
      found = n;
      ++seen;
    }
  return found;
}

// Record 0 is taken as 1. When the wanted record is not eligible, the search goes outward one step
// at a time, trying the lower side first, so a tie goes to the lower record. For example, with 10
// wanted and only 7 and 13 eligible, d == 3 returns 7. `reach` covers the farther end of the file.
int UserEditor::ListJumpTarget(const ListState& list, int wanted) {
  UserRecord r;
  int cwf = 0;
  if (wanted == 0) wanted = 1;
  if (ListEligible(list, wanted, &r, &cwf)) return wanted;
  StatusPrompt(con_, 0, "", "~Rec %d not eligible. Finding next ...", wanted);
  const int reach = std::max(wanted - 1, file_.Count() - wanted);
  for (int d = 1; d <= reach; ++d) {
    if (wanted - d >= 1 && ListEligible(list, wanted - d, &r, &cwf)) return wanted - d;
    if (wanted + d <= file_.Count() && ListEligible(list, wanted + d, &r, &cwf)) return wanted + d;
  }
  return 0;
}

// The name or location fragment of a N or L selection, trimmed and in upper
// case, in a field of `size` bytes; false when the operator gave none.
bool UserEditor::AskFragment(ListState* list, int size) {
  StatusPrompt(con_, 0, "", "~%s fragment, CR=End: ", list->letter == 'N' ? "Name" : "Location");
  // A zero-filled buffer, so the text read back stops at the first NUL.
  std::vector<char> buffer(static_cast<size_t>(size), '\0');
  const int rc = FieldEdit(con_, buffer.data(), size, 0, "Y", "");
  StatusClear(con_);
  list->fragment = buffer.data();
  Trim(list->fragment);
  UpperCase(list->fragment);
  // A cancelled edit or an all-blank fragment cancels the selection.
  return rc >= 0 && !list->fragment.empty();
}

// Runs the list until ESC or a failed jump entry, then restores the remembered record and redraws
// the editor page over the table.
void UserEditor::List() {
  ListState list;
  list.letter = StatusPrompt(con_, 1, "NLKCVA\r\x1b", "~List N)ame L)oc K)ill C)WF V)iew A)ll CR=End: ");
  if (list.letter == '\r' || list.letter == key::kEscape) return;
  if ((list.letter == 'N' || list.letter == 'L') && !AskFragment(&list, 16)) return;
  const int remembered = current_;
  ListHeading(list);
  bool going = ListPage(list, 1);
  // An empty first page ends the list at once, after a message.
  if (going && list.first == 0) {
    StatusPrompt(con_, 1, "", "No eligible records found");
    going = false;
  }
  // Digits begin a jump. The other characters are the paging keys and CR and ESC, as the prompt
  // accepts them.
  static const std::string kAnswers = std::string("0123456789") + "\x12\x03\x17\x1a\r\x1b";
  while (going) {
    const int k = StatusPrompt(con_, 1, kAnswers.c_str(),
                               "~CR/PgDn=NxtPag PgUp=PrvPag  Home/End=Top/Bottom  ###=Jump  ESC=Quit: ");
    if (k == key::kEscape) break;
    if (k == '\r' || k == key::kPgDn) {
      // The next page starts at the first eligible record after the last one shown. With none, the
      // key leaves the page as it is.
      const int next = list.last ? NextEligible(list, list.last + 1) : 0;
      if (next) going = ListPage(list, next);
    } else if (k == key::kHome) {
      going = ListPage(list, 1);
    } else if (k == key::kEnd) {
      if (list.reached_end) continue;
      StatusPrompt(con_, 0, "", "~Scanning ...");
      // Shows the last twenty eligible records (fewer if there are fewer).
      going = ListPage(list, BackEligible(list, file_.Count(), kListRows));
    } else if (k == key::kPgUp) {
      if (list.first <= 1) continue;
      StatusPrompt(con_, 0, "", "~Backing up ...");
      // Counting twenty-one back, including the first shown row, starts the page twenty eligible
      // records earlier. For example, with all eligible and first 41, the page becomes 21..40.
      const int from = BackEligible(list, list.first, kListRows + 1);
      going = ListPage(list, from ? from : 1);
    } else {
      StatusPrompt(con_, 0, "", "~Jump to Rec#: ");
      // The typed digit is the first of up to four digits, with the NUL in the fifth byte.
      char buffer[5] = {static_cast<char>(k), 0};
      const int rc = FieldEdit(con_, buffer, sizeof buffer, 0, ">", "0123456789");
      StatusClear(con_);
      // A cancelled or empty entry ends the whole list, not only the jump.
      if (rc <= 0) break;
      // Clamped to 0..Count. ListJumpTarget then turns 0 into 1.
      const long wanted = std::clamp<long>(LeadingNumber(buffer), 0, file_.Count());
      const int target = ListJumpTarget(list, static_cast<int>(wanted));
      if (target == 0) {
        StatusPrompt(con_, 1, "", "No eligible records found.");
        continue;
      }
      going = ListPage(list, target);
    }
  }
  current_ = remembered;
  ReadRecord(current_);
  DrawPage();
  ShowRecord();
}

}  // namespace ktal
