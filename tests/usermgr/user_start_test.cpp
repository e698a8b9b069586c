// Entering the User Manager: a missing user file, a missing, damaged or
// stale index, an odd file length and records full of garbage.
#include <gtest/gtest.h>

#include <random>

#include "fixtures/user_fixture.h"
#include "support/manager_host.h"
#include "users/user_file.h"
#include "usermgr/user_items.h"
#include "usermgr/user_mgr.h"

namespace ktal {
namespace {

using test::RowOf;

// The user file and its index, written by WriteSample or the garbage test and read back by
// IndexAgrees.
constexpr char kUsers[] = "C:\\VORN\\USERS.DAT";
constexpr char kIndex[] = "C:\\VORN\\USERS.IDX";

class UserStartTest : public ::testing::Test {
 protected:
  // Each call scripts its steps and runs the manager once through the whole script.
  void Run(const std::vector<std::string>& steps) {
    host.Script(steps);
    UserManager(host.session);
  }
  // Row 24 of a shot is the status line where prompts and messages appear.
  std::string Status(size_t shot) { return RowOf(host.shots.at(shot), 24); }
  // Opens the files again with a fresh IdxEngine and UserFile. The result is true only if Open
  // returns 0 and the index matches the records, so a missing index gives false.
  bool IndexAgrees() {
    IdxEngine engine;
    UserFile file(engine, host.settings.drives);
    return file.Open(kUsers, kIndex) == 0 && file.IndexAgrees();
  }
  void WriteSample() {
    ASSERT_TRUE(fixtures::WriteUserFile(host.settings.drives, kUsers, kIndex,
                                        fixtures::SampleUsers(test::kHostStart)));
  }

  test::ManagerHost host;
};

TEST_F(UserStartTest, MissingFileIsCreatedWithTheSysop) {
  Run({"Y", "Q"});
  EXPECT_EQ(Status(0), "Menu or Field Code:");
  EXPECT_NE(RowOf(host.shots.at(0), 4).find("Sysop"), std::string::npos);
  const std::string bytes = host.Read(kUsers);
  // A new file holds exactly one 1024-byte record, and that record must equal FirstSysopRecord.
  ASSERT_EQ(bytes.size(), 1024u);
  EXPECT_EQ(UserRecord::FromBytes(reinterpret_cast<const uint8_t*>(bytes.data())), FirstSysopRecord());
  EXPECT_TRUE(IndexAgrees());
}

TEST_F(UserStartTest, MissingFileDeclinedLeavesNothing) {
  // The empty step leaves the create prompt to the "N" typed straight on the terminal, and
  // declining must leave no user file.
  host.Script({""});
  host.t.term.Type("N");
  UserManager(host.session);
  EXPECT_FALSE(host.Exists(kUsers));
}

TEST_F(UserStartTest, MissingIndexIsRebuiltOnRequest) {
  WriteSample();
  // Deletes the index through its host path so that the open finds no index.
  ASSERT_TRUE(std::remove(host.Linux(kIndex).c_str()) == 0);
  Run({"", "Y", "Q"});
  EXPECT_EQ(Status(0), "Err(4): Can't open index. Reindex? y/N:");
  EXPECT_TRUE(IndexAgrees());
}

TEST_F(UserStartTest, StaleIndexIsRebuiltFromTheFile) {
  WriteSample();
  std::string bytes = host.Read(kUsers);
  // Overwrites 9 bytes at offset 3 * 1024, the start of record 4, and leaves the index alone. The
  // 10-byte literal is cut to its first 9 characters.
  bytes.replace(3 * 1024, 9, std::string("Renamed X\0", 10).substr(0, 9));
  host.Write(kUsers, bytes);
  EXPECT_FALSE(IndexAgrees());
  Run({"", "\r", "Q"});
  EXPECT_EQ(Status(0), "User index rebuilt from the user file.  {Cr}");
  EXPECT_TRUE(IndexAgrees());
}

TEST_F(UserStartTest, OddLengthWarnsAndShowsWholeRecords) {
  WriteSample();
  // Adds four bytes, so the length is no longer a multiple of 1024.
  host.Write(kUsers, host.Read(kUsers) + "tail");
  Run({"", "\r", "Q"});
  EXPECT_EQ(Status(0), "WARN: Bad user file size. Probably corrupt.  {Cr}");
  // The count shown on row 23 is 35. The four-byte tail adds no record.
  EXPECT_EQ(RowOf(host.shots.at(1), 23).substr(8, 5), "35   ");
}

// Records with garbage in every field show without a crash, every item in
// its place, and can be stepped through and edited.
TEST_F(UserStartTest, GarbageRecordsShowAndStep) {
  // The fixed seed 7 gives the same garbage on every run.
  std::mt19937 random(7);
  std::vector<UserRecord> garbage(5);
  for (UserRecord& g : garbage)
    for (uint8_t& b : g.bytes) b = static_cast<uint8_t>(random());
  ASSERT_TRUE(fixtures::WriteUserFile(host.settings.drives, kUsers, kIndex, garbage));
  Run({"", "+", "\x03", "+", "+", "+", "Q"});
  for (const std::string& shot : host.shots) {
    // Every shot, through stepping and the edit, must still show the " UserMgr" title row.
    EXPECT_EQ(RowOf(shot, 1).substr(0, 8), " UserMgr") << shot;
  }
  // Every display routine on many random records: texts fit their places.
  UserRecord r;
  ShowContext context;
  for (int k = 0; k < 2000; ++k) {
    for (uint8_t& b : r.bytes) b = static_cast<uint8_t>(random());
    // today varies below 30000 so the date items meet many different ages.
    context.today = static_cast<int32_t>(random() % 30000);
    for (int page = 1; page <= 2; ++page)
      for (const UserItem& item : PageItems(page)) {
        const ItemShown shown = ShowItem(item, r, context);
        // Each item's text must have exactly its width, 32 for UK, with no byte below 0x20.
        ASSERT_EQ(shown.text.size(), std::string(item.code) == "UK" ? 32u : size_t(item.width))
            << item.code;
        for (char c : shown.text) ASSERT_GE(static_cast<unsigned char>(c), 0x20) << item.code;
      }
  }
}

}  // namespace
}  // namespace ktal
