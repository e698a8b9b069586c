#include "users/user_pack_sort.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <new>
#include <sstream>

#include "base/ascii.h"
#include "base/util_file.h"
#include "base/util_text.h"
#include "platform/dos_file.h"

namespace ktal {

namespace {

constexpr char kJournalMagic[] = "KTAL USER REWRITE 1";

std::string WithExtension(const std::string& path, const char* ext) {
  const DosPathParts parts = SplitDosPath(path);
  return MakeDosPath(parts.drive, parts.dir, parts.name, ext);
}

// "Pack" or "Sort", as the messages name the operation.
const char* OperationWord(bool sort) { return sort ? "Sort" : "Pack"; }

// The end of a message about a failed write: why, when the system said.
std::string Why(int error) { return error ? std::string(" ") + std::strerror(error) : std::string(); }

// One key record of the sort: what the keys compare, and where the record was.
struct SortKeyRecord {
  int32_t old_index;
  uint16_t calls;
  int32_t uploads;
  int32_t downloads;
  uint16_t age;
  int16_t priv;
  std::array<uint8_t, 36> name;
};

SortKeyRecord KeyRecordOf(int32_t old_index, const UserRecord& r, int32_t now) {
  SortKeyRecord k{};
  k.old_index = old_index;
  k.calls = static_cast<uint16_t>(r.Unsigned(uf::kCalls));
  k.uploads = r.Signed(uf::kUpKB);
  k.downloads = r.Signed(uf::kDownKB);
  if (r.LastCall() == 0) {
    k.age = 9999;
  } else {
    const int64_t days = (static_cast<int64_t>(now) - r.LastCall()) / 86400;
    k.age = static_cast<uint16_t>(std::clamp<int64_t>(days, 0, 0xFFFF));
  }
  k.priv = r.Priv();
  std::memcpy(k.name.data(), r.bytes.data() + uf::kName.offset, k.name.size());
  return k;
}

int CompareNames(const std::array<uint8_t, 36>& a, const std::array<uint8_t, 36>& b) {
  for (size_t i = 0; i < a.size(); ++i) {
    const int x = LowerAscii(a[i]);
    const int y = LowerAscii(b[i]);
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) break;
  }
  return 0;
}

// Uploads per call, as the R key compares them.
int64_t UploadRate(const SortKeyRecord& k) {
  return static_cast<int64_t>(k.uploads) * 100 / (static_cast<int64_t>(k.calls) + 1);
}

template <typename T>
int Descending(T a, T b) {
  return a == b ? 0 : (a > b ? -1 : 1);
}

// Compares by one key letter: below 0 when `a` goes first.
int CompareBy(char key, const SortKeyRecord& a, const SortKeyRecord& b) {
  switch (key) {
    case 'N': return CompareNames(a.name, b.name);
    case 'C': return Descending(a.calls, b.calls);
    case 'U': return Descending(a.uploads, b.uploads);
    case 'R': return Descending(UploadRate(a), UploadRate(b));
    case 'P': return Descending(a.priv, b.priv);
    case 'A': return -Descending(a.age, b.age);
  }
  return 0;
}

// Notes `file` as the welcome file of its record in `owners` (names on disk
// by record index). Of two files of one record (3.bbs and 0003.bbs) the one
// of the plain name wins; the other stays where it is.
void TakeOwner(std::vector<std::string>& owners, const WelcomeFileName& file) {
  std::string& own = owners[static_cast<size_t>(file.number - 1)];
  if (own.empty() || file.name == StringPrintf("%d.bbs", file.number)) own = file.name;
}

struct SortKeyName {
  char letter;
  const char* twice;
};
constexpr SortKeyName kSortKeys[] = {
    {'N', "Err: Name key twice"},         {'C', "Err: Calls key twice"},
    {'U', "Err: Uploads key twice"},      {'R', "Err: Contrib Rate key twice"},
    {'P', "Err: Privilege key twice"},    {'A', "Err: Age key twice"},
};

}  // namespace

