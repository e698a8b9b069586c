// Part of an open file mapped read-only into memory, for a long scan that
// reads the file where it lies in the page cache instead of copying it into
// a buffer first (the Log Surveyor's compile of a log of hundreds of
// megabytes).
//
// A file cut shorter while it is mapped would end the program with SIGBUS
// at the first read of a page it lost. While a mapping lives such faults
// inside it are caught: the lost page reads as zero bytes from then on and
// cut() says afterwards that what was read is not the file. Faults
// anywhere else go to the handler that was there before.
#pragma once
#include <signal.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>

namespace ktal {

class MappedRange {
 public:
  // Bytes [offset, offset + length) of the open `file`; null, with errno
  // set, where they cannot be mapped: not a regular file, an empty range, a
  // range past the file's present end, no address space left. The caller
  // then reads the file as usual.
  static std::unique_ptr<MappedRange> Map(std::FILE* file, int64_t offset, int64_t length);
  ~MappedRange();
  MappedRange(const MappedRange&) = delete;
  MappedRange& operator=(const MappedRange&) = delete;

  std::string_view bytes() const { return {base_ + lead_, length_}; }
  // Whether the file lost part of the range while it was mapped.
  bool cut() const { return cut_ != 0; }

 private:
  MappedRange(char* base, size_t mapped, size_t lead, size_t length);
  static void OnBusError(int signo, siginfo_t* info, void* context);
  static bool Watch(MappedRange* range);
  static void Unwatch(MappedRange* range);
  bool Holds(const char* at) const { return at >= base_ && at < base_ + mapped_; }

  char* base_;     // the mapping, from a page boundary
  size_t mapped_;  // its length
  size_t lead_;    // bytes before the range on its first page
  size_t length_;  // the range's length
  volatile int cut_ = 0;
};

// Tests only: while set, Map refuses every file (errno ENODEV), so that
// the reading that takes over can be tested on ordinary files.
void SetMappingRefused(bool refused);

}  // namespace ktal
