// A large block of memory from the system: zeros at first, at least the
// size asked for, moved rather than copied, and a clear failure when the
// size cannot be had.
#include "platform/large_block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <utility>

namespace ktal {
namespace {

TEST(LargeBlock, ZerosOfAtLeastTheSizeAskedFor) {
  for (size_t bytes : {size_t{1}, size_t{4097}, size_t{5} << 20}) {
    LargeBlock block(bytes);
    ASSERT_NE(block.data(), nullptr);
    EXPECT_GE(block.size(), bytes);
    size_t nonzero = 0;
    for (size_t i = 0; i < block.size(); i += 997) nonzero += block.data()[i] != 0;
    EXPECT_EQ(nonzero, 0u);
    block.data()[bytes - 1] = 7;  // every byte asked for can be written
    EXPECT_EQ(block.data()[bytes - 1], 7);
  }
  EXPECT_EQ(LargeBlock().data(), nullptr);
  EXPECT_EQ(LargeBlock(0).size(), 0u);
}

TEST(LargeBlock, MovesItsMemory) {
  LargeBlock a(100);
  a.data()[0] = 42;
  uint8_t* const held = a.data();
  LargeBlock b(std::move(a));
  EXPECT_EQ(b.data(), held);
  EXPECT_EQ(b.data()[0], 42);
  EXPECT_EQ(a.data(), nullptr);
  LargeBlock c(10);
  c = std::move(b);
  EXPECT_EQ(c.data(), held);
  EXPECT_EQ(b.data(), nullptr);
}

TEST(LargeBlock, ASizeThatCannotBeHadThrows) {
  EXPECT_THROW(LargeBlock(SIZE_MAX - 10), std::bad_alloc);
  EXPECT_THROW(LargeBlock(size_t{1} << 62), std::bad_alloc);
}

}  // namespace
}  // namespace ktal
