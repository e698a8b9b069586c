/*
 * Keeps a node list's record file and its address and operator indexes in step when a node is
 * rewritten, moved, deleted or added. IndexUndo wraps a batch of index edits: if the engine
 * journals and opens a change, the batch is ended or aborted as one; otherwise each successful
 * edit is recorded and reversed newest first on rollback. Each NodeEdits method makes an
 * IndexUndo, removes or replaces the old entries, appends the record and commits, and a batch
 * still open at destruction is rolled back.
 */
#include "nodemgr/node_edits.h"

namespace ktal {

namespace {

int Length(const std::string& key) { return static_cast<int>(key.size()); }

}  // namespace

IndexUndo::IndexUndo(IdxEngine& engine)
    : engine_(engine), grouped_(engine.Journal() && engine.IdxBeginChange() == IDX_OK) {}

IndexUndo::~IndexUndo() {
  if (open_) Rollback();
}

bool IndexUndo::Commit() {
  open_ = false;
  steps_.clear();
  // Ungrouped batches have nothing to end, so commit always succeeds; clearing the steps and
  // closing the batch leaves the destructor nothing to undo.
  return !grouped_ || engine_.IdxEndChange() == IDX_OK;
}

bool IndexUndo::Insert(IdxCursor* cursor, const std::string& key, int32_t data, bool duplicates) {
  if (engine_.IdxInsert(cursor, key.data(), Length(key), data, duplicates) != IDX_OK) return false;
  // A step is recorded only after the engine call succeeds, so rollback never reverses an edit
  // that did not happen.
  steps_.push_back({Kind::kInsert, cursor, key, data, {}, 0, duplicates});
  return true;
}

bool IndexUndo::Delete(IdxCursor* cursor, const std::string& key, int32_t data, bool duplicates) {
  if (engine_.IdxDelete(cursor, key.data(), Length(key), data) != IDX_OK) return false;
  steps_.push_back({Kind::kDelete, cursor, key, data, {}, 0, duplicates});
  return true;
}

bool IndexUndo::Replace(IdxCursor* cursor, const std::string& old_key, int32_t old_data,
                        const std::string& new_key, int32_t new_data, bool duplicates) {
  if (engine_.IdxReplace(cursor, old_key.data(), Length(old_key), old_data, new_key.data(),
                         Length(new_key), new_data, duplicates) != IDX_OK) {
    return false;
  }
  steps_.push_back({Kind::kReplace, cursor, old_key, old_data, new_key, new_data, duplicates});
  return true;
}

void IndexUndo::Rollback() {
  open_ = false;
  if (grouped_) {
    steps_.clear();
    engine_.IdxAbortChange();
    return;
  }
  // Newest first so each reversal meets the index as its step left it: replace A with B, then
  // delete B, undoes as insert B, then replace B with A.
  for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) {
    const std::string& k = step->old_key;
    switch (step->kind) {
      case Kind::kInsert:
        engine_.IdxDelete(step->cursor, k.data(), Length(k), step->old_data);
        break;
      case Kind::kDelete:
        engine_.IdxInsert(step->cursor, k.data(), Length(k), step->old_data, step->duplicates);
        break;
      case Kind::kReplace:
        // Passing the new key and data as the old ones turns the replace back.
        engine_.IdxReplace(step->cursor, step->new_key.data(), Length(step->new_key),
                           step->new_data, k.data(), Length(k), step->old_data, step->duplicates);
        break;
    }
  }
  steps_.clear();
}

std::string AddressKeyOf(const NodeImage& image) {
  uint8_t key[8];
  const int length = AddressKey(image, key);
  return std::string(reinterpret_cast<const char*>(key), static_cast<size_t>(length));
}

std::string OperatorKeyOf(const NodeImage& image) {
  return MakeNameKey(FieldText(image.sysop), kOperatorKeyBuffer);
}

bool NodeEdits::RemoveOperatorEntry(IndexUndo& undo, const NodeImage& shown, int32_t position) {
  IdxCursor* cursor = db_.operator_cursor();
  if (cursor == nullptr) return true;
  // Without the stored record its entry cannot be told: fail rather than
  // leave an entry behind.
  NodeImage stored;
  if (db_.NlRead(&stored, position) != 1) return false;
  // Tries the stored record's key, then the shown image's, which differ when the operator was
  // edited; the first pair found is deleted and the search stops, and finding neither leaves
  // nothing to remove.
  for (const std::string& key : {OperatorKeyOf(stored), OperatorKeyOf(shown)}) {
    int32_t data = position;
    const int found = db_.engine().IdxFindPair(cursor, key.data(), Length(key), &data);
    // The pair search uses this record's position, so another node with the same operator name
    // keeps its entry.
    if (found == IDX_FOUND) return undo.Delete(cursor, key, position, true);
    if (found != IDX_NEXT && found != IDX_EOF) return false;
  }
  return true;
}

