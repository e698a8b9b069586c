// The structural checker: one read-only pass over the tree and the free list.
// Bounds are passed down from the parents (every pair under a branch entry lies
// between its separator and the next one), every block must be met once, each
// level's blocks must form the chain in key order, and every block must be in
// the tree or on the free list.
#include "index/check.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <unordered_map>

#include "index/block_ops.h"

namespace ktal {

namespace {

// Visit faults any block at this depth or deeper, even when Levels claims more, so the recursion
// stays bounded.
constexpr int kMaxDepth = 64;

using BlockReader = std::function<bool(int32_t, uint8_t*)>;

// The passes share two maps. WalkTree fills seen_ with 1 for each tree block and by_level_ with
// each level's blocks. CheckChains reads by_level_. CheckFreeList adds 2 for free blocks, and
// CheckLeaks counts seen_. For that reason Run has to call them in its fixed order.
class Checker {
 public:
  // A null compare falls back to IdxDefaultCompare. A blocks_present of -1 means the file length
  // is unknown, and the HighBlock-past-end test is skipped.
  Checker(BlockReader read, const IdxControlBlock& ctl, IdxCompareFn cmp, size_t cap,
          int64_t blocks_present)
      : read_(std::move(read)), ctl_(ctl), cmp_(cmp ? cmp : IdxDefaultCompare), cap_(cap),
        present_(blocks_present) {}

  // When BlockSize is below the minimum, only the control block is judged, since no block can be
  // read in that layout. ok depends on the fault count alone, so notes about stale separators
  // never make a file fail.
  IdxCheckResult Run() {
    CheckControl();
    if (ctl_.block_size >= kIdxMinBlockSize) {
      // Root 0 is the empty tree. by_level_ then stays empty, so CheckChains has nothing to walk.
      if (ctl_.root != 0) WalkTree();
      CheckChains();
      CheckFreeList();
      CheckLeaks();
    }
    // This also counts faults added before Run, such as the parity fault from IdxCheckFile.
    r_.ok = r_.faults == 0;
    return r_;
  }

  // Every fault is counted, but its text is kept only while fewer than cap_ messages exist, so
  // faults stays exact when messages is cut short.
  void Fault(const std::string& where, const std::string& what) {
    ++r_.faults;
    if (r_.messages.size() < cap_) r_.messages.push_back(where.empty() ? what : where + ": " + what);
  }
  // Notes share the cap with faults but leave faults alone, so an early run of notes can push out
  // later fault texts.
  void Note(const std::string& where, const std::string& what) {
    if (r_.messages.size() < cap_) r_.messages.push_back(where + ": note: " + what);
  }

 private:
  static std::string At(int32_t block) { return "block " + std::to_string(block); }
  static std::string At(int32_t block, int entry) {
    return At(block) + " entry " + std::to_string(entry);
  }
  // Printable ASCII other than the quote and the backslash is copied as is; any other byte becomes
  // \xHH. For example, key bytes 'a', 0x01 with data 5 print as ("a\x01", 5).
  static std::string Show(const IdxPair& p) {
    std::string s = "(\"";
    for (uint8_t c : p.key) {
      if (c >= 32 && c < 127 && c != '"' && c != '\\') {
        s += static_cast<char>(c);
      } else {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        s += hex;
      }
    }
    return s + "\", " + std::to_string(p.data) + ")";
  }
  // Pairs order by key text under cmp_ first, then by data as signed numbers, so ("k", 3) sorts
  // before ("k", 7).
  int ComparePairs(const IdxPair& a, const IdxPair& b) const {
    int c = cmp_(a.k(), a.len(), b.k(), b.len());
    if (c != 0) return c;
    return a.data < b.data ? -1 : (a.data > b.data ? 1 : 0);
  }
  // Block 0 is the control block, so valid tree and free-list blocks run from 1 to HighBlock
  // inclusive.
  bool InRange(int32_t n) const { return n >= 1 && n <= ctl_.high_block; }

