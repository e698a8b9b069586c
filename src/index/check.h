// The structural checker of index files: a read-only pass over every block
// that verifies every invariant of the format (index/format.h) and collects
// what it finds as messages with a context prefix, up to a cap.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "index/index.h"

namespace ktal {

struct IdxCheckResult {
  bool ok = true;                     // no fault found
  std::vector<std::string> messages;  // "block 7 entry 3: ..." (at most the cap)
  int64_t faults = 0;                 // all faults, also those past the cap
  int64_t entries = 0;                // pairs in the leaves
  int64_t leaves = 0;
  int64_t branches = 0;
  int64_t free_blocks = 0;
  // Separators lower than the lowest pair below them (searches still work;
  // such files come from engines that leave them after deleting a leaf's
  // first pair). Reported as notes, not faults.
  int64_t stale_separators = 0;
  int levels = 0;
};

// Checks the index under an open cursor as the engine sees it (pool copies of
// changed blocks, the in-memory control block). Changes nothing.
IdxCheckResult IdxCheck(const IdxEngine& engine, const IdxCursor* cursor,
                        size_t max_messages = 50);

// Checks an index file on disk, read only. compare null means the default.
IdxCheckResult IdxCheckFile(const std::string& path, IdxCompareFn compare,
                            size_t max_messages = 50);

}  // namespace ktal
