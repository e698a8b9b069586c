// DOS directory services: find-first/next with DOS patterns and attributes,
// and the packed date and time of directory entries.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>

#include "platform/dos_path.h"
#include "base/ascii.h"

namespace ktal {
namespace {


// Splits a name into its base and extension at the last dot (a leading dot
// belongs to the base, as in ".profile").
void SplitName(std::string_view name, std::string_view& base, std::string_view& ext) {
  size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0) {
    base = name;
    ext = {};
  } else {
    base = name.substr(0, dot);
    ext = name.substr(dot + 1);
  }
}

// One fixed field of an FCB-style match: `?` matches a character or the end
// of the field, `*` everything that is left.
bool FieldMatch(std::string_view pattern, std::string_view text) {
  size_t t = 0;
  for (char p : pattern) {
    if (p == '*') return true;
    if (p == '?') {
      if (t < text.size()) ++t;
      continue;
    }
    if (t >= text.size() || UpperAscii(p) != UpperAscii(text[t])) return false;
    ++t;
  }
  return t == text.size();
}

// Splits a find-first path into its directory part (with its last
// backslash, or "C:" alone) and its last component.
void SplitFindPath(std::string_view path, std::string_view& dir_part, std::string_view& last) {
  size_t split = path.find_last_of("\\/");
  if (split == std::string_view::npos && path.size() >= 2 && path[1] == ':') split = 1;
  if (split == std::string_view::npos) {
    dir_part = {};
    last = path;
  } else {
    dir_part = path.substr(0, split + 1);
    last = path.substr(split + 1);
  }
}

// The Linux directory of a find-first directory part: "C:" alone is the
// drive root, an empty part the current directory.
std::optional<std::string> FindDirectory(const DosDrives& drives, std::string_view dir_part) {
  if (dir_part.empty()) return std::string(".");
  std::string with_root(dir_part);
  if (with_root.size() == 2 && with_root[1] == ':') with_root += '\\';
  return drives.ToLinux(with_root);
}

// Fills the attributes, stamp and size of `entry`, whose name is `name` in
// the directory open as `dir_fd` (AT_FDCWD with a full path). False when
// the entry cannot be looked at (a dangling link, or gone meanwhile).
bool StatEntry(int dir_fd, const char* name, DosFindEntry& entry) {
  struct stat st;
  if (fstatat(dir_fd, name, &st, 0) != 0) return false;
  entry.attributes = 0;
  if (S_ISDIR(st.st_mode)) entry.attributes |= kAttrDirectory;
  else if (!S_ISREG(st.st_mode)) entry.attributes |= kAttrSystem;  // devices, fifos, sockets
  if (entry.name[0] == '.') entry.attributes |= kAttrHidden;
  if (faccessat(dir_fd, name, W_OK, 0) != 0) entry.attributes |= kAttrReadOnly;
  entry.stamp = DosDateTimeOf(st.st_mtime);
  entry.size = st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
  return true;
}

constexpr uint8_t kSpecialAttributes = kAttrHidden | kAttrSystem | kAttrDirectory;

// Sorts entries by name (byte order). The first sixteen bytes of each name,
// as two big-endian numbers, decide almost every comparison; only names that
// agree there are compared whole.
void SortByName(std::vector<DosFindEntry>& entries) {
  struct Key {
    uint64_t high, low;
    uint32_t index;
  };
  auto half = [](const std::string& name, size_t from) {
    uint64_t v = 0;
    for (size_t i = from; i < from + 8; ++i)
      v = v << 8 | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0u);
    return v;
  };
  std::vector<Key> keys(entries.size());
  for (size_t i = 0; i < entries.size(); ++i)
    keys[i] = {half(entries[i].name, 0), half(entries[i].name, 8), static_cast<uint32_t>(i)};
  std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    return entries[a.index].name < entries[b.index].name;
  });
  std::vector<DosFindEntry> sorted;
  sorted.reserve(entries.size());
  for (const Key& key : keys) sorted.push_back(std::move(entries[key.index]));
  entries.swap(sorted);
}

}  // namespace

bool DosPatternMatch(std::string_view pattern, std::string_view name) {
  std::string_view pattern_base, pattern_ext, base, ext;
  size_t dot = pattern.find_last_of('.');
  if (dot == std::string_view::npos) {
    pattern_base = pattern;
  } else {
    pattern_base = pattern.substr(0, dot);
    pattern_ext = pattern.substr(dot + 1);
  }
  SplitName(name, base, ext);
  return FieldMatch(pattern_base, base) && FieldMatch(pattern_ext, ext);
}

