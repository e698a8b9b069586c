// Checks a nodelist database as a whole, read only: both indexes for every
// structural fault (index/check.h), and each entry of each index against
// nodex.dat: the entry's data must be the offset of a record that reads
// whole, and that record must carry the entry's key (its address for
// nodex.ndx, its operator-name key for sysop.ndx). So a nodex.dat that does
// not belong to its indexes is found even when each index is sound alone.
//
// Where a replacement of the files is pending (nodelist/nodelist_replace.h),
// or an edit left the index engine's rollback journal (index/journal.h), the
// database is checked as it will be once the next open has completed the one
// and rolled back the other; nothing is changed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "index/check.h"
#include "nodelist/nodelist_db.h"
#include "platform/file_ops.h"

namespace ktal {

struct NlDbCheckResult {
  bool ok = true;
  bool replacement_pending = false;
  bool change_rolled_back = false;  // an unfinished edit, rolled back on the copies
  bool has_operator_index = false;
  IdxCheckResult address;    // nodex.ndx alone
  IdxCheckResult operators;  // sysop.ndx alone (when it is there)
  int64_t data_length = 0;   // bytes in nodex.dat
  int64_t address_entries_checked = 0;
  int64_t operator_entries_checked = 0;
  int64_t faults = 0;                 // all faults, structural ones included
  std::vector<std::string> messages;  // "nodex.ndx entry 3 (2:201/5): ..." up to the cap
};

NlDbCheckResult NlCheckDatabase(FileOps& files, const NodelistPaths& paths,
                                size_t max_messages = 50);

}  // namespace ktal
