// F)ind: the next record whose name, location, KILL mark, welcome file or
// odd values the operator asks for, searched from the current record on.
#include "usermgr/user_find.h"

#include <string>

#include "base/util_text.h"
#include "screen/bar_menu.h"
#include "screen/field_edit.h"
#include "usermgr/user_editor.h"

namespace ktal {

// A stamp is valid only when it is positive, its local year lies in kFirstYear..kLastYear, and
// converting it back gives the very same stamp, so a stamp that LocalTime had to adjust fails.
bool ValidCallDate(int32_t stamp, const TimeZone& zone) {
  if (stamp <= 0) return false;
  const CalendarTime t = LocalTime(stamp, zone);
  return t.year >= kFirstYear && t.year <= kLastYear && StampOf(t, zone) == stamp;
}

// Runs the tests in a fixed order and returns the label of the first one that fails, so a record
// with several odd fields is reported by its earliest one only. The help level and privilege
// bounds are the first and last table entries' values, and width and height are the raw stored
// bytes, which the item screen shows with 2 added.
const char* SuspicionOf(const UserRecord& r, const TimeZone& zone) {
  const uint8_t help = r.bytes[uf::kHelpLevel.offset];
  const int priv = r.Priv();
  const int32_t day_mins = r.Signed(uf::kDayMins), day_kb = r.Signed(uf::kDayKB);
  const int width = r.bytes[uf::kWidth.offset], height = r.bytes[uf::kHeight.offset];
  const int32_t credit = r.Signed(uf::kMinsCredit), debit = r.Signed(uf::kMinsDebit);
  const uint8_t exp = r.ExpFlags();
  const int language = r.bytes[uf::kLanguage.offset];
  const uint32_t msg_area = r.Unsigned(uf::kLastMsgArea), file_area = r.Unsigned(uf::kLastFileArea);
  if (!PlainText(r.Name())) return "Name";
  if (!PlainText(r.Text(uf::kCity))) return "Location";
  if (!PlainText(r.Text(uf::kPassword))) return "PassWord";
  if (r.Unsigned(uf::kCalls) > 20000) return "Total Calls";
  if (help < kHelpLevels.front().value || help > kHelpLevels.back().value) return "Help Level";
  if (r.bytes[uf::kTabs.offset] > 1) return "TAB Value";
  if (r.Unsigned(uf::kNulls) > 255) return "NULLs Value";
  if (msg_area == 0 || msg_area > 255) return "MSG Area";
  if (file_area == 0 || file_area > 255) return "FILE Area";
  if (priv < kPrivLevels.front().value || priv > kPrivLevels.back().value) return "Privilege";
  if (day_mins < 0 || day_mins > 1440) return "Day's Mins";
  if (day_kb < 0 || day_kb > 1000) return "Day's DL";
  if (width < 32 || width > 132) return "CRT Width";
  if (height < 8 || height > 99) return "CRT Depth";
  if (debit > 12000) return "DbMins";
  if (credit > 12000) return "CrMins";
  // Expiry flags need a matching source: by-date needs a nonzero expiry date, by-minutes needs a
  // nonzero credit, and either one needs an axe or demote action.
  if ((exp & kExpByDate) && r.ExpDate() == 0) return "ExpByDate w/o ExpDate";
  if ((exp & kExpByMins) && credit == 0) return "ExpByTime w/o Credit";
  if ((exp & (kExpByDate | kExpByMins)) && !(exp & (kAxeOnExp | kDemoteOnExp))) return "Expiry w/o Action";
  if (credit < debit) return "DbMin > CrMin";
  if (language < 1 || language > 6) return "Language";
  // A zero last call means no call yet and is not suspect.
  if (r.LastCall() != 0 && !ValidCallDate(r.LastCall(), zone)) return "Last Call Date";
  return nullptr;
}

// Drains the keys waiting on the console; keys other than Escape are thrown away, and reading
// stops at the first Escape, leaving any later keys queued.
bool UserEditor::EscapePressed() {
  while (KeyReady(con_))
    if (KeyGet(con_) == key::kEscape) return true;
  return false;
}

void UserEditor::Find() {
  // Record numbers run from 1 to Count(), so an empty file has nothing to search.
  if (file_.Count() < 1) return;
  const int k = StatusPrompt(con_, 1, "NLKCS\x1b\r", "~Find: N)ame L)oc K)ill C)WF S)uspect ESC=Quit: ");
  switch (k) {
    case 'N':
    case 'L': FindText(k == 'N'); break;
    case 'K':
    case 'C': FindMarked(k == 'K'); break;
    case 'S': FindSuspects(); break;
    default: break;
  }
  StatusClear(con_);
}

void UserEditor::ShowFound(int n) {
  current_ = n;
  ShowRecord();
}

void UserEditor::FindText(bool by_name) {
  StatusPrompt(con_, 0, "", "~%s", by_name ? "Name text: " : "Location text: ");
  char buffer[33] = "";
  if (FieldEdit(con_, buffer, sizeof buffer, 0, "Y", "") < 0) return;
  std::string text = buffer;
  UpperCase(text);
  if (text.empty()) return;
  const char* where = by_name ? "NAME" : "LOCALE";
  const int start = current_;
  int found = 0;
  StatusPrompt(con_, 0, "", "~Seeking [%s] in %s, ESC=Quit", text.c_str(), where);
  // Walks the records after the start, wrapping from Count() back to 1 and stopping on reaching
  // the start, which itself is never tested. With 5 records and start 3 it visits 4, 5, 1, 2.
  for (int n = start % file_.Count() + 1; n != start; n = n % file_.Count() + 1) {
    if (EscapePressed()) {
      // On Escape the record before n, the last one examined, becomes current; record 1 wraps back
      // to Count().
      current_ = n == 1 ? file_.Count() : n - 1;
      ReadRecord(current_);
      ShowRecord();
      return;
    }
    // Records that cannot be read are skipped without a message.
    if (!ReadRecord(n)) continue;
    // A name search matches either the logon name or the true name.
    const bool match = by_name ? FindNoCase(record_.Name(), text) >= 0 ||
                                     FindNoCase(record_.Text(uf::kTrueName), text) >= 0
                               : FindNoCase(record_.Text(uf::kCity), text) >= 0;
    if (!match) continue;
    found = n;
    ShowFound(n);
    // Any answer but N ends the search with the match left as the current record.
    if (StatusPrompt(con_, 1, "N\x1b", "~N=Next %s  ESC=Quit: ", where) != 'N') return;
    StatusPrompt(con_, 0, "", "~Seeking [%s] in %s, ESC=Quit", text.c_str(), where);
  }
  StatusPrompt(con_, 1, "", "%s", found ? "No More Found" : "None Found");
  // record_ still holds the last record read, so the last match, or the start when nothing
  // matched, is read again before it is shown.
  current_ = found ? found : start;
  ReadRecord(current_);
  ShowRecord();
}

void UserEditor::FindMarked(bool kill) {
  const char* what = kill ? "KILL" : "CWF";
  StatusPrompt(con_, 0, "", "~Seeking %s, ESC=Quit", what);
  int n = current_;
  // Count() - 1 steps visit every other record once; unlike the text search, current_ follows each
  // record read, so Escape or the end of the walk leaves the last one read on screen.
  for (int visits = 0; visits < file_.Count() - 1; ++visits) {
    if (EscapePressed()) break;
    n = n % file_.Count() + 1;
    if (!ReadRecord(n)) continue;
    current_ = n;
    // The CWF test reads the editor's cwf_state_ right after ReadRecord(n), not a field of the
    // record.
    const bool match = kill ? (record_.UserFlags() & kUserKill) != 0 : cwf_state_ != 0;
    if (!match) continue;
    ShowFound(n);
    if (StatusPrompt(con_, 1, "", "~N=Next%s, ESC=Quit: ", what) != 'N') return;
    StatusPrompt(con_, 0, "", "~Seeking %s, ESC=Quit", what);
  }
  ShowRecord();
}

void UserEditor::FindSuspects() {
  const int start = current_;
  int shown = 0;
  StatusPrompt(con_, 0, "", "~Seeking Suspects, ESC=Quit");
  // Same wrap-around walk and Escape handling as the text search.
  for (int n = start % file_.Count() + 1; n != start; n = n % file_.Count() + 1) {
    if (EscapePressed()) {
      current_ = n == 1 ? file_.Count() : n - 1;
      ReadRecord(current_);
      ShowRecord();
      return;
    }
    if (!ReadRecord(n)) continue;
    const char* suspicion = SuspicionOf(record_, s_.settings.zone);
    if (!suspicion) continue;
    shown = n;
    ShowFound(n);
    if (StatusPrompt(con_, 1, "N\x1b", "~Suspect %s, N)ext, ESC=Quit: ", suspicion) != 'N') return;
    StatusPrompt(con_, 0, "", "~Seeking Suspects, ESC=Quit");
  }
  StatusPrompt(con_, 1, "", "No %sSuspects", shown ? "More " : "");
  current_ = shown ? shown : start;
  ReadRecord(current_);
  ShowRecord();
}

}  // namespace ktal
