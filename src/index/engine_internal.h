// What the engine keeps (file records, cursors, the pool) and the tree
// operations shared by the engine's source files. Not for users of the engine.
#pragma once
#include <cstdint>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "index/block_ops.h"
#include "index/index.h"
#include "index/journal.h"
#include "index/pool.h"

namespace ktal {

// One index file open through the engine, shared by every cursor on it.
struct IdxFileRec {
  std::string name;
  IdxControlBlock control;  // the authority while the file is open
  int open_count = 0;       // cursors on this file
  int pool_file = -1;       // the pool's handle of the operating-system file
  bool broken = false;      // a change could not be rolled back: nothing more is done
  // The used bytes of each block as it was last left in the pool (0: not
  // known), so that a change can tell that a neighbour has no room (or too
  // little free) without reading it. Only ever a shortcut: a decision it
  // allows is one that reading the neighbour would have given.
  std::vector<uint16_t> used;
};

// A position of a cursor (current or saved).
struct IdxPos {
  int state = IDX_BOF;
  int32_t block = -1;
  int index = -1;
};

inline constexpr int kIdxNothingSaved = -1;

struct IdxCursor {
  IdxFileRec* file = nullptr;
  IdxCompareFn compare = nullptr;
  IdxPos pos;
  IdxPos saved{kIdxNothingSaved, -1, -1};
};

// One step of a descent: the block and the entry of its parent that led to it
// (-1 when it was the parent's FirstChild or the root).
struct IdxStep {
  int32_t block;
  int parent_pos;
  bool met = false;  // the parent's search met the searched pair itself (its separator)
};

struct IdxEngine::Impl : BlockPool::WriteGuard {
  explicit Impl(BlockFileSystem& f) : files_fs(f), journal(f) { pool.SetGuard(this); }
  BlockFileSystem& files_fs;
  bool initialised = false;
  BlockPool pool;
  std::vector<std::unique_ptr<IdxFileRec>> files;
  std::vector<std::unique_ptr<IdxCursor>> cursors;
  std::vector<IdxStep> scratch_path;  // reused by every descent that keeps its path

  // ---- The running change (index/change.cpp) ----
  struct Member {
    IdxFileRec* file = nullptr;  // null for a data file
    std::string path;
    int id = -1;                 // the journal's id of the file
    IdxControlBlock saved;       // the control block before the change
  };
  struct SavedCursor {
    IdxCursor* cursor;
    IdxPos pos, saved;
  };
  bool journal_on = true;
  IdxJournal journal;
  int group_depth = 0;       // open IdxBeginChange calls
  bool group_failed = false;  // a change of the group failed and was rolled back
  std::string change_dir;
  std::vector<Member> members;
  std::vector<SavedCursor> saved_cursors;
  std::string recovery_note;
  IdxFault fault = IdxFault::kNone;
  std::string fault_name;

  bool Valid(const IdxCursor* c) const;
  IdxFileRec* FindFile(const std::string& name) const;
  void DropCursor(IdxCursor* c);
  void DropFile(IdxFileRec* f);

