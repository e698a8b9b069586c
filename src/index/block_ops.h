// Operations on one index block in memory: layout checks, the in-block search,
// byte accounting, and placing and removing entries with shared key texts.
// All of them keep the layout invariants of index/format.h.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "index/format.h"
#include "index/index.h"

namespace ktal {

// The bytes of a key held outside any block. Keys as long as names are kept
// inline; only longer ones take memory from the heap, so that copying entries
// out of blocks (shifts, splits, merges) costs no allocation in the usual case.
class IdxKeyBytes {
 public:
  void assign(const uint8_t* first, const uint8_t* last) {
    size_ = static_cast<int>(last - first);
    if (size_ <= kInline) {
      if (size_ > 0) std::memcpy(inline_, first, size_);
      long_.clear();
    } else {
      long_.assign(first, last);
    }
  }
  const uint8_t* data() const { return size_ <= kInline ? inline_ : long_.data(); }
  size_t size() const { return static_cast<size_t>(size_); }
  const uint8_t* begin() const { return data(); }
  const uint8_t* end() const { return data() + size_; }

 private:
  static constexpr int kInline = 40;
  int size_ = 0;
  uint8_t inline_[kInline] = {};
  std::vector<uint8_t> long_;
};

// A key and data (and, for branch entries, the child) held outside any block.
struct IdxPair {
  IdxKeyBytes key;
  int32_t data = 0;
  int32_t child = 0;
  const uint8_t* k() const { return key.data(); }
  int len() const { return static_cast<int>(key.size()); }
};

// A list of entries taken out of blocks, to be written into another block.
using IdxEntryList = std::vector<IdxPair>;

// True when the bytes are a well-formed block of `size` bytes: a free block,
// or a leaf/branch whose slots and texts lie inside the block, contiguous, in
// entry order, ending at the block's end. Data from disk passes this before use.
bool IdxLayoutValid(const uint8_t* bytes, int size);

// Byte values with A..Z folded to a..z.
struct IdxFoldTable {
  uint8_t to[256];
  constexpr IdxFoldTable() : to() {
    for (int i = 0; i < 256; ++i) to[i] = static_cast<uint8_t>(i >= 'A' && i <= 'Z' ? i + 32 : i);
  }
};
inline constexpr IdxFoldTable kIdxFold{};

// The default compare function (IdxDefaultCompare), inline for the searches
// of files that use it. Runs of equal bytes are skipped eight at a time; only
// where the bytes differ are letters folded.
inline int IdxFoldCompare(const uint8_t* a, int a_length, const uint8_t* b, int b_length) {
  int n = a_length < b_length ? a_length : b_length;
  int i = 0;
  while (i < n) {
    if (i + 8 <= n) {
      uint64_t x, y;
      std::memcpy(&x, a + i, 8);
      std::memcpy(&y, b + i, 8);
      if (x == y) {
        i += 8;
        continue;
      }
    }
    if (a[i] != b[i]) {
      uint8_t fa = kIdxFold.to[a[i]], fb = kIdxFold.to[b[i]];
      if (fa != fb) return fa < fb ? -1 : 1;
    }
    ++i;
  }
  if (a_length == b_length) return 0;
  return a_length < b_length ? -1 : 1;
}

// Compares the pair (key, data) with entry i of the block: -1, 0 or 1.
inline int IdxComparePair(IdxCompareFn cmp, const uint8_t* key, int len, int32_t data,
                          const IdxBlock& b, int i) {
  int c = cmp(key, len, b.key(i), b.key_length(i));
  if (c != 0) return c;
  int32_t d = b.data(i);
  return data < d ? -1 : (data > d ? 1 : 0);
}

struct IdxSearch {
  int cmp;    // 0 equal at index; -1 the pair is lower than entry index; 1 higher (index = count)
  int index;
};

// The in-block binary search of a pair.
IdxSearch IdxSearchBlock(const IdxBlock& b, IdxCompareFn cmp, const uint8_t* key, int len,
                         int32_t data);

// Used bytes of entries i..j (slots plus their texts); 0 when j < i.
int IdxEntryBytes(const IdxBlock& b, int i, int j);
// Header + slots + texts.
int IdxUsedBytes(const IdxBlock& b);
inline int IdxFreeBytes(const IdxBlock& b) {
  return b.key_start() - kIdxHeaderSize - (b.key_count() > 0 ? b.key_count() : 0) * b.slot_size();
}

// Whether an entry with this key placed at index p would share the text of
// entry p - 1 or p (equal keys by the compare function).
bool IdxSharesAt(const IdxBlock& b, IdxCompareFn cmp, int p, const uint8_t* key, int len);
// The same as a number: -1 it shares entry p - 1's text, 1 entry p's, 0 none.
int IdxShareAt(const IdxBlock& b, IdxCompareFn cmp, int p, const uint8_t* key, int len);
// Whether an entry with this key fits into the block at index p.
bool IdxFitsAt(const IdxBlock& b, IdxCompareFn cmp, int p, const uint8_t* key, int len);
// The same, with the sharing already known (IdxShareAt).
inline bool IdxFitsWith(const IdxBlock& b, int share, int len) {
  return IdxFreeBytes(b) >= b.slot_size() + (share != 0 ? 0 : len);
}
// Inserts an entry at index p (must fit). `key` must not point into the block.
void IdxPlaceEntry(IdxBlock& b, IdxCompareFn cmp, int p, const uint8_t* key, int len,
                   int32_t data, int32_t child);
// The same, with the sharing already known (IdxShareAt at this p).
void IdxPlaceEntryWith(IdxBlock& b, int share, int p, const uint8_t* key, int len, int32_t data,
                       int32_t child);
// Removes entry p, and its text unless a neighbour shares it.
void IdxRemoveEntry(IdxBlock& b, int p);
// Copies entry i out of the block.
IdxPair IdxGetEntry(const IdxBlock& b, int i);
// Appends entries i..j of the block to the list.
void IdxAppendEntries(const IdxBlock& b, int i, int j, IdxEntryList* list);
// Bytes a block holding exactly these entries would use (header included).
int IdxListBytes(const IdxEntryList& list, int slot_size, IdxCompareFn cmp);
// Rewrites the block's entries from the list (must fit); keeps FirstChild,
// PrevBlock and NextBlock. Adjacent equal keys share one text.
void IdxStoreEntries(IdxBlock& b, const IdxEntryList& list, IdxCompareFn cmp);
// The same for the n entries from list[0].
void IdxStoreEntries(IdxBlock& b, const IdxPair* list, int n, IdxCompareFn cmp);
// Makes the block an empty leaf or an empty branch (KeyCount 0) with no neighbours.
void IdxInitBlock(IdxBlock& b, bool leaf, int32_t first_child);

}  // namespace ktal
