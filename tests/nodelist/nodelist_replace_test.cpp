// Replacing the nodelist database all at once: the compile is stopped just
// before each change it makes to the files, and killed at random moments;
// every time the database that the next open finds is the old one or the new
// one, whole, and the database check passes even before that open.
#include "nodelist/nodelist_replace.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "index/block_file.h"
#include "index/index.h"
#include "nl_files.h"
#include "nodelist/nodelist_check.h"
#include "nodelist/nodelist_text.h"
#include "nodelist/nodelist_update.h"

namespace ktal {
namespace {

using nltest::NodelistData;
using nltest::ReadFile;
using nltest::TempDir;
using nltest::WriteFile;

constexpr int kStopped = 42;  // exit code of a run stopped by the seam

// Counts the changes a run makes to the files and ends the process, as a
// kill would (no clean-up, no destructors), just before change `stop_at`.
struct StopPoint {
  int64_t count = 0;
  int64_t stop_at = -1;
  void Before() {
    if (count++ == stop_at) _exit(kStopped);
  }
};

class StoppingFileOps : public FileOps {
 public:
  explicit StoppingFileOps(StopPoint& stop) : stop_(stop) {}
  bool Stat(const std::string& p, FileKind* k, int64_t* m, std::string* why) override {
    return real_.Stat(p, k, m, why);
  }
  bool ReadAll(const std::string& p, std::string* b, std::string* why) override {
    return real_.ReadAll(p, b, why);
  }
  bool List(const std::string& d, std::vector<std::string>* n, std::string* why) override {
    return real_.List(d, n, why);
  }
  bool WriteNew(const std::string& p, const std::string& b, std::string* why) override {
    stop_.Before();
    return real_.WriteNew(p, b, why);
  }
  bool Sync(const std::string& p, std::string* why) override { return real_.Sync(p, why); }
  bool Replace(const std::string& f, const std::string& t, std::string* why) override {
    stop_.Before();
    return real_.Replace(f, t, why);
  }
  bool Remove(const std::string& p, std::string* why) override {
    stop_.Before();
    return real_.Remove(p, why);
  }

 private:
  StopPoint& stop_;
  PosixFileOps real_;
};

class StoppingBlockFile : public BlockFile {
 public:
  StoppingBlockFile(std::unique_ptr<BlockFile> inner, StopPoint& stop)
      : inner_(std::move(inner)), stop_(stop) {}
  bool ReadAt(uint64_t offset, uint8_t* buffer, size_t size) override {
    return inner_->ReadAt(offset, buffer, size);
  }
  bool WriteAt(uint64_t offset, const uint8_t* buffer, size_t size) override {
    stop_.Before();
    return inner_->WriteAt(offset, buffer, size);
  }
  bool Size(uint64_t* size) override { return inner_->Size(size); }
  bool Truncate(uint64_t size) override {
    stop_.Before();
    return inner_->Truncate(size);
  }
  bool Close() override { return inner_->Close(); }

 private:
  std::unique_ptr<BlockFile> inner_;
  StopPoint& stop_;
};

class StoppingBlockFiles : public BlockFileSystem {
 public:
  explicit StoppingBlockFiles(StopPoint& stop) : stop_(stop) {}
  std::unique_ptr<BlockFile> Open(const std::string& path) override {
    auto file = real_.Open(path);
    return file ? std::make_unique<StoppingBlockFile>(std::move(file), stop_) : nullptr;
  }
  std::unique_ptr<BlockFile> Create(const std::string& path) override {
    stop_.Before();  // creating truncates an existing file
    auto file = real_.Create(path);
    return file ? std::make_unique<StoppingBlockFile>(std::move(file), stop_) : nullptr;
  }
  bool Remove(const std::string& path) override {
    stop_.Before();
    return real_.Remove(path);
  }
  bool Exists(const std::string& path) override { return real_.Exists(path); }

