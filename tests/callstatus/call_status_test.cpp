// Call Status as the operator sees it: tasks listed from the task files,
// damaged files on their own rows, the refresh interval and the ring watch
// on the fake clock, through the serial port double and a real pty line.
#include "callstatus/call_status.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/task_fixture.h"
#include "platform/line_port.h"
#include "support/manager_host.h"
#include "support/pty.h"

namespace ktal {
namespace {

using fixtures::FixtureCaller;
using fixtures::TaskFileBytes;
using test::RowOf;

// Turns fixture bytes into a std::string so they can be written as a file or handed to
// ParseTaskFile.
std::string Str(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// The host's clock starts at 2026-03-14 12:00 UTC (a Saturday); the zone is UTC.
constexpr int32_t kNow = static_cast<int32_t>(test::kHostStart);

// Each test gets a fresh ManagerHost whose C:\VORN directory holds the task files that Call Status
// lists.
class CallStatusTest : public ::testing::Test {
 protected:
  void PutTask(int task, const FixtureCaller& caller, bool active) {
    char name[16];
    // The task number is written as two uppercase hex digits, so task 10 becomes LASTUS0A.DAT.
    // Sixteen bytes hold the 12-character name and its terminator.
    std::snprintf(name, sizeof name, "LASTUS%02X.DAT", task);
    host.Write(std::string("C:\\VORN\\") + name, Str(TaskFileBytes(caller)));
    // An empty ACTIVE file with the same number is enough to mark the task as on line, which the A
    // column shows.
    if (active) {
      std::snprintf(name, sizeof name, "ACTIVE%02X.DAT", task);
      host.Write(std::string("C:\\VORN\\") + name, "");
    }
  }
  // Steps are scripted before the call. As the ring-mode test shows, shot i is the screen after
  // step i, so with {"", "R", "Q"} shot 1 follows the first R.
  int Run(const std::vector<std::string>& steps) {
    host.Script(steps);
    return CallStatus(host.session);
  }
  std::string Row(size_t shot, int r) const { return RowOf(host.shots.at(shot), r); }

  test::ManagerHost host;
};

// On line: 90 minutes given and ending 50 minutes from now put the logon at 12:00 + 50 - 90 =
// 11:20, with 40 used and 50 remaining.
const FixtureCaller kOnLine{.name = "Ada Lovelace", .city = "London, UK", .calls = 1234, .priv = 208,
                            .speed = 33600, .given = 90, .ends = kNow + 50 * 60};
// Off line: it ended 3 hours ago with 45 given, so the logon is 09:00 - 45 = 08:15. Speed 0 shows
// as local, and Use and Rem show dots.
const FixtureCaller kEarlier{.name = "Bob Smith", .city = "Springfield", .calls = 7, .priv = 80,
                             .speed = 0, .given = 45, .ends = kNow - 3 * 3600};

TEST_F(CallStatusTest, ListsEveryTaskWithItsCaller) {
  PutTask(1, kOnLine, true);
  PutTask(2, kEarlier, false);
  PutTask(10, kOnLine, true);
  EXPECT_EQ(Run({"", "Q"}), 0);
  EXPECT_GOLDEN(host.pictures.at(0), "callstatus_tasks");
  // Row 1 carries today's date as a two-digit year, month name and day, with the weekday and time
  // further along.
  EXPECT_EQ(Row(0, 1).substr(15, 9), "26-Mar-14");
  EXPECT_EQ(Row(0, 1).substr(53, 9), "Sat 12:00");
  EXPECT_EQ(Row(0, 2), "Tsk A Speed Caller: Location ................ Priv LogonDatTim Gvn Use Rem #Cal");
  EXPECT_EQ(Row(0, 4), "  1 A 33600 Ada Lovelace: London, UK          Syso 260314 1120  90  40  50 1234");
  EXPECT_EQ(Row(0, 5), "  2 - local Bob Smith: Springfield            Norm 260314 0815  45 ... ...    7");
  // Task 10 shows in decimal, although its file name carries it as hex 0A.
  EXPECT_EQ(Row(0, 6), " 10 A 33600 Ada Lovelace: London, UK          Syso 260314 1120  90  40  50 1234");
  EXPECT_EQ(Row(0, 23), " Refresh=15s   ENTER_Refresh   Q_End:Menu  \\_End:DOS   ?_Help   R)ingMode:Off");
  EXPECT_EQ(host.settings.startup.direct_entry, 0);
}

TEST_F(CallStatusTest, DamagedTaskFilesShowOnTheirOwnRows) {
  PutTask(1, kEarlier, false);
  std::string cut = Str(TaskFileBytes(kOnLine));
  // Cut to 1082 bytes, the file is too short to parse (ParseTaskFile rejects 1082 bytes below), so
  // its row reports a read error.
  host.Write("C:\\VORN\\LASTUS03.DAT", cut.substr(0, 1082));
  std::string garbage(1083, '\0');
  // A repeatable arbitrary pattern of the full 1083 bytes does parse, so task 4 still gets an
  // ordinary row.
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>((i * 37 + 11) & 0xFF);
  host.Write("C:\\VORN\\LASTUS04.DAT", garbage);
  host.Write("C:\\VORN\\LASTUSZZ.DAT", cut);  // no task number in its name
  Run({"", "Q"});
  EXPECT_EQ(Row(0, 4).substr(0, 15), "  1 - local Bob");
  EXPECT_EQ(Row(0, 5), "  3 Read Err [C:\\VORN\\LASTUS03.DAT], Skipping.");
  EXPECT_EQ(Row(0, 6).substr(0, 6), "  4 - ");  // shown, its junk made harmless
  // Row 7 stays empty: LASTUSZZ.DAT has no hex task number, so it gets no row at all.
  EXPECT_EQ(Row(0, 7), "");
}

TEST_F(CallStatusTest, ATaskFileThatCannotBeOpenedShowsOnItsRow) {
  if (geteuid() == 0) GTEST_SKIP() << "root opens files whatever their permissions";
  PutTask(1, kEarlier, false);
  PutTask(2, kEarlier, false);
  // Removing every permission makes the open fail. This is reported as Open Err rather than Read
  // Err, and task 2 is still listed after it.
  std::filesystem::permissions(host.Linux("C:\\VORN\\LASTUS01.DAT"), std::filesystem::perms::none);
  Run({"", "Q"});
  EXPECT_EQ(Row(0, 4), "  1 Open Err [C:\\VORN\\LASTUS01.DAT], Skipping.");
  EXPECT_EQ(Row(0, 5).substr(0, 15), "  2 - local Bob");
}

TEST_F(CallStatusTest, NoTaskFilesAtAll) {
  Run({"", "\\"});
  EXPECT_EQ(Row(0, 4), "    No Activity Files Detected (unusual)");
  EXPECT_EQ(host.settings.startup.direct_entry, 'C');
}

TEST(TaskRowTest, SpeedsAndMinutes) {
  const TimeZone utc = ParseTimeZone("UTC0");
  const struct {
    FixtureCaller caller;
    bool active;
    const char* row;
  } cases[] = {
      // Ended five minutes ago but still marked active: nothing left, all used.
      {{.name = "A", .city = "B", .calls = 3, .priv = 16, .speed = 2400, .given = 30, .ends = kNow - 300},
       true, "A  2400 A: B                              Twit 260314 1125  30  30   0    3"},
      {{.name = "A", .city = "B", .calls = 3, .priv = 99, .speed = 0, .given = 30, .ends = kNow + 59},
       true, "A local A: B                              ???? 260314 1130  30  30   0    3"},
      // A date before 2000 shows its year as two digits too.
      {{.name = "Old", .city = "Timer", .calls = 65535, .priv = 224, .speed = 9600, .given = 10, .ends = 915148800},
       false, "-  9600 Old: Timer                        Hidd 981231 2350  10 ... ...65535"},
  };
  for (const auto& c : cases) {
    TaskCaller caller;
    ASSERT_TRUE(ParseTaskFile(Str(TaskFileBytes(c.caller)), &caller));
    // The current time and zone are passed in, so the row does not depend on the host's clock.
    EXPECT_EQ(TaskRowText(caller, c.active, kNow, utc), c.row) << c.caller.name;
  }
}

TEST(TaskFileTest, NamesAndNumbers) {
  EXPECT_EQ(LastCallerFileName(10), "LASTUS0A.DAT");
  EXPECT_EQ(ActiveFileName(255), "ACTIVEFF.DAT");
  EXPECT_EQ(TaskOfFileName("LASTUS0A.DAT"), 10);
  // Lower-case names are accepted, but the number must be exactly two hex digits.
  EXPECT_EQ(TaskOfFileName("lastus1f.dat"), 31);
  EXPECT_EQ(TaskOfFileName("LASTUSZZ.DAT"), -1);
  EXPECT_EQ(TaskOfFileName("LASTUS1.DAT"), -1);
  TaskCaller caller;
  EXPECT_FALSE(ParseTaskFile(std::string(1082, 'x'), &caller));
}

// --- refresh -------------------------------------------------------------

TEST_F(CallStatusTest, RefreshesOnItsIntervalAndOnEnter) {
  // The local interval applies because remote output was never turned on in this test.
  host.settings.config.csdelay_local = 20;
  PutTask(1, kOnLine, true);
  std::vector<std::string> seen;
  auto look = [&] { seen.push_back(RowOf(host.t.LocalScreen().Dump(), 5)); };
  // After times are in hundredths of a second (1900 is the 19 s mark). Task 2's file appears at 5
  // s but is shown only once the 20 s refresh runs.
  host.t.term.After(500, [&] { PutTask(2, kEarlier, false); });
  host.t.term.After(1900, look);   // 19 s: not yet
  host.t.term.After(2100, look);   // 21 s: refreshed
  host.t.term.After(2200, [&] { host.Write("C:\\VORN\\ACTIVE02.DAT", ""); });
  // ACTIVE02 appears at 22 s, well before the next timed refresh at 40 s, so the A seen at 24 s
  // comes from Enter.
  host.t.term.TypeAfter(2300, "\r");
  host.t.term.After(2400, look);   // Enter refreshed at once
  host.t.term.TypeAfter(2500, "Q");
  CallStatus(host.session);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], "");
  EXPECT_EQ(seen[1].substr(0, 6), "  2 - ");
  EXPECT_EQ(seen[2].substr(0, 6), "  2 A ");
  EXPECT_EQ(RowOf(host.t.LocalScreen().Dump(), 23).substr(0, 12), " Refresh=20s");
}

TEST_F(CallStatusTest, TheRemoteIntervalWhenRemoteOutputIsOn) {
  host.settings.config.csdelay_remote = 45;
  host.t.MakeRemote();
  Run({"", "Q"});
  EXPECT_EQ(Row(0, 23).substr(0, 12), " Refresh=45s");
}

// --- ring watch ----------------------------------------------------------

TEST_F(CallStatusTest, BeepModeShowsTheRingThreeTimesAndGoesOn) {
  // Beep mode needs both the startup ring watch and the console's own ring port and mode.
  host.settings.startup.ring_watch = kRingBeep;
  host.t.con.ring_port = &host.t.port;
  host.t.con.ring_mode = kRingBeep;
  PutTask(1, kEarlier, false);
  // A single ring, raised at 1 s and dropped half a second later.
  host.t.term.After(100, [&] { host.t.port.set_ring(true); });
  host.t.term.After(150, [&] { host.t.port.set_ring(false); });
  host.t.term.TypeAfter(1000, "Q");
  CallStatus(host.session);
  const std::string& out = host.t.term.output();
  size_t rings = 0;
  // Counts each occurrence of the ring banner with its bell, searching again one byte past the
  // last hit.
  for (size_t at = out.find("(( RING ))\a"); at != std::string::npos; at = out.find("(( RING ))\a", at + 1)) ++rings;
  EXPECT_EQ(rings, 3u);
  EXPECT_EQ(host.t.con.ring_mode, kRingBeep);  // the console's own watch is back
}

TEST_F(CallStatusTest, ExitModeEndsTheProgramWithCode100) {
  // In exit mode a ring throws ProgramExit instead of returning, after the banner is shown.
  host.settings.startup.ring_watch = kRingExit;
  host.t.con.ring_port = &host.t.port;
  host.t.term.After(100, [&] { host.t.port.set_ring(true); });
  try {
    CallStatus(host.session);
    ADD_FAILURE() << "Call Status returned";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 100);
  }
  EXPECT_NE(host.t.term.output().find("(( RING ))"), std::string::npos);
}

