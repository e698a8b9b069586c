// P)ack, S)ort and the ^ city fix as the operator meets them: the
// questions, the refusals and messages, and the files afterwards; and the
// start of the User Manager after a pack that was killed.
#include <gtest/gtest.h>

#include "fixtures/user_fixture.h"
#include "platform/cp437.h"
#include "support/golden.h"
#include "support/manager_host.h"
#include "users/user_file.h"
#include "users/user_pack_sort.h"
#include "usermgr/user_mgr.h"

namespace ktal {
namespace {

using test::RowOf;

// The user file and its index on the host's emulated drives.
constexpr char kUsers[] = "C:\\VORN\\USERS.DAT";
constexpr char kIndex[] = "C:\\VORN\\USERS.IDX";

// A zapped record with a name, a city and a call count. kill sets the whole flag field to
// kUserKill.
UserRecord User(const std::string& name, int calls, bool kill = false, const std::string& city = "") {
  UserRecord r = ZapDefaults();
  r.SetText(uf::kName, name);
  r.SetText(uf::kCity, city);
  r.SetNumber(uf::kCalls, static_cast<uint32_t>(calls));
  if (kill) r.SetNumber(uf::kUserFlags, kUserKill);
  return r;
}

class UserPackTest : public ::testing::Test {
 protected:
  // Five users, with records 2 and 4 marked KILL. The welcome files 3.bbs to 5.bbs belong to
  // records 3 to 5 by number, and records 1 and 2 have none.
  UserPackTest() {
    WriteUsers({User("Sysop", 100, false, "  toledo "), User("Ann Lee", 3, true), User("bob cray", 7),
                User("Cy Dyer", 7, true), User("Al Zimmer", 50)});
    host.Write("C:\\VORN\\3.bbs", "welcome bob\r\n");
    host.Write("C:\\VORN\\4.bbs", "welcome Cy\r\n");
    host.Write("C:\\VORN\\5.bbs", "welcome Al\r\n");
  }
  void WriteUsers(const std::vector<UserRecord>& users) {
    ASSERT_TRUE(fixtures::WriteUserFile(host.settings.drives, kUsers, kIndex, users));
  }
  void Run(const std::vector<std::string>& steps) {
    host.Script(steps);
    UserManager(host.session);
  }
  std::string Status(size_t shot) { return RowOf(host.shots.at(shot), 24); }
  // `len` columns of a row of a shot from column `col` (1-based), in code page 437.
  std::string At(size_t shot, int row, int col, int len) {
    // Code page 437 makes one column one byte, and padding lets a short row still yield len
    // characters.
    std::string text = cp437::FromUtf8(RowOf(host.shots.at(shot), row));
    text.resize(std::max<size_t>(text.size(), col - 1 + len), ' ');
    return text.substr(col - 1, len);
  }
  // Names in file order, taken from each whole 1024-byte record; a partial record at the end is
  // not read.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    const std::string bytes = host.Read(kUsers);
    for (size_t at = 0; at + 1024 <= bytes.size(); at += 1024)
      names.push_back(UserRecord::FromBytes(reinterpret_cast<const uint8_t*>(bytes.data()) + at).Name());
    return names;
  }
  // Opens the files afresh. Returns false if the open does not return 0 or if the index disagrees.
  bool IndexAgrees() {
    IdxEngine engine;
    UserFile file(engine, host.settings.drives);
    return file.Open(kUsers, kIndex) == 0 && file.IndexAgrees();
  }

