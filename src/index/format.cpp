/*
 * Converts the control block between the record and its 26 little-endian bytes at the offsets
 * given in format.h, and derives its parity word from those bytes.
 */
#include "index/format.h"

namespace ktal {

IdxControlBlock IdxControlBlock::Decode(const uint8_t* p) {
  IdxControlBlock c;
  c.block_size = GetU16(p);
  c.root = GetI32(p + 2);
  c.high_block = GetI32(p + 6);
  c.first_leaf = GetI32(p + 10);
  c.last_leaf = GetI32(p + 14);
  c.free_head = GetI32(p + 18);
  c.levels = GetI16(p + 22);
  c.parity = GetU16(p + 24);
  return c;
}

void IdxControlBlock::Encode(uint8_t* p) const {
  PutU16(p, block_size);
  PutI32(p + 2, root);
  PutI32(p + 6, high_block);
  PutI32(p + 10, first_leaf);
  PutI32(p + 14, last_leaf);
  PutI32(p + 18, free_head);
  PutI16(p + 22, levels);
  PutU16(p + 24, parity);
}

uint16_t IdxParityOf(const uint8_t* control_bytes) {
  uint16_t x = 0;
  // Twelve words cover bytes 0 to 23, so the parity field at 24 never feeds into its own value.
  for (int i = 0; i < 12; ++i) x ^= GetU16(control_bytes + 2 * i);
  return x;
}

uint16_t IdxControlBlock::ComputeParity() const {
  uint8_t bytes[kIdxControlSize];
  // Encoding first makes the parity follow the on-disk byte order.
  Encode(bytes);
  return IdxParityOf(bytes);
}

}  // namespace ktal