  void NoteFault(IdxFault f, const std::string& name) {
    fault = f;
    fault_name = name;
  }
  bool ChangeRunning() const { return journal.active(); }
  // A change that failed for a write (seen by the pool) that nothing noted.
  int Noted(int result) {
    if (result != IDX_OK && fault == IdxFault::kNone && pool.write_failures() != write_failures) {
      NoteFault(IdxFault::kUnwritable, fault_name_hint);
    }
    return result;
  }
  int64_t write_failures = 0;   // the pool's count when the running operation began
  std::string fault_name_hint;  // the file of the running operation
  // Makes the file a member of the running change, starting one when none
  // runs. False (the change left as it was) when it cannot be journalled.
  bool Join(IdxFileRec* f);
  Member* MemberOf(int pool_file);
  // Runs one change on file f: alone (committed at once) or as part of the
  // running group; a failure that changed anything rolls the change back.
  template <typename Op>
  int RunChange(IdxFileRec* f, Op op);
  // Writes every change of the running change to the files and removes the
  // journal; on a failure rolls it back. False then.
  bool Commit();
  // Puts the files, control blocks and cursors back as they were before the
  // running change. False when the files could not be restored (they are
  // then marked broken and the journal stays for the next open).
  bool RollBack();
  void EndChange();
  // Rolls back an unfinished change left beside `path` by an earlier run.
  bool RecoverBeside(const std::string& path);
  bool BeforeWrite(int file, int32_t block, const uint8_t* old_image) override;
};

template <typename Op>
int IdxEngine::Impl::RunChange(IdxFileRec* f, Op op) {
  if (f->broken) {
    NoteFault(IdxFault::kJournal, f->name);
    return IDX_ERROR;
  }
  write_failures = pool.write_failures();
  fault_name_hint = f->name;
  if (!journal_on) return Noted(op());
  if (group_failed) return IDX_ERROR;
  bool grouped = group_depth > 0;
  if (!Join(f)) {
    if (!grouped) EndChange();
    NoteFault(IdxFault::kUnwritable, f->name);
    return IDX_ERROR;
  }
  uint64_t marks = pool.dirty_marks();
  int64_t writes = pool.writes();
  IdxControlBlock before = f->control;
  int r = Noted(op());
  bool touched = pool.dirty_marks() != marks || pool.writes() != writes || !(f->control == before);
  if (r != IDX_OK) {
    if (touched) {
      RollBack();
      if (grouped) group_failed = true;
    } else if (!grouped) {
      EndChange();
    }
    return r;
  }
  if (grouped) return IDX_OK;
  return Commit() ? IDX_OK : IDX_ERROR;
}

// A pinned block; unpinned when it goes out of scope.
class Pin {
 public:
  Pin() = default;
  Pin(BlockPool* pool, int buffer, int32_t number, int size,
      std::vector<uint16_t>* used = nullptr)
      : pool_(pool), buf_(buffer), number_(number), size_(size), used_(used) {}
  ~Pin() { Reset(); }
  Pin(Pin&& o) noexcept { *this = std::move(o); }
  Pin& operator=(Pin&& o) noexcept {
    if (this != &o) {
      Reset();
      pool_ = o.pool_;
      buf_ = o.buf_;
      number_ = o.number_;
      size_ = o.size_;
      used_ = o.used_;
      o.pool_ = nullptr;
    }
    return *this;
  }
  Pin(const Pin&) = delete;
  Pin& operator=(const Pin&) = delete;

  void Reset() {
    if (!pool_) return;
    if (used_) NoteUsed();
    pool_->Unpin(buf_);
    pool_ = nullptr;
  }
  bool valid() const { return pool_ != nullptr; }
  IdxBlock blk() const { return IdxBlock(pool_->Bytes(buf_), size_); }
  int32_t number() const { return number_; }
  int buffer() const { return buf_; }
  void Dirty() { pool_->MarkDirty(buf_); }

 private:
  // Remembers the block's used bytes in the file's table (see IdxFileRec).
  void NoteUsed() {
    static constexpr size_t kMaxTracked = size_t{1} << 24;
    size_t n = static_cast<size_t>(number_);
    if (n >= kMaxTracked) return;
    if (n >= used_->size()) used_->resize(std::max(n + 1, used_->size() * 2), 0);
    IdxBlock b = blk();
    (*used_)[n] = b.is_free() ? 0 : static_cast<uint16_t>(IdxUsedBytes(b));
  }

  BlockPool* pool_ = nullptr;
  int buf_ = -1;
  int32_t number_ = 0;
  int size_ = 0;
  std::vector<uint16_t>* used_ = nullptr;
};

// What a change will do to a leaf, told to the descent (IdxTree::Descend).
struct IdxLeafChange {
  int grow = 0;    // bytes an insertion adds at most (slot and key)
  int shrink = 0;  // bytes a deletion removes at most
};

// The operations on one file's tree, made for the length of one engine call.
class IdxTree {
 public:
  // Each engine operation makes one tree; it starts with no fault noted.
  IdxTree(IdxEngine::Impl& engine, IdxFileRec& file, IdxCompareFn cmp)
      : eng_(engine), file_(file), cmp_(cmp), ctl_(file.control) {
    engine.fault = IdxFault::kNone;
  }
  // Notes that the file is damaged; false, for `return Damaged();`.
  bool Damaged() {
    eng_.NoteFault(IdxFault::kDamaged, file_.name);
    return false;
  }

  int block_size() const { return ctl_.block_size; }
  int MaxKeyLength() const;
  int MergeThreshold() const { return (3 * ctl_.block_size - 48) / 4; }

