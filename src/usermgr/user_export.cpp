/*
 * Writes the user file out as text, one line per record, each line holding comma-separated,
 * double-quoted values, and runs the screen where the operator picks which values to include. The
 * choice is a string of field letters kept in the session's export_fields, built by A)dd from a
 * 27-slot grid or typed in by E)dit. ExportLine turns each record into a line from that string.
 * O)utput asks for a file, writes every readable record to a work file with a .$$$ suffix, and
 * replaces the target only when every write succeeded. Slots R, V and [ have no name: they are
 * left out of the grid, skipped by the cursor, and produce no value.
 */
#include "usermgr/user_export.h"

#include <cstring>

#include "base/util_file.h"
#include "base/util_text.h"
#include "platform/dos_file.h"
#include "screen/bar_menu.h"
#include "screen/field_edit.h"
#include "screen/session_keys.h"
#include "screen/title_bar.h"
#include "usermgr/user_editor.h"

namespace ktal {

namespace {

// Slot s sits in column s / 9 and row s % 9 of a three-column grid, so the letters run down the
// columns; A)dd shows a slot's help text while the cursor is on it.
constexpr ExportSlot kSlots[27] = {
    {'A', "Logon Name", "Logon ID or Name.  Eg: 'John Doe'"},
    {'B', "True Name", "True Name.  Eg: 'Harold Venn'"},
    {'C', "Address", "User address"},
    {'D', "Location", "Location (City).  Eg: 'White House'"},
    {'E', "Telephone", "Modem or Phone Number.  Eg: '(514) 555-1212'"},
    {'F', "First Call", "Date of first call as YY-MM-DD. Eg: '90-01-23'"},
    {'G', "Last Call", "Date of last call as YY-MM-DD. Eg: '90-03-17'"},
    {'H', "Total Calls", "Total calls made.  Eg: '139'"},
    {'I', "Privilege", "Access privilege.  Eg: 'Normal'"},
    {'J', "Net Credit", "FidoNet usage credits.  Eg: '$12.50'"},
    {'K', "Net Debit", "FidoNet usage debits.  Eg: '$2.25'"},
    {'L', "Net Balance", "FidoNet usage balance.  Eg: '$2.25'"},
    {'M', "Record No.", "Record number in user file.  Eg: '423'"},
    {'N', "Downloads", "Kilobytes downloaded to date.  Eg: '214'"},
    {'O', "Uploads", "Kilobytes uploaded to date.  Eg: '13'"},
    {'P', "Up/Dn Ratio", "Percentage Upload ratio (100 * Upld / DnLd).  Eg: '5.2'"},
    {'Q', "Remarks", "User record comments.  Eg: 'Sysop of Alpha BBS'"},
    {'R', nullptr, ""},
    {'S', "ExpByDate?", "If expiry by date then 'YES' else 'NO'"},
    {'T', "Expiry Date", "Expiry date as YY-MM-DD.  Eg: '91-01-31'"},
    {'U', "Expiry Days", "Days to expiry.  Eg: '186'"},
    {'V', nullptr, ""},
    {'W', "ExpByMins?", "If expiry by mins then 'YES' else 'NO'"},
    {'X', "Mins Credit", "Total usage minutes alloted to user.  Eg: '240'"},
    {'Y', "Mins Debit", "Total usage minutes consumed by user.  Eg: '130'"},
    {'Z', "Mins Balance", "Usage minutes remaining for user.  Eg: '110'"},
    {'[', nullptr, ""},
};

// Wraps text in double quotes and doubles each quote inside, so Say "hi" becomes "Say ""hi""".
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string DateOf(int32_t stamp, const TimeZone& zone) {
  // A zero stamp means no date and exports as "00-00-00".
  if (stamp == 0) return "\"00-00-00\"";
  const CalendarTime t = LocalTime(stamp, zone);
  return StringPrintf("\"%02d-%02d-%02d\"", TwoDigitYear(t.year), t.month, t.day);
}

// Splits cents into dollars and two-digit cents: 1250 gives "$12.50".
std::string Money(int cents) { return StringPrintf("\"$%d.%02d\"", cents / 100, cents % 100); }

// Formats one field letter of record r (record number n) as a quoted value. Call dates use a zone
// with zero offset, while the expiry date and days left use the session zone. Counts are printed
// from their low 16 bits taken as a signed number.
std::string FieldOf(char letter, int n, const UserRecord& r, int32_t today, const TimeZone& zone) {
  static const TimeZone kUtc{"UTC", 0, ""};
  switch (letter) {
    case 'A': return Quoted(r.Name());
    case 'B': return Quoted(r.Text(uf::kTrueName));
    case 'C': return Quoted(r.Text(uf::kAddress));
    case 'D': return Quoted(r.Text(uf::kCity));
    case 'E': return Quoted(r.Text(uf::kModemTel));
    case 'F': return DateOf(r.FirstCall(), kUtc);
    case 'G': return DateOf(r.LastCall(), kUtc);
    case 'H': return StringPrintf("\"%d\"", static_cast<int16_t>(r.Unsigned(uf::kCalls)));
    case 'I': return Quoted(PrivName(r.Priv()));
    case 'J': return Money(static_cast<int>(r.Unsigned(uf::kNetCredit)));
    case 'K': return Money(static_cast<int>(r.Unsigned(uf::kNetDebit)));
    case 'L': {
      // The balance is credit minus debit in 16-bit unsigned arithmetic, then printed as dollars
      // and cents.
      const uint16_t d = static_cast<uint16_t>(r.Unsigned(uf::kNetCredit) - r.Unsigned(uf::kNetDebit));
      return StringPrintf("\"$%u.%02u\"", d / 100u, d % 100u);
    }
    case 'M': return StringPrintf("\"%d\"", static_cast<int16_t>(n));
    case 'N': return StringPrintf("\"%d\"", static_cast<int16_t>(r.Unsigned(uf::kDownKB)));
    case 'O': return StringPrintf("\"%d\"", static_cast<int16_t>(r.Unsigned(uf::kUpKB)));
    case 'P': {
      // Both counts are cut to 16 bits, and the ratio is kept in hundredths of a percent: 13 up
      // and 214 down give 130000 / 214 = 607, printed "6.07". No downloads give 99999, printed
      // "999.99".
      const uint32_t up = r.Unsigned(uf::kUpKB) & 0xFFFF, down = r.Unsigned(uf::kDownKB) & 0xFFFF;
      const long t = down == 0 ? 99999 : static_cast<long>(up * 10000u / down);
      return StringPrintf("\"%ld.%02ld\"", t / 100, t % 100);
    }
    case 'Q': return Quoted(r.Text(uf::kRemarks));
    case 'S': return r.ExpFlags() & kExpByDate ? "\"YES\"" : "\"NO\"";
    case 'T': return DateOf(r.ExpDate(), zone);
    case 'U':
      // Days left are the seconds from the start of today (today is a day number) to the expiry
      // stamp, divided by 86400 and cut toward zero. An expiry 186 days and one hour after today's
      // start gives 186.
      return r.ExpDate() == 0
                 ? "\"0\""
                 : StringPrintf("\"%ld\"", static_cast<long>((static_cast<int64_t>(r.ExpDate()) -
                                                             int64_t{today} * 86400) / 86400));
    case 'W': return r.ExpFlags() & kExpByMins ? "\"YES\"" : "\"NO\"";
    case 'X': return StringPrintf("\"%ld\"", static_cast<long>(r.Signed(uf::kMinsCredit)));
    case 'Y': return StringPrintf("\"%ld\"", static_cast<long>(r.Signed(uf::kMinsDebit)));
    case 'Z':
      // The balance is taken modulo 2^32 and read back as signed, so a debit above the credit
      // gives a negative number.
      return StringPrintf("\"%ld\"", static_cast<long>(static_cast<int32_t>(
                                         r.Unsigned(uf::kMinsCredit) - r.Unsigned(uf::kMinsDebit))));
    default: return "";
  }
}

// Only these letters yield a value. R, V and anything outside A to Z, including the separating
// blanks and [, are skipped by ExportLine.
bool UsedLetter(char c) {
  return c >= 'A' && c <= 'Z' && c != 'R' && c != 'V';
}

}  // namespace

// There is no range check: slot must be 0 to 26.
const ExportSlot& ExportSlotAt(int slot) { return kSlots[slot]; }

// Every used letter after the first position gets a comma before it, so "A B" gives the quoted
// name, a comma, the quoted true name and a newline. A letter listed twice is exported twice.
std::string ExportLine(const std::string& fields, int n, const UserRecord& record, int32_t today,
                       const TimeZone& zone) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (!UsedLetter(fields[i])) continue;
    if (i > 0) line += ',';
    line += FieldOf(fields[i], n, record, today, zone);
  }
  return line + "\n";
}

