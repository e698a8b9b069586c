#include "platform/dos_path.h"

#include "base/ascii.h"
#include "platform/dos_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace ktal {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The entry of directory `dir` whose name equals `component` ignoring case;
// the first in byte order when several do, so the choice is stable.
std::optional<std::string> FindNoCase(const std::string& dir, std::string_view component) {
  // An empty directory means the current one, because ToLinux leaves the base empty for a relative
  // path.
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return std::nullopt;
  std::optional<std::string> best;
  while (dirent* e = readdir(d)) {
    std::string_view name = e->d_name;
    // Keeping the smallest match in byte order makes the pick independent of readdir order;
    // "User.bbs" beats "user.BBS" because 'U' sorts before 'u'.
    if (EqualNoCase(name, component) && (!best || name < *best)) best = std::string(name);
  }
  closedir(d);
  return best;
}

std::string Join(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  if (dir.back() == '/') return dir + std::string(name);
  return dir + "/" + std::string(name);
}

// Removes trailing slashes (keeping a lone "/") and doubled slashes.
std::string NormalizeLinux(std::string_view path) {
  std::string out;
  for (char c : path) {
    // A slash right after a slash is dropped, and the loop below strips trailing ones, so
    // "/srv//bbs/" becomes "/srv/bbs" while "/" stays "/".
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

std::string CurrentDirectory() {
  char buf[PATH_MAX];
  // When the working directory cannot be read, "/" is used instead.
  if (getcwd(buf, sizeof buf) == nullptr) return "/";
  return buf;
}

}  // namespace

bool DosDrives::Map(char letter, std::string linux_dir) {
  if (!IsAsciiLetter(letter) || linux_dir.empty()) return false;
  // The slot is the upper-case letter minus 'A', so 'c' and 'C' both map slot 2.
  roots_[UpperAscii(letter) - 'A'] = NormalizeLinux(linux_dir);
  return true;
}

std::optional<std::string> DosDrives::Root(char letter) const {
  if (!IsAsciiLetter(letter)) return std::nullopt;
  const std::string& root = roots_[UpperAscii(letter) - 'A'];
  if (!root.empty()) return root;
  if (UpperAscii(letter) == 'C') return std::string("/");
  return std::nullopt;
}

std::optional<std::string> DosDrives::ToLinux(std::string_view dos_path) const {
  if (dos_path.empty()) return std::nullopt;
  std::string base;  // the Linux directory the components are resolved in
  std::string_view rest = dos_path;
  // For example, "c:\VORN\USER.BBS" with C: mapped to /srv/bbs gives the base "/srv/bbs" and the
  // rest "\VORN\USER.BBS". "C:FOO" is resolved from the drive root too.
  if (rest.size() >= 2 && rest[1] == ':' && IsAsciiLetter(rest[0])) {
    auto root = Root(rest[0]);
    if (!root) return std::nullopt;
    base = *root;
    rest.remove_prefix(2);
  } else if (IsSeparator(rest[0])) {
    auto root = Root('C');
    if (!root) return std::nullopt;
    base = *root;
  }  // else relative to the current directory: base stays empty

  bool resolving = true;  // stops at the first component that does not exist
  std::string path = base;
  size_t pos = 0;
  // The bound is <= so that the component after the last separator is read. Empty components, from
  // doubled, leading or trailing separators, are skipped.
  while (pos <= rest.size()) {
    size_t end = pos;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    std::string_view component = rest.substr(pos, end - pos);
    pos = end + 1;
    if (component.empty()) continue;
    std::string candidate = Join(path, component);
    // "." and ".." are joined literally and left for the kernel to resolve. An exact hit costs one
    // lstat; only a miss lists the directory.
    if (resolving && component != "." && component != ".." && !Exists(candidate)) {
      if (auto found = FindNoCase(path, component)) {
        candidate = Join(path, *found);
      } else {
        // Once a component is missing, nothing below it can exist, so later components are joined
        // as written and no more directories are listed.
        resolving = false;
      }
    }
    path = candidate;
  }
  if (path.empty()) path = ".";
  return path;
}

// Unlike ToLinux, this copies every separator exactly as written, including doubled ones. A path
// that starts with a separator gains no drive letter in the output.
std::string DosDrives::DiskCase(std::string_view dos_path) const {
  std::string out;
  std::string base;
  std::string_view rest = dos_path;
  if (rest.size() >= 2 && rest[1] == ':' && IsAsciiLetter(rest[0])) {
    auto root = Root(rest[0]);
    // On an unmapped drive the path comes back unchanged.
    if (!root) return std::string(dos_path);
    base = *root;
    out.assign(rest.substr(0, 2));
    rest.remove_prefix(2);
  } else if (!rest.empty() && IsSeparator(rest[0])) {
    auto root = Root('C');
    if (!root) return std::string(dos_path);
    base = *root;
  }
  std::string path = base;
  bool resolving = true;
  size_t pos = 0;
  while (pos < rest.size()) {
    if (IsSeparator(rest[pos])) {
      out += rest[pos++];
      continue;
    }
    size_t end = pos;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    std::string_view component = rest.substr(pos, end - pos);
    pos = end;
    std::string name(component);
    if (resolving && component != "." && component != "..") {
      if (!Exists(Join(path, component))) {
        if (auto found = FindNoCase(path, component)) name = *found;
        else resolving = false;
      }
    }
    path = Join(path, name);
    out += name;
  }
  return out;
}

std::optional<std::string> DosDrives::ToDos(std::string_view linux_path) const {
  std::string path(linux_path);
  if (path.empty()) return std::nullopt;
  if (path[0] != '/') path = CurrentDirectory() + "/" + path;
  path = NormalizeLinux(path);
  char real[PATH_MAX];
  std::string canonical = realpath(path.c_str(), real) != nullptr ? std::string(real) : path;

  int best_letter = -1;
  size_t best_length = 0;
  std::string best_rest;
  for (int i = 0; i < 26; ++i) {
    auto root = Root(static_cast<char>('A' + i));
    if (!root) continue;
    std::string roots[2] = {*root, *root};
    if (realpath(root->c_str(), real) != nullptr) roots[1] = NormalizeLinux(real);
    for (const std::string& r : roots) {
      for (const std::string* p : {&path, &canonical}) {
        bool under = (r == "/") || *p == r || (p->size() > r.size() && p->compare(0, r.size(), r) == 0 &&
                                               (*p)[r.size()] == '/');
        if (!under) continue;
        size_t length = r == "/" ? 0 : r.size();
        // Only a strictly longer root replaces the best so far, so on a tie the earlier letter is
        // kept.
        if (best_letter >= 0 && length <= best_length) continue;
        best_letter = i;
        best_length = length;
        // The rest is empty when the path is the root itself; otherwise it starts with '/', which
        // becomes the backslash after the colon.
        best_rest = p->substr(std::min(p->size(), length));
      }
    }
  }
  if (best_letter < 0) return std::nullopt;
  std::string out;
  out += static_cast<char>('A' + best_letter);
  out += ':';
  // A backslash is added only for an empty rest, giving "D:\".
  if (best_rest.empty() || best_rest[0] != '/') out += '\\';
  for (char c : best_rest) out += c == '/' ? '\\' : c;
  return out;
}

// The drive is taken first, then everything up to the last separator, then everything from the
// last dot. So "A.B.C" gives name "A.B" and ext ".C", a name without a dot has an empty ext, and
// ".x" has an empty name.
DosPathParts SplitDosPath(std::string_view path) {
  DosPathParts parts;
  if (path.size() >= 2 && path[1] == ':' && IsAsciiLetter(path[0])) {
    parts.drive = std::string(path.substr(0, 2));
    path.remove_prefix(2);
  }
  size_t slash = path.find_last_of("\\/");
  if (slash != std::string_view::npos) {
    parts.dir = std::string(path.substr(0, slash + 1));
    path.remove_prefix(slash + 1);
  }
  size_t dot = path.find_last_of('.');
  if (dot != std::string_view::npos) {
    parts.ext = std::string(path.substr(dot));
    path = path.substr(0, dot);
  }
  parts.name = std::string(path);
  return parts;
}

std::string MakeDosPath(std::string_view drive, std::string_view dir, std::string_view name,
                        std::string_view ext) {
  std::string out(drive);
  out += dir;
  // No separator is added after the drive alone (empty dir) or when there is no name.
  if (!dir.empty() && !IsSeparator(dir.back()) && !name.empty()) out += '\\';
  out += name;
  if (!ext.empty()) {
    if (ext[0] != '.') out += '.';
    out += ext;
  }
  return out;
}

std::FILE* DosOpen(const DosDrives& drives, std::string_view dos_path, const char* mode) {
  auto path = drives.ToLinux(dos_path);
  if (!path) return nullptr;
  return std::fopen(path->c_str(), mode);
}

bool DosRemove(const DosDrives& drives, std::string_view dos_path) {
  auto path = drives.ToLinux(dos_path);
  return path && RemoveFile(*path);
}

bool DosRename(const DosDrives& drives, std::string_view from, std::string_view to) {
  auto a = drives.ToLinux(from);
  auto b = drives.ToLinux(to);
  if (!a || !b) return false;
  return RenameNoReplace(*a, *b);
}

bool RenameNoReplace(const std::string& from, const std::string& to) {
  // The hook is shown the target path, and its refusal stops the rename before anything changes.
  if (!file_seam::BeforeChange(FileChange::kRename, to)) return false;
  // As on DOS, a rename never replaces an existing file.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // EINVAL or ENOSYS means the flag is not supported here. Any other error, such as EEXIST, is
  // final.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without RENAME_NOREPLACE: link refuses an existing name
  // just as atomically; the last resort checks first.
  if (::link(from.c_str(), to.c_str()) == 0) return ::unlink(from.c_str()) == 0;
  // A link failure other than EEXIST, for example on a file system without hard links, falls
  // through to a plain rename. That rename runs only when lstat finds no target.
  if (errno == EEXIST || Exists(to)) return false;
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool DosMakeDir(const DosDrives& drives, std::string_view dos_path) {
  auto path = drives.ToLinux(dos_path);
  // The mode 0755 is reduced by the umask, and the call fails when the name already exists.
  return path && mkdir(path->c_str(), 0755) == 0;
}

}  // namespace ktal