EditResult NodeEdits::WriteWithin(IndexUndo& undo, NodeImage* image) {
  const int32_t position = db_.address_position();
  // Old entries go first because the append adds fresh ones for the new record; a failed removal
  // rolls back whatever was already removed.
  if (!RemoveOperatorEntry(undo, *image, position) ||
      !undo.Delete(db_.address_cursor(), AddressKeyOf(*image), position, false)) {
    undo.Rollback();
    return EditResult::kOldEntriesNotRemoved;
  }
  if (db_.NlAppend(image) != 1) {
    undo.Rollback();
    return EditResult::kAppendFailed;
  }
  if (!undo.Commit()) return EditResult::kAppendFailed;
  // The new record is in both indexes now; put the cursors on it and show it
  // as it reads back (a read that fails keeps the image as written).
  if (db_.NlFindAddr(image->Address(), image->IsPoint()) == IDX_FOUND) {
    db_.NlSync(false);
    NodeImage read;
    if (db_.NlRead(&read, db_.address_position()) == 1) *image = read;
  }
  return EditResult::kDone;
}

EditResult NodeEdits::Write(NodeImage* image) {
  IndexUndo undo(db_.engine());
  return WriteWithin(undo, image);
}

EditResult NodeEdits::ChangeAddress(NodeImage* image, const NetAddress& address) {
  IndexUndo undo(db_.engine());
  NodeImage moved = *image;
  moved.zone = address.zone;
  moved.net = address.net;
  moved.node = address.node;
  if (address.point != 0) {
    moved.hub_node = address.point;
    moved.node_flags |= kNodePoint;
  } else {
    moved.node_flags &= static_cast<uint16_t>(~kNodePoint);
  }
  const int32_t position = db_.address_position();
  // The record keeps its position; the moved key is then deleted inside WriteWithin, and a failure
  // there rolls this replace back with the rest of the batch.
  if (!undo.Replace(db_.address_cursor(), AddressKeyOf(*image), position, AddressKeyOf(moved),
                    position, false)) {
    return EditResult::kIndexUpdateFailed;
  }
  const EditResult written = WriteWithin(undo, &moved);
  // The caller's image changes only when the whole write succeeded.
  if (written == EditResult::kDone) *image = moved;
  return written;
}

EditResult NodeEdits::Delete(const NodeImage& shown) {
  IndexUndo undo(db_.engine());
  const int32_t position = db_.address_position();
  if (!RemoveOperatorEntry(undo, shown, position)) return EditResult::kSysopEntryNotRemoved;
  NodeImage stored;
  // The stored record's address key is preferred; the shown image is used only when that read
  // fails.
  const std::string key = AddressKeyOf(db_.NlRead(&stored, position) == 1 ? stored : shown);
  if (!undo.Delete(db_.address_cursor(), key, position, false)) {
    undo.Rollback();
    return EditResult::kAddressEntryNotRemoved;
  }
  return undo.Commit() ? EditResult::kDone : EditResult::kAddressEntryNotRemoved;
}

int NodeEdits::AddressInUse(const NetAddress& address) {
  IdxCursor* cursor = db_.address_cursor();
  db_.engine().IdxSavePos(cursor);
  const int found = db_.NlFindAddr(address, address.point != 0);
  // A negative result is an engine fault, whose text is kept; any other result clears it.
  lookup_fault_ = found < 0 ? db_.engine().LastFaultText() : std::string();
  int32_t data;
  // Restoring the saved position and resyncing the current record keep the lookup from moving the
  // user off the shown node.
  db_.engine().IdxRestorePos(cursor, &data);
  db_.NlCurrent(cursor);
  return found;
}

EditResult NodeEdits::Insert(NodeImage* image) {
  const int found = AddressInUse(image->Address());
  if (found == IDX_FOUND) return EditResult::kAddressInUse;
  // Only IDX_NEXT means the address is free; any other result, IDX_EOF included, counts as a
  // failed lookup.
  if (found != IDX_NEXT) return EditResult::kLookupFailed;
  IndexUndo undo(db_.engine());  // the append's two index entries as one change
  if (db_.NlAppend(image) != 1) return EditResult::kNewNodeNotAppended;
  if (!undo.Commit()) return EditResult::kNewNodeNotAppended;
  if (db_.NlFindAddr(image->Address(), image->IsPoint()) != IDX_FOUND) {
    return EditResult::kNewNodeNotFound;
  }
  return EditResult::kDone;
}

}  // namespace ktal
