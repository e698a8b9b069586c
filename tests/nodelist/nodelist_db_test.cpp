/*
 * Tests NodelistDb over an in-memory file system. Records go to nodex.dat, the address index is
 * nodex.ndx and the operator index is sysop.ndx. Each fixture creates the files with NlCreate and
 * opens them before the test. A record's offset is DataLength just before NlAppend. Open, append
 * and read return 1 or -1. Finds return 2 on an exact key, 3 when the cursor rests on the next or
 * last entry, and -1 when the index is absent. NlSync moves one cursor onto the record the other
 * cursor is on.
 */
#include "nodelist/nodelist_db.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "index/block_file.h"
#include "index/check.h"
#include "index/index.h"

namespace ktal {
namespace {

constexpr char kDir[] = "/nl";

// Builds a plain node record with hub_node 0, no flags and baud code 32.
NodeImage Node(int16_t zone, int16_t net, int16_t node, const char* system, const char* sysop,
               const char* locale = "Stockholm", const char* phone = "46-8-555-0100") {
  NodeImage m;
  m.zone = zone;
  m.net = net;
  m.node = node;
  SetField(m.system, system);
  SetField(m.sysop, sysop);
  SetField(m.locale, locale);
  SetField(m.phone, phone);
  m.baud_code = 32;
  return m;
}

// A point is its node's record with kNodePoint set and the point number in hub_node.
NodeImage Point(int16_t zone, int16_t net, int16_t node, int16_t point, const char* sysop) {
  NodeImage m = Node(zone, net, node, "Point system", sysop);
  m.hub_node = point;
  m.node_flags = kNodePoint;
  return m;
}

class NodelistDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    paths_ = NodelistPathsIn(kDir);
    ASSERT_EQ(NlCreate(engine_, fs_, paths_), 1);
    ASSERT_EQ(db_.NlOpen(kDir), 1);
  }

  // Records are appended at the end of nodex.dat, so the offset is the data length taken before
  // the append.
  int32_t Append(NodeImage m) {
    const int32_t offset = static_cast<int32_t>(db_.DataLength());
    EXPECT_EQ(db_.NlAppend(&m), 1) << FormatAddr4D(m.Address());
    return offset;
  }

  // Every address in index order, walked with NlStep.
  std::vector<std::string> AddressOrder() {
    std::vector<std::string> order;
    int32_t offset;
    int step = db_.NlStep(db_.address_cursor(), &offset, kNlFirst);
    while (step == IDX_OK) {
      NodeImage m;
      EXPECT_EQ(db_.NlRead(&m, offset), 1);
      order.push_back(FormatAddr4D(m.Address()));
      step = db_.NlStep(db_.address_cursor(), &offset, kNlNext);
    }
    return order;
  }

  MemoryBlockFileSystem fs_;
  IdxEngine engine_{fs_};
  NodelistDb db_{engine_, fs_};
  NodelistPaths paths_;
};

TEST_F(NodelistDbTest, OpenInitialisesTheEngineWithFiveBuffers) {
  // SetUp's NlCreate initialised it; a fresh engine shows NlOpen doing it.
  MemoryBlockFileSystem fs;
  IdxEngine engine(fs);
  ASSERT_EQ(NlCreate(engine, fs, paths_), 1);
  // IdxTerm shuts the engine down, so the Initialised check below can only pass if NlOpen started
  // it again.
  ASSERT_EQ(engine.IdxTerm(), IDX_OK);
  NodelistDb db(engine, fs);
  ASSERT_EQ(db.NlOpen(kDir), 1);
  EXPECT_TRUE(engine.Initialised());
  EXPECT_EQ(engine.BufferCount(), 5);
  // NlOpen starts the engine with five buffers of 512 bytes. NlClose returns 0 when nothing failed
  // and closes the cursors but not the engine.
  EXPECT_EQ(engine.BufferSize(), 512);
  EXPECT_NE(db.operator_cursor(), nullptr);
  EXPECT_EQ(db.NlClose(), 0);
  EXPECT_TRUE(engine.Initialised());  // closing leaves the engine up
  EXPECT_EQ(engine.OpenCursors(), 0);
}

