// Insertion, deletion and replacement: the cases that pin the file format
// (block numbers, shared texts, separators, shifts, the merge threshold).
#include <cstring>
#include <string>

#include "index_fixture.h"

namespace ktal::testing {
namespace {

class IdxModifyTest : public MemIndex {
 protected:
  void SetUp() override { c = Create(); }
  IdxBlock Leaf(std::vector<uint8_t>& bytes) { return IdxBlock(bytes.data(), 512); }
  IdxCursor* c = nullptr;
};

TEST_F(IdxModifyTest, OnlyPairGoesAndBlockOneComesBack) {
  ASSERT_EQ(Insert(c, "only", 9), IDX_OK);
  EXPECT_EQ(Control(c).root, 1);
  ASSERT_EQ(Delete(c, "only", 9), IDX_OK);
  EXPECT_EQ(Control(c).root, 0);
  EXPECT_EQ(Control(c).levels, 0);
  EXPECT_EQ(Delete(c, "only", 9), IDX_ERROR) << "not present";
  ASSERT_EQ(Insert(c, "again", 1), IDX_OK);
  EXPECT_EQ(Control(c).root, 1);
  EXPECT_EQ(Control(c).high_block, 1);
}

TEST_F(IdxModifyTest, SamePairTwiceAndDuplicateKeys) {
  ASSERT_EQ(Insert(c, "Smith", 1), IDX_OK);
  EXPECT_EQ(Insert(c, "Smith", 1), IDX_ERROR);
  EXPECT_EQ(Insert(c, "SMITH", 2, false), IDX_ERROR) << "equal key, duplicates not allowed";
  std::vector<uint8_t> before = Block(c, 1);
  ASSERT_EQ(Insert(c, "SMITH", 2, true), IDX_OK);
  std::vector<uint8_t> after = Block(c, 1);
  IdxBlock b0 = Leaf(before), b1 = Leaf(after);
  EXPECT_EQ(b1.key_start(), b0.key_start()) << "the text is shared";
  EXPECT_EQ(IdxUsedBytes(b1) - IdxUsedBytes(b0), 8) << "a duplicate costs its slot";
  EXPECT_EQ(b1.key_offset(0), b1.key_offset(1));
  ExpectSound(c);
}

TEST_F(IdxModifyTest, KeyLengthLimit) {
  EXPECT_EQ(engine.MaxKeyLength(c), 484);
  EXPECT_EQ(Insert(c, std::string(485, 'x'), 1), IDX_ERROR);
  ASSERT_EQ(Insert(c, std::string(484, 'x'), 1), IDX_OK);
  ASSERT_EQ(Insert(c, std::string(484, 'y'), 1), IDX_OK);
  ASSERT_EQ(Insert(c, std::string(484, 'w'), 1), IDX_OK);
  ASSERT_EQ(Insert(c, "", 1), IDX_OK);
  ExpectSound(c);
}

TEST_F(IdxModifyTest, FullLeafOf6ByteKeysSplitsUnderANewRoot) {
  FillEven(c, 35);
  EXPECT_EQ(Control(c).levels, 1);
  std::vector<uint8_t> full = Block(c, 1);
  EXPECT_EQ(IdxUsedBytes(Leaf(full)), 16 + 35 * 14);
  ASSERT_EQ(Insert(c, Num(70), 35), IDX_OK);
  IdxControlBlock ctl = Control(c);
  EXPECT_EQ(ctl.levels, 2);
  EXPECT_EQ(ctl.high_block, 3);
  EXPECT_EQ(ctl.root, 3);
  EXPECT_EQ(ctl.first_leaf, 1);
  EXPECT_EQ(ctl.last_leaf, 2);
  std::vector<uint8_t> root = Block(c, 3), right = Block(c, 2);
  IdxBlock r = Leaf(root), rl = Leaf(right);
  ASSERT_EQ(r.key_count(), 1);
  EXPECT_EQ(r.first_child(), 1);
  EXPECT_EQ(r.child(0), 2);
  ASSERT_EQ(r.key_length(0), rl.key_length(0));
  EXPECT_EQ(std::memcmp(r.key(0), rl.key(0), 6), 0) << "separator = right leaf's first pair";
  EXPECT_EQ(r.data(0), rl.data(0));
  ExpectSound(c);
}

TEST_F(IdxModifyTest, FullLeafShiftsIntoItsNeighbourWithoutANewBlock) {
  FillEven(c, 36);
  for (int i = 1; i <= 33; i += 2) ASSERT_EQ(Insert(c, Num(i), 100 + i), IDX_OK);
  std::vector<uint8_t> left = Block(c, 1);
  ASSERT_LT(IdxFreeBytes(Leaf(left)), 15) << "the left leaf is full";
  int32_t high = Control(c).high_block;
  ASSERT_EQ(Insert(c, Num(33) + "5", 999), IDX_OK);
  EXPECT_EQ(Control(c).high_block, high) << "no block allocated";
  std::vector<uint8_t> right = Block(c, 2), root = Block(c, 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Leaf(right).key(0)), 6), Num(34));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Leaf(root).key(0)), 6), Num(34))
      << "the separator follows the right leaf's new first pair";
  ExpectSound(c);
}

