// The hold area's changes under hostile conditions: packets padded after
// their terminator, damaged packets, lists with lines after a Ctrl-Z, a
// full disk, and the process ended just before any call that changes a
// file (through the file layer's seam) or in the middle of a write. After
// every interruption the next scan finds the old state or the new state
// complete, no work file, and no mail item twice or lost.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "fixtures/hold_area_fixture.h"
#include "outbound/hold_area.h"
#include "outbound/packet_reader.h"
#include "support/file_interruptions.h"
#include "support/manager_host.h"
#include "platform/dos_file.h"

namespace ktal {
namespace {

using fixtures::BundleBytes;
using test::KillPoint;
using test::RunInChild;
using fixtures::ListText;

constexpr char kDir[] = "C:\\OUT";

std::string RealPacket(const char* name) {
  std::ifstream in(std::string(KTAL_TEST_DATA) + "/packets/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The subjects of a packet's messages, in order; "DAMAGED" last when the
// packet does not end with its terminator.
std::vector<std::string> Subjects(const std::string& packet) {
  std::vector<std::string> subjects;
  PacketReader reader(std::string_view(packet).substr(kPacketHeaderLength));
  PackedMessage m;
  while (reader.Next(&m)) subjects.push_back(m.subject);
  if (reader.damaged()) subjects.push_back("DAMAGED");
  return subjects;
}

// Every file of a directory with its bytes.
using DirState = std::map<std::string, std::string>;

class HoldAreaSafetyTest : public ::testing::Test {
 public:
  HoldAreaSafetyTest() : hold(host.settings) {}
  ~HoldAreaSafetyTest() override { SetFileChangeHook({}); }

  DirState State() const {
    DirState state;
    for (const std::string& name : host.List(kDir)) state[name] = host.Read(std::string(kDir) + "\\" + name);
    return state;
  }
  void Restore(const DirState& state) const {
    for (const std::string& name : host.List(kDir)) std::remove(host.Linux(std::string(kDir) + "\\" + name).c_str());
    for (const auto& [name, bytes] : state) host.Write(std::string(kDir) + "\\" + name, bytes);
  }

  test::ManagerHost host;
  HoldArea hold;
};

// --- merges --------------------------------------------------------------

TEST_F(HoldAreaSafetyTest, MergeIntoARealPaddedPacketKeepsEveryMessage) {
  const std::string padded = RealPacket("python-ftn-sample.pkt");
  ASSERT_FALSE(padded.empty());
  const std::vector<std::string> before = Subjects(padded);
  ASSERT_FALSE(before.empty());
  ASSERT_NE(before.back(), "DAMAGED");
  // Its terminator is followed by padding: the old merge wrote over the
  // padding and left the source's messages behind the terminator.
  ASSERT_GT(padded.size(), static_cast<size_t>(kPacketHeaderLength) + 2 +
                               PacketMessagesEnd(std::string_view(padded).substr(kPacketHeaderLength)));
  const std::string source = BundleBytes({1, 234, 56, 0}, {1, 1, 10, 0}, 2, "Appended");
  // By change of flavour and by readdress into another zone's directory.
  for (const char* target : {"C:\\OUT\\0001000A.HUT", "C:\\OUT.002\\0001000B.OUT"}) {
    host.Write(target, padded);
    host.Write("C:\\OUT\\0001000A.CUT", source);
    HoldOutcome merged = hold.Merge(target, "C:\\OUT\\0001000A.CUT", kKindBundle);
    ASSERT_EQ(merged.code, kMergeOk) << merged.message;
    std::vector<std::string> expected = before;
    expected.insert(expected.end(), {"Appended", "Appended"});
    EXPECT_EQ(Subjects(host.Read(target)), expected) << target;
    EXPECT_FALSE(host.Exists("C:\\OUT\\0001000A.CUT"));
  }
}

TEST_F(HoldAreaSafetyTest, MergeRefusesAPacketItCannotWalk) {
  const std::string good = BundleBytes({1, 234, 56, 0}, {1, 1, 10, 0}, 2);
  const std::string cut = good.substr(0, good.size() - 20);  // ends inside a message
  const struct {
    std::string target, source;
    int code;
    const char* named;
  } cases[] = {
      {cut, good, 3, "0001000A.HUT"},
      {good, cut, 5, "0001000A.CUT"},
  };
  for (const auto& c : cases) {
    host.Write("C:\\OUT\\0001000A.HUT", c.target);
    host.Write("C:\\OUT\\0001000A.CUT", c.source);
    const DirState before = State();
    HoldOutcome merged = hold.Merge("C:\\OUT\\0001000A.HUT", "C:\\OUT\\0001000A.CUT", kKindBundle);
    EXPECT_EQ(merged.code, c.code);
    EXPECT_EQ(merged.message,
              std::string("[Mrg] Can't find the end of the messages in [C:\\OUT\\") + c.named + "]");
    EXPECT_EQ(State(), before);
  }
}

TEST_F(HoldAreaSafetyTest, ListMergeCarriesTheLinesAfterACtrlZ) {
  host.Write("C:\\OUT\\0001000A.HLO", "C:\\A.ZIP\r\n\x1a/srv/vorn/b.zip\n");
  host.Write("C:\\OUT\\0001000A.FLO", "C:\\C.ZIP\r\n\x1a\x1a");
  ASSERT_EQ(hold.Merge("C:\\OUT\\0001000A.HLO", "C:\\OUT\\0001000A.FLO", kKindFileAttach).code, kMergeOk);
  EXPECT_EQ(State(), (DirState{{"0001000A.HLO", "C:\\A.ZIP\r\n/srv/vorn/b.zip\nC:\\C.ZIP\r\n"}}));
}

TEST_F(HoldAreaSafetyTest, MergeOnAFullDiskReportsTheWriteFailure) {
  const std::string target = BundleBytes({1, 234, 56, 0}, {1, 1, 10, 0}, 1);
  const std::string source = BundleBytes({1, 234, 56, 0}, {1, 1, 10, 0}, 2);
  host.Write("C:\\OUT\\0001000A.HUT", target);
  host.Write("C:\\OUT\\0001000A.CUT", source);
  const DirState before = State();
  SetFileChangeHook([](FileChange change, const std::string&, size_t*) {
    if (change != FileChange::kWrite) return true;
    errno = ENOSPC;
    return false;
  });
  HoldOutcome merged = hold.Merge("C:\\OUT\\0001000A.HUT", "C:\\OUT\\0001000A.CUT", kKindBundle);
  SetFileChangeHook({});
  EXPECT_EQ(merged.code, 7);
  EXPECT_EQ(merged.message, "[Mrg] Err writing [C:\\OUT\\KtalTemp.$$$]: No space left on device");
  EXPECT_EQ(State(), before);
}

TEST_F(HoldAreaSafetyTest, AJournalledMergeIsFinishedByTheNextScan) {
  const std::string target = BundleBytes({1, 234, 56, 0}, {1, 1, 10, 0}, 1, "T");
  const std::string source = BundleBytes({1, 234, 56, 0}, {1, 1, 10, 0}, 1, "S");
  host.Write("C:\\OUT\\0001000A.HUT", target);
  host.Write("C:\\OUT\\0001000A.CUT", source);
  // Stop just before the merged file takes the target's name.
  SetFileChangeHook([](FileChange change, const std::string&, size_t*) { return change != FileChange::kRename; });
  HoldOutcome merged = hold.Merge("C:\\OUT\\0001000A.HUT", "C:\\OUT\\0001000A.CUT", kKindBundle);
  SetFileChangeHook({});
  // The failed rename undoes the merge: nothing is left of it.
  EXPECT_EQ(merged.code, kMergeRenameFailed);
  EXPECT_EQ(State(), (DirState{{"0001000A.CUT", source}, {"0001000A.HUT", target}}));

  // A journal and its complete work file, as a run ended there leaves them.
  const std::string work = target.substr(0, target.size() - 2) + source.substr(kPacketHeaderLength);
  host.Write("C:\\OUT\\KtalTemp.$$$", work);
  host.Write("C:\\OUT\\KtalMrg.$$$", "KTAL MERGE 1\nC:\\OUT\\KtalTemp.$$$\nC:\\OUT\\0001000A.HUT\n"
                                     "C:\\OUT\\0001000A.CUT\n" + std::to_string(source.size()) + "\nEND\n");
  ASSERT_EQ(hold.Scan().code, kScanOk);
  EXPECT_EQ(State(), (DirState{{"0001000A.HUT", work}}));
  ASSERT_EQ(hold.count(), 1);
  EXPECT_EQ(Subjects(host.Read("C:\\OUT\\0001000A.HUT")), (std::vector<std::string>{"T", "S"}));

  // A journal cut short was written before anything changed: it is undone.
  Restore({{"0001000A.CUT", source}, {"0001000A.HUT", target}, {"KtalTemp.$$$", work},
           {"KtalMrg.$$$", "KTAL MERGE 1\nC:\\OUT\\KtalTemp.$$$\nC:\\OUT\\0001"}});
  ASSERT_EQ(hold.Scan().code, kScanOk);
  EXPECT_EQ(State(), (DirState{{"0001000A.CUT", source}, {"0001000A.HUT", target}}));
  // A journal whose source was replaced by a new file of the mailer's keeps that file.
  const std::string fresh = BundleBytes({1, 234, 56, 0}, {1, 1, 10, 0}, 3, "New");
  Restore({{"0001000A.CUT", fresh}, {"0001000A.HUT", work},
           {"KtalMrg.$$$", "KTAL MERGE 1\nC:\\OUT\\KtalTemp.$$$\nC:\\OUT\\0001000A.HUT\n"
                           "C:\\OUT\\0001000A.CUT\n" + std::to_string(source.size()) + "\nEND\n"}});
  ASSERT_EQ(hold.Scan().code, kScanOk);
  EXPECT_EQ(State(), (DirState{{"0001000A.CUT", fresh}, {"0001000A.HUT", work}}));
}

// Linux tossers write Linux paths into the lists they make; with drive C:
// mapped to a directory, such a path still names its own file.
TEST_F(HoldAreaSafetyTest, LinuxPathsInListsNameTheirFiles) {
  host.Write("C:\\FILES\\Mail.ZIP", std::string(1234, 'm'));
  host.Write("C:\\FILES\\TWO.ZIP", std::string(100, 't'));
  const std::string linux_path = host.Linux("C:\\FILES\\Mail.ZIP");
  ASSERT_EQ(linux_path[0], '/');
  host.Write("C:\\OUT\\0001000A.FLO", "^" + linux_path + "\n" + "C:\\FILES\\two.zip\n/nowhere/gone.zip\n");
  ASSERT_EQ(hold.Scan().code, kScanOk);
  ASSERT_EQ(hold.count(), 4);
  EXPECT_FALSE(hold.Item(2).missing) << hold.Item(2).text;
  EXPECT_EQ(hold.Item(2).size, 1234);
  EXPECT_NE(hold.Item(2).date, 0);
  EXPECT_FALSE(hold.Item(3).missing);
  EXPECT_TRUE(hold.Item(4).missing);
  EXPECT_EQ(hold.byte_total(), 1334);
}

// --- erase -----------------------------------------------------------------

TEST_F(HoldAreaSafetyTest, EraseKeepsTheLinesAfterACtrlZ) {
  const std::string junk = std::string("\x01\x02junk\xff", 7);
  host.Write("C:\\OUT\\0001000A.FLO", "C:\\A.ZIP\r\nC:\\B.ZIP\r\n\x1a/srv/vorn/c.zip\n" + junk +
                                          "\n\n; note\nC:\\B.ZIP\n/srv/vorn/d.zip");
  ASSERT_EQ(hold.Scan().code, kScanOk);
  ASSERT_EQ(hold.count(), 3);  // the scan stops at the Ctrl-Z
  ASSERT_EQ(hold.Item(3).text, "c:\\b.zip");
  ASSERT_EQ(hold.RemoveEntry(3).code, 0);
  EXPECT_EQ(State(), (DirState{{"0001000A.FLO", "C:\\A.ZIP\r\n/srv/vorn/c.zip\n" + junk +
                                                    "\n/srv/vorn/d.zip\n"}}));
}

// A Ctrl-Z inside a line ends the line the scan shows; the erase finds that
// same line, and the text after the Ctrl-Z stays a line of its own.
TEST_F(HoldAreaSafetyTest, EraseFindsAnEntryCutByACtrlZInsideItsLine) {
  host.Write("C:\\OUT\\0001000A.FLO", "C:\\A.ZIP\r\nC:\\B.ZIP\x1a/srv/vorn/c.zip\n/srv/vorn/d.zip\n");
  ASSERT_EQ(hold.Scan().code, kScanOk);
  ASSERT_EQ(hold.count(), 3);
  ASSERT_EQ(hold.Item(3).text, "c:\\b.zip");
  ASSERT_EQ(hold.RemoveEntry(3).code, 0);
  EXPECT_EQ(State(), (DirState{{"0001000A.FLO", "C:\\A.ZIP\r\n/srv/vorn/c.zip\n/srv/vorn/d.zip\n"}}));
}

TEST(ListLines, ACtrlZEndsTheLineItInterrupts) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"A\x1a" "B\n", {"A", "B"}},
      {"A\r\n\x1a" "B\n", {"A\r", "B"}},
      {"A\x1a\r\nB", {"A", "B"}},
      {"A\x1a\x1a\nB\n", {"A", "B"}},
      {"\x1a\x1a", {}},
      {"A\n\nB", {"A", "", "B"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitListLines(c.bytes, false), c.lines) << c.bytes;
  }
  EXPECT_EQ(SplitListLines("A\nB\x1a" "C\nD\n", true), (std::vector<std::string>{"A", "B"}));
}

TEST_F(HoldAreaSafetyTest, EraseOnAFullDiskLeavesTheList) {
  host.Write("C:\\OUT\\0001000A.FLO", ListText({"C:\\A.ZIP", "C:\\B.ZIP"}));
  ASSERT_EQ(hold.Scan().code, kScanOk);
  const DirState before = State();
  SetFileChangeHook([](FileChange change, const std::string&, size_t*) {
    errno = ENOSPC;
    return change != FileChange::kWrite;
  });
  HoldOutcome erased = hold.RemoveEntry(2);
  SetFileChangeHook({});
  EXPECT_EQ(erased.code, 1);
  EXPECT_EQ(erased.message, "Couldn't write work file [C:\\OUT\\ListWork.$$$]: No space left on device");
  EXPECT_EQ(State(), before);
}

// --- interruptions ---------------------------------------------------------

// Kills `operation` before each of its change calls and at `random_points`
// random points (torn writes among them); after each, a scan (the next run)
// must find the directory in state `old_state` or `new_state`, whole.
void CheckInterruptions(HoldAreaSafetyTest* t, const DirState& old_state, const DirState& new_state,
                        const std::function<void(HoldArea&)>& operation,
                        const std::function<void(const DirState&)>& also_check,
                        bool changes_after_commit = true, int random_points = 120) {
  auto run = [&] {
    HoldArea hold(t->host.settings);
    hold.Scan();
    operation(hold);
  };
  t->Restore(old_state);
  const int calls = RunInChild(run, nullptr);
  ASSERT_GT(calls, 0);
  ASSERT_EQ(t->State(), new_state);
  const std::vector<KillPoint> points = test::KillPoints(calls, random_points);
  int old_seen = 0, new_seen = 0;
  for (const KillPoint& point : points) {
    t->Restore(old_state);
    ASSERT_EQ(RunInChild(run, &point), -1) << "call " << point.at;
    HoldArea next(t->host.settings);
    ASSERT_EQ(next.Scan().code, kScanOk);
    const DirState after = t->State();
    const bool is_old = after == old_state, is_new = after == new_state;
    EXPECT_TRUE(is_old || is_new) << "killed before change call " << point.at
                                  << (point.torn ? " (torn write)" : "");
    old_seen += is_old;
    new_seen += is_new;
    also_check(after);
  }
  // Both ends of the operation were reached by some kill (the new state
  // only when calls follow the one that makes the change).
  EXPECT_GT(old_seen, 0);
  if (changes_after_commit) EXPECT_GT(new_seen, 0);
}

TEST_F(HoldAreaSafetyTest, EraseInterruptedAnywhereLeavesTheOldOrTheNewList) {
  std::string list = ListText({"C:\\A.ZIP", "C:\\B.ZIP"}) + "\x1a/srv/vorn/c.zip\n";
  for (int i = 0; i < 800; ++i) list += "/srv/vorn/file" + std::to_string(i) + ".zip\n";  // several blocks
  const DirState old_state{{"0001000A.FLO", list}, {"00020003.OUT", BundleBytes({1, 234, 56, 0}, {1, 2, 3, 0}, 1)}};
  DirState new_state = old_state;
  int removed = 0;
  new_state["0001000A.FLO"] = ListWithout(list, "c:\\b.zip", &removed);
  ASSERT_EQ(removed, 1);
  CheckInterruptions(this, old_state, new_state,
                     [](HoldArea& hold) {
                       for (int ref = 1; ref <= hold.count(); ++ref)
                         if (hold.Item(ref).text == "c:\\b.zip") hold.RemoveEntry(ref);
                     },
                     [](const DirState&) {}, /*changes_after_commit=*/false);
}

TEST_F(HoldAreaSafetyTest, ListMergeInterruptedAnywhereLeavesOneCopyOfEachLine) {
  const std::string target = ListText({"C:\\A.ZIP", "C:\\B.ZIP"});
  const std::string source = ListText({"C:\\C.ZIP"}) + "\x1a/srv/vorn/d.zip\n";
  const DirState old_state{{"0001000A.HLO", target}, {"0001000A.FLO", source}};
  const DirState new_state{{"0001000A.HLO", target + "C:\\C.ZIP\r\n/srv/vorn/d.zip\n"}};
  CheckInterruptions(this, old_state, new_state,
                     [](HoldArea& hold) {
                       hold.Merge("C:\\OUT\\0001000A.HLO", "C:\\OUT\\0001000A.FLO", kKindFileAttach);
                     },
                     [](const DirState&) {});
}

TEST_F(HoldAreaSafetyTest, BundleMergeInterruptedAnywhereLosesAndDoublesNoMessage) {
  const std::string target = RealPacket("python-ftn-sample.pkt");
  const std::string source = BundleBytes({1, 234, 56, 0}, {1, 1, 10, 0}, 40, "Source");
  const DirState old_state{{"0001000A.HUT", target}, {"0001000A.CUT", source}};
  HoldArea probe(host.settings);
  Restore(old_state);
  ASSERT_EQ(probe.Merge("C:\\OUT\\0001000A.HUT", "C:\\OUT\\0001000A.CUT", kKindBundle).code, kMergeOk);
  const DirState new_state = State();
  ASSERT_EQ(new_state.size(), 1u);
  const size_t messages = Subjects(target).size() + Subjects(source).size();
  CheckInterruptions(this, old_state, new_state,
                     [](HoldArea& hold) {
                       hold.Merge("C:\\OUT\\0001000A.HUT", "C:\\OUT\\0001000A.CUT", kKindBundle);
                     },
                     [&](const DirState& after) {
                       size_t seen = 0;
                       for (const auto& [name, bytes] : after) seen += Subjects(bytes).size();
                       EXPECT_EQ(seen, messages);
                     });
}

}  // namespace
}  // namespace ktal