// ---- The export screen -----------------------------------------------------

namespace {

// Nine rows two apart starting at row 4, and three columns 24 wide starting at column 5: slot 10
// (K) is at row 6, column 29.
int SlotRow(int s) { return 4 + 2 * (s % 9); }
int SlotCol(int s) { return 5 + 24 * (s / 9); }

// The next used slot from s: along the rows (by_row) or the columns.
int NextSlot(int s, int step, bool by_row) {
  // Row-major order: position p = row * 3 + column.
  for (int k = 0; k < 27; ++k) {
    if (by_row) {
      // Moving across the rows turns the slot into its row-major position, steps it, and turns it
      // back: right from A (slot 0) gives position 1, which is slot 9, J. Moving down from Q (slot
      // 16) reaches the unnamed R and goes on to S. Both directions wrap around modulo 27.
      int p = (s % 9) * 3 + s / 9;
      p = (p + step + 27) % 27;
      s = (p % 3) * 9 + p / 3;
    } else {
      s = (s + step + 27) % 27;
    }
    if (kSlots[s].name) return s;
  }
  return s;
}

}  // namespace

// Redraws the whole export screen: every named slot, a 68-character rule on row 21, and the field
// list below it.
void UserEditor::DrawExport() {
  ConColor(con_, 7, 0);
  ConClear(con_);
  TitleBar(con_, "UserMgr:Export");
  for (int s = 0; s < 27; ++s) {
    if (!kSlots[s].name) continue;
    ConGoto(con_, SlotRow(s), SlotCol(s));
    ConPrintf(con_, " %c:%-12.12s ", kSlots[s].letter, kSlots[s].name);
  }
  ConGoto(con_, 21, 5);
  ConRepeat(con_, 0xC4, 68);
  ShowExportFields();
}