  void CheckControl() {
    if (ctl_.block_size < kIdxMinBlockSize) {
      // Below the minimum the rest of the control block is not judged, and Run skips the tree as
      // well.
      Fault("control block", "BlockSize " + std::to_string(ctl_.block_size) + " is below 38");
      return;
    }
    if (ctl_.high_block < 0) Fault("control block", "HighBlock is negative");
    // Zero means "none" for these fields and is always allowed.
    auto field = [&](const char* name, int32_t v) {
      if (v != 0 && !InRange(v)) {
        Fault("control block", std::string(name) + " " + std::to_string(v) + " is outside 1.." +
                                   std::to_string(ctl_.high_block));
      }
    };
    field("Root", ctl_.root);
    field("FirstLeaf", ctl_.first_leaf);
    field("LastLeaf", ctl_.last_leaf);
    field("FreeHead", ctl_.free_head);
    // An empty tree (Root 0) must also have Levels, FirstLeaf and LastLeaf at zero.
    bool empty = ctl_.root == 0;
    if (empty && (ctl_.levels != 0 || ctl_.first_leaf != 0 || ctl_.last_leaf != 0)) {
      Fault("control block", "Root is 0 but Levels, FirstLeaf or LastLeaf is not");
    }
    if (!empty && ctl_.levels <= 0) Fault("control block", "Root is set but Levels is " +
                                                               std::to_string(ctl_.levels));
    // present_ counts whole blocks, block 0 included, so the highest usable number is present_ -
    // 1. A file of 10 blocks allows HighBlock up to 9.
    if (present_ >= 0 && ctl_.high_block >= present_) {
      Fault("control block", "HighBlock " + std::to_string(ctl_.high_block) +
                                 " lies past the end of the file (" + std::to_string(present_) +
                                 " blocks)");
    }
  }

  bool ReadBlock(int32_t n, std::vector<uint8_t>* out) {
    // The buffer is zero-filled to block size before each read, so a short read never leaves bytes
    // from an earlier block.
    out->assign(ctl_.block_size, 0);
    if (!read_(n, out->data())) {
      Fault(At(n), "cannot be read");
      return false;
    }
    return true;
  }

  // A Root outside the range was already faulted by CheckControl. by_level_ gets max(Levels, 1)
  // rows, so Visit can spot blocks lying deeper than Levels says.
  void WalkTree() {
    if (!InRange(ctl_.root)) return;
    by_level_.assign(std::max<int>(ctl_.levels, 1), {});
    IdxPair lowest;
    Visit(ctl_.root, 0, nullptr, nullptr, &lowest);
    r_.levels = ctl_.levels;
  }

