// Lines of the log read again at their offsets, through a block cache so
// that paging and a search running backwards through the whole log read
// the file in large blocks. Nothing past the end the log had when it was
// compiled is ever read, so a log the host goes on writing shows exactly
// the compiled lines.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace ktal {

class LogReader {
 public:
  LogReader(std::FILE* file, int64_t end) : file_(file), end_(end) {}
  // The shown part of the line at `offset` (see ShownPart); false when it
  // cannot be read. `backward` says the next reads go towards the start.
  bool Line(int64_t offset, bool backward, std::string* text);

 private:
  bool Cached(int64_t offset) const;
  bool Load(int64_t offset, bool backward);

  static constexpr int64_t kCache = 256 * 1024;
  std::FILE* file_;
  int64_t end_;
  std::string block_;
  int64_t block_at_ = 0;
};

}  // namespace ktal