  // ---- Blocks --------------------------------------------------------------
  // Eviction ranks given to the pool (see index/pool.h): leaves and free
  // blocks 0, a branch its height above the leaves when the caller knows it
  // (at least 1 otherwise), a block the running operation comes back to kKeep.
  static constexpr int kRankUnknown = -1;
  static constexpr int kKeep = 1 << 20;
  // Pins block n (1..HighBlock), checking its layout when it comes from disk.
  bool Get(int32_t n, Pin* out, int rank = kRankUnknown);
  // Pins block n and requires a live leaf / branch / any index block.
  bool GetLeaf(int32_t n, Pin* out);
  bool GetIndexBlock(int32_t n, Pin* out, int rank = kRankUnknown);
  // Raises the rank of block n while the running operation still needs it,
  // when it is in the pool; Unkeep puts the rank back.
  struct Kept {
    int buffer = -1;
    int32_t block = 0;
    int rank = 0;
  };
  Kept Keep(int32_t n);
  void Unkeep(const Kept& k);
  // A pinned block for the caller to initialise: from the free list, else new.
  bool Allocate(Pin* out);
  // Unlinks the pinned block from its level and puts it on the free list.
  bool Free(Pin& blk);
  // The lowest pair in the leaves under block n.
  bool LowestPair(int32_t n, IdxPair* out);
  // The used bytes of block n when it was last in the pool; 0 when not known.
  int KnownUsed(int32_t n) const {
    return n > 0 && static_cast<size_t>(n) < file_.used.size() ? file_.used[n] : 0;
  }
  // Whether leaf n, known without reading it, has fewer than `need` bytes free.
  bool KnownTooFull(int32_t n, int need) const {
    int used = KnownUsed(n);
    return used > 0 && ctl_.block_size - used < need;
  }

  // ---- Search --------------------------------------------------------------
  // Descends from Root to the leaf where the pair belongs; the leaf stays
  // pinned in *leaf. False on a read failure or a damaged tree.
  // path may be null when the caller needs only the leaf. With `parent`,
  // each block stays pinned until its child is, so that getting the leaf
  // cannot evict the leaf's parent, which is left pinned in *parent (not
  // valid when the root is the leaf): changes may come back to it.
  //
  // `change` tells what the caller will do to the leaf. When the used-bytes
  // table shows that the leaf will take it without making room or merging,
  // the parent is not needed: it is let go before the leaf is read, so that
  // the leaf takes the parent's buffer rather than one of an upper level
  // that the next descent passes again. *parent is then not valid.
  bool Descend(const uint8_t* key, int len, int32_t data, std::vector<IdxStep>* path, Pin* leaf,
               Pin* parent = nullptr, IdxLeafChange change = {});
  // Whether leaf n, known without reading it, takes the change without
  // its parent (see Descend).
  bool ParentNotNeeded(int32_t n, IdxLeafChange change) const {
    int used = KnownUsed(n);
    if (used == 0 || (change.grow == 0 && change.shrink == 0)) return false;
    if (change.grow > 0) return ctl_.block_size - used >= change.grow;
    return used - change.shrink >= MergeThreshold();
  }

  // ---- Changes (index/modify.cpp) --------------------------------------------
  int Insert(const uint8_t* key, int len, int32_t data, bool dups);
  int Delete(const uint8_t* key, int len, int32_t data);
  int Replace(const uint8_t* okey, int olen, int32_t odata, const uint8_t* nkey, int nlen,
              int32_t ndata, bool dups);

  // ---- Cursor adjustment -----------------------------------------------------
  void OnInsert(int32_t b, int p);
  void OnRemove(int32_t b, int p, int remaining, int32_t next);
  void OnSplit(int32_t b, int k, int32_t r);
  void OnMerge(int32_t r, int32_t l, int m);
  void OnMove(int32_t x, int i, int32_t y, int k);

 private:
  struct Parent {
    int32_t block = 0;  // 0: none (the root, or a block no branch refers to yet)
    int pos = -1;
  };
  template <typename F>
  void ForEachPosition(F f);