  // Checks block n and everything under it. Pairs must lie in [lo, hi). Gives
  // the lowest pair under the block. False when nothing usable was found.
  bool Visit(int32_t n, int depth, const IdxPair* lo, const IdxPair* hi, IdxPair* lowest) {
    if (!InRange(n)) {
      Fault(At(n), "child block number out of range");
      return false;
    }
    // The block is marked before it is read. A second path to it, from a cycle or a shared child,
    // is then faulted here. Marked blocks are also left out of the leak count even when a later
    // test rejects them.
    if (seen_.count(n)) {
      Fault(At(n), "second reference to this block");
      return false;
    }
    seen_[n] = 1;
    // by_level_ has Levels rows, so a block at depth Levels or below has no row and is faulted.
    if (depth >= kMaxDepth || depth >= static_cast<int>(by_level_.size())) {
      Fault(At(n), "deeper than Levels (" + std::to_string(ctl_.levels) + ")");
      return false;
    }
    // Children are visited left to right in key order. Each row of by_level_ therefore lists its
    // level in key order, which is the order the chain must follow.
    by_level_[depth].push_back(n);
    std::vector<uint8_t> bytes;
    if (!ReadBlock(n, &bytes)) return false;
    IdxBlock b(bytes.data(), ctl_.block_size);
    if (b.is_free()) {
      Fault(At(n), "free block where a child is expected");
      return false;
    }
    if (!IdxLayoutValid(bytes.data(), ctl_.block_size)) {
      Fault(At(n), "bad layout (KeyCount, KeyStart or key texts out of place)");
      return false;
    }
    // Only the last level holds leaves. With Levels 3, depths 0 and 1 must be branches and depth 2
    // must be leaves.
    bool want_leaf = depth == ctl_.levels - 1;
    if (b.is_leaf() != want_leaf) {
      Fault(At(n), std::string(b.is_leaf() ? "leaf" : "branch") + " at depth " +
                       std::to_string(depth + 1) + " of " + std::to_string(ctl_.levels) +
                       " levels");
      return false;
    }
    int count = b.key_count();
    if (b.is_leaf()) {
      ++r_.leaves;
      // Only the root may be an empty leaf.
      if (count == 0 && n != ctl_.root) Fault(At(n), "empty leaf that is not the root");
      r_.entries += count;
    } else {
      ++r_.branches;
      // The loops below use max(count, 0), so a negative KeyCount is treated as having no
      // separators.
      if (count < 0) Fault(At(n), "branch with KeyCount -1 (left half-filled)");
    }
    // The entries are checked against the parent's bounds even when this block is also faulted.
    CheckEntries(b, n, lo, hi);
    if (b.is_leaf()) {
      // An empty leaf gives no lowest pair, so its parent skips the separator comparison for it.
      if (count <= 0) return false;
      *lowest = IdxGetEntry(b, 0);
      return true;
    }
    // Children: FirstChild holds [lo, entry 0), child i holds [entry i, entry i+1).
    std::vector<IdxPair> seps;
    // Each separator bounds two children, the one it points to from below and the one before it
    // from above, so they are collected once up front.
    for (int i = 0; i < std::max(count, 0); ++i) seps.push_back(IdxGetEntry(b, i));
    bool have = false;
    // i = -1 stands for FirstChild. With separators s0 and s1, FirstChild gets [lo, s0), s0.child
    // gets [s0, s1) and s1.child gets [s1, hi).
    for (int i = -1; i < std::max(count, 0); ++i) {
      int32_t child = i < 0 ? b.first_child() : seps[i].child;
      const IdxPair* clo = i < 0 ? lo : &seps[i];
      const IdxPair* chi = i + 1 < count ? &seps[i + 1] : hi;
      IdxPair low;
      // A child that failed has already recorded its faults. Only its comparison against the
      // separator is skipped.
      if (!Visit(child, depth + 1, clo, chi, &low)) continue;
      // FirstChild holds the smallest pairs, so its lowest pair is the block's lowest. If
      // FirstChild yields nothing, have stays false and the parent skips its own comparison.
      if (i < 0) {
        *lowest = low;
        have = true;
      } else {
        // A separator equal to the lowest pair under it is the normal case. A higher one is a
        // fault. A lower one is only noted as stale.
        int c = ComparePairs(seps[i], low);
        if (c > 0) {
          Fault(At(n, i), "separator " + Show(seps[i]) + " is above the lowest pair below " +
                              Show(low));
        } else if (c < 0) {
          ++r_.stale_separators;
          Note(At(n, i), "separator " + Show(seps[i]) + " is below the lowest pair below " +
                             Show(low) + " (stale; searches still work)");
        }
      }
    }
    return have;
  }

  void CheckEntries(const IdxBlock& b, int32_t n, const IdxPair* lo, const IdxPair* hi) {
    int count = b.key_count();
    IdxPair prev;
    // Entries must rise strictly by (key, data), so the same pair stored twice is a fault.
    for (int i = 0; i < count; ++i) {
      IdxPair e = IdxGetEntry(b, i);
      if (i > 0) {
        int c = ComparePairs(prev, e);
        if (c >= 0) Fault(At(n, i), Show(e) + " is not above the entry before it " + Show(prev));
        // Equal non-empty key texts in neighbouring entries must point at the same stored text,
        // with the same offset and the same length. Empty keys are exempt.
        bool equal_keys = cmp_(e.k(), e.len(), prev.k(), prev.len()) == 0;
        bool shared = b.key_offset(i) == b.key_offset(i - 1) && b.key_length(i) == b.key_length(i - 1);
        if (equal_keys && e.len() > 0 && !shared) {
          Fault(At(n, i), "equal key texts not shared with the entry before");
        }
      }
      // The lower bound is inclusive and the upper bound exclusive, matching the [separator, next
      // separator) ranges Visit passes down.
      if (lo && ComparePairs(e, *lo) < 0) {
        Fault(At(n, i), Show(e) + " is below its separator " + Show(*lo));
      }
      if (hi && ComparePairs(e, *hi) >= 0) {
        Fault(At(n, i), Show(e) + " is not below the next separator " + Show(*hi));
      }
      // Branch child numbers are range-checked here. Visit reports the same number again when it
      // descends into it.
      if (!b.is_leaf() && !InRange(e.child)) {
        Fault(At(n, i), "child " + std::to_string(e.child) + " out of range");
      }
      prev = std::move(e);
    }
  }

