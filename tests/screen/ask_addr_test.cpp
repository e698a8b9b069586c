// The poll address prompt, as the operator sees it on the status line.
#include <gtest/gtest.h>

#include "index/block_file.h"
#include "index/index.h"
#include "nodelist/nodelist_db.h"
#include "screen/ask_addr.h"
#include "support/test_console.h"

namespace ktal {
namespace {

class AskAddrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Creates an empty nodelist under /nl in memory and opens it; the loop then adds nodes
    // 2:201/1, 2:201/5 and 2:201/9.
    ASSERT_EQ(NlCreate(engine_, fs_, NodelistPathsIn("/nl")), 1);
    ASSERT_EQ(db_.NlOpen("/nl"), 1);
    for (int16_t node : {1, 5, 9}) {
      NodeImage m;
      m.zone = 2;
      m.net = 201;
      m.node = node;
      SetField(m.system, "Node " + std::to_string(node) + " BBS");
      SetField(m.sysop, "Some Sysop");
      ASSERT_EQ(db_.NlAppend(&m), 1);
    }
  }

  // Gives 1 when the operator gives up, and 0 with address_ and image_ filled when an address is
  // accepted; kOwn supplies zone and net for a bare node number.
  int Ask() { return NlAskAddr(t_.con, db_, "POLL", kOwn, &address_, &image_); }
  // Row 24 of the local screen holds the prompt.
  std::string StatusLine() { return t_.LocalScreen().Row(24); }

  static constexpr NetAddress kOwn{2, 201, 0, 0};
  MemoryBlockFileSystem fs_;
  IdxEngine engine_{fs_};
  NodelistDb db_{engine_, fs_};
  test::TestConsole t_;
  NetAddress address_;
  NodeImage image_;
};

TEST_F(AskAddrTest, ShowsThePromptWithItsFillCharacters) {
  t_.term.Key(key::kEscape);
  EXPECT_EQ(Ask(), 1);
  // The prompt and the 14 fill characters were drawn before the key came;
  // the line is cleared afterwards.
  const std::string& shown = t_.term.output();
  const size_t prompt = shown.find("[POLL]  Address [z:][dist/][node]: ");
  ASSERT_NE(prompt, std::string::npos);
  // 14 underscores mark the field, and 14 backspaces return the cursor to its start.
  EXPECT_NE(shown.find(std::string(14, '_') + std::string(14, '\b'), prompt), std::string::npos);
  EXPECT_EQ(StatusLine(), "");
}

TEST_F(AskAddrTest, AnAcceptedNodeGivesItsAddressAndRecord) {
  t_.term.Type("5");
  t_.term.Key(key::kEnter);
  // The first Enter ends the address, and the second answers the confirmation.
  t_.term.Key(key::kEnter);  // Enter accepts "[n/Y]"
  ASSERT_EQ(Ask(), 0);
  EXPECT_EQ(FormatAddr4D(address_), "2:201/5.0");
  // The name stored as "Node 5 BBS" comes back upper-cased.
  EXPECT_STREQ(image_.system, "NODE 5 BBS");
  EXPECT_EQ(StatusLine(), "");  // cleared after the answer
}

TEST_F(AskAddrTest, AnUnknownNodeIsReportedAndAskedAgain) {
  // "7" expands to 2:201/7, which is absent; each space clears a message before the next address.
  t_.term.Type("7\r");
  t_.term.Type(" ");  // dismisses the message
  t_.term.Type("1:1/1\r");
  t_.term.Type(" ");
  t_.term.Type("9\ry");
  ASSERT_EQ(Ask(), 0);
  EXPECT_EQ(FormatAddr3D(address_), "2:201/9");
  const std::string shown = t_.term.output();
  EXPECT_NE(shown.find("POLL: Can't find addr 2:201/7"), std::string::npos);
  EXPECT_NE(shown.find("POLL: Can't find addr 1:1/1"), std::string::npos);
  EXPECT_NE(shown.find("POLL: \"NODE 9 BBS\"? [n/Y]: "), std::string::npos);
}

// A damaged index is no unknown node: the prompt names the fault.
TEST_F(AskAddrTest, ADamagedIndexIsNamedAndNotTakenForAnUnknownNode) {
  db_.NlClose();
  std::vector<uint8_t>& index = fs_.Bytes(NodelistPathsIn("/nl").address_index);
  ASSERT_GE(index.size(), 2u * 512);
  // Fills the second 512-byte block of the address index with 0xFF.
  std::fill(index.begin() + 512, index.begin() + 1024, 0xFF);  // its one leaf
  ASSERT_EQ(db_.NlOpen("/nl"), 1);
  t_.term.Type("5\r");
  t_.term.Type(" ");
  t_.term.Key(key::kEscape);
  EXPECT_EQ(Ask(), 1);
  const std::string shown = t_.term.output();
  EXPECT_NE(shown.find("POLL: damaged index /nl/"), std::string::npos) << shown;
  // The failed lookup is not reported as an unknown address.
  EXPECT_EQ(shown.find("Can't find addr"), std::string::npos);
}

TEST_F(AskAddrTest, NoStartsAgainAndAnEmptyLineGivesUp) {
  // The surrounding spaces are ignored, so node 1 is found; "n" declines it and the prompt starts
  // over, and a line of only spaces gives up.
  t_.term.Type("  1  \rn");
  t_.term.Type("   \r");
  EXPECT_EQ(Ask(), 1);
  const std::string shown = t_.term.output();
  EXPECT_NE(shown.find("[POLL]  Address [z:][dist/][node]: "), std::string::npos);
  EXPECT_NE(shown.find("POLL: \"NODE 1 BBS\"? [n/Y]: "), std::string::npos);
}

TEST_F(AskAddrTest, ARecordThatCannotBeReadIsReportedAndAskedAgain) {
  int32_t offset = 0;
  // NlFindAddr gives 2 here and fills in the record's offset in the data file.
  ASSERT_EQ(db_.NlFindAddr({2, 201, 5, 0}, false, &offset), 2);
  fs_.Bytes(NodelistPathsIn("/nl").data)[offset + 20] = 200;  // packed text beyond the file
  t_.term.Type("5\r");
  t_.term.Type(" ");  // dismisses the message
  t_.term.Key(key::kEscape);
  EXPECT_EQ(Ask(), 1);
  const std::string shown = t_.term.output();
  EXPECT_NE(shown.find("POLL: Can't read rec for 2:201/5"), std::string::npos);
  // No confirmation is asked for a record that failed to read.
  EXPECT_EQ(shown.find("? [n/Y]: "), std::string::npos);
}

}  // namespace
}  // namespace ktal