// Pads to 60 columns so a shorter list wipes out the end of a longer one shown before.
void UserEditor::ShowExportFields() {
  ConGoto(con_, 22, 5);
  ConColor(con_, 7, 0);
  ConPuts(con_, "Fields: ");
  ConColor(con_, 15, 0);
  ConPrintf(con_, "%-60s", s_.user_manager.export_fields.c_str());
  ConColor(con_, 7, 0);
}

// The cursor starts on slot 0 each time. The slot is shown inverted while its help is asked, then
// drawn plainly again before the key is acted on.
void UserEditor::AddExportFields() {
  std::string& fields = s_.user_manager.export_fields;
  int s = 0;
  for (;;) {
    ConGoto(con_, SlotRow(s), SlotCol(s));
    ConColor(con_, 0, 7);
    ConPrintf(con_, " %c:%-12.12s ", kSlots[s].letter, kSlots[s].name);
    ConColor(con_, 7, 0);
    const int k = StatusPrompt(con_, 1, "\r\x1b\x04\x13\x05\x18", "~[%s]  ENTER=Add  ESC=Done", kSlots[s].help);
    ConGoto(con_, SlotRow(s), SlotCol(s));
    ConPrintf(con_, " %c:%-12.12s ", kSlots[s].letter, kSlots[s].name);
    switch (k) {
      case key::kEscape: return;
      case '\r':
        // Each add appends the letter and a blank, and only while the list is at most 57 long, so
        // it never passes 59 characters. That fits EditExportFields' 60-byte buffer with its
        // terminator.
        if (fields.size() <= 57) {
          fields += kSlots[s].letter;
          fields += ' ';
          ShowExportFields();
        }
        break;
      case key::kRight: s = NextSlot(s, 1, true); break;
      case key::kLeft: s = NextSlot(s, -1, true); break;
      case key::kDown: s = NextSlot(s, 1, false); break;
      case key::kUp: s = NextSlot(s, -1, false); break;
    }
  }
}

void UserEditor::EditExportFields() {
  std::string& fields = s_.user_manager.export_fields;
  StatusPrompt(con_, 0, "", "~Edit field codes to include, CR=Done");
  // The zero-filled buffer takes at most 59 characters of the list, leaving room for the
  // terminator; the extra set passed to FieldEdit lists the field letters and the blank.
  char buffer[60] = "";
  fields.copy(buffer, sizeof buffer - 1);
  ConGoto(con_, 22, 13);
  const int rc = FieldEdit(con_, buffer, sizeof buffer, 0, "U", "ABCDEFGHIJKLMNOPQSTUWXYZ ");
  StatusClear(con_);
  // A cancelled edit keeps the list as it was.
  if (rc >= 0) {
    std::string text = buffer;
    Trim(text);
    // A trailing blank is put back when it fits, so a letter added later by A)dd stays separated
    // from the last one.
    if (text.size() <= 58) text += ' ';
    fields = text;
  }
  ShowExportFields();
}