 private:
  StopPoint& stop_;
  PosixBlockFileSystem real_;
};

// The first `count` node lines of a real list, without its comment lines
// (and so without a CRC to check).
std::string NodeLines(const std::string& list_name, int count) {
  const std::string text = ReadFile(NodelistData(list_name));
  std::string out;
  size_t start = 0;
  for (int taken = 0; taken < count && start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end + 1 - start);
    if (line[0] != ';' && line[0] != '\x1a') {
      out += line;
      ++taken;
    }
    start = end + 1;
  }
  return out;
}

struct DbBytes {
  std::string data, address, operators;
  bool operator==(const DbBytes&) const = default;
};

class DbReplaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(lists_ / "OLD.001", old_list_);
    WriteFile(lists_ / "NEW.002", new_list_);
  }

  std::string db() const { return dir_.path(); }
  NodelistPaths Paths() const { return NodelistPathsIn(db()); }
  DbBytes Bytes() const {
    const NodelistPaths p = Paths();
    return {ReadFile(p.data), ReadFile(p.address_index), ReadFile(p.operator_index)};
  }
  void Put(const DbBytes& b) {
    for (const std::string& name : nltest::Names(db())) std::remove((dir_ / name).c_str());
    const NodelistPaths p = Paths();
    WriteFile(p.data, b.data);
    WriteFile(p.address_index, b.address);
    WriteFile(p.operator_index, b.operators);
  }

  NlUpdateOptions Options(const std::string& list) const {
    NlUpdateOptions o;
    o.lists = {lists_ / list};
    o.directory = db();
    // A small pool, so that index blocks are written all through the build
    // and not only when it ends.
    o.pool_buffers = 4;
    return o;
  }

  // Compiles `list` into the directory in this process; the result must be
  // a replacement.
  DbBytes Compile(const std::string& list) {
    PosixFileOps files;
    PosixBlockFileSystem blocks;
    const NlUpdateResult r = NlUpdate(Options(list), files, blocks);
    EXPECT_TRUE(r.replaced) << r.kept_reason;
    return Bytes();
  }

  // How many changes to the files a whole run with `options` makes; the run
  // must replace the database.
  int64_t CountChanges(const NlUpdateOptions& options) {
    StopPoint counter;
    StoppingFileOps files(counter);
    StoppingBlockFiles blocks(counter);
    const NlUpdateResult r = NlUpdate(options, files, blocks);
    EXPECT_TRUE(r.replaced) << r.kept_reason;
    return counter.count;
  }

  // Runs the update in a child process stopped just before change `n`;
  // true when it stopped there.
  static bool RunStoppedBefore(const NlUpdateOptions& options, int64_t n) {
    const pid_t pid = fork();
    if (pid == 0) {
      StopPoint stop;
      stop.stop_at = n;
      StoppingFileOps files(stop);
      StoppingBlockFiles blocks(stop);
      NlUpdate(options, files, blocks);
      _exit(0);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == kStopped;
  }

  // What a stopped or killed run left: the check passes before anything
  // completes the replacement, the next open completes it, and the database
  // is then the old or the new one, whole, with no journal left.
  enum Found { kOld, kNew, kNeither };
  Found Inspect(const DbBytes& old_db, const DbBytes& new_db, const std::string& when) {
    PosixFileOps files;
    const NlDbCheckResult check = NlCheckDatabase(files, Paths());
    EXPECT_TRUE(check.ok) << when << ": " << (check.messages.empty() ? "" : check.messages[0]);
    {
      IdxEngine engine;
      NodelistDb db(engine);
      EXPECT_EQ(db.NlOpen(Paths()), 1) << when;
      EXPECT_EQ(db.NlClose(), 0) << when;
    }
    EXPECT_FALSE(nltest::Exists(dir_ / kNlJournalName)) << when;
    const DbBytes now = Bytes();
    const Found found = now == old_db ? kOld : now == new_db ? kNew : kNeither;
    EXPECT_NE(found, kNeither) << when << ": neither the old nor the new database";
    return found;
  }

  TempDir dir_;
  TempDir lists_;
  std::string old_list_ = NodeLines("NODELIST.299", 60);
  std::string new_list_ = NodeLines("Z2DAILY.067", 70);
};

