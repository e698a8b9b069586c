// A large block of memory taken straight from the system for a table that
// is filled from start to end once (the Log Surveyor's line index of
// millions of entries): in huge pages where the system gives them, so that
// filling it takes a few page faults instead of thousands. Its bytes start
// as zeros, and pages never written take no memory. A small block comes
// from the heap.
#pragma once
#include <cstddef>
#include <cstdint>

namespace ktal {

class LargeBlock {
 public:
  LargeBlock() = default;
  // At least `bytes` bytes; throws std::bad_alloc when they cannot be had.
  explicit LargeBlock(size_t bytes);
  ~LargeBlock();
  LargeBlock(LargeBlock&& other) noexcept;
  LargeBlock& operator=(LargeBlock&& other) noexcept;
  LargeBlock(const LargeBlock&) = delete;
  LargeBlock& operator=(const LargeBlock&) = delete;

  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace ktal
