// The schedule file: its bytes, loading with every check, saving whole and
// atomically, the header alone, the time-zone rules and operational order.
#include "schedule/schedule_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fixtures/schedule_fixture.h"
#include "platform/dos_file.h"
#include "support/file_interruptions.h"
#include "support/manager_host.h"

namespace ktal {
namespace {

namespace fs = std::filesystem;
using fixtures::FixtureEvent;
using fixtures::ScheduleFileBytes;

// Copies bytes into a string so byte vectors and file contents compare directly.
std::string Str(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// A temporary directory as drive C:.
class ScheduleFileTest : public ::testing::Test {
 protected:
  // Maps drive C: to the temporary directory, so DOS paths such as "C:\SCHED.DAT" land in it.
  ScheduleFileTest() { drives.Map('C', dir); }
  // Clears any file-change hook a test installed, so later file operations run unhindered.
  ~ScheduleFileTest() override { SetFileChangeHook({}); }
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) {
    std::ifstream in(dir + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Writes the bytes as SCHED.DAT and loads them through the DOS path.
  ScheduleLoad Load(const std::string& bytes, Schedule* s) {
    Write("SCHED.DAT", bytes);
    return LoadSchedule(drives, "C:\\SCHED.DAT", s);
  }

  test::TempDir tmp;
  const std::string dir = tmp.path();
  DosDrives drives;
};

// --- records ---------------------------------------------------------------

TEST(EventRecordTest, EveryFieldHasItsOwnBytes) {
  Event e;
  e.flags = 0x0201;
  e.begin = 0x0403;
  e.end = 0x0605;
  e.days = 7, e.type = 8, e.behavior = 9, e.behavior2 = 10, e.value = 11, e.cost = 12, e.delay = 13,
  e.pending = 14, e.fr_limit = 15, e.spare = 16;
  auto r = EncodeEvent(e);
  // Multi-byte fields are stored lowest byte first: flags 0x0201 fills bytes 0 and 1 with 1 and 2,
  // begin 0x0403 fills bytes 2 and 3, and spare ends up as byte 15 with 16.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(r[i], i + 1) << "byte " << i;
  EXPECT_EQ(DecodeEvent(r.data()), e);
}

TEST(EventRecordTest, NotesAreZeroFilledAndCutToFifteen) {
  Event e;
  e.note.fill(0xFF);
  // "Zone Mail Hour" has 14 characters, so SetNote must zero the rest of the 0xFF-filled field,
  // including the two bytes checked.
  e.SetNote("Zone Mail Hour");
  EXPECT_EQ(e.NoteText(), "Zone Mail Hour");
  EXPECT_EQ(e.note[14], 0);
  EXPECT_EQ(e.note[15], 0);
  e.SetNote("A note far too long for it");
  // A long note keeps 15 characters and leaves the sixteenth byte as a terminator.
  EXPECT_EQ(e.NoteText(), "A note far too ");
  e.note.fill('x');  // a full field, unterminated, as a file may hold it
  // NoteText reads at most the 16 bytes of the field when no terminator is present.
  EXPECT_EQ(e.NoteText(), std::string(16, 'x'));
}

// --- loading -------------------------------------------------------------

TEST_F(ScheduleFileTest, LoadsAndSavesEveryKindOfEventByteForByte) {
  // Sample events with header counters 123456 and 789.
  const std::string bytes = Str(ScheduleFileBytes(fixtures::SampleScheduleEvents(), 123456, 789, 0xA5));
  Schedule s;
  ScheduleLoad r = Load(bytes, &s);
  ASSERT_EQ(r.status, LoadStatus::kOk);
  EXPECT_TRUE(r.notices.empty());
  EXPECT_FALSE(r.short_read());
  ASSERT_EQ(s.events.size(), fixtures::SampleScheduleEvents().size());
  EXPECT_EQ(s.header.calls(), 123456);
  EXPECT_EQ(s.header.anecdote(), 789);
  EXPECT_EQ(s.events[2].NoteText(), "Nightly Maint");
  EXPECT_EQ(s.events[2].value, 50);
  EXPECT_EQ(s.events[2].pending, 0x38);
  // Building bytes from the loaded schedule gives back the file exactly, and so does saving it.
  EXPECT_EQ(BuildScheduleBytes(s), bytes);
  std::string error;
  ASSERT_TRUE(SaveSchedule(drives, "C:\\SCHED.DAT", s, &error)) << error;
  EXPECT_EQ(Read("SCHED.DAT"), bytes);
  // The save goes through a "SCHED.DAT.$$$" file, which must be gone afterwards.
  EXPECT_FALSE(fs::exists(dir + "/SCHED.DAT.$$$"));
}

TEST_F(ScheduleFileTest, RefusesWhatItCannotUse) {
  // Byte 0 holds the version, and 1 is refused.
  std::vector<uint8_t> v1 = ScheduleFileBytes({{.type = 2}});
  v1[0] = 1;
  std::vector<uint8_t> many = ScheduleFileBytes({});
  // Bytes 2 and 3 hold the event count, lowest byte first: 0 and 1 make 256, one over the maximum.
  many[2] = 0, many[3] = 1;  // 256 events
  // Three refusals: a version-1 file, a count over 255, and a file one byte short of the 32-byte
  // header.
  const struct {
    std::string bytes;
    const char* message;
  } cases[] = {
      {Str(v1), "C:\\SCHED.DAT is ver 1. Need ver 2!"},
      {Str(many), "256 Events, Max=255"},
      {Str(v1).substr(0, 31), "Can't read event header"},
  };
  for (const auto& c : cases) {
    Schedule s;
    // Three placeholder events show that a failed load leaves the schedule as it was.
    s.events.resize(3);
    ScheduleLoad r = Load(c.bytes, &s);
    EXPECT_EQ(r.status, LoadStatus::kFailed);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(s.events.size(), 3u);  // nothing loaded
    EXPECT_EQ(Read("SCHED.DAT"), c.bytes);  // not touched
  }
}

TEST_F(ScheduleFileTest, AMissingFileIsNotAnUnreadableOne) {
  Schedule s;
  EXPECT_EQ(LoadSchedule(drives, "C:\\SCHED.DAT", &s).status, LoadStatus::kMissing);
  // A directory of that name exists but cannot be read as a file, which is a failure rather than
  // kMissing.
  fs::create_directory(dir + "/SCHED.DAT");  // there, but not a file that can be read
  ScheduleLoad r = LoadSchedule(drives, "C:\\SCHED.DAT", &s);
  EXPECT_EQ(r.status, LoadStatus::kFailed);
  EXPECT_EQ(r.message, "Can't read sched \"C:\\SCHED.DAT\".");
}

TEST_F(ScheduleFileTest, CountZeroLoadsAnEmptySchedule) {
  Schedule s;
  // A count of zero loads fine; CheckSchedule, not LoadSchedule, rejects an empty schedule.
  ASSERT_EQ(Load(Str(ScheduleFileBytes({})), &s).status, LoadStatus::kOk);
  EXPECT_TRUE(s.events.empty());
  EXPECT_EQ(CheckSchedule(s.events), "No events in schedule.");
}

TEST_F(ScheduleFileTest, AnOddEventOffsetGivesEmptyNotesAndTheNextSaveTheStandardLayout) {
  std::vector<FixtureEvent> events = {{.flags = 1, .begin = 60, .type = 2, .delay = 15, .note = "One"},
                                      {.flags = 1, .begin = 120, .type = 0x10, .value = 9, .note = "Two"}};
  // With two events, the standard layout puts the events at offset 64, after the 32-byte header
  // and two 16-byte notes.
  const std::vector<uint8_t> standard = ScheduleFileBytes(events);
  // The events moved 16 bytes further, the offset saying so.
  std::vector<uint8_t> odd(standard.begin(), standard.begin() + 64);
  odd.insert(odd.end(), 16, 0xEE);
  odd.insert(odd.end(), standard.begin() + 64, standard.end());
  // Byte 4 is the event offset: 64 + 16 = 80.
  odd[4] = 80;
  Schedule s;
  ScheduleLoad r = Load(Str(odd), &s);
  ASSERT_EQ(r.status, LoadStatus::kOk);
  ASSERT_EQ(s.events.size(), 2u);
  // With this offset the notes are not taken, so they come back empty while the event fields still
  // load.
  EXPECT_EQ(s.events[0].NoteText(), "");
  EXPECT_EQ(s.events[1].value, 9);
  // Putting the notes back by begin time and building again gives the standard layout, with offset
  // 64 and no padding.
  for (Event& e : s.events) e.SetNote(e.begin == 60 ? "One" : "Two");
  EXPECT_EQ(BuildScheduleBytes(s), Str(standard));
}

TEST_F(ScheduleFileTest, ACutFileLoadsWhatItHoldsAndSaysHowMuch) {
  std::vector<FixtureEvent> events(5, FixtureEvent{.flags = 1, .type = 0x10, .note = "Yell"});
  const std::string whole = Str(ScheduleFileBytes(events));
  {
    Schedule s;
    // Removing 20 bytes takes the whole last 16-byte record and 4 bytes of the one before, so
    // events 3 and 4, counted from 0, are lost.
    ScheduleLoad r = Load(whole.substr(0, whole.size() - 20), &s);  // the last two events cut
    ASSERT_EQ(r.status, LoadStatus::kOk);
    EXPECT_EQ(r.notices, std::vector<std::string>{"Can't load evt# 3.  Truncating."});
    EXPECT_EQ(s.events.size(), 3u);
    // announced keeps the count from the file, events_read counts what loaded, and short_read
    // reports the shortfall.
    EXPECT_EQ(r.announced, 5);
    EXPECT_EQ(r.events_read, 3);
    EXPECT_TRUE(r.short_read());
    EXPECT_EQ(s.events[2].NoteText(), "Yell");
  }
  {
    Schedule s;
    // 40 bytes is the 32-byte header plus 8 bytes of notes. The notes fail, then not even event 0
    // can be read, yet the status is still kOk.
    ScheduleLoad r = Load(whole.substr(0, 40), &s);  // inside the notes
    ASSERT_EQ(r.status, LoadStatus::kOk);
    EXPECT_EQ(r.notices, (std::vector<std::string>{"Remark load err. Ignoring.",
                                                   "Can't load evt# 0.  Truncating."}));
    EXPECT_TRUE(s.events.empty());
  }
}

TEST_F(ScheduleFileTest, BehaviorCallDelaysAreForcedIntoFiveToForty) {
  // Type-2 delays are clamped into 5..40 on load: 3 rises to 5, 60 falls to 40 and 22 stays, while
  // the type-0x40 value is left alone.
  std::vector<FixtureEvent> events = {{.type = 2, .delay = 3}, {.type = 2, .delay = 60},
                                      {.type = 2, .delay = 22}, {.type = 0x40, .delay = 60}};
  Schedule s;
  ASSERT_EQ(Load(Str(ScheduleFileBytes(events)), &s).status, LoadStatus::kOk);
  EXPECT_EQ(s.events[0].delay, 5);
  EXPECT_EQ(s.events[1].delay, 40);
  EXPECT_EQ(s.events[2].delay, 22);
  EXPECT_EQ(s.events[3].delay, 60);  // a UserLim percentage, not a delay
}

TEST(DefaultScheduleTest, HasTheSixEventsOfTheHost) {
  std::vector<FixtureEvent> expected = {
      {.flags = 0x05, .begin = 0, .end = 539, .type = 2, .behavior2 = 0x80, .delay = 12, .note = "First LD Window"},
      {.flags = 0x27, .type = 4, .behavior2 = 0x80, .pending = 0x7F, .note = "Clear Bad Dials"},
      {.flags = 0x01, .begin = 540, .end = 599, .type = 2, .behavior2 = 0x40, .delay = 12, .note = "Zone Mail Hour"},
      {.flags = 0x03, .begin = 600, .end = 419, .type = 2, .behavior2 = 0x80, .delay = 12, .note = "Last LD Window"},
      {.flags = 0x07, .begin = 420, .end = 1439, .type = 2, .behavior = 0x02, .delay = 12, .note = "DayTime LocOnly"},
      {.flags = 0x07, .begin = 720, .end = 1139, .type = 0x10, .value = 15, .note = "Sysop Paging"},
  };
  // The argument 12 becomes the delay of every type-2 event, and all six events must match byte
  // for byte.
  EXPECT_EQ(BuildScheduleBytes(DefaultSchedule(12)), Str(ScheduleFileBytes(expected)));
}

// --- saving --------------------------------------------------------------

TEST_F(ScheduleFileTest, AFullDiskLeavesTheOldFileAndSaysSo) {
  const std::string old = Str(ScheduleFileBytes({{.type = 2, .delay = 15, .note = "Old"}}));
  Write("SCHED.DAT", old);
  // Every change other than a write passes, and each write fails with ENOSPC, as on a full disk.
  SetFileChangeHook([](FileChange change, const std::string&, size_t*) {
    if (change != FileChange::kWrite) return true;
    errno = ENOSPC;
    return false;
  });
  std::string error;
  EXPECT_FALSE(SaveSchedule(drives, "C:\\SCHED.DAT", DefaultSchedule(15), &error));
  SetFileChangeHook({});
  // The message names the file, gives the system text for errno, and says that the old file stays.
  EXPECT_EQ(error, "Sched \"C:\\SCHED.DAT\" not saved (No space left on device).  Old file kept.");
  EXPECT_EQ(Read("SCHED.DAT"), old);
  // The temporary file is removed after the failure.
  EXPECT_FALSE(fs::exists(dir + "/SCHED.DAT.$$$"));
}

TEST_F(ScheduleFileTest, ASaveKilledAnywhereLeavesTheOldOrTheNewFile) {
  std::vector<FixtureEvent> many(200, FixtureEvent{.flags = 1, .type = 2, .delay = 9, .note = "Old"});
  // 200 events need several write blocks, so a kill can land between them.
  const std::string old = Str(ScheduleFileBytes(many));  // several write blocks
  Schedule next = DefaultSchedule(15);
  // Grows the default six events to 156 by cycling copies of the first six.
  for (int i = 0; i < 150; ++i) next.events.push_back(next.events[i % 6]);
  const std::string fresh = BuildScheduleBytes(next);
  auto save = [&] {
    std::string error;
    SaveSchedule(drives, "C:\\SCHED.DAT", next, &error);
  };
  Write("SCHED.DAT", old);
  // Without a kill point, the child runs the save to completion and returns how many change calls
  // it made; more than two are needed for useful kill points.
  const int calls = test::RunInChild(save, nullptr);
  ASSERT_GT(calls, 2);
  ASSERT_EQ(Read("SCHED.DAT"), fresh);
  int old_seen = 0, new_seen = 0, points = 0;
  // For each kill point, the old file is put back and the save is killed there; the result must be
  // exactly the old file or the new one.
  for (const test::KillPoint& p : test::KillPoints(calls, 120)) {
    Write("SCHED.DAT", old);
    // A killed child gives -1.
    ASSERT_EQ(test::RunInChild(save, &p), -1) << "call " << p.at;
    const std::string after = Read("SCHED.DAT");
    EXPECT_TRUE(after == old || after == fresh) << "killed at change call " << p.at << (p.torn ? " (torn)" : "");
    old_seen += after == old;
    new_seen += after == fresh;
    ++points;
  }
  EXPECT_GE(points, 100);
  // At least one kill point must come before the replacement and leave the old file.
  EXPECT_GT(old_seen, 0);
}

// --- the header alone --------------------------------------------------------

TEST_F(ScheduleFileTest, TheHeaderChangesOnlyItsTwoCounters) {
  const std::string bytes =
      Str(ScheduleFileBytes(fixtures::SampleScheduleEvents(), 1000, 20, 0x5A)) + "tail";
  Write("SCHED.DAT", bytes);
  ScheduleHeader h;
  std::string error;
  ASSERT_TRUE(ReadScheduleHeader(drives, "C:\\SCHED.DAT", &h, &error)) << error;
  EXPECT_EQ(h.calls(), 1000);
  EXPECT_EQ(h.anecdote(), 20);
  // Both counters get values that fill all four of their bytes.
  h.set_calls(99999999);
  h.set_anecdote(0x01020304);
  ASSERT_TRUE(WriteScheduleHeader(drives, "C:\\SCHED.DAT", h, &error)) << error;
  std::string expected = bytes;
  // Only bytes 16 to 23 change: calls at 16..19 and anecdote at 20..23, each lowest byte first. So
  // 99999999, which is 0x05F5E0FF, is stored as FF E0 F5 05, and 0x01020304 is stored as 04 03 02
  // 01.
  expected.replace(16, 8, std::string("\xFF\xE0\xF5\x05\x04\x03\x02\x01", 8));
  EXPECT_EQ(Read("SCHED.DAT"), expected);
}

TEST_F(ScheduleFileTest, HeaderFailuresHaveTheirMessages) {
  ScheduleHeader h;
  std::string error;
  // With no file, reading and writing the header fail with different messages.
  EXPECT_FALSE(ReadScheduleHeader(drives, "C:\\SCHED.DAT", &h, &error));
  EXPECT_EQ(error, "Can't open \"C:\\SCHED.DAT\".");
  EXPECT_FALSE(WriteScheduleHeader(drives, "C:\\SCHED.DAT", h, &error));
  EXPECT_EQ(error, "Can't open sched \"C:\\SCHED.DAT\"");
  // 31 bytes are one short of the 32-byte header.
  Write("SCHED.DAT", std::string(31, 'x'));
  EXPECT_FALSE(ReadScheduleHeader(drives, "C:\\SCHED.DAT", &h, &error));
  EXPECT_EQ(error, "Err reading schedule file \"C:\\SCHED.DAT\"");
}

TEST_F(ScheduleFileTest, AHeaderWriteKilledAnywhereLeavesTheOldOrTheNewFile) {
  const std::string old = Str(ScheduleFileBytes(fixtures::SampleScheduleEvents(), 5, 6));
  ScheduleHeader h;
  // Starts from the file's own header bytes, so only the calls counter differs.
  std::copy_n(old.begin(), 32, h.bytes.begin());
  h.set_calls(777);
  std::string fresh = old;
  // The expected file is the old one with its first 32 bytes replaced.
  std::copy_n(h.bytes.begin(), 32, fresh.begin());
  auto write = [&] {
    std::string error;
    WriteScheduleHeader(drives, "C:\\SCHED.DAT", h, &error);
  };
  Write("SCHED.DAT", old);
  const int calls = test::RunInChild(write, nullptr);
  // The header write must make at least one change call for kill points to exist.
  ASSERT_GT(calls, 0);
  ASSERT_EQ(Read("SCHED.DAT"), fresh);
  int points = 0;
  for (const test::KillPoint& p : test::KillPoints(calls, 120)) {
    Write("SCHED.DAT", old);
    ASSERT_EQ(test::RunInChild(write, &p), -1);
    const std::string after = Read("SCHED.DAT");
    EXPECT_TRUE(after == old || after == fresh) << "killed at change call " << p.at;
    ++points;
  }
  EXPECT_GE(points, 100);
}

// --- times -----------------------------------------------------------------

TEST(ScheduleTimeTest, ConvertsWithTheZoneRules) {
  // Each case gives a zone string, a UTC minute of day and its local minute, and both directions
  // are checked. For example, PST8PDT is 8 hours west less 1 for the daylight name, so 02:00 minus
  // 7 h wraps to 19:00. IST-5:30 moves 20:00 forward 5 h 30 to 01:30, which is minute 90.
  const struct {
    const char* tz;
    int utc, local;
  } cases[] = {
      {"EST5", 12 * 60, 7 * 60},        // five hours west, no daylight name
      {"EST5EDT", 12 * 60, 8 * 60},     // a daylight name counts whatever the date
      {"PST8PDT", 2 * 60, 19 * 60},     // across midnight backwards
      {"CET-1", 23 * 60 + 30, 30},      // east of UTC, across midnight forwards
      {"CET-1CEST", 23 * 60, 60},       // east with daylight name
      {"IST-5:30", 20 * 60, 90},        // half-hour zone
      {"UTC0", 600, 600},
  };
  for (const auto& c : cases) {
    ZoneRule z = ZoneRuleOf(ParseTimeZone(c.tz));
    EXPECT_EQ(UtcToLocal(c.utc, z), c.local) << c.tz;
    EXPECT_EQ(LocalToUtc(c.local, z), c.utc) << c.tz;
  }
  // No TZ: eight hours west with daylight saving.
  ZoneRule none = ZoneRuleOf(ParseTimeZone(nullptr));
  EXPECT_EQ(none.west_minutes, 480);
  EXPECT_EQ(none.daylight, 1);
}

// --- order -----------------------------------------------------------------

Event Ev(uint8_t type, int begin, int end, uint16_t flags = kEventBeginLocal | kEventEndLocal,
         const char* note = "") {
  // Builds an event whose times are both local unless flags say otherwise; begin and end are
  // minutes, narrowed to 16 bits.
  Event e;
  e.type = type;
  e.begin = static_cast<uint16_t>(begin);
  e.end = static_cast<uint16_t>(end);
  e.flags = flags;
  e.SetNote(note);
  return e;
}

// The notes in order, so a sort result can be compared as a list of names.
std::vector<std::string> Notes(const std::vector<Event>& events) {
  std::vector<std::string> v;
  for (const Event& e : events) v.push_back(e.NoteText());
  return v;
}

TEST(ScheduleOrderTest, UtcBeginsCompareInLocalTime) {
  // 300 minutes west, with no daylight.
  ZoneRule west5{300, 0};
  // 12:00 UTC is 07:00 local; both Behavior: the later end comes first.
  std::vector<Event> events = {Ev(kTypeBehavior, 7 * 60, 8 * 60, kEventBeginLocal | kEventEndLocal, "local"),
                               Ev(kTypeBehavior, 12 * 60, 15 * 60, 0, "utc"),
                               Ev(kTypeYell, 6 * 60, 6 * 60, kEventBeginLocal | kEventEndLocal, "early")};
  SortSchedule(events, west5);
  // "early" begins at 06:00 and leads. "utc" and "local" both begin at 07:00 local, and "utc" ends
  // at 10:00 local against 08:00, so it comes first.
  EXPECT_EQ(Notes(events), (std::vector<std::string>{"early", "utc", "local"}));
}

TEST(ScheduleOrderTest, EqualBeginsGoByTypeRank) {
  ZoneRule z{0, 0};
  // All events begin at 60 except "first" at 30, so type alone orders the rest: Behavior, Scan,
  // HoldTidy, Exit, Yell, Mailer, UserLim.
  std::vector<Event> events = {Ev(kTypeUserLim, 60, 70, 6, "U"), Ev(kTypeMailer, 60, 70, 6, "M"),
                               Ev(kTypeYell, 60, 70, 6, "Y"),    Ev(kTypeExit, 60, 70, 6, "E"),
                               Ev(kTypeHoldTidy, 60, 70, 6, "H"), Ev(kTypeScan, 60, 70, 6, "S"),
                               Ev(kTypeBehavior, 60, 70, 6, "B"), Ev(kTypeExit, 30, 40, 6, "first")};
  SortSchedule(events, z);
  EXPECT_EQ(Notes(events), (std::vector<std::string>{"first", "B", "S", "H", "E", "Y", "M", "U"}));
  // Of two equal events, neither is ordered before the other, as a strict comparison requires.
  EXPECT_FALSE(OperationalBefore(Ev(kTypeExit, 60, 70), Ev(kTypeExit, 60, 70), z));
}

// --- checks ----------------------------------------------------------------

TEST(ScheduleCheckTest, RefusesInvalidActiveEventsOnly) {
  // Exit values must lie in 6..254 and Behavior offsets in 0..254, but only active events are
  // checked.
  Event exit5 = Ev(kTypeExit, 0, 0, kEventActive);
  exit5.value = 5;
  Event offset255 = Ev(kTypeBehavior, 0, 0, kEventActive);
  offset255.value = 255;
  Event fine = Ev(kTypeExit, 0, 0, kEventActive);
  fine.value = 6;
  // Messages name each event by its index in the list.
  EXPECT_EQ(CheckSchedule({fine, exit5}), "ErrLev 5 in event 1 not (6-254).");
  // The first bad event in list order is reported, so the offset at index 1 hides the exit value
  // at index 2.
  EXPECT_EQ(CheckSchedule({fine, offset255, exit5}), "Offset of 255 in event 1 not (0-254).");
  Event exit255 = exit5;
  exit255.value = 255;
  EXPECT_EQ(CheckSchedule({exit255}), "ErrLev 255 in event 0 not (6-254).");
  exit5.flags = 0;
  offset255.flags = 0;
  // Cleared flags make both bad events inactive, so no message is returned.
  EXPECT_EQ(CheckSchedule({fine, exit5, offset255}), std::nullopt);
}

}  // namespace
}  // namespace ktal
