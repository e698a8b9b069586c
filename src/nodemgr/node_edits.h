// The changes the Nodelist Manager makes to the nodelist database, without
// the screen: writing a node, changing its address, deleting it and inserting
// a new one. Every change appends a full new record to nodex.dat (records are
// never rewritten) and moves the index entries to it.
//
// A change either happens whole or not at all as far as the indexes go: it
// runs as one group of the index engine's rollback journal, so that a step
// that fails, or a program killed half-way, leaves both indexes as they were
// before it. With the journal off, each index step is remembered instead and
// a failure takes the steps already done back in reverse order. Either way,
// after a failed change both indexes agree with nodex.dat as they did before
// it. (A record appended before a failure stays in nodex.dat, unreachable, as
// every old copy does.)
//
// Nothing here shows messages; the results name what failed and the screen
// shows the matching text.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "nodelist/nodelist_db.h"

namespace ktal {

enum class EditResult {
  kDone,
  kOldEntriesNotRemoved,  // "Err: DEL of old rec failed!"
  kAppendFailed,          // "Err: Append of new rec failed!"
  kIndexUpdateFailed,     // "Index update failed!" (the address entry)
  kSysopEntryNotRemoved,  // "Err: Can't DEL sysop index."
  kAddressEntryNotRemoved,// "Err: Can't DEL address index."
  kAddressInUse,          // an insertion's address is already listed
  kLookupFailed,          // "Err: Addr look-up failed."
  kNewNodeNotAppended,    // "Err: Can't append new node rec!"
  kNewNodeNotFound,       // "Err: Can't find inserted node."
};

// The index steps of one change, so that they can be taken back: a group of
// the engine's journal when the journal is on, else a list of the steps.
// A change neither committed nor rolled back is rolled back when it ends.
class IndexUndo {
 public:
  explicit IndexUndo(IdxEngine& engine);
  ~IndexUndo();
  IndexUndo(const IndexUndo&) = delete;
  IndexUndo& operator=(const IndexUndo&) = delete;
  // Each does the engine's operation and remembers it when it succeeded.
  bool Insert(IdxCursor* cursor, const std::string& key, int32_t data, bool duplicates);
  bool Delete(IdxCursor* cursor, const std::string& key, int32_t data, bool duplicates);
  bool Replace(IdxCursor* cursor, const std::string& old_key, int32_t old_data,
               const std::string& new_key, int32_t new_data, bool duplicates);
  // Takes back every step done, the last first.
  void Rollback();
  // Completes the change; false when the journal could not complete it
  // (it is rolled back then).
  bool Commit();

 private:
  enum class Kind { kInsert, kDelete, kReplace };
  struct Step {
    Kind kind;
    IdxCursor* cursor;
    std::string old_key;
    int32_t old_data;
    std::string new_key;
    int32_t new_data;
    bool duplicates;
  };
  IdxEngine& engine_;
  bool grouped_ = false;  // a journal group is running
  bool open_ = true;      // neither committed nor rolled back yet
  std::vector<Step> steps_;
};

// The keys of a record in the two indexes.
std::string AddressKeyOf(const NodeImage& image);
std::string OperatorKeyOf(const NodeImage& image);

class NodeEdits {
 public:
  explicit NodeEdits(NodelistDb& db) : db_(db) {}

  // Writes `image` as a new record in place of the record at the address
  // position: the old record's entries are removed (its operator entry as it
  // is stored, so a name changed on screen leaves no stale entry behind), the
  // image appended and indexed, and the address cursor put on the new record
  // with the operator cursor on the same record; the image is read back.
  EditResult Write(NodeImage* image);
  // Moves the node on screen to `address` (its point in `address.point`, 0
  // for a node) and writes it: the address entry is replaced first, then the
  // node written as above. The caller has checked that the address is new
  // and free. On failure the image keeps its old address.
  EditResult ChangeAddress(NodeImage* image, const NetAddress& address);
  // Takes the record at the address position out of both indexes. The
  // record stays in nodex.dat.
  EditResult Delete(const NodeImage& shown);
  // Appends a new node and puts the address cursor on it. kAddressInUse when
  // its address is listed already (the cursors stay where they were then).
  EditResult Insert(NodeImage* image);
  // Whether `address` (a point when its point is not 0) is listed: 2 yes, 3
  // no, -1 when the search failed. The address cursor stays where it was.
  int AddressInUse(const NetAddress& address);
  // Why the last look-up of AddressInUse failed ("damaged index nodex.ndx"),
  // taken before the cursor was put back; "" when it did not fail.
  const std::string& lookup_fault() const { return lookup_fault_; }

 private:
  EditResult WriteWithin(IndexUndo& undo, NodeImage* image);
  // Removes the operator entry of the record at `position`: the key of the
  // record as stored, else the key of `shown`. True when it was removed or
  // nothing was there to remove; false when the record or the index could not
  // be read or the removal failed.
  bool RemoveOperatorEntry(IndexUndo& undo, const NodeImage& shown, int32_t position);

  NodelistDb& db_;
  std::string lookup_fault_;
};

}  // namespace ktal
