// The global update's changes on one record, and whole runs over a user
// file: what they change, how they stop, and what a kill before any write
// leaves behind.
#include "users/global_update.h"

#include <gtest/gtest.h>

#include <functional>

#include "fixtures/user_fixture.h"
#include "support/manager_host.h"

namespace ktal {
namespace {

using test::TempDir;

// DOS-style paths reach the temporary directory through the C: mapping the fixture sets on its
// drives.
constexpr char kUsers[] = "C:\\USERS.DAT";
constexpr char kIndex[] = "C:\\USERS.IDX";
// A fixed time serves both the sample users and the view facts, so which records match, and their
// expiry, never depend on the clock.
constexpr int32_t kNow = 1773489600;  // 2026-03-14 12:00 UTC
const TimeZone kUtc = ParseTimeZone("UTC0");

// One setting per case: `set` fills in a default GlobalChanges, and `expect` makes on a copy of
// the starting record exactly the edit that setting must cause, so the whole record is compared.
struct ApplyCase {
  const char* what;
  std::function<void(GlobalChanges&)> set;
  std::function<void(UserRecord&)> expect;  // applied to the record before
};

TEST(GlobalChanges, EachSettingChangesItsField) {
  // The starting record has a value in every field a case touches, so each change shows up and an
  // untouched field would reveal a stray write.
  UserRecord before = ZapDefaults();
  before.SetText(uf::kName, "Ann Lee");
  before.SetText(uf::kCity, "Salem");
  before.SetText(uf::kTrueName, "Ann");
  before.SetText(uf::kModemTel, "555");
  before.SetNumber(uf::kKeys, 0x0F);
  before.SetNumber(uf::kUserFlags, 0x0302);  // KILL, tags A and B
  before.SetNumber(uf::kExpFlags, kExpByDate);
  before.SetText(uf::kSpclWelcFile, "Hello");
  // Worked masks from keys 0x0F and flags 0x0302: setting keys with 0x30 gives 0x0F | 0x30 = 0x3F,
  // and clearing 0x03 gives 0x0F & ~0x03 = 0x0C. Clearing KILL leaves 0x0300. The tag mask acts on
  // the high byte: setting 0x84 gives 0x03 | 0x84 = 0x87, so 0x8702, and clearing 0x01 leaves
  // 0x02, so 0x0202.
  const ApplyCase cases[] = {
      {"nothing", [](GlobalChanges&) {}, [](UserRecord&) {}},
      {"privilege", [](GlobalChanges& c) { c.priv = 96; }, [](UserRecord& r) { r.SetNumber(uf::kPriv, 96); }},
      {"language", [](GlobalChanges& c) { c.language = 3; }, [](UserRecord& r) { r.SetNumber(uf::kLanguage, 3); }},
      {"keys set", [](GlobalChanges& c) { c.keys_action = 1, c.key_mask = 0x30; },
       [](UserRecord& r) { r.SetNumber(uf::kKeys, 0x3F); }},
      {"keys clear", [](GlobalChanges& c) { c.keys_action = 0, c.key_mask = 0x03; },
       [](UserRecord& r) { r.SetNumber(uf::kKeys, 0x0C); }},
      {"calls", [](GlobalChanges& c) { c.calls = 0; }, [](UserRecord& r) { r.SetNumber(uf::kCalls, 0); }},
      {"city, true name, modem tel cleared", [](GlobalChanges& c) { c.city = c.true_name = c.modem_tel = 0; },
       [](UserRecord& r) {
         // A text setting of 0 empties the field rather than leaving it as it was.
         r.SetText(uf::kCity, "");
         r.SetText(uf::kTrueName, "");
         r.SetText(uf::kModemTel, "");
       }},
      {"expiry date", [](GlobalChanges& c) { c.exp_date = kNow; },
       [](UserRecord& r) { r.SetNumber(uf::kExpDate, kNow); }},
      {"expiry bits", [](GlobalChanges& c) { c.exp_by_date = 0, c.exp_by_mins = 1, c.axe_on_exp = 1, c.demote_on_exp = 0; },
       [](UserRecord& r) { r.SetNumber(uf::kExpFlags, kExpByMins | kAxeOnExp); }},
      {"special welcome set", [](GlobalChanges& c) { c.special_welcome = "Renew"; },
       [](UserRecord& r) { r.SetText(uf::kSpclWelcFile, "Renew"); }},
      {"special welcome cleared", [](GlobalChanges& c) { c.special_welcome = ""; },
       [](UserRecord& r) { r.SetText(uf::kSpclWelcFile, ""); }},
      {"announcements 2 and 5", [](GlobalChanges& c) { c.announcements[1] = 7, c.announcements[4] = 99; },
       [](UserRecord& r) {
         // Announcement slot i is the byte at offset i of the counts field, so slots 1 and 4 land
         // at +1 and +4.
         r.bytes[uf::kAnnCounts.offset + 1] = 7;
         r.bytes[uf::kAnnCounts.offset + 4] = 99;
       }},
      {"KILL cleared", [](GlobalChanges& c) { c.kill = 0; }, [](UserRecord& r) { r.SetNumber(uf::kUserFlags, 0x0300); }},
      {"tags set", [](GlobalChanges& c) { c.tags_action = 1, c.tag_mask = 0x84; },
       [](UserRecord& r) { r.SetNumber(uf::kUserFlags, 0x8702); }},
      {"tags cleared", [](GlobalChanges& c) { c.tags_action = 0, c.tag_mask = 0x01; },
       [](UserRecord& r) { r.SetNumber(uf::kUserFlags, 0x0202); }},
  };
  for (const ApplyCase& c : cases) {
    GlobalChanges changes;
    c.set(changes);
    // Both sides start from the same copy, so any field the setting should not touch must come out
    // equal.
    UserRecord got = before, want = before;
    ApplyGlobalChanges(changes, got);
    c.expect(want);
    EXPECT_EQ(got, want) << c.what;
  }
}

// Runs over the sample user file on disk. Each test reopens the file through its own engine, and
// the changes set here are shared by every run.
class GlobalRunTest : public ::testing::Test {
 protected:
  GlobalRunTest() {
    drives.Map('C', dir.path());
    EXPECT_TRUE(fixtures::WriteUserFile(drives, kUsers, kIndex, fixtures::SampleUsers(kNow)));
    // The Normal users (privilege 80 only).
    view.SetWord(vo::kPriv, kMust);
    view.SetWord(vo::kPriv + 2, 80);
    view.SetWord(vo::kPriv + 4, 80);
    changes.priv = 96;
    changes.keys_action = 1;
    changes.key_mask = 0x00300000;
    changes.tags_action = 1;
    changes.tag_mask = 0x10;
    changes.announcements[0] = 5;
  }
  // Reads every record through a fresh engine and user file and also checks that the index agrees,
  // so the result is what is on disk once a run has closed its file.
  std::vector<UserRecord> Records() {
    IdxEngine engine;
    UserFile file(engine, drives);
    EXPECT_EQ(file.Open(kUsers, kIndex), 0);
    EXPECT_TRUE(file.IndexAgrees());
    std::vector<UserRecord> records(static_cast<size_t>(file.Count()));
    // Read numbers records from 0, so record n is read as n - 1.
    for (int n = 1; n <= file.Count(); ++n) EXPECT_EQ(file.Read(n - 1, &records[n - 1]), 0);
    return records;
  }
  // What a complete run makes of each record.
  std::vector<UserRecord> Expected(const std::vector<UserRecord>& before) {
    std::vector<UserRecord> after = before;
    for (UserRecord& r : after)
      if (r.Priv() == 80) {
        ApplyGlobalChanges(changes, r);
        r.PrepareForWrite();
      }
    return after;
  }
  // The day number is kNow / 86400, which is whole days since the epoch.
  ViewFacts Facts() const { return {0, 0, kNow / 86400, kUtc}; }

