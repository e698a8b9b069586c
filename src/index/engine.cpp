// The engine's set-up, its files and cursors, and block management on top of
// the pool: getting checked blocks, allocation and the free list, descent.
#include <algorithm>
#include <array>
#include <cstring>

#include "index/engine_internal.h"

namespace ktal {

namespace {

// A count of 0 asks for this default. Any count below kMinBufferCount, negatives included, is
// raised to that minimum.
constexpr int kDefaultBufferCount = 5;
constexpr int kMinBufferCount = 4;
constexpr int kMaxDepth = 64;  // no sound tree is this deep; a deeper one has a cycle

}  // namespace

// The default order is whatever IdxFoldCompare gives. Cursors and the checker use it when no
// compare is supplied.
int IdxDefaultCompare(const uint8_t* a, int a_length, const uint8_t* b, int b_length) {
  return IdxFoldCompare(a, a_length, b, b_length);
}

// ---- Impl --------------------------------------------------------------------

bool IdxEngine::Impl::Valid(const IdxCursor* c) const {
  // The cursor pointer is matched against the owned list before c->file is touched. A closed or
  // foreign pointer is therefore rejected without being dereferenced. Its file must still be open
  // as well.
  if (c == nullptr) return false;
  bool known = std::any_of(cursors.begin(), cursors.end(),
                           [c](const std::unique_ptr<IdxCursor>& x) { return x.get() == c; });
  if (!known) return false;
  return std::any_of(files.begin(), files.end(),
                     [c](const std::unique_ptr<IdxFileRec>& f) { return f.get() == c->file; });
}

// Names are matched exactly, so two spellings of one path count as different files.
IdxFileRec* IdxEngine::Impl::FindFile(const std::string& name) const {
  for (const auto& f : files) {
    if (f->name == name) return f.get();
  }
  return nullptr;
}

void IdxEngine::Impl::DropCursor(IdxCursor* c) {
  // erase_if destroys the owned cursor, so the pointer must not be used afterwards.
  std::erase_if(cursors, [c](const std::unique_ptr<IdxCursor>& x) { return x.get() == c; });
}

void IdxEngine::Impl::DropFile(IdxFileRec* f) {
  std::erase_if(files, [f](const std::unique_ptr<IdxFileRec>& x) { return x.get() == f; });
}

// ---- Set-up ------------------------------------------------------------------

IdxEngine::IdxEngine() : own_files_(std::make_unique<PosixBlockFileSystem>()) {
  // impl_ is built in the body, after own_files_ already exists, since Impl is handed a reference
  // to it.
  impl_ = std::make_unique<Impl>(*own_files_);
}

IdxEngine::IdxEngine(BlockFileSystem& files) : impl_(std::make_unique<Impl>(files)) {}

IdxEngine::~IdxEngine() {
  // Any error from IdxTerm is dropped here.
  if (impl_->initialised) IdxTerm();
}

bool IdxEngine::Initialised() const { return impl_->initialised; }

// A second IdxInit is refused. For example, (0, 0) becomes 5 buffers of the default block size,
// and (2, 100000) is refused by the 16-bit limit.
int IdxEngine::IdxInit(int buffer_count, int buffer_size) {
  if (impl_->initialised) return IDX_ERROR;
  if (buffer_count == 0) buffer_count = kDefaultBufferCount;
  if (buffer_count < kMinBufferCount) buffer_count = kMinBufferCount;
  if (buffer_size < kIdxControlSize) buffer_size = kIdxDefaultBlockSize;
  if (buffer_size > 0xFFFF) return IDX_ERROR;  // a block size is a 16-bit field
  if (!impl_->pool.Init(buffer_count, buffer_size)) return IDX_ERROR;
  impl_->initialised = true;
  return IDX_OK;
}

int IdxEngine::IdxTerm() {
  Impl& e = *impl_;
  if (!e.initialised) return IDX_ERROR;
  bool ok = true;
  // A group left open is not complete: it is rolled back.
  e.group_depth = 0;
  e.group_failed = false;
  // A running change is rolled back before the cursors are closed.
  if (e.ChangeRunning() && !e.RollBack()) ok = false;
  while (!e.cursors.empty()) {
    IdxCursor* c = e.cursors.front().get();
    // A successful IdxClose removes the cursor from the front, so the loop moves on.
    if (IdxClose(c) == IDX_OK) continue;
    // The cursor's flush failed; give up on it instead of trying for ever.
    ok = false;
    if (!e.Valid(c)) continue;  // IdxClose released it after all
    IdxFileRec* f = c->file;
    e.DropCursor(c);
    // The file is closed with its last cursor, as IdxClose would do.
    if (--f->open_count <= 0) {
      e.pool.CloseFile(f->pool_file);
      e.DropFile(f);
    }
  }
  // Everything still dirty is written, even after failures, before the pool is reset.
  if (!e.pool.FlushAll()) ok = false;
  e.pool.Reset();
  e.files.clear();
  e.initialised = false;
  return ok ? IDX_OK : IDX_ERROR;
}

// ---- Files -------------------------------------------------------------------

namespace {

// Writes the control block into block 0 at once.
bool WriteControl(BlockPool& pool, IdxFileRec& f) {
  // The parity is recomputed first, so block 0 always carries the parity of the fields written
  // with it.
  f.control.parity = f.control.ComputeParity();
  int b = pool.Get(f.pool_file, 0);
  if (b < 0) return false;
  f.control.Encode(pool.Bytes(b));
  // Block 0 is written at once rather than left dirty in the pool.
  bool ok = pool.WriteNow(b);
  pool.Unpin(b);
  return ok;
}

}  // namespace

IdxCursor* IdxEngine::IdxCreate(const std::string& file_name, IdxCompareFn compare,
                                int block_size) {
  Impl& e = *impl_;
  if (!e.initialised) return nullptr;
  // A size of 0 means the default, and a size below the minimum is raised to it. A size larger
  // than a pool buffer is refused, because a block must fit in one buffer.
  if (block_size == 0) block_size = kIdxDefaultBlockSize;
  if (block_size < kIdxMinBlockSize) block_size = kIdxMinBlockSize;
  if (block_size > e.pool.buffer_size()) return nullptr;
  // Truncating a file that is open here would pull its blocks from under the
  // cursors on it.
  if (e.FindFile(file_name) != nullptr) return nullptr;
  if (!e.RecoverBeside(file_name)) return nullptr;

  auto created = e.files_fs.Create(file_name);
  if (!created) return nullptr;
  // The new file first holds only its 16-bit block size. It is closed and reopened, so it goes
  // through pool.OpenFile like any existing file.
  uint8_t head[2];
  PutU16(head, static_cast<uint16_t>(block_size));
  bool wrote = created->WriteAt(0, head, 2);
  bool closed = created->Close();
  if (!wrote || !closed) return nullptr;
  auto opened = e.files_fs.Open(file_name);
  if (!opened) return nullptr;
  int handle = e.pool.OpenFile(std::move(opened));
  if (handle < 0) return nullptr;

  auto rec = std::make_unique<IdxFileRec>();
  rec->name = file_name;
  rec->pool_file = handle;
  rec->control.block_size = static_cast<uint16_t>(block_size);
  rec->control.parity = rec->control.ComputeParity();
  // Block 0 is made in the pool with the encoded control block and written at once. On failure the
  // pool handle is closed and nothing is recorded.
  int b = e.pool.New(handle, 0);
  bool ok = b >= 0;
  if (ok) {
    rec->control.Encode(e.pool.Bytes(b));
    ok = e.pool.WriteNow(b);
    e.pool.Unpin(b);
  }
  if (!ok) {
    e.pool.CloseFile(handle);
    return nullptr;
  }
  auto cur = std::make_unique<IdxCursor>();
  cur->file = rec.get();
  cur->compare = compare ? compare : IdxDefaultCompare;
  rec->open_count = 1;
  IdxCursor* result = cur.get();
  // The record and the cursor enter the engine's lists only after every step has worked.
  e.files.push_back(std::move(rec));
  e.cursors.push_back(std::move(cur));
  return result;
}

IdxCursor* IdxEngine::IdxOpen(const std::string& file_name, IdxCompareFn compare) {
  Impl& e = *impl_;
  if (!e.initialised) return nullptr;
  IdxFileRec* rec = e.FindFile(file_name);
  std::unique_ptr<IdxFileRec> fresh;
  // The fault is cleared, so a failure below leaves exactly one noted fault.
  e.fault = IdxFault::kNone;
  // A file already open here shares its record and its in-memory control block. Only a file not
  // yet open is read from disk.
  if (rec == nullptr) {
    if (!e.RecoverBeside(file_name)) return nullptr;
    auto opened = e.files_fs.Open(file_name);
    if (!opened) {
      e.NoteFault(IdxFault::kUnreadable, file_name);
      return nullptr;
    }
    int handle = e.pool.OpenFile(std::move(opened));
    if (handle < 0) {
      e.NoteFault(IdxFault::kDamaged, file_name);  // no block size it could have
      return nullptr;
    }
    fresh = std::make_unique<IdxFileRec>();
    fresh->name = file_name;
    fresh->pool_file = handle;
    int b = e.pool.Get(handle, 0);
    bool ok = b >= 0;
    if (ok) {
      const uint8_t* bytes = e.pool.Bytes(b);
      fresh->control = IdxControlBlock::Decode(bytes);
      // The stored parity must match the parity computed over the bytes of block 0. Otherwise the
      // file is reported as damaged and closed.
      ok = IdxParityOf(bytes) == fresh->control.parity;
      e.pool.Unpin(b);
      if (!ok) e.NoteFault(IdxFault::kDamaged, file_name);
    } else {
      e.NoteFault(IdxFault::kUnreadable, file_name);
    }
    if (!ok) {
      e.pool.CloseFile(handle);
      return nullptr;
    }
    rec = fresh.get();
  }
  auto cur = std::make_unique<IdxCursor>();
  cur->file = rec;
  cur->compare = compare ? compare : IdxDefaultCompare;
  ++rec->open_count;
  IdxCursor* result = cur.get();
  // A new record is kept only once the control block has been read and checked.
  if (fresh) e.files.push_back(std::move(fresh));
  e.cursors.push_back(std::move(cur));
  return result;
}

int IdxEngine::IdxFlush(IdxCursor* cursor) {
  Impl& e = *impl_;
  if (!e.Valid(cursor)) return IDX_ERROR;
  IdxFileRec& f = *cursor->file;
  // The control block is written even when flushing the other blocks failed. Either failure makes
  // the result an error.
  bool ok = e.pool.FlushFile(f.pool_file);
  if (!WriteControl(e.pool, f)) ok = false;
  return ok ? IDX_OK : IDX_ERROR;
}

int IdxEngine::IdxClose(IdxCursor* cursor) {
  Impl& e = *impl_;
  if (!e.Valid(cursor)) return IDX_ERROR;
  // The last cursor of a file in a running group keeps it open: the group
  // may still have to write it or roll it back.
  if (cursor->file->open_count == 1 && e.ChangeRunning() &&
      e.MemberOf(cursor->file->pool_file) != nullptr) {
    return IDX_ERROR;
  }
  // When the flush fails, the cursor stays open and counted.
  if (IdxFlush(cursor) != IDX_OK) return IDX_ERROR;
  IdxFileRec* f = cursor->file;
  e.DropCursor(cursor);
  bool ok = true;
  // The pool file is closed and the record dropped only when the last cursor goes.
  if (--f->open_count <= 0) {
    ok = e.pool.CloseFile(f->pool_file);
    e.DropFile(f);
  }
  return ok ? IDX_OK : IDX_ERROR;
}

// ---- Inspection --------------------------------------------------------------

int IdxEngine::BufferCount() const { return impl_->pool.count(); }
int IdxEngine::BufferSize() const { return impl_->pool.buffer_size(); }
int IdxEngine::PinnedBuffers() const { return impl_->pool.PinnedTotal(); }
int IdxEngine::DirtyBuffers() const { return impl_->pool.DirtyTotal(); }
int IdxEngine::OpenFiles() const { return static_cast<int>(impl_->files.size()); }
int IdxEngine::OpenCursors() const { return static_cast<int>(impl_->cursors.size()); }
bool IdxEngine::IsOpen(const IdxCursor* cursor) const { return impl_->Valid(cursor); }
int64_t IdxEngine::BlockReads() const { return impl_->pool.reads(); }
int64_t IdxEngine::BlockWrites() const { return impl_->pool.writes(); }

bool IdxEngine::ControlOf(const IdxCursor* cursor, IdxControlBlock* out) const {
  if (!impl_->Valid(cursor)) return false;
  *out = cursor->file->control;
  out->parity = out->ComputeParity();
  return true;
}

int IdxEngine::OpenCountOf(const IdxCursor* cursor) const {
  return impl_->Valid(cursor) ? cursor->file->open_count : 0;
}

bool IdxEngine::PositionOf(const IdxCursor* cursor, IdxPosition* current,
                           IdxPosition* saved) const {
  if (!impl_->Valid(cursor)) return false;
  if (current) *current = {cursor->pos.state, cursor->pos.block, cursor->pos.index};
  if (saved) *saved = {cursor->saved.state, cursor->saved.block, cursor->saved.index};
  return true;
}

IdxCompareFn IdxEngine::CompareOf(const IdxCursor* cursor) const {
  return impl_->Valid(cursor) ? cursor->compare : nullptr;
}

int IdxEngine::MaxKeyLength(const IdxCursor* cursor) const {
  if (!impl_->Valid(cursor)) return 0;
  // The limit is the smaller of buffer size and block size, minus 28. With 512-byte blocks and
  // larger buffers, the limit is 484.
  return std::min<int>(impl_->pool.buffer_size(), cursor->file->control.block_size) - 28;
}

// A pooled copy is preferred, so changes not yet written are seen. Otherwise the block is read
// directly into out. Numbers above HighBlock are refused.
bool IdxEngine::PeekBlock(const IdxCursor* cursor, int32_t block, uint8_t* out) const {
  if (!impl_->Valid(cursor) || block < 0) return false;
  const IdxFileRec& f = *cursor->file;
  if (block > f.control.high_block) return false;
  const uint8_t* cached = impl_->pool.Cached(f.pool_file, block);
  if (cached) {
    std::memcpy(out, cached, f.control.block_size);
    return true;
  }
  return impl_->pool.ReadDirect(f.pool_file, block, out);
}

// ---- Blocks --------------------------------------------------------------------

int IdxTree::MaxKeyLength() const {
  return std::min<int>(eng_.pool.buffer_size(), ctl_.block_size) - 28;
}

bool IdxTree::Get(int32_t n, Pin* out, int rank) {
  // Numbers outside 1..HighBlock are treated as damage, so a bad child link never reaches the
  // pool.
  if (n < 1 || n > ctl_.high_block) return Damaged();
  BlockPool& pool = eng_.pool;
  int b = pool.Get(file_.pool_file, n);
  if (b < 0) {
    eng_.NoteFault(IdxFault::kUnreadable, file_.name);
    return false;
  }
  // The layout is validated once per buffer load. The Checked flag spares later Gets of the same
  // buffer.
  if (!pool.Checked(b)) {
    if (!IdxLayoutValid(pool.Bytes(b), ctl_.block_size)) {
      pool.Unpin(b);
      return Damaged();
    }
    pool.SetChecked(b);
  }
  *out = Pin(&pool, b, n, ctl_.block_size, &file_.used);
  IdxBlock blk = out->blk();
  // Leaves and free blocks get rank 0. A branch gets the rank passed in; when the rank is unknown
  // it gets its current rank, at least 1. A buffer marked kKeep keeps that mark.
  if (blk.is_leaf() || blk.is_free()) {
    rank = 0;
  } else if (rank == kRankUnknown) {
    rank = std::max(pool.Rank(b), 1);
  }
  if (pool.Rank(b) != kKeep) pool.SetRank(b, rank);
  return true;
}

bool IdxTree::GetLeaf(int32_t n, Pin* out) {
  if (!Get(n, out)) return false;
  if (out->blk().is_leaf()) return true;
  out->Reset();
  return Damaged();
}

// A free block is refused wherever a tree block is expected.
bool IdxTree::GetIndexBlock(int32_t n, Pin* out, int rank) {
  if (!Get(n, out, rank)) return false;
  if (!out->blk().is_free()) return true;
  out->Reset();
  return Damaged();
}

// The block's rank is raised to kKeep and its old rank remembered. An empty Kept is returned when
// the block is not cached or is already kept, so an inner Keep cannot overwrite the rank saved by
// an outer one.
IdxTree::Kept IdxTree::Keep(int32_t n) {
  if (n < 1) return {};  // none (block 0 is the control block)
  BlockPool& pool = eng_.pool;
  int b = pool.Find(file_.pool_file, n);
  if (b < 0 || pool.Rank(b) == kKeep) return {};
  Kept k{b, n, pool.Rank(b)};
  pool.SetRank(b, kKeep);
  return k;
}

void IdxTree::Unkeep(const Kept& k) {
  BlockPool& pool = eng_.pool;
  // The rank is restored only if the buffer still holds the same block. The buffer may have been
  // reused in the meantime.
  if (k.buffer >= 0 && pool.Holds(k.buffer, file_.pool_file, k.block)) {
    pool.SetRank(k.buffer, k.rank);
  }
}

bool IdxTree::Allocate(Pin* out) {
  // Free blocks are reused first. The next free block is found through the taken block's
  // PrevBlock.
  if (ctl_.free_head != 0) {
    Pin p;
    if (!Get(ctl_.free_head, &p)) return false;
    if (!p.blk().is_free()) return Damaged();  // a damaged free list: never reuse a live block
    ctl_.free_head = p.blk().prev_block();
    *out = std::move(p);
    return true;
  }
  if (ctl_.high_block == INT32_MAX) return false;
  int32_t n = ctl_.high_block + 1;
  BlockPool& pool = eng_.pool;
  int b = pool.New(file_.pool_file, n);
  if (b < 0) return false;
  if (!pool.WriteNow(b)) {  // the file grows at once to cover HighBlock
    pool.Unpin(b);
    return false;
  }
  // HighBlock grows only after the new block is on disk, so HighBlock never names a block past the
  // file's end.
  ctl_.high_block = n;
  *out = Pin(&pool, b, n, ctl_.block_size, &file_.used);
  return true;
}

bool IdxTree::Free(Pin& blk) {
  ForgetNotes();
  IdxBlock b = blk.blk();
  int32_t prev = b.prev_block();
  int32_t next = b.next_block();
  // Freeing the first or last leaf moves FirstLeaf or LastLeaf to the neighbour. If neither
  // neighbour exists, both become 0.
  if (b.is_leaf()) {
    if (prev == 0) ctl_.first_leaf = next;
    if (next == 0) ctl_.last_leaf = prev;
  }
  // The neighbours are joined to each other, so the level chain skips the freed block.
  if (prev != 0) {
    Pin left;
    if (!Get(prev, &left)) return false;
    left.blk().set_next_block(next);
    left.Dirty();
  }
  if (next != 0) {
    Pin right;
    if (!Get(next, &right)) return false;
    right.blk().set_prev_block(prev);
    right.Dirty();
  }
  // The block is pushed onto the head of the free list through PrevBlock and marked free in
  // FirstChild. Rank 0 makes it the first candidate for reuse.
  b.set_prev_block(ctl_.free_head);
  b.set_first_child(kIdxFreeMark);
  blk.Dirty();
  eng_.pool.SetRank(blk.buffer(), 0);
  ctl_.free_head = blk.number();
  return true;
}

bool IdxTree::LowestPair(int32_t n, IdxPair* out) {
  // The walk follows FirstChild down to the leftmost leaf. The child number is cleared, so the
  // result is a bare pair.
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    Pin p;
    if (!GetIndexBlock(n, &p)) return false;
    IdxBlock b = p.blk();
    if (b.is_leaf()) {
      if (b.key_count() <= 0) return Damaged();
      *out = IdxGetEntry(b, 0);
      out->child = 0;
      return true;
    }
    n = b.first_child();
  }
  return Damaged();
}