  int DuplicateNear(const Pin& leaf, int p, const uint8_t* key, int len, const IdxPair* except);
  bool PlaceNew(int32_t x, const IdxPair& e, std::vector<int32_t>* unref, Parent parent,
                bool* placed_directly);
  bool MakeRoom(int32_t x, Parent parent, const IdxPair& e, std::vector<int32_t>* unref);
  bool MakeRoomInLeaf(Pin& xp, Pin& pp, int j, int p, const IdxPair& e,
                      std::vector<int32_t>* unref);
  bool NoRoomRight(const IdxBlock& xb, const IdxBlock& pb, int j, int p, const IdxPair& e);
  bool NoRoomLeft(const IdxBlock& xb, const IdxBlock& pb, int j, int p, const IdxPair& e);
  void MergesKnownTooFull(const IdxBlock& pb, int j, int32_t x, int32_t l, int32_t y, bool* left,
                          bool* right);
  int RemoveSeparator(Pin& pp, int k);
  int RenewSeparator(Pin& pp, int k, const Pin& cp);
  bool OverwriteSeparator(IdxBlock& pb, int k, const uint8_t* key, int len, int32_t data,
                          int32_t child);
  void ShiftLeafRight(IdxBlock& xb, int32_t x, IdxBlock& rb, int32_t r, const IdxPair& e, int p,
                      int* moved, bool* placed);
  void ShiftLeafLeft(IdxBlock& xb, int32_t x, IdxBlock& lb, int32_t l, const IdxPair& e, int* p,
                     int* moved, bool* placed);
  bool ShiftRight(int32_t x, int32_t r, const IdxPair& e, int* moved, bool* placed);
  bool ShiftLeft(int32_t x, int32_t l, const IdxPair& e, int* moved, bool* placed);
  bool Split(int32_t x, const IdxPair& e, std::vector<int32_t>* unref);
  bool ChooseCut(const IdxBlock& x, const IdxPair& e, int p, int* cut, bool* right);
  bool RemoveParentEntry(int32_t parent, int pos);
  bool Repair(std::vector<int32_t> unref, int level, std::vector<IdxStep>* path);
  bool FindReferrer(int32_t child, int level, int32_t hint, Parent* out);
  bool RefersTo(int32_t branch, int32_t child, int* pos);
  bool InsertSeparator(int32_t q, int level, int32_t parent_hint, const IdxPair& sep,
                       std::vector<int32_t>* unref);
  bool GrowRoot(std::vector<IdxStep>* path);
  bool FixSeparator(const IdxPair& old, const std::vector<IdxStep>* seen = nullptr);
  bool MergeAround(int32_t x, Parent parent, std::vector<int32_t>* freed);
  bool TryMerge(int32_t a, int32_t b, bool* merged);
  bool LeavesTooFullToMerge(const IdxBlock& a, const IdxBlock& b);
  int DeleteFromLeaf(Pin& leaf, const uint8_t* key, int len, int32_t data);
  bool DropFreed(int32_t parent, const std::vector<int32_t>& freed);
  bool Collapse();

  // The PrevBlock of blocks this operation has had in hand since the links
  // of a level last changed (a split or a freed block), so that a repair
  // need not read a block again only to learn its left neighbour.
  void NotePrev(int32_t block, int32_t prev) { prev_of_.push_back({block, prev}); }
  void LinksChanged() { prev_of_.clear(); }
  // Forgets every note: each change starts without any, and a freed block
  // (a merge) changes what the leaves hold.
  void ForgetNotes() {
    prev_of_.clear();
    lowest_of_.clear();
  }
  bool KnownPrev(int32_t block, int32_t* prev) const {
    for (const auto& [b, p] : prev_of_) {
      if (b == block) {
        *prev = p;
        return true;
      }
    }
    return false;
  }

  // The lowest pair of leaves a split or a shift has just left without a
  // separator, final once the change of the leaves is done and until the
  // repair of the leaf level has used them (the repair changes only
  // branches). A later note for the same leaf replaces the earlier one.
  void NoteLowest(int32_t leaf, const IdxPair& low) {
    std::erase_if(lowest_of_, [leaf](const auto& x) { return x.first == leaf; });
    lowest_of_.push_back({leaf, low});
    lowest_of_.back().second.child = 0;
  }
  bool KnownLowest(int32_t leaf, IdxPair* out) const {
    for (const auto& [b, low] : lowest_of_) {
      if (b == leaf) {
        *out = low;
        return true;
      }
    }
    return false;
  }

  IdxEngine::Impl& eng_;
  IdxFileRec& file_;
  IdxCompareFn cmp_;
  IdxControlBlock& ctl_;
  std::vector<std::pair<int32_t, int32_t>> prev_of_;
  std::vector<std::pair<int32_t, IdxPair>> lowest_of_;
};

}  // namespace ktal