TEST_F(NodelistDbTest, PathsJoinTheDirectoryOnce) {
  EXPECT_EQ(NodelistPathsIn("/a/b").data, "/a/b/nodex.dat");
  // A trailing separator is not doubled, and a path ending in a backslash keeps backslashes.
  EXPECT_EQ(NodelistPathsIn("/a/b/").address_index, "/a/b/nodex.ndx");
  EXPECT_EQ(NodelistPathsIn("C:\\NL\\").operator_index, "C:\\NL\\sysop.ndx");
}

TEST_F(NodelistDbTest, AppendedRecordReadsBackWithItsFieldsAndLengths) {
  NodeImage m = Node(2, 201, 5, "Viking BBS", "Lars Larsson", "Stockholm", "46-8-555-0211");
  m.hub_node = 100;
  m.call_cost = 1234;
  m.user_cost = 65535;
  m.node_flags = kNodeCM | 0x8000;
  m.modem_type = 7;
  SetField(m.password, "SECRET");
  const int32_t offset = static_cast<int32_t>(db_.DataLength());
  ASSERT_EQ(db_.NlAppend(&m), 1);
  // The lengths count characters without the terminator. system, sysop and locale hold 10 + 12 + 9
  // = 31 characters, which need 11 words or 22 bytes.
  EXPECT_EQ(m.phone_length, 13);
  EXPECT_EQ(m.password_length, 6);
  EXPECT_EQ(m.system_length, 10);
  EXPECT_EQ(m.sysop_length, 12);
  EXPECT_EQ(m.locale_length, 9);
  EXPECT_EQ(m.packed_length, 22);  // 31 characters: 11 words
  // Phone and password follow the fixed part unpacked, and only system, sysop and locale are
  // packed, so the record is 22 + 13 + 6 + 22 bytes.
  EXPECT_EQ(db_.DataLength(), offset + 22 + 13 + 6 + 22);

  NodeImage back;
  ASSERT_EQ(db_.NlRead(&back, offset), 1);
  EXPECT_EQ(std::memcmp(&back, &m, kNodeFixedSize), 0);
  EXPECT_STREQ(back.phone, "46-8-555-0211");
  EXPECT_STREQ(back.password, "SECRET");
  EXPECT_STREQ(back.system, "VIKING BBS");
  EXPECT_STREQ(back.sysop, "LARS LARSSON");
  EXPECT_STREQ(back.locale, "STOCKHOLM");
}

TEST_F(NodelistDbTest, ThreeFullTextsRoundTripWhole) {
  const std::string a(39, 'A'), b(39, 'B'), c(39, 'C');
  NodeImage m = Node(2, 201, 6, a.c_str(), b.c_str(), c.c_str());
  const int32_t offset = Append(m);
  NodeImage back;
  ASSERT_EQ(db_.NlRead(&back, offset), 1);
  // 3 * 39 = 117 characters fill exactly 39 words, or 78 bytes.
  EXPECT_EQ(back.packed_length, 78);
  EXPECT_EQ(std::string(back.system), a);
  EXPECT_EQ(std::string(back.sysop), b);
  EXPECT_EQ(std::string(back.locale), c);
}

// The records are appended out of order, yet the address index walks them in key order, with each
// node followed by its points.
TEST_F(NodelistDbTest, PointKeysSortAfterTheirNodeAndBeforeTheNext) {
  Append(Node(2, 201, 6, "Six", "Six Sysop"));
  Append(Point(2, 201, 5, 2, "Point Two"));
  Append(Node(2, 201, 5, "Five", "Five Sysop"));
  Append(Point(2, 201, 5, 1, "Point One"));
  Append(Node(2, 200, 9, "Nine", "Nine Sysop"));
  EXPECT_EQ(AddressOrder(), (std::vector<std::string>{"2:200/9.0", "2:201/5.0", "2:201/5.1",
                                                      "2:201/5.2", "2:201/6.0"}));

  int32_t offset;
  NodeImage m;
  ASSERT_EQ(db_.NlFindAddr({2, 201, 5, 2}, true, &offset), 2);
  ASSERT_EQ(db_.NlRead(&m, offset), 1);
  EXPECT_EQ(FormatAddr4D(m.Address()), "2:201/5.2");
  EXPECT_EQ(m.hub_node, 2);
  // A node search ignores the point: it finds the node itself.
  ASSERT_EQ(db_.NlFindAddr({2, 201, 5, 2}, false, &offset), 2);
  ASSERT_EQ(db_.NlRead(&m, offset), 1);
  EXPECT_EQ(FormatAddr4D(m.Address()), "2:201/5.0");
  // A missing point lands on the next entry.
  ASSERT_EQ(db_.NlFindAddr({2, 201, 5, 3}, true, &offset), 3);
  ASSERT_EQ(db_.NlRead(&m, offset), 1);
  EXPECT_EQ(FormatAddr4D(m.Address()), "2:201/6.0");
}

