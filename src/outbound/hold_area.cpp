#include "outbound/hold_area.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include <cerrno>

#include "base/util_file.h"
#include "base/util_text.h"
#include "base/util_time.h"
#include "outbound/packet_reader.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "base/ascii.h"

namespace ktal {
namespace {

constexpr int kCtrlZ = 0x1A;

struct ExtensionRow {
  const char* pattern;
  int16_t kind;
  int16_t flavour;
};

// Tried in this order; the first row that matches decides ($$X before $##).
constexpr ExtensionRow kExtensionTable[] = {
    {"OUT", kKindBundle, kFlavourNorm},        {"CUT", kKindBundle, kFlavourCrash},
    {"HUT", kKindBundle, kFlavourHold},        {"DUT", kKindBundle, kFlavourDirect},
    {"NOT", kKindBundle, kFlavourLeave},       {"FLO", kKindFileAttach, kFlavourNorm},
    {"CLO", kKindFileAttach, kFlavourCrash},   {"HLO", kKindFileAttach, kFlavourHold},
    {"DLO", kKindFileAttach, kFlavourDirect},  {"NFO", kKindFileAttach, kFlavourLeave},
    {"$$X", kKindOrphan, kFlavourNone},        {"$##", kKindFail, kFlavourNone},
    {"SU?", kKindArcmail, kFlavourNone},       {"MO?", kKindArcmail, kFlavourNone},
    {"TU?", kKindArcmail, kFlavourNone},       {"WE?", kKindArcmail, kFlavourNone},
    {"TH?", kKindArcmail, kFlavourNone},       {"FR?", kKindArcmail, kFlavourNone},
    {"SA?", kKindArcmail, kFlavourNone},       {"REQ", kKindRequestList, kFlavourNone},
    {"PKT", kKindPacket, kFlavourNone},        {"Z", kKindBadXfer, kFlavourNone},
};

constexpr FlavourInfo kFlavours[] = {
    {"Norm", "NORM", "OUT", "FLO", 'N'},   {"Crsh", "CRASH", "CUT", "CLO", 'C'},
    {"Hold", "HOLD", "HUT", "HLO", 'H'},   {"Drec", "DIRECT", "DUT", "DLO", 'D'},
    {"....", nullptr, "", "", 0},          {"Leav", "LEAVE", "NOT", "NFO", 0},
};

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool PatternMatches(std::string_view pattern, std::string_view extension) {
  if (pattern.size() != extension.size()) return false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    char p = pattern[i], c = UpperAscii(extension[i]);
    if (p == '?') continue;
    if (p == '#' && ((c >= '0' && c <= '9') || c == '$')) continue;
    if (p != c) return false;
  }
  return true;
}

// A control character in a path: such a line names no file this system can
// look up (and must never reach the file system cut short at a zero byte).
bool HasControl(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20) return true;
  return false;
}

// The normal file an attach-list line names (wildcards allowed, as
// find-first takes them); null when there is none. Linux tossers write
// Linux paths into the lists they make: a line starting with '/' that names
// an existing Linux file is that file, whatever drive C: is mapped to.
const DosFindEntry* FindAttached(DosDirCache& files, std::string_view path,
                                 std::string_view path_as_written, DosFindEntry* linux_file) {
  if (path.empty() || HasControl(path)) return nullptr;
  if (path_as_written.starts_with('/') && FindLinuxFile(std::string(path_as_written), linux_file))
    return linux_file;
  return files.FindFile(path);
}

// The first word of a list line for the list rewrite: leading blanks skipped,
// ended by a blank or ';'. Empty when the line has none.
std::string_view FirstWord(std::string_view line) {
  size_t start = 0;
  while (start < line.size() && (IsBlank(line[start]) || line[start] == '\r')) ++start;
  size_t end = start;
  while (end < line.size() && !IsBlank(line[end]) && line[end] != ';' && line[end] != '\r') ++end;
  return line.substr(start, end - start);
}

DosDateTime PackStamp(int32_t stamp, const TimeZone& zone) {
  CalendarTime local = LocalTime(stamp, zone);
  std::tm tm{};
  tm.tm_year = local.year - 1900;
  tm.tm_mon = local.month - 1;
  tm.tm_mday = local.day;
  tm.tm_hour = local.hour;
  tm.tm_min = local.minute;
  tm.tm_sec = local.second;
  return PackDosDateTime(tm);
}


}  // namespace

