// The block pool: a fixed number of equal buffers shared by every open index
// file, each holding one block of one file. Buffers are pinned while an
// operation uses them; changed buffers are marked dirty and written when they
// are evicted or their file is flushed. Used only by the index engine.
//
// Eviction takes an unpinned buffer, the least recently used one among those
// of the lowest rank. The engine ranks a buffer by how soon its block is
// likely to be wanted again: a tree block by its height above the leaves
// (every descent passes the root, few pass a given leaf), and a block that the
// running operation will come back to above all. In the five buffers most
// callers have, this keeps the top of a tree in the pool while leaves come and
// go, where plain least-recently-used order would throw the root and the
// upper branches out on every deep descent. A buffer that has not been got
// for a long while loses its rank, so the top of a file no longer in use does
// not hold buffers for ever.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "index/block_file.h"

namespace ktal {

class BlockPool {
 public:
  // Asked before any buffer is written to its file, with the buffer's image
  // as it was when the running change first got it (null when not known).
  // A false answer fails the write.
  class WriteGuard {
   public:
    virtual ~WriteGuard() = default;
    virtual bool BeforeWrite(int file, int32_t block, const uint8_t* old_image) = 0;
  };
  void SetGuard(WriteGuard* guard) { guard_ = guard; }
  // While on, the first get of a clean buffer keeps a copy of its bytes (the
  // block as the file holds it), for the guard. Off drops every copy.
  void SetShadowing(bool on);

  // Makes `count` buffers of `size` bytes. False when memory is short.
  bool Init(int count, int size);
  // Drops every buffer and file without writing anything.
  void Reset();
  bool initialised() const { return count_ > 0; }
  int count() const { return count_; }
  int buffer_size() const { return size_; }

  // ---- Files ---------------------------------------------------------------
  // Takes an open file whose blocks are `block_size` bytes; returns its handle.
  int AddFile(std::unique_ptr<BlockFile> file, int block_size);
  // Reads the block size from the file's first two bytes and adds the file.
  // -1 when they cannot be read or the size is outside 38..buffer size (the
  // file is closed then).
  int OpenFile(std::unique_ptr<BlockFile> file);
  int BlockSizeOf(int file) const { return files_[file].block_size; }
  // Writes every dirty buffer of the file (all are tried). False if any failed.
  bool FlushFile(int file);
  // Flushes the file; fails (closing it anyway) when that fails or a buffer of
  // the file is still pinned. Every buffer of the file becomes empty.
  bool CloseFile(int file);
  // Writes every dirty buffer of every file. False if any write failed.
  bool FlushAll();
  // Empties every buffer of the file without writing it (the changes in
  // them are dropped). False when one of them is pinned (it is kept then).
  bool Discard(int file);
  // The dirty buffers of a file.
  std::vector<int> DirtyOf(int file) const;
  // The buffer's image kept by shadowing, or null.
  const uint8_t* Shadow(int buffer) const {
    bool valid = shadowing_ && bufs_[buffer].shadow_gen == shadow_gen_;
    return valid ? &shadow_[static_cast<size_t>(buffer) * size_] : nullptr;
  }
  // Writes bytes into the pool's copy of a block, if it holds one, without
  // marking it dirty: the caller has written the same bytes to the file.
  void Patch(int file, int32_t block, int offset, const uint8_t* bytes, int size);
  BlockFile* FileOf(int file) const { return files_[file].file.get(); }
  // Counts every MarkDirty since Init: a change that made no call has
  // changed nothing.
  uint64_t dirty_marks() const { return dirty_marks_; }
  int64_t write_failures() const { return write_failures_; }

