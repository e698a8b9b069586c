/*
 * Works on one index block in memory. The block holds a header, then an array of slots growing
 * upward from kIdxHeaderSize, then key texts packed against the block's end, starting at key
 * start. A slot holds a text offset (u16), a text length (u16) and data (i32), and in branches
 * also a child. The functions here check a block read from disk, binary-search it by (key, data),
 * count used and free bytes, insert and remove entries, and copy entries out to lists and back.
 * Adjacent entries with keys equal under the compare function point at one shared text.
 */
#include "index/block_ops.h"

#include <cstring>

namespace ktal {

bool IdxLayoutValid(const uint8_t* bytes, int size) {
  int32_t first = GetI32(bytes);
  // The first i32 tells the kind: the free mark accepts the block as is, the leaf mark means a
  // leaf, and any larger value is a branch's first child.
  if (first == kIdxFreeMark) return true;
  if (first < kIdxLeafMark) return false;
  bool leaf = first == kIdxLeafMark;
  int n = GetI16(bytes + 12);
  int slot = leaf ? kIdxLeafSlot : kIdxBranchSlot;
  if (n < 0) {
    if (n != -1 || leaf) return false;  // -1 only in a branch being filled
    n = 0;
  }
  int ks = GetU16(bytes + 14);
  // The slots must end at or below the key start, and the key start must lie inside the block.
  if (kIdxHeaderSize + n * slot > ks || ks > size) return false;
  // An empty block holds no text, so its key start must be the block's end.
  if (n == 0) return ks == size;
  // Each text starts where the one before it ends, unless it is shared with
  // the entry before it (same offset and length); none runs past the end.
  int expect = ks;
  int prev_off = -1, prev_len = -1;
  const uint8_t* at = bytes + kIdxHeaderSize;
  for (int i = 0; i < n; ++i, at += slot) {
    int off = GetU16(at);
    int len = GetU16(at + 2);
    // Example with size 512 and key start 500: entry 0 at 500 length 6 moves expect to 506; entry
    // 1 at 500 length 6 is shared; entry 2 at 506 length 6 moves expect to 512, which passes the
    // final check.
    if (off != expect) {
      bool shared = len > 0 && off == prev_off && len == prev_len;
      if (!shared) return false;
    } else {
      expect = off + len;
      if (expect > size) return false;
    }
    prev_off = off;
    prev_len = len;
  }
  // The last text must end exactly at the block's end, so no bytes between texts go unaccounted.
  return expect == size;
}

namespace {

// Compares the search key with a stored key through the file's compare function.
struct PointerCompare {
  IdxCompareFn cmp;
  const uint8_t* key;
  int len;
  const uint8_t* block;
  int operator()(int offset, int length) const { return cmp(key, len, block + offset, length); }
};

// The default compare function, inline.
struct FoldCompare {
  const uint8_t* key;
  int len;
  const uint8_t* block;
  int operator()(int offset, int length) const {
    return IdxFoldCompare(key, len, block + offset, length);
  }
};

// The in-block search: binary, stopping at an equal entry; where it ends
// without one, one more comparison.
template <typename Compare>
IdxSearch SearchBlockWith(const IdxBlock& b, const Compare& cmp, int32_t data) {
  int n = b.key_count();
  const uint8_t* slots = b.bytes() + kIdxHeaderSize;
  int slot = b.slot_size();
  // Entries are ordered by key, then by data; the sign is that of the searched pair against entry
  // i.
  auto compare = [&](int i) {
    const uint8_t* s = slots + i * slot;
    int c = cmp(GetU16(s), GetU16(s + 2));
    if (c != 0) return c;
    int32_t d = GetI32(s + 4);
    return data < d ? -1 : (data > d ? 1 : 0);
  };
  int lo = 0, hi = n - 1, mid = 0, last = 0;
  while (lo <= hi) {
    mid = (lo + hi) / 2;
    int c = compare(mid);
    if (c == 0) return {0, mid};
    if (c < 0) {
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
    last = c;
  }
  // Without an equal entry, mid is the last probe; a positive last result puts the pair after it.
  // Example: keys a, c, e and search d probe c (1) then e (-1), leaving mid 2, so the answer is
  // {-1, 2}.
  if (last > 0) ++mid;
  if (mid < n) return {compare(mid), mid};
  return {1, n};
}

}  // namespace

IdxSearch IdxSearchBlock(const IdxBlock& b, IdxCompareFn cmp, const uint8_t* key, int len,
                         int32_t data) {
  // A key count of -1 (a branch being filled) is also treated as empty, so the pair goes at index
  // 0.
  if (b.key_count() <= 0) return {1, 0};
  // With the default function the fold compare is inlined into every probe instead of being called
  // through the pointer.
  if (cmp == IdxDefaultCompare) return SearchBlockWith(b, FoldCompare{key, len, b.bytes()}, data);
  return SearchBlockWith(b, PointerCompare{cmp, key, len, b.bytes()}, data);
}

int IdxEntryBytes(const IdxBlock& b, int i, int j) {
  if (j < i) return 0;
  // Texts lie contiguous in entry order, so the span from entry i's offset to the end of entry j's
  // text counts each shared text once.
  return (j - i + 1) * b.slot_size() + (b.key_offset(j) + b.key_length(j) - b.key_offset(i));
}

int IdxUsedBytes(const IdxBlock& b) {
  int n = b.key_count() > 0 ? b.key_count() : 0;
  // Text bytes are everything from the key start to the block's end.
  return kIdxHeaderSize + n * b.slot_size() + (b.size() - b.key_start());
}

int IdxShareAt(const IdxBlock& b, IdxCompareFn cmp, int p, const uint8_t* key, int len) {
  int n = b.key_count();
  // Entry p - 1 is checked first, so a key equal to both neighbours shares p - 1's text. Only the
  // neighbour's stored bytes remain, which may differ from `key` in letter case under the fold
  // compare.
  if (p > 0 && cmp(key, len, b.key(p - 1), b.key_length(p - 1)) == 0) return -1;
  if (p < n && cmp(key, len, b.key(p), b.key_length(p)) == 0) return 1;
  return 0;
}

bool IdxSharesAt(const IdxBlock& b, IdxCompareFn cmp, int p, const uint8_t* key, int len) {
  return IdxShareAt(b, cmp, p, key, len) != 0;
}

bool IdxFitsAt(const IdxBlock& b, IdxCompareFn cmp, int p, const uint8_t* key, int len) {
  return IdxFitsWith(b, IdxShareAt(b, cmp, p, key, len), len);
}

void IdxPlaceEntry(IdxBlock& b, IdxCompareFn cmp, int p, const uint8_t* key, int len,
                   int32_t data, int32_t child) {
  IdxPlaceEntryWith(b, IdxShareAt(b, cmp, p, key, len), p, key, len, data, child);
}

void IdxPlaceEntryWith(IdxBlock& b, int share, int p, const uint8_t* key, int len, int32_t data,
                       int32_t child) {
  int n = b.key_count() > 0 ? b.key_count() : 0;
  int slot = b.slot_size();
  uint16_t off;
  uint16_t stored_len;
  if (share != 0) {
    // Sharing stores no new text; the slot just points at the neighbour's.
    int with = share < 0 ? p - 1 : p;
    off = b.key_offset(with);
    stored_len = b.key_length(with);
  } else {
    // The new text goes just below entry p's text; the lower texts move down.
    int ks = b.key_start();
    // The texts of entries 0..p-1 lie between the key start and `below`. Example: size 512, texts
    // at [500,506) and [506,512), inserting 4 bytes at p 1: 6 bytes move from 500 to 496, entry 0
    // points at 496, the new text goes to 502, and the key start becomes 496.
    int below = p < n ? b.key_offset(p) : b.size();
    std::memmove(b.bytes() + ks - len, b.bytes() + ks, below - ks);
    for (int i = 0; i < p; ++i) b.set_key_offset(i, static_cast<uint16_t>(b.key_offset(i) - len));
    if (len > 0) std::memcpy(b.bytes() + below - len, key, len);
    b.set_key_start(static_cast<uint16_t>(ks - len));
    off = static_cast<uint16_t>(below - len);
    stored_len = static_cast<uint16_t>(len);
  }
  uint8_t* at = b.bytes() + kIdxHeaderSize + p * slot;
  // Slots p..n-1 move up by one slot to open slot p.
  std::memmove(at + slot, at, (n - p) * slot);
  b.set_key_count(static_cast<int16_t>(n + 1));
  b.set_key_offset(p, off);
  b.set_key_length(p, stored_len);
  b.set_data(p, data);
  if (slot == kIdxBranchSlot) b.set_child(p, child);
}

void IdxRemoveEntry(IdxBlock& b, int p) {
  int n = b.key_count();
  int slot = b.slot_size();
  int off = b.key_offset(p);
  int len = b.key_length(p);
  // The text is shared when a neighbour's slot has the same offset and length; those bytes must
  // then stay.
  bool shared = len > 0 && ((p > 0 && b.key_offset(p - 1) == off && b.key_length(p - 1) == len) ||
                            (p + 1 < n && b.key_offset(p + 1) == off && b.key_length(p + 1) == len));
  if (!shared && len > 0) {
    int ks = b.key_start();
    // The texts of entries before p move up by len to close the gap, keeping texts contiguous
    // against the block's end.
    std::memmove(b.bytes() + ks + len, b.bytes() + ks, off - ks);
    for (int i = 0; i < p; ++i) b.set_key_offset(i, static_cast<uint16_t>(b.key_offset(i) + len));
    b.set_key_start(static_cast<uint16_t>(ks + len));
  }
  uint8_t* at = b.bytes() + kIdxHeaderSize + p * slot;
  std::memmove(at, at + slot, (n - p - 1) * slot);
  b.set_key_count(static_cast<int16_t>(n - 1));
  // An empty block must have its key start at the block's end to pass the layout check.
  if (n - 1 == 0) b.set_key_start(static_cast<uint16_t>(b.size()));
}

IdxPair IdxGetEntry(const IdxBlock& b, int i) {
  IdxPair e;
  e.key.assign(b.key(i), b.key(i) + b.key_length(i));
  e.data = b.data(i);
  // A leaf has no children, so the copy gets 0.
  e.child = b.is_leaf() ? 0 : b.child(i);
  return e;
}

void IdxAppendEntries(const IdxBlock& b, int i, int j, IdxEntryList* list) {
  for (int k = i; k <= j; ++k) list->push_back(IdxGetEntry(b, k));
}

int IdxListBytes(const IdxEntryList& list, int slot_size, IdxCompareFn cmp) {
  int bytes = kIdxHeaderSize;
  for (size_t i = 0; i < list.size(); ++i) {
    bytes += slot_size;
    // Uses the same sharing rule as IdxStoreEntries, so this count matches what storing the list
    // would use.
    bool shared = i > 0 && cmp(list[i].k(), list[i].len(), list[i - 1].k(), list[i - 1].len()) == 0;
    if (!shared) bytes += list[i].len();
  }
  return bytes;
}

void IdxStoreEntries(IdxBlock& b, const IdxEntryList& list, IdxCompareFn cmp) {
  IdxStoreEntries(b, list.data(), static_cast<int>(list.size()), cmp);
}

void IdxStoreEntries(IdxBlock& b, const IdxPair* list, int n, IdxCompareFn cmp) {
  // Texts first: total unshared length, then laid out upwards to the block end.
  constexpr int kFew = 128;  // more than a 512-byte block holds
  uint8_t few[kFew];
  std::vector<uint8_t> many(n > kFew ? n : 0);
  uint8_t* shared = n > kFew ? many.data() : few;
  int text = 0;
  for (int i = 0; i < n; ++i) {
    shared[i] = i > 0 && cmp(list[i].k(), list[i].len(), list[i - 1].k(), list[i - 1].len()) == 0;
    if (!shared[i]) text += list[i].len();
  }
  // The unshared texts end exactly at the block's end.
  int ks = b.size() - text;
  b.set_key_count(static_cast<int16_t>(n));
  b.set_key_start(static_cast<uint16_t>(ks));
  int at = ks;
  for (int i = 0; i < n; ++i) {
    if (shared[i]) {
      // The previous slot is already written in this loop, so a shared entry copies its offset and
      // length.
      b.set_key_offset(i, b.key_offset(i - 1));
      b.set_key_length(i, b.key_length(i - 1));
    } else {
      if (list[i].len() > 0) std::memcpy(b.bytes() + at, list[i].k(), list[i].len());
      b.set_key_offset(i, static_cast<uint16_t>(at));
      b.set_key_length(i, static_cast<uint16_t>(list[i].len()));
      at += list[i].len();
    }
    b.set_data(i, list[i].data);
    if (b.slot_size() == kIdxBranchSlot) b.set_child(i, list[i].child);
  }
}

void IdxInitBlock(IdxBlock& b, bool leaf, int32_t first_child) {
  // The header is zeroed first, then filled; a key start at the block's end makes the empty block
  // pass the layout check.
  std::memset(b.bytes(), 0, kIdxHeaderSize);
  b.set_first_child(leaf ? kIdxLeafMark : first_child);
  b.set_prev_block(0);
  b.set_next_block(0);
  b.set_key_count(0);
  b.set_key_start(static_cast<uint16_t>(b.size()));
}

}  // namespace ktal