// ---- Names and checks ---------------------------------------------------------

std::vector<WelcomeFileName> ListWelcomeFiles(const DosDrives& drives, const std::string& root) {
  std::vector<WelcomeFileName> found;
  DosFind find;
  for (bool more = find.First(drives, root + "????.bbs", 0); more; more = find.Next()) {
    const std::string& name = find.Entry().name;
    const std::string base = name.substr(0, name.find('.'));
    if (base.empty() || !AllDigits(base)) continue;
    found.push_back({std::stoi(base), name});
  }
  return found;
}

bool OtherVornsActive(const DosDrives& drives, std::initializer_list<std::string_view> dirs) {
  for (std::string_view dir : dirs) {
    if (dir.empty()) continue;
    DosFind find;
    if (find.First(drives, std::string(dir) + "ACTIVE??.DAT", 0)) return true;
  }
  return false;
}

std::string SortKeyError(std::string_view keys) {
  std::string used;
  for (char c : keys) {
    const SortKeyName* known = nullptr;
    for (const SortKeyName& k : kSortKeys)
      if (k.letter == c) known = &k;
    if (!known) return StringPrintf("Err: Bad sort key \"%c\"", c);
    if (used.find(c) != std::string::npos) return known->twice;
    used += c;
  }
  return "";
}

std::string PackWorkPath(const std::string& user_path) { return WithExtension(user_path, "PWU"); }
std::string SortWorkPath(const std::string& user_path) { return WithExtension(user_path, "USW"); }
std::string RewriteJournalPath(const std::string& user_path, int phase) {
  return WithExtension(user_path, phase == 1 ? "$J1" : "$J2");
}
std::string WelcomeFilePath(const std::string& root, int record) {
  return StringPrintf("%s%d.bbs", root.c_str(), record);
}

// ---- The plan of a rewrite ------------------------------------------------------

// What the journal holds: which operation, the welcome files to move (their
// names on disk and their new record numbers) and those to remove.
struct UserRewriter::Plan {
  bool sort = false;
  struct Move {
    std::string from;
    int to;
  };
  std::vector<Move> moves;
  std::vector<std::string> removals;

  std::string Text() const {
    std::string text = std::string(kJournalMagic) + "\n" + (sort ? "SORT" : "PACK") + "\n";
    for (const Move& m : moves) text += StringPrintf("MOVE %d %s\n", m.to, m.from.c_str());
    for (const std::string& r : removals) text += "DEL " + r + "\n";
    return text + "END\n";
  }

  // False for anything but a whole journal of this form.
  bool Parse(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kJournalMagic) return false;
    if (!std::getline(in, line) || (line != "SORT" && line != "PACK")) return false;
    sort = line == "SORT";
    while (std::getline(in, line)) {
      if (line == "END") return true;
      if (line.rfind("MOVE ", 0) == 0) {
        const size_t blank = line.find(' ', 5);
        if (blank == std::string::npos) return false;
        const std::string number = line.substr(5, blank - 5);
        const std::string name = line.substr(blank + 1);
        if (number.empty() || number.size() > 9 || !AllDigits(number) || name.empty()) return false;
        moves.push_back({name, std::stoi(number)});
      } else if (line.rfind("DEL ", 0) == 0 && line.size() > 4) {
        removals.push_back(line.substr(4));
      } else {
        return false;
      }
    }
    return false;
  }
};

// ---- The rewrite --------------------------------------------------------------

UserRewriter::UserRewriter(UserFile& file, const DosDrives& drives, std::string root,
                           UserIndexReporter& reporter)
    : file_(file), drives_(drives), root_(std::move(root)), reporter_(reporter) {}

void UserRewriter::DropWork(const std::string& work, const std::string& message, int error) {
  DosRemove(drives_, work);
  reporter_.Problem(message + Why(error));
}