DosDateTime PackDosDateTime(const std::tm& local) {
  int year = local.tm_year + 1900;
  if (year < 1980) return DosDateTime{static_cast<uint16_t>((1 << 5) | 1), 0};
  if (year > 2107)
    return DosDateTime{static_cast<uint16_t>((127 << 9) | (12 << 5) | 31),
                       static_cast<uint16_t>((23 << 11) | (59 << 5) | 29)};
  DosDateTime out;
  out.date = static_cast<uint16_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  out.time = static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
  return out;
}

DosCalendar UnpackDosDateTime(DosDateTime packed) {
  return DosCalendar{1980 + (packed.date >> 9), (packed.date >> 5) & 0x0F, packed.date & 0x1F,
                     packed.time >> 11, (packed.time >> 5) & 0x3F, (packed.time & 0x1F) * 2};
}

DosDateTime DosDateTimeOf(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  return PackDosDateTime(local);
}

bool DosFind::First(const DosDrives& drives, std::string_view dos_pattern, uint8_t attributes) {
  entries_.clear();
  pos_ = 0;
  linux_dir_.clear();
  std::string_view dir_part, pattern;
  SplitFindPath(dos_pattern, dir_part, pattern);
  if (pattern.empty()) return false;
  auto dir = FindDirectory(drives, dir_part);
  if (!dir) return false;
  linux_dir_ = *dir;

  DIR* d = opendir(dir->c_str());
  if (d == nullptr) return false;
  // Entries are looked at relative to the open directory, so a deep path is
  // not walked again for every file of a big directory.
  const int dir_fd = dirfd(d);
  while (dirent* e = readdir(d)) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    if (!DosPatternMatch(pattern, name)) continue;
    DosFindEntry entry;
    entry.name = std::string(name);
    if (!StatEntry(dir_fd, e->d_name, entry)) continue;
    if ((entry.attributes & kSpecialAttributes & ~attributes) != 0) continue;
    entries_.push_back(std::move(entry));
  }
  closedir(d);
  SortByName(entries_);
  return !entries_.empty();
}

bool DosFind::Next() {
  if (pos_ + 1 >= entries_.size()) {
    pos_ = entries_.empty() ? 0 : entries_.size() - 1;
    return false;
  }
  ++pos_;
  return true;
}

// --- DosDirCache ------------------------------------------------------------

namespace {

// Directories kept open for the stats of their files; past that many, a
// directory's files are looked at by full path (no descriptor is held).
constexpr size_t kMaxOpenDirs = 16;
constexpr uint32_t kNoSlot = 0xFFFFFFFFu;

// Hashing and comparison of names with letters folded to upper case.
struct FoldHash {
  size_t operator()(std::string_view name) const {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (char c : name) h = (h ^ static_cast<unsigned char>(UpperAscii(c))) * 1099511628211ull;
    return static_cast<size_t>(h);
  }
};
struct FoldEqual {
  bool operator()(std::string_view a, std::string_view b) const {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
    return true;
  }
};

std::string UpperCopy(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = UpperAscii(c);
  return out;
}

}  // namespace

// One directory: the files looked at so far and, once a look-up needs it,
// the list of its names.
struct DosDirCache::Dir {
  std::string linux_dir;
  bool readable = false;
  int fd = -1;  // open while few directories are
  // Every name looked at, as it is on disk: its entry when it is a normal
  // file, nothing when it is not (or does not exist).
  std::unordered_map<std::string, std::optional<DosFindEntry>, KeyHash, std::equal_to<>> seen;

  bool listed = false;
  std::vector<std::string> names;  // in directory order
  // The first name of every case-folded spelling; the views point into
  // `names`, which never changes once listed.
  std::unordered_map<std::string_view, uint32_t, FoldHash, FoldEqual> first_of_fold;
  std::vector<uint32_t> next_of_fold;  // the next name with the same folded spelling
  std::vector<uint32_t> name_order;    // names in name order, made for the first pattern

  ~Dir() {
    if (fd >= 0) ::close(fd);
  }

