/*
 * Provides buffered file writing, in which any change can be intercepted, and small POSIX file
 * helpers. WriteFile gathers writes in an 8192-byte buffer and pushes them out in Flush, which
 * Write, Truncate, Sync and Close call. The first failure is kept in failed_, so every later call
 * on that file fails too. Each truncate, write, rename and unlink first asks
 * file_seam::BeforeChange, which consults a process-wide hook set by SetFileChangeHook; with no
 * hook set, every change goes ahead. DosWriteWhole writes a whole file under a work name, syncs
 * it, and then moves it onto the target name.
 */
#include "platform/dos_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>

namespace ktal {
namespace {

constexpr size_t kBufferSize = 8192;

// The hook is shared by SetFileChangeHook and BeforeChange. As a function-local static, it is
// built on first use.
FileChangeHook& Hook() {
  static FileChangeHook hook;
  return hook;
}

// The directory part of a Linux path ("." for a bare name).
std::string DirectoryOf(const std::string& path) {
  // Examples: "/a/b" gives "/a", "/x" gives "/", and "x" gives ".".
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Makes a rename in `dir` durable; a file system that cannot sync a
// directory loses nothing by it.
void SyncDirectory(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

void SetFileChangeHook(FileChangeHook hook) { Hook() = std::move(hook); }

namespace file_seam {
bool BeforeChange(FileChange change, const std::string& path, size_t* bytes) {
  if (!Hook()) return true;
  // errno is cleared so a refusing hook can set its own error. A hook that allows the change gets
  // the caller's errno back untouched, and a refusal that set no error becomes EIO, so a failed
  // check always leaves errno nonzero. The hook may also lower *bytes.
  int saved = errno;
  errno = 0;
  if (Hook()(change, path, bytes)) {
    errno = saved;
    return true;
  }
  if (errno == 0) errno = EIO;
  return false;
}
}  // namespace file_seam

WriteFile::WriteFile(int fd, std::string path, int64_t length)
    : fd_(fd), path_(std::move(path)), length_(length) {}

WriteFile::~WriteFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::unique_ptr<WriteFile> WriteFile::Open(const std::string& linux_path, Mode mode) {
  int flags = O_WRONLY | O_CLOEXEC;
  if (mode == kCreateNew) flags |= O_CREAT | O_EXCL;
  if (mode == kReplace) flags |= O_CREAT | O_TRUNC;
  // The hook is asked before open, because O_TRUNC empties the file as soon as it is opened.
  if (mode == kReplace && !file_seam::BeforeChange(FileChange::kTruncate, linux_path)) return nullptr;
  int fd = ::open(linux_path.c_str(), flags, 0644);
  if (fd < 0) return nullptr;
  int64_t length = 0;
  // In kAppend mode the position is moved to the end and length_ starts there. The other modes
  // start at 0.
  if (mode == kAppend) {
    off_t end = ::lseek(fd, 0, SEEK_END);
    if (end < 0) {
      // The error is saved because close may overwrite errno.
      int saved = errno;
      ::close(fd);
      errno = saved;
      return nullptr;
    }
    length = end;
  }
  return std::unique_ptr<WriteFile>(new WriteFile(fd, linux_path, length));
}

bool WriteFile::Flush() {
  size_t done = 0;
  while (done < buffer_.size() && !failed_) {
    size_t count = buffer_.size() - done;
    size_t allowed = count;
    // The hook may lower `allowed`. For example, with 8192 buffered bytes, a hook that allows 100
    // and approves lets 100 be written, and the loop then asks again for the rest.
    if (!file_seam::BeforeChange(FileChange::kWrite, path_, &allowed)) {
      // A torn write: the hook let part of it through before failing.
      if (allowed > 0 && allowed < count) {
        // If the hook refuses after allowing part, that part is written before failing, which
        // leaves the file partly updated.
        ssize_t n = ::write(fd_, buffer_.data() + done, allowed);
        (void)n;
      }
      failed_ = true;
      break;
    }
    ssize_t n = ::write(fd_, buffer_.data() + done, allowed < count ? allowed : count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A zero-byte write counts as a full disk.
      if (n == 0) errno = ENOSPC;
      failed_ = true;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // The buffer is cleared even after a failure, so the unwritten bytes are dropped; failed_ then
  // rejects everything that follows.
  buffer_.clear();
  return !failed_;
}

bool WriteFile::Write(std::string_view bytes) {
  if (failed_) return false;
  // length_ counts bytes accepted, including bytes still in the buffer. Example: with 8000 bytes
  // buffered, adding 500 exceeds 8192, so the 8000 are flushed first; a single write of 8192 or
  // more is flushed on its own.
  length_ += static_cast<int64_t>(bytes.size());
  if (buffer_.size() + bytes.size() > kBufferSize) {
    if (!Flush()) return false;
    if (bytes.size() >= kBufferSize) {
      buffer_.assign(bytes);
      return Flush();
    }
  }
  buffer_.append(bytes);
  return true;
}

bool WriteFile::Truncate(int64_t length) {
  // Flushing comes first so buffered bytes cannot land past the new end. The lseek moves the
  // position so the next write continues at the new end.
  if (!Flush()) return false;
  if (!file_seam::BeforeChange(FileChange::kTruncate, path_) || ::ftruncate(fd_, length) != 0 ||
      ::lseek(fd_, length, SEEK_SET) < 0) {
    failed_ = true;
    return false;
  }
  length_ = length;
  return true;
}

bool WriteFile::Sync() {
  if (!Flush()) return false;
  // EINVAL and EROFS mean the file cannot be synced, and they are not counted as failure.
  if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) failed_ = true;
  return !failed_;
}

bool WriteFile::Close() {
  bool ok = Flush();
  int fd = fd_;
  // fd_ is set to -1 before closing so the destructor does not close the descriptor a second time.
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) ok = false;
  return ok;
}

std::unique_ptr<WriteFile> DosWriteFile(const DosDrives& drives, std::string_view dos_path,
                                        WriteFile::Mode mode) {
  auto path = drives.ToLinux(dos_path);
  if (!path) {
    // The error is set so the caller sees a reason even though the path has no Linux form.
    errno = ENOENT;
    return nullptr;
  }
  return WriteFile::Open(*path, mode);
}

bool DosWriteWhole(const DosDrives& drives, std::string_view dos_path, std::string_view bytes,
                   bool replace) {
  DosPathParts parts = SplitDosPath(dos_path);
  // The extension includes its dot. The work name is the target's name with ".$$$", or with ".$$W"
  // when the target already ends in ".$$$", so the two names never match: "A.CFG" works as
  // "A.$$$", and "A.$$$" as "A.$$W".
  const bool ext_taken = parts.ext.size() == 4 && parts.ext.compare(1, 3, "$$$") == 0;
  const std::string work = MakeDosPath(parts.drive, parts.dir, parts.name, ext_taken ? ".$$W" : ".$$$");
  DosRemove(drives, work);  // what an interrupted write left: never the only copy
  auto file = DosWriteFile(drives, work, WriteFile::kCreateNew);
  if (!file) return false;
  bool ok = file->Write(bytes) && file->Sync();
  // errno is taken before Close, which may overwrite it.
  int error = errno;
  ok = file->Close() && ok;
  if (ok) ok = replace ? DosReplace(drives, work, dos_path) : DosRename(drives, work, dos_path);
  if (!ok) {
    // The first recorded error is kept; a later one is used only when none was recorded. The work
    // file is then removed and errno is left nonzero.
    if (error == 0 || ok) error = errno;
    DosRemove(drives, work);
    errno = error ? error : EIO;
  }
  return ok;
}

bool ReplaceFile(const std::string& from, const std::string& to) {
  if (!file_seam::BeforeChange(FileChange::kRename, to)) return false;
  if (std::rename(from.c_str(), to.c_str()) != 0) return false;
  // The directory is synced so the rename lasts; if it cannot be opened, this is skipped.
  SyncDirectory(DirectoryOf(to));
  return true;
}

bool DosReplace(const DosDrives& drives, std::string_view from, std::string_view to) {
  auto a = drives.ToLinux(from);
  auto b = drives.ToLinux(to);
  if (!a || !b) return false;
  return ReplaceFile(*a, *b);
}

bool RemoveFile(const std::string& linux_path) {
  if (!file_seam::BeforeChange(FileChange::kUnlink, linux_path)) return false;
  return ::unlink(linux_path.c_str()) == 0;
}

bool ReadFileBytes(const std::string& linux_path, std::string* bytes, size_t limit) {
  bytes->clear();
  int fd = ::open(linux_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char block[65536];
  // At most `limit` bytes are read. A longer file still returns true, holding only its first
  // `limit` bytes.
  while (bytes->size() < limit) {
    ssize_t n = ::read(fd, block, std::min(sizeof block, limit - bytes->size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int saved = errno;
      ::close(fd);
      bytes->clear();
      errno = saved;
      return false;
    }
    if (n == 0) break;
    bytes->append(block, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

bool FindLinuxFile(const std::string& linux_path, DosFindEntry* entry) {
  struct stat st;
  // stat follows links, and only regular files count.
  if (::stat(linux_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  size_t slash = linux_path.find_last_of('/');
  entry->name = slash == std::string::npos ? linux_path : linux_path.substr(slash + 1);
  // Unlike StatEntry, only the owner's write bit decides read-only here.
  entry->attributes = (st.st_mode & S_IWUSR) ? 0 : kAttrReadOnly;
  entry->stamp = DosDateTimeOf(st.st_mtime);
  entry->size = st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
  return true;
}

bool PathExists(const std::string& linux_path) {
  struct stat st;
  // lstat is used, so a dangling link still counts as existing.
  return ::lstat(linux_path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& linux_path) {
  struct stat st;
  return ::stat(linux_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string CanonicalPath(const std::string& linux_path) {
  char real[PATH_MAX];
  // If realpath fails, the path comes back unchanged.
  return ::realpath(linux_path.c_str(), real) != nullptr ? std::string(real) : linux_path;
}

}  // namespace ktal