int UserRewriter::Pack() {
  if (Recover() == RewriteRecovery::kFailed) return 1;
  const int count = file_.Count();
  if (count == 0) return 1;
  // Which records own a welcome file: the name on disk by record index.
  std::vector<std::string> welcome;
  try {
    welcome.resize(static_cast<size_t>(count));
  } catch (const std::bad_alloc&) {
    reporter_.Problem("NoMem for CWF array.");
    return 1;
  }
  for (const WelcomeFileName& w : ListWelcomeFiles(drives_, root_))
    if (w.number >= 1 && w.number <= count) TakeOwner(welcome, w);

  reporter_.Progress("Writing PACK work files");
  const std::string work = PackWorkPath(file_.UserPath());
  auto out = DosWriteFile(drives_, work, WriteFile::kReplace);
  if (!out) {
    reporter_.Problem(StringPrintf("Can't OPEN User work file [%s]", work.c_str()));
    return 1;
  }
  Plan plan;
  int kept = 0;
  UserRecord record;
  for (int i = 0; i < count; ++i) {
    if (file_.Read(i, &record) != 0) {
      out->Close();
      DosRemove(drives_, work);
      reporter_.Problem(StringPrintf("Can't read user #%d. PACK aborted.", i + 1));
      return 1;
    }
    const std::string& own = welcome[static_cast<size_t>(i)];
    if (record.UserFlags() & kUserKill) {
      if (!own.empty()) plan.removals.push_back(own);
      continue;
    }
    if (!out->Write(record.bytes.data(), kUserRecordSize)) {
      const int error = errno;
      out->Close();
      DropWork(work, "UsrWrk WRITE err. PACK aborted.", error);
      return 1;
    }
    if (kept != i && !own.empty()) plan.moves.push_back({own, kept + 1});
    ++kept;
  }
  if (!out->Sync() || !out->Close()) {
    DropWork(work, "UsrWrk WRITE err. PACK aborted.", errno);
    return 1;
  }
  if (kept == 0) {
    // A user file without records cannot be indexed; the sysop keeps his.
    DropWork(work, "All users marked KILL. PACK aborted.", 0);
    return 1;
  }
  return Commit(plan, work) ? 0 : 1;
}

int UserRewriter::Sort(std::string_view keys, int skip, int32_t now) {
  if (Recover() == RewriteRecovery::kFailed) return 1;
  const int count = file_.Count();
  if (count == 0) return 1;
  std::vector<SortKeyRecord> table;
  std::vector<std::string> welcome;
  try {
    table.reserve(static_cast<size_t>(count));
    welcome.resize(static_cast<size_t>(count));
  } catch (const std::bad_alloc&) {
    reporter_.Problem(StringPrintf("NoMem for %uk of keys",
                                   static_cast<unsigned>((static_cast<uint64_t>(count) * 54 + 1023) / 1024)));
    return 1;
  }
  reporter_.Progress("Loading Sort Data ... ");
  UserRecord record;
  for (int i = 0; i < count; ++i) {
    if (file_.Read(i, &record) != 0) {
      reporter_.Problem(StringPrintf("Can't read user #%d. Sort aborted.", i + 1));
      return 1;
    }
    table.push_back(KeyRecordOf(i, record, now));
  }
  for (const WelcomeFileName& w : ListWelcomeFiles(drives_, root_)) {
    if (w.number < 1 || w.number > count) {
      reporter_.Problem(StringPrintf("ATTN: [%d.bbs] out of range. Ignored!", w.number));
      continue;
    }
    TakeOwner(welcome, w);
  }

  reporter_.Progress("Sorting Keys ...");
  const std::string order(keys);
  const auto first = table.begin() + std::clamp(skip, 0, count);
  std::stable_sort(first, table.end(), [&order](const SortKeyRecord& a, const SortKeyRecord& b) {
    for (char key : order) {
      const int c = CompareBy(key, a, b);
      if (c != 0) return c < 0;
    }
    return false;
  });

  reporter_.Progress("Writing work files");
  const std::string work = SortWorkPath(file_.UserPath());
  auto out = DosWriteFile(drives_, work, WriteFile::kReplace);
  if (!out) {
    reporter_.Problem(StringPrintf("Can't reOPEN SrtWrk [%s]", work.c_str()));
    return 1;
  }
  Plan plan;
  plan.sort = true;
  for (size_t n = 0; n < table.size(); ++n) {
    const int32_t old = table[n].old_index;
    if (file_.Read(old, &record) != 0 || !out->Write(record.bytes.data(), kUserRecordSize)) {
      const int error = errno;
      out->Close();
      DropWork(work, "Can't WRITE SrtWrk. Aborting!", error);
      return 1;
    }
    const std::string& own = welcome[static_cast<size_t>(old)];
    if (!own.empty() && old != static_cast<int32_t>(n)) plan.moves.push_back({own, static_cast<int>(n) + 1});
  }
  if (!out->Sync() || !out->Close()) {
    DropWork(work, "Can't WRITE SrtWrk. Aborting!", errno);
    return 1;
  }
  return Commit(plan, work) ? 0 : 1;
}

