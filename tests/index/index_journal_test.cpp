// The rollback journal: every change reaches the files whole or not at all.
// Changes are interrupted before each call that changes a file (a kill
// injected in the block-file layer) and, in real processes on real files, at
// random moments; every time the files hold the old or the new state complete
// and the checker finds them sound.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "index/journal.h"
#include "index_fixture.h"

namespace ktal::testing {
namespace {

constexpr char kJournal[] = "db/KtalJrnl.$$$";

using Pairs = std::vector<std::pair<std::string, int32_t>>;

// Every pair of the index in order, through a cursor.
Pairs Contents(IdxEngine& engine, IdxCursor* c) {
  Pairs out;
  int32_t d = 0;
  for (int s = engine.IdxFirst(c, &d); s == IDX_OK; s = engine.IdxNext(c, &d)) {
    std::string k;
    engine.IdxGetKey(c, &k);
    out.emplace_back(k, d);
  }
  return out;
}

class IdxJournalTest : public MemIndex {
 protected:
  // An index of `n` keys (Num(0), Num(2), ...) in db/, closed.
  void MakeIndex(const std::string& name, int n) {
    IdxCursor* c = Create(name);
    ASSERT_NE(c, nullptr);
    for (int i = 0; i < n; ++i) ASSERT_EQ(Insert(c, Num(2 * i), i), IDX_OK);
    ASSERT_EQ(engine.IdxClose(c), IDX_OK);
  }
};

TEST_F(IdxJournalTest, EachChangeReachesTheFileAtOnceAndLeavesNoJournal) {
  IdxCursor* c = Create("db/a.ndx");
  ASSERT_EQ(Insert(c, "key", 42), IDX_OK);
  EXPECT_EQ(engine.DirtyBuffers(), 0);
  EXPECT_FALSE(files.Exists(kJournal));
  IdxControlBlock ctl = IdxControlBlock::Decode(File("db/a.ndx").data());
  EXPECT_EQ(ctl.root, 1) << "the control block on disk is current after the change";
  EXPECT_EQ(ctl.parity, IdxParityOf(File("db/a.ndx").data()));
  EXPECT_EQ(ViewBlock(File("db/a.ndx"), 1).key_count(), 1);
  EXPECT_EQ(Insert(c, "key", 42), IDX_ERROR) << "a refusal";
  EXPECT_EQ(engine.LastFault(), IdxFault::kNone);
  EXPECT_FALSE(files.Exists(kJournal));
}

TEST_F(IdxJournalTest, SwitchedOnlyWhileNoFileIsOpen) {
  EXPECT_TRUE(engine.Journal());
  IdxCursor* c = Create("db/a.ndx");
  EXPECT_FALSE(engine.SetJournal(false));
  ASSERT_EQ(engine.IdxClose(c), IDX_OK);
  EXPECT_TRUE(engine.SetJournal(false));
  EXPECT_FALSE(engine.Journal());
  EXPECT_EQ(engine.IdxBeginChange(), IDX_ERROR) << "no groups without the journal";
}

TEST_F(IdxJournalTest, GroupAcrossTwoIndexesAndADataFileIsAllOrNothing) {
  MakeIndex("db/a.ndx", 60);
  MakeIndex("db/b.ndx", 60);
  std::vector<uint8_t> a0 = File("db/a.ndx"), b0 = File("db/b.ndx");
  File("db/data.dat") = {1, 2, 3, 4};
  IdxCursor* a = engine.IdxOpen("db/a.ndx", nullptr);
  IdxCursor* b = engine.IdxOpen("db/b.ndx", nullptr);
  auto data = files.Open("db/data.dat");
  auto change = [&] {
    ASSERT_EQ(engine.IdxBeginChange(), IDX_OK);
    for (int i = 0; i < 40; ++i) ASSERT_EQ(Insert(a, Num(2 * i + 1), 100 + i), IDX_OK);
    ASSERT_EQ(Delete(b, Num(2), 1), IDX_OK);
    ASSERT_EQ(engine.IdxJournalWrite("db/data.dat", *data, 2, 6), IDX_OK);
    const uint8_t bytes[6] = {9, 9, 9, 9, 9, 9};
    ASSERT_TRUE(data->WriteAt(2, bytes, 6));
    EXPECT_TRUE(files.Exists(kJournal)) << "blocks were evicted during the group";
  };
  change();
  ASSERT_EQ(engine.IdxAbortChange(), IDX_OK);
  EXPECT_EQ(File("db/a.ndx"), a0);
  EXPECT_EQ(File("db/b.ndx"), b0);
  EXPECT_EQ(File("db/data.dat"), (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_FALSE(files.Exists(kJournal));
  EXPECT_EQ(Contents(engine, a).size(), 60u);
  ExpectSound(a);

  change();
  ASSERT_EQ(engine.IdxEndChange(), IDX_OK);
  EXPECT_FALSE(files.Exists(kJournal));
  EXPECT_EQ(File("db/data.dat").size(), 8u);
  EXPECT_EQ(Contents(engine, a).size(), 100u);
  EXPECT_EQ(Contents(engine, b).size(), 59u);
  ExpectSound(a);
  ExpectSound(b);
}

TEST_F(IdxJournalTest, AGroupStaysInOneDirectory) {
  MakeIndex("db/a.ndx", 3);
  MakeIndex("other/b.ndx", 3);
  IdxCursor* a = engine.IdxOpen("db/a.ndx", nullptr);
  IdxCursor* b = engine.IdxOpen("other/b.ndx", nullptr);
  ASSERT_EQ(engine.IdxBeginChange(), IDX_OK);
  ASSERT_EQ(Insert(a, "x", 1), IDX_OK);
  EXPECT_EQ(Insert(b, "x", 1), IDX_ERROR);
  EXPECT_EQ(engine.IdxEndChange(), IDX_OK) << "the refused change was not part of the group";
  int32_t d;
  EXPECT_EQ(Find(a, "x", &d), IDX_FOUND);
  EXPECT_EQ(Find(b, "x", &d), IDX_EOF);
}

TEST_F(IdxJournalTest, AFailedChangeInAGroupRollsTheGroupBack) {
  MakeIndex("db/a.ndx", 60);
  std::vector<uint8_t> a0 = File("db/a.ndx");
  FaultyBlockFileSystem faulty(files);
  IdxEngine e(faulty);
  ASSERT_EQ(e.IdxInit(5, 512), IDX_OK);
  IdxCursor* a = e.IdxOpen("db/a.ndx", nullptr);
  ASSERT_EQ(e.IdxBeginChange(), IDX_OK);
  ASSERT_EQ(e.IdxInsert(a, "aaa", 3, 1, true), IDX_OK);
  // A change that fails before it changes anything leaves the group going.
  faulty.fail_all_reads = true;
  std::string far = Num(99);
  EXPECT_EQ(e.IdxInsert(a, far.data(), 6, 7, true), IDX_ERROR);
  EXPECT_EQ(e.LastFault(), IdxFault::kUnreadable);
  EXPECT_EQ(e.LastFaultText(), "cannot read db/a.ndx");
  faulty.fail_all_reads = false;
  ASSERT_EQ(e.IdxInsert(a, "bbb", 3, 2, true), IDX_OK);
  // The journal is written, the first block is not: the group goes back.
  faulty.fail_write_countdown = 1;
  EXPECT_EQ(e.IdxEndChange(), IDX_ERROR);
  EXPECT_EQ(File("db/a.ndx"), a0);
  EXPECT_FALSE(files.Exists(kJournal));
  EXPECT_EQ(Contents(e, a).size(), 60u);
  EXPECT_TRUE(IdxCheck(e, a).ok);
  // A change that fails half-way in a group rolls the group back, and the
  // group refuses every change after it.
  ASSERT_EQ(e.IdxBeginChange(), IDX_OK);
  ASSERT_EQ(e.IdxInsert(a, "aaa", 3, 1, true), IDX_OK);
  faulty.fail_write_countdown = 1;  // the journal, then an evicted block
  bool failed = false;
  for (int i = 0; i < 200 && !failed; ++i) {
    std::string k = Num(1000 + i);
    failed = e.IdxInsert(a, k.data(), 6, i, true) != IDX_OK;
  }
  ASSERT_TRUE(failed);
  faulty.fail_write_countdown = -1;
  EXPECT_EQ(e.IdxInsert(a, "bbb", 3, 2, true), IDX_ERROR);
  EXPECT_EQ(e.IdxEndChange(), IDX_ERROR);
  EXPECT_EQ(File("db/a.ndx"), a0);
  EXPECT_EQ(Contents(e, a).size(), 60u);
  EXPECT_TRUE(IdxCheck(e, a).ok);
}

TEST_F(IdxJournalTest, AFailedWriteLeavesTheFileAndTheCursorsAsBefore) {
  MakeIndex("db/a.ndx", 200);
  std::vector<uint8_t> a0 = File("db/a.ndx");
  for (int countdown = 0; countdown < 12; ++countdown) {
    SCOPED_TRACE(countdown);
    File("db/a.ndx") = a0;
    FaultyBlockFileSystem faulty(files);
    IdxEngine e(faulty);
    ASSERT_EQ(e.IdxInit(5, 512), IDX_OK);
    IdxCursor* a = e.IdxOpen("db/a.ndx", nullptr);
    int32_t d;
    ASSERT_EQ(e.IdxFind(a, Num(300).data(), 6, &d), IDX_FOUND);
    faulty.fail_write_countdown = countdown;
    // 30 keys into one leaf: shifts and a split, many blocks written.
    bool failed = false;
    int done = 0;
    for (int i = 0; i < 30 && !failed; ++i) {
      std::string k = Num(301) + std::to_string(i);
      failed = e.IdxInsert(a, k.data(), static_cast<int>(k.size()), i, true) != IDX_OK;
      done += failed ? 0 : 1;
    }
    ASSERT_TRUE(failed);
    faulty.fail_write_countdown = -1;
    EXPECT_EQ(e.LastFault(), IdxFault::kUnwritable);
    IdxCheckResult r = IdxCheck(e, a);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.entries, 200 + done) << "the changes before the failed one stay";
    int32_t here;
    ASSERT_EQ(e.IdxCurrent(a, &here), IDX_OK);
    std::string k;
    e.IdxGetKey(a, &k);
    EXPECT_EQ(k, Num(300)) << "the cursor stays on its entry";
    ASSERT_EQ(e.IdxClose(a), IDX_OK);
    ASSERT_FALSE(files.Exists(kJournal));
  }
}

TEST_F(IdxJournalTest, DamagedIndexIsToldApartFromAMissingKey) {
  MakeIndex("db/a.ndx", 36);  // root 3 over leaves 1 and 2
  IdxCursor* a = engine.IdxOpen("db/a.ndx", nullptr);
  int32_t d;
  EXPECT_EQ(Find(a, "zzz", &d), IDX_EOF);
  EXPECT_EQ(engine.LastFault(), IdxFault::kNone);
  EXPECT_EQ(engine.LastFaultText(), "");
  ASSERT_EQ(engine.IdxClose(a), IDX_OK);
  PutI32(&File("db/a.ndx")[3 * 512 + 0], 77);  // the root's FirstChild out of range
  a = engine.IdxOpen("db/a.ndx", nullptr);
  EXPECT_EQ(Find(a, Num(0), &d), IDX_ERROR);
  EXPECT_EQ(engine.LastFault(), IdxFault::kDamaged);
  EXPECT_EQ(engine.LastFaultText(), "damaged index db/a.ndx");
  ASSERT_EQ(engine.IdxClose(a), IDX_OK);
  PutU16(&File("db/a.ndx")[24], 1);  // parity
  EXPECT_EQ(engine.IdxOpen("db/a.ndx", nullptr), nullptr);
  EXPECT_EQ(engine.LastFaultText(), "damaged index db/a.ndx");
}

// ---- Kills before each changing call ------------------------------------------------

struct Operation {
  const char* name;
  int keys;          // in the index before
  bool insert;       // else delete
  int first, count;  // Num(first), Num(first + 2), ... (count of them) in one group
};

// Runs the operation on a copy of `before` in db/a.ndx with a kill before the
// (kill+1)th changing call (never with -1); returns the file the next open
// finds, after it has rolled back whatever the killed run left.
std::vector<uint8_t> RunKilled(const std::vector<uint8_t>& before, const Operation& op,
                               int64_t kill, int64_t* changes, std::string* note) {
  MemoryBlockFileSystem disk;
  disk.Bytes("db/a.ndx") = before;
  {
    FaultyBlockFileSystem faulty(disk);
    IdxEngine e(faulty);
    e.IdxInit(5, 512);
    IdxCursor* c = e.IdxOpen("db/a.ndx", nullptr);
    faulty.kill_countdown = kill;
    faulty.changes = 0;
    bool grouped = op.count > 1;
    if (grouped) e.IdxBeginChange();
    for (int i = 0; i < op.count; ++i) {
      std::string k = Num(op.first + 2 * i);
      int32_t data = (op.first + 2 * i) / 2;
      if (op.insert) {
        e.IdxInsert(c, k.data(), 6, data + 1000, true);
      } else {
        e.IdxDelete(c, k.data(), 6, data);
      }
    }
    if (grouped) e.IdxEndChange();
    *changes = faulty.changes;
    // The engine goes with its process: whatever it still tries to write
    // after the kill fails.
  }
  IdxEngine after(disk);
  after.IdxInit(5, 512);
  IdxCursor* c = after.IdxOpen("db/a.ndx", nullptr);
  EXPECT_NE(c, nullptr);
  *note = after.TakeRecoveryNote();
  IdxCheckResult r = IdxCheck(after, c);
  EXPECT_TRUE(r.ok) << (r.messages.empty() ? "" : r.messages.front());
  after.IdxClose(c);
  EXPECT_FALSE(disk.Exists(kJournal));
  return disk.Bytes("db/a.ndx");
}

TEST_F(IdxJournalTest, KilledBeforeEachChangingCallLeavesTheOldOrTheNewFile) {
  const Operation ops[] = {
      {"insertion with a split", 300, true, 301, 1},
      {"insertion into a full leaf", 37, true, 35, 1},
      {"first insertion", 0, true, 1, 1},
      {"deletion with merges", 300, false, 100, 1},
      {"deletion of the last pair", 1, false, 0, 1},
      {"deletion of a leaf's first pair", 300, false, 36, 1},
      {"group of forty insertions", 300, true, 1, 40},
      {"group of forty deletions", 300, false, 200, 40},
  };
  for (const Operation& op : ops) {
    SCOPED_TRACE(op.name);
    MemoryBlockFileSystem setup;
    {
      IdxEngine e(setup);
      e.IdxInit(5, 512);
      IdxCursor* c = e.IdxCreate("db/a.ndx", nullptr, 512);
      for (int i = 0; i < op.keys; ++i) {
        ASSERT_EQ(e.IdxInsert(c, Num(2 * i).data(), 6, i, true), IDX_OK);
      }
      e.IdxClose(c);
    }
    std::vector<uint8_t> before = setup.Bytes("db/a.ndx");
    int64_t total = 0;
    std::string note;
    std::vector<uint8_t> after = RunKilled(before, op, -1, &total, &note);
    ASSERT_NE(after, before);
    EXPECT_EQ(note, "");
    ASSERT_GT(total, 2);
    int old_states = 0;
    for (int64_t kill = 0; kill <= total; ++kill) {
      SCOPED_TRACE("killed before changing call " + std::to_string(kill));
      int64_t seen = 0;
      std::vector<uint8_t> got = RunKilled(before, op, kill, &seen, &note);
      bool is_old = got == before, is_new = got == after;
      EXPECT_TRUE(is_old || is_new);
      old_states += is_old;
      // A kill before the journal is removed leaves it behind, and the open
      // says that it rolled it back.
      if (is_old && kill > 0 && kill < total) {
        EXPECT_NE(note, "");
      }
    }
    EXPECT_GT(old_states, 0);
  }
}

// ---- Kills at random moments, real processes on real files ---------------------------

class IdxKillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ::testing::TempDir() + "idx_kill_" + std::to_string(::getpid()) + "/";
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Keys 0..n-1 as pairs (Num(i), i).
  void Build(int n) {
    PosixBlockFileSystem fs;
    IdxEngine e(fs);
    e.IdxInit(64, 512);
    e.SetJournal(false);
    IdxCursor* c = e.IdxCreate(dir_ + "a.ndx", nullptr, 512);
    for (int i = 0; i < n; ++i) ASSERT_EQ(e.IdxInsert(c, Num(i).data(), 6, i, true), IDX_OK);
    ASSERT_EQ(e.IdxClose(c), IDX_OK);
    std::filesystem::copy_file(dir_ + "a.ndx", dir_ + "base.ndx",
                               std::filesystem::copy_options::overwrite_existing);
  }

  // A child process runs `work` on a fresh copy of the base file until it is
  // killed at a random moment; the file it leaves must hold the pairs of keys
  // lo..hi-1 for some lo, hi that `accept` allows, and be sound.
  template <typename Work, typename Accept>
  void KillRandomly(int trials, Work work, Accept accept) {
    std::mt19937 rng(20);
    int interrupted = 0;
    for (int t = 0; t < trials; ++t) {
      std::filesystem::copy_file(dir_ + "base.ndx", dir_ + "a.ndx",
                                 std::filesystem::copy_options::overwrite_existing);
      int ready[2];
      ASSERT_EQ(::pipe(ready), 0);
      pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        ::close(ready[0]);
        PosixBlockFileSystem fs;
        IdxEngine e(fs);
        e.IdxInit(5, 512);
        IdxCursor* c = e.IdxOpen(dir_ + "a.ndx", nullptr);
        char go = 1;
        if (c == nullptr || ::write(ready[1], &go, 1) != 1) ::_exit(2);
        work(e, c);
        ::_exit(0);
      }
      ::close(ready[1]);
      char go = 0;
      ASSERT_EQ(::read(ready[0], &go, 1), 1);
      ::close(ready[0]);
      ::usleep(static_cast<useconds_t>(rng() % 4000));
      ::kill(pid, SIGKILL);
      int status = 0;
      ::waitpid(pid, &status, 0);
      if (WIFSIGNALED(status)) ++interrupted;

      PosixBlockFileSystem fs;
      IdxEngine e(fs);
      ASSERT_EQ(e.IdxInit(5, 512), IDX_OK);
      IdxCursor* c = e.IdxOpen(dir_ + "a.ndx", nullptr);
      ASSERT_NE(c, nullptr) << "trial " << t;
      IdxCheckResult r = IdxCheck(e, c);
      ASSERT_TRUE(r.ok) << "trial " << t << ": " << r.messages.front();
      Pairs got = Contents(e, c);
      ASSERT_TRUE(accept(got)) << "trial " << t << ": " << got.size() << " pairs";
      ASSERT_EQ(e.IdxClose(c), IDX_OK);
      ASSERT_FALSE(std::filesystem::exists(dir_ + kJournalName));
    }
    EXPECT_GT(interrupted, trials / 2) << "the kills should mostly land while changes run";
  }

