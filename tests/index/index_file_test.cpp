// The engine's set-up, the control block and the block files: exact bytes of
// a new file, the pool's sizes, shared file records, allocation from the free list.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <random>
#include <string>

#include "index_fixture.h"

namespace ktal::testing {
namespace {

// Each field gets a distinct byte pattern, so any byte in the encoding shows which field and which
// position it came from. For example, block_size 0x0200 becomes 0x00, 0x02 at offsets 0 and 1, and
// root 0x04030201 becomes 1, 2, 3, 4 at offsets 2 to 5. Parity ends the 26 bytes at offsets 24 and
// 25.
TEST(IdxControlBlockTest, EncodesLittleEndianFieldsAtTheirOffsets) {
  IdxControlBlock c;
  c.block_size = 0x0200;
  c.root = 0x04030201;
  c.high_block = 0x08070605;
  c.first_leaf = 0x0C0B0A09;
  c.last_leaf = 0x100F0E0D;
  c.free_head = 0x14131211;
  c.levels = 0x1615;
  c.parity = 0x1817;
  uint8_t b[kIdxControlSize];
  c.Encode(b);
  const uint8_t want[kIdxControlSize] = {0x00, 0x02, 1,    2,    3,    4,    5,    6,    7,
                                         8,    9,    10,   11,   12,   13,   14,   15,   16,
                                         0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18};
  EXPECT_EQ(std::memcmp(b, want, sizeof want), 0);
  // Decoding the encoded bytes must give back every field unchanged.
  EXPECT_EQ(IdxControlBlock::Decode(b), c);
}

TEST(IdxCompareTest, DefaultFoldsLettersAndOrdersShorterFirst) {
  struct Case {
    const char* a;
    const char* b;
    int want;
  } cases[] = {
      {"abc", "ABC", 0}, {"abc", "abd", -1}, {"b", "A", 1},   {"ab", "abc", -1},
      {"", "", 0},       {"", "a", -1},      {"[", "a", -1},  // '[' (0x5B) is below 'a', not 'A'
      {"\xE9", "z", 1},  // bytes compare unsigned
  };
  // Results are checked as exactly -1, 0 or 1, so the compare must return a sign and not a byte
  // difference.
  for (const Case& c : cases) {
    int got = IdxDefaultCompare(reinterpret_cast<const uint8_t*>(c.a), std::strlen(c.a),
                                reinterpret_cast<const uint8_t*>(c.b), std::strlen(c.b));
    EXPECT_EQ(got, c.want) << c.a << " vs " << c.b;
  }
}

// The default compare against a plain byte-by-byte reading of its rule, on
// random keys that share long prefixes and differ in letter case.
TEST(IdxCompareTest, DefaultMatchesTheByteRuleOnRandomKeys) {
  // Only 'A'..'Z' are folded, by adding 32. Bytes are compared up to the shorter length, and if
  // all of them match, the shorter key comes first.
  auto reference = [](const std::string& a, const std::string& b) {
    auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
      int x = fold(static_cast<unsigned char>(a[i])), y = fold(static_cast<unsigned char>(b[i]));
      if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
  };
  // The fixed seed makes every round repeatable, and a failure prints its round number.
  std::mt19937 rng(7);
  // Besides letters, the bytes just beyond each letter range ('@', '[', '`', '{'), NUL, 0x7F and
  // 0xE9 test where folding must stop.
  static const char kBytes[] = "aAbBzZ[`{\x00\xE9\x7F@";
  // Building from an explicit length keeps the embedded NUL and drops only the terminator.
  const std::string alphabet(kBytes, sizeof kBytes - 1);
  for (int round = 0; round < 20000; ++round) {
    std::string a;
    int len = static_cast<int>(rng() % 40);
    for (int i = 0; i < len; ++i) a += alphabet[rng() % alphabet.size()];
    // b starts as a prefix of a, of length 0 up to all of a, so most pairs share a prefix before
    // they differ.
    std::string b = a.substr(0, rng() % (a.size() + 1));
    // Flip the case of some letters of the shared part, then go on at random.
    for (char& c : b) {
      // XOR with 0x20 flips an ASCII letter's case. The unsigned cast keeps bytes above 0x7F valid
      // for isalpha.
      if (rng() % 4 == 0 && std::isalpha(static_cast<unsigned char>(c))) c ^= 0x20;
    }
    int more = static_cast<int>(rng() % 12);
    for (int i = 0; i < more; ++i) b += alphabet[rng() % alphabet.size()];
    // Lengths are passed explicitly because the keys may contain NUL bytes.
    int got = IdxDefaultCompare(reinterpret_cast<const uint8_t*>(a.data()), static_cast<int>(a.size()),
                                reinterpret_cast<const uint8_t*>(b.data()), static_cast<int>(b.size()));
    ASSERT_EQ(got, reference(a, b)) << round;
  }
}

using IdxFileTest = MemIndex;

// A count of 0 gives 5 buffers, counts below 4 (2 and -3) are raised to 4, and sizes of 0 or below
// 512 become 512. A fresh engine per case lets the refused re-init and the double term be checked
// each time.
TEST_F(IdxFileTest, InitAppliesThePoolRules) {
  struct Case {
    int count, size, want_count, want_size;
  } cases[] = {{0, 0, 5, 512}, {2, 10, 4, 512}, {-3, 25, 4, 512}, {7, 1024, 7, 1024}};
  for (const Case& c : cases) {
    IdxEngine e(files);
    ASSERT_EQ(e.IdxInit(c.count, c.size), IDX_OK);
    EXPECT_EQ(e.BufferCount(), c.want_count);
    EXPECT_EQ(e.BufferSize(), c.want_size);
    EXPECT_EQ(e.IdxInit(0, 0), IDX_ERROR) << "a second init is refused";
    EXPECT_EQ(e.IdxTerm(), IDX_OK);
    EXPECT_FALSE(e.Initialised());
    EXPECT_EQ(e.IdxTerm(), IDX_ERROR) << "term when not initialised";
  }
}

// The fixture's engine has not been initialised, and Create() would initialise it, so the engine
// is called directly.
TEST_F(IdxFileTest, NothingOpensBeforeInit) {
  EXPECT_EQ(engine.IdxCreate("t.ndx", nullptr, 0), nullptr);
  EXPECT_EQ(engine.IdxOpen("t.ndx", nullptr), nullptr);
}

// With the default 512-byte blocks, the new file is only block 0. Root, leaves, free head and
// levels are all zero, and only the block size and the parity are set.
TEST_F(IdxFileTest, CreateWritesAControlBlockOf512Bytes) {
  IdxCursor* c = Create();
  ASSERT_NE(c, nullptr);
  const std::vector<uint8_t>& f = File();
  ASSERT_EQ(f.size(), 512u);
  EXPECT_EQ(f[0], 0x00);
  EXPECT_EQ(f[1], 0x02);
  EXPECT_EQ(GetU16(&f[24]), 512) << "Parity of an empty index is the block size";
  for (size_t i = 2; i < 512; ++i) {
    if (i != 24 && i != 25) {
      ASSERT_EQ(f[i], 0) << "byte " << i;
    }
  }
  EXPECT_EQ(engine.OpenCountOf(c), 1);
}

// A requested size of 20 is raised to 38, and the file is one control block of that size. A size
// of 1024 cannot fit the 512-byte buffers.
TEST_F(IdxFileTest, CreateAppliesTheBlockSizeRules) {
  StartEngine(0, 0);
  IdxCursor* small = engine.IdxCreate("s.ndx", nullptr, 20);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(Control(small).block_size, 38);
  EXPECT_EQ(files.Bytes("s.ndx").size(), 38u);
  EXPECT_EQ(engine.IdxCreate("b.ndx", nullptr, 1024), nullptr) << "larger than the buffers";
  EXPECT_EQ(engine.IdxCreate("s.ndx", nullptr, 0), nullptr) << "the file is open";
}

// Flipping the low bit of the parity makes it disagree with the block. The failed open must leave
// no file record, cursor or pinned buffer.
TEST_F(IdxFileTest, OpenWithBadParityFailsAndLeavesTheListsAlone) {
  IdxCursor* c = Create();
  ASSERT_EQ(engine.IdxClose(c), IDX_OK);
  File()[24] ^= 1;
  int files_before = engine.OpenFiles(), cursors_before = engine.OpenCursors();
  EXPECT_EQ(engine.IdxOpen("t.ndx", nullptr), nullptr);
  EXPECT_EQ(engine.OpenFiles(), files_before);
  EXPECT_EQ(engine.OpenCursors(), cursors_before);
  EXPECT_EQ(engine.PinnedBuffers(), 0);
}

// A second engine with 1024-byte buffers writes the file, so the fixture engine, with 512-byte
// buffers, cannot hold its blocks.
TEST_F(IdxFileTest, OpenOfBlocksLargerThanTheBuffersFails) {
  IdxEngine big(files);
  ASSERT_EQ(big.IdxInit(0, 1024), IDX_OK);
  IdxCursor* c = big.IdxCreate("k.ndx", nullptr, 1024);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(big.IdxClose(c), IDX_OK);
  StartEngine(0, 0);
  EXPECT_EQ(engine.IdxOpen("k.ndx", nullptr), nullptr);
  EXPECT_EQ(engine.OpenFiles(), 0);
}

// Both cursors share one file record and its buffers, so b sees a's insertion before anything is
// flushed. Closing a lowers the open count without disturbing b.
TEST_F(IdxFileTest, TwoOpensOfOneNameShareTheFile) {
  IdxCursor* a = Create();
  ASSERT_EQ(Insert(a, "x", 1), IDX_OK);
  IdxCursor* b = engine.IdxOpen("t.ndx", nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(engine.OpenFiles(), 1);
  EXPECT_EQ(engine.OpenCountOf(a), 2);
  int32_t d = 0;
  EXPECT_EQ(engine.IdxFirst(b, &d), IDX_OK) << "b sees a's unflushed insertion";
  EXPECT_EQ(d, 1);
  ASSERT_EQ(engine.IdxClose(a), IDX_OK);
  EXPECT_EQ(engine.IdxFirst(b, &d), IDX_OK);
  EXPECT_EQ(engine.IdxFirst(a, &d), IDX_ERROR) << "a closed cursor is refused";
  ASSERT_EQ(engine.IdxClose(b), IDX_OK);
  EXPECT_EQ(engine.OpenFiles(), 0);
  EXPECT_EQ(engine.IdxOpen("T.NDX", nullptr), nullptr) << "names are compared exactly";
}

// Offset 2 holds root. After close, the file is 1024 bytes: block 0 plus leaf 1. first_child -1
// marks a leaf, and keys are packed from the block's end, so the 3-byte key starts at 512 - 3 =
// 509.
TEST_F(IdxFileTest, FirstInsertionShowsInTheControlBlockAfterClose) {
  ASSERT_TRUE(engine.SetJournal(false));  // the format's own rule: written at the flush
  IdxCursor* c = Create();
  ASSERT_EQ(Insert(c, "key", 42), IDX_OK);
  EXPECT_EQ(GetI32(&File()[2]), 0) << "the disk copy stays stale until the flush";
  ASSERT_EQ(engine.IdxClose(c), IDX_OK);
  IdxControlBlock ctl = IdxControlBlock::Decode(File().data());
  EXPECT_EQ(ctl.root, 1);
  EXPECT_EQ(ctl.first_leaf, 1);
  EXPECT_EQ(ctl.last_leaf, 1);
  EXPECT_EQ(ctl.high_block, 1);
  EXPECT_EQ(ctl.levels, 1);
  EXPECT_EQ(ctl.free_head, 0);
  EXPECT_EQ(ctl.parity, IdxParityOf(File().data()));
  ASSERT_EQ(File().size(), 1024u);
  IdxBlock leaf = ViewBlock(File(), 1);
  EXPECT_EQ(leaf.first_child(), -1);
  EXPECT_EQ(leaf.key_count(), 1);
  EXPECT_EQ(leaf.key_start(), 512 - 3);
  EXPECT_EQ(leaf.key_offset(0), 509);
  EXPECT_EQ(leaf.key_length(0), 3);
  EXPECT_EQ(leaf.data(0), 42);
  EXPECT_EQ(std::memcmp(leaf.key(0), "key", 3), 0);
}

// Emptying the tree clears root and levels and pushes block 1 onto the free list, while high_block
// stays 1. The next insertion pops block 1 instead of allocating block 2.
TEST_F(IdxFileTest, FreedBlockIsReusedWithoutGrowingTheFile) {
  IdxCursor* c = Create();
  ASSERT_EQ(Insert(c, "a", 1), IDX_OK);
  ASSERT_EQ(Delete(c, "a", 1), IDX_OK);
  IdxControlBlock ctl = Control(c);
  EXPECT_EQ(ctl.root, 0);
  EXPECT_EQ(ctl.levels, 0);
  EXPECT_EQ(ctl.first_leaf, 0);
  EXPECT_EQ(ctl.free_head, 1);
  EXPECT_EQ(ctl.high_block, 1);
  std::vector<uint8_t> freed = Block(c, 1);
  EXPECT_EQ(GetI32(freed.data()), 0) << "FirstChild 0 marks a free block";
  EXPECT_EQ(GetI32(freed.data() + 4), 0) << "next free block: none";
  ASSERT_EQ(Insert(c, "b", 2), IDX_OK);
  ctl = Control(c);
  EXPECT_EQ(ctl.root, 1) << "block 1 comes back from the free list";
  EXPECT_EQ(ctl.high_block, 1);
  EXPECT_EQ(ctl.free_head, 0);
  ExpectSound(c);
}

// An insertion leaves dirty blocks here, and term must close the cursor and write them, so the
// file shows root 1 and a leaf with one key.
TEST_F(IdxFileTest, TermClosesCursorsAndWritesDirtyBlocks) {
  ASSERT_TRUE(engine.SetJournal(false));  // with it, no block stays dirty after a change
  IdxCursor* c = Create();
  ASSERT_EQ(Insert(c, "a", 1), IDX_OK);
  EXPECT_GT(engine.DirtyBuffers(), 0);
  ASSERT_EQ(engine.IdxTerm(), IDX_OK);
  EXPECT_EQ(engine.OpenCursors(), 0);
  EXPECT_EQ(IdxControlBlock::Decode(File().data()).root, 1);
  EXPECT_EQ(ViewBlock(File(), 1).key_count(), 1);
}

TEST_F(IdxFileTest, RealFilesRoundTrip) {
  std::string path = ::testing::TempDir() + "idx_real_test.ndx";
  IdxEngine real;
  ASSERT_EQ(real.IdxInit(0, 0), IDX_OK);
  IdxCursor* c = real.IdxCreate(path, nullptr, 0);
  ASSERT_NE(c, nullptr);
  for (int i = 0; i < 300; ++i) {
    // 7919 mod 1000 is 919, which is coprime to 1000, so i from 0 to 299 gives 300 distinct keys
    // in scrambled order. For example, i=1 gives "name 919" and i=2 gives "name 838", so insertion
    // without duplicates succeeds.
    std::string k = "name " + std::to_string(i * 7919 % 1000);
    ASSERT_EQ(real.IdxInsert(c, k.data(), static_cast<int>(k.size()), i, false), IDX_OK);
  }
  ASSERT_EQ(real.IdxClose(c), IDX_OK);
  // The check reopens the file from its path, apart from the engine that wrote it.
  IdxCheckResult r = IdxCheckFile(path, nullptr);
  EXPECT_TRUE(r.ok) << (r.messages.empty() ? "" : r.messages.front());
  EXPECT_EQ(r.entries, 300);
  EXPECT_EQ(r.stale_separators, 0);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace ktal::testing