bool UserRewriter::Commit(const Plan& plan, const std::string& work) {
  const std::string user = file_.UserPath(), index = file_.IndexPath();
  const std::string planned = RewriteJournalPath(user, 1);
  if (!DosWriteWhole(drives_, planned, plan.Text(), true)) {
    const int error = errno;
    DropWork(work, StringPrintf("Can't write [%-.40s]. %s aborted.", planned.c_str(), OperationWord(plan.sort)),
             error);
    return false;
  }
  file_.Close(false);
  // The one step that puts the new file in place: before it the old state
  // stands whole, after it the journal finishes the new one.
  if (!DosReplace(drives_, work, user)) {
    const int error = errno;
    reporter_.Problem(StringPrintf("Can't Rename [%-.29s] to [%-.29s]", work.c_str(), user.c_str()) +
                      Why(error));
    // The work file goes only after the journal: a journal without its work
    // file says the user file was replaced.
    if (DosRemove(drives_, planned)) DosRemove(drives_, work);
    file_.Open(user, index);
    return false;
  }
  return Complete(plan, 1);
}

namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = LowerAscii(c);
  return text;
}

// The files of the host root by name, letters compared without regard to
// case as DOS names are, kept up to date while the welcome files move: one
// listing of the directory instead of a search for every file.
class RootFiles {
 public:
  RootFiles(const DosDrives& drives, const std::string& root) {
    DosFind find;
    for (bool more = find.First(drives, root + "*.*", 0); more; more = find.Next())
      names_[Lower(find.Entry().name)] = find.Entry().name;
    dir_ = find.LinuxDir();
  }
  // The name on disk of `name`; empty when there is none.
  std::string Find(const std::string& name) const {
    const auto it = names_.find(Lower(name));
    return it == names_.end() ? std::string() : it->second;
  }
  // Renames a file (its name on disk) to `to`, never over another file.
  bool Rename(const std::string& from, const std::string& to) {
    if (dir_.empty() || !Find(to).empty() || !RenameNoReplace(dir_ + "/" + from, dir_ + "/" + to))
      return false;
    names_.erase(Lower(from));
    names_[Lower(to)] = to;
    return true;
  }
  bool Remove(const std::string& name) {
    if (dir_.empty() || !RemoveFile(dir_ + "/" + name)) return false;
    names_.erase(Lower(name));
    return true;
  }

 private:
  std::string dir_;
  std::map<std::string, std::string> names_;
};

std::string WorkName(int record) { return StringPrintf("%d.$w$", record); }
std::string WelcomeName(int record) { return StringPrintf("%d.bbs", record); }

}  // namespace