KindFlavour ClassifyExtension(std::string_view extension) {
  for (const ExtensionRow& row : kExtensionTable)
    if (PatternMatches(row.pattern, extension)) return {row.kind, row.flavour};
  return {kKindOther, kFlavourNone};
}

const char* KindWord(int kind) {
  switch (kind) {
    case kKindFail: return "FAIL";
    case kKindBundle: return "BUND";
    case kKindFileAttach: return "FiAt";
    case kKindArcmail: return "ARCM";
    case kKindRequestList: return "FiRq";
    case kKindAttachedFile:
    case kKindRequestedFile: return "|...";
    case kKindPacket: return "PKT?";
    case kKindOrphan: return "ORPH";
    case kKindBadXfer: return "BadZ";
    default: return "Other";
  }
}

const FlavourInfo& FlavourOf(int flavour) {
  if (flavour < 0 || flavour > kFlavourLeave) return kFlavours[kFlavourNone];
  return kFlavours[flavour];
}

bool Visible(const MailItem& item, uint32_t filter) {
  switch (item.kind) {
    case kKindAttachedFile:
    case kKindRequestedFile: return filter & kOhmFiles;
    case kKindFail: return filter & kOhmNoCalls;
    case kKindArcmail: return item.size != 0 || (filter & kOhmZarcs);
    case kKindBadXfer: return filter & kOhmZmods;
    case kKindOther: return filter & kOhmOthers;
    default: return true;
  }
}

std::string ZoneDirectory(const SystemPaths& paths, int zone) {
  std::string path = paths.outbound;
  if (path.size() > 1) {
    if (path.back() == '\\') path.pop_back();
    size_t slash = path.find_last_of('\\');
    size_t dot = path.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.erase(dot);
  }
  if (zone == paths.addresses[0].zone) {
    if (path.empty() || path.back() != '\\') path += '\\';
    return path;
  }
  return path + StringPrintf(".%03X\\", static_cast<unsigned>(zone));
}

std::string NodeBaseName(int net, int node) {
  return StringPrintf("%04X%04X", static_cast<unsigned>(net) & 0xFFFF,
                      static_cast<unsigned>(node) & 0xFFFF);
}

bool AddressOfName(std::string_view base_name, int16_t* net, int16_t* node) {
  *net = 0;
  *node = 0;
  if (base_name.size() != 8 || !AllHex(base_name)) return false;
  *net = static_cast<int16_t>(HexValue(base_name.substr(0, 4)));
  *node = static_cast<int16_t>(HexValue(base_name.substr(4, 4)));
  return true;
}

// --- list files ---------------------------------------------------------

std::vector<std::string> SplitListLines(std::string_view bytes, bool to_ctrl_z) {
  // A Ctrl-Z is the end of a DOS text file: the scan reads nothing after it.
  if (to_ctrl_z) bytes = bytes.substr(0, std::min(bytes.find(static_cast<char>(kCtrlZ)), bytes.size()));
  // Otherwise the lines after it are read on (Linux programs append there).
  // A Ctrl-Z inside a line ends that line where the scan ended it, so the
  // line shown is the line found again; the Ctrl-Z itself is dropped.
  std::vector<std::string> lines;
  std::string line;
  bool open = false;       // a line has begun
  bool after_cut = false;  // a Ctrl-Z just ended a line: its line end follows
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == kCtrlZ) {
      if (!line.empty()) {
        lines.push_back(std::move(line));
        line.clear();
        open = false;
        after_cut = true;
      }
      continue;
    }
    if (after_cut && (c == '\n' || (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n'))) {
      if (c == '\r') ++i;
      after_cut = false;
      continue;
    }
    after_cut = false;
    if (c == '\n') {
      lines.push_back(std::move(line));
      line.clear();
      open = false;
      continue;
    }
    line.push_back(c);
    open = true;
  }
  if (open) lines.push_back(std::move(line));
  return lines;
}

namespace {
// The first kListLineMax characters other than carriage returns, trimmed.
std::string ScanForm(std::string_view raw, bool lower) {
  char cut[kListLineMax];
  size_t length = 0;
  for (char c : raw) {
    if (c == '\r') continue;
    if (length == kListLineMax) break;
    cut[length++] = lower ? Lower(c) : c;
  }
  size_t start = 0, end = length;
  while (end > 0 && IsBlank(cut[end - 1])) --end;
  while (start < end && IsBlank(cut[start])) ++start;
  return std::string(cut + start, end - start);
}
}  // namespace

