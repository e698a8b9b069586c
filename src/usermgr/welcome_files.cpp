/*
 * Manages users' custom welcome files (CWFs): files named by a record number with a .bbs extension
 * in the root directory. CwfTable::Build lists them with their stamps, and StateOf gives 0 when a
 * record has none, 2 when its file was written before the user's last call, else 1. CwfMenuRun
 * serves one user's CWF menu: show, edit in a 19-row text editor, delete, or copy a master .cwf
 * file in. Every change is written through a work file that replaces the old one, and Refresh then
 * rebuilds the table and the caller's state.
 */
#include "usermgr/welcome_files.h"

#include <cstdio>
#include <memory>

#include "base/util_file.h"
#include "base/util_text.h"
#include "platform/dos_file.h"
#include "screen/bar_menu.h"
#include "screen/field_edit.h"
#include "screen/text_editor.h"
#include "users/user_pack_sort.h"

namespace ktal {

namespace {

// kPageLines sets how many lines Show prints between "More?" prompts; kMastersPerScreen sets how
// many masters Attach lists per screen.
constexpr int kEditRows = 19;
constexpr int kEditWidth = 75;
constexpr int kPageLines = 22;
constexpr int kMastersPerScreen = 20;

// Closes the file when a File goes out of scope, on every return path.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The name up to the first dot.
std::string BaseName(const std::string& name) { return name.substr(0, name.find('.')); }

// Text of a host file as the screen may show it (no control byte may move
// the cursor); the embedded commands of a welcome file show as '~'.
void PutShown(Console& con, const std::string& text) { ConPuts(con, ShownText(text).c_str()); }

// Writes `text` as the whole file `path`: into a work file beside it, made
// durable, that then takes the old file's place. False when anything failed
// (the old file is then as it was).
bool WriteWholeFile(const DosDrives& drives, const std::string& path, const std::string& text) {
  // The work file sits beside the target, so the old file stays untouched until the swap.
  const std::string work = path + ".$$$";
  auto out = DosWriteFile(drives, work, WriteFile::kReplace);
  bool written = out && out->Write(text) && out->Sync();
  // A failed Close also fails the write, since buffered data may then be lost.
  if (out) written = out->Close() && written;
  if (written && DosReplace(drives, work, path)) return true;
  // On any failure the work file is removed and the old file is left as it was.
  DosRemove(drives, work);
  return false;
}

}  // namespace

std::string CwfPath(const std::string& root_dir, int record) {
  return WelcomeFilePath(root_dir, record);
}

void CwfTable::Build(const DosDrives& drives, const std::string& root_dir, const TimeZone& zone) {
  entries_.clear();
  DosFind find;
  // Names of one to five digits up to 0xFFFF count: "00042.bbs" is record 42, while "70000.bbs"
  // and "notes.bbs" are skipped.
  for (bool more = find.First(drives, root_dir + "*.bbs", 0); more; more = find.Next()) {
    const DosFindEntry& e = find.Entry();
    const std::string base = BaseName(e.name);
    if (base.empty() || !AllDigits(base) || base.size() > 5) continue;
    const long number = std::stol(base);
    if (number > 0xFFFF) continue;
    // The stamp is read as local time in `zone` and turned into a time comparable with last calls.
    const DosCalendar when = UnpackDosDateTime(e.stamp);
    CalendarTime local;
    local.year = when.year;
    local.month = when.month;
    local.day = when.day;
    local.hour = when.hour;
    local.minute = when.minute;
    local.second = when.second;
    entries_.push_back({static_cast<uint16_t>(number), StampOf(local, zone)});
  }
}

int CwfTable::StateOf(int record, int32_t last_call) const {
  for (const CwfEntry& e : entries_) {
    if (e.record != record) continue;
    // The first matching entry decides: a user with no last call (0) always gets 1.
    return last_call != 0 && e.written < last_call ? 2 : 1;
  }
  return 0;
}

std::string CwfFileText(const std::vector<std::string>& lines) {
  // Trailing empty lines are dropped; all-empty lines give "", which Edit treats as deleting the
  // file.
  size_t end = 0;
  for (size_t i = 0; i < lines.size(); ++i)
    if (!lines[i].empty()) end = i + 1;
  std::string text;
  for (size_t i = 0; i < end; ++i) text += lines[i] + "\r\n";
  return text;
}

namespace {

class CwfMenuRun {
 public:
  CwfMenuRun(Session& s, const CwfTarget& t) : s_(s), con_(s.con), t_(t) {
    // The path is fixed for this menu; the file may come and go while it runs.
    path_ = CwfPath(s.settings.paths.vorn_root, t.record);
  }
  int Run();