  TempDir dir;
  DosDrives drives;
  UserView view = UserView::New();
  GlobalChanges changes;
};

// Of the 35 sample records, 18 have privilege 80. Progress is reported once per record with the
// running altered count, so it ends at (35, 18), and `last` is the final record number.
TEST_F(GlobalRunTest, ChangesEveryMatchingRecordAndNoOther) {
  const std::vector<UserRecord> before = Records();
  std::vector<std::pair<int, int>> progress;
  {
    IdxEngine engine;
    UserFile file(engine, drives);
    ASSERT_EQ(file.Open(kUsers, kIndex), 0);
    EXPECT_EQ(CountViewMatches(file, view, Facts(), nullptr, nullptr), 18);
    GlobalRunHooks hooks;
    hooks.progress = [&](int n, int altered) { progress.emplace_back(n, altered); };
    // Braces close the file before Records opens it again to compare.
    const GlobalRunResult result = RunGlobalUpdate(file, view, Facts(), changes, hooks);
    EXPECT_EQ(result.altered, 18);
    EXPECT_EQ(result.failed, 0);
    EXPECT_EQ(result.last, 35);
    EXPECT_FALSE(result.stopped);
  }
  EXPECT_EQ(Records(), Expected(before));
  ASSERT_EQ(progress.size(), 35u);
  EXPECT_EQ(progress.back(), std::make_pair(35, 18));
}

TEST_F(GlobalRunTest, ConfirmSkipsOrQuitsAndStopAborts) {
  const std::vector<UserRecord> before = Records();
  IdxEngine engine;
  UserFile file(engine, drives);
  ASSERT_EQ(file.Open(kUsers, kIndex), 0);
  GlobalRunHooks hooks;
  std::vector<int> asked;
  // Refusing every confirm still asks once for each of the 18 matches and alters nothing.
  hooks.confirm = [&](int n, const UserRecord&, bool*) {
    asked.push_back(n);
    return false;
  };
  GlobalRunResult result = RunGlobalUpdate(file, view, Facts(), changes, hooks);
  EXPECT_EQ(result.altered, 0);
  EXPECT_EQ(asked.size(), 18u);
  EXPECT_EQ(asked.front(), 7);  // Dale Whitcomb, the first Normal user

  // Quitting is asked for from record 9 on: records 7 and 8 are written, record 9 is not, and
  // `last` is 9.
  hooks.confirm = [&](int n, const UserRecord&, bool* quit) {
    *quit = n > 8;
    return true;
  };
  result = RunGlobalUpdate(file, view, Facts(), changes, hooks);
  EXPECT_EQ(result.altered, 2);  // records 7 and 8
  EXPECT_TRUE(result.stopped);
  EXPECT_EQ(result.last, 9);

  hooks.confirm = nullptr;
  // `stop` is checked before record n. Returning true at 12 ends the run with `last` 11, so only
  // records 9 to 11 are written.
  hooks.stop = [](int n) { return n == 12; };
  result = RunGlobalUpdate(file, view, Facts(), changes, hooks);
  EXPECT_TRUE(result.stopped);
  EXPECT_EQ(result.last, 11);
  EXPECT_EQ(result.altered, 3);  // 9 to 11: 7 and 8 are Worthy now
}

// A run killed before each call that changes a file (every one of them):
// every record is the old one or the changed one, never a mix, and the
// index agrees with the file without a rebuild.
TEST_F(GlobalRunTest, KilledRunsLeaveEachRecordOldOrNew) {
  const std::vector<UserRecord> before = Records();
  const std::vector<UserRecord> after = Expected(before);
  const std::string pristine = dir.path() + "/pristine";
  // A copy of the untouched user and index files that every kill point starts from.
  ASSERT_EQ(system(("mkdir -p " + pristine + " && cp " + dir.path() + "/USERS.* " + pristine).c_str()), 0);
  int64_t calls = 0;
  {
    // A run with no countdown set only counts the calls that change a file, and that count becomes
    // the number of kill points.
    PosixBlockFileSystem posix;
    FaultyBlockFileSystem counting(posix);
    IdxEngine engine(counting);
    UserFile file(engine, drives, counting);
    ASSERT_EQ(file.Open(kUsers, kIndex), 0);
    RunGlobalUpdate(file, view, Facts(), changes, {});
    calls = counting.changes;
  }
  ASSERT_GE(calls, 18 * 2);  // at least the journal and the record of each write
  int points = 0, mixed_runs = 0;
  for (int64_t at = 0; at < calls; ++at) {
    // Each kill point starts from the pristine files so that the runs do not build on each other.
    ASSERT_EQ(system(("cp " + pristine + "/USERS.* " + dir.path()).c_str()), 0);
    {
      PosixBlockFileSystem posix;
      FaultyBlockFileSystem faulty(posix);
      IdxEngine engine(faulty);
      UserFile file(engine, drives, faulty);
      ASSERT_EQ(file.Open(kUsers, kIndex), 0);
      // A countdown of `at` lets `at` changing calls through and kills the run at the next one.
      faulty.kill_countdown = at;
      RunGlobalUpdate(file, view, Facts(), changes, {});
      file.Close(true);
    }
    // The run is torn down before this, so Records sees only what reached the files.
    const std::vector<UserRecord> now = Records();  // also checks the index agrees
    ASSERT_EQ(now.size(), before.size());
    int changed = 0;
    for (size_t i = 0; i < now.size(); ++i) {
      EXPECT_TRUE(now[i] == before[i] || now[i] == after[i]) << "record " << i + 1 << " killed at " << at;
      changed += now[i] != before[i];
    }
    // Runs with some but not all 18 records changed prove that the kills land between records and
    // not only before or after the whole run.
    mixed_runs += changed > 0 && changed < 18;
    ++points;
  }
  EXPECT_EQ(points, calls);
  EXPECT_GT(mixed_runs, 0);
}

}  // namespace
}  // namespace ktal
