/*
 * Implements FileOps on the machine's files, plus three path-string helpers. Each failure becomes
 * "<path>: <reason>" through Fail, which always returns false so it can end an `ok || Fail(...)`
 * chain. Writes, replaces and removes go through the file layer, so the test hook sees them. Stat,
 * List and Sync call the system directly.
 */
#include "platform/file_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dos_file.h"

namespace ktal {

namespace {

bool Fail(std::string* why, const std::string& path, int error) {
  if (why) *why = path + ": " + std::strerror(error);
  return false;
}

// Closes the descriptor when it goes out of scope.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

bool PosixFileOps::Stat(const std::string& path, FileKind* kind, int64_t* mtime, std::string* why) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    // A missing file, or a missing directory on the way, counts as a successful answer of kAbsent;
    // *mtime is left untouched then.
    if (errno == ENOENT || errno == ENOTDIR) {
      *kind = FileKind::kAbsent;
      return true;
    }
    return Fail(why, path, errno);
  }
  *kind = S_ISREG(st.st_mode) ? FileKind::kFile
          : S_ISDIR(st.st_mode) ? FileKind::kDirectory
                                : FileKind::kOther;
  if (mtime) *mtime = static_cast<int64_t>(st.st_mtime);
  return true;
}

bool PosixFileOps::ReadAll(const std::string& path, std::string* bytes, std::string* why) {
  return ReadFileBytes(path, bytes) || Fail(why, path, errno);
}

bool PosixFileOps::List(const std::string& directory, std::vector<std::string>* names,
                        std::string* why) {
  names->clear();
  DIR* dir = ::opendir(directory.c_str());
  if (!dir) return Fail(why, directory, errno);
  // readdir returns null both at the end and on an error, so errno is cleared before each call and
  // read afterwards to tell the two apart.
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names->push_back(name);
    errno = 0;
  }
  const int error = errno;
  ::closedir(dir);
  if (error != 0) return Fail(why, directory, error);
  // Sorting gives plain byte order, for example "B" before "a".
  std::sort(names->begin(), names->end());
  return true;
}

bool PosixFileOps::WriteNew(const std::string& path, const std::string& bytes, std::string* why) {
  std::unique_ptr<WriteFile> file = WriteFile::Open(path, WriteFile::kReplace);
  if (!file) return Fail(why, path, errno);
  if (!file->Write(bytes) || !file->Sync() || !file->Close()) return Fail(why, path, errno);
  return true;
}

bool PosixFileOps::Sync(const std::string& path, std::string* why) {
  // Read-only opening works for directories as well, so a directory's entries can be synced.
  Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.fd < 0) return Fail(why, path, errno);
  // Some file systems refuse to sync a directory; its entries are then as
  // safe as they can be made.
  if (::fsync(file.fd) != 0 && errno != EINVAL) return Fail(why, path, errno);
  return true;
}

bool PosixFileOps::Replace(const std::string& from, const std::string& to, std::string* why) {
  if (ReplaceFile(from, to)) return true;
  // errno is kept before the message is built, because the string work may allocate and change it.
  const int error = errno;
  if (why) *why = "cannot rename " + from + " to " + to + ": " + std::strerror(error);
  return false;
}

bool PosixFileOps::Remove(const std::string& path, std::string* why) {
  // When RemoveFile fails with ENOENT, the file was already gone, which counts as success.
  return RemoveFile(path) || errno == ENOENT || Fail(why, path, errno);
}

// Examples: "a/b" gives "a", "/a" gives "/", "a" gives ".", and "a/b/" gives "a/b".
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  // A path that ends in '/' gives an empty name.
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string JoinPath(const std::string& directory, const std::string& name) {
  // An empty directory yields the name alone, not "./name".
  if (directory.empty()) return name;
  return directory.back() == '/' ? directory + name : directory + "/" + name;
}

}  // namespace ktal