  // Opens `linux_dir` (and keeps it open when `keep_open`); a directory that
  // cannot be read holds no files, as find-first sees it.
  void Open(bool keep_open) {
    int opened = ::open(linux_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    readable = opened >= 0;
    if (keep_open) fd = opened;
    else if (opened >= 0) ::close(opened);
  }

  // The entry of `name` when it is a normal file of this directory.
  const DosFindEntry* Normal(std::string_view name) {
    if (auto it = seen.find(name); it != seen.end()) return it->second ? &*it->second : nullptr;
    std::optional<DosFindEntry> entry(std::in_place);
    entry->name = std::string(name);
    bool found;
    if (fd >= 0) {
      found = StatEntry(fd, entry->name.c_str(), *entry);
    } else {
      const std::string path = linux_dir + "/" + entry->name;
      found = StatEntry(AT_FDCWD, path.c_str(), *entry);
    }
    if (!found || (entry->attributes & kSpecialAttributes) != 0) entry.reset();
    auto& slot = seen.emplace(std::string(name), std::move(entry)).first->second;
    return slot ? &*slot : nullptr;
  }

  void List() {
    if (listed) return;
    listed = true;
    DIR* d = opendir(linux_dir.c_str());
    if (d == nullptr) return;
    while (dirent* e = readdir(d)) {
      std::string_view name = e->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
    }
    closedir(d);
    next_of_fold.assign(names.size(), kNoSlot);
    first_of_fold.reserve(names.size());
    // Chained from the back, so each chain runs in directory order.
    for (size_t i = names.size(); i-- > 0;) {
      auto [it, added] = first_of_fold.try_emplace(names[i], static_cast<uint32_t>(i));
      if (!added) {
        next_of_fold[i] = it->second;
        it->second = static_cast<uint32_t>(i);
      }
    }
  }

  // The exact name first; else the first in name order of the normal files
  // whose names equal `name` ignoring case. The spelling in capitals comes
  // first in name order of all spellings that differ only in case, so when
  // it is a normal file the directory need not be listed.
  const DosFindEntry* Lookup(std::string_view name) {
    if (const DosFindEntry* exact = Normal(name)) return exact;
    const std::string upper = UpperCopy(name);
    if (upper != name)
      if (const DosFindEntry* first = Normal(upper)) return first;
    List();
    auto it = first_of_fold.find(name);
    if (it == first_of_fold.end()) return nullptr;
    const DosFindEntry* best = nullptr;
    for (uint32_t i = it->second; i != kNoSlot; i = next_of_fold[i]) {
      const DosFindEntry* entry = Normal(names[i]);
      if (entry != nullptr && (best == nullptr || entry->name < best->name)) best = entry;
    }
    return best;
  }

  const DosFindEntry* FirstMatch(std::string_view pattern) {
    List();
    if (name_order.size() != names.size()) {
      name_order.resize(names.size());
      for (size_t i = 0; i < names.size(); ++i) name_order[i] = static_cast<uint32_t>(i);
      std::sort(name_order.begin(), name_order.end(),
                [&](uint32_t a, uint32_t b) { return names[a] < names[b]; });
    }
    for (uint32_t i : name_order)
      if (DosPatternMatch(pattern, names[i]))
        if (const DosFindEntry* entry = Normal(names[i])) return entry;
    return nullptr;
  }
};

DosDirCache::DosDirCache(const DosDrives& drives) : drives_(drives) {}

DosDirCache::~DosDirCache() = default;

void DosDirCache::Clear() {
  dirs_.clear();
  open_dirs_ = 0;
}

size_t DosDirCache::listed_directories() const {
  size_t listed = 0;
  for (const auto& [key, dir] : dirs_) listed += dir->listed ? 1 : 0;
  return listed;
}

DosDirCache::Dir& DosDirCache::DirOf(std::string_view dos_dir) {
  if (auto found = dirs_.find(dos_dir); found != dirs_.end()) return *found->second;
  Dir& dir = *dirs_.emplace(std::string(dos_dir), std::make_unique<Dir>()).first->second;
  if (auto linux_dir = FindDirectory(drives_, dos_dir)) {
    dir.linux_dir = std::move(*linux_dir);
    dir.Open(open_dirs_ < kMaxOpenDirs);
    if (dir.fd >= 0) ++open_dirs_;
  }
  return dir;
}

const DosFindEntry* DosDirCache::FindFile(std::string_view dos_path) {
  if (dos_path.find('\0') != std::string_view::npos) return nullptr;
  std::string_view dir_part, name;
  SplitFindPath(dos_path, dir_part, name);
  if (name.empty()) return nullptr;
  Dir& dir = DirOf(dir_part);
  if (!dir.readable) return nullptr;
  if (name.find_first_of("*?") != std::string_view::npos) return dir.FirstMatch(name);
  return dir.Lookup(name);
}

}  // namespace ktal
