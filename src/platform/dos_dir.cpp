// DOS directory services: find-first/next with DOS patterns and attributes,
// and the packed date and time of directory entries.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/dos_path.h"

namespace ktal {
namespace {

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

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
  // The directory part keeps its last backslash; "C:" alone is the drive root.
  size_t split = dos_pattern.find_last_of("\\/");
  std::string_view dir_part, pattern;
  if (split != std::string_view::npos) {
    dir_part = dos_pattern.substr(0, split + 1);
    pattern = dos_pattern.substr(split + 1);
  } else if (dos_pattern.size() >= 2 && dos_pattern[1] == ':') {
    dir_part = dos_pattern.substr(0, 2);
    pattern = dos_pattern.substr(2);
  } else {
    pattern = dos_pattern;
  }
  if (pattern.empty()) return false;

  std::string dir;
  if (dir_part.empty()) {
    dir = ".";
  } else {
    std::string with_root(dir_part);
    if (with_root.size() == 2 && with_root[1] == ':') with_root += '\\';
    auto resolved = drives.ToLinux(with_root);
    if (!resolved) return false;
    dir = *resolved;
  }

  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return false;
  const uint8_t special = kAttrHidden | kAttrSystem | kAttrDirectory;
  // Entries are looked at relative to the open directory, so a deep path is
  // not walked again for every file of a big directory.
  const int dir_fd = dirfd(d);
  while (dirent* e = readdir(d)) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    if (!DosPatternMatch(pattern, name)) continue;
    struct stat st;
    if (fstatat(dir_fd, e->d_name, &st, 0) != 0) continue;  // a dangling link
    DosFindEntry entry;
    entry.name = std::string(name);
    if (S_ISDIR(st.st_mode)) entry.attributes |= kAttrDirectory;
    else if (!S_ISREG(st.st_mode)) entry.attributes |= kAttrSystem;  // devices, fifos, sockets
    if (name[0] == '.') entry.attributes |= kAttrHidden;
    if (faccessat(dir_fd, e->d_name, W_OK, 0) != 0) entry.attributes |= kAttrReadOnly;
    if ((entry.attributes & special & ~attributes) != 0) continue;
    entry.stamp = DosDateTimeOf(st.st_mtime);
    entry.size = st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
    entries_.push_back(std::move(entry));
  }
  closedir(d);
  std::sort(entries_.begin(), entries_.end(),
            [](const DosFindEntry& a, const DosFindEntry& b) { return a.name < b.name; });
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

}  // namespace ktal