// The first time, the path defaults to USEREXP.TXT in the user file's drive and directory, and it
// stays in the session for later exports. Returns false on ESC or a failed open, otherwise true,
// even when writing later failed.
bool UserEditor::ExportOutput() {
  std::string& path = s_.user_manager.export_path;
  if (path.empty()) {
    const DosPathParts parts = SplitDosPath(s_.settings.paths.user_file);
    path = MakeDosPath(parts.drive, parts.dir, "USEREXP", "TXT");
    CapitalizeWords(path, 2);
  }
  for (;;) {
    StatusPrompt(con_, 0, "", "~Export file, ESC=Quit: ");
    char buffer[40] = "";
    path.copy(buffer, sizeof buffer - 1);
    if (FieldEdit(con_, buffer, sizeof buffer, 0, "Y", "") < 0) return false;
    std::string entered = buffer;
    Trim(entered);
    // A blank entry asks again, and so does C)hange at the overwrite question.
    if (entered.empty()) continue;
    CapitalizeWords(entered, 2);
    path = entered;
    if (!FileExists(s_.settings.drives, path)) break;
    const int k = StatusPrompt(con_, 1, "OC\x1b", "~[%s] exists. O)verwrite C)hange ESC=Quit: ", path.c_str());
    if (k == 'O') break;
    if (k == key::kEscape) return false;
  }
  // Output goes to the path plus ".$$$" and replaces the target only after every write, the sync
  // and the close succeeded; otherwise the work file is removed.
  const std::string work = path + ".$$$";
  auto out = DosWriteFile(s_.settings.drives, work, WriteFile::kReplace);
  if (!out) {
    StatusPrompt(con_, 1, "", "Can't open [%s]", path.c_str());
    return false;
  }
  const int remembered = current_;
  StatusPrompt(con_, 0, "", "~Processing record no:    0");
  const int32_t today = Context().today;
  UserRecord r;
  bool written = true;
  for (int n = 1; n <= file_.Count(); ++n) {
    if (file_.Read(n - 1, &r) != 0) continue;
    // The prompt ends in four columns for the number; every tenth record backs over them and
    // writes the new count.
    if (n % 10 == 0) ConPrintf(con_, "\b\b\b\b%4d", n);
    std::string line = ExportLine(s_.user_manager.export_fields, n, r, today, s_.settings.zone);
    // Each line ends in CR LF.
    line.insert(line.size() - 1, "\r");
    // Write comes first in each step, so one failure does not stop the later writes, and written
    // stays false once anything has failed.
    written = out->Write(line) && written;
  }
  written = out->Sync() && written;
  written = out->Close() && written;
  if (!written || !DosReplace(s_.settings.drives, work, path)) {
    DosRemove(s_.settings.drives, work);
    StatusPrompt(con_, 1, "", "Can't write [%s]", path.c_str());
  }
  StatusClear(con_);
  // The loop read into its own record, but current_ and record_ are read again from the file so
  // the editor resumes on the same record.
  current_ = remembered;
  ReadRecord(current_);
  return true;
}

// Runs the export menu until ESC or O)utput; O)utput leaves the menu whatever its outcome. The
// editor page is then redrawn, since the export screen covered it.
void UserEditor::Export() {
  DrawExport();
  for (;;) {
    const int k = StatusPrompt(con_, 1, "AEO?\x1b", "~Export:  A)dd_fields  E)dit_fields  O)utput  ?=Help  ESC=Quit: ");
    if (k == key::kEscape) break;
    if (k == 'A') AddExportFields();
    if (k == 'E') EditExportFields();
    // Help redraws the export screen only when SessionHelp returns 0.
    if (k == '?' && SessionHelp(s_, "uManExp", "UMANEXP", 2, 1, 23, 79) == 0) DrawExport();
    if (k == 'O') {
      ExportOutput();
      break;
    }
  }
  DrawPage();
  ShowRecord();
}

}  // namespace ktal
