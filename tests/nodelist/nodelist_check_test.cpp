// The database check: both indexes against nodex.dat, read only, with what
// the next open would roll back or complete taken as done.
#include "nodelist/nodelist_check.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "index/index.h"
#include "index/journal.h"
#include "nl_files.h"
#include "nodelist/nodelist_update.h"

namespace ktal {
namespace {

using nltest::NodelistData;
using nltest::ReadFile;

// Each test starts from NODELIST.299 compiled into its own temporary directory by NlUpdate. The
// ASSERT makes sure the update replaced the database before the test runs.
class DbCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NlUpdateOptions o;
    o.lists = {NodelistData("NODELIST.299")};
    o.directory = dir_.path();
    PosixBlockFileSystem blocks;
    ASSERT_TRUE(NlUpdate(o, files_, blocks).replaced);
  }
  NodelistPaths Paths() const { return NodelistPathsIn(dir_.path()); }

  nltest::TempDir dir_;
  PosixFileOps files_;
};

TEST_F(DbCheckTest, ACompiledDatabaseIsSoundInEveryEntry) {
  const NlDbCheckResult r = NlCheckDatabase(files_, Paths());
  EXPECT_TRUE(r.ok) << (r.messages.empty() ? "" : r.messages[0]);
  // The compiled list gives 1216 records, and each is reached once from either index.
  EXPECT_EQ(r.address_entries_checked, 1216);
  EXPECT_EQ(r.operator_entries_checked, 1216);
  EXPECT_TRUE(r.has_operator_index);
  EXPECT_FALSE(r.replacement_pending);
  EXPECT_FALSE(r.change_rolled_back);
}

TEST_F(DbCheckTest, ARecordOfAnotherNodeOrBeyondTheFileIsAFault) {
  const std::string data = ReadFile(Paths().data);
  // Cut the last records off: their entries point past the end.
  nltest::WriteFile(Paths().data, data.substr(0, data.size() - 200));
  // Dropping the last 200 bytes leaves some address entries pointing where no whole record fits,
  // and the first message names that fault.
  NlDbCheckResult r = NlCheckDatabase(files_, Paths(), 100);
  EXPECT_FALSE(r.ok);
  ASSERT_FALSE(r.messages.empty());
  EXPECT_NE(r.messages[0].find("no whole record there"), std::string::npos) << r.messages[0];

  // Two records swapped in place would need their lengths equal; simpler:
  // change the node number in the first record's fixed part.
  std::string changed = data;
  // The fixed part starts with zone, net and node as little-endian words, so byte 4 is the low
  // byte of the first record's node number. 1:1/0 now reads back as 1:1/1, and exactly one fault
  // is reported.
  changed[4] = static_cast<char>(changed[4] + 1);
  nltest::WriteFile(Paths().data, changed);
  r = NlCheckDatabase(files_, Paths());
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.faults, 1);
  ASSERT_EQ(r.messages.size(), 1u);
  EXPECT_NE(r.messages[0].find("nodex.ndx entry 1 (1:1/0, record at 0): the record there is 1:1/1"),
            std::string::npos)
      << r.messages[0];
}

TEST_F(DbCheckTest, WithoutTheOperatorIndexOnlyTheAddressIndexIsChecked) {
  // With sysop.ndx gone, the check counts no operator entries but still passes on the address
  // index alone.
  std::remove(Paths().operator_index.c_str());
  const NlDbCheckResult r = NlCheckDatabase(files_, Paths());
  EXPECT_TRUE(r.ok);
  EXPECT_FALSE(r.has_operator_index);
  EXPECT_EQ(r.operator_entries_checked, 0);
}

TEST_F(DbCheckTest, AnEditKilledHalfWayIsCheckedAsTheNextOpenRollsItBack) {
  const std::string address = ReadFile(Paths().address_index);
  const std::string operators = ReadFile(Paths().operator_index);
  // A forked child does the edit so that it can end with _exit. That skips all destructors and
  // closes, leaving the journal and any evicted index blocks on disk just as a kill would.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // kTal adding nodes in one change with the usual five buffers, killed
    // before the change completes.
    IdxEngine engine;
    NodelistDb db(engine);
    // NlOpen returns 1 on success. A failed open or IdxBeginChange exits with 1, which the
    // parent's WEXITSTATUS check turns into a test failure.
    if (db.NlOpen(Paths()) != 1 || engine.IdxBeginChange() != IDX_OK) _exit(1);
    // 200 appends in one change are more than five 512-byte buffers can hold, so blocks have to be
    // written to the index files before the change ends.
    for (int16_t node = 1; node <= 200; ++node) {
      NodeImage image;
      image.zone = 7;
      image.net = 700;
      image.node = node;
      SetField(image.sysop, "Kim Killed");
      db.NlAppend(&image);
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(nltest::Exists(IdxJournalPathFor(Paths().data))) << "the kill left a journal";
  const bool changed_on_disk =
      ReadFile(Paths().address_index) != address || ReadFile(Paths().operator_index) != operators;
  EXPECT_TRUE(changed_on_disk) << "blocks evicted during the change reached the indexes";

  const NlDbCheckResult r = NlCheckDatabase(files_, Paths());
  EXPECT_TRUE(r.ok) << (r.messages.empty() ? "" : r.messages[0]);
  EXPECT_TRUE(r.change_rolled_back);
  EXPECT_EQ(r.address_entries_checked, 1216);
  EXPECT_TRUE(nltest::Exists(IdxJournalPathFor(Paths().data))) << "the check changes nothing";
  EXPECT_EQ(changed_on_disk,
            ReadFile(Paths().address_index) != address || ReadFile(Paths().operator_index) != operators);

  // A real NlOpen performs the rollback, after which nodex.ndx matches its bytes from before the
  // fork and the check still passes.
  IdxEngine engine;
  NodelistDb db(engine);
  ASSERT_EQ(db.NlOpen(Paths()), 1);
  db.NlClose();
  EXPECT_TRUE(ReadFile(Paths().address_index) == address);
  EXPECT_TRUE(NlCheckDatabase(files_, Paths()).ok);
}

}  // namespace
}  // namespace ktal
