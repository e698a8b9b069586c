/*
 * Reads lines of the log back at their indexed offsets for display, keeping one block of up to 256
 * KB in memory and reloading it only when a line's shown part is not wholly inside it.
 */
#include "logview/log_reader.h"

#include <algorithm>

#include "logview/log_index.h"

namespace ktal {

bool LogReader::Line(int64_t offset, bool backward, std::string* text) {
  if (!Cached(offset) && !Load(offset, backward)) return false;
  // The line starts offset - block_at_ bytes into the block, and ShownPart cuts it at its end or
  // at kLogShownMax characters.
  text->assign(ShownPart(std::string_view(block_).substr(offset - block_at_)));  // keeps its room
  return true;
}

// Whether the cache holds the line at `offset` as far as it can be shown.
bool LogReader::Cached(int64_t offset) const {
  const int64_t cache_end = block_at_ + static_cast<int64_t>(block_.size());
  return offset >= block_at_ && offset < cache_end &&
         (offset + kLogShownMax <= cache_end || cache_end >= end_);
}

bool LogReader::Load(int64_t offset, bool backward) {
  // Backward reads end the block just past the line's shown part, so earlier lines share it:
  // offset 1,000,000 loads from 737,936; clamped to 0 near the start.
  int64_t at = backward ? offset + kLogShownMax - kCache : offset;
  if (at < 0) at = 0;
  const int64_t size = std::min<int64_t>(kCache, end_ - at);
  if (size <= 0 || fseeko(file_, at, SEEK_SET) != 0) return false;
  block_.resize(static_cast<size_t>(size));
  const size_t got = std::fread(block_.data(), 1, block_.size(), file_);
  block_.resize(got);
  block_at_ = at;
  return offset < at + static_cast<int64_t>(got);
}

}  // namespace ktal