  // ---- Buffers (-1 means failure) -----------------------------------------
  // The buffer holding block n of the file, read if needed; pinned.
  int Get(int file, int32_t block);
  // A pinned, zero-filled buffer for block n of the file; nothing is read.
  int New(int file, int32_t block);
  // Writes the buffer's block now; it stays pinned and becomes clean.
  bool WriteNow(int buffer);
  // The eviction rank of a buffer (0 for a buffer just read or made).
  int Rank(int buffer) const { return bufs_[buffer].rank; }
  void SetRank(int buffer, int rank) { bufs_[buffer].rank = rank; }
  void MarkDirty(int buffer) {
    bufs_[buffer].dirty = true;
    ++dirty_marks_;
  }
  void Unpin(int buffer);
  uint8_t* Bytes(int buffer) { return &memory_[static_cast<size_t>(buffer) * size_]; }
  int32_t BlockOf(int buffer) const { return bufs_[buffer].block; }
  // Set once the engine has verified the layout of a block read from disk.
  bool Checked(int buffer) const { return bufs_[buffer].checked; }
  void SetChecked(int buffer) { bufs_[buffer].checked = true; }

  // The pool's copy of a block, or null; nothing is pinned or moved.
  const uint8_t* Cached(int file, int32_t block) const;
  // The buffer holding a block, or -1; nothing is pinned or moved.
  int Find(int file, int32_t block) const;
  bool Holds(int buffer, int file, int32_t block) const {
    return bufs_[buffer].file == file && bufs_[buffer].block == block;
  }
  // Reads a block from the file into `out`, bypassing the pool.
  bool ReadDirect(int file, int32_t block, uint8_t* out) const;

  int PinnedTotal() const;
  int DirtyTotal() const;
  int64_t reads() const { return reads_; }
  int64_t writes() const { return writes_; }

 private:
  struct Buffer {
    int file = -1;       // -1 when empty
    int32_t block = 0;
    int pins = 0;
    bool dirty = false;
    bool checked = false;
    uint64_t shadow_gen = 0;  // shadow_ holds the block as the file had it in this generation
    int rank = 0;        // eviction rank: lower ranks go first
    int older = -1;      // LRU list: towards the least recently used end
    int newer = -1;
    uint64_t stamp = 0;  // use count when last moved to the most recent end
    uint64_t got = 0;    // get count when last got
  };
  // Where each (file, block) is: open addressing with linear probing.
  struct Slot {
    uint64_t key = kEmpty;
    int buffer = -1;
  };
  static constexpr uint64_t kEmpty = ~uint64_t{0};
  struct File {
    std::unique_ptr<BlockFile> file;
    int block_size = 0;
  };

  static uint64_t KeyOf(int file, int32_t block) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(file)) << 32) | static_cast<uint32_t>(block);
  }
  void Unlink(int b);
  void LinkNewest(int b);
  void Touch(int b);
  void MoveToNewest(int b);
  size_t Home(uint64_t key) const { return (key * 0x9E3779B97F4A7C15ull) >> shift_; }
  int Lookup(uint64_t key) const;
  void Remember(uint64_t key, int b);
  void Erase(uint64_t key);
  bool Idle(const Buffer& x) const { return gets_ - x.got > idle_gets_; }
  int ChooseVictim(const std::vector<int>& tried) const;
  uint64_t VictimKey(const Buffer& x) const;
  int TakeVictim();
  bool WriteBuffer(int b);
  void Forget(int b);
  void TakeShadow(int b);

  int count_ = 0;
  int size_ = 0;
  std::vector<uint8_t> memory_;
  std::vector<Buffer> bufs_;
  std::vector<File> files_;
  std::vector<Slot> where_;
  int shift_ = 64;
  uint64_t uses_ = 0;
  uint64_t gets_ = 0;       // Get and New calls
  uint64_t idle_gets_ = 0;  // a buffer not got for longer than this loses its rank
  int oldest_ = -1;
  int newest_ = -1;
  int64_t reads_ = 0;
  int64_t writes_ = 0;
  uint64_t dirty_marks_ = 0;
  int64_t write_failures_ = 0;
  WriteGuard* guard_ = nullptr;
  bool shadowing_ = false;
  uint64_t shadow_gen_ = 1;
  std::vector<uint8_t> shadow_;
};

}  // namespace ktal