bool IdxTree::Descend(const uint8_t* key, int len, int32_t data, std::vector<IdxStep>* path,
                      Pin* leaf, Pin* parent, IdxLeafChange change) {
  // Each step records the block, the entry of its parent that led there (-1 for FirstChild) and
  // whether that separator equalled the target exactly.
  if (path) path->clear();
  int32_t n = ctl_.root;
  int pos = -1;
  bool met = false;
  Pin above;  // with `parent`, the block whose child is being got
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    Pin p;
    // Rank is the block's height above the leaves. The root of a 3-level tree gets 2 and its
    // children 1; leaves are given 0 in Get.
    int height = std::max(ctl_.levels - 1 - depth, 1);  // leaves get 0 in Get
    if (!GetIndexBlock(n, &p, height)) return false;
    if (path) path->push_back({n, pos, met});
    IdxBlock b = p.blk();
    if (b.is_leaf()) {
      *leaf = std::move(p);
      if (parent) *parent = std::move(above);
      return true;
    }
    above.Reset();
    IdxSearch s = IdxSearchBlock(b, cmp_, key, len, data);
    // Child i covers [entry i, entry i + 1). An exact match takes entry i's child; otherwise the
    // entry before the first higher one is taken. With separators s0, s1, s2 and a target between
    // s1 and s2, the walk goes to child(1). A target below s0 goes to FirstChild.
    if (s.cmp == 0) {
      pos = s.index;
    } else {
      pos = s.index - 1;
    }
    met = s.cmp == 0;
    n = pos < 0 ? b.first_child() : b.child(pos);
    bool leaf_next = depth + 2 == ctl_.levels;
    // The parent stays pinned for the caller, except on the step into a leaf that ParentNotNeeded
    // says the change can do without.
    if (parent && !(leaf_next && ParentNotNeeded(n, change))) above = std::move(p);
  }
  return Damaged();
}