TEST_F(IdxModifyTest, MergeThresholdIs372Bytes) {
  EXPECT_EQ((3 * 512 - 48) / 4, 372);
  FillEven(c, 36);  // two leaves of 18 entries (16 + 18 x 14 = 268 bytes each)
  // Deleting from the right leaf's end: both together stay at 380 bytes (26
  // entries) or more until 25 entries remain, which is 366 bytes.
  for (int i = 35; i >= 26; --i) {
    ASSERT_EQ(Delete(c, Num(2 * i), i), IDX_OK);
    ASSERT_EQ(Control(c).levels, 2) << "still two leaves with " << i << " entries";
  }
  ASSERT_EQ(Delete(c, Num(50), 25), IDX_OK);
  IdxControlBlock ctl = Control(c);
  EXPECT_EQ(ctl.levels, 1) << "merged at 366 bytes and the root collapsed";
  EXPECT_EQ(ctl.root, 1);
  EXPECT_EQ(ctl.first_leaf, 1);
  EXPECT_EQ(ctl.last_leaf, 1);
  std::vector<uint8_t> leaf = Block(c, 1);
  EXPECT_EQ(Leaf(leaf).key_count(), 25);
  EXPECT_EQ(IdxUsedBytes(Leaf(leaf)), 366);
  IdxCheckResult r = IdxCheck(engine, c);
  EXPECT_EQ(r.free_blocks, 2) << "the right leaf and the old root";
  ExpectSound(c);
}

TEST_F(IdxModifyTest, FirstChildTakesInItsRightNeighbourBelow372) {
  FillEven(c, 36);
  // From the left leaf's start: 8 + 18 entries are 380 bytes together, no merge.
  for (int i = 0; i < 10; ++i) ASSERT_EQ(Delete(c, Num(2 * i), i), IDX_OK);
  EXPECT_EQ(Control(c).levels, 2);
  ExpectSound(c);
  ASSERT_EQ(Delete(c, Num(20), 10), IDX_OK);  // 7 + 18: 366 bytes
  EXPECT_EQ(Control(c).levels, 1);
  EXPECT_EQ(Control(c).root, 1);
  ExpectSound(c);
}

TEST_F(IdxModifyTest, DeletingALeafsFirstPairRenewsItsSeparator) {
  FillEven(c, 36);
  ASSERT_EQ(Delete(c, Num(36), 18), IDX_OK);  // the right leaf's first pair
  std::vector<uint8_t> root = Block(c, Control(c).root);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Leaf(root).key(0)), 6), Num(38));
  ExpectSound(c);
}

TEST_F(IdxModifyTest, NoDuplicateKeyAcrossALeafBoundary) {
  FillEven(c, 36);
  // k00036 is the right leaf's first entry; (k00036, 1) belongs at the end of
  // the left leaf, next to it only across the boundary.
  EXPECT_EQ(Insert(c, Num(36), 1, false), IDX_ERROR);
  EXPECT_EQ(Insert(c, Num(36), 1, true), IDX_OK);
  ExpectSound(c);
}

