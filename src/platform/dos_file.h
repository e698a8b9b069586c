// Files that are changed: every write, truncation, rename and removal of the
// hold area, the order lists and the program's own small files goes through
// here, so that
//   - a whole-file rewrite can be written beside the old file, made durable
//     and put in its place with one atomic replacing rename (DosReplace);
//   - tests can fail, or end the process, just before any call that changes
//     a file (SetFileChangeHook), and check that what is left on disk is
//     always a complete old or new state.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dos_path.h"

namespace ktal {

// The calls that change files.
enum class FileChange { kWrite, kRename, kUnlink, kTruncate };

// Called just before each call that changes a file, with the Linux path it
// changes (the target of a rename) and, for a write, the number of bytes it
// is about to write, which the hook may lower (a torn write). Returning false
// makes the call fail with `errno` set by the hook (EIO when it set none).
// Tests only; no hook is set in the program.
using FileChangeHook = std::function<bool(FileChange change, const std::string& path, size_t* bytes)>;
void SetFileChangeHook(FileChangeHook hook);

// A file open for writing. Writes go out in blocks of up to 8 KB.
class WriteFile {
 public:
  enum Mode {
    kCreateNew,  // create; fails when the name exists
    kReplace,    // create or truncate
    kAppend,     // an existing file, positioned at its end
  };
  // Opens a Linux path; null with errno set when it cannot be opened.
  static std::unique_ptr<WriteFile> Open(const std::string& linux_path, Mode mode);
  ~WriteFile();
  WriteFile(const WriteFile&) = delete;
  WriteFile& operator=(const WriteFile&) = delete;

  bool Write(std::string_view bytes);
  bool Write(const void* bytes, size_t count) {
    return Write(std::string_view(static_cast<const char*>(bytes), count));
  }
  // Bytes in the file, counting what is still buffered.
  int64_t Length() const { return length_; }
  // Cuts the file to `length` bytes (flushing first).
  bool Truncate(int64_t length);
  // Pushes what is buffered to the file and the file to the disk.
  bool Sync();
  // Flushes and closes; false when anything written since Open failed or
  // the close itself fails (a full disk may report only here).
  bool Close();
  bool failed() const { return failed_; }
  const std::string& path() const { return path_; }

 private:
  WriteFile(int fd, std::string path, int64_t length);
  bool Flush();

  int fd_;
  std::string path_;
  std::string buffer_;
  int64_t length_;
  bool failed_ = false;
};

// A file of a DOS path opened for writing; null when the path cannot be
// resolved or the file cannot be opened.
std::unique_ptr<WriteFile> DosWriteFile(const DosDrives& drives, std::string_view dos_path,
                                        WriteFile::Mode mode);

// A whole file written at once: `bytes` go to a work file beside it (the
// same name with the extension "$$$"), made durable, which then takes the
// file's name with one rename (replacing an existing file when `replace`,
// else only where none exists). On failure the work file is removed and
// the file left as it was; errno tells why.
bool DosWriteWhole(const DosDrives& drives, std::string_view dos_path, std::string_view bytes,
                   bool replace);

// DosReplace (dos_path.h) is made here: the new file was made durable by
// its writer; the replacing rename goes through the seam and is made
// durable too.

// The same on Linux paths, for the program's own files.
bool ReplaceFile(const std::string& from, const std::string& to);
bool RemoveFile(const std::string& linux_path);
// Renames a Linux path, never replacing an existing file (as DosRename).
bool RenameNoReplace(const std::string& from, const std::string& to);

// Reads a whole file of a Linux path (at most `limit` bytes); false with
// errno set when it cannot be opened or read (a directory, no right to read
// it, an I/O error).
bool ReadFileBytes(const std::string& linux_path, std::string* bytes, size_t limit = SIZE_MAX);
// The directory entry of a normal file named by a Linux path (its name the
// last component); false when there is none.
bool FindLinuxFile(const std::string& linux_path, DosFindEntry* entry);
// True when the Linux path names something (a file, a directory, anything).
bool PathExists(const std::string& linux_path);
// True when the Linux path names a directory (following links).
bool IsDirectory(const std::string& linux_path);
// The absolute path with links and "." / ".." resolved; the path as given
// when that cannot be done.
std::string CanonicalPath(const std::string& linux_path);

namespace file_seam {
// For the file layer itself: runs the hook (true when there is none).
bool BeforeChange(FileChange change, const std::string& path, size_t* bytes = nullptr);
}  // namespace file_seam

}  // namespace ktal