// 3:1/1 is above every key, so the cursor and offset rest on the last entry. That is 2:201/9, the
// largest address although it was appended second.
TEST_F(NodelistDbTest, FindAddrPastTheLastNodeRestsOnTheLastNode) {
  Append(Node(1, 102, 101, "A", "Ann A"));
  const int32_t last = Append(Node(2, 201, 9, "B", "Bob B"));
  Append(Node(2, 201, 1, "C", "Cid C"));
  int32_t offset = 0;
  EXPECT_EQ(db_.NlFindAddr({3, 1, 1, 0}, false, &offset), 3);
  EXPECT_EQ(offset, last);
  int32_t data;
  EXPECT_EQ(engine_.IdxCurrent(db_.address_cursor(), &data), IDX_OK);
  EXPECT_EQ(data, last);
  // Between two nodes: the next higher one.
  EXPECT_EQ(db_.NlFindAddr({2, 201, 2, 0}, false, &offset), 3);
  EXPECT_EQ(offset, last);
}

// With no entries the offset is set to -1, and NlRead refuses that offset.
TEST_F(NodelistDbTest, FindAddrOnAnEmptyIndexIsNotFound) {
  int32_t offset = 99;
  EXPECT_EQ(db_.NlFindAddr({2, 201, 1, 0}, false, &offset), 3);
  EXPECT_EQ(offset, -1);
  NodeImage m;
  EXPECT_EQ(db_.NlRead(&m, offset), -1);
}

TEST_F(NodelistDbTest, DuplicateAddressIsRefusedBeforeAnythingIsWritten) {
  Append(Node(2, 201, 5, "Five", "Five Sysop"));
  const int64_t length = db_.DataLength();
  NodeImage again = Node(2, 201, 5, "Other", "Other Sysop");
  // The duplicate is refused before the record is written: the length is unchanged and no operator
  // entry for "OTHER SYSOP" exists.
  EXPECT_EQ(db_.NlAppend(&again), -1);
  EXPECT_EQ(db_.DataLength(), length);
  int32_t offset;
  EXPECT_EQ(db_.NlFindSop(MakeNameKey("OTHER SYSOP", kOperatorKeyBuffer), &offset), 3);
  // The same node as a point of itself is another key.
  EXPECT_EQ(db_.NlAppend(&again), -1);
  NodeImage point = Point(2, 201, 5, 1, "Other Sysop");
  EXPECT_EQ(db_.NlAppend(&point), 1);
}

// NlFindSop's key is the 31-character cut. Sync goes from the address cursor to the operator
// cursor and lands on the same record, because it builds the key the same way.
TEST_F(NodelistDbTest, OperatorKeysAreCutTo31Characters) {
  // The key "FEATHERS, BARTHOLOMEW MAXIMILIAN" has 32 characters.
  const int32_t offset = Append(Node(2, 201, 5, "Long", "Bartholomew Maximilian Feathers"));
  int32_t found;
  ASSERT_EQ(db_.NlFindSop("FEATHERS, BARTHOLOMEW MAXIMILIA", &found), 2);
  EXPECT_EQ(found, offset);
  char key[64];
  ASSERT_EQ(engine_.IdxGetKey(db_.operator_cursor(), key, sizeof key), IDX_OK);
  EXPECT_EQ(std::strlen(key), 31u);
  // Synchronising builds the same key, so the record is found in both indexes.
  ASSERT_EQ(db_.NlFindSop("A", &found), 3);  // the operator cursor elsewhere first
  ASSERT_EQ(db_.NlFindAddr({2, 201, 5, 0}, false), 2);
  EXPECT_EQ(db_.address_position(), offset);
  EXPECT_EQ(db_.NlSync(false), 2);
  EXPECT_EQ(db_.operator_position(), offset);
}

