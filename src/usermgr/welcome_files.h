// Custom welcome files (CWF): the text file "<VORNRoot><n>.bbs" that greets
// the user of record n at logon, the master texts "*.cwf" they can be made
// from, the table of records that have one, and the @ menu of the editor.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/util_time.h"
#include "core/session.h"
#include "users/user_record.h"

namespace ktal {

struct CwfEntry {
  uint16_t record;  // the file's base name as a number
  int32_t written;  // its modification time (local), as a stamp
};

class CwfTable {
 public:
  // Lists "*.bbs" in `root_dir` and keeps those whose base name is all
  // digits. A directory that cannot be read gives an empty table.
  void Build(const DosDrives& drives, const std::string& root_dir, const TimeZone& zone);
  // 0 none; 2 present and written before a last call that is not 0 (the
  // user has called since); 1 present otherwise.
  int StateOf(int record, int32_t last_call) const;
  const std::vector<CwfEntry>& entries() const { return entries_; }

 private:
  std::vector<CwfEntry> entries_;
};

// "<root><n>.bbs".
std::string CwfPath(const std::string& root_dir, int record);

// What the @ menu works on.
struct CwfTarget {
  int record;               // record number
  const UserRecord* user;   // its record (for the name shown while editing)
  int* state;               // the record's CWF state, taken anew after changes
  CwfTable* table;          // rebuilt after every change
};

// The @ menu: S)how, E)dit, D)elete, A)ttach a master. 0 when the screen
// must be redrawn, 1 otherwise.
int CwfMenu(Session& session, const CwfTarget& target);

// The lines a welcome file is written with: from the first line to the
// last non-empty one, each followed by CR LF; empty when every line is empty.
std::string CwfFileText(const std::vector<std::string>& lines);

}  // namespace ktal
