// Damaged files and failing storage: operations answer IDX_ERROR, never crash,
// and release every block they pinned.
#include <cstring>

#include "index_fixture.h"

namespace ktal::testing {
namespace {

// A closed two-level index (root 3 over leaves 1 and 2) to damage.
class IdxDamageTest : public MemIndex {
 protected:
  void SetUp() override {
    IdxCursor* c = Create();
    FillEven(c, 36);
    ASSERT_EQ(engine.IdxClose(c), IDX_OK);
  }
  IdxBlock BlockOnDisk(int32_t n) { return ViewBlock(File(), n); }
  void Reparity() { PutU16(&File()[24], IdxParityOf(File().data())); }

  // Every operation on the damaged index fails cleanly or works; none crashes,
  // none leaves a pin.
  void ExpectCleanFailures() {
    IdxCursor* c = engine.IdxOpen("t.ndx", nullptr);
    ASSERT_NE(c, nullptr);
    int32_t d = 0;
    int errors = 0;
    auto note = [&](int r) {
      if (r == IDX_ERROR) ++errors;
      EXPECT_EQ(engine.PinnedBuffers(), 0);
    };
    note(Find(c, Num(40), &d));
    note(Find(c, Num(2), &d));
    note(engine.IdxFirst(c, &d));
    for (int i = 0; i < 40; ++i) note(engine.IdxNext(c, &d));
    note(engine.IdxLast(c, &d));
    for (int i = 0; i < 40; ++i) note(engine.IdxPrev(c, &d));
    note(Insert(c, Num(41), 1));
    note(Insert(c, Num(3), 1));
    note(Delete(c, Num(40), 20));
    note(Delete(c, Num(2), 1));
    note(engine.IdxReplace(c, Num(4).data(), 6, 2, "zz", 2, 2, true));
    EXPECT_GT(errors, 0);
    EXPECT_FALSE(IdxCheck(engine, c).ok);
    engine.IdxClose(c);
    EXPECT_EQ(engine.PinnedBuffers(), 0);
  }
};

TEST_F(IdxDamageTest, BadParityRefusesTheOpen) {
  File()[6] ^= 0x40;  // HighBlock changed, Parity not
  EXPECT_EQ(engine.IdxOpen("t.ndx", nullptr), nullptr);
  EXPECT_EQ(engine.PinnedBuffers(), 0);
}

TEST_F(IdxDamageTest, FreeBlockWhereAChildIsExpected) {
  BlockOnDisk(2).set_first_child(0);  // the right leaf now looks free
  ExpectCleanFailures();
}

TEST_F(IdxDamageTest, ChildNumberOutOfRange) {
  BlockOnDisk(3).set_child(0, 77);
  ExpectCleanFailures();
}

TEST_F(IdxDamageTest, KeyCountOutOfRange) {
  BlockOnDisk(2).set_key_count(200);
  ExpectCleanFailures();
}

TEST_F(IdxDamageTest, KeyTextOutsideTheBlock) {
  BlockOnDisk(1).set_key_offset(5, 510);
  ExpectCleanFailures();
}

TEST_F(IdxDamageTest, CycleInTheTree) {
  BlockOnDisk(3).set_child(0, 3);  // the root is its own child
  ExpectCleanFailures();
}

TEST_F(IdxDamageTest, ShortFile) {
  File().resize(512 * 2 + 100);  // block 2 is cut short, block 3 is missing
  ExpectCleanFailures();
}

TEST_F(IdxDamageTest, FreeListPointingAtALiveBlockIsNotReused) {
  IdxControlBlock ctl = IdxControlBlock::Decode(File().data());
  ctl.free_head = 1;  // a leaf
  ctl.parity = ctl.ComputeParity();
  ctl.Encode(File().data());
  IdxCursor* c = engine.IdxOpen("t.ndx", nullptr);
  ASSERT_NE(c, nullptr);
  // Filling the left leaf until it must split needs a block: refused.
  int r = IDX_OK;
  for (int i = 1; i < 80 && r == IDX_OK; i += 2) r = Insert(c, Num(i), 100 + i);
  EXPECT_EQ(r, IDX_ERROR);
  EXPECT_EQ(engine.PinnedBuffers(), 0);
  int32_t d;
  EXPECT_EQ(Find(c, Num(0), &d), IDX_FOUND) << "block 1 was not overwritten";
}

TEST_F(IdxDamageTest, CheckerNamesTheFault) {
  BlockOnDisk(3).set_data(0, 999);  // separator above the right leaf's first pair
  Reparity();
  IdxCursor* c = engine.IdxOpen("t.ndx", nullptr);
  IdxCheckResult r = IdxCheck(engine, c);
  ASSERT_FALSE(r.ok);
  std::string all;
  for (const std::string& m : r.messages) all += m + "\n";
  EXPECT_NE(all.find("block 2 entry 0: (\"k00036\", 18) is below its separator"), std::string::npos)
      << all;
  EXPECT_NE(all.find("block 3 entry 0: separator"), std::string::npos) << all;
}

TEST_F(IdxDamageTest, CheckerReportsStaleSeparatorsAsNotes) {
  BlockOnDisk(3).set_data(0, 17);  // below the right leaf's first pair (k00036, 18)
  IdxCursor* c = engine.IdxOpen("t.ndx", nullptr);
  IdxCheckResult r = IdxCheck(engine, c);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.stale_separators, 1);
  // Such files work: searches find everything, changes keep them sound.
  int32_t d;
  EXPECT_EQ(Find(c, Num(36), &d), IDX_FOUND);
  ASSERT_EQ(Insert(c, Num(35), 99), IDX_OK);
  EXPECT_TRUE(IdxCheck(engine, c).ok);
}

// ---- Failing storage -------------------------------------------------------------

class IdxFaultTest : public ::testing::Test {
 protected:
  MemoryBlockFileSystem mem;
  FaultyBlockFileSystem faulty{mem};
  IdxEngine engine{faulty};
};

TEST_F(IdxFaultTest, FailedFlushKeepsTheCursorOpenAndTermGivesUp) {
  ASSERT_EQ(engine.IdxInit(0, 0), IDX_OK);
  IdxCursor* c = engine.IdxCreate("f.ndx", nullptr, 0);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(engine.IdxInsert(c, "a", 1, 1, true), IDX_OK);
  faulty.fail_all_writes = true;
  EXPECT_EQ(engine.IdxClose(c), IDX_ERROR);
  EXPECT_TRUE(engine.IsOpen(c));
  EXPECT_EQ(engine.IdxTerm(), IDX_ERROR);
  EXPECT_FALSE(engine.Initialised());
  EXPECT_EQ(engine.OpenCursors(), 0);
}

TEST_F(IdxFaultTest, FailedWritesAndReadsGiveErrorsAndNoPins) {
  ASSERT_EQ(engine.IdxInit(4, 0), IDX_OK);
  IdxCursor* c = engine.IdxCreate("f.ndx", nullptr, 0);
  ASSERT_NE(c, nullptr);
  // Fail the n-th write or read for a growing n while inserting, until a run
  // gets through; every failure must be clean.
  int failures = 0;
  for (int n = 0; n < 200; ++n) {
    faulty.fail_write_countdown = n % 2 ? n : -1;
    faulty.fail_read_countdown = n % 2 ? -1 : n;
    for (int i = 0; i < 20; ++i) {
      std::string k = Num((n * 37 + i * 11) % 1000) + std::string(40, 'x');
      int r = engine.IdxInsert(c, k.data(), static_cast<int>(k.size()), n, true);
      if (r == IDX_ERROR) ++failures;
      ASSERT_EQ(engine.PinnedBuffers(), 0);
    }
    int32_t d;
    engine.IdxFirst(c, &d);
    ASSERT_EQ(engine.PinnedBuffers(), 0);
  }
  faulty.fail_write_countdown = faulty.fail_read_countdown = -1;
  EXPECT_GT(failures, 0);
}

TEST_F(IdxFaultTest, OpenFailsWhenBlockZeroCannotBeRead) {
  ASSERT_EQ(engine.IdxInit(0, 0), IDX_OK);
  IdxCursor* c = engine.IdxCreate("f.ndx", nullptr, 0);
  ASSERT_EQ(engine.IdxClose(c), IDX_OK);
  faulty.fail_read_block = 0;
  EXPECT_EQ(engine.IdxOpen("f.ndx", nullptr), nullptr);
  EXPECT_EQ(engine.OpenFiles(), 0);
  faulty.fail_read_block = -1;
  EXPECT_NE(engine.IdxOpen("f.ndx", nullptr), nullptr);
}

}  // namespace
}  // namespace ktal::testing