  // The expected links come from the neighbours in by_level_. For a level [4, 9, 2], block 9 must
  // have PrevBlock 4 and NextBlock 2, block 4 must have PrevBlock 0, and block 2 must have
  // NextBlock 0.
  void CheckChains() {
    for (size_t d = 0; d < by_level_.size(); ++d) {
      const auto& blocks = by_level_[d];
      bool leaves = d + 1 == by_level_.size();
      for (size_t i = 0; i < blocks.size(); ++i) {
        std::vector<uint8_t> bytes;
        // A block that cannot be read was already faulted in Visit, so it is skipped here without
        // a second message.
        if (!read_(blocks[i], (bytes.assign(ctl_.block_size, 0), bytes.data()))) continue;
        IdxBlock b(bytes.data(), ctl_.block_size);
        int32_t want_prev = i == 0 ? 0 : blocks[i - 1];
        int32_t want_next = i + 1 == blocks.size() ? 0 : blocks[i + 1];
        std::string what = leaves ? "leaf chain" : "branch chain";
        if (b.prev_block() != want_prev) {
          Fault(At(blocks[i]), what + ": PrevBlock " + std::to_string(b.prev_block()) +
                                   ", expected " + std::to_string(want_prev));
        }
        if (b.next_block() != want_next) {
          Fault(At(blocks[i]), what + ": NextBlock " + std::to_string(b.next_block()) +
                                   ", expected " + std::to_string(want_next));
        }
      }
      // FirstLeaf and LastLeaf must name the two ends of the leaf level as the walk found it.
      if (leaves && !blocks.empty()) {
        if (ctl_.first_leaf != blocks.front()) {
          Fault("control block", "FirstLeaf " + std::to_string(ctl_.first_leaf) +
                                     ", expected " + std::to_string(blocks.front()));
        }
        if (ctl_.last_leaf != blocks.back()) {
          Fault("control block", "LastLeaf " + std::to_string(ctl_.last_leaf) + ", expected " +
                                     std::to_string(blocks.back()));
        }
      }
    }
  }

  // The free list is linked through PrevBlock, starting at FreeHead, and ends at 0. The walk stops
  // at the first fault, because the rest of the chain cannot be trusted.
  void CheckFreeList() {
    int32_t n = ctl_.free_head;
    int64_t steps = 0;
    std::vector<uint8_t> bytes;
    while (n != 0) {
      if (!InRange(n)) {
        Fault("free list", "block number " + std::to_string(n) + " out of range");
        return;
      }
      // There can be no more than HighBlock distinct blocks, so a longer walk must be going round.
      if (++steps > ctl_.high_block) {
        Fault("free list", "loops");
        return;
      }
      // A block already marked 1 is in the tree as well. One marked 2 was met earlier on this
      // list.
      auto it = seen_.find(n);
      if (it != seen_.end()) {
        Fault(At(n), it->second == 2 ? "on the free list twice (the list loops)"
                                     : "both in the tree and on the free list");
        return;
      }
      seen_[n] = 2;
      ++r_.free_blocks;
      if (!ReadBlock(n, &bytes)) return;
      IdxBlock b(bytes.data(), ctl_.block_size);
      // Free blocks carry the free mark in FirstChild. Any other value means a live block sits on
      // the list.
      if (!b.is_free()) {
        Fault(At(n), "on the free list but FirstChild is " + std::to_string(b.first_child()));
        return;
      }
      // PrevBlock is the link to the next free block, the same way IdxTree::Free pushes blocks.
      n = b.prev_block();
    }
  }

