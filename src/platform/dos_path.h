// DOS paths on Linux. Every path the program stores, shows or validates stays
// in DOS form (drive letter, backslashes, any case); it becomes a Linux path
// only at the moment a file is opened, listed, renamed or deleted, through a
// DosDrives map:
//   - `DRIVE <letter>: <linux dir>` maps a drive; when nothing maps C:, C: is /.
//   - a path starting with a backslash and no drive letter is on drive C:;
//     a relative path is relative to the current directory.
//   - every existing component is matched in its directory exactly first,
//     then ignoring case; components that do not exist keep the name as the
//     program formed it (so a new file is created with that name).
//   - a path on an unmapped drive cannot be resolved (callers show their
//     usual failure message).
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ktal {

class DosDrives {
 public:
  // Maps drive `letter` (any case) to the Linux directory `linux_dir`.
  // Returns false for a letter outside A-Z or an empty directory.
  bool Map(char letter, std::string linux_dir);
  // The Linux directory of a drive: its mapping, "/" for an unmapped C:,
  // nothing for any other unmapped drive.
  std::optional<std::string> Root(char letter) const;

  // The Linux path of a DOS path, every existing component matched without
  // regard to case. Nothing when the drive is not mapped or the path is empty.
  std::optional<std::string> ToLinux(std::string_view dos_path) const;
  // `dos_path` with each directory and file name that exists spelled as it
  // is on disk (matched as ToLinux matches it); the drive letter, the
  // separators and components that do not exist stay as written. For
  // programs that match names exactly (binkd on Linux) reading a path the
  // operator typed in any case.
  std::string DiskCase(std::string_view dos_path) const;
  // The DOS form (`X:\DIR\NAME`) of a Linux path that lies under a mapped
  // drive root (the longest root wins); nothing when no drive holds it.
  std::optional<std::string> ToDos(std::string_view linux_path) const;

 private:
  std::array<std::string, 26> roots_;  // empty = not mapped
};

// File operations on DOS paths, each resolved through the drive map first.
// All fail (nullptr, false) when the path cannot be resolved.
std::FILE* DosOpen(const DosDrives& drives, std::string_view dos_path, const char* mode);
bool DosRemove(const DosDrives& drives, std::string_view dos_path);
// DosRename fails, as on DOS, when `to` names an existing file (in any case).
bool DosRename(const DosDrives& drives, std::string_view from, std::string_view to);
bool DosMakeDir(const DosDrives& drives, std::string_view dos_path);
// Puts the file `from` in the place of `to` in one atomic step, replacing an
// existing `to` (the last step of every whole-file rewrite: the new file is
// written beside the old one and then takes its place). When `to` exists
// under another case its entry is the one replaced.
bool DosReplace(const DosDrives& drives, std::string_view from, std::string_view to);

// The parts of a DOS path, as the C library's _splitpath gave them:
// drive "C:", dir "\VORN\", name "USER", ext ".BBS".
struct DosPathParts {
  std::string drive, dir, name, ext;
};
DosPathParts SplitDosPath(std::string_view path);
// Puts a path together: a backslash between a directory and the name when
// the directory does not end in one, a dot before an extension without one.
std::string MakeDosPath(std::string_view drive, std::string_view dir, std::string_view name,
                        std::string_view ext);

// File attributes of the DOS directory services.
enum DosAttr : uint8_t {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,   // on Linux: names starting with a dot
  kAttrSystem = 0x04,
  kAttrVolume = 0x08,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
};

// DOS packed date and time, as directory entries hold them:
//   date: bits 15-9 year - 1980, bits 8-5 month, bits 4-0 day
//   time: bits 15-11 hour, bits 10-5 minute, bits 4-0 seconds / 2
struct DosDateTime {
  uint16_t date = 0;
  uint16_t time = 0;
};
// Packs a broken-down local time (tm_year counts from 1900). Years before
// 1980 pack as 1980-01-01 00:00:00; after 2107 as the last day of 2107.
DosDateTime PackDosDateTime(const std::tm& local);
// Unpacks into year (full), month 1-12, day, hour, minute, second.
struct DosCalendar {
  int year, month, day, hour, minute, second;
};
DosCalendar UnpackDosDateTime(DosDateTime packed);
// The packed local (machine time zone) date and time of a Unix time.
DosDateTime DosDateTimeOf(std::time_t when);

// True when `name` matches the DOS pattern `pattern` the way find-first
// matches: name and extension are matched separately as fixed fields, `?`
// matches any character or the end of the field, `*` fills the rest of its
// field with `?`, letters are compared without regard to case. So `*.*`
// matches every name, `????.bbs` matches USER.BBS and A.BBS, and `*` alone
// matches only names without an extension.
bool DosPatternMatch(std::string_view pattern, std::string_view name);

// One directory entry as find-first/next returns it.
struct DosFindEntry {
  std::string name;       // as it is on disk
  uint8_t attributes = 0; // DosAttr bits
  DosDateTime stamp;      // last modification, local time
  uint32_t size = 0;      // file size in bytes (4 GB and over reads as 0xFFFFFFFF)
};

// Find-first/next over a DOS path whose last component is a pattern.
// Normal files always match; hidden, system and directory entries only when
// their bit is asked for (as DOS does). "." and ".." are never returned.
// Entries come in name order, so listings are stable.
class DosFind {
 public:
  // Starts a search; false when nothing matches (or the directory cannot be
  // read or lies on an unmapped drive). On true, Entry() is the first match.
  bool First(const DosDrives& drives, std::string_view dos_pattern, uint8_t attributes);
  // Moves to the next match; false when there is none.
  bool Next();
  const DosFindEntry& Entry() const { return entries_[pos_]; }
  // The Linux directory the last First() listed (empty when it could not be
  // resolved): the directory plus "/" plus an entry's name opens that very
  // file without resolving its DOS path again.
  const std::string& LinuxDir() const { return linux_dir_; }

 private:
  std::vector<DosFindEntry> entries_;
  size_t pos_ = 0;
  std::string linux_dir_;
};

// Looks normal files (no directory, hidden or system file) up by DOS path
// the way find-first finds them, each directory resolved and opened once:
// the last component is matched exactly first, then ignoring case (the first
// in name order when several spellings differ only in case). The exact name
// and then its spelling in capitals (the first in name order of all its
// spellings) are looked at directly; only when neither is a normal file is
// the directory listed, once, and its names searched. A long list of paths
// into one big directory so costs a stat or two per path, not one per file
// of the directory.
//
// What it holds is a snapshot: Clear() it (or use a new one) whenever the
// directories may have changed, as every scan of the hold area does.
class DosDirCache {
 public:
  explicit DosDirCache(const DosDrives& drives);
  ~DosDirCache();
  DosDirCache(const DosDirCache&) = delete;
  DosDirCache& operator=(const DosDirCache&) = delete;

  // The entry of the normal file that `dos_path` names, its name as it is on
  // disk (on a file system that itself ignores case, the spelling that found
  // it). A last component with '*' or '?' is a pattern (DosPatternMatch):
  // the first normal file in name order that matches, as find-first gives it.
  // Null when there is none, when the directory cannot be read or lies on an
  // unmapped drive, and for a path with no name or with a zero byte.
  const DosFindEntry* FindFile(std::string_view dos_path);
  // Forgets every directory and file looked at so far.
  void Clear();
  // Directories looked in since the last Clear(), and how many of them were
  // listed (for tests of the cache).
  size_t directories() const { return dirs_.size(); }
  size_t listed_directories() const;

 private:
  struct Dir;
  struct KeyHash {
    using is_transparent = void;  // look-ups by string_view build no string
    size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
  };
  Dir& DirOf(std::string_view dos_dir);

  const DosDrives& drives_;
  // Keyed by the directory part as written: spellings that differ in case
  // may resolve to different Linux directories.
  std::unordered_map<std::string, std::unique_ptr<Dir>, KeyHash, std::equal_to<>> dirs_;
  size_t open_dirs_ = 0;
};

}  // namespace ktal
