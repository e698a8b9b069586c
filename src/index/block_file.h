// Block files: the only way the index engine reaches storage. An index file is
// read and written in whole blocks at byte offsets; a BlockFileSystem opens and
// creates such files by name. Three implementations: the real files of the
// machine, files held in memory (tests, benchmarks), and a wrapper that fails
// chosen reads and writes, or stops every change from a chosen call on as a
// killed process would (fault-injection and interruption tests).
//
// This is the one place where the index engine and its rollback journal
// (index/journal.h) reach the operating system's files.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ktal {

// One open file. Reads and writes are positioned; none of them moves a shared
// file pointer, so several users of one file cannot disturb each other.
class BlockFile {
 public:
  virtual ~BlockFile() = default;
  // Reads exactly `size` bytes at `offset`. False on an error or a short read.
  virtual bool ReadAt(uint64_t offset, uint8_t* buffer, size_t size) = 0;
  // Writes exactly `size` bytes at `offset`, growing the file if needed.
  // False on an error or a short write.
  virtual bool WriteAt(uint64_t offset, const uint8_t* buffer, size_t size) = 0;
  // The file's length in bytes. False when it cannot be had.
  virtual bool Size(uint64_t* size) = 0;
  // Cuts (or extends with zeros) the file to `size` bytes.
  virtual bool Truncate(uint64_t size) = 0;
  // Closes the file; later calls fail. False when the close reported an error.
  virtual bool Close() = 0;
};

class BlockFileSystem {
 public:
  virtual ~BlockFileSystem() = default;
  // Opens an existing file for reading and writing. Null when it cannot be opened.
  virtual std::unique_ptr<BlockFile> Open(const std::string& path) = 0;
  // Creates the file, or truncates an existing one, for reading and writing.
  virtual std::unique_ptr<BlockFile> Create(const std::string& path) = 0;
  // Removes the file. True when it is gone (also when it was not there).
  virtual bool Remove(const std::string& path) = 0;
  // Whether a file of this name exists, also one that cannot be opened (an
  // existing file that cannot be read is an error, never taken as absent).
  virtual bool Exists(const std::string& path) = 0;
};

// The machine's files, by Linux path (callers resolve DOS paths first).
class PosixBlockFileSystem : public BlockFileSystem {
 public:
  std::unique_ptr<BlockFile> Open(const std::string& path) override;
  std::unique_ptr<BlockFile> Create(const std::string& path) override;
  bool Remove(const std::string& path) override;
  bool Exists(const std::string& path) override;
  // Opens an existing file for reading only (writes then fail); for checkers.
  std::unique_ptr<BlockFile> OpenReadOnly(const std::string& path);
};

// Files kept in memory by name. Contents outlive the BlockFile objects, so a
// file can be closed and opened again; tests read and damage the bytes directly.
class MemoryBlockFileSystem : public BlockFileSystem {
 public:
  std::unique_ptr<BlockFile> Open(const std::string& path) override;
  std::unique_ptr<BlockFile> Create(const std::string& path) override;
  bool Exists(const std::string& path) override { return files_.count(path) != 0; }
  bool Remove(const std::string& path) override {
    files_.erase(path);
    return true;
  }
  // The bytes of a file (created empty when unknown).
  std::vector<uint8_t>& Bytes(const std::string& path) { return *Slot(path); }
  // Writes that would make a file larger than this fail (a damaged HighBlock
  // must not eat the memory).
  uint64_t max_file_size = uint64_t{1} << 30;

 private:
  std::shared_ptr<std::vector<uint8_t>> Slot(const std::string& path);
  std::map<std::string, std::shared_ptr<std::vector<uint8_t>>> files_;
};

// Wraps another file system and fails operations on demand. Counters run over
// every file it opened; a countdown of n makes the (n+1)th such call fail, -1
// never. Failing blocks are matched by byte offset / block size.
//
// The kill countdown counts every call that changes files (WriteAt, Truncate,
// Create, Remove): the call it hits and every such call after it fail, as if
// the process had been killed just before that call. Reads go on working, so
// a test can look at what a killed process left behind.
class FaultyBlockFileSystem : public BlockFileSystem {
 public:
  explicit FaultyBlockFileSystem(BlockFileSystem& inner) : inner_(inner) {}
  std::unique_ptr<BlockFile> Open(const std::string& path) override;
  std::unique_ptr<BlockFile> Create(const std::string& path) override;
  bool Remove(const std::string& path) override;
  bool Exists(const std::string& path) override { return inner_.Exists(path); }

  int64_t kill_countdown = -1;     // changing calls before the kill; -1 never
  bool killed = false;
  int64_t changes = 0;             // changing calls seen (also failed ones)

  int fail_open_countdown = -1;    // Open and Create
  int fail_read_countdown = -1;    // ReadAt
  int fail_write_countdown = -1;   // WriteAt
  bool fail_all_reads = false;
  bool fail_all_writes = false;
  bool fail_close = false;
  int64_t fail_read_block = -1;    // reads touching this block fail (with block_size)
  int64_t fail_write_block = -1;   // writes touching this block fail
  uint32_t block_size = 512;
  int64_t reads = 0;               // calls seen, for tests and benchmarks
  int64_t writes = 0;

 private:
  friend class FaultyBlockFile;
  bool ShouldFailRead(uint64_t offset, size_t size);
  bool ShouldFailWrite(uint64_t offset, size_t size);
  // Counts a changing call; false when the process counts as killed.
  bool MayChange();
  BlockFileSystem& inner_;
};

}  // namespace ktal