// The dots are not in the packing alphabet, so the stored sysop text differs from the name that
// was appended. Sync is still expected to land on the dotted record's own entry. NlSync(true) goes
// from the operator cursor to the address cursor.
TEST_F(NodelistDbTest, SyncFindsRecordsWhoseNamesHaveCharactersThePackingDrops) {
  const int32_t dotted = Append(Node(1, 102, 105, "Renegade", "T.J. McMillen"));
  const int32_t other = Append(Node(1, 102, 106, "Other", "Ann McMillen"));
  ASSERT_EQ(db_.NlFindAddr({1, 102, 105, 0}, false), 2);
  EXPECT_EQ(db_.NlSync(false), 2);
  EXPECT_EQ(db_.operator_position(), dotted);
  ASSERT_EQ(db_.NlFindSop("MCMILLEN, ANN"), 2);
  EXPECT_EQ(db_.operator_position(), other);
  EXPECT_EQ(db_.NlSync(true), 2);
  EXPECT_EQ(db_.address_position(), other);
  int32_t data;
  ASSERT_EQ(engine_.IdxCurrent(db_.address_cursor(), &data), IDX_OK);
  EXPECT_EQ(data, other);
}

// Sync returns 3 when the other index has no entry for the record, leaving that cursor where the
// search ended. It returns -1 when the record at the entry cannot be read, here at offset 100000,
// past the end of nodex.dat.
TEST_F(NodelistDbTest, SyncOfARecordMissingFromTheOtherIndexGivesThree) {
  const int32_t kept = Append(Node(2, 201, 1, "Kept", "Anna Berg"));
  const int32_t gone = Append(Node(2, 201, 2, "Gone", "Zed Zulu"));
  // Take the second record out of the address index, as a change would.
  uint8_t key[8];
  ASSERT_EQ(AddressKey(NetAddress{2, 201, 2, 0}, false, key), 6);
  ASSERT_EQ(engine_.IdxDelete(db_.address_cursor(), key, 6, gone), IDX_OK);
  ASSERT_EQ(db_.NlFindSop("ZULU, ZED"), 2);
  EXPECT_EQ(db_.operator_position(), gone);
  EXPECT_EQ(db_.NlSync(true), 3);
  EXPECT_EQ(db_.address_position(), kept);  // past the end: rests on the last entry
  // A record that cannot be read fails: an operator entry pointing past the
  // end of nodex.dat.
  ASSERT_EQ(engine_.IdxInsert(db_.operator_cursor(), "AAA", 3, 100000, true), IDX_OK);
  ASSERT_EQ(db_.NlFindSop("AAA"), 2);
  EXPECT_EQ(db_.operator_position(), 100000);
  EXPECT_EQ(db_.NlSync(true), -1);
}

// At either end NlStep reports IDX_EOF or IDX_BOF, keeps the last offset and leaves the cursor on
// the end entry. A move code of 3 or a null cursor gives -1.
TEST_F(NodelistDbTest, StepRestsOnTheEndsAndRefusesUnknownMoves) {
  const int32_t first = Append(Node(2, 201, 1, "One", "Sysop One"));
  const int32_t second = Append(Node(2, 201, 2, "Two", "Sysop Two"));
  IdxCursor* c = db_.address_cursor();
  int32_t offset = -5;
  EXPECT_EQ(db_.NlStep(c, &offset, kNlLast), IDX_OK);
  EXPECT_EQ(offset, second);
  EXPECT_EQ(db_.NlStep(c, &offset, 0), IDX_EOF);
  EXPECT_EQ(offset, second);
  EXPECT_EQ(engine_.IdxCurrent(c, &offset), IDX_OK);  // resting on the last entry
  EXPECT_EQ(db_.NlStep(c, &offset, kNlPrev), IDX_OK);
  EXPECT_EQ(offset, first);
  EXPECT_EQ(db_.NlStep(c, &offset, kNlPrev), IDX_BOF);
  EXPECT_EQ(offset, first);
  EXPECT_EQ(db_.NlStep(c, &offset, kNlFirst), IDX_OK);
  EXPECT_EQ(db_.NlStep(c, &offset, 3), -1);
  EXPECT_EQ(db_.NlStep(nullptr, &offset, kNlNext), -1);
}

