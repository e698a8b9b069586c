// The index file format: a B+-tree of fixed-size blocks. All numbers are
// little-endian and encoded byte by byte. Block n is the BlockSize bytes at
// file offset n * BlockSize. Block 0 is the control block; every other block is
// a leaf, a branch or a free block.
//
// Control block (block 0). The rest of the block is zero in files created here.
//   OFFSET SIZE DESCRIPTION
//        0    2 BlockSize   u16  block size in bytes (512 in every file created here)
//        2    4 Root        i32  root block; 0 when the index is empty
//        6    4 HighBlock   i32  highest block ever allocated; the file holds 0..HighBlock
//       10    4 FirstLeaf   i32  leftmost leaf (0 when empty)
//       14    4 LastLeaf    i32  rightmost leaf (0 when empty)
//       18    4 FreeHead    i32  first block of the free list (0 when none)
//       22    2 Levels      i16  tree height: 0 empty, 1 when the root is a leaf
//       24    2 Parity      u16  exclusive-or of the twelve 16-bit words at 0..22
//
// Index block header (16 bytes), followed by the entry slots:
//   OFFSET SIZE DESCRIPTION
//        0    4 FirstChild  i32  -1 in a leaf; in a branch the child holding every
//                                pair lower than entry 0; 0 marks a free block
//        4    4 PrevBlock   i32  left neighbour on the level (0 at the left end);
//                                in a free block, the next free block
//        8    4 NextBlock   i32  right neighbour on the level (0 at the right end)
//       12    2 KeyCount    i16  number of entries (-1: a branch still being filled)
//       14    2 KeyStart    u16  offset of the lowest key-text byte; BlockSize when
//                                the block holds no text
//
// Leaf entry slot i at 16 + 8i; branch entry slot i at 16 + 12i:
//   OFFSET SIZE DESCRIPTION
//        0    2 KeyOffset   u16  offset of the key text within the block
//        2    2 KeyLength   u16  key length in bytes
//        4    4 Data        i32  the pair's data (a record offset)
//        8    4 Child       i32  branch only: the block holding every pair >= this
//                                entry's pair and < the next entry's
//
// Key texts are not terminated. They lie contiguously from KeyStart to the end
// of the block in entry order; adjacent entries with equal keys share one copy
// of the text (equal KeyOffset). Entries are in ascending (key, data) order,
// data compared as signed 32-bit numbers. A branch entry's pair is a copy of the
// lowest pair in the leaves under its Child.
#pragma once
#include <cstdint>

#include "base/bytes.h"

namespace ktal {

inline constexpr int kIdxControlSize = 26;
inline constexpr int kIdxHeaderSize = 16;
inline constexpr int kIdxLeafSlot = 8;
inline constexpr int kIdxBranchSlot = 12;
inline constexpr int kIdxDefaultBlockSize = 512;
inline constexpr int kIdxMinBlockSize = 38;
inline constexpr int32_t kIdxLeafMark = -1;  // FirstChild of a leaf
inline constexpr int32_t kIdxFreeMark = 0;   // FirstChild of a free block


// The control block's fields.
struct IdxControlBlock {
  uint16_t block_size = 0;
  int32_t root = 0;
  int32_t high_block = 0;
  int32_t first_leaf = 0;
  int32_t last_leaf = 0;
  int32_t free_head = 0;
  int16_t levels = 0;
  uint16_t parity = 0;

  // Reads the 26 bytes at `p` (no check of the parity).
  static IdxControlBlock Decode(const uint8_t* p);
  // Writes the 26 bytes at `p`, with the parity field as it is in this record.
  void Encode(uint8_t* p) const;
  // The parity the fields should have: the exclusive-or of the twelve words.
  uint16_t ComputeParity() const;
  bool operator==(const IdxControlBlock&) const = default;
};

// The exclusive-or of the twelve 16-bit words at the start of a control block.
uint16_t IdxParityOf(const uint8_t* control_bytes);

// A view of one index block in memory. Accessors read the raw fields; callers
// that handle data from disk check ranges before they trust offsets.
class IdxBlock {
 public:
  IdxBlock(uint8_t* bytes, int size) : b_(bytes), size_(size) {}
  uint8_t* bytes() const { return b_; }
  int size() const { return size_; }

  int32_t first_child() const { return GetI32(b_); }
  int32_t prev_block() const { return GetI32(b_ + 4); }
  int32_t next_block() const { return GetI32(b_ + 8); }
  int16_t key_count() const { return GetI16(b_ + 12); }
  uint16_t key_start() const { return GetU16(b_ + 14); }
  void set_first_child(int32_t v) { PutI32(b_, v); }
  void set_prev_block(int32_t v) { PutI32(b_ + 4, v); }
  void set_next_block(int32_t v) { PutI32(b_ + 8, v); }
  void set_key_count(int16_t v) { PutI16(b_ + 12, v); }
  void set_key_start(uint16_t v) { PutU16(b_ + 14, v); }

  bool is_leaf() const { return first_child() == kIdxLeafMark; }
  bool is_free() const { return first_child() == kIdxFreeMark; }
  int slot_size() const { return is_leaf() ? kIdxLeafSlot : kIdxBranchSlot; }
  uint8_t* slot(int i) const { return b_ + kIdxHeaderSize + i * slot_size(); }

  uint16_t key_offset(int i) const { return GetU16(slot(i)); }
  uint16_t key_length(int i) const { return GetU16(slot(i) + 2); }
  int32_t data(int i) const { return GetI32(slot(i) + 4); }
  int32_t child(int i) const { return GetI32(slot(i) + 8); }  // branch only
  const uint8_t* key(int i) const { return b_ + key_offset(i); }
  void set_key_offset(int i, uint16_t v) { PutU16(slot(i), v); }
  void set_key_length(int i, uint16_t v) { PutU16(slot(i) + 2, v); }
  void set_data(int i, int32_t v) { PutI32(slot(i) + 4, v); }
  void set_child(int i, int32_t v) { PutI32(slot(i) + 8, v); }

 private:
  uint8_t* b_;
  int size_;
};

}  // namespace ktal