// ---- Cursor adjustment -----------------------------------------------------------

template <typename F>
void IdxTree::ForEachPosition(F f) {
  // Both the current and the saved position of every cursor on this file are adjusted. BOF and EOF
  // positions are left alone.
  for (auto& c : eng_.cursors) {
    if (c->file != &file_) continue;
    if (c->pos.state == IDX_OK) f(c->pos);
    if (c->saved.state == IDX_OK) f(c->saved);
  }
}

// Inserting at p in block b moves positions at p or above up by one. For example, with p = 2,
// positions at 2 and 3 become 3 and 4 and stay on the same entries.
void IdxTree::OnInsert(int32_t b, int p) {
  ForEachPosition([&](IdxPos& x) {
    if (x.block == b && x.index >= p) ++x.index;
  });
}

// remaining is the entry count after the removal. A position on the removed entry keeps its index
// and so lands on the following entry. If there is none, because p == remaining, it moves to entry
// 0 of the next leaf, or to EOF.
void IdxTree::OnRemove(int32_t b, int p, int remaining, int32_t next) {
  ForEachPosition([&](IdxPos& x) {
    if (x.block != b) return;
    if (x.index > p) {
      --x.index;
    } else if (x.index == p && p == remaining) {
      // The removed entry was the last of its leaf: rest on the one after it.
      if (next != 0) {
        x.block = next;
        x.index = 0;
      } else {
        x = {IDX_EOF, -1, -1};
      }
    }
  });
}

// Entries from k onward move to the new block r. For example, with k = 5, index 7 becomes index 2
// of r.
void IdxTree::OnSplit(int32_t b, int k, int32_t r) {
  ForEachPosition([&](IdxPos& x) {
    if (x.block == b && x.index >= k) {
      x.block = r;
      x.index -= k;
    }
  });
}

// r's entries are appended after the m entries of l, so index 1 in r becomes index m + 1 in l.
void IdxTree::OnMerge(int32_t r, int32_t l, int m) {
  ForEachPosition([&](IdxPos& x) {
    if (x.block == r) {
      x.block = l;
      x.index += m;
    }
  });
}

// Entry i of x0 moves to slot k of y. Positions on y at or after k shift up by one, the moved
// entry's positions follow it, and later positions in x0 shift down by one.
void IdxTree::OnMove(int32_t x0, int i, int32_t y, int k) {
  ForEachPosition([&](IdxPos& x) {
    if (x.block == y && x.index >= k) {
      ++x.index;
    } else if (x.block == x0) {
      if (x.index == i) {
        x.block = y;
        x.index = k;
      } else if (x.index > i) {
        --x.index;
      }
    }
  });
}

}  // namespace ktal