// The database keeps a position per cursor and updates it only when that cursor moves through
// NlStep, NlFind* or NlCurrent. After IdxRestorePos moves the cursor directly, NlCurrent reads the
// position again. After IdxNext passes the end, it puts the cursor back on the last entry.
TEST_F(NodelistDbTest, EachCursorsPositionFollowsItsOwnMovesOnly) {
  const int32_t first = Append(Node(2, 201, 1, "One", "Zed Zulu"));
  const int32_t second = Append(Node(2, 201, 2, "Two", "Anna Berg"));
  EXPECT_EQ(db_.NlStep(db_.address_cursor(), nullptr, kNlLast), IDX_OK);
  EXPECT_EQ(db_.address_position(), second);
  EXPECT_EQ(db_.NlStep(db_.operator_cursor(), nullptr, kNlLast), IDX_OK);
  EXPECT_EQ(db_.operator_position(), first);  // ZULU sorts last
  EXPECT_EQ(db_.address_position(), second);
  // A cursor moved by the engine itself is taken up by NlCurrent.
  ASSERT_EQ(engine_.IdxSavePos(db_.address_cursor()), IDX_OK);
  EXPECT_EQ(db_.NlStep(db_.address_cursor(), nullptr, kNlFirst), IDX_OK);
  EXPECT_EQ(db_.address_position(), first);
  int32_t data;
  ASSERT_EQ(engine_.IdxRestorePos(db_.address_cursor(), &data), IDX_OK);
  EXPECT_EQ(db_.NlCurrent(db_.address_cursor()), IDX_OK);
  EXPECT_EQ(db_.address_position(), second);
  // Past either end, the cursor is put back on the nearest entry.
  EXPECT_EQ(engine_.IdxNext(db_.address_cursor(), &data), IDX_EOF);
  EXPECT_EQ(db_.NlCurrent(db_.address_cursor(), &data), IDX_OK);
  EXPECT_EQ(data, second);
  EXPECT_EQ(db_.NlCurrent(nullptr), -1);
}

// Extra spaces and lower case give the same key "LARSSON, LARS", so both records share it and
// NlStep reaches the second. "BERG" is a prefix of "BERG, ANNA", so the search is not exact.
TEST_F(NodelistDbTest, FindSopFindsEveryRecordOfAnOperator) {
  const int32_t a = Append(Node(2, 201, 1, "One", "Lars Larsson"));
  Append(Node(2, 201, 2, "Two", "Anna Berg"));
  const int32_t c = Append(Node(2, 201, 3, "Three", "  lars   larsson "));
  int32_t offset;
  ASSERT_EQ(db_.NlFindSop("LARSSON, LARS", &offset), 2);
  EXPECT_EQ(offset, a);
  EXPECT_EQ(db_.NlStep(db_.operator_cursor(), &offset, kNlNext), IDX_OK);
  EXPECT_EQ(offset, c);
  EXPECT_EQ(db_.NlFindSop("BERG", &offset), 3);  // "BERG, ANNA" is greater
  EXPECT_EQ(db_.NlFindSop("ZZZ", &offset), 3);   // past the end: on the last entry
  EXPECT_EQ(offset, c);
}

// Without sysop.ndx the open still succeeds, with a null operator cursor. Appends update only the
// address index and do not create the file. Every operator call returns -1.
TEST_F(NodelistDbTest, WithoutSysopNdxTheDatabaseWorksByAddressOnly) {
  ASSERT_EQ(db_.NlClose(), 0);
  fs_.Remove(paths_.operator_index);
  ASSERT_EQ(db_.NlOpen(kDir), 1);
  EXPECT_EQ(db_.operator_cursor(), nullptr);
  const int32_t offset = Append(Node(2, 201, 7, "Ferry Line", "Eva Strand"));
  int32_t found;
  EXPECT_EQ(db_.NlFindAddr({2, 201, 7, 0}, false, &found), 2);
  EXPECT_EQ(found, offset);
  EXPECT_FALSE(fs_.Exists(paths_.operator_index));
  EXPECT_EQ(db_.NlFindSop("STRAND, EVA", &found), -1);
  EXPECT_EQ(db_.address_position(), offset);
  EXPECT_EQ(db_.NlSync(false), -1);
  EXPECT_EQ(db_.NlStep(db_.operator_cursor(), &found, kNlNext), -1);
  EXPECT_EQ(db_.NlClose(), 0);
}