TEST_F(DbReplaceTest, StoppedBeforeEachChangeTheOldOrTheNewDatabaseIsWhole) {
  const DbBytes new_db = Compile("NEW.002");
  const DbBytes old_db = Compile("OLD.001");
  ASSERT_FALSE(old_db == new_db);

  const int64_t changes = CountChanges(Options("NEW.002"));
  ASSERT_GT(changes, 100);  // every record and many index blocks are written one by one

  int64_t first_new = -1;
  for (int64_t n = 0; n < changes; ++n) {
    const std::string when = "stopped before change " + std::to_string(n) + " of " +
                             std::to_string(changes);
    Put(old_db);
    ASSERT_TRUE(RunStoppedBefore(Options("NEW.002"), n)) << when;
    const Found found = Inspect(old_db, new_db, when);
    if (found == kNew && first_new < 0) first_new = n;
    // Once the new database counts as written, every later stop keeps it.
    if (first_new >= 0) {
      EXPECT_EQ(found, kNew) << when;
    }
    // Whatever was left behind, the next compile works.
    if (n % 10 == 0) {
      EXPECT_TRUE(Compile("NEW.002") == new_db) << when;
    }
  }
  // The journal goes into place a few changes before the end: from there on
  // the stops find the new database.
  EXPECT_GT(first_new, changes - 8);
}

// A list as distributed: its CRC at the end of its first line, a ^Z at its end.
std::string ListWithCrc(const std::string& header, const std::string& body) {
  char crc[8];
  std::snprintf(crc, sizeof crc, "%05u", Crc16Xmodem(body));
  return header + " : " + crc + "\r\n" + body + "\x1a";
}

TEST_F(DbReplaceTest, TheWeeklyDiffStoppedBeforeEachChangeLeavesNoHalfList) {
  std::vector<std::string> lines;
  const std::string body = NodeLines("NODELIST.299", 60);
  for (size_t start = 0; start < body.size();) {
    const size_t end = body.find('\n', start) + 1;
    lines.push_back(body.substr(start, end - start));
    start = end;
  }
  const auto join = [&](size_t from, size_t to) {
    std::string out;
    for (size_t i = from; i < to; ++i) out += lines[i];
    return out;
  };
  const std::string added = ",30001,New_One,Here,Ann_New,1-2-3,9600\r\n"
                            ",30002,New_Two,Here,Bob_New,1-2-4,9600\r\n";
  const std::string old_list =
      ListWithCrc(";A Test list for Friday, January 3, 2025 -- Day number 003", body);
  const std::string new_header = ";A Test list for Friday, January 10, 2025 -- Day number 010";
  const std::string new_list = ListWithCrc(new_header, join(0, 10) + added + join(15, 60));
  const std::string diff = std::string(FirstLine(old_list)) + "\r\nD1\r\nA1\r\n" +
                           std::string(FirstLine(new_list)) + "\r\nC10\r\nD5\r\nA2\r\n" +
                           added + "C45\r\n\x1a";
  WriteFile(lists_ / "NODELIST.003", old_list);
  WriteFile(lists_ / "NODELIST.010", new_list);
  WriteFile(lists_ / "NODEDIFF.010", diff);
  const DbBytes new_db = Compile("NODELIST.010");
  std::remove((lists_ / "NODELIST.010").c_str());
  const DbBytes old_db = Compile("NODELIST.003");

  NlUpdateOptions options = Options("NODELIST.003");
  options.diff = lists_ / "NODEDIFF.010";
  const int64_t changes = CountChanges(options);
  ASSERT_TRUE(ReadFile(lists_ / "NODELIST.010") == new_list);
  for (int64_t n = 0; n < changes; ++n) {
    const std::string when = "stopped before change " + std::to_string(n) + " of " +
                             std::to_string(changes);
    Put(old_db);
    std::remove((lists_ / "NODELIST.010").c_str());
    ASSERT_TRUE(RunStoppedBefore(options, n)) << when;
    const Found found = Inspect(old_db, new_db, when);
    const bool has_list = nltest::Exists(lists_ / "NODELIST.010");
    if (has_list) {
      EXPECT_TRUE(ReadFile(lists_ / "NODELIST.010") == new_list) << when << ": a half list";
    }
    if (found == kNew) {
      EXPECT_TRUE(has_list) << when << ": the new database without its list";
    }
  }
}

