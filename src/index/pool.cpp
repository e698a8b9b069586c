#include "index/pool.h"

#include <cstring>
#include <new>

#include "index/format.h"

namespace ktal {

bool BlockPool::Init(int count, int size) {
  Reset();
  try {
    memory_.assign(static_cast<size_t>(count) * size, 0);
    bufs_.assign(count, Buffer{});
    where_.reserve(static_cast<size_t>(count) * 2);
  } catch (const std::bad_alloc&) {
    Reset();
    return false;
  }
  count_ = count;
  size_ = size;
  for (int b = 0; b < count; ++b) LinkNewest(b);
  return true;
}

void BlockPool::Reset() {
  for (auto& f : files_) {
    if (f.file) f.file->Close();
  }
  files_.clear();
  memory_.clear();
  memory_.shrink_to_fit();
  bufs_.clear();
  where_.clear();
  count_ = size_ = 0;
  oldest_ = newest_ = -1;
  reads_ = writes_ = 0;
}

void BlockPool::Unlink(int b) {
  Buffer& x = bufs_[b];
  if (x.older >= 0) bufs_[x.older].newer = x.newer; else oldest_ = x.newer;
  if (x.newer >= 0) bufs_[x.newer].older = x.older; else newest_ = x.older;
  x.older = x.newer = -1;
}

void BlockPool::LinkNewest(int b) {
  Buffer& x = bufs_[b];
  x.older = newest_;
  x.newer = -1;
  if (newest_ >= 0) bufs_[newest_].newer = b; else oldest_ = b;
  newest_ = b;
}

int BlockPool::AddFile(std::unique_ptr<BlockFile> file, int block_size) {
  for (size_t i = 0; i < files_.size(); ++i) {
    if (!files_[i].file) {
      files_[i] = File{std::move(file), block_size};
      return static_cast<int>(i);
    }
  }
  files_.push_back(File{std::move(file), block_size});
  return static_cast<int>(files_.size() - 1);
}

int BlockPool::OpenFile(std::unique_ptr<BlockFile> file) {
  uint8_t head[2];
  if (!file->ReadAt(0, head, 2)) {
    file->Close();
    return -1;
  }
  int block_size = GetU16(head);
  if (block_size < kIdxMinBlockSize || block_size > size_) {
    file->Close();
    return -1;
  }
  return AddFile(std::move(file), block_size);
}

bool BlockPool::WriteBuffer(int b) {
  Buffer& x = bufs_[b];
  const File& f = files_[x.file];
  ++writes_;
  if (!f.file->WriteAt(static_cast<uint64_t>(x.block) * f.block_size, Bytes(b), f.block_size)) {
    return false;
  }
  x.dirty = false;
  return true;
}

void BlockPool::Forget(int b) {
  Buffer& x = bufs_[b];
  if (x.file >= 0) where_.erase(KeyOf(x.file, x.block));
  x.file = -1;
  x.block = 0;
  x.dirty = false;
  x.checked = false;
}

int BlockPool::TakeVictim() {
  for (int b = oldest_; b >= 0; b = bufs_[b].newer) {
    Buffer& x = bufs_[b];
    if (x.pins != 0) continue;
    if (x.dirty && !WriteBuffer(b)) continue;  // keep it; try the next one
    Forget(b);
    return b;
  }
  return -1;
}

int BlockPool::Get(int file, int32_t block) {
  auto it = where_.find(KeyOf(file, block));
  if (it != where_.end()) {
    int b = it->second;
    ++bufs_[b].pins;
    Unlink(b);
    LinkNewest(b);
    return b;
  }
  int b = TakeVictim();
  if (b < 0) return -1;
  const File& f = files_[file];
  ++reads_;
  if (block < 0 ||
      !f.file->ReadAt(static_cast<uint64_t>(block) * f.block_size, Bytes(b), f.block_size)) {
    return -1;  // the buffer stays empty
  }
  Buffer& x = bufs_[b];
  x.file = file;
  x.block = block;
  x.pins = 1;
  where_[KeyOf(file, block)] = b;
  Unlink(b);
  LinkNewest(b);
  return b;
}

int BlockPool::New(int file, int32_t block) {
  auto it = where_.find(KeyOf(file, block));
  int b;
  if (it != where_.end()) {
    b = it->second;
    if (bufs_[b].pins != 0) return -1;  // someone holds the old contents
  } else {
    b = TakeVictim();
    if (b < 0) return -1;
    where_[KeyOf(file, block)] = b;
  }
  Buffer& x = bufs_[b];
  std::memset(Bytes(b), 0, size_);
  x.file = file;
  x.block = block;
  x.pins = 1;
  x.dirty = false;
  x.checked = true;  // made here, not read from disk
  Unlink(b);
  LinkNewest(b);
  return b;
}

bool BlockPool::WriteNow(int buffer) { return WriteBuffer(buffer); }

void BlockPool::Unpin(int buffer) {
  Buffer& x = bufs_[buffer];
  if (x.pins > 0) --x.pins;
  Unlink(buffer);
  LinkNewest(buffer);
}

bool BlockPool::FlushFile(int file) {
  bool ok = true;
  for (int b = 0; b < count_; ++b) {
    if (bufs_[b].file == file && bufs_[b].dirty && !WriteBuffer(b)) ok = false;
  }
  return ok;
}

bool BlockPool::FlushAll() {
  bool ok = true;
  for (int b = 0; b < count_; ++b) {
    if (bufs_[b].file >= 0 && bufs_[b].dirty && !WriteBuffer(b)) ok = false;
  }
  return ok;
}

bool BlockPool::CloseFile(int file) {
  bool ok = FlushFile(file);
  for (int b = 0; b < count_; ++b) {
    if (bufs_[b].file != file) continue;
    if (bufs_[b].pins != 0) ok = false;
    bufs_[b].pins = 0;
    Forget(b);
  }
  if (files_[file].file && !files_[file].file->Close()) ok = false;
  files_[file].file.reset();
  return ok;
}

const uint8_t* BlockPool::Cached(int file, int32_t block) const {
  auto it = where_.find(KeyOf(file, block));
  if (it == where_.end()) return nullptr;
  return &memory_[static_cast<size_t>(it->second) * size_];
}

bool BlockPool::ReadDirect(int file, int32_t block, uint8_t* out) const {
  const File& f = files_[file];
  if (!f.file || block < 0) return false;
  return f.file->ReadAt(static_cast<uint64_t>(block) * f.block_size, out, f.block_size);
}

int BlockPool::PinnedTotal() const {
  int n = 0;
  for (const auto& b : bufs_) n += b.pins;
  return n;
}

int BlockPool::DirtyTotal() const {
  int n = 0;
  for (const auto& b : bufs_) n += b.dirty ? 1 : 0;
  return n;
}

}  // namespace ktal
