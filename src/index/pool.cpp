#include "index/pool.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "index/format.h"

namespace ktal {

namespace {

// How many unpinned buffers, from the least recently used end, eviction looks
// at: all of them in the small pools most callers have, a bounded few in the
// large pools of kTal's own tools.
constexpr int kVictimCandidates = 8;
// A buffer not got during this many gets per buffer of the pool is idle.
constexpr uint64_t kIdleGetsPerBuffer = 16;

}  // namespace

bool BlockPool::Init(int count, int size) {
  Reset();
  try {
    memory_.assign(static_cast<size_t>(count) * size, 0);
    bufs_.assign(count, Buffer{});
    size_t slots = 16;
    int bits = 4;
    while (slots < static_cast<size_t>(count) * 2) {
      slots *= 2;
      ++bits;
    }
    where_.assign(slots, Slot{});
    shift_ = 64 - bits;
  } catch (const std::bad_alloc&) {
    Reset();
    return false;
  }
  count_ = count;
  size_ = size;
  idle_gets_ = kIdleGetsPerBuffer * static_cast<uint64_t>(count);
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
  uses_ = gets_ = idle_gets_ = 0;
  count_ = size_ = 0;
  shadowing_ = false;
  shadow_.clear();
  shadow_.shrink_to_fit();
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

// Where a block is. A small pool looks at its few buffers; a large one keeps
// a hash table of them.
int BlockPool::Lookup(uint64_t key) const {
  if (count_ <= kVictimCandidates) {
    for (int b = 0; b < count_; ++b) {
      if (bufs_[b].file >= 0 && KeyOf(bufs_[b].file, bufs_[b].block) == key) return b;
    }
    return -1;
  }
  size_t mask = where_.size() - 1;
  for (size_t i = Home(key);; i = (i + 1) & mask) {
    if (where_[i].key == key) return where_[i].buffer;
    if (where_[i].key == kEmpty) return -1;
  }
}

void BlockPool::Remember(uint64_t key, int b) {
  if (count_ <= kVictimCandidates) return;
  size_t mask = where_.size() - 1;
  size_t i = Home(key);
  while (where_[i].key != kEmpty && where_[i].key != key) i = (i + 1) & mask;
  where_[i] = {key, b};
}

void BlockPool::Erase(uint64_t key) {
  if (count_ <= kVictimCandidates) return;
  size_t mask = where_.size() - 1;
  size_t i = Home(key);
  while (where_[i].key != key) {
    if (where_[i].key == kEmpty) return;
    i = (i + 1) & mask;
  }
  // Backward shift: pull later members of the probe run into the hole.
  for (size_t j = (i + 1) & mask; where_[j].key != kEmpty; j = (j + 1) & mask) {
    size_t home = Home(where_[j].key);
    bool movable = i <= j ? (home <= i || home > j) : (home <= i && home > j);
    if (movable) {
      where_[i] = where_[j];
      i = j;
    }
  }
  where_[i] = Slot{};
}

// Moves a buffer to the most recently used end. A pool small enough for
// eviction to look at every buffer keeps the order in the use stamps alone.
// In a large pool a buffer moved there lately stays where it is: the order is
// then least recently used to within an eighth of the pool, and hot blocks
// cost no list updates.
void BlockPool::Touch(int b) {
  Buffer& x = bufs_[b];
  if (count_ <= kVictimCandidates) {
    x.stamp = ++uses_;
    return;
  }
  if (newest_ == b) return;
  if (count_ > 64 && uses_ - x.stamp < static_cast<uint64_t>(count_ / 8)) return;
  MoveToNewest(b);
}

void BlockPool::MoveToNewest(int b) {
  bufs_[b].stamp = ++uses_;
  if (count_ <= kVictimCandidates) return;
  Unlink(b);
  LinkNewest(b);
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

// Every start or end of shadowing begins a new generation: copies of an older
// one are not valid any more, without a pass over the buffers.
void BlockPool::SetShadowing(bool on) {
  if (on && shadow_.size() != memory_.size()) shadow_.assign(memory_.size(), 0);
  shadowing_ = on;
  ++shadow_gen_;
}

void BlockPool::TakeShadow(int b) {
  Buffer& x = bufs_[b];
  if (x.dirty || x.shadow_gen == shadow_gen_) return;
  std::memcpy(&shadow_[static_cast<size_t>(b) * size_], Bytes(b), files_[x.file].block_size);
  x.shadow_gen = shadow_gen_;
}

bool BlockPool::WriteBuffer(int b) {
  Buffer& x = bufs_[b];
  const File& f = files_[x.file];
  if (guard_ && !guard_->BeforeWrite(x.file, x.block, Shadow(b))) {
    ++write_failures_;
    return false;
  }
  ++writes_;
  if (!f.file->WriteAt(static_cast<uint64_t>(x.block) * f.block_size, Bytes(b), f.block_size)) {
    ++write_failures_;
    return false;
  }
  x.dirty = false;
  return true;
}

void BlockPool::Forget(int b) {
  Buffer& x = bufs_[b];
  if (x.file >= 0) Erase(KeyOf(x.file, x.block));
  x.file = -1;
  x.block = 0;
  x.dirty = false;
  x.checked = false;
  x.shadow_gen = 0;
  x.rank = 0;
}

// Takes an empty unpinned buffer, else an idle one, else the one of the lowest
// rank, each time the least recently used of its kind. A small pool looks at
// all its buffers, a large one at the first few unpinned ones from the least
// recently used end. Buffers in `tried` (their write failed) are passed over.
int BlockPool::ChooseVictim(const std::vector<int>& tried) const {
  if (count_ <= kVictimCandidates && tried.empty()) {
    // Every buffer gets one number that orders it as above, so that the
    // choice takes no jump that depends on the buffers.
    uint64_t best_key = ~uint64_t{0};
    int best = -1;
    for (int b = 0; b < count_; ++b) {
      uint64_t key = VictimKey(bufs_[b]);
      bool better = key < best_key;
      best_key = better ? key : best_key;
      best = better ? b : best;
    }
    return best;
  }
  int best = -1, idle = -1;
  int seen = 0;
  bool small = count_ <= kVictimCandidates;
  for (int b = small ? 0 : oldest_; b >= 0 && (small ? b < count_ : seen < kVictimCandidates);
       b = small ? b + 1 : bufs_[b].newer) {
    const Buffer& x = bufs_[b];
    if (x.pins != 0) continue;
    ++seen;
    if (!tried.empty() && std::find(tried.begin(), tried.end(), b) != tried.end()) continue;
    if (x.file < 0) return b;  // an empty buffer: nothing is better
    if (Idle(x)) {
      if (idle < 0 || x.stamp < bufs_[idle].stamp) idle = b;
    } else if (best < 0 || x.rank < bufs_[best].rank ||
               (x.rank == bufs_[best].rank && x.stamp < bufs_[best].stamp)) {
      best = b;
    }
  }
  return idle >= 0 ? idle : best;
}

// Lower for a better victim: pinned buffers get the highest number, empty
// ones 0; then idle buffers before the others, those by rank; within each,
// the longer unused the lower.
uint64_t BlockPool::VictimKey(const Buffer& x) const {
  constexpr uint64_t kAgeBits = 40;
  constexpr uint64_t kAgeMax = (uint64_t{1} << kAgeBits) - 1;
  uint64_t age = uses_ - x.stamp;
  uint64_t recent = kAgeMax - (age < kAgeMax ? age : kAgeMax);
  uint64_t rank = static_cast<uint64_t>(x.rank) & ((uint64_t{1} << 22) - 1);
  uint64_t kind = Idle(x) ? 1 : 2;
  uint64_t key = (kind << 62) | (rank << kAgeBits) | recent;
  key = x.file < 0 ? 0 : key;
  return x.pins != 0 ? ~uint64_t{0} : key;
}

int BlockPool::TakeVictim() {
  std::vector<int> tried;
  for (;;) {
    int b = ChooseVictim(tried);
    if (b < 0) return -1;
    if (bufs_[b].dirty && !WriteBuffer(b)) {  // keep it; try another one
      tried.push_back(b);
      continue;
    }
    Forget(b);
    return b;
  }
}

int BlockPool::Get(int file, int32_t block) {
  ++gets_;
  int b = Lookup(KeyOf(file, block));
  if (b >= 0) {
    ++bufs_[b].pins;
    bufs_[b].got = gets_;
    Touch(b);
    if (shadowing_) TakeShadow(b);
    return b;
  }
  b = TakeVictim();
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
  x.got = gets_;
  Remember(KeyOf(file, block), b);
  MoveToNewest(b);
  if (shadowing_) TakeShadow(b);
  return b;
}

int BlockPool::New(int file, int32_t block) {
  ++gets_;
  int b = Lookup(KeyOf(file, block));
  if (b >= 0) {
    if (bufs_[b].pins != 0) return -1;  // someone holds the old contents
  } else {
    b = TakeVictim();
    if (b < 0) return -1;
    Remember(KeyOf(file, block), b);
  }
  Buffer& x = bufs_[b];
  std::memset(Bytes(b), 0, size_);
  x.file = file;
  x.block = block;
  x.pins = 1;
  x.dirty = false;
  x.checked = true;  // made here, not read from disk
  x.shadow_gen = 0;  // not what the file holds
  x.rank = 0;
  x.got = gets_;
  MoveToNewest(b);
  return b;
}

bool BlockPool::WriteNow(int buffer) { return WriteBuffer(buffer); }

void BlockPool::Unpin(int buffer) {
  Buffer& x = bufs_[buffer];
  if (x.pins > 0) --x.pins;
  Touch(buffer);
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

bool BlockPool::Discard(int file) {
  bool ok = true;
  for (int b = 0; b < count_; ++b) {
    if (bufs_[b].file != file) continue;
    if (bufs_[b].pins != 0) {
      ok = false;
      continue;
    }
    Forget(b);
  }
  return ok;
}

std::vector<int> BlockPool::DirtyOf(int file) const {
  std::vector<int> out;
  for (int b = 0; b < count_; ++b) {
    if (bufs_[b].file == file && bufs_[b].dirty) out.push_back(b);
  }
  return out;
}

void BlockPool::Patch(int file, int32_t block, int offset, const uint8_t* bytes, int size) {
  int b = Find(file, block);
  if (b < 0) return;
  std::memcpy(Bytes(b) + offset, bytes, size);
}

int BlockPool::Find(int file, int32_t block) const {
  return where_.empty() ? -1 : Lookup(KeyOf(file, block));
}

const uint8_t* BlockPool::Cached(int file, int32_t block) const {
  int b = Find(file, block);
  if (b < 0) return nullptr;
  return &memory_[static_cast<size_t>(b) * size_];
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