  // Only the lowest lost block is named, together with the total. With HighBlock 5 and blocks 1,
  // 2, 4 and 5 met, lost is 1 and block 3 is reported.
  void CheckLeaks() {
    // Every block met so far lies in 1..HighBlock, so the count tells.
    int64_t lost = static_cast<int64_t>(ctl_.high_block) - static_cast<int64_t>(seen_.size());
    if (lost <= 0) return;
    int32_t first = 1;
    while (first < ctl_.high_block && seen_.count(first)) ++first;
    Fault(At(first), "neither in the tree nor on the free list (" + std::to_string(lost) +
                         " such blocks)");
  }

  BlockReader read_;
  IdxControlBlock ctl_;
  IdxCompareFn cmp_;
  size_t cap_;
  int64_t present_;
  IdxCheckResult r_;
  std::unordered_map<int32_t, int> seen_;  // 1 in the tree, 2 on the free list
  // For each depth, the block numbers in the order Visit met them, which is key order.
  std::vector<std::vector<int32_t>> by_level_;
};

}  // namespace

// Blocks are read through PeekBlock, so pooled changes not yet written are seen. File length is
// unknown here (-1), and ControlOf recomputes the parity, so neither is tested.
IdxCheckResult IdxCheck(const IdxEngine& engine, const IdxCursor* cursor, size_t max_messages) {
  IdxControlBlock ctl;
  if (!engine.ControlOf(cursor, &ctl)) {
    IdxCheckResult r;
    r.ok = false;
    r.faults = 1;
    r.messages.push_back("not an open cursor");
    return r;
  }
  // Each call passes a block number and a block_size buffer. The result is whatever PeekBlock
  // returns, and PeekBlock refuses numbers above HighBlock.
  auto read = [&](int32_t n, uint8_t* out) { return engine.PeekBlock(cursor, n, out); };
  return Checker(read, ctl, engine.CompareOf(cursor), max_messages, -1).Run();
}

// The control block is read from offset 0 and decoded before anything else, because its BlockSize
// decides how every other block is read.
IdxCheckResult IdxCheckFile(const std::string& path, IdxCompareFn compare, size_t max_messages) {
  IdxCheckResult r;
  PosixBlockFileSystem fs;
  auto file = fs.OpenReadOnly(path);
  uint8_t head[kIdxControlSize];
  if (!file || !file->ReadAt(0, head, sizeof head)) {
    r.ok = false;
    r.faults = 1;
    r.messages.push_back(path + ": cannot be opened or is shorter than a control block");
    return r;
  }
  IdxControlBlock ctl = IdxControlBlock::Decode(head);
  std::error_code ec;
  auto bytes = std::filesystem::file_size(path, ec);
  // A block size of 0 would divide by zero, so the file length is then treated as unknown, as it
  // is when file_size fails.
  int64_t present = (ec || ctl.block_size == 0) ? -1 : static_cast<int64_t>(bytes / ctl.block_size);
  BlockFile* f = file.get();
  int size = ctl.block_size;
  // Block n starts at n * size. The offset is computed in 64 bits, and negative numbers are
  // refused.
  auto read = [f, size](int32_t n, uint8_t* out) {
    return n >= 0 && f->ReadAt(static_cast<uint64_t>(n) * size, out, size);
  };
  Checker checker(read, ctl, compare, max_messages, present);
  // Parity is compared on the raw bytes as read, and a mismatch is counted as a fault before Run,
  // so it makes ok false.
  uint16_t parity = IdxParityOf(head);
  if (parity != ctl.parity) {
    checker.Fault("control block", "Parity " + std::to_string(ctl.parity) + ", computed " +
                                       std::to_string(parity));
  }
  return checker.Run();
}

}  // namespace ktal