void UserRewriter::MoveToWorkNames(const Plan& plan) {
  reporter_.Progress("Renaming CWF's to work names");
  RootFiles files(drives_, root_);
  for (const Plan::Move& m : plan.moves) {
    // Gone already: this move was made before an interruption.
    const std::string from = files.Find(m.from);
    if (from.empty()) continue;
    const std::string to = WorkName(m.to);
    // A work name still there is what an interruption of another program
    // left; this plan's own are all made from here on.
    const std::string stale = files.Find(to);
    if (!stale.empty()) files.Remove(stale);
    if (!files.Rename(from, to))
      reporter_.Problem(StringPrintf("Can't Rename [%s] to [%s]", Path(from).c_str(), Path(to).c_str()));
  }
  for (const std::string& name : plan.removals) {
    const std::string found = files.Find(name);
    if (!found.empty() && !files.Remove(found))
      reporter_.Problem(StringPrintf("Can't DEL [%s]", Path(found).c_str()));
  }
}

void UserRewriter::MoveToWelcomeNames(const Plan& plan) {
  reporter_.Progress("Renaming work names to CWF's");
  RootFiles files(drives_, root_);
  for (const Plan::Move& m : plan.moves) {
    const std::string from = files.Find(WorkName(m.to)), to = WelcomeName(m.to);
    if (from.empty()) continue;
    if (!files.Rename(from, to))
      reporter_.Problem(StringPrintf("Can't Rename [%s] to [%s]", Path(from).c_str(), Path(to).c_str()));
  }
}

bool UserRewriter::Complete(const Plan& plan, int phase) {
  const std::string user = file_.UserPath();
  if (phase == 1) {
    MoveToWorkNames(plan);
    const std::string planned = RewriteJournalPath(user, 1), moved = RewriteJournalPath(user, 2);
    if (!DosReplace(drives_, planned, moved)) {
      reporter_.Problem(StringPrintf("Can't Rename [%s] to [%s]", planned.c_str(), moved.c_str()));
      return false;
    }
  }
  MoveToWelcomeNames(plan);
  if (!plan.sort) {
    // An index of the default name beside the user file that is not the
    // index in use is stale now.
    const std::string stale = WithExtension(user, "ndx");
    const auto a = drives_.ToLinux(stale), b = drives_.ToLinux(file_.IndexPath());
    if (a && b && *a != *b && FileExists(drives_, stale)) DosRemove(drives_, stale);
  }
  if (file_.RebuildIndex(reporter_, nullptr) != 0) return false;
  const std::string journal = RewriteJournalPath(user, 2);
  if (!DosRemove(drives_, journal))
    reporter_.Problem(StringPrintf("Can't DEL [%s]", journal.c_str()));
  return true;
}

RewriteRecovery UserRewriter::Recover() {
  const std::string user = file_.UserPath();
  for (int phase : {2, 1}) {
    const std::string journal = RewriteJournalPath(user, phase);
    if (!FileExists(drives_, journal)) continue;
    std::string text;
    Plan plan;
    if (!ReadWholeFile(drives_, journal, &text) || !plan.Parse(text)) {
      reporter_.Problem(StringPrintf("Can't read [%-.40s]. Pack/sort unfinished.", journal.c_str()));
      return RewriteRecovery::kFailed;
    }
    const char* what = OperationWord(plan.sort);
    const std::string work = plan.sort ? SortWorkPath(user) : PackWorkPath(user);
    if (phase == 1 && FileExists(drives_, work)) {
      if (!DosRemove(drives_, journal)) {
        reporter_.Problem(StringPrintf("Can't DEL [%-.40s]. %s unfinished.", journal.c_str(), what));
        return RewriteRecovery::kFailed;
      }
      DosRemove(drives_, work);
      reporter_.Problem(StringPrintf("Interrupted %s undone: user file as it was.", what));
      return RewriteRecovery::kUndone;
    }
    if (!Complete(plan, phase)) return RewriteRecovery::kFailed;
    reporter_.Problem(StringPrintf("Interrupted %s completed: CWF's renumbered, index rebuilt.", what));
    return RewriteRecovery::kCompleted;
  }
  // A work file without a journal never became the user file.
  for (const std::string& work : {PackWorkPath(user), SortWorkPath(user)})
    if (FileExists(drives_, work)) DosRemove(drives_, work);
  return RewriteRecovery::kNothing;
}

}  // namespace ktal
