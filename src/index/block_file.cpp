/*
 * Provides three block-file back ends behind the BlockFile interface. The POSIX back end does
 * positional reads and writes on a descriptor. The in-memory back end keeps each file as a shared
 * byte vector in a map. The faulty back end wraps another file system and refuses calls on
 * request. Its files count reads and writes and consult their owning FaultyBlockFileSystem before
 * each call. Refusal comes from a block whose byte range is poisoned, a one-shot countdown, or a
 * kill countdown after which every change fails while reads still pass.
 */
#include "index/block_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace ktal {

namespace {

class PosixBlockFile : public BlockFile {
 public:
  explicit PosixBlockFile(int fd) : fd_(fd) {}
  ~PosixBlockFile() override { Close(); }

  bool ReadAt(uint64_t offset, uint8_t* buffer, size_t size) override {
    if (fd_ < 0) return false;
    size_t done = 0;
    while (done < size) {
      // pread can return fewer bytes than asked, so the loop continues from the new offset. A
      // return of 0 means end of file before size bytes arrived, and counts as failure.
      ssize_t n = ::pread(fd_, buffer + done, size - done, static_cast<off_t>(offset + done));
      // A call interrupted by a signal is retried.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

  bool WriteAt(uint64_t offset, const uint8_t* buffer, size_t size) override {
    if (fd_ < 0) return false;
    size_t done = 0;
    while (done < size) {
      ssize_t n = ::pwrite(fd_, buffer + done, size - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

  bool Size(uint64_t* size) override {
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return false;
    *size = static_cast<uint64_t>(st.st_size);
    return true;
  }

  bool Truncate(uint64_t size) override {
    if (fd_ < 0) return false;
    int rc;
    do {
      rc = ::ftruncate(fd_, static_cast<off_t>(size));
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
  }

  bool Close() override {
    if (fd_ < 0) return false;
    int rc = ::close(fd_);
    // The descriptor is cleared even if close fails. The destructor's Close then sees -1 and
    // returns false instead of closing again.
    fd_ = -1;
    return rc == 0;
  }

 private:
  int fd_;
};

std::unique_ptr<BlockFile> OpenWithFlags(const std::string& path, int flags) {
  // The mode 0644 only matters when O_CREAT is passed, which happens only in Create.
  int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  return std::make_unique<PosixBlockFile>(fd);
}

class MemoryBlockFile : public BlockFile {
 public:
  MemoryBlockFile(std::shared_ptr<std::vector<uint8_t>> bytes, uint64_t max_size)
      : bytes_(std::move(bytes)), max_size_(max_size) {}

  bool ReadAt(uint64_t offset, uint8_t* buffer, size_t size) override {
    // A read must lie wholly inside the current bytes. With 10 bytes, offset 8 and size 4 fails.
    if (!bytes_ || offset > bytes_->size() || bytes_->size() - offset < size) return false;
    std::memcpy(buffer, bytes_->data() + offset, size);
    return true;
  }

  bool WriteAt(uint64_t offset, const uint8_t* buffer, size_t size) override {
    // Written as size > max_size_ - offset so the sum cannot overflow. A write may extend the file
    // up to max_size_.
    if (!bytes_ || offset > max_size_ || size > max_size_ - offset) return false;
    // Growing value-initialises any gap. With 10 bytes, writing 4 at offset 20 gives 24 bytes,
    // with bytes 10..19 set to zero.
    if (bytes_->size() < offset + size) bytes_->resize(offset + size);
    std::memcpy(bytes_->data() + offset, buffer, size);
    return true;
  }

  bool Size(uint64_t* size) override {
    if (!bytes_) return false;
    *size = bytes_->size();
    return true;
  }

  bool Truncate(uint64_t size) override {
    if (!bytes_ || size > max_size_) return false;
    bytes_->resize(size);
    return true;
  }

  bool Close() override {
    // Only this handle's reference is dropped. The bytes stay in the file system's map.
    bool was_open = bytes_ != nullptr;
    bytes_.reset();
    return was_open;
  }

 private:
  std::shared_ptr<std::vector<uint8_t>> bytes_;
  uint64_t max_size_;
};

}  // namespace

std::unique_ptr<BlockFile> PosixBlockFileSystem::Open(const std::string& path) {
  return OpenWithFlags(path, O_RDWR);
}

std::unique_ptr<BlockFile> PosixBlockFileSystem::Create(const std::string& path) {
  return OpenWithFlags(path, O_RDWR | O_CREAT | O_TRUNC);
}

bool PosixBlockFileSystem::Remove(const std::string& path) {
  // A file that is already absent counts as removed.
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool PosixBlockFileSystem::Exists(const std::string& path) {
  struct stat st;
  // Any lstat error other than ENOENT reports the path as existing.
  return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

std::unique_ptr<BlockFile> PosixBlockFileSystem::OpenReadOnly(const std::string& path) {
  return OpenWithFlags(path, O_RDONLY);
}

std::shared_ptr<std::vector<uint8_t>> MemoryBlockFileSystem::Slot(const std::string& path) {
  // operator[] inserts an empty entry for a new path. The shared vector lets the file system and
  // every open handle see the same bytes.
  auto& slot = files_[path];
  if (!slot) slot = std::make_shared<std::vector<uint8_t>>();
  return slot;
}

std::unique_ptr<BlockFile> MemoryBlockFileSystem::Open(const std::string& path) {
  auto it = files_.find(path);
  if (it == files_.end()) return nullptr;
  return std::make_unique<MemoryBlockFile>(it->second, max_file_size);
}

std::unique_ptr<BlockFile> MemoryBlockFileSystem::Create(const std::string& path) {
  auto slot = Slot(path);
  // Clearing the shared vector empties the file for handles already open on that path too.
  slot->clear();
  return std::make_unique<MemoryBlockFile>(slot, max_file_size);
}

// A file of the faulty file system: asks its owner before every call.
class FaultyBlockFile : public BlockFile {
 public:
  FaultyBlockFile(FaultyBlockFileSystem& owner, std::unique_ptr<BlockFile> inner)
      : owner_(owner), inner_(std::move(inner)) {}

  bool ReadAt(uint64_t offset, uint8_t* buffer, size_t size) override {
    ++owner_.reads;
    if (owner_.ShouldFailRead(offset, size)) return false;
    return inner_->ReadAt(offset, buffer, size);
  }
  bool WriteAt(uint64_t offset, const uint8_t* buffer, size_t size) override {
    ++owner_.writes;
    // MayChange is checked first, so once killed a write never consumes the write countdown.
    // writes is counted even for refused calls.
    if (!owner_.MayChange() || owner_.ShouldFailWrite(offset, size)) return false;
    return inner_->WriteAt(offset, buffer, size);
  }
  bool Size(uint64_t* size) override { return inner_->Size(size); }
  bool Truncate(uint64_t size) override {
    if (!owner_.MayChange()) return false;
    return inner_->Truncate(size);
  }
  bool Close() override {
    bool ok = inner_->Close();
    // The inner file is closed in every case; fail_close only changes the reported result.
    return ok && !owner_.fail_close;
  }


 private:
  FaultyBlockFileSystem& owner_;
  std::unique_ptr<BlockFile> inner_;
};

namespace {

// Counts a countdown down; true when this call is the one that must fail.
bool CountdownHits(int& countdown) {
  // A negative countdown is disabled. A countdown of 2 lets two calls pass and fails the third,
  // then turns itself off (-1).
  if (countdown < 0) return false;
  if (countdown == 0) {
    countdown = -1;
    return true;
  }
  --countdown;
  return false;
}

bool TouchesBlock(int64_t block, uint32_t block_size, uint64_t offset, size_t size) {
  if (block < 0 || block_size == 0 || size == 0) return false;
  uint64_t start = static_cast<uint64_t>(block) * block_size;
  // Tests whether [offset, offset + size) overlaps the block's byte range. With block 2 and
  // block_size 512 the block spans 1024..1535, so a 30-byte read at offset 1000 touches it.
  return offset < start + block_size && start < offset + size;
}

}  // namespace

bool FaultyBlockFileSystem::ShouldFailRead(uint64_t offset, size_t size) {
  if (fail_all_reads || TouchesBlock(fail_read_block, block_size, offset, size)) return true;
  return CountdownHits(fail_read_countdown);
}

bool FaultyBlockFileSystem::ShouldFailWrite(uint64_t offset, size_t size) {
  if (fail_all_writes || TouchesBlock(fail_write_block, block_size, offset, size)) return true;
  return CountdownHits(fail_write_countdown);
}

std::unique_ptr<BlockFile> FaultyBlockFileSystem::Open(const std::string& path) {
  // Opening does not go through MayChange, so a killed file system still opens files.
  if (CountdownHits(fail_open_countdown)) return nullptr;
  auto inner = inner_.Open(path);
  if (!inner) return nullptr;
  return std::make_unique<FaultyBlockFile>(*this, std::move(inner));
}

bool FaultyBlockFileSystem::MayChange() {
  ++changes;
  // Once killed, the state stays set. With kill_countdown 2 the first two changes pass and the
  // third and every later one fail. A negative countdown never kills.
  if (kill_countdown == 0) killed = true;
  if (kill_countdown > 0) --kill_countdown;
  return !killed;
}

bool FaultyBlockFileSystem::Remove(const std::string& path) {
  if (!MayChange()) return false;
  return inner_.Remove(path);
}

std::unique_ptr<BlockFile> FaultyBlockFileSystem::Create(const std::string& path) {
  if (!MayChange()) return nullptr;
  // A killed system refuses before the open countdown is consulted, so the countdown is not used
  // up.
  if (CountdownHits(fail_open_countdown)) return nullptr;
  auto inner = inner_.Create(path);
  if (!inner) return nullptr;
  return std::make_unique<FaultyBlockFile>(*this, std::move(inner));
}

}  // namespace ktal