TEST_F(NodelistDbTest, OpenFailsWithoutNodexDatOrNodexNdxAndLeavesNothingOpen) {
  ASSERT_EQ(db_.NlClose(), 0);
  fs_.Remove(paths_.address_index);
  EXPECT_EQ(db_.NlOpen(kDir), -1);
  EXPECT_FALSE(db_.IsOpen());
  EXPECT_EQ(engine_.OpenCursors(), 0);
  EXPECT_EQ(engine_.OpenFiles(), 0);
  ASSERT_EQ(NlCreate(engine_, fs_, paths_), 1);
  fs_.Remove(paths_.data);
  EXPECT_EQ(db_.NlOpen(kDir), -1);
  EXPECT_EQ(engine_.OpenCursors(), 0);
}

// On reopen the data length is taken from nodex.dat, so the next record goes right after the old
// ones and both stay findable.
TEST_F(NodelistDbTest, ReopenedDatabaseAppendsAfterItsRecords) {
  const int32_t first = Append(Node(2, 201, 1, "One", "Sysop One"));
  const int64_t length = db_.DataLength();
  ASSERT_EQ(db_.NlClose(), 0);
  ASSERT_EQ(db_.NlOpen(kDir), 1);
  EXPECT_EQ(db_.DataLength(), length);
  const int32_t second = Append(Node(2, 201, 2, "Two", "Sysop Two"));
  EXPECT_EQ(second, length);
  int32_t offset;
  ASSERT_EQ(db_.NlFindAddr({2, 201, 1, 0}, false, &offset), 2);
  EXPECT_EQ(offset, first);
  ASSERT_EQ(db_.NlFindAddr({2, 201, 2, 0}, false, &offset), 2);
  EXPECT_EQ(offset, second);
}

// Record appends one record and returns a pointer to its bytes in the in-memory nodex.dat. The
// fixed-part layout gives the offsets used below: 15 is the phone length, 16 the password length,
// 19 the locale length and 20 the packed length.
class DamagedRecordTest : public NodelistDbTest {
 protected:
  // Appends one record and returns its bytes in nodex.dat for damaging.
  uint8_t* Record() {
    offset_ = Append(Node(2, 201, 5, "Viking BBS", "Lars Larsson"));
    return fs_.Bytes(paths_.data).data() + offset_;
  }
  int Read() {
    NodeImage m;
    return db_.NlRead(&m, offset_);
  }
  int32_t offset_ = 0;
};

// A packed length of 200, or a phone length of 255, makes the record run past the end of the file.
TEST_F(DamagedRecordTest, LengthsBeyondTheFileReadAsAnError) {
  uint8_t* r = Record();
  ASSERT_EQ(Read(), 1);
  r[20] = 200;  // packed length
  EXPECT_EQ(Read(), -1);
  r[20] = 22;
  r[15] = 255;  // phone length
  EXPECT_EQ(Read(), -1);
}

// 22 packed bytes hold 33 characters, so a locale length of 60 cannot fit.
TEST_F(DamagedRecordTest, TextLengthsLongerThanThePackedTextReadAsAnError) {
  uint8_t* r = Record();
  r[19] = 60;  // locale length
  EXPECT_EQ(Read(), -1);
}

// The packed text starts after the fixed part, the phone and the password. 64000 is the first word
// value three characters cannot make.
TEST_F(DamagedRecordTest, AWordNoPackingMakesReadsAsAnError) {
  uint8_t* r = Record();
  uint8_t* packed = r + kNodeFixedSize + r[15] + r[16];
  packed[0] = 0x00;
  packed[1] = 0xFA;  // 64000
  EXPECT_EQ(Read(), -1);
}

