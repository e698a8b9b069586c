// Cursors: search, stepping along the leaf chain, reading the entry under a
// cursor, and the saved position.
#include <climits>
#include <cstring>

#include "index/engine_internal.h"

namespace ktal {

namespace {

const uint8_t* Bytes(const void* p) { return static_cast<const uint8_t*>(p); }

// Callers may pass a null output to skip the data value.
void SetData(int32_t* out, int32_t value) {
  if (out) *out = value;
}

// Pins the leaf under a position and checks the index lies inside it.
bool PinEntry(IdxTree& t, const IdxPos& pos, Pin* out) {
  // A position whose index is outside the leaf's entries has its pin released, and the result of
  // Damaged() is returned instead.
  if (!t.GetLeaf(pos.block, out)) return false;
  IdxBlock b = out->blk();
  if (pos.index >= 0 && pos.index < b.key_count()) return true;
  out->Reset();
  return t.Damaged();
}

// Moves the cursor onto entry `index` of leaf `block` and reports its data.
int Land(IdxTree& t, IdxCursor* c, int32_t block, int index, int32_t* data) {
  // The cursor moves only after the entry is pinned, so a failed landing leaves the old position
  // in place.
  Pin p;
  IdxPos pos{IDX_OK, block, index};
  if (!PinEntry(t, pos, &p)) return IDX_ERROR;
  c->pos = pos;
  SetData(data, p.blk().data(index));
  return IDX_OK;
}

// A leaf reached from the chain must hold at least one entry. An empty one is reported as damage
// and the cursor is not moved.
int LandLast(IdxTree& t, IdxCursor* c, int32_t block, int32_t* data) {
  Pin p;
  if (!t.GetLeaf(block, &p)) return IDX_ERROR;
  int n = p.blk().key_count();
  if (n <= 0) {
    t.Damaged();
    return IDX_ERROR;
  }
  c->pos = {IDX_OK, block, n - 1};
  SetData(data, p.blk().data(n - 1));
  return IDX_OK;
}

}  // namespace

// Descends to the first entry not lower than (key, data) and reports whether it
// holds the key (and, with match_data, the data).
static int Search(IdxEngine::Impl& e, IdxCursor* c, const void* key, int len, int32_t data,
                  bool match_data, int32_t* data_out) {
  // A null key is allowed only with length 0.
  if (len < 0 || (key == nullptr && len > 0)) return IDX_ERROR;
  IdxTree t(e, *c->file, c->compare);
  if (c->file->control.root == 0) {
    c->pos = {IDX_EOF, -1, -1};
    return IDX_EOF;
  }
  Pin leaf;
  if (!t.Descend(Bytes(key), len, data, nullptr, &leaf)) return IDX_ERROR;
  IdxBlock b = leaf.blk();
  // A positive cmp is handled as the target lying past this leaf's last entry. The answer is then
  // entry 0 of the next leaf, or EOF at the end of the chain.
  IdxSearch s = IdxSearchBlock(b, c->compare, Bytes(key), len, data);
  int32_t block = leaf.number();
  int index = s.index;
  if (s.cmp > 0) {
    int32_t next = b.next_block();
    // The leaf is released before the next one is pinned, so only one leaf is held at a time.
    leaf.Reset();
    if (next == 0) {
      c->pos = {IDX_EOF, -1, -1};
      return IDX_EOF;
    }
    if (!t.GetLeaf(next, &leaf)) return IDX_ERROR;
    if (leaf.blk().key_count() <= 0) {
      t.Damaged();
      return IDX_ERROR;
    }
    block = next;
    index = 0;
  }
  IdxBlock at = leaf.blk();
  c->pos = {IDX_OK, block, index};
  int32_t found = at.data(index);
  SetData(data_out, found);
  // The cursor rests on the first entry not below the target either way. The return value tells
  // FOUND from NEXT. FindPair also requires the data to be equal.
  bool same_key = c->compare(Bytes(key), len, at.key(index), at.key_length(index)) == 0;
  bool same = same_key && (!match_data || found == data);
  return same ? IDX_FOUND : IDX_NEXT;
}

int IdxEngine::IdxFind(IdxCursor* cursor, const void* key, int key_length, int32_t* data) {
  if (!impl_->Valid(cursor)) return IDX_ERROR;
  // The lowest data value, so that the first entry of the key is found whatever its data.
  return Search(*impl_, cursor, key, key_length, INT32_MIN, false, data);
}

int IdxEngine::IdxFindPair(IdxCursor* cursor, const void* key, int key_length, int32_t* data) {
  if (!impl_->Valid(cursor) || data == nullptr) return IDX_ERROR;
  // *data is both the data to match and the place the found data is written, so it must not be
  // null.
  return Search(*impl_, cursor, key, key_length, *data, true, data);
}

int IdxEngine::IdxFirst(IdxCursor* cursor, int32_t* data) {
  if (!impl_->Valid(cursor)) return IDX_ERROR;
  IdxTree t(*impl_, *cursor->file, cursor->compare);
  // An empty tree leaves the cursor at EOF, so a following IdxNext also returns EOF.
  if (cursor->file->control.root == 0) {
    cursor->pos = {IDX_EOF, -1, -1};
    return IDX_EOF;
  }
  return Land(t, cursor, cursor->file->control.first_leaf, 0, data);
}

int IdxEngine::IdxLast(IdxCursor* cursor, int32_t* data) {
  if (!impl_->Valid(cursor)) return IDX_ERROR;
  IdxTree t(*impl_, *cursor->file, cursor->compare);
  // An empty tree leaves the cursor at BOF, so a following IdxPrev also returns BOF.
  if (cursor->file->control.root == 0) {
    cursor->pos = {IDX_BOF, -1, -1};
    return IDX_BOF;
  }
  return LandLast(t, cursor, cursor->file->control.last_leaf, data);
}

int IdxEngine::IdxNext(IdxCursor* cursor, int32_t* data) {
  if (!impl_->Valid(cursor)) return IDX_ERROR;
  IdxCursor* c = cursor;
  // From BOF, the step goes to the first entry. At EOF, the cursor stays put.
  if (c->pos.state == IDX_BOF) return IdxFirst(c, data);
  if (c->pos.state == IDX_EOF) return IDX_EOF;
  IdxTree t(*impl_, *c->file, c->compare);
  Pin p;
  if (!PinEntry(t, c->pos, &p)) return IDX_ERROR;
  IdxBlock b = p.blk();
  // While entries remain in this leaf, only the index changes and no other block is read.
  if (c->pos.index + 1 < b.key_count()) {
    ++c->pos.index;
    SetData(data, b.data(c->pos.index));
    return IDX_OK;
  }
  int32_t next = b.next_block();
  // The leaf is released before moving on, so Land holds only the next leaf.
  p.Reset();
  if (next == 0) {
    c->pos = {IDX_EOF, -1, -1};
    return IDX_EOF;
  }
  return Land(t, c, next, 0, data);
}

int IdxEngine::IdxPrev(IdxCursor* cursor, int32_t* data) {
  if (!impl_->Valid(cursor)) return IDX_ERROR;
  IdxCursor* c = cursor;
  // From EOF, the step goes to the last entry. At BOF, the cursor stays put.
  if (c->pos.state == IDX_EOF) return IdxLast(c, data);
  if (c->pos.state == IDX_BOF) return IDX_BOF;
  IdxTree t(*impl_, *c->file, c->compare);
  Pin p;
  if (!PinEntry(t, c->pos, &p)) return IDX_ERROR;
  IdxBlock b = p.blk();
  if (c->pos.index > 0) {
    --c->pos.index;
    SetData(data, b.data(c->pos.index));
    return IDX_OK;
  }
  int32_t prev = b.prev_block();
  p.Reset();
  if (prev == 0) {
    c->pos = {IDX_BOF, -1, -1};
    return IDX_BOF;
  }
  return LandLast(t, c, prev, data);  // leaves the position as it was on failure
}

int IdxEngine::IdxCurrent(IdxCursor* cursor, int32_t* data) {
  if (!impl_->Valid(cursor)) return IDX_ERROR;
  // A cursor at BOF or EOF returns its state and leaves *data untouched.
  if (cursor->pos.state != IDX_OK) return cursor->pos.state;
  IdxTree t(*impl_, *cursor->file, cursor->compare);
  Pin p;
  if (!PinEntry(t, cursor->pos, &p)) return IDX_ERROR;
  SetData(data, p.blk().data(cursor->pos.index));
  return IDX_OK;
}

int IdxEngine::IdxGetKey(IdxCursor* cursor, void* buffer, int buffer_length) {
  if (!impl_->Valid(cursor)) return IDX_ERROR;
  if (cursor->pos.state != IDX_OK) return cursor->pos.state;
  if (buffer_length < 0 || (buffer == nullptr && buffer_length > 0)) return IDX_ERROR;
  IdxTree t(*impl_, *cursor->file, cursor->compare);
  Pin p;
  if (!PinEntry(t, cursor->pos, &p)) return IDX_ERROR;
  IdxBlock b = p.blk();
  int len = b.key_length(cursor->pos.index);
  // The copy stops at the shorter length. A terminating 0 is added only when there is room. With a
  // key length of 5, an 8-byte buffer gets the 5 bytes plus a 0, a 5-byte buffer gets no 0, and a
  // 3-byte buffer holds the first 3 bytes.
  int n = len < buffer_length ? len : buffer_length;
  if (n > 0) std::memcpy(buffer, b.key(cursor->pos.index), n);
  if (len < buffer_length) static_cast<uint8_t*>(buffer)[len] = 0;
  return IDX_OK;
}

int IdxEngine::IdxGetKey(IdxCursor* cursor, std::string* key) {
  if (!impl_->Valid(cursor) || key == nullptr) return IDX_ERROR;
  if (cursor->pos.state != IDX_OK) return cursor->pos.state;
  IdxTree t(*impl_, *cursor->file, cursor->compare);
  Pin p;
  if (!PinEntry(t, cursor->pos, &p)) return IDX_ERROR;
  IdxBlock b = p.blk();
  int i = cursor->pos.index;
  // Unlike the buffer form, the whole key is copied, with no terminator and no cut.
  key->assign(reinterpret_cast<const char*>(b.key(i)), b.key_length(i));
  return IDX_OK;
}

int IdxEngine::IdxSavePos(IdxCursor* cursor) {
  if (!impl_->Valid(cursor)) return IDX_ERROR;
  // Any state is saved, BOF and EOF included. An OK saved position is then shifted by the
  // OnInsert-style adjustments, just like the current one.
  cursor->saved = cursor->pos;
  return IDX_OK;
}

int IdxEngine::IdxRestorePos(IdxCursor* cursor, int32_t* data) {
  if (!impl_->Valid(cursor)) return IDX_ERROR;
  if (cursor->saved.state == kIdxNothingSaved) return IDX_ERROR;
  // BOF and EOF positions are restored without reading a block.
  if (cursor->saved.state != IDX_OK) {
    cursor->pos = cursor->saved;
    return cursor->pos.state;
  }
  IdxTree t(*impl_, *cursor->file, cursor->compare);
  Pin p;
  if (!PinEntry(t, cursor->saved, &p)) return IDX_ERROR;  // the old position stays
  cursor->pos = cursor->saved;
  SetData(data, p.blk().data(cursor->pos.index));
  return IDX_OK;
}

// ---- Changes -------------------------------------------------------------------------

int IdxEngine::IdxInsert(IdxCursor* cursor, const void* key, int key_length, int32_t data,
                         bool duplicates_allowed) {
  if (!impl_->Valid(cursor)) return IDX_ERROR;
  if (key_length < 0 || (key == nullptr && key_length > 0)) return IDX_ERROR;
  IdxTree t(*impl_, *cursor->file, cursor->compare);
  // RunChange wraps the tree change, and its result is what the caller gets back.
  return impl_->RunChange(cursor->file,
                          [&] { return t.Insert(Bytes(key), key_length, data, duplicates_allowed); });
}

int IdxEngine::IdxDelete(IdxCursor* cursor, const void* key, int key_length, int32_t data) {
  if (!impl_->Valid(cursor)) return IDX_ERROR;
  if (key_length < 0 || (key == nullptr && key_length > 0)) return IDX_ERROR;
  IdxTree t(*impl_, *cursor->file, cursor->compare);
  // The (key, data) pair names the entry to remove. The key alone is not enough.
  return impl_->RunChange(cursor->file, [&] { return t.Delete(Bytes(key), key_length, data); });
}

int IdxEngine::IdxReplace(IdxCursor* cursor, const void* old_key, int old_length,
                          int32_t old_data, const void* new_key, int new_length,
                          int32_t new_data, bool duplicates_allowed) {
  if (!impl_->Valid(cursor)) return IDX_ERROR;
  if (old_length < 0 || new_length < 0) return IDX_ERROR;
  if ((old_key == nullptr && old_length > 0) || (new_key == nullptr && new_length > 0)) {
    return IDX_ERROR;
  }
  IdxTree t(*impl_, *cursor->file, cursor->compare);
  // The old and new pairs are handed to Replace in one RunChange.
  return impl_->RunChange(cursor->file, [&] {
    return t.Replace(Bytes(old_key), old_length, old_data, Bytes(new_key), new_length, new_data,
                     duplicates_allowed);
  });
}

}  // namespace ktal