  test::ManagerHost host;
};

TEST_F(UserPackTest, PackRemovesKilledUsersAndGoesToRecordOne) {
  Run({"\x03\x04", "P", "Y", "Q"});  // page 2, record 2, then P
  EXPECT_GOLDEN(host.pictures.at(1), "usermgr_pack_question");
  EXPECT_EQ(Status(1), "*REMOVE* all users marked as KILL? y/N:");
  // Records 2 and 4 are gone, and the welcome files move with their users. Bob's 3.bbs becomes
  // 2.bbs and Al's 5.bbs becomes 3.bbs, while Cy's 4.bbs goes with Cy.
  EXPECT_EQ(Names(), (std::vector<std::string>{"Sysop", "bob cray", "Al Zimmer"}));
  EXPECT_EQ(host.Read("C:\\VORN\\2.bbs"), "welcome bob\r\n");
  EXPECT_EQ(host.Read("C:\\VORN\\3.bbs"), "welcome Al\r\n");
  EXPECT_FALSE(host.Exists("C:\\VORN\\4.bbs"));
  EXPECT_FALSE(host.Exists("C:\\VORN\\5.bbs"));
  EXPECT_EQ(RowOf(host.shots.at(2), 3).substr(19, 5), "1    ");   // record 1
  EXPECT_EQ(RowOf(host.shots.at(2), 23).substr(8, 5), "3    ");   // of 3 users
  // After the pack the editor is back on record 1, waiting for a command.
  EXPECT_EQ(Status(2), "Menu or Field Code:");
  EXPECT_TRUE(IndexAgrees());
}

// Refusals and messages: nothing changes on disk.
TEST_F(UserPackTest, RefusalsChangeNothing) {
  // The file as the fixture wrote it; every case must leave it unchanged byte for byte.
  const std::string users = host.Read(kUsers);
  const struct {
    const char* name;
    std::vector<std::string> steps;
    size_t shot;
    const char* status;
    bool busy;
  } cases[] = {
      {"pack busy", {"P", "\r", "Q"}, 0, "Other Vorns active. Pack aborted.  {Cr}", true},
      {"sort busy", {"S", "\r", "Q"}, 0, "Other Vorns active. Sort aborted.  {Cr}", true},
      {"pack declined", {"P", "N", "Q"}, 0, "*REMOVE* all users marked as KILL? y/N:", false},
      {"sort declined", {"S", "N", "Q"}, 0, "Sort (ReOrder) user file? y/N:", false},
      {"no keys", {"S", "Y", "\r", "Q"}, 1, "SrtKeys: N)ame C)alls U)ps R=Up/Call P)riv A)ge CR=Quit:", false},
      {"keys escaped", {"S", "Y", "N\x1b", "Q"}, 1, "SrtKeys: N)ame C)alls U)ps R=Up/Call P)riv A)ge CR=Quit:", false},
      {"bad key", {"S", "Y", "NX\r", "\r", "\x1b", "Q"}, 2, "Err: Bad sort key \"X\"  {Cr}", false},
      {"key twice", {"S", "Y", "cnc\r", "\r", "\r", "Q"}, 2, "Err: Calls key twice  {Cr}", false},
      {"skip escaped", {"S", "Y", "N\r", "\x1b", "Q"}, 2, "Skip first (how many) recs? [0-9]: 1", false},
      {"danger declined", {"S", "Y", "N\r", "\x07" "0\r", "N", "Q"}, 3,
       "DANGER: 1st user is Sysop. Are you SURE? y/N:", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host.shots.clear();
    // ACTIVE00.DAT in the directory makes pack and sort refuse, as another Vorn is active. It is
    // removed right after, so later cases are not busy.
    if (c.busy) host.Write("C:\\VORN\\ACTIVE00.DAT", "");
    Run(c.steps);
    if (c.busy) std::remove(host.Linux("C:\\VORN\\ACTIVE00.DAT").c_str());
    EXPECT_EQ(Status(c.shot), c.status);
    EXPECT_EQ(Status(host.shots.size() - 1), "Menu or Field Code:");
    EXPECT_EQ(host.Read(kUsers), users);
    // Only the three welcome files and the two user files remain, so no temporary or journal file
    // is left behind.
    EXPECT_EQ(host.List("C:\\VORN"),
              (std::vector<std::string>{"3.bbs", "4.bbs", "5.bbs", "USERS.DAT", "USERS.IDX"}));
  }
}

TEST_F(UserPackTest, SortPromptsThenSorts) {
  // A bad key, the prompt again, C then N, skip 1 (offered).
  Run({"S", "Y", "NX\r", "\r", "cn\r", "\r", "Q"});
  EXPECT_GOLDEN(host.pictures.at(2), "usermgr_sort_keys");
  EXPECT_EQ(Status(4), "Skip first (how many) recs? [0-9]: 1");
  // Sysop is skipped and stays first, and the rest go by calls, most first. At 7 calls each, bob
  // cray comes before Cy Dyer, so names are compared without regard to case.
  EXPECT_EQ(Names(), (std::vector<std::string>{"Sysop", "Al Zimmer", "bob cray", "Cy Dyer", "Ann Lee"}));
  // Welcome files follow their users to the new numbers. Ann Lee has none, so 5.bbs is gone.
  EXPECT_EQ(host.Read("C:\\VORN\\2.bbs"), "welcome Al\r\n");
  EXPECT_EQ(host.Read("C:\\VORN\\3.bbs"), "welcome bob\r\n");
  EXPECT_EQ(host.Read("C:\\VORN\\4.bbs"), "welcome Cy\r\n");
  EXPECT_FALSE(host.Exists("C:\\VORN\\5.bbs"));
  EXPECT_TRUE(IndexAgrees());
}

TEST_F(UserPackTest, SortWithoutSkipAsksDanger) {
  // Skipping 0 leaves the Sysop among the records to sort, so the danger question comes. Y sorts
  // anyway, and Sysop still ends first with the most calls.
  Run({"S", "Y", "C\r", "\x07" "0\r", "Y", "Q"});
  EXPECT_GOLDEN(host.pictures.at(3), "usermgr_sort_danger");
  EXPECT_EQ(Names(), (std::vector<std::string>{"Sysop", "Al Zimmer", "bob cray", "Cy Dyer", "Ann Lee"}));
}

TEST_F(UserPackTest, SortTakesAtMost1001Users) {
  // 1002 records are refused, while one fewer reaches the sort question.
  std::vector<UserRecord> users = fixtures::GeneratedUsers(1002, test::kHostStart);
  users[0].SetText(uf::kName, "Sysop");
  WriteUsers(users);
  Run({"S", "\r", "Q"});
  EXPECT_EQ(Status(0), "User file to Big to sort. Sort aborted.  {Cr}");
  users.pop_back();
  WriteUsers(users);
  host.shots.clear();
  Run({"S", "N", "Q"});
  EXPECT_EQ(Status(0), "Sort (ReOrder) user file? y/N:");
}

TEST_F(UserPackTest, ChangedRecordMustBeWrittenFirst) {
  // C clears the daily counters and so changes the record, which makes P refused; R restores it.
  Run({"C", "P", "R", "Q"});
  EXPECT_EQ(Status(1), "Must W)rite or R)estore first!");
  // The pack never ran, so all five records remain.
  EXPECT_EQ(Names().size(), 5u);
}

TEST_F(UserPackTest, OutOfRangeWelcomeFileIsNamed) {
  // 9.bbs matches no record among five; it is named and left as it was.
  host.Write("C:\\VORN\\9.bbs", "nobody's");
  Run({"S", "Y", "N\r", "\r", "\r", "Q"});
  EXPECT_EQ(Status(3), "ATTN: [9.bbs] out of range. Ignored!  {Cr}");
  EXPECT_EQ(host.Read("C:\\VORN\\9.bbs"), "nobody's");
}

// A pack killed after the user file was replaced is finished when the
// User Manager starts next.
TEST_F(UserPackTest, StartFinishesAnInterruptedPack) {
  const std::string old_users = host.Read(kUsers);
  {
    IdxEngine engine;
    UserFile file(engine, host.settings.drives);
    ASSERT_EQ(file.Open(kUsers, kIndex), 0);
    // Discards the rewriter's progress and problem reports.
    class Quiet : public UserIndexReporter {
      void Progress(const std::string&) override {}
      void Problem(const std::string&) override {}
    } quiet;
    // A real pack, run to get the user file it produces.
    ASSERT_EQ(UserRewriter(file, host.settings.drives, "C:\\VORN\\", quiet).Pack(), 0);
  }
  const std::string new_users = host.Read(kUsers);
  // Back to the moment after the replacement: old welcome files, old index,
  // the journal of the planned moves.
  ASSERT_TRUE(fixtures::WriteUserFile(host.settings.drives, kUsers, kIndex,
                                      {User("x", 1), User("y", 1), User("z", 1), User("w", 1), User("v", 1)}));
  // An index built from five dummy users stands in place of the old index, and the packed file
  // then goes over USERS.DAT.
  host.Write(kUsers, new_users);
  // The welcome files the pack renumbered are put back under their old names with their old
  // contents.
  for (const char* f : {"2.bbs", "3.bbs"}) std::remove(host.Linux(std::string("C:\\VORN\\") + f).c_str());
  host.Write("C:\\VORN\\3.bbs", "welcome bob\r\n");
  host.Write("C:\\VORN\\4.bbs", "welcome Cy\r\n");
  host.Write("C:\\VORN\\5.bbs", "welcome Al\r\n");
  // The journal lists the planned moves: 3.bbs to record 2 and 5.bbs to record 3, with 4.bbs
  // deleted.
  host.Write("C:\\VORN\\USERS.$J1", "KTAL USER REWRITE 1\nPACK\nMOVE 2 3.bbs\nMOVE 3 5.bbs\nDEL 4.bbs\nEND\n");
  // An empty first step shows the start screen with its message, and Enter dismisses it.
  Run({"", "\r", "Q"});
  EXPECT_EQ(Status(0), "Interrupted Pack completed: CWF's renumbered, index rebuilt.  {Cr}");
  // Once the moves are done the journal is gone, along with the extra welcome files.
  EXPECT_EQ(host.List("C:\\VORN"), (std::vector<std::string>{"2.bbs", "3.bbs", "USERS.DAT", "USERS.IDX"}));
  EXPECT_EQ(host.Read("C:\\VORN\\2.bbs"), "welcome bob\r\n");
  EXPECT_EQ(host.Read("C:\\VORN\\3.bbs"), "welcome Al\r\n");
  EXPECT_TRUE(IndexAgrees());
}

TEST_F(UserPackTest, StartUndoesAPackKilledBeforeTheReplacement) {
  const std::string users = host.Read(kUsers);
  // USERS.PWU holds the first two records, as if the new file were being written when the pack
  // stopped; USERS.DAT is still the old file.
  host.Write("C:\\VORN\\USERS.PWU", users.substr(0, 2048));
  host.Write("C:\\VORN\\USERS.$J1", "KTAL USER REWRITE 1\nPACK\nMOVE 2 3.bbs\nEND\n");
  Run({"", "\r", "Q"});
  EXPECT_EQ(Status(0), "Interrupted Pack undone: user file as it was.  {Cr}");
  // The old file stays and no welcome file has moved. The partial file and the journal are
  // removed.
  EXPECT_EQ(host.Read(kUsers), users);
  EXPECT_EQ(host.List("C:\\VORN"),
            (std::vector<std::string>{"3.bbs", "4.bbs", "5.bbs", "USERS.DAT", "USERS.IDX"}));
}

// ---- ^ city fix ------------------------------------------------------------------

TEST_F(UserPackTest, CityFixWithoutRulesSaysSo) {
  Run({"^", "\r", "Q"});
  // The rules file is looked for as C:\KTAL\KTALCITY.FIX, and without it nothing changes.
  EXPECT_EQ(Status(0), "Can't find [C:\\KTAL\\KTALCITY.FIX]. No fix.  {Cr}");
}

TEST_F(UserPackTest, CityFixOffersTheFixedCity) {
  // With these rules, the Sysop's city "  toledo " is offered as "Toledo, OH".
  host.Write("C:\\KTAL\\KTALCITY.FIX", "; city rules\r\n{TRIM}\r\n{1},\", OH\"\r\n|toledo,Toledo\r\n");
  // ^ offers the fixed city, Enter takes it, and W writes it.
  Run({"^", "\r", "W", "Q"});
  EXPECT_GOLDEN(host.pictures.at(0), "usermgr_city_fix");
  EXPECT_EQ(At(1, 6, 11, 11), "Toledo, OH ");
  // *UPD* marks the record as changed until W writes it.
  EXPECT_EQ(At(1, 2, 62, 5), "*UPD*");
  EXPECT_EQ(At(2, 2, 62, 5), "-----");  // written
  const std::string bytes = host.Read(kUsers);
  EXPECT_EQ(UserRecord::FromBytes(reinterpret_cast<const uint8_t*>(bytes.data())).Text(uf::kCity), "Toledo, OH");
}

TEST_F(UserPackTest, CityFixFillsAnEmptyCityAndMarksTheRecord) {
  host.Write("C:\\KTAL\\KTALCITY.FIX", "{0},Nowhere\r\n");
  // Record 2 has an empty city, and the fix fills it with Nowhere. Q is then refused because of
  // the change, and R puts the empty city back.
  Run({"\x04", "^", "\r", "Q", "R", "Q"});  // record 2 has no city
  EXPECT_EQ(At(2, 6, 11, 8), "Nowhere ");
  EXPECT_EQ(At(2, 2, 62, 5), "*UPD*");
  EXPECT_EQ(Status(3), "Must W)rite or R)estore first!");
  EXPECT_EQ(At(4, 6, 11, 8), "(none)  ");  // restored
}

}  // namespace
}  // namespace ktal
