// Pack and sort of the user file: records, welcome files and index after a
// run, the sort keys, and what a kill at any change, or a full disk, leaves.
#include "users/user_pack_sort.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "base/ascii.h"
#include "fixtures/user_fixture.h"
#include "index/check.h"
#include "platform/dos_file.h"
#include "support/file_interruptions.h"
#include "support/manager_host.h"

namespace ktal {
namespace {

using test::KillPoint;
using test::RunInChild;

constexpr char kRoot[] = "C:\\VORN\\";
constexpr char kUsers[] = "C:\\VORN\\USERS.DAT";
constexpr char kIndex[] = "C:\\VORN\\USERS.IDX";
constexpr int32_t kNow = 1773489600;  // 2026-03-14 12:00 UTC

class CollectingReporter : public UserIndexReporter {
 public:
  void Progress(const std::string& line) override { progress.push_back(line); }
  void Problem(const std::string& message) override { problems.push_back(message); }
  std::vector<std::string> progress, problems;
};

struct UserSpec {
  std::string name;
  int calls = 0;
  bool kill = false;
  int up = 0;
  int priv = 80;
  int days_ago = -1;  // last call; -1 none
};

UserRecord MakeUser(const UserSpec& s) {
  UserRecord r = ZapDefaults();
  r.SetText(uf::kName, s.name);
  r.SetNumber(uf::kCalls, static_cast<uint32_t>(s.calls));
  r.SetNumber(uf::kUpKB, static_cast<uint32_t>(s.up));
  r.SetNumber(uf::kPriv, static_cast<uint32_t>(s.priv));
  if (s.kill) r.SetNumber(uf::kUserFlags, kUserKill);
  if (s.days_ago >= 0) r.SetNumber(uf::kLastCall, static_cast<uint32_t>(kNow - s.days_ago * 86400 - 60));
  r.PrepareForWrite();
  return r;
}

// The files of the host root, by name.
using Files = std::map<std::string, std::string>;

// A temporary directory in memory where the machine has one: the kill tests
// run an operation, with its flushes to the disk, some hundred times.
class MemoryTempDir {
 public:
  MemoryTempDir() {
    std::string pattern = (IsDirectory("/dev/shm") ? std::string("/dev/shm") : std::string("/tmp")) +
                          "/ktal-users-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern;
  }
  ~MemoryTempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

class PackSortTest : public ::testing::Test {
 protected:
  PackSortTest() {
    drives.Map('C', dir.path());
    mkdir((dir.path() + "/VORN").c_str(), 0755);
  }
  std::string RootDir() const { return dir.path() + "/VORN"; }

