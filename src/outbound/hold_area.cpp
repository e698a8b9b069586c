#include "outbound/hold_area.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include <fcntl.h>
#include <unistd.h>

#include "screen/bar_menu.h"
#include "console/console.h"
#include "base/util_text.h"
#include "base/util_time.h"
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
// find-first takes them); null when there is none.
const DosFindEntry* FindAttached(DosDirCache& files, std::string_view path) {
  if (path.empty() || HasControl(path)) return nullptr;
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

void ShowMessage(Console& con, const std::string& text) { StatusPrompt(con, 1, "", "%s", text.c_str()); }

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

bool ReadListLine(std::FILE* file, std::string* raw, bool keep_cr) {
  raw->clear();
  char* buffer = nullptr;
  size_t capacity = 0;
  ssize_t got = getdelim(&buffer, &capacity, '\n', file);
  if (got <= 0) {
    std::free(buffer);
    return false;
  }
  std::string_view line(buffer, static_cast<size_t>(got));
  bool any = true;
  if (const void* z = std::memchr(buffer, kCtrlZ, line.size())) {
    // A Ctrl-Z is the end of a DOS text file: nothing after it is read.
    line = line.substr(0, static_cast<size_t>(static_cast<const char*>(z) - buffer));
    any = !line.empty();
    std::fseek(file, 0, SEEK_END);
  } else if (line.back() == '\n') {
    line.remove_suffix(1);
  }
  raw->assign(line);
  if (!keep_cr) std::erase(*raw, '\r');
  std::free(buffer);
  return any;
}

std::string ListLineForm(std::string_view raw) {
  // The first kListLineMax characters other than carriage returns, in lower
  // case, then trimmed.
  char cut[kListLineMax];
  size_t length = 0;
  for (char c : raw) {
    if (c == '\r') continue;
    if (length == kListLineMax) break;
    cut[length++] = Lower(c);
  }
  size_t start = 0, end = length;
  while (end > 0 && IsBlank(cut[end - 1])) --end;
  while (start < end && IsBlank(cut[start])) ++start;
  return std::string(cut + start, end - start);
}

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

int CopyListWithout(std::FILE* in, std::FILE* out, std::string_view entry_text,
                    bool* write_failed) {
  *write_failed = false;
  int removed = 0;
  std::string raw;
  while (ReadListLine(in, &raw, true)) {
    std::string_view word = FirstWord(raw);
    if (word.empty()) continue;  // blank and comment lines are dropped
    if (EqualNoCase(word, entry_text) || EqualNoCase(ListLineForm(raw), entry_text)) {
      ++removed;
      continue;
    }
    if (std::fwrite(raw.data(), 1, raw.size(), out) != raw.size() || std::fputc('\n', out) == EOF)
      *write_failed = true;
  }
  return removed;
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

// Four backspaces and the eyes of the picture: "`oo'" on every eighth item
// (and at the start), "(OO)" otherwise.
void HoldArea::ShowProgress(Console& con) const {
  ConPuts(con, "\b\b\b\b");
  ConPuts(con, count() % 8 == 0 ? "`oo'" : "(OO)");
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

int HoldArea::Scan(Console& con) {
  Release();
  ShowProgress(con);
  try {
    if (capacity_ == 0) throw std::bad_alloc();
    items_.reserve(64);
  } catch (const std::bad_alloc&) {
    ShowMessage(con, "MemErr: Can't fit mail item table");
    return kScanNoTable;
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
    if (count() >= kMaxLoadedFiles) {
      StatusPrompt(con, 1, "", "Too much mail.  Only %u items loaded.", static_cast<unsigned>(count()));
      break;
    }
    MailItem item;
    size_t dot = entry.name.find_last_of('.');
    std::string base = dot == std::string::npos ? entry.name : entry.name.substr(0, dot);
    std::string ext = dot == std::string::npos ? std::string() : entry.name.substr(dot + 1);
    KindFlavour kf = ClassifyExtension(ext);
    item.kind = item.group_kind = kf.kind;
    item.flavour = kf.flavour;
    if (kf.kind != kKindOther) {
      int16_t net, node;
      AddressOfName(base, &net, &node);
      if (kf.kind == kKindArcmail) {
        // ARCmail names hold the differences from the current aka.
        net = static_cast<int16_t>(AkaAddress().net - net);
        node = static_cast<int16_t>(AkaAddress().node - node);
      }
      item.net = net;
      item.node = node;
    }
    item.text = entry.name;
    item.name = base.substr(0, 8);
    item.extension = ext.substr(0, 3);
    item.file_name = entry.name;
    item.date = entry.stamp.date;
    item.time = entry.stamp.time;
    item.size = entry.size;
    item.order = static_cast<uint16_t>(count() + 1);
    if (item.kind == kKindFail) ReadTryCount(item, linux_dir);
    if (!AddItem(std::move(item))) {
      ShowMessage(con, "MemErr: No room for new entries");
      Release();
      return kScanNoFileRoom;
    }
    ShowProgress(con);

    MailItem& added = items_.back();
    if (added.kind == kKindBundle) byte_total_ += added.size;
    int result = kScanOk;
    if (added.kind == kKindFileAttach || added.kind == kKindRequestList)
      result = ReadList(con, items_.size() - 1, linux_dir, files);
    if (result != kScanOk) {
      Release();
      return result;
    }
  }

  SortTable();
  return kScanOk;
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
  const std::string path = linux_dir + "/" + item.file_name;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  uint8_t bytes[2];
  if (::read(fd, bytes, 2) == 2) {
    int tries = bytes[0] | (bytes[1] << 8);
    item.text = (item.text + StringPrintf(" (%d Tries)", tries)).substr(0, 39);
  }
  ::close(fd);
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
bool HoldArea::TableFull(Console& con) {
  if (count() < kMaxMailItems) return false;
  StatusPrompt(con, 1, "", "Too much mail.  Only %u items loaded.", static_cast<unsigned>(count()));
  full_ = true;
  return true;
}

// Reads the lines of list `list_index` into entries that follow it:
// attached files with their file's date, time and size, requested files
// with the date and time of their update stamp.
int HoldArea::ReadList(Console& con, size_t list_index, const std::string& linux_dir,
                       DosDirCache& files) {
  const bool attach = items_[list_index].kind == kKindFileAttach;
  const std::string path = linux_dir + "/" + items_[list_index].file_name;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    items_[list_index].missing = true;
    return kScanOk;
  }
  std::string raw;
  int result = kScanOk;
  while (ReadListLine(f, &raw)) {
    std::string line = ListLineForm(raw);
    if (line.empty() || (attach && line[0] == '~')) continue;  // "~": a file already sent
    if (TableFull(con)) break;
    MailItem entry = EntryOf(items_[list_index], line,
                             attach ? kKindAttachedFile : kKindRequestedFile);
    int32_t stamp;
    if (!attach) {
      if (RequestStamp(entry.text, &stamp)) {
        DosDateTime packed = PackStamp(stamp, settings_.zone);
        entry.date = packed.date;
        entry.time = packed.time;
      }
    } else if (const DosFindEntry* found = FindAttached(files, AttachedPath(line))) {
      entry.date = found->stamp.date;
      entry.time = found->stamp.time;
      entry.size = found->size;
    } else {
      entry.missing = true;
    }
    int64_t size = entry.size;
    if (!AddItem(std::move(entry))) {
      ShowMessage(con, attach ? "MemErr: No room for FileList entries"
                              : "MemErr: No room for ReqList entries");
      result = attach ? kScanNoAttachRoom : kScanNoRequestRoom;
      break;
    }
    byte_total_ += size;
    ShowProgress(con);
  }
  std::fclose(f);
  return result;
}

// --- Merge and the list rewrite -------------------------------------------

namespace {

constexpr size_t kCopyBlock = 128;

// Copies the rest of `in` to `out` in blocks of 128 bytes; false when a
// write fails. With `text`, copying stops at a Ctrl-Z (the end of a DOS text
// file), so that lines appended after it are not hidden behind it.
bool CopyRest(std::FILE* in, std::FILE* out, bool text, int* last_byte) {
  char block[kCopyBlock];
  for (;;) {
    size_t n = std::fread(block, 1, sizeof block, in);
    if (n == 0) return true;
    bool at_end = false;
    if (text) {
      if (const void* z = std::memchr(block, kCtrlZ, n)) {
        n = static_cast<size_t>(static_cast<const char*>(z) - block);
        at_end = true;
      }
    }
    if (n > 0) {
      if (std::fwrite(block, 1, n, out) != n) return false;
      if (last_byte) *last_byte = static_cast<unsigned char>(block[n - 1]);
    }
    if (at_end) return true;
  }
}

long FileLength(std::FILE* f) {
  if (std::fseek(f, 0, SEEK_END) != 0) return -1;
  long length = std::ftell(f);
  std::rewind(f);
  return length;
}

}  // namespace

int HoldArea::Merge(Console& con, const std::string& target, const std::string& source, int kind) {
  const bool packets = kind == kKindBundle;
  if (!packets && kind != kKindFileAttach && kind != kKindRequestList) return 1;
  const DosDrives& drives = settings_.drives;
  auto target_linux = drives.ToLinux(target), source_linux = drives.ToLinux(source);
  if (!target_linux || !source_linux || *target_linux == *source_linux) return 1;

  std::FILE* in = DosOpen(drives, target, "rb");
  if (in == nullptr) return 1;
  const std::string work = ZoneDir() + kMergeWorkName;
  // Created only when absent: a work file left by a merge whose rename
  // failed may hold the only copy of that merged target.
  std::FILE* out = DosOpen(drives, work, "w+bx");
  if (out == nullptr) {
    std::fclose(in);
    return 2;
  }
  auto give_up = [&](std::FILE* other, int result) {
    if (other) std::fclose(other);
    std::fclose(out);
    DosRemove(drives, work);
    return result;
  };
  int last_byte = '\n';
  if (!CopyRest(in, out, !packets, &last_byte)) return give_up(in, 3);
  std::fclose(in);

  std::FILE* src = DosOpen(drives, source, "rb");
  if (src == nullptr) return give_up(nullptr, 4);
  if (packets) {
    // The source's messages go over the target's terminating zero word.
    long source_length = FileLength(src);
    if (source_length < kPacketHeaderLength || std::fseek(src, kPacketHeaderLength, SEEK_SET) != 0)
      return give_up(src, 5);
    long target_length = std::ftell(out);
    if (target_length < 2 || std::fseek(out, -2, SEEK_END) != 0) return give_up(src, 6);
  } else if (last_byte != '\n') {
    // A target without a final line end would glue the source's first line
    // to its last one.
    if (std::fputc('\n', out) == EOF) return give_up(src, 7);
  }
  if (!CopyRest(src, out, false, nullptr)) return give_up(src, 7);
  std::fclose(src);
  if (std::fclose(out) != 0) {
    DosRemove(drives, work);
    return 7;
  }

  // The target goes first and the source only once the merged file has the
  // target's name, so a failed rename loses neither part.
  if (!DosRemove(drives, target)) {
    DosRemove(drives, work);  // both parts are still where they were
    StatusPrompt(con, 1, "", "[Mrg] Couldn't Ren [%-.20s] to [%-.20s]", work.c_str(), target.c_str());
    return kMergeRenameFailed;
  }
  if (!DosRename(drives, work, target)) {
    StatusPrompt(con, 1, "", "[Mrg] Couldn't Ren [%-.20s] to [%-.20s]", work.c_str(), target.c_str());
    return kMergeRenameFailed;
  }
  DosRemove(drives, source);
  return kMergeOk;
}

int HoldArea::RemoveEntry(Console& con, int ref) {
  int list = ref - 1;
  while (list >= 1 && Item(list).kind != kKindFileAttach && Item(list).kind != kKindRequestList)
    --list;
  if (list < 1) {
    ShowMessage(con, "Can't locate parent list file");
    return 1;
  }
  const DosDrives& drives = settings_.drives;
  const std::string path = ItemPath(Item(list));
  std::FILE* in = DosOpen(drives, path, "rb");
  if (in == nullptr) {
    StatusPrompt(con, 1, "", "Couldn't open [%s] for update", path.c_str());
    return 1;
  }
  const std::string work = ZoneDir() + kListWorkName;
  std::FILE* out = DosOpen(drives, work, "wb");
  if (out == nullptr) {
    std::fclose(in);
    StatusPrompt(con, 1, "", "Couldn't open work file [%s]", work.c_str());
    return 1;
  }
  bool write_failed = false;
  CopyListWithout(in, out, Item(ref).text, &write_failed);
  std::fclose(in);
  if (std::fclose(out) != 0) write_failed = true;
  if (write_failed) {
    // A short work file must never replace the list.
    DosRemove(drives, work);
    StatusPrompt(con, 1, "", "Couldn't write work file [%s]", work.c_str());
    return 1;
  }
  if (!DosRemove(drives, path)) {
    StatusPrompt(con, 1, "", "Couldn't Del [%s] to ReName [%s]", path.c_str(), work.c_str());
    return 1;
  }
  if (!DosRename(drives, work, path)) {
    StatusPrompt(con, 1, "", "Couldn't Ren [%s] to [%s]", work.c_str(), path.c_str());
    return 1;
  }
  return 0;
}

}  // namespace ktal