std::string ListLineForm(std::string_view raw) { return ScanForm(raw, true); }
std::string ListLineAsWritten(std::string_view raw) { return ScanForm(raw, false); }

std::string_view AttachedPath(std::string_view line_form) {
  if (!line_form.empty() && (line_form[0] == '#' || line_form[0] == '^')) return line_form.substr(1);
  return line_form;
}

bool RequestStamp(std::string_view line_form, int32_t* stamp) {
  std::vector<std::string_view> words;
  size_t pos = 0;
  while (words.size() < 3) {
    while (pos < line_form.size() && IsBlank(line_form[pos])) ++pos;
    if (pos == line_form.size()) break;
    size_t end = pos;
    while (end < line_form.size() && !IsBlank(line_form[end])) ++end;
    words.push_back(line_form.substr(pos, end - pos));
    pos = end;
  }
  if (words.size() < 2) return false;
  std::string_view word = words[1];
  if (word[0] == '!') {
    if (words.size() < 3) return false;
    word = words[2];
  }
  if (word.size() != 9 || (word[0] != '+' && word[0] != '-') || !AllHex(word.substr(1))) return false;
  *stamp = static_cast<int32_t>(HexValue(word.substr(1)));
  return true;
}

bool ReadListLine(std::FILE* file, std::string* raw, bool keep_cr) {
  raw->clear();
  int c;
  bool any = false;
  while ((c = std::fgetc(file)) != EOF) {
    if (c == kCtrlZ) {
      std::fseek(file, 0, SEEK_END);  // nothing after a Ctrl-Z is read
      break;
    }
    any = true;
    if (c == '\n') break;
    if (c != '\r' || keep_cr) raw->push_back(static_cast<char>(c));
  }
  return any;
}

int CopyListWithout(std::FILE* in, std::FILE* out, std::string_view entry_text, bool* write_failed) {
  std::string list;
  char block[4096];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, in)) > 0) list.append(block, n);
  int removed = 0;
  const std::string rewritten = ListWithout(list, entry_text, &removed);
  *write_failed = std::fwrite(rewritten.data(), 1, rewritten.size(), out) != rewritten.size();
  return removed;
}

std::string ListWithout(std::string_view list, std::string_view entry_text, int* removed) {
  *removed = 0;
  std::string out;
  for (const std::string& raw : SplitListLines(list, false)) {
    std::string_view word = FirstWord(raw);
    if (word.empty()) continue;  // blank and comment lines are dropped
    if (EqualNoCase(word, entry_text) || EqualNoCase(ListLineForm(raw), entry_text)) {
      ++*removed;
      continue;
    }
    out += raw;
    out += '\n';
  }
  return out;
}

// --- the table ----------------------------------------------------------

HoldArea::HoldArea(const Settings& settings) : settings_(settings) { Reset(); }

void HoldArea::Reset() {
  zone_ = settings_.paths.addresses[0].zone;
  aka_ = 0;
}

void HoldArea::SetZone(int zone) {
  zone_ = zone;
  aka_ = 0;
  for (int slot = 0; slot < kAddressSlots; ++slot) {
    if (settings_.paths.addresses[slot].zone == zone) {
      aka_ = slot;
      break;
    }
  }
}

void HoldArea::Release() {
  std::vector<MailItem>().swap(items_);
  byte_total_ = 0;
  loaded_ = false;
}

