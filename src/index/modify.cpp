// Changes to a tree: insertion with shifts into neighbours and byte-balanced
// splits, separator repair and root growth; deletion with lazy merges and root
// collapse; key replacement.
//
// Separators. Every branch entry is a copy of the lowest pair in the leaves
// under its child. A change that alters a block's lowest pair (a shift, a
// split, the removal of a leaf's first pair) takes that block's separator out
// of its parent; the block is then "unreferenced" and Repair gives it a fresh
// separator in the branch that refers to its left neighbour, level by level
// up to the root, growing the root when the top level gains blocks.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "index/engine_internal.h"

namespace ktal {

namespace {

constexpr int kMaxDepth = 64;

IdxPair MakePair(const uint8_t* key, int len, int32_t data) {
  IdxPair e;
  e.key.assign(key, key + len);
  e.data = data;
  return e;
}

int ComparePairs(IdxCompareFn cmp, const IdxPair& a, const IdxPair& b) {
  int c = cmp(a.k(), a.len(), b.k(), b.len());
  if (c != 0) return c;
  return a.data < b.data ? -1 : (a.data > b.data ? 1 : 0);
}

bool Contains(const std::vector<int32_t>& v, int32_t x) {
  return std::find(v.begin(), v.end(), x) != v.end();
}

}  // namespace

// ---- Helpers on branches ---------------------------------------------------------

// Where an entry goes in a branch: the entry index it takes, or -1 when it is
// lower than every pair under the FirstChild (it then becomes the FirstChild).
// `may_precede_first` false skips that test where the caller knows better.
static bool BranchPosition(IdxTree& t, IdxCompareFn cmp, const IdxBlock& b, const IdxPair& e,
                           bool may_precede_first, int* vp) {
  IdxSearch s = IdxSearchBlock(b, cmp, e.k(), e.len(), e.data);
  if (s.cmp == 0) return false;
  *vp = s.index;
  if (s.index == 0 && may_precede_first) {
    IdxPair low;
    if (!t.LowestPair(b.first_child(), &low)) return false;
    if (ComparePairs(cmp, e, low) < 0) *vp = -1;
  }
  return true;
}

// ---- Insertion ---------------------------------------------------------------------

// 1 when an entry whose key equals `key` lies next to index p of the leaf (in
// the whole leaf chain), not counting the pair `except`; 0 when none does; -1
// when a neighbouring leaf cannot be read. Passing over `except` may take the
// look two leaves away (a leaf can hold that pair alone): a replacement checks
// this before it changes anything, and must not find out only afterwards.
int IdxTree::DuplicateNear(const Pin& leaf, int p, const uint8_t* key, int len,
                            const IdxPair* except) {
  IdxBlock b = leaf.blk();
  // Looks at the entry `idx` places from the start of this leaf (negative: in
  // the leaves before it, past the end: in those after it). Returns 1 equal
  // key, 2 the excepted pair, 0 otherwise or when there is no such entry, -1
  // on a failure.
  auto look = [&](int idx) -> int {
    Pin other;
    IdxBlock at = b;
    int i = idx;
    for (int hops = 0; i < 0 || i >= at.key_count(); ++hops) {
      int32_t nb = i < 0 ? at.prev_block() : at.next_block();
      if (nb == 0 || hops == 2) return 0;
      if (i >= 0) i -= at.key_count();
      Pin next;
      if (!GetLeaf(nb, &next)) return -1;
      other = std::move(next);
      at = other.blk();
      if (i < 0) i += at.key_count();
    }
    if (cmp_(key, len, at.key(i), at.key_length(i)) != 0) return 0;
    if (except && at.data(i) == except->data &&
        cmp_(except->k(), except->len(), at.key(i), at.key_length(i)) == 0) {
      return 2;
    }
    return 1;
  };
  int left = look(p - 1);
  if (left == 2) left = look(p - 2);
  if (left != 0) return left;
  int right = look(p);
  if (right == 2) right = look(p + 1);
  return right;
}

int IdxTree::Insert(const uint8_t* key, int len, int32_t data, bool dups) {
  if (len > MaxKeyLength()) return IDX_ERROR;
  ForgetNotes();
  if (ctl_.root == 0) {
    Pin p;
    if (!Allocate(&p)) return IDX_ERROR;
    IdxBlock b = p.blk();
    IdxInitBlock(b, true, 0);
    IdxPlaceEntry(b, cmp_, 0, key, len, data, 0);
    p.Dirty();
    ctl_.root = ctl_.first_leaf = ctl_.last_leaf = p.number();
    ctl_.levels = 1;
    OnInsert(p.number(), 0);
    return IDX_OK;
  }
  std::vector<IdxStep>& path = eng_.scratch_path;
  Pin leaf, above;
  if (!Descend(key, len, data, &path, &leaf, &above, {kIdxLeafSlot + len, 0})) return IDX_ERROR;
  IdxBlock b = leaf.blk();
  IdxSearch s = IdxSearchBlock(b, cmp_, key, len, data);
  if (s.cmp == 0) return IDX_ERROR;  // the pair is present
  int p = s.index;
  if (!dups && DuplicateNear(leaf, p, key, len, nullptr) != 0) return IDX_ERROR;
  int share = IdxShareAt(b, cmp_, p, key, len);
  if (IdxFitsWith(b, share, len)) {
    IdxPlaceEntryWith(b, share, p, key, len, data, 0);
    leaf.Dirty();
    OnInsert(leaf.number(), p);
    return IDX_OK;
  }
  int depth = static_cast<int>(path.size()) - 1;
  // The descent let the parent go when the leaf seemed to have room; the
  // used-bytes table was out of date then.
  if (depth > 0 && !above.valid() && !GetIndexBlock(path[depth - 1].block, &above)) {
    return IDX_ERROR;
  }
  IdxPair e = MakePair(key, len, data);
  std::vector<int32_t> unref;
  bool ok = MakeRoomInLeaf(leaf, above, path[depth].parent_pos, p, e, &unref);
  leaf.Reset();
  int32_t parent = above.valid() ? above.number() : 0;
  above.Reset();
  if (!ok) return IDX_ERROR;
  if (unref.empty()) return IDX_OK;
  // The parent takes the new separators: keep it in the pool while the
  // repair reads the blocks around it.
  Kept kept = Keep(parent);
  ok = Repair(std::move(unref), depth, &path);
  Unkeep(kept);
  return ok ? IDX_OK : IDX_ERROR;
}

// Making room in the leaf an insertion overflows: what MakeRoom does, with the
// leaf (xp) and its parent (pp, not valid for a root leaf) still pinned from
// the descent and the entry's index p in the leaf known. When a shift places
// the entry, the one separator it made stale is renewed in the parent at once
// if it fits there; otherwise the blocks left without a separator go to
// *unref for Repair, as MakeRoom leaves them.
bool IdxTree::MakeRoomInLeaf(Pin& xp, Pin& pp, int j, int p, const IdxPair& e,
                             std::vector<int32_t>* unref) {
  int32_t x = xp.number();
  bool placed = false;
  if (pp.valid()) {
    IdxBlock pb = pp.blk();
    if (pb.is_leaf()) return false;
    int pc = pb.key_count();
    if (j >= pc) return false;
    int32_t r = j < pc - 1 ? pb.child(j + 1) : 0;
    int32_t l = j >= 0 ? (j == 0 ? pb.first_child() : pb.child(j - 1)) : 0;
    IdxBlock xb = xp.blk();
    int32_t xprev = xb.prev_block(), xnext = xb.next_block();
    if (r != 0 && r == xnext && !NoRoomRight(xb, pb, j, p, e)) {
      Pin rp;
      if (!GetIndexBlock(r, &rp) || !rp.blk().is_leaf()) return false;
      IdxBlock rb = rp.blk();
      int moved = 0;
      ShiftLeafRight(xb, x, rb, r, e, p, &moved, &placed);
      if (moved > 0 || placed) {
        xp.Dirty();
        rp.Dirty();
        NotePrev(r, rb.prev_block());
        NoteLowest(r, IdxGetEntry(rb, 0));  // later steps change x only
        // Unless the entry is placed, more blocks may lose their separators
        // and Repair puts them all back, from left to right.
        int renewed = placed ? RenewSeparator(pp, j + 1, rp) : RemoveSeparator(pp, j + 1);
        if (renewed < 0) return false;
        if (renewed == 0) unref->push_back(r);
      }
    }
    if (!placed && l != 0 && l == xprev && !NoRoomLeft(xb, pb, j, p, e)) {
      Pin lp;
      if (!GetIndexBlock(l, &lp) || !lp.blk().is_leaf()) return false;
      IdxBlock lb = lp.blk();
      int moved = 0;
      ShiftLeafLeft(xb, x, lb, l, e, &p, &moved, &placed);
      if (moved > 0 || placed) {
        xp.Dirty();
        lp.Dirty();
        NotePrev(x, xb.prev_block());
        int renewed = placed && unref->empty() ? RenewSeparator(pp, j, xp) : RemoveSeparator(pp, j);
        if (renewed < 0) return false;
        if (renewed == 0) unref->push_back(x);
        if (placed) NoteLowest(x, IdxGetEntry(xb, 0));
      }
    }
  }
  if (placed) return true;
  IdxBlock xb = xp.blk();
  IdxSearch s = IdxSearchBlock(xb, cmp_, e.k(), e.len(), e.data);
  if (s.cmp == 0) return false;
  if (IdxFitsAt(xb, cmp_, s.index, e.k(), e.len())) {
    IdxPlaceEntry(xb, cmp_, s.index, e.k(), e.len(), e.data, 0);
    xp.Dirty();
    OnInsert(x, s.index);
    NoteLowest(x, IdxGetEntry(xb, 0));
    return true;
  }
  // A split: its new blocks come from the pool while the parent, which takes
  // their separators next, stays there.
  xp.Reset();
  Kept kept = Keep(pp.valid() ? pp.number() : 0);
  pp.Reset();
  bool ok = Split(x, e, unref);
  Unkeep(kept);
  return ok;
}

// Whether leaf x's right neighbour (parent entry j + 1), known without
// reading it, cannot take the first entry a shift right would move into it:
// x's last entry, or the new entry when it goes after all of x's (p). That
// entry shares the text of the neighbour's first entry only when its key
// equals the separator's: the separator lies between the two pairs.
bool IdxTree::NoRoomRight(const IdxBlock& xb, const IdxBlock& pb, int j, int p,
                          const IdxPair& e) {
  int n = xb.key_count();
  const uint8_t* key = p < n ? xb.key(n - 1) : e.k();
  int len = p < n ? xb.key_length(n - 1) : e.len();
  bool may_share = cmp_(key, len, pb.key(j + 1), pb.key_length(j + 1)) == 0;
  return KnownTooFull(pb.child(j + 1), kIdxLeafSlot + (may_share ? 0 : len));
}

// The same for the left neighbour (parent entry j is x's separator): the
// first entry a shift left would append to it is x's entry 0, or the new
// entry when it goes before all of x's.
bool IdxTree::NoRoomLeft(const IdxBlock& xb, const IdxBlock& pb, int j, int p, const IdxPair& e) {
  const uint8_t* key = p > 0 ? xb.key(0) : e.k();
  int len = p > 0 ? xb.key_length(0) : e.len();
  bool may_share = cmp_(key, len, pb.key(j), pb.key_length(j)) == 0;
  int32_t l = j == 0 ? pb.first_child() : pb.child(j - 1);
  return KnownTooFull(l, kIdxLeafSlot + (may_share ? 0 : len));
}

// Renewing a separator in place, when that gives the very bytes of taking the
// old one out and inserting the new one: the new pair stays at entry k (it
// sorts between entries k - 1 and k + 1 and equals neither key, so shares no
// text), and its text is as long as the old one, which shares none either.
bool IdxTree::OverwriteSeparator(IdxBlock& pb, int k, const uint8_t* key, int len, int32_t data,
                                 int32_t child) {
  int n = pb.key_count();
  if (k < 0 || k >= n || pb.child(k) != child || pb.key_length(k) != len || len == 0) return false;
  int off = pb.key_offset(k);
  if ((k > 0 && pb.key_offset(k - 1) == off) || (k + 1 < n && pb.key_offset(k + 1) == off)) {
    return false;
  }
  if (k > 0 && cmp_(key, len, pb.key(k - 1), pb.key_length(k - 1)) <= 0) return false;
  if (k + 1 < n && cmp_(key, len, pb.key(k + 1), pb.key_length(k + 1)) >= 0) return false;
  std::memmove(pb.bytes() + off, key, len);
  pb.set_data(k, data);
  return true;
}

// Takes the separator at entry k out of the branch: 0, or -1 when k is out of
// range.
int IdxTree::RemoveSeparator(Pin& pp, int k) {
  IdxBlock pb = pp.blk();
  if (k < 0 || k >= pb.key_count()) return -1;
  IdxRemoveEntry(pb, k);
  pp.Dirty();
  return 0;
}

// Replaces the separator at entry k of the branch, gone stale because the
// lowest pair of leaf cp changed, by that lowest pair (what Repair would put
// there): 1 when done; 0 when the old one has gone but the new one does not
// fit (cp then needs Repair); -1 on a damaged block.
int IdxTree::RenewSeparator(Pin& pp, int k, const Pin& cp) {
  IdxBlock pb = pp.blk();
  IdxBlock cb = cp.blk();
  if (cb.key_count() <= 0) return -1;
  const uint8_t* key = cb.key(0);
  int len = cb.key_length(0);
  if (OverwriteSeparator(pb, k, key, len, cb.data(0), cp.number())) {
    pp.Dirty();
    return 1;
  }
  if (RemoveSeparator(pp, k) < 0) return -1;
  IdxSearch s = IdxSearchBlock(pb, cmp_, key, len, cb.data(0));
  if (s.cmp == 0) return -1;
  int share = IdxShareAt(pb, cmp_, s.index, key, len);
  if (!IdxFitsWith(pb, share, len)) return 0;
  IdxPlaceEntryWith(pb, share, s.index, key, len, cb.data(0), cp.number());
  return 1;
}

bool IdxTree::RemoveParentEntry(int32_t parent, int pos) {
  Pin pp;
  if (!GetIndexBlock(parent, &pp) || pp.blk().is_leaf()) return false;
  IdxBlock pb = pp.blk();
  if (pos < 0 || pos >= pb.key_count()) return false;
  IdxRemoveEntry(pb, pos);
  pp.Dirty();
  return true;
}

// Makes room for entry e in block x (it does not fit): shifts into the right
// and the left neighbour under the same parent, then a split. Blocks whose
// separators went stale, and new blocks, are added to *unref.
bool IdxTree::MakeRoom(int32_t x, Parent parent, const IdxPair& e, std::vector<int32_t>* unref) {
  bool placed = false;
  bool shifted_left = false;
  if (parent.block != 0) {
    int32_t r = 0, l = 0, xprev = 0, xnext = 0;
    {
      Pin pp;
      if (!GetIndexBlock(parent.block, &pp) || pp.blk().is_leaf()) return false;
      IdxBlock pb = pp.blk();
      int pc = pb.key_count();
      if (parent.pos >= pc) return false;
      if (parent.pos < pc - 1) r = pb.child(parent.pos + 1);
      if (parent.pos >= 0) l = parent.pos == 0 ? pb.first_child() : pb.child(parent.pos - 1);
      Pin xp;
      if (!GetIndexBlock(x, &xp)) return false;
      xprev = xp.blk().prev_block();
      xnext = xp.blk().next_block();
    }
    if (r != 0 && r == xnext) {
      int moved = 0;
      if (!ShiftRight(x, r, e, &moved, &placed)) return false;
      if (moved > 0 || placed) {
        if (!RemoveParentEntry(parent.block, parent.pos + 1)) return false;
        unref->push_back(r);
      }
    }
    if (!placed && l != 0 && l == xprev) {
      int moved = 0;
      if (!ShiftLeft(x, l, e, &moved, &placed)) return false;
      if (moved > 0 || placed) {
        if (!RemoveParentEntry(parent.block, parent.pos)) return false;
        unref->push_back(x);
      }
      shifted_left = moved > 0;
    }
  }
  if (placed) return true;
  {
    Pin xp;
    if (!GetIndexBlock(x, &xp)) return false;
    IdxBlock xb = xp.blk();
    if (xb.is_leaf()) {
      IdxSearch s = IdxSearchBlock(xb, cmp_, e.k(), e.len(), e.data);
      if (s.cmp == 0) return false;
      if (IdxFitsAt(xb, cmp_, s.index, e.k(), e.len())) {
        IdxPlaceEntry(xb, cmp_, s.index, e.k(), e.len(), e.data, 0);
        xp.Dirty();
        OnInsert(x, s.index);
        return true;
      }
    } else {
      int vp;
      if (!BranchPosition(*this, cmp_, xb, e, shifted_left, &vp)) return false;
      if (vp >= 0 && IdxFitsAt(xb, cmp_, vp, e.k(), e.len())) {
        IdxPlaceEntry(xb, cmp_, vp, e.k(), e.len(), e.data, e.child);
        xp.Dirty();
        return true;
      }
    }
  }
  return Split(x, e, unref);
}

// The leaf case of ShiftRight: x's last entries, down to index p, go to the
// front of r one at a time while they fit there, until e fits into x at p
// (or, once every entry from p up has gone, at the front of r).
void IdxTree::ShiftLeafRight(IdxBlock& xb, int32_t x, IdxBlock& rb, int32_t r, const IdxPair& e,
                             int p, int* moved, bool* placed) {
  while (xb.key_count() - 1 >= p) {
    int i = xb.key_count() - 1;
    // The key goes from x's bytes into r's before it leaves x.
    int share = IdxShareAt(rb, cmp_, 0, xb.key(i), xb.key_length(i));
    if (!IdxFitsWith(rb, share, xb.key_length(i))) break;
    IdxPlaceEntryWith(rb, share, 0, xb.key(i), xb.key_length(i), xb.data(i), 0);
    IdxRemoveEntry(xb, i);
    OnMove(x, i, r, 0);
    ++*moved;
    share = IdxShareAt(xb, cmp_, p, e.k(), e.len());
    if (IdxFitsWith(xb, share, e.len())) {
      IdxPlaceEntryWith(xb, share, p, e.k(), e.len(), e.data, 0);
      OnInsert(x, p);
      *placed = true;
      return;
    }
  }
  if (xb.key_count() == p) {
    int share = IdxShareAt(rb, cmp_, 0, e.k(), e.len());
    if (IdxFitsWith(rb, share, e.len())) {
      IdxPlaceEntryWith(rb, share, 0, e.k(), e.len(), e.data, 0);
      OnInsert(r, 0);
      *placed = true;
    }
  }
}

// The leaf case of ShiftLeft: x's first entries go to the end of l one at a
// time while they fit there, until e fits into x at *p (which counts down),
// or, once every entry below it has gone, at the end of l.
void IdxTree::ShiftLeafLeft(IdxBlock& xb, int32_t x, IdxBlock& lb, int32_t l, const IdxPair& e,
                            int* p, int* moved, bool* placed) {
  while (*p > 0) {
    int at = lb.key_count();
    int share = IdxShareAt(lb, cmp_, at, xb.key(0), xb.key_length(0));
    if (!IdxFitsWith(lb, share, xb.key_length(0))) break;
    IdxPlaceEntryWith(lb, share, at, xb.key(0), xb.key_length(0), xb.data(0), 0);
    IdxRemoveEntry(xb, 0);
    OnMove(x, 0, l, at);
    ++*moved;
    --*p;
    share = IdxShareAt(xb, cmp_, *p, e.k(), e.len());
    if (IdxFitsWith(xb, share, e.len())) {
      IdxPlaceEntryWith(xb, share, *p, e.k(), e.len(), e.data, 0);
      OnInsert(x, *p);
      *placed = true;
      return;
    }
  }
  int at = lb.key_count();
  if (*p == 0) {
    int share = IdxShareAt(lb, cmp_, at, e.k(), e.len());
    if (IdxFitsWith(lb, share, e.len())) {
      IdxPlaceEntryWith(lb, share, at, e.k(), e.len(), e.data, 0);
      OnInsert(l, at);
      *placed = true;
    }
  }
}

// Moves x's last entries to the front of its right neighbour r until e fits
// into x (or into r's front once every entry from e's place up has gone).
bool IdxTree::ShiftRight(int32_t x, int32_t r, const IdxPair& e, int* moved, bool* placed) {
  Pin xp, rp;
  if (!GetIndexBlock(x, &xp) || !GetIndexBlock(r, &rp)) return false;
  IdxBlock xb = xp.blk(), rb = rp.blk();
  if (xb.is_leaf() != rb.is_leaf()) return false;
  if (xb.is_leaf()) {
    IdxSearch s = IdxSearchBlock(xb, cmp_, e.k(), e.len(), e.data);
    if (s.cmp == 0) return false;
    ShiftLeafRight(xb, x, rb, r, e, s.index, moved, placed);
  } else {
    int vp;
    if (!BranchPosition(*this, cmp_, xb, e, false, &vp)) return false;
    int stop = std::max(vp, 0);
    // In a branch, the moved entry's child becomes r's FirstChild and r's old
    // FirstChild gets an entry with the lowest pair under it.
    auto push_front = [&](int32_t new_first) -> bool {
      IdxPair low;
      if (!LowestPair(rb.first_child(), &low)) return false;
      if (!IdxFitsAt(rb, cmp_, 0, low.k(), low.len())) return false;
      IdxPlaceEntry(rb, cmp_, 0, low.k(), low.len(), low.data, rb.first_child());
      rb.set_first_child(new_first);
      return true;
    };
    while (xb.key_count() - 1 >= stop) {
      int i = xb.key_count() - 1;
      if (!push_front(xb.child(i))) break;
      IdxRemoveEntry(xb, i);
      ++*moved;
      if (vp >= 0 && IdxFitsAt(xb, cmp_, vp, e.k(), e.len())) {
        IdxPlaceEntry(xb, cmp_, vp, e.k(), e.len(), e.data, e.child);
        *placed = true;
        break;
      }
    }
    if (!*placed && vp >= 0 && xb.key_count() == vp && push_front(e.child)) *placed = true;
  }
  if (*moved > 0 || *placed) {
    xp.Dirty();
    rp.Dirty();
    NotePrev(r, rb.prev_block());
  }
  return true;
}

// Moves x's first entries to the end of its left neighbour l until e fits into
// x (or onto l's end once every entry below e's place has gone).
bool IdxTree::ShiftLeft(int32_t x, int32_t l, const IdxPair& e, int* moved, bool* placed) {
  Pin xp, lp;
  if (!GetIndexBlock(x, &xp) || !GetIndexBlock(l, &lp)) return false;
  IdxBlock xb = xp.blk(), lb = lp.blk();
  if (xb.is_leaf() != lb.is_leaf()) return false;
  if (xb.is_leaf()) {
    IdxSearch s = IdxSearchBlock(xb, cmp_, e.k(), e.len(), e.data);
    if (s.cmp == 0) return false;
    int p = s.index;
    ShiftLeafLeft(xb, x, lb, l, e, &p, moved, placed);
  } else {
    int vp;
    if (!BranchPosition(*this, cmp_, xb, e, false, &vp)) return false;
    while (vp >= 0 && xb.key_count() > 0) {
      // x's FirstChild, with the lowest pair under it, goes to the end of l;
      // x's entry 0 gives up its pair and becomes the FirstChild.
      IdxPair low;
      if (!LowestPair(xb.first_child(), &low)) return false;
      int at = lb.key_count();
      if (!IdxFitsAt(lb, cmp_, at, low.k(), low.len())) break;
      IdxPlaceEntry(lb, cmp_, at, low.k(), low.len(), low.data, xb.first_child());
      xb.set_first_child(xb.child(0));
      IdxRemoveEntry(xb, 0);
      ++*moved;
      --vp;
      if (vp >= 0) {
        if (IdxFitsAt(xb, cmp_, vp, e.k(), e.len())) {
          IdxPlaceEntry(xb, cmp_, vp, e.k(), e.len(), e.data, e.child);
          *placed = true;
          break;
        }
      } else {
        // e is now lower than everything under x's FirstChild: it takes its place.
        IdxPair first;
        if (!LowestPair(xb.first_child(), &first)) return false;
        if (IdxFitsAt(xb, cmp_, 0, first.k(), first.len())) {
          IdxPlaceEntry(xb, cmp_, 0, first.k(), first.len(), first.data, xb.first_child());
          xb.set_first_child(e.child);
          *placed = true;
          break;
        }
      }
    }
    int at = lb.key_count();
    if (!*placed && vp == -1 && IdxFitsAt(lb, cmp_, at, e.k(), e.len())) {
      IdxPlaceEntry(lb, cmp_, at, e.k(), e.len(), e.data, e.child);
      *placed = true;
    }
  }
  if (*moved > 0 || *placed) {
    xp.Dirty();
    lp.Dirty();
    NotePrev(x, xb.prev_block());
  }
  return true;
}

// Splits x into x and a new right neighbour, placing e, at the cut that
// balances the bytes of the two blocks best.
bool IdxTree::Split(int32_t x, const IdxPair& e, std::vector<int32_t>* unref) {
  Pin xp;
  if (!GetIndexBlock(x, &xp)) return false;
  IdxBlock xb = xp.blk();
  bool leaf = xb.is_leaf();
  int n = std::max<int>(xb.key_count(), 0);
  int slot = xb.slot_size();
  // The entries of x with e among them; in a branch item 0 stands for the
  // FirstChild (its pair is not stored).
  IdxEntryList items;
  items.reserve(n + 2);
  int e_item;  // where e is among the items
  if (leaf) {
    IdxSearch s = IdxSearchBlock(xb, cmp_, e.k(), e.len(), e.data);
    if (s.cmp == 0) return false;
    IdxAppendEntries(xb, 0, s.index - 1, &items);
    e_item = static_cast<int>(items.size());
    items.push_back(e);
    IdxAppendEntries(xb, s.index, n - 1, &items);
  } else {
    int vp;
    if (!BranchPosition(*this, cmp_, xb, e, true, &vp)) return false;
    IdxPair first;
    first.child = xb.first_child();
    if (vp < 0) {
      if (!LowestPair(xb.first_child(), &first)) return false;
      first.child = xb.first_child();
      e_item = 0;
      items.push_back(e);
      items.push_back(first);
      IdxAppendEntries(xb, 0, n - 1, &items);
    } else {
      items.push_back(first);
      IdxAppendEntries(xb, 0, vp - 1, &items);
      e_item = static_cast<int>(items.size());
      items.push_back(e);
      IdxAppendEntries(xb, vp, n - 1, &items);
    }
  }
  int count = static_cast<int>(items.size());
  // own[i]: item i's slot and text; cost[i]: the same, without the text when
  // it is shared with the item before; before[i]: the costs of items 0..i-1.
  std::vector<int> own(count), cost(count), before(count + 1, 0);
  for (int i = 0; i < count; ++i) {
    own[i] = slot + items[i].len();
    bool shared = i > 0 && cmp_(items[i].k(), items[i].len(), items[i - 1].k(),
                                items[i - 1].len()) == 0;
    cost[i] = shared ? slot : own[i];
    before[i + 1] = before[i] + cost[i];
  }
  // Bytes of a block holding items [from, to) as stored entries (the first of
  // them keeps its own text).
  auto bytes = [&](int from, int to) {
    if (from >= to) return kIdxHeaderSize;
    return kIdxHeaderSize + own[from] + before[to] - before[from + 1];
  };
  int size = ctl_.block_size;
  int cut = -1, best = INT_MAX;
  for (int c = 1; c < count; ++c) {
    int left = leaf ? bytes(0, c) : bytes(1, c);
    int right = leaf ? bytes(c, count) : bytes(c + 1, count);
    if (left > size || right > size) continue;
    int diff = std::abs(left - right);
    if (diff < best) {
      best = diff;
      cut = c;
    }
  }
  // No single cut works when a long new key sits between two long keys: the
  // new entry then gets a block of its own between the two halves.
  bool alone = cut < 0;
  if (alone) {
    cut = e_item;
    if (cut < 1 || cut + 1 >= count) return false;
  }
  int after = alone ? cut + 1 : cut;  // first item of the right block

  LinksChanged();
  Pin np, mp;
  if (!Allocate(&np)) return false;
  if (alone && !Allocate(&mp)) return false;
  IdxBlock nb = np.blk();
  int32_t nn = np.number();
  int32_t old_next = xb.next_block();
  IdxInitBlock(nb, leaf, leaf ? 0 : items[after].child);
  nb.set_next_block(old_next);
  int32_t left_of_n = x;
  if (alone) {
    IdxBlock mb = mp.blk();
    IdxInitBlock(mb, leaf, leaf ? 0 : items[cut].child);
    if (leaf) IdxStoreEntries(mb, items.data() + cut, 1, cmp_);
    mb.set_prev_block(x);
    mb.set_next_block(nn);
    left_of_n = mp.number();
    unref->push_back(mp.number());
    mp.Dirty();
  }
  nb.set_prev_block(left_of_n);
  xb.set_next_block(alone ? mp.number() : nn);
  if (leaf) {
    IdxStoreEntries(xb, items.data(), cut, cmp_);
    IdxStoreEntries(nb, items.data() + after, count - after, cmp_);
    OnInsert(x, e_item);
    OnSplit(x, after, nn);
    if (alone) OnSplit(x, cut, mp.number());
  } else {
    xb.set_first_child(items[0].child);
    IdxStoreEntries(xb, items.data() + 1, cut - 1, cmp_);
    IdxStoreEntries(nb, items.data() + after + 1, count - after - 1, cmp_);
  }
  xp.Dirty();
  np.Dirty();
  unref->push_back(nn);
  NotePrev(nn, left_of_n);
  if (alone) NotePrev(mp.number(), x);
  if (leaf) {
    NoteLowest(x, items[0]);
    NoteLowest(nn, items[after]);
    if (alone) NoteLowest(mp.number(), items[cut]);
  }
  mp.Reset();
  np.Reset();
  if (old_next != 0) {
    Pin rp;
    if (!GetIndexBlock(old_next, &rp)) return false;
    rp.blk().set_prev_block(nn);
    rp.Dirty();
  } else if (leaf) {
    ctl_.last_leaf = nn;
  }
  return true;
}

// ---- Separator repair --------------------------------------------------------------

bool IdxTree::RefersTo(int32_t branch, int32_t child, int* pos) {
  Pin p;
  if (!GetIndexBlock(branch, &p)) return false;
  IdxBlock b = p.blk();
  if (b.is_leaf()) return false;
  if (b.first_child() == child) {
    *pos = -1;
    return true;
  }
  for (int i = 0; i < b.key_count(); ++i) {
    if (b.child(i) == child) {
      *pos = i;
      return true;
    }
  }
  return false;
}

// Finds the branch at `level` (root = 0) that refers to `child`, trying the
// hint and its neighbours first and then the whole level.
bool IdxTree::FindReferrer(int32_t child, int level, int32_t hint, Parent* out) {
  auto sibling = [&](int32_t n, bool right) -> int32_t {
    Pin p;
    if (n == 0 || !GetIndexBlock(n, &p)) return 0;
    return right ? p.blk().next_block() : p.blk().prev_block();
  };
  // The hint, then its neighbours, read only as far as needed.
  auto found = [&](int32_t q) {
    int pos;
    if (q == 0 || !RefersTo(q, child, &pos)) return false;
    *out = {q, pos};
    return true;
  };
  if (found(hint)) return true;
  int32_t left = sibling(hint, false);
  if (found(left)) return true;
  int32_t right = sibling(hint, true);
  if (found(right) || found(sibling(right, true)) || found(sibling(left, false))) return true;
  // The whole level, from its leftmost block.
  int32_t q = ctl_.root;
  for (int d = 0; d < level; ++d) {
    Pin p;
    if (!GetIndexBlock(q, &p) || p.blk().is_leaf()) return false;
    q = p.blk().first_child();
  }
  for (int32_t steps = 0; q != 0 && steps <= ctl_.high_block; ++steps) {
    int pos;
    if (RefersTo(q, child, &pos)) {
      *out = {q, pos};
      return true;
    }
    q = sibling(q, true);
  }
  return false;
}

bool IdxTree::InsertSeparator(int32_t q, int level, int32_t parent_hint, const IdxPair& sep,
                              std::vector<int32_t>* unref) {
  {
    Pin qp;
    if (!GetIndexBlock(q, &qp) || qp.blk().is_leaf()) return false;
    IdxBlock qb = qp.blk();
    int vp;
    // The separator's block follows a block this branch refers to, so it never
    // goes before the FirstChild.
    if (!BranchPosition(*this, cmp_, qb, sep, false, &vp)) return false;
    if (IdxFitsAt(qb, cmp_, vp, sep.k(), sep.len())) {
      IdxPlaceEntry(qb, cmp_, vp, sep.k(), sep.len(), sep.data, sep.child);
      qp.Dirty();
      return true;
    }
  }
  // No room: q's own parent decides which neighbours may take entries. A
  // branch that has no separator yet has none.
  Parent parent;
  if (level > 0 && !Contains(*unref, q)) {
    if (!FindReferrer(q, level - 1, parent_hint, &parent)) parent = {};
  }
  return MakeRoom(q, parent, sep, unref);
}

bool IdxTree::GrowRoot(std::vector<IdxStep>* path) {
  Pin tp;
  if (!Allocate(&tp)) return false;
  IdxBlock tb = tp.blk();
  IdxInitBlock(tb, false, ctl_.root);
  tp.Dirty();
  if (!path->empty()) (*path)[0].parent_pos = -1;
  path->insert(path->begin(), IdxStep{tp.number(), -1});
  ctl_.root = tp.number();
  ++ctl_.levels;
  return true;
}

// Gives every block of `unref` (all at depth `level`) a separator in the level
// above, and so on upwards while blocks of that level lose or lack theirs.
bool IdxTree::Repair(std::vector<int32_t> unref, int level, std::vector<IdxStep>* path_in) {
  std::vector<IdxStep>& path = *path_in;
  while (!unref.empty()) {
    if (level == 0) {
      if (!GrowRoot(&path)) return false;
      level = 1;
    }
    std::vector<int32_t> next;
    while (!unref.empty()) {
      // Left to right: a block's left neighbour must already have its reference.
      size_t pick = unref.size();
      int32_t prev = 0;
      for (size_t i = 0; i < unref.size() && pick == unref.size(); ++i) {
        if (!KnownPrev(unref[i], &prev)) {
          Pin bp;
          if (!GetIndexBlock(unref[i], &bp)) return false;
          prev = bp.blk().prev_block();
        }
        if (!Contains(unref, prev)) pick = i;
      }
      if (pick == unref.size() || prev == 0) return false;
      int32_t b = unref[pick];
      unref.erase(unref.begin() + static_cast<long>(pick));
      IdxPair sep;
      if (!KnownLowest(b, &sep) && !LowestPair(b, &sep)) return false;
      sep.child = b;
      Parent q;
      if (!FindReferrer(prev, level - 1, path[level - 1].block, &q)) return false;
      int32_t hint = level >= 2 ? path[level - 2].block : 0;
      if (!InsertSeparator(q.block, level - 1, hint, sep, &next)) return false;
    }
    unref = std::move(next);
    lowest_of_.clear();  // the leaves' figures only: upper levels change from here
    --level;
  }
  return true;
}

// After the pair `old` left the leaves: a separator still equal to it is
// replaced by the lowest pair now under its child. `seen`, when given, is the
// path of a descent for `old` through branches that have not changed since:
// it tells where the search below would meet the separator, or that it would
// meet none, without reading the blocks again.
bool IdxTree::FixSeparator(const IdxPair& old, const std::vector<IdxStep>* seen) {
  if (ctl_.root == 0) return true;
  if (seen) {
    for (size_t d = 1; d < seen->size(); ++d) {
      if (!(*seen)[d].met) continue;
      std::vector<IdxStep> path(seen->begin(), seen->begin() + static_cast<long>(d) + 1);
      Pin p;
      if (!GetIndexBlock(path[d - 1].block, &p)) return false;
      IdxBlock b = p.blk();
      int i = path[d].parent_pos;
      if (b.is_leaf() || i < 0 || i >= b.key_count() || b.child(i) != path[d].block) {
        return Damaged();
      }
      IdxRemoveEntry(b, i);
      p.Dirty();
      p.Reset();
      return Repair({path[d].block}, static_cast<int>(d), &path);
    }
    return true;
  }
  std::vector<IdxStep> path;
  int32_t n = ctl_.root;
  int pos = -1;
  for (int depth = 0; depth < kMaxDepth && n != 0; ++depth) {
    Pin p;
    if (!GetIndexBlock(n, &p)) return false;
    path.push_back({n, pos});
    IdxBlock b = p.blk();
    if (b.is_leaf()) return true;
    IdxSearch s = IdxSearchBlock(b, cmp_, old.k(), old.len(), old.data);
    if (s.cmp == 0) {
      int32_t child = b.child(s.index);
      IdxRemoveEntry(b, s.index);
      p.Dirty();
      p.Reset();
      path.push_back({child, s.index});
      return Repair({child}, depth + 1, &path);
    }
    pos = s.index - 1;
    n = pos < 0 ? b.first_child() : b.child(pos);
  }
  return false;
}

// ---- Deletion -------------------------------------------------------------------------

// Whether two neighbouring leaves would hold too many bytes merged: what
// IdxListBytes gives for their entries in one list (a header; each entry's
// slot, and its text unless its key equals the one before), counted in the
// blocks without copying the entries out.
bool IdxTree::LeavesTooFullToMerge(const IdxBlock& a, const IdxBlock& b) {
  int bytes = kIdxHeaderSize;
  const uint8_t* prev = nullptr;
  int prev_len = 0;
  for (const IdxBlock* blk : {&a, &b}) {
    for (int i = 0; i < blk->key_count(); ++i) {
      const uint8_t* k = blk->key(i);
      int len = blk->key_length(i);
      bool shared = prev != nullptr && cmp_(k, len, prev, prev_len) == 0;
      bytes += kIdxLeafSlot + (shared ? 0 : len);
      prev = k;
      prev_len = len;
    }
  }
  return bytes >= MergeThreshold();
}

bool IdxTree::TryMerge(int32_t a, int32_t b, bool* merged) {
  *merged = false;
  Pin ap, bp;
  if (!GetIndexBlock(a, &ap) || !GetIndexBlock(b, &bp)) return false;
  IdxBlock ab = ap.blk(), bb = bp.blk();
  if (ab.next_block() != b || bb.prev_block() != a || ab.is_leaf() != bb.is_leaf()) return true;
  IdxEntryList list;
  int m = std::max<int>(ab.key_count(), 0);
  if (ab.is_leaf() && LeavesTooFullToMerge(ab, bb)) return true;
  IdxAppendEntries(ab, 0, m - 1, &list);
  if (ab.is_leaf()) {
    IdxAppendEntries(bb, 0, bb.key_count() - 1, &list);
    if (IdxListBytes(list, kIdxLeafSlot, cmp_) >= MergeThreshold()) return true;
    IdxStoreEntries(ab, list, cmp_);
    OnMerge(b, a, m);
  } else {
    bool both_empty = ab.key_count() <= 0 && bb.key_count() <= 0;
    IdxPair low;
    if (!LowestPair(bb.first_child(), &low)) return false;
    low.child = bb.first_child();
    list.push_back(low);
    IdxAppendEntries(bb, 0, bb.key_count() - 1, &list);
    int bytes = IdxListBytes(list, kIdxBranchSlot, cmp_);
    if (bytes > ctl_.block_size || (!both_empty && bytes >= MergeThreshold())) return true;
    IdxStoreEntries(ab, list, cmp_);
  }
  ap.Dirty();
  if (!Free(bp)) return false;
  *merged = true;
  return true;
}

// What the parent and the used-bytes table tell, without reading the
// neighbours, of merging leaf x (in the pool) with its neighbours l (left)
// and y (right) under parent pb, x being its entry j: whether their bytes
// merged would reach the merge threshold. Merged, two leaves hold their used
// bytes less one header, less the text of the right one's first key when it
// equals the left one's last key (the text is then shared). That can only
// happen when x's key next to the neighbour equals the separator between
// them, which lies between the two pairs.
void IdxTree::MergesKnownTooFull(const IdxBlock& pb, int j, int32_t x, int32_t l, int32_t y,
                                 bool* left, bool* right) {
  *left = *right = false;
  int l_used = l != 0 ? KnownUsed(l) : 0;
  int y_used = y != 0 ? KnownUsed(y) : 0;
  if ((l_used == 0 && y_used == 0) || eng_.pool.Find(file_.pool_file, x) < 0) return;
  Pin xp;
  if (!Get(x, &xp)) return;
  IdxBlock xb = xp.blk();
  int n = xb.key_count();
  if (!xb.is_leaf() || n <= 0) return;
  int x_used = IdxUsedBytes(xb);
  if (l_used > 0 && j >= 0) {
    bool may_share = cmp_(xb.key(0), xb.key_length(0), pb.key(j), pb.key_length(j)) == 0;
    int shared = may_share ? xb.key_length(0) : 0;
    *left = l_used + x_used - kIdxHeaderSize - shared >= MergeThreshold();
  }
  if (y_used > 0 && j + 1 < pb.key_count()) {
    bool may_share =
        cmp_(xb.key(n - 1), xb.key_length(n - 1), pb.key(j + 1), pb.key_length(j + 1)) == 0;
    *right = !may_share && y_used + x_used - kIdxHeaderSize >= MergeThreshold();
  }
}

// Merges x into its left neighbour under the same parent, and then the block
// after x into the merged block; adds the blocks freed to *freed.
bool IdxTree::MergeAround(int32_t x, Parent parent, std::vector<int32_t>* freed) {
  int32_t l = 0, y = 0;
  bool left_too_full = false, right_too_full = false;
  {
    Pin pp;
    if (!GetIndexBlock(parent.block, &pp) || pp.blk().is_leaf()) return false;
    IdxBlock pb = pp.blk();
    int pc = pb.key_count();
    if (parent.pos >= pc) return false;
    if (parent.pos >= 0) l = parent.pos == 0 ? pb.first_child() : pb.child(parent.pos - 1);
    if (parent.pos < pc - 1) y = pb.child(parent.pos + 1);
    MergesKnownTooFull(pb, parent.pos, x, l, y, &left_too_full, &right_too_full);
  }
  if (left_too_full) return true;
  int32_t target = x;
  if (l != 0) {
    bool merged;
    if (!TryMerge(l, x, &merged)) return false;
    if (!merged) return true;
    freed->push_back(x);
    target = l;
  }
  if (y != 0 && !(target == x && right_too_full)) {
    bool merged;
    if (!TryMerge(target, y, &merged)) return false;
    if (merged) freed->push_back(y);
  }
  return true;
}

// Takes the references to freed blocks out of a branch.
bool IdxTree::DropFreed(int32_t parent, const std::vector<int32_t>& freed) {
  Pin pp;
  if (!GetIndexBlock(parent, &pp) || pp.blk().is_leaf()) return false;
  IdxBlock pb = pp.blk();
  for (int32_t f : freed) {
    if (pb.key_count() >= 0 && pb.first_child() == f) {
      if (pb.key_count() > 0) {
        pb.set_first_child(pb.child(0));
        IdxRemoveEntry(pb, 0);
      } else {
        pb.set_key_count(-1);  // no child left
      }
      continue;
    }
    for (int i = 0; i < pb.key_count(); ++i) {
      if (pb.child(i) == f) {
        IdxRemoveEntry(pb, i);
        break;
      }
    }
  }
  pp.Dirty();
  return true;
}

// While the root is a branch with a single child (or none), the level goes.
bool IdxTree::Collapse() {
  for (int depth = 0; depth < kMaxDepth && ctl_.root != 0; ++depth) {
    Pin rp;
    if (!Get(ctl_.root, &rp)) return false;
    IdxBlock rb = rp.blk();
    if (rb.is_free()) {  // the root leaf was freed
      ctl_.root = 0;
      ctl_.levels = 0;
      return true;
    }
    if (rb.is_leaf() || rb.key_count() > 0) return true;
    int32_t only = rb.key_count() == 0 ? rb.first_child() : 0;
    if (!Free(rp)) return false;
    ctl_.root = only;
    ctl_.levels = static_cast<int16_t>(only == 0 ? 0 : ctl_.levels - 1);
  }
  return true;
}

int IdxTree::Delete(const uint8_t* key, int len, int32_t data) {
  if (ctl_.root == 0) return IDX_ERROR;
  ForgetNotes();
  std::vector<IdxStep>& path = eng_.scratch_path;  // nothing below descends with it again
  Pin leaf, above;
  if (!Descend(key, len, data, &path, &leaf, &above)) return IDX_ERROR;
  // The parent gives the neighbours to merge with and loses the references to
  // blocks freed: keep it in the pool while they are read.
  Kept kept = Keep(above.valid() ? above.number() : 0);
  above.Reset();
  int result = DeleteFromLeaf(leaf, key, len, data);
  Unkeep(kept);
  return result;
}

// Deletion once the leaf that holds the pair is pinned (path: the descent).
int IdxTree::DeleteFromLeaf(Pin& leaf, const uint8_t* key, int len, int32_t data) {
  std::vector<IdxStep>& path = eng_.scratch_path;
  IdxBlock b = leaf.blk();
  IdxSearch s = IdxSearchBlock(b, cmp_, key, len, data);
  if (s.cmp != 0) return IDX_ERROR;  // not present
  int p = s.index;
  IdxPair gone = IdxGetEntry(b, p);
  int32_t x = leaf.number();
  IdxRemoveEntry(b, p);
  leaf.Dirty();
  int remaining = b.key_count();
  OnRemove(x, p, remaining, b.next_block());
  int depth = static_cast<int>(path.size()) - 1;
  std::vector<int32_t> freed;
  if (remaining == 0) {
    if (!Free(leaf)) return IDX_ERROR;
    freed.push_back(x);
    leaf.Reset();
  } else {
    if (p == 0) {
      // The leaf's separator goes stale: what its repair needs to know of
      // the leaf, while it is in hand (forgotten if a merge changes links).
      NotePrev(x, b.prev_block());
      NoteLowest(x, IdxGetEntry(b, 0));
    }
    bool small = IdxUsedBytes(b) < MergeThreshold();
    // A merge reads the neighbours and comes back to the leaf.
    Kept kept = Keep(small ? x : 0);
    leaf.Reset();
    bool ok = depth == 0 || !small ||
              MergeAround(x, {path[depth - 1].block, path[depth].parent_pos}, &freed);
    Unkeep(kept);
    if (!ok) return IDX_ERROR;
  }
  bool freed_none = freed.empty();
  for (int lvl = depth - 1; lvl >= 0 && !freed.empty(); --lvl) {
    int32_t pb = path[lvl].block;
    if (!DropFreed(pb, freed)) return IDX_ERROR;
    freed.clear();
    if (lvl == 0) break;  // the root: Collapse below
    Pin pp;
    if (!GetIndexBlock(pb, &pp)) return IDX_ERROR;
    IdxBlock bb = pp.blk();
    if (bb.key_count() < 0) {
      if (!Free(pp)) return IDX_ERROR;
      freed.push_back(pb);
    } else if (IdxUsedBytes(bb) < MergeThreshold()) {
      pp.Reset();
      if (!MergeAround(pb, {path[lvl - 1].block, path[lvl].parent_pos}, &freed)) return IDX_ERROR;
    }
  }
  if (!Collapse()) return IDX_ERROR;
  // Nothing freed and the root kept: the branches are as the descent found them.
  bool as_seen = freed_none && ctl_.root == path[0].block;
  if (p == 0 && !FixSeparator(gone, as_seen ? &path : nullptr)) return IDX_ERROR;
  return IDX_OK;
}

// ---- Replacement ------------------------------------------------------------------------

int IdxTree::Replace(const uint8_t* okey, int olen, int32_t odata, const uint8_t* nkey, int nlen,
                     int32_t ndata, bool dups) {
  if (nlen > MaxKeyLength()) return IDX_ERROR;
  IdxPair oldp = MakePair(okey, olen, odata);
  IdxPair newp = MakePair(nkey, nlen, ndata);
  if (ComparePairs(cmp_, oldp, newp) == 0) return IDX_OK;
  if (ctl_.root == 0) return IDX_ERROR;
  std::vector<IdxStep> path;
  int32_t nb_number;
  int p;
  int old_at = -1;  // the old pair's index when it lies in the new pair's leaf
  {
    Pin nb;
    if (!Descend(nkey, nlen, ndata, &path, &nb)) return IDX_ERROR;
    IdxBlock b = nb.blk();
    IdxSearch s = IdxSearchBlock(b, cmp_, nkey, nlen, ndata);
    if (s.cmp == 0) return IDX_ERROR;  // the new pair is present already
    p = s.index;
    if (!dups && DuplicateNear(nb, p, nkey, nlen, &oldp) != 0) return IDX_ERROR;
    IdxSearch o = IdxSearchBlock(b, cmp_, okey, olen, odata);
    if (o.cmp == 0) old_at = o.index;
    nb_number = nb.number();
  }
  if (old_at < 0) {
    // The old pair lies elsewhere: make sure it is there before changing anything.
    std::vector<IdxStep> opath;
    Pin ob;
    if (!Descend(okey, olen, odata, &opath, &ob)) return IDX_ERROR;
    if (IdxSearchBlock(ob.blk(), cmp_, okey, olen, odata).cmp != 0) return IDX_ERROR;
    ob.Reset();
    if (Delete(okey, olen, odata) != IDX_OK) return IDX_ERROR;
    return Insert(nkey, nlen, ndata, dups);
  }
  {
    Pin nb;
    if (!GetLeaf(nb_number, &nb)) return IDX_ERROR;
    IdxBlock b = nb.blk();
    IdxRemoveEntry(b, old_at);
    nb.Dirty();
    OnRemove(nb_number, old_at, b.key_count(), b.next_block());
    if (old_at < p) --p;
    if (IdxFitsAt(b, cmp_, p, nkey, nlen)) {
      IdxPlaceEntry(b, cmp_, p, nkey, nlen, ndata, 0);
      OnInsert(nb_number, p);
    } else {
      nb.Reset();
      if (Insert(nkey, nlen, ndata, dups) != IDX_OK) return IDX_ERROR;
    }
  }
  if (old_at == 0 && !FixSeparator(oldp)) return IDX_ERROR;
  return IDX_OK;
}

}  // namespace ktal