TEST_F(DamagedRecordTest, OffsetsOutsideTheFileReadAsAnError) {
  Record();
  NodeImage m;
  EXPECT_EQ(db_.NlRead(&m, -1), -1);
  // Reads are refused at the end, 5 bytes before it where no whole fixed part fits, at -1, and at
  // the largest 32-bit offset.
  EXPECT_EQ(db_.NlRead(&m, static_cast<int32_t>(db_.DataLength())), -1);
  EXPECT_EQ(db_.NlRead(&m, static_cast<int32_t>(db_.DataLength()) - 5), -1);
  EXPECT_EQ(db_.NlRead(&m, 0x7FFFFFFF), -1);
}

// A database whose files can be made to fail.
class NodelistDbFaultTest : public ::testing::Test {
 protected:
  // The database sits on a FaultyBlockFileSystem over memory, so a test can make writes or closes
  // fail after setup.
  void SetUp() override {
    ASSERT_EQ(NlCreate(engine_, fs_, paths_), 1);
    ASSERT_EQ(db_.NlOpen(paths_), 1);
  }
  MemoryBlockFileSystem memory_;
  FaultyBlockFileSystem fs_{memory_};
  IdxEngine engine_{fs_};
  const NodelistPaths paths_ = NodelistPathsIn(kDir);
  NodelistDb db_{engine_, fs_};
};

TEST_F(NodelistDbFaultTest, AFailedRecordWriteLeavesTheRecordInNeitherIndex) {
  NodeImage first = Node(2, 201, 1, "First", "Anna Berg");
  ASSERT_EQ(db_.NlAppend(&first), 1);
  const int64_t length = db_.DataLength();
  // The index entries now fit into blocks held in the pool, so the only
  // write the next append makes is the record's, and it fails.
  NodeImage m = Node(2, 201, 5, "Viking BBS", "Lars Larsson");
  fs_.fail_all_writes = true;
  // The failed append leaves the length unchanged and puts no entry in either index. The retry
  // then writes at the same offset.
  EXPECT_EQ(db_.NlAppend(&m), -1);
  fs_.fail_all_writes = false;
  EXPECT_EQ(db_.DataLength(), length);
  int32_t offset;
  EXPECT_EQ(db_.NlFindAddr({2, 201, 5, 0}, false, &offset), 3);
  EXPECT_EQ(db_.NlFindSop("LARSSON, LARS", &offset), 3);
  EXPECT_EQ(db_.NlAppend(&m), 1);
  EXPECT_EQ(db_.NlFindAddr({2, 201, 5, 0}, false, &offset), 2);
  EXPECT_EQ(offset, length);
  EXPECT_EQ(db_.NlClose(), 0);
}

TEST_F(NodelistDbFaultTest, CloseReportsADataFileThatCannotBeClosed) {
  fs_.fail_close = true;
  // Bit 1 of NlClose's result reports the failed data file close, and the database counts as
  // closed anyway.
  EXPECT_NE(db_.NlClose() & 1, 0);
  EXPECT_FALSE(db_.IsOpen());
}

// Nodes 1 to 600 are spread over nets 100-106, and every fifth one (120 in all) gets a point,
// giving 720 entries per index. IdxCheck checks each index's structure, and no buffer is left
// pinned afterwards.
TEST_F(NodelistDbTest, IndexesStayWellFormedOverManyAppends) {
  for (int i = 0; i < 600; ++i) {
    const auto net = static_cast<int16_t>(100 + i % 7);
    const auto node = static_cast<int16_t>(1 + i);
    NodeImage m = Node(2, net, node, "System", i % 3 ? "Common Name" : "Other Person");
    ASSERT_EQ(db_.NlAppend(&m), 1);
    if (i % 5 == 0) {
      NodeImage p = Point(2, net, node, 1, "Pat Point");
      ASSERT_EQ(db_.NlAppend(&p), 1);
    }
  }
  const IdxCheckResult by_address = IdxCheck(engine_, db_.address_cursor());
  EXPECT_TRUE(by_address.ok) << (by_address.messages.empty() ? "" : by_address.messages[0]);
  EXPECT_EQ(by_address.entries, 720);
  const IdxCheckResult by_name = IdxCheck(engine_, db_.operator_cursor());
  EXPECT_TRUE(by_name.ok) << (by_name.messages.empty() ? "" : by_name.messages[0]);
  EXPECT_EQ(by_name.entries, 720);
  EXPECT_EQ(engine_.PinnedBuffers(), 0);
}

}  // namespace
}  // namespace ktal