 private:
  void Show();
  bool Edit();  // true when the screen was cleared
  void Erase();
  bool Attach();
  void Refresh();
  const DosDrives& drives() const { return s_.settings.drives; }

  Session& s_;
  Console& con_;
  CwfTarget t_;
  std::string path_;
};

void CwfMenuRun::Refresh() {
  t_.table->Build(drives(), s_.settings.paths.vorn_root, s_.settings.zone);
  *t_.state = t_.table->StateOf(t_.record, t_.user->LastCall());
}

int CwfMenuRun::Run() {
  // Returns 0 once anything cleared the screen (show, a finished edit or attach), telling the
  // caller to redraw; deleting leaves the result alone.
  int result = 1;
  for (;;) {
    const int k = StatusPrompt(con_, 1, "SEDA\r\x1b", "~CWF: S)ho E)dt D)el A)ttachMaster CR=Quit: ");
    switch (k) {
      case 'S': Show(); result = 0; break;
      case 'E': if (Edit()) result = 0; break;
      case 'D': Erase(); break;
      case 'A': if (Attach()) result = 0; break;
      default: return result;
    }
  }
}

void CwfMenuRun::Show() {
  // The table's state, not the disk, decides whether there is a file to show.
  if (*t_.state == 0) {
    StatusPrompt(con_, 1, "", "No CWF to show.");
    return;
  }
  File file(DosOpen(drives(), path_, "rb"));
  if (!file) {
    StatusPrompt(con_, 1, "", "IntErr: CWF \"%s\" missing!", path_.c_str());
    return;
  }
  ConColor(con_, 7, 0);
  ConClear(con_);
  char line[133];
  int shown = 0;
  while (ReadLine(line, sizeof line, file.get()) >= 0) {
    std::string text = line;
    // Trailing spaces are trimmed; an all-space line gives npos, and npos + 1 wraps to 0, so it
    // becomes empty.
    text.erase(text.find_last_not_of(' ') + 1);
    PutShown(con_, text);
    ConPuts(con_, "\r\n");
    // Pauses every 22 lines; N or ESC stops showing.
    if (++shown % kPageLines == 0) {
      const int k = AnyKeyPrompt(con_, "", "More? Y/n: ");
      if (k == 'N' || k == 'n' || k == key::kEscape) return;
      ConPuts(con_, "\r");
      ConClearEol(con_);
    }
  }
  StatusPrompt(con_, 1, "", "Show's over!");
}

bool CwfMenuRun::Edit() {
  std::vector<std::string> rows(kEditRows);
  const bool exists = *t_.state != 0;
  if (exists) {
    File file(DosOpen(drives(), path_, "rb"));
    if (!file) {
      StatusPrompt(con_, 1, "", "Can't open [%s]", path_.c_str());
      return false;
    }
    char line[kEditWidth];
    int count = 0;
    while (count < kEditRows && ReadLine(line, sizeof line, file.get()) >= 0) rows[count++] = line;
    ConColor(con_, 7, 0);
    ConClear(con_);
    // One more readable line means the file is longer than the editor holds, and the extra lines
    // will be dropped on save.
    if (count == kEditRows && ReadLine(line, sizeof line, file.get()) >= 0)
      StatusPrompt(con_, 0, "", "CWF has %d+ lines. Will save only 1st %d", 20, kEditRows);
  } else {
    ConColor(con_, 7, 0);
    ConClear(con_);
  }
  ConGoto(con_, 1, 1);
  ConPuts(con_, " Lft=[Left],^H   Up=[Up],^E     TAB>=[tab],^I   DelLn=^Y        NakedChr,^U   \r\n");
  ConPuts(con_, " Rgt=[Rght],^D   Dn=[Down],^X   <TAB=[TAB],^QA  InsLn=^N        vAnsiCmds=^O  \r\n");
  ConPuts(con_, " |<-=[Home],^QS  Tp=[PgUp],^QE  <Wrd=^Left,^A   DelCh=[Del],^G                \r\n");
  ConPuts(con_, " ->|=[End],^QD   Bt=[PgDn],^QX  Wrd>=^Rght,^F   InsSP=[Ins],^V  Exit={Esc},^K \r\n");
  ConGoto(con_, 24, 40);
  ConPrintf(con_, "CWF for: %-.30s", ShownText(t_.user->Name()).c_str());
  const int abandoned = exists ? TextEdit(con_, rows, kEditWidth, 5, 2, "EDIT OLD CWF", 12)
                               : TextEdit(con_, rows, kEditWidth, 5, 2, "CREATE NEW CWF", 10);
  // A nonzero TextEdit result abandons the edit without writing; the screen was still cleared.
  if (abandoned) return true;
  const std::string text = CwfFileText(rows);
  if (text.empty()) {
    // An edit left empty deletes the file rather than keeping an empty one.
    DosRemove(drives(), path_);
    StatusPrompt(con_, 1, "", "Empty CWF file, Deleted.");
  } else {
    if (!WriteWholeFile(drives(), path_, text))
      StatusPrompt(con_, 1, "", "Can't reopen \"%s\"", path_.c_str());
  }
  // Rebuilt even after a failed write, so the state always follows the disk.
  Refresh();
  return true;
}

void CwfMenuRun::Erase() {
  if (*t_.state == 0) {
    StatusPrompt(con_, 1, "", "No CWF attached. Delete ignored.");
    return;
  }
  // Only Y deletes; the table is refreshed either way.
  if (StatusPrompt(con_, 1, "", "~Erase CWF? y/N: ") == 'Y' && !DosRemove(drives(), path_))
    StatusPrompt(con_, 1, "", "Can't erase \"%s\"", path_.c_str());
  Refresh();
}

bool CwfMenuRun::Attach() {
  std::vector<DosFindEntry> masters;
  DosFind find;
  const std::string& root = s_.settings.paths.vorn_root;
  // Masters are the root directory's .cwf files; each one's first line is its description.
  for (bool more = find.First(drives(), root + "*.cwf", 0); more; more = find.Next())
    masters.push_back(find.Entry());
  if (masters.empty()) {
    StatusPrompt(con_, 1, "", "No Master CWFs found");
    return false;
  }
  for (size_t i = 0; i < masters.size(); ++i) {
    if (i % kMastersPerScreen == 0) {
      // ESC between screens ends the attach, after the screen was cleared.
      if (i > 0 && AnyKeyPrompt(con_, "\r\x1b", "CR=More ESC=Quit") == key::kEscape) return true;
      ConColor(con_, 7, 0);
      ConClear(con_);
      ConPuts(con_, "CWF-Mast Description ...\r\n");
    }
    ConPrintf(con_, "%-9.8s", ShownText(BaseName(masters[i].name)).c_str());
    char first[80];
    File file(DosOpen(drives(), root + masters[i].name, "rb"));
    if (file && ReadLine(first, sizeof first, file.get()) >= 0)
      ConPrintf(con_, "%-.70s\r\n", ShownText(first).c_str());
    else
      ConPuts(con_, "(empty file)\r\n");
  }
  // The list is shown even when the user already has a CWF, but nothing is attached then.
  if (*t_.state != 0) {
    StatusPrompt(con_, 1, "", "CWF already attached.");
    return true;
  }
  StatusPrompt(con_, 0, "", "~Master to attach  CR=Quit: ");
  char name[9] = "";
  const int rc = FieldEdit(con_, name, sizeof name, 0, "P", "");
  StatusClear(con_);
  std::string master = name;
  Trim(master);
  // A negative FieldEdit result or an empty name quits quietly.
  if (rc < 0 || master.empty()) return true;
  if (master.find('.') != std::string::npos) {
    StatusPrompt(con_, 1, "", "No .ext allowed");
    return true;
  }
  File in(DosOpen(drives(), root + master + ".cwf", "rb"));
  // A master name that cannot be opened quits without a message.
  if (!in) return true;
  std::string text;
  char line[256];
  // The first line is the description and is not copied; the lines after it are joined with "\n".
  ReadLine(line, sizeof line, in.get());  // the description
  while (ReadLine(line, sizeof line, in.get()) >= 0) text += std::string(line) + "\n";
  if (!WriteWholeFile(drives(), path_, text))
    StatusPrompt(con_, 1, "", "Can't reopen \"%s\"", path_.c_str());
  ConColor(con_, 7, 0);
  ConClear(con_);
  Refresh();
  return true;
}

}  // namespace

// Passes the target by value into the run; its table and state pointers are what the caller sees
// updated.
int CwfMenu(Session& session, const CwfTarget& target) { return CwfMenuRun(session, target).Run(); }

}  // namespace ktal