  void WriteUsers(const std::vector<UserRecord>& users) {
    ASSERT_TRUE(fixtures::WriteUserFile(drives, kUsers, kIndex, users));
  }
  void WriteUsers(const std::vector<UserSpec>& specs) {
    std::vector<UserRecord> users;
    for (const UserSpec& s : specs) users.push_back(MakeUser(s));
    WriteUsers(users);
  }
  void Put(const std::string& name, const std::string& bytes) {
    std::ofstream(RootDir() + "/" + name, std::ios::binary) << bytes;
  }
  Files Snapshot() const {
    Files files;
    DIR* d = opendir(RootDir().c_str());
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      std::ifstream in(RootDir() + "/" + name, std::ios::binary);
      files[name] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    closedir(d);
    return files;
  }
  void Restore(const Files& files) {
    for (const auto& [name, bytes] : Snapshot()) std::remove((RootDir() + "/" + name).c_str());
    for (const auto& [name, bytes] : files) Put(name, bytes);
  }
  // Names of the users in the file, in order.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    const std::string bytes = Snapshot()["USERS.DAT"];
    for (size_t at = 0; at + 1024 <= bytes.size(); at += 1024)
      names.push_back(UserRecord::FromBytes(reinterpret_cast<const uint8_t*>(bytes.data()) + at).Name());
    return names;
  }
  // Opens the user file and runs `run` on a rewriter of it.
  int WithRewriter(const std::function<int(UserRewriter&)>& run) {
    IdxEngine engine;
    UserFile file(engine, drives);
    if (file.Open(kUsers, kIndex) != 0) return -1;
    UserRewriter rewriter(file, drives, kRoot, reporter);
    const int result = run(rewriter);
    file.Close(false);
    return result;
  }
  int Pack() {
    return WithRewriter([](UserRewriter& r) { return r.Pack(); });
  }
  int Sort(const std::string& keys, int skip) {
    return WithRewriter([&](UserRewriter& r) { return r.Sort(keys, skip, kNow); });
  }
  bool IndexAgrees() {
    IdxEngine engine;
    UserFile file(engine, drives);
    return file.Open(kUsers, kIndex) == 0 && file.IndexAgrees();
  }
  // What ktal-idxcheck says of the index: its exit code.
  int IdxCheckTool() {
    const std::string command = std::string(KTAL_BINARY_DIR) + "/ktal-idxcheck -c default '" +
                                RootDir() + "/USERS.IDX' >/dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  MemoryTempDir dir;
  DosDrives drives;
  CollectingReporter reporter;
};

// ---- What a run does ------------------------------------------------------------

TEST_F(PackSortTest, PackDropsKilledUsersAndRenumbersTheirWelcomeFiles) {
  WriteUsers(std::vector<UserSpec>{
      {"Sysop"}, {"Ann Lee", 0, true}, {"Bob Cray"}, {"Cy Dyer", 0, true}, {"Dee Ellis"}});
  Put("3.bbs", "welcome Bob");
  Put("4.bbs", "welcome Cy");
  Put("5.bbs", "welcome Dee");
  ASSERT_EQ(Pack(), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Sysop", "Bob Cray", "Dee Ellis"}));
  Files files = Snapshot();
  EXPECT_EQ(files.count("4.bbs"), 0u);
  EXPECT_EQ(files.count("5.bbs"), 0u);
  EXPECT_EQ(files["2.bbs"], "welcome Bob");
  EXPECT_EQ(files["3.bbs"], "welcome Dee");
  for (const char* gone : {"USERS.PWU", "USERS.$J1", "USERS.$J2", "2.$w$", "3.$w$"})
    EXPECT_EQ(files.count(gone), 0u) << gone;
  EXPECT_TRUE(IndexAgrees());
  EXPECT_EQ(IdxCheckTool(), 0);
  EXPECT_EQ(reporter.progress.front(), "Writing PACK work files");
  EXPECT_TRUE(reporter.problems.empty());
}

TEST_F(PackSortTest, PackRefusesAFileWhereEveryUserIsMarked) {
  WriteUsers(std::vector<UserSpec>{{"Sysop", 0, true}, {"Ann Lee", 0, true}});
  const Files before = Snapshot();
  EXPECT_EQ(Pack(), 1);
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(reporter.problems, std::vector<std::string>{"All users marked KILL. PACK aborted."});
}

TEST_F(PackSortTest, SortByCallsThenNameIgnoringCase) {
  WriteUsers(std::vector<UserSpec>{
      {"Sysop", 5}, {"bob cray", 10}, {"Al Zimmer", 50}, {"ann lee", 10}, {"Cy Dyer", 3}});
  Put("2.bbs", "welcome bob");
  Put("3.bbs", "welcome Al");
  ASSERT_EQ(Sort("CN", 0), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Al Zimmer", "ann lee", "bob cray", "Sysop", "Cy Dyer"}));
  Files files = Snapshot();
  EXPECT_EQ(files["1.bbs"], "welcome Al");
  EXPECT_EQ(files["3.bbs"], "welcome bob");
  EXPECT_EQ(files.count("2.bbs"), 0u);
  EXPECT_TRUE(IndexAgrees());
  EXPECT_EQ(IdxCheckTool(), 0);
}

TEST_F(PackSortTest, SortSkipKeepsTheFirstRecords) {
  WriteUsers(std::vector<UserSpec>{{"Sysop", 1}, {"Bo Ek", 2}, {"Al Fo", 9}, {"Cy Go", 5}});
  ASSERT_EQ(Sort("C", 1), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Sysop", "Al Fo", "Cy Go", "Bo Ek"}));
  ASSERT_EQ(Sort("N", 9), 0);  // more than there are: nothing moves
  EXPECT_EQ(Names(), (std::vector<std::string>{"Sysop", "Al Fo", "Cy Go", "Bo Ek"}));
}

// Each key alone on the same users: U uploads, R uploads per call, P
// privilege (highest first), A age (most recent caller first, never-called
// last), N name.
TEST_F(PackSortTest, EveryKeyOrders) {
  const std::vector<UserSpec> users = {
      {"Eve", 9, false, 100, 48, 30},   // rate 1000
      {"Dan", 0, false, 50, 208, -1},   // rate 5000, never called
      {"Cat", 99, false, 900, 80, 2},   // rate 900
      {"Bea", 1, false, 0, 160, 400},   // rate 0
  };
  const struct {
    const char* keys;
    std::vector<std::string> order;
  } cases[] = {
      {"U", {"Cat", "Eve", "Dan", "Bea"}}, {"R", {"Dan", "Eve", "Cat", "Bea"}},
      {"P", {"Dan", "Bea", "Cat", "Eve"}}, {"A", {"Cat", "Eve", "Bea", "Dan"}},
      {"N", {"Bea", "Cat", "Dan", "Eve"}},
  };
  for (const auto& c : cases) {
    WriteUsers(users);
    ASSERT_EQ(Sort(c.keys, 0), 0) << c.keys;
    EXPECT_EQ(Names(), c.order) << c.keys;
  }
}

TEST_F(PackSortTest, WelcomeFileOutOfRangeIsReportedAndLeftAlone) {
  WriteUsers(std::vector<UserSpec>{{"Sysop"}, {"Eb"}, {"Da"}, {"Cy"}, {"Bo"}});
  Put("9.bbs", "nobody's");
  Put("0.bbs", "nobody's either");
  Put("12a.bbs", "not a welcome file");
  Put("0005.BBS", "welcome Bo");
  ASSERT_EQ(Sort("N", 1), 0);
  EXPECT_EQ(reporter.problems, (std::vector<std::string>{"ATTN: [0.bbs] out of range. Ignored!",
                                                         "ATTN: [9.bbs] out of range. Ignored!"}));
  Files files = Snapshot();
  EXPECT_EQ(files["9.bbs"], "nobody's");
  EXPECT_EQ(files["0.bbs"], "nobody's either");
  EXPECT_EQ(files["12a.bbs"], "not a welcome file");
  EXPECT_EQ(files["2.bbs"], "welcome Bo");  // Bo is second now
  EXPECT_EQ(files.count("0005.BBS"), 0u);
}

// The limit of 1001 users is the screen's: the file layer sorts any number.
TEST_F(PackSortTest, SortTakesMoreUsersThanTheScreenAllows) {
  WriteUsers(fixtures::GeneratedUsers(1500, kNow, 3));
  ASSERT_EQ(Sort("N", 0), 0);
  const std::vector<std::string> names = Names();
  ASSERT_EQ(names.size(), 1500u);
  for (size_t i = 1; i < names.size(); ++i) {
    std::string a = names[i - 1], b = names[i];
    for (char& c : a) c = LowerAscii(c);
    for (char& c : b) c = LowerAscii(c);
    ASSERT_LE(a, b) << i;
  }
  EXPECT_TRUE(IndexAgrees());
}

TEST(SortKeyErrorTest, Table) {
  const struct {
    const char* keys;
    const char* error;
  } cases[] = {
      {"N", ""},
      {"NCURPA", ""},
      {"NX", "Err: Bad sort key \"X\""},
      {"NN", "Err: Name key twice"},
      {"CNC", "Err: Calls key twice"},
      {"UU", "Err: Uploads key twice"},
      {"RR", "Err: Contrib Rate key twice"},
      {"PAP", "Err: Privilege key twice"},
      {"AA", "Err: Age key twice"},
      {"X N", "Err: Bad sort key \"X\""},
  };
  for (const auto& c : cases) EXPECT_EQ(SortKeyError(c.keys), c.error) << c.keys;
}

TEST_F(PackSortTest, OtherVornsActive) {
  const std::string sys = std::string(kRoot) + "SYS\\";
  EXPECT_FALSE(OtherVornsActive(drives, {kRoot, sys}));
  std::filesystem::create_directory(RootDir() + "/SYS");
  Put("SYS/ACTIVE02.DAT", "");  // where Call Status finds the task files
  EXPECT_FALSE(OtherVornsActive(drives, {kRoot}));
  EXPECT_TRUE(OtherVornsActive(drives, {kRoot, sys}));
  Put("ACTIVE1A.DAT", "");
  EXPECT_TRUE(OtherVornsActive(drives, {kRoot}));
}

// ---- A full disk and a failed replacement ---------------------------------------

class FullDisk {
 public:
  // Writes to files whose name ends in `suffix` fail with ENOSPC.
  explicit FullDisk(const std::string& suffix) {
    SetFileChangeHook([suffix](FileChange change, const std::string& path, size_t*) {
      if (change != FileChange::kWrite || path.size() < suffix.size() ||
          path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0)
        return true;
      errno = ENOSPC;
      return false;
    });
  }
  ~FullDisk() { SetFileChangeHook(nullptr); }
};

TEST_F(PackSortTest, FullDiskDuringTheWorkFileLeavesEverythingAsItWas) {
  std::vector<UserRecord> users = fixtures::GeneratedUsers(40, kNow);
  for (int i = 1; i < 40; i += 3) users[i].SetNumber(uf::kUserFlags, kUserKill);
  WriteUsers(users);
  for (int n : {3, 5, 8, 20}) Put(std::to_string(n) + ".bbs", "welcome " + std::to_string(n));
  const Files before = Snapshot();
  const struct {
    const char* suffix;
    std::function<int()> run;
    const char* message;
  } cases[] = {
      {".PWU", [&] { return Pack(); }, "UsrWrk WRITE err. PACK aborted. No space left on device"},
      {".USW", [&] { return Sort("N", 1); }, "Can't WRITE SrtWrk. Aborting! No space left on device"},
      {".$$$", [&] { return Pack(); }, "Can't write [C:\\VORN\\USERS.$J1]. Pack aborted. No space left on device"},
  };
  for (const auto& c : cases) {
    reporter.problems.clear();
    {
      FullDisk full(c.suffix);
      EXPECT_EQ(c.run(), 1) << c.suffix;
    }
    EXPECT_EQ(reporter.problems, std::vector<std::string>{c.message});
    EXPECT_EQ(Snapshot(), before) << c.suffix;
  }
}

// The user file replaced, the index cannot take its new place: the pack
// says so, keeps its journal, and the next recovery finishes it.
TEST_F(PackSortTest, AnIndexThatCannotBeReplacedIsFinishedByTheNextStart) {
  WriteUsers(std::vector<UserSpec>{{"Sysop"}, {"Ann Lee", 0, true}, {"Bob Cray"}});
  Put("3.bbs", "welcome Bob");
  SetFileChangeHook([](FileChange change, const std::string& path, size_t*) {
    if (change != FileChange::kRename || !path.ends_with("/USERS.IDX")) return true;
    errno = ENOSPC;
    return false;
  });
  EXPECT_EQ(Pack(), 1);
  SetFileChangeHook(nullptr);
  EXPECT_EQ(reporter.problems, std::vector<std::string>{"IdxErr: Can't del index."});
  EXPECT_EQ(Names(), (std::vector<std::string>{"Sysop", "Bob Cray"}));
  Files files = Snapshot();
  EXPECT_EQ(files["2.bbs"], "welcome Bob");
  EXPECT_EQ(files.count("USERS.$J2"), 1u);
  EXPECT_FALSE(IndexAgrees());
  reporter.problems.clear();
  EXPECT_EQ(WithRewriter([](UserRewriter& r) { return static_cast<int>(r.Recover()); }),
            static_cast<int>(RewriteRecovery::kCompleted));
  EXPECT_EQ(reporter.problems,
            std::vector<std::string>{"Interrupted Pack completed: CWF's renumbered, index rebuilt."});
  EXPECT_EQ(Snapshot().count("USERS.$J2"), 0u);
  EXPECT_TRUE(IndexAgrees());
}

// ---- Kills -------------------------------------------------------------------

class PackSortKillTest : public PackSortTest {
 protected:
  // `count` users, every third marked KILL, two of every three with a
  // welcome file naming them, and a welcome file of no user.
  void WriteFixture(int count) {
    std::vector<UserRecord> users = fixtures::GeneratedUsers(count, kNow, 5);
    for (int i = 0; i < count; ++i) {
      if (i % 3 == 1) users[i].SetNumber(uf::kUserFlags, kUserKill);
      if (i % 3 != 2) Put(std::to_string(i + 1) + ".bbs", "welcome " + users[i].Name() + "\r\n");
    }
    users[0].SetText(uf::kName, "Sysop");
    users[0].SetNumber(uf::kUserFlags, 0);
    WriteUsers(users);
    Put("9999.bbs", "out of range");
  }

  // The host state that must be whole: the user file, the welcome files, and
  // no work file, journal or work name.
  static Files State(const Files& all) {
    Files state;
    for (const auto& [name, bytes] : all) {
      std::string lower = name;
      for (char& ch : lower) ch = LowerAscii(ch);
      if (name == "USERS.IDX" || lower.ends_with(".$ix") || name == "KtalJrnl.$$$" || name == "USERS.$$$")
        continue;
      state[name] = bytes;
    }
    return state;
  }

  // Kills `operation` before every file change it makes (and in the middle
  // of some writes) and checks that the old or the new state stands, before
  // and after the recovery of the next start, with an index that agrees.
  void KillEverywhere(const std::function<int()>& operation, int least_points) {
    const Files before = Snapshot();
    const auto run = [&] { operation(); };
    const int calls = RunInChild(run, nullptr);
    ASSERT_GE(calls, least_points);
    RecordProperty("kill_points", calls);
    const Files after = Snapshot();
    const Files old_state = State(before), new_state = State(after);
    ASSERT_NE(old_state, new_state);
    ASSERT_EQ(after.count("USERS.DAT"), 1u);
    for (const KillPoint& point : test::KillPoints(calls, 30)) {
      Restore(before);
      ASSERT_EQ(RunInChild(run, &point), -1) << "call " << point.at;
      // The user file is never half-written.
      const std::string users = Snapshot()["USERS.DAT"];
      const bool replaced = users == after.at("USERS.DAT");
      ASSERT_TRUE(replaced || users == before.at("USERS.DAT")) << "call " << point.at;
      reporter.problems.clear();
      IdxEngine engine;
      UserFile file(engine, drives);
      ASSERT_EQ(file.Open(kUsers, kIndex) & ~kUserOpenIndex, 0);
      UserRewriter rewriter(file, drives, kRoot, reporter);
      const RewriteRecovery recovery = rewriter.Recover();
      ASSERT_NE(recovery, RewriteRecovery::kFailed) << "call " << point.at;
      ASSERT_TRUE(file.IndexOpen() && file.IndexAgrees()) << "call " << point.at;
      file.Close(false);
      const Files state = State(Snapshot());
      if (replaced) {
        ASSERT_EQ(state, new_state) << "call " << point.at;
      } else {
        ASSERT_TRUE(state == old_state || state == new_state) << "call " << point.at;
      }
      ASSERT_TRUE(IndexAgrees()) << "call " << point.at;
    }
  }
};

TEST_F(PackSortKillTest, PackKilledAnywhereLeavesOldOrNewState) {
  WriteFixture(120);
  KillEverywhere([this] { return Pack(); }, 100);
}

TEST_F(PackSortKillTest, SortKilledAnywhereLeavesOldOrNewState) {
  WriteFixture(90);
  KillEverywhere([this] { return Sort("AN", 1); }, 100);
}

// A recovery killed part way is run again at the next start.
TEST_F(PackSortKillTest, RecoveryKilledAnywhereCompletesLater) {
  WriteFixture(60);
  const Files before = Snapshot();
  ASSERT_EQ(Pack(), 0);
  const Files new_state = State(Snapshot());
  Restore(before);
  // Stop the pack just after the user file was replaced: at the first
  // rename of a welcome file.
  const auto pack = [this] { Pack(); };
  int commit = -1;
  for (int at = 0; commit < 0 && at < 200; ++at) {
    Restore(before);
    const KillPoint point{at};
    ASSERT_EQ(RunInChild(pack, &point), -1);
    if (Snapshot()["USERS.DAT"] != before.at("USERS.DAT")) commit = at;
  }
  ASSERT_GT(commit, 0);
  const Files interrupted = Snapshot();
  const auto recover = [this] { WithRewriter([](UserRewriter& r) { return static_cast<int>(r.Recover()); }); };
  const int calls = RunInChild(recover, nullptr);
  ASSERT_GT(calls, 20);
  for (const KillPoint& point : test::KillPoints(calls, 0)) {
    Restore(interrupted);
    ASSERT_EQ(RunInChild(recover, &point), -1);
    ASSERT_EQ(WithRewriter([](UserRewriter& r) { return static_cast<int>(r.Recover()); }),
              static_cast<int>(RewriteRecovery::kCompleted));
    ASSERT_EQ(State(Snapshot()), new_state) << "call " << point.at;
    ASSERT_TRUE(IndexAgrees());
  }
  EXPECT_EQ(IdxCheckTool(), 0);
}

}  // namespace
}  // namespace ktal