TEST_F(CallStatusTest, RStepsTheRingModeOnlyWithARingWatch) {
  // With no ring watch configured, R leaves the mode Off.
  Run({"", "R", "Q"});
  EXPECT_EQ(Row(1, 23).substr(74), "Off");
  host.settings.startup.ring_watch = kRingBeep;
  test::ManagerHost& h = host;
  // Clearing the captures makes the second run's shots start again at 0.
  h.shots.clear();
  h.pictures.clear();
  // Each R steps Beep, EXIT, Off, then back to Beep.
  Run({"", "R", "R", "R", "Q"});
  EXPECT_EQ(Row(0, 23).substr(74), "Beep");
  EXPECT_EQ(Row(1, 23).substr(74), "EXIT");
  EXPECT_EQ(Row(2, 23).substr(74), "Off");
  EXPECT_EQ(Row(3, 23).substr(74), "Beep");
}

TEST_F(CallStatusTest, APtyLineHasNoRingIndicator) {
  // A pseudo-terminal carries no modem lines: the watch reads no ring from
  // it, and Call Status goes on until the operator leaves.
  test::PtyPair pty;
  // Both directions use the slave side of the pair.
  std::unique_ptr<LinePort> line = LinePort::Descriptors(pty.slave(), pty.slave(), "pty");
  ASSERT_TRUE(line->Init());
  host.settings.startup.ring_watch = kRingExit;
  host.t.con.ring_port = line.get();
  host.t.term.TypeAfter(3000, "Q");
  // No ring ever fires, so only the Q at 30 s ends the run, with result 0.
  EXPECT_EQ(CallStatus(host.session), 0);
  EXPECT_EQ(host.t.term.output().find("(( RING ))"), std::string::npos);
  line->Deinit();
}

}  // namespace
}  // namespace ktal
