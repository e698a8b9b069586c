// Whole files on Linux paths, for code that builds new files under work names
// and swaps them in with renames (the nodelist compiler and the nodelist
// database's replacement journal). An interface, so that tests can stop or
// fail a run before any change it makes to the files; the machine's files
// change through the file layer (platform/dos_file.h) and its seam.
//
// Every call that fails says why in *why ("<path>: <reason>") when why is
// given. Nothing here prompts or prints.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace ktal {

enum class FileKind { kAbsent, kFile, kDirectory, kOther };

class FileOps {
 public:
  virtual ~FileOps() = default;

  // ---- Reading -----------------------------------------------------------

  // What `path` is; false (with why) when that cannot be found out, e.g. a
  // directory on the way that cannot be searched. *mtime gets the last
  // modification time (seconds since 1970) when given.
  virtual bool Stat(const std::string& path, FileKind* kind, int64_t* mtime, std::string* why) = 0;
  // The whole file, byte for byte. A file that exists but cannot be read is
  // a failure like any other.
  virtual bool ReadAll(const std::string& path, std::string* bytes, std::string* why) = 0;
  // The names in a directory ("." and ".." left out), in name order.
  virtual bool List(const std::string& directory, std::vector<std::string>* names,
                    std::string* why) = 0;

  // ---- Changing ----------------------------------------------------------

  // Creates (or truncates) the file, writes `bytes`, and flushes them to the
  // disk before it returns.
  virtual bool WriteNew(const std::string& path, const std::string& bytes, std::string* why) = 0;
  // Flushes a file's (or a directory's entries') changes to the disk.
  virtual bool Sync(const std::string& path, std::string* why) = 0;
  // Renames `from` to `to` in one atomic step, replacing a file `to`.
  virtual bool Replace(const std::string& from, const std::string& to, std::string* why) = 0;
  // Removes a file; a file that is not there is no failure.
  virtual bool Remove(const std::string& path, std::string* why) = 0;
};

// The machine's files.
class PosixFileOps : public FileOps {
 public:
  bool Stat(const std::string& path, FileKind* kind, int64_t* mtime, std::string* why) override;
  bool ReadAll(const std::string& path, std::string* bytes, std::string* why) override;
  bool List(const std::string& directory, std::vector<std::string>* names,
            std::string* why) override;
  bool WriteNew(const std::string& path, const std::string& bytes, std::string* why) override;
  bool Sync(const std::string& path, std::string* why) override;
  bool Replace(const std::string& from, const std::string& to, std::string* why) override;
  bool Remove(const std::string& path, std::string* why) override;
};

// The directory part of a Linux path ("." when it has none).
std::string DirectoryOf(const std::string& path);
// The last component of a Linux path.
std::string BaseNameOf(const std::string& path);
// `directory` and `name` joined with one "/".
std::string JoinPath(const std::string& directory, const std::string& name);

}  // namespace ktal
