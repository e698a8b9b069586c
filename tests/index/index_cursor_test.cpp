// Cursors: searches, steps at both ends, keys, saved positions, and cursors
// that stay on their entries while other cursors change the tree.
#include <cstring>

#include "index_fixture.h"

namespace ktal::testing {
namespace {

class IdxCursorTest : public MemIndex {
 protected:
  // Each test gets a fresh, empty index and a cursor on it from the fixture's Create.
  void SetUp() override { c = Create(); }
  IdxCursor* c = nullptr;
};

TEST_F(IdxCursorTest, EmptyIndex) {
  int32_t d = 0;
  EXPECT_EQ(Find(c, "x", &d), IDX_EOF);
  EXPECT_EQ(engine.IdxFirst(c, &d), IDX_EOF);
  // On an empty index Last and Current answer IDX_BOF, while First and Next answer IDX_EOF.
  EXPECT_EQ(engine.IdxLast(c, &d), IDX_BOF);
  EXPECT_EQ(engine.IdxCurrent(c, &d), IDX_BOF);
  EXPECT_EQ(engine.IdxNext(c, &d), IDX_EOF);
}

TEST_F(IdxCursorTest, FindAndFindPairOnDuplicateKeys) {
  ASSERT_EQ(Insert(c, "A", 7), IDX_OK);
  ASSERT_EQ(Insert(c, "A", 3), IDX_OK);
  ASSERT_EQ(Insert(c, "B", 1), IDX_OK);
  int32_t d = 0;
  // Find on a duplicated key lands on the entry with the lowest data, here 3 rather than 7.
  EXPECT_EQ(Find(c, "A", &d), IDX_FOUND);
  EXPECT_EQ(d, 3);
  struct Case {
    const char* key;
    int32_t data;
    int result;
    int32_t lands;
  } cases[] = {{"A", 5, IDX_NEXT, 7}, {"A", 7, IDX_FOUND, 7}, {"A", 8, IDX_NEXT, 1},
               {"a", 3, IDX_FOUND, 3}, {"B", 2, IDX_EOF, -99}};
  for (const Case& k : cases) {
    d = k.data;
    EXPECT_EQ(engine.IdxFindPair(c, k.key, 1, &d), k.result) << k.key << "," << k.data;
    if (k.result != IDX_EOF) {
      EXPECT_EQ(d, k.lands) << k.key << "," << k.data;
    }
  }
  // "AA" sorts between "A" and "B", so the search lands on B's data 1.
  EXPECT_EQ(Find(c, "AA", &d), IDX_NEXT);
  EXPECT_EQ(d, 1);
}

TEST_F(IdxCursorTest, FindFindsNegativeDataToo) {
  ASSERT_EQ(Insert(c, "A", 5), IDX_OK);
  ASSERT_EQ(Insert(c, "A", -5), IDX_OK);
  int32_t d = 0;
  EXPECT_EQ(Find(c, "A", &d), IDX_FOUND);
  // Data compares as signed, so -5 sorts before 5.
  EXPECT_EQ(d, -5) << "the entry with the lowest data";
}

TEST_F(IdxCursorTest, KeyBetweenLeavesLandsOnTheNextLeaf) {
  FillEven(c, 36);
  ASSERT_EQ(Control(c).levels, 2);
  int32_t left = Control(c).first_leaf;
  std::vector<uint8_t> bytes = Block(c, left);
  IdxBlock leaf(bytes.data(), 512);
  std::string last(reinterpret_cast<const char*>(leaf.key(leaf.key_count() - 1)), 6);
  // Keys are six bytes, so the seven-byte key sorts after the leaf's last key; the cursor must
  // land at index 0 of the next leaf.
  std::string between = last + "5";  // above the leaf's last key, below the next leaf's first
  int32_t d = 0;
  ASSERT_EQ(Find(c, between, &d), IDX_NEXT);
  IdxPosition pos;
  ASSERT_TRUE(engine.PositionOf(c, &pos, nullptr));
  EXPECT_EQ(pos.block, leaf.next_block());
  EXPECT_EQ(pos.index, 0);
}

TEST_F(IdxCursorTest, StepsAtBothEnds) {
  FillEven(c, 40);
  int32_t d = 0;
  ASSERT_EQ(engine.IdxLast(c, &d), IDX_OK);
  EXPECT_EQ(d, 39);
  // Next past the last entry keeps answering IDX_EOF, and the following Prev returns the last
  // entry, 39; the same holds at the front with BOF and First.
  EXPECT_EQ(engine.IdxNext(c, &d), IDX_EOF);
  EXPECT_EQ(engine.IdxNext(c, &d), IDX_EOF);
  EXPECT_EQ(engine.IdxPrev(c, &d), IDX_OK);
  EXPECT_EQ(d, 39);
  ASSERT_EQ(engine.IdxFirst(c, &d), IDX_OK);
  EXPECT_EQ(engine.IdxPrev(c, &d), IDX_BOF);
  EXPECT_EQ(engine.IdxPrev(c, &d), IDX_BOF);
  EXPECT_EQ(engine.IdxNext(c, &d), IDX_OK);
  EXPECT_EQ(d, 0);
  // A full walk across the leaves in both directions.
  for (int i = 1; i < 40; ++i) {
    ASSERT_EQ(engine.IdxNext(c, &d), IDX_OK);
    ASSERT_EQ(d, i);
  }
  for (int i = 38; i >= 0; --i) {
    ASSERT_EQ(engine.IdxPrev(c, &d), IDX_OK);
    ASSERT_EQ(d, i);
  }
}

TEST_F(IdxCursorTest, GetKeyCopiesWhatFits) {
  ASSERT_EQ(Insert(c, "HELLO", 1), IDX_OK);
  int32_t d;
  ASSERT_EQ(engine.IdxFirst(c, &d), IDX_OK);
  char small[4] = {'x', 'x', 'x', 'x'};
  // A buffer of exactly the key's length or less gets the leading bytes with no terminator; a
  // larger one gets the key and one NUL, and the bytes after stay untouched.
  ASSERT_EQ(engine.IdxGetKey(c, small, 4), IDX_OK);
  EXPECT_EQ(std::memcmp(small, "HELL", 4), 0);
  char big[10];
  std::memset(big, 'x', sizeof big);
  ASSERT_EQ(engine.IdxGetKey(c, big, 10), IDX_OK);
  EXPECT_EQ(std::memcmp(big, "HELLO\0xxxx", 10), 0);
  ASSERT_EQ(engine.IdxNext(c, &d), IDX_EOF);
  EXPECT_EQ(engine.IdxGetKey(c, big, 10), IDX_EOF);
}

TEST_F(IdxCursorTest, SavedPositions) {
  int32_t d = 0;
  // Restoring with nothing saved is an error; saving on an empty index stores the before-first
  // state, which restores as IDX_BOF even after entries arrive.
  EXPECT_EQ(engine.IdxRestorePos(c, &d), IDX_ERROR) << "nothing saved";
  ASSERT_EQ(engine.IdxSavePos(c), IDX_OK);
  ASSERT_EQ(Insert(c, "a", 1), IDX_OK);
  ASSERT_EQ(Insert(c, "b", 2), IDX_OK);
  ASSERT_EQ(engine.IdxLast(c, &d), IDX_OK);
  EXPECT_EQ(engine.IdxRestorePos(c, &d), IDX_BOF) << "a saved before-first state";
  ASSERT_EQ(engine.IdxNext(c, &d), IDX_OK);
  ASSERT_EQ(engine.IdxNext(c, &d), IDX_OK);
  ASSERT_EQ(engine.IdxSavePos(c), IDX_OK);  // on b
  // "A" sorts before "a" and "b", so b's index in the leaf grows by one; the restore must still
  // come back to b with data 2, showing it follows the entry.
  ASSERT_EQ(Insert(c, "A", 0), IDX_OK);     // shifts b's index
  ASSERT_EQ(engine.IdxFirst(c, &d), IDX_OK);
  ASSERT_EQ(engine.IdxRestorePos(c, &d), IDX_OK);
  EXPECT_EQ(d, 2);
  EXPECT_EQ(KeyAt(c), "b");
}

TEST_F(IdxCursorTest, DeletingUnderAnotherCursorLeavesItOnTheFollowingEntry) {
  FillEven(c, 36);
  // A second cursor on the same file; the deletes below go through c and must move it.
  IdxCursor* other = engine.IdxOpen("t.ndx", nullptr);
  ASSERT_NE(other, nullptr);
  int32_t d = 0;
  ASSERT_EQ(Find(other, Num(10), &d), IDX_FOUND);
  ASSERT_EQ(Delete(c, Num(10), 5), IDX_OK);
  ASSERT_EQ(engine.IdxCurrent(other, &d), IDX_OK);
  // FillEven pairs key Num(2i) with data i, so deleting Num(10), 5 leaves the other cursor on
  // Num(12), data 6.
  EXPECT_EQ(d, 6);
  // The last entry of the left leaf: the cursor moves to the next leaf's first.
  std::vector<uint8_t> bytes = Block(c, Control(c).first_leaf);
  IdxBlock leaf(bytes.data(), 512);
  int last = leaf.key_count() - 1;
  std::string last_key(reinterpret_cast<const char*>(leaf.key(last)), leaf.key_length(last));
  int32_t last_data = leaf.data(last);
  ASSERT_EQ(Find(other, last_key, &d), IDX_FOUND);
  ASSERT_EQ(Delete(c, last_key, last_data), IDX_OK);
  IdxPosition pos;
  ASSERT_TRUE(engine.PositionOf(other, &pos, nullptr));
  EXPECT_EQ(pos.block, leaf.next_block());
  EXPECT_EQ(pos.index, 0);
  ASSERT_EQ(engine.IdxCurrent(other, &d), IDX_OK);
  EXPECT_EQ(d, last_data + 1);
  // The very last entry: after the last.
  ASSERT_EQ(engine.IdxLast(other, &d), IDX_OK);
  ASSERT_EQ(Delete(c, Num(70), 35), IDX_OK);
  EXPECT_EQ(engine.IdxCurrent(other, &d), IDX_EOF);
  ExpectSound(c);
}

TEST_F(IdxCursorTest, CursorFollowsAnEntryShiftedIntoTheNeighbour) {
  FillEven(c, 36);  // leaves k00000..k00034 and k00036..k00070
  // The odd keys from 1 to 33 fill the left leaf.
  for (int i = 1; i <= 33; i += 2) ASSERT_EQ(Insert(c, Num(i), 100 + i), IDX_OK);  // left leaf full
  IdxCursor* other = engine.IdxOpen("t.ndx", nullptr);
  int32_t d = 0;
  ASSERT_EQ(Find(other, Num(34), &d), IDX_FOUND);  // the left leaf's last entry
  ASSERT_EQ(engine.IdxSavePos(other), IDX_OK);
  // The new key sorts between k00033 and k00034, and making room pushes k00034 into the right
  // leaf; the cursor still reads data 17, steps on to k00036 and restores to k00034.
  ASSERT_EQ(Insert(c, Num(33) + "5", 999), IDX_OK);  // near the end: k00034 moves right
  ASSERT_EQ(engine.IdxCurrent(other, &d), IDX_OK);
  EXPECT_EQ(d, 17);
  EXPECT_EQ(KeyAt(other), Num(34));
  ASSERT_EQ(engine.IdxNext(other, &d), IDX_OK);
  EXPECT_EQ(KeyAt(other), Num(36));
  ASSERT_EQ(engine.IdxRestorePos(other, &d), IDX_OK);
  EXPECT_EQ(KeyAt(other), Num(34));
  ExpectSound(c);
}

TEST_F(IdxCursorTest, UnknownCursorIsRefused) {
  int32_t d;
  IdxCursor* bogus = reinterpret_cast<IdxCursor*>(&d);
  // A pointer the engine did not hand out, and null as well, gets IDX_ERROR for a read, a change
  // and a close.
  EXPECT_EQ(engine.IdxFirst(bogus, &d), IDX_ERROR);
  EXPECT_EQ(engine.IdxInsert(bogus, "a", 1, 1, true), IDX_ERROR);
  EXPECT_EQ(engine.IdxClose(bogus), IDX_ERROR);
  EXPECT_EQ(engine.IdxFirst(nullptr, &d), IDX_ERROR);
}

}  // namespace
}  // namespace ktal::testing
