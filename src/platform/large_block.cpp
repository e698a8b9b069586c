#include "platform/large_block.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>
#include <utility>

namespace ktal {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kPage = 4096;
// Blocks smaller than this come from the heap: a small index (a short log,
// a test) is not worth two system calls.
constexpr size_t kMapped = size_t{1} << 20;

void Release(uint8_t* data, size_t size) {
  if (data == nullptr) return;
  if (size >= kMapped) munmap(data, size);
  else std::free(data);
}

}  // namespace

LargeBlock::LargeBlock(size_t bytes) {
  if (bytes == 0) return;
  if (bytes < kMapped) {
    data_ = static_cast<uint8_t*>(std::calloc(bytes, 1));
    if (data_ == nullptr) throw std::bad_alloc();
    size_ = bytes;
    return;
  }
  // Whole huge pages for a block of several, else whole pages.
  const size_t unit = bytes >= 2 * kHugePage ? kHugePage : kPage;
  if (bytes > SIZE_MAX - unit) throw std::bad_alloc();
  const size_t size = (bytes + unit - 1) / unit * unit;
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  // Where the system keeps huge pages for those who ask (or for everyone),
  // the parts of the block on huge-page boundaries get them.
  if (unit == kHugePage) madvise(p, size, MADV_HUGEPAGE);
  data_ = static_cast<uint8_t*>(p);
  size_ = size;
}

LargeBlock::~LargeBlock() { Release(data_, size_); }

LargeBlock::LargeBlock(LargeBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

LargeBlock& LargeBlock::operator=(LargeBlock&& other) noexcept {
  if (this != &other) {
    Release(data_, size_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

}  // namespace ktal