TEST_F(DbReplaceTest, KilledAtRandomMomentsTheOldOrTheNewDatabaseIsWhole) {
  old_list_ = NodeLines("NODELIST.299", 500);
  new_list_ = NodeLines("Z2DAILY.067", 500);
  SetUp();
  const DbBytes new_db = Compile("NEW.002");
  const DbBytes old_db = Compile("OLD.001");

  const auto run_child = [&]() {
    const pid_t pid = fork();
    if (pid == 0) {
      PosixFileOps files;
      PosixBlockFileSystem blocks;
      NlUpdateOptions o = Options("NEW.002");
      o.pool_buffers = 512;  // as the tool runs
      _exit(NlUpdate(o, files, blocks).replaced ? 0 : 1);
    }
    return pid;
  };
  // How long one whole run takes here.
  Put(old_db);
  const auto start = std::chrono::steady_clock::now();
  const pid_t timed = run_child();
  ASSERT_GT(timed, 0);
  int status = 0;
  ASSERT_EQ(waitpid(timed, &status, 0), timed);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::steady_clock::now() - start)
                         .count();

  const char* seed_text = std::getenv("KTAL_SEED");
  const unsigned seed = seed_text ? static_cast<unsigned>(std::strtoul(seed_text, nullptr, 10))
                                  : std::random_device{}();
  std::mt19937 random(seed);
  std::uniform_int_distribution<long> moment(0, whole + whole / 10);
  int found[3] = {0, 0, 0};
  for (int i = 0; i < 120; ++i) {
    const long after = moment(random);
    const std::string when = "killed " + std::to_string(after) + " us into a run of " +
                             std::to_string(whole) + " (seed " + std::to_string(seed) + ")";
    Put(old_db);
    const pid_t pid = run_child();
    ASSERT_GT(pid, 0);
    usleep(static_cast<useconds_t>(after));
    kill(pid, SIGKILL);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ++found[Inspect(old_db, new_db, when)];
    if (HasFailure()) break;
  }
  EXPECT_EQ(found[kNeither], 0);
  std::printf("random kills: %d found the old database, %d the new one (run of %ld us, seed %u)\n",
              found[kOld], found[kNew], static_cast<long>(whole), seed);
}