TEST_F(IdxModifyTest, ReplaceChangesOnePairIntoAnother) {
  ASSERT_EQ(Insert(c, "old", 1), IDX_OK);
  ASSERT_EQ(Insert(c, "new", 1), IDX_OK);
  EXPECT_EQ(engine.IdxReplace(c, "old", 3, 1, "new", 3, 1, true), IDX_ERROR)
      << "the new pair exists";
  int32_t d = 0;
  EXPECT_EQ(Find(c, "old", &d), IDX_FOUND) << "the old pair stays";
  EXPECT_EQ(engine.IdxReplace(c, "gone", 4, 1, "fresh", 5, 1, true), IDX_ERROR);
  EXPECT_EQ(engine.IdxReplace(c, "old", 3, 1, "NEW", 3, 2, false), IDX_ERROR)
      << "an equal key, duplicates not allowed";
  ASSERT_EQ(engine.IdxReplace(c, "old", 3, 1, "older", 5, 7, false), IDX_OK);
  EXPECT_EQ(Find(c, "old", &d), IDX_NEXT);
  EXPECT_EQ(Find(c, "older", &d), IDX_FOUND);
  EXPECT_EQ(d, 7);
  // The same key with new data, duplicates not allowed: the old pair is not
  // counted as a duplicate of the new one.
  ASSERT_EQ(engine.IdxReplace(c, "older", 5, 7, "older", 5, 8, false), IDX_OK);
  EXPECT_EQ(Find(c, "older", &d), IDX_FOUND);
  EXPECT_EQ(d, 8);
  ExpectSound(c);
}

// The old pair alone in its leaf, the new one going to the end of the leaf
// before it, another pair with the key starting the leaf after: the refusal
// must come before the old pair is deleted, not after.
TEST_F(IdxModifyTest, RefusedReplaceAcrossALoneLeafLeavesEverything) {
  std::string a = "a" + std::string(400, 'x');
  std::string b = "b" + std::string(400, 'x');
  std::string z = "z" + std::string(400, 'x');
  for (const std::string& k : {a, b}) ASSERT_EQ(Insert(c, k, 1), IDX_OK);
  ASSERT_EQ(Insert(c, "m", -4), IDX_OK);
  ASSERT_EQ(Insert(c, "m", 10), IDX_OK);
  ASSERT_EQ(Insert(c, z, 1), IDX_OK);
  ASSERT_EQ(Delete(c, b, 1), IDX_OK);
  // The layout the case needs: (m, -4) alone in the leaf after a's.
  int32_t d = 0;
  IdxPosition at_a, at_old, at_other;
  ASSERT_EQ(engine.IdxFirst(c, &d), IDX_OK);
  engine.PositionOf(c, &at_a, nullptr);
  ASSERT_EQ(engine.IdxNext(c, &d), IDX_OK);
  engine.PositionOf(c, &at_old, nullptr);
  ASSERT_EQ(engine.IdxNext(c, &d), IDX_OK);
  engine.PositionOf(c, &at_other, nullptr);
  ASSERT_EQ(d, 10);
  ASSERT_NE(at_a.block, at_old.block);
  ASSERT_NE(at_old.block, at_other.block);
  ASSERT_EQ(at_other.index, 0);

  EXPECT_EQ(engine.IdxReplace(c, "m", 1, -4, "m", 1, -7, false), IDX_ERROR);
  d = 0;
  EXPECT_EQ(Find(c, "m", &d), IDX_FOUND);
  EXPECT_EQ(d, -4) << "the old pair is still there";
  EXPECT_EQ(IdxCheck(engine, c).entries, 4);
  ExpectSound(c);
  // Allowed with duplicates.
  EXPECT_EQ(engine.IdxReplace(c, "m", 1, -4, "m", 1, -7, true), IDX_OK);
  EXPECT_EQ(Find(c, "m", &d), IDX_FOUND);
  EXPECT_EQ(d, -7);
  ExpectSound(c);
}

TEST_F(IdxModifyTest, ManyDuplicatesOfOneKeySpanLeaves) {
  for (int i = 0; i < 500; ++i) ASSERT_EQ(Insert(c, "same key", i * 3 % 500), IDX_OK);
  int32_t d = -1;
  ASSERT_EQ(Find(c, "same key", &d), IDX_FOUND);
  EXPECT_EQ(d, 0);
  for (int i = 1; i < 500; ++i) {
    ASSERT_EQ(engine.IdxNext(c, &d), IDX_OK);
    ASSERT_EQ(d, i);
  }
  ExpectSound(c);
  for (int i = 0; i < 500; i += 2) ASSERT_EQ(Delete(c, "SAME KEY", i), IDX_OK);
  ExpectSound(c);
}

}  // namespace
}  // namespace ktal::testing