bool HoldArea::AddItem(MailItem item) {
  if (items_.size() >= capacity_) return false;
  try {
    items_.push_back(std::move(item));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

MailItem FileItem(std::string_view file_name, const NetAddress& aka) {
  MailItem item;
  size_t dot = file_name.find_last_of('.');
  std::string_view base = file_name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : file_name.substr(dot + 1);
  KindFlavour kf = ClassifyExtension(ext);
  item.kind = item.group_kind = kf.kind;
  item.flavour = kf.flavour;
  if (kf.kind != kKindOther) {
    int16_t net, node;
    AddressOfName(base, &net, &node);
    if (kf.kind == kKindArcmail) {
      // ARCmail names hold the differences from the current aka.
      net = static_cast<int16_t>(aka.net - net);
      node = static_cast<int16_t>(aka.node - node);
    }
    item.net = net;
    item.node = node;
  }
  item.text = file_name;
  item.name = base.substr(0, 8);
  item.extension = ext.substr(0, 3);
  item.file_name = file_name;
  return item;
}

bool IsWorkFileName(std::string_view name) {
  return EqualNoCase(name, kListWorkName) || EqualNoCase(name, kMergeWorkName) ||
         EqualNoCase(name, kMergeJournalName);
}

HoldOutcome HoldArea::Scan(const ScanProgress& progress) {
  Release();
  Recover();
  if (progress) progress(0);
  HoldOutcome outcome;
  try {
    if (capacity_ == 0) throw std::bad_alloc();
    items_.reserve(64);
  } catch (const std::bad_alloc&) {
    return {kScanNoTable, "MemErr: Can't fit mail item table"};
  }
  loaded_ = true;
  full_ = false;

  // Attached files are looked up through their directories as this scan
  // finds them; the next scan looks again.
  DosDirCache files(settings_.drives);
  DosFind find;
  bool more = find.First(settings_.drives, ZoneDir() + "*.*", 0);
  // Files of the zone directory are opened by the name the listing gave.
  const std::string linux_dir = find.LinuxDir();
  for (; more && !full_; more = find.Next()) {
    const DosFindEntry& entry = find.Entry();
    if (IsWorkFileName(entry.name)) continue;
    if (count() >= kMaxLoadedFiles) {
      outcome.message = StringPrintf("Too much mail.  Only %u items loaded.", static_cast<unsigned>(count()));
      break;
    }
    MailItem item = FileItem(entry.name, AkaAddress());
    item.date = entry.stamp.date;
    item.time = entry.stamp.time;
    item.size = entry.size;
    item.order = static_cast<uint16_t>(count() + 1);
    if (item.kind == kKindFail) ReadTryCount(item, linux_dir);
    if (!AddItem(std::move(item))) {
      Release();
      return {kScanNoFileRoom, "MemErr: No room for new entries"};
    }
    if (progress) progress(count());

    MailItem& added = items_.back();
    if (added.kind == kKindBundle) byte_total_ += added.size;
    int result = kScanOk;
    if (added.kind == kKindFileAttach || added.kind == kKindRequestList)
      result = ReadList(items_.size() - 1, linux_dir, files, progress, &outcome);
    if (result != kScanOk) {
      Release();
      return outcome;
    }
  }

  SortTable();
  return outcome;
}

// The sort key of an item: net, node, group kind and order, each as a
// signed 16-bit value, in one number that orders as they do.
static uint64_t SortKey(const MailItem& item) {
  auto biased = [](int16_t v) { return static_cast<uint64_t>(static_cast<uint16_t>(v ^ 0x8000)); };
  return biased(item.net) << 48 | biased(item.node) << 32 | biased(item.group_kind) << 16 |
         biased(static_cast<int16_t>(item.order));
}

// Ascending by SortKey; items with equal keys (the entries of one list) keep
// their scan order. The keys are sorted, not the items, which then move once
// into place; without memory for that the items are sorted where they are.
void HoldArea::SortTable() {
  try {
    std::vector<std::pair<uint64_t, uint32_t>> keys(items_.size());
    for (size_t i = 0; i < items_.size(); ++i) keys[i] = {SortKey(items_[i]), static_cast<uint32_t>(i)};
    std::sort(keys.begin(), keys.end());  // the index breaks ties: a stable order
    std::vector<MailItem> sorted;
    sorted.reserve(items_.size());
    for (const auto& key : keys) sorted.push_back(std::move(items_[key.second]));
    items_.swap(sorted);
  } catch (const std::bad_alloc&) {
    std::stable_sort(items_.begin(), items_.end(),
                     [](const MailItem& a, const MailItem& b) { return SortKey(a) < SortKey(b); });
  }
}

void HoldArea::ReadTryCount(MailItem& item, const std::string& linux_dir) {
  std::string bytes;
  if (ReadFileBytes(linux_dir + "/" + item.file_name, &bytes, 2)) AddTryCount(item, bytes);
}

void AddTryCount(MailItem& item, std::string_view head) {
  if (head.size() < 2) return;
  int tries = static_cast<uint8_t>(head[0]) | (static_cast<uint8_t>(head[1]) << 8);
  item.text = (item.text + StringPrintf(" (%d Tries)", tries)).substr(0, 39);
}

// An entry of `list` for one of its lines (date, time and size 0).
static MailItem EntryOf(const MailItem& list, std::string line, int16_t kind) {
  MailItem entry;
  entry.net = list.net;
  entry.node = list.node;
  entry.order = static_cast<uint16_t>(list.order + 1);
  entry.group_kind = list.group_kind;
  entry.text = std::move(line);
  entry.name = list.name;
  entry.extension = list.extension;
  entry.file_name = list.file_name;
  entry.kind = kind;
  entry.flavour = kFlavourNone;
  return entry;
}

// Entries are not held to the file limit, only to the size of the table;
// an entry that does not fit ends the scan with the table as far as it got.
bool HoldArea::TableFull(HoldOutcome* outcome) {
  if (count() < kMaxMailItems) return false;
  outcome->message = StringPrintf("Too much mail.  Only %u items loaded.", static_cast<unsigned>(count()));
  full_ = true;
  return true;
}

// Reads the lines of list `list_index` into entries that follow it:
// attached files with their file's date, time and size, requested files
// with the date and time of their update stamp.
int HoldArea::ReadList(size_t list_index, const std::string& linux_dir, DosDirCache& files,
                       const ScanProgress& progress, HoldOutcome* outcome) {
  const bool attach = items_[list_index].kind == kKindFileAttach;
  std::string bytes;
  if (!ReadFileBytes(linux_dir + "/" + items_[list_index].file_name, &bytes)) {
    items_[list_index].missing = true;
    return kScanOk;
  }
  for (const std::string& raw : SplitListLines(bytes, true)) {
    std::string line = ListLineForm(raw);
    if (line.empty() || (attach && line[0] == '~')) continue;  // "~": a file already sent
    if (TableFull(outcome)) break;
    MailItem entry = EntryOf(items_[list_index], line,
                             attach ? kKindAttachedFile : kKindRequestedFile);
    int32_t stamp;
    DosFindEntry linux_file;
    if (!attach) {
      if (RequestStamp(entry.text, &stamp)) {
        DosDateTime packed = PackStamp(stamp, settings_.zone);
        entry.date = packed.date;
        entry.time = packed.time;
      }
    } else if (const DosFindEntry* found =
                   FindAttached(files, AttachedPath(line), AttachedPath(ListLineAsWritten(raw)),
                                &linux_file)) {
      entry.date = found->stamp.date;
      entry.time = found->stamp.time;
      entry.size = found->size;
    } else {
      entry.missing = true;
    }
    int64_t size = entry.size;
    if (!AddItem(std::move(entry))) {
      *outcome = attach ? HoldOutcome{kScanNoAttachRoom, "MemErr: No room for FileList entries"}
                        : HoldOutcome{kScanNoRequestRoom, "MemErr: No room for ReqList entries"};
      return outcome->code;
    }
    byte_total_ += size;
    if (progress) progress(count());
  }
  return kScanOk;
}

// --- Merge and the list rewrite -------------------------------------------

namespace {

constexpr char kJournalMagic[] = "KTAL MERGE 1";
constexpr char kJournalEnd[] = "END";

// What the journal of a merge holds: the complete merged file (work), the
// file it replaces (target), and the source with its length, which is
// removed once the merged file has the target's name.
struct MergeJournal {
  std::string work, target, source;
  int64_t source_length = 0;
};

std::string JournalText(const MergeJournal& j) {
  return StringPrintf("%s\n%s\n%s\n%s\n%lld\n%s\n", kJournalMagic, j.work.c_str(), j.target.c_str(),
                      j.source.c_str(), static_cast<long long>(j.source_length), kJournalEnd);
}

// False for a journal that was not written whole: nothing was changed yet.
bool ParseJournal(std::string_view text, MergeJournal* j) {
  std::vector<std::string> lines = SplitListLines(text, false);
  if (lines.size() != 6 || lines[0] != kJournalMagic || lines[5] != kJournalEnd) return false;
  j->work = lines[1];
  j->target = lines[2];
  j->source = lines[3];
  char* end = nullptr;
  j->source_length = std::strtoll(lines[4].c_str(), &end, 10);
  return !lines[1].empty() && !lines[2].empty() && !lines[3].empty() && end && *end == 0;
}

// Lines of a text list, without its Ctrl-Z bytes, each ending in a line feed
// (the last one gets one when it had none).
void AppendListText(std::string* out, std::string_view list) {
  for (const std::string& line : SplitListLines(list, false)) {
    *out += line;
    *out += '\n';
  }
}

}  // namespace

enum NewFileResult { kNewFileWritten, kNewFileNotCreated, kNewFileNotWritten };

// Writes `bytes` as the new file `dos_path` (which must not exist) and
// makes it durable; when it cannot be written whole, removes what was
// written and says why.
static NewFileResult WriteNewFile(const DosDrives& drives, const std::string& dos_path,
                                  std::string_view bytes, std::string* why) {
  auto file = DosWriteFile(drives, dos_path, WriteFile::kCreateNew);
  if (!file) {
    *why = std::strerror(errno);
    return kNewFileNotCreated;
  }
  errno = 0;
  bool ok = file->Write(bytes) && file->Sync();
  int saved = errno;
  ok = file->Close() && ok;
  if (ok) return kNewFileWritten;
  if (saved == 0) saved = errno;
  *why = std::strerror(saved ? saved : EIO);
  DosRemove(drives, dos_path);
  return kNewFileNotWritten;
}

void HoldArea::Recover() {
  const DosDrives& drives = settings_.drives;
  const std::string journal_path = ZoneFile(kMergeJournalName);
  std::string text;
  auto journal_linux = drives.ToLinux(journal_path);
  if (journal_linux && PathExists(*journal_linux)) {
    MergeJournal j;
    if (!ReadFileBytes(*journal_linux, &text)) return;  // leave everything for a later try
    if (ParseJournal(text, &j)) {
      // The merged file was complete: give it the target's name, then
      // remove the source it holds, unless something else took that name.
      auto work = drives.ToLinux(j.work);
      if (work && PathExists(*work) && !DosReplace(drives, j.work, j.target)) return;
      auto source = drives.ToLinux(j.source);
      std::string bytes;
      if (source && PathExists(*source)) {
        if (!ReadFileBytes(*source, &bytes)) return;
        if (static_cast<int64_t>(bytes.size()) == j.source_length && !DosRemove(drives, j.source))
          return;
      }
    }
    if (!DosRemove(drives, journal_path)) return;
  }
  // Without a journal, work files are never the only copy of anything.
  for (const char* name : {kMergeWorkName, kListWorkName}) {
    auto path = drives.ToLinux(ZoneFile(name));
    if (path && PathExists(*path)) RemoveFile(*path);
  }
}

// The merged file: the target's header and messages, the source's messages,
// then one terminating zero word; or the target's lines, then the source's.
// Code 0, or the merge result that refuses it.
static HoldOutcome MergedBytes(bool packets, const std::string& target, std::string_view target_bytes,
                               const std::string& source, std::string_view source_bytes,
                               std::string* merged) {
  if (!packets) {
    AppendListText(merged, target_bytes);
    AppendListText(merged, source_bytes);
    return {};
  }
  auto walk = [](std::string_view packet) {
    return packet.size() < kPacketHeaderLength
               ? -1L
               : PacketMessagesEnd(packet.substr(kPacketHeaderLength));
  };
  const long target_end = walk(target_bytes);
  if (target_end < 0)
    return {3, StringPrintf("[Mrg] Can't find the end of the messages in [%-.40s]", target.c_str())};
  const long source_end = walk(source_bytes);
  if (source_end < 0)
    return {5, StringPrintf("[Mrg] Can't find the end of the messages in [%-.40s]", source.c_str())};
  merged->append(target_bytes.substr(0, kPacketHeaderLength + target_end));
  merged->append(source_bytes.substr(kPacketHeaderLength, source_end));
  merged->append(2, '\0');
  return {};
}

HoldOutcome HoldArea::Merge(const std::string& target, const std::string& source, int kind) {
  const bool packets = kind == kKindBundle;
  if (!packets && kind != kKindFileAttach && kind != kKindRequestList) return {1, ""};
  const DosDrives& drives = settings_.drives;
  auto target_linux = drives.ToLinux(target), source_linux = drives.ToLinux(source);
  if (!target_linux || !source_linux || *target_linux == *source_linux) return {1, ""};
  Recover();

  std::string target_bytes, source_bytes;
  if (!ReadFileBytes(*target_linux, &target_bytes)) return {1, ""};
  const std::string work = ZoneFile(kMergeWorkName);
  const std::string journal = ZoneFile(kMergeJournalName);
  auto out = DosWriteFile(drives, work, WriteFile::kCreateNew);
  if (!out) return {2, StringPrintf("[Mrg] Can't create work file [%s]", work.c_str())};
  auto give_up = [&](HoldOutcome outcome) {
    out.reset();
    DosRemove(drives, work);
    return outcome;
  };
  if (!ReadFileBytes(*source_linux, &source_bytes)) return give_up({4, ""});
  std::string merged;
  HoldOutcome refused = MergedBytes(packets, target, target_bytes, source, source_bytes, &merged);
  if (refused.code != 0) return give_up(refused);

  errno = 0;
  bool written = out->Write(merged) && out->Sync();
  int error = errno;
  written = out->Close() && written;
  if (!written) {
    if (error == 0) error = errno ? errno : EIO;
    return give_up({7, StringPrintf("[Mrg] Err writing [%-.30s]: %s", work.c_str(), std::strerror(error))});
  }
  std::string why;
  const MergeJournal j{work, target, source, static_cast<int64_t>(source_bytes.size())};
  if (WriteNewFile(drives, journal, JournalText(j), &why) != kNewFileWritten)
    return give_up({7, StringPrintf("[Mrg] Err writing [%-.30s]: %s", journal.c_str(), why.c_str())});
  // From here the merge is done: the next scan finishes what is left of it.
  if (!DosReplace(drives, work, target)) {
    HoldOutcome failed{kMergeRenameFailed, StringPrintf("[Mrg] Couldn't Ren [%-.20s] to [%-.20s]",
                                                        work.c_str(), target.c_str())};
    if (DosRemove(drives, journal)) DosRemove(drives, work);
    return failed;
  }
  if (!DosRemove(drives, source))
    return {kMergeOk, StringPrintf("[Mrg] Couldn't Del [%-.40s]", source.c_str())};
  DosRemove(drives, journal);
  KeepFormedName(target);
  return {kMergeOk, ""};
}

// A file replaced in place keeps the spelling it had on disk (binkd writes
// its names in lower case); it then takes the name as this program formed
// it, as a new file would, unless another file holds that name.
void HoldArea::KeepFormedName(const std::string& dos_path) {
  auto linux_path = settings_.drives.ToLinux(dos_path);
  if (!linux_path) return;
  const size_t slash = linux_path->find_last_of('/');
  const std::string on_disk = linux_path->substr(slash + 1);
  const size_t backslash = dos_path.find_last_of("\\:");
  const std::string formed = backslash == std::string::npos ? dos_path : dos_path.substr(backslash + 1);
  if (on_disk == formed) return;
  const std::string renamed = linux_path->substr(0, slash + 1) + formed;
  if (!PathExists(renamed)) RenameNoReplace(*linux_path, renamed);
}

HoldOutcome HoldArea::RemoveEntry(int ref) {
  int list = ref - 1;
  while (list >= 1 && Item(list).kind != kKindFileAttach && Item(list).kind != kKindRequestList)
    --list;
  if (list < 1) return {1, "Can't locate parent list file"};
  Recover();
  const DosDrives& drives = settings_.drives;
  const std::string path = ItemPath(Item(list));
  auto linux_path = drives.ToLinux(path);
  std::string bytes;
  if (!linux_path || !ReadFileBytes(*linux_path, &bytes))
    return {1, StringPrintf("Couldn't open [%s] for update", path.c_str())};
  int removed = 0;
  const std::string rewritten = ListWithout(bytes, Item(ref).text, &removed);
  const std::string work = ZoneFile(kListWorkName);
  std::string why;
  switch (WriteNewFile(drives, work, rewritten, &why)) {
    case kNewFileNotCreated: return {1, StringPrintf("Couldn't open work file [%s]", work.c_str())};
    case kNewFileNotWritten:
      return {1, StringPrintf("Couldn't write work file [%s]: %s", work.c_str(), why.c_str())};
    case kNewFileWritten: break;
  }
  if (!DosReplace(drives, work, path)) {
    HoldOutcome failed{1, StringPrintf("Couldn't Ren [%s] to [%s]", work.c_str(), path.c_str())};
    DosRemove(drives, work);
    return failed;
  }
  return {0, ""};
}

}  // namespace ktal