// The built tool under strace, killed on entry to each of its calls that
// change files: every write, pwrite64, rename, unlink and ftruncate (and
// their *at forms), each in turn.
TEST_F(DbReplaceTest, TheToolKilledOnEntryToEachChangingSystemCallLeavesAWholeDatabase) {
  const std::string strace = "/usr/bin/strace";
  if (!nltest::Exists(strace) ||
      nltest::RunProgram({strace, "-qq", "-o", "/dev/null", "/bin/true"}).exit_code != 0) {
    GTEST_SKIP() << "strace cannot trace here";
  }
  const DbBytes new_db = Compile("NEW.002");
  const DbBytes old_db = Compile("OLD.001");
  const std::string tool = std::string(KTAL_BINARY_DIR) + "/ktal-nlcomp";
  const std::vector<std::string> args = {tool, "-q", lists_ / "NEW.002", db()};
  // LeakSanitizer cannot run under ptrace.
  const std::vector<std::string> env = {"ASAN_OPTIONS=detect_leaks=0"};
  const std::vector<std::string> calls = {"write",  "pwrite64", "rename",   "renameat", "renameat2",
                                          "unlink", "unlinkat", "ftruncate", "truncate"};
  std::string set;
  for (const std::string& c : calls) set += (set.empty() ? "" : ",") + c;

  // How often the tool makes each call in a whole run.
  Put(old_db);
  TempDir trace;
  std::vector<std::string> traced = {strace, "-qq", "-o", trace / "log", "-e", "trace=" + set};
  traced.insert(traced.end(), args.begin(), args.end());
  ASSERT_EQ(nltest::RunProgram(traced, env).exit_code, 0);
  ASSERT_TRUE(Bytes() == new_db);
  std::map<std::string, int> count;
  const std::string log = ReadFile(trace / "log");
  for (size_t start = 0; start < log.size();) {
    const size_t end = log.find('\n', start);
    ++count[log.substr(start, log.find('(', start) - start)];
    start = end == std::string::npos ? log.size() : end + 1;
  }
  ASSERT_GT(count["pwrite64"], 50);
  ASSERT_EQ(count["rename"], 4);

  int kills = 0;
  for (const auto& [call, times] : count) {
    for (int n = 1; n <= times; ++n) {
      const std::string when = "killed on entry to " + call + " #" + std::to_string(n);
      Put(old_db);
      std::vector<std::string> killed = {
          strace, "-qq", "-o", "/dev/null", "-e", "trace=" + call,
          "-e", "inject=" + call + ":signal=KILL:when=" + std::to_string(n)};
      killed.insert(killed.end(), args.begin(), args.end());
      EXPECT_EQ(nltest::RunProgram(killed, env).exit_code, 128 + SIGKILL) << when;
      Inspect(old_db, new_db, when);
      ++kills;
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(kills, 80);
}

TEST_F(DbReplaceTest, OpeningCompletesAPendingReplacement) {
  const DbBytes new_db = Compile("NEW.002");
  const DbBytes old_db = Compile("OLD.001");
  // As a run leaves it when stopped after the first of its three renames.
  Put(old_db);
  const NodelistPaths work = NlWorkPaths(Paths());
  WriteFile(Paths().data, new_db.data);
  WriteFile(work.address_index, new_db.address);
  WriteFile(work.operator_index, new_db.operators);
  WriteFile(dir_ / kNlJournalName, "kTal nodelist replacement\nnodex.dat\nnodex.ndx\nsysop.ndx\nend\n");

  PosixFileOps files;
  const NlDbCheckResult check = NlCheckDatabase(files, Paths());
  EXPECT_TRUE(check.ok);
  EXPECT_TRUE(check.replacement_pending);
  EXPECT_EQ(nltest::Names(db()).size(), 6u) << "the check changes nothing";

  IdxEngine engine;
  NodelistDb opened(engine);
  ASSERT_EQ(opened.NlOpen(Paths()), 1);
  int32_t offset;
  EXPECT_EQ(opened.NlFindAddr({1, 1, 0, 0}, false, &offset), 2);
  opened.NlClose();
  EXPECT_TRUE(Bytes() == new_db);
  EXPECT_EQ(nltest::Names(db()), (std::vector<std::string>{"nodex.dat", "nodex.ndx", "sysop.ndx"}));
}

TEST_F(DbReplaceTest, ADamagedOrForeignJournalIsRefusedAndRenamesNothing) {
  const DbBytes old_db = Compile("OLD.001");
  WriteFile(dir_ / "passwd.new", "x");
  WriteFile(dir_ / "nodex.dat.new", "not a database");
  for (const char* journal :
       {"", "kTal nodelist replacement\nnodex.dat\n",  // cut: no end line
        "kTal nodelist replacement\nnodex.dat\nend",  // last line without its end
        "kTal nodelist replacement\npasswd\nend\n", "kTal nodelist replacement\n../nodex.dat\nend\n",
        "something else\nnodex.dat\nend\n"}) {
    SCOPED_TRACE(journal);
    WriteFile(dir_ / kNlJournalName, journal);
    IdxEngine engine;
    NodelistDb opened(engine);
    EXPECT_EQ(opened.NlOpen(Paths()), -1);
    PosixFileOps files;
    std::string why;
    EXPECT_FALSE(NlCompletePendingReplace(files, Paths(), &why));
    EXPECT_NE(why.find("damaged replacement journal"), std::string::npos) << why;
    const NlDbCheckResult check = NlCheckDatabase(files, Paths());
    EXPECT_FALSE(check.ok);
    EXPECT_TRUE(Bytes() == old_db);
    EXPECT_TRUE(nltest::Exists(dir_ / "passwd.new"));
  }
  // The compiler refuses too, and says why.
  PosixFileOps files;
  PosixBlockFileSystem blocks;
  const NlUpdateResult r = NlUpdate(Options("NEW.002"), files, blocks);
  EXPECT_FALSE(r.replaced);
  EXPECT_NE(r.kept_reason.find("damaged replacement journal"), std::string::npos) << r.kept_reason;
  EXPECT_TRUE(Bytes() == old_db);
}

TEST_F(DbReplaceTest, FilesNamedInAnotherCaseAreReplacedUnderTheirOwnNames) {
  const DbBytes new_db = Compile("NEW.002");
  for (const char* name : {"nodex.dat", "nodex.ndx", "sysop.ndx"}) std::remove((dir_ / name).c_str());
  WriteFile(dir_ / "NODEX.DAT", "old");
  WriteFile(dir_ / "NODEX.NDX", "old");
  WriteFile(dir_ / "SYSOP.NDX", "old");
  PosixFileOps files;
  PosixBlockFileSystem blocks;
  const NlUpdateResult r = NlUpdate(Options("NEW.002"), files, blocks);
  ASSERT_TRUE(r.replaced) << r.kept_reason;
  EXPECT_EQ(nltest::Names(db()), (std::vector<std::string>{"NODEX.DAT", "NODEX.NDX", "SYSOP.NDX"}));
  EXPECT_TRUE(ReadFile(dir_ / "NODEX.DAT") == new_db.data);
}

}  // namespace
}  // namespace ktal