  // Pairs (Num(i), i) for i in [lo, hi), and whether `got` is one such run.
  static bool IsRun(const Pairs& got, int lo) {
    for (size_t i = 0; i < got.size(); ++i) {
      int want = lo + static_cast<int>(i);
      if (got[i].first != Num(want) || got[i].second != want) return false;
    }
    return true;
  }

  std::string dir_;
};

TEST_F(IdxKillTest, InsertionsKilledAtRandomMomentsLeaveAWholeChange) {
  Build(0);
  KillRandomly(
      120,
      [](IdxEngine& e, IdxCursor* c) {
        for (int i = 0; i < 1000000; ++i) e.IdxInsert(c, Num(i).data(), 6, i, true);
      },
      [](const Pairs& got) { return IsRun(got, 0); });
}

TEST_F(IdxKillTest, DeletionsKilledAtRandomMomentsLeaveAWholeChange) {
  constexpr int kKeys = 5000;
  Build(kKeys);
  KillRandomly(
      120,
      [](IdxEngine& e, IdxCursor* c) {
        for (int i = 0; i < kKeys; ++i) e.IdxDelete(c, Num(i).data(), 6, i);
      },
      [](const Pairs& got) {
        return got.empty() || (IsRun(got, got.front().second) && got.back().second == kKeys - 1);
      });
}

}  // namespace
}  // namespace ktal::testing
