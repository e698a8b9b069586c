// The Event Manager as the operator sees it: the schedule file loaded from
// fixtures, every key driven prompt by prompt, the rendered screen compared
// row by row and in golden pictures, and the file's bytes after each save.
#include "events/event_mgr.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/schedule_fixture.h"
#include "schedule/schedule_file.h"
#include "support/manager_host.h"

namespace ktal {
namespace {

using fixtures::FixtureEvent;
using test::RowOf;

// The schedule file is named by its DOS path. ManagerHost keeps files under such names, and
// `host.Linux` gives the real path behind one.
constexpr char kSched[] = "C:\\VORN\\SCHEDULE.DAT";
// Keypad keys as the key code set gives them.
constexpr char kDown[] = "\x18", kUp[] = "\x05", kPgDn[] = "\x03", kPgUp[] = "\x12", kEnd[] = "\x1a",
               kEsc[] = "\x1b";

// Turns fixture bytes into the string form used by `host.Write` and by `File()`, so saved files
// can be compared byte for byte.
std::string Str(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// Each test writes a schedule with `Put`, scripts the keys, and then reads the screens in
// `host.shots` and the file the manager left.
class EventMgrTest : public ::testing::Test {
 protected:
  // This default reappears as the ".15" delay of inserted events and in `DefaultSchedule(15)`.
  EventMgrTest() { host.settings.config.default_call_delay = 15; }

  // The whole file is rebuilt from fixture events, so each test starts from known bytes.
  void Put(const std::vector<FixtureEvent>& events, int32_t calls = 0, int32_t anecdote = 0) {
    host.Write(kSched, Str(fixtures::ScheduleFileBytes(events, calls, anecdote)));
  }
  // Runs the manager with keys typed step by step.
  int Run(const std::vector<std::string>& steps) {
    // Shot i is the screen as it stood once step i was typed. Step 0 is empty, so shot 0 is the
    // screen as loaded; the tests below index shots this way.
    host.Script(steps);
    return EventManager(host.session);
  }
  // Rows are counted as on the terminal, and `Status` reads row 24, where prompts and messages
  // appear.
  std::string Row(size_t shot, int r) const { return RowOf(host.shots.at(shot), r); }
  std::string Status(size_t shot) const { return Row(shot, 24); }
  std::string File() const { return host.Read(kSched); }
  // The events of the file as it is now.
  std::vector<Event> Saved() const {
    Schedule s;
    EXPECT_EQ(ParseSchedule(File(), kSched, &s).status, LoadStatus::kOk);
    return s.events;
  }

  test::ManagerHost host;
};

// One active Behavior event, 01:00-02:00 local, the only row.
const FixtureEvent kBehavior{.flags = 0x07, .begin = 60, .end = 120, .type = 2, .delay = 15, .note = "Window"};

// --- the screen ------------------------------------------------------------

TEST_F(EventMgrTest, ShowsEveryKindOfEventInOperationalOrder) {
  // With a zone set, the header shows its name and offset from column 66. Times marked U are drawn
  // against this zone when the rows are ordered.
  host.settings.zone = ParseTimeZone("EST5EDT");
  Put(fixtures::SampleScheduleEvents());
  EXPECT_EQ(Run({"", "Q"}), 0);
  EXPECT_GOLDEN(host.pictures.at(0), "events_table");
  EXPECT_EQ(Row(0, 2).substr(66), "LocZone=EDT");
  EXPECT_EQ(Row(0, 3).substr(66), "(UTC+04hrs)");
  // Rows by type, in operational order (local begin first).
  EXPECT_EQ(Row(0, 5), "  0*. B SMTWTFS 00:00L 08:59U .15   0   0 ... S .   0 . F . . First LD Window");
  EXPECT_EQ(Row(0, 6), "  1 . H SMTWTFS 00:00L 00:00L I . ... ... ... . . ... . . . . Clear Bad Dials");
  // Upper case: still to run; lower case: run already.
  EXPECT_EQ(Row(0, 7), "  2 . E .mtWTF. 02:30L 02:45L . .  50 ... ... . . ... . . . . Nightly Maint");
  EXPECT_EQ(Row(0, 8), "  3 . E S...... 03:00L 03:30L F .  60 ... ... . . ... . . . . Weekly Pack");
  EXPECT_EQ(Row(0, 9), "  4 . S SMTWtfs 04:00L 04:15L F . ... ... ... . . ... . . . . Scan Outbound");
  // 09:00 UTC is 04:00 local in EST5EDT (five hours west, one back for the daylight name).
  EXPECT_EQ(Row(0, 10), "  5 . B SMTWTFS 09:00U 09:59U .10   0   0 ... S .   0 . . M . Zone Mail Hour");
  EXPECT_EQ(Row(0, 11), "  6 . B SMTWTFS 10:00U 06:59L .20  30   2 ... S >  25 . F . . Last LD Window");
}

TEST_F(EventMgrTest, RowsOfTheRemainingTypesAndThePageAfterThem) {
  Put(fixtures::SampleScheduleEvents());
  Run({"", "Q"});
  // The text of the whole first shot is searched, because these rows' positions depend on the
  // ordering.
  const std::string all = host.shots.at(0);
  EXPECT_NE(all.find(" . B .MTWTF. 07:00L 23:59L .15   0   0 ... . <  10 C . . N DayTime LocOnly"), std::string::npos);
  EXPECT_NE(all.find(" . Y SMTWTFS 12:00L 18:59L . . ... ...  15 . . ... . . . . Sysop Paging"), std::string::npos);
  EXPECT_NE(all.find(" D E SMTWTFS 13:00L 13:30L . .  70 ... ... . . ... . . . . Old Door (off)"), std::string::npos);
  EXPECT_NE(all.find(" . U .MTWTF. 17:00L 21:00L . . 080%K 150%L . . ... . . . . Evening Limits"), std::string::npos);
  EXPECT_NE(all.find(" . M S.....S 18:00L 22:00L . . ExtLoad ... . . ... . . . . Weekend Loader"), std::string::npos);
  EXPECT_NE(all.find(" . M SMTWTFS 22:00L 23:59L . . VornInt ... . . ... . . . . Own Mailer"), std::string::npos);
  // 13 events: slot numbers run on past them, the rows cleared.
  EXPECT_EQ(Row(0, 18), " 13");
  EXPECT_EQ(Row(0, 20), " 15");
}

TEST_F(EventMgrTest, TheMenusAndTheirHighlights) {
  Put({kBehavior});
  // "/" opens the maintenance menu (shot 1) and "\r" closes it. "A" then deactivates the event,
  // and "Q" opens the quit menu (shot 4). The last "A" abandons, so the file keeps its bytes
  // despite the toggle.
  Run({"", "/", "\r", "A", "Q", "A"});
  EXPECT_EQ(Row(0, 21), "  /_Maint \xE2\x94\x82  A_ctivate  B_egTim  O_CallRate  >_LD-Only  S_endMail  M_ailOnly");
  EXPECT_EQ(Row(1, 22), "    Maint. \xE2\x94\x82  I_nsert NEW event in current slot    \xE2\x94\x82");
  EXPECT_GOLDEN(host.pictures.at(1), "events_maintenance_menu");
  EXPECT_EQ(Row(4, 22), "    Option \xE2\x94\x82  S_ave all changes made and leave editor");
  EXPECT_GOLDEN(host.pictures.at(4), "events_quit_menu");
  EXPECT_EQ(File(), Str(fixtures::ScheduleFileBytes({kBehavior})));  // abandoned
}

// --- loading -------------------------------------------------------------

TEST_F(EventMgrTest, AMissingScheduleCanBeCreatedFromTheDefaults) {
  // With no file, "Y" creates the default schedule and "Q", "S" save it. The bytes equal the
  // defaults sorted under the host's zone rule, so a new file is written in operational order.
  Run({"", "Y", "Q", "S"});
  EXPECT_EQ(Status(0), "Can't open sched \"C:\\VORN\\SCHEDULE.DAT\".  Create one? [y/N]:");
  EXPECT_EQ(Row(1, 5).substr(0, 21), "  0*. B SMTWTFS 00:00");
  Schedule defaults = DefaultSchedule(15);
  SortSchedule(defaults.events, ZoneRuleOf(host.settings.zone));
  EXPECT_EQ(File(), BuildScheduleBytes(defaults));
}

// Declining also clears direct entry, so leaving the manager this way does not jump anywhere else.
TEST_F(EventMgrTest, DecliningToCreateLeavesNothingBehind) {
  Run({"", "N"});
  EXPECT_FALSE(host.Exists(kSched));
  EXPECT_EQ(host.settings.startup.direct_entry, 0);
}

// Byte 0 holds the file version. The file is left as it was because nothing was loaded.
TEST_F(EventMgrTest, AScheduleOfAnotherVersionIsRefused) {
  std::vector<uint8_t> bytes = fixtures::ScheduleFileBytes({kBehavior});
  bytes[0] = 1;
  host.Write(kSched, Str(bytes));
  Run({"", "x"});
  EXPECT_EQ(Status(0), "C:\\VORN\\SCHEDULE.DAT is ver 1. Need ver 2!  {Cr}");
  EXPECT_EQ(File(), Str(bytes));
}

// Cutting 16 bytes leaves the third event incomplete, so it loads as two; events are numbered from
// 0, hence "evt# 2". "A" deactivates event 0. The first save question is declined with "N", and
// the second is accepted with "Y". The inactive first event shows that the edit was saved with the
// two events.
TEST_F(EventMgrTest, ACutScheduleIsSavedOnlyWhenTheOperatorAgrees) {
  const std::string whole = Str(fixtures::ScheduleFileBytes({kBehavior, kBehavior, kBehavior}));
  const std::string cut = whole.substr(0, whole.size() - 16);
  host.Write(kSched, cut);
  Run({"", "x", "A", "Q", "S", "N", "Q", "S", "Y"});
  EXPECT_EQ(Status(0), "Can't load evt# 2.  Truncating.  {Cr}");
  EXPECT_EQ(Status(4), "Only 2 of 3 events could be read.  Save without the rest? [y/N]:");
  EXPECT_EQ(Status(7), "Only 2 of 3 events could be read.  Save without the rest? [y/N]:");
  std::vector<Event> saved = Saved();
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_FALSE(saved[0].Active());
}

// --- moving ------------------------------------------------------------------

TEST_F(EventMgrTest, PagingKeepsTheCursorOnEvents) {
  // Forty events fill pages of 16 rows (rows 5 to 20), so pages start at events 0, 16 and 32.
  std::vector<FixtureEvent> many;
  for (int i = 0; i < 40; ++i) many.push_back({.flags = 7, .begin = uint16_t(i * 10), .type = 0x10, .note = "Ev" + std::to_string(i)});
  Put(many);
  Run({"", kPgDn, kPgDn, kPgDn, kUp, kEnd, kDown, "1", kUp, kPgUp, "2", kDown, "Q"});
  // Finds the row with the cursor mark and returns its note from column 62, or "none" when no row
  // holds the cursor.
  auto cursor_note = [&](size_t shot) {
    for (int r = 5; r <= 20; ++r)
      if (Row(shot, r).size() > 3 && Row(shot, r)[3] == '*') return Row(shot, r).substr(62);
    return std::string("none");
  };
  EXPECT_EQ(cursor_note(0), "Ev0");
  EXPECT_EQ(cursor_note(1), "Ev16");
  EXPECT_EQ(cursor_note(2), "Ev32");   // the last page starts at 32
  EXPECT_EQ(cursor_note(3), "Ev32");   // nothing more follows
  EXPECT_EQ(cursor_note(4), "Ev16");   // Up on the first row pages up
  EXPECT_EQ(cursor_note(5), "Ev39");   // End: the last event
  // After End the last page is drawn from slot 24, so that event 39 is on its final row.
  EXPECT_EQ(Row(5, 5).substr(0, 3), " 24");
  EXPECT_EQ(cursor_note(6), "Ev39");   // Down on the last event stays
  EXPECT_EQ(cursor_note(7), "Ev0");
  EXPECT_EQ(cursor_note(8), "Ev0");    // nothing above
  EXPECT_EQ(cursor_note(10), "Ev39");
  EXPECT_EQ(cursor_note(11), "Ev39");
}

// On an empty table, paging and toggling only show a message ("x" dismisses it). "#" then "\r"
// inserts at slot 0, and "Q", "S" save.
TEST_F(EventMgrTest, WithNoEventsOnlyInsertActs) {
  Put({});
  Run({"", kPgDn, "x", "A", "x", "#", "\r", "Q", "S"});
  EXPECT_EQ(Status(1), "No events.  Insert some.  {Cr}");
  EXPECT_EQ(Status(3), "No events.  Insert some.  {Cr}");
  EXPECT_EQ(Status(5), "INSERT at what slot (0-0), CR=0, ESC=Quit:");
  // The new event is built as in `InsertedEvent`: inactive, Behavior, every day, with the
  // 15-minute default delay.
  EXPECT_EQ(Row(6, 5), "  0*D B SMTWTFS 00:00L 00:00L .15   0   0 ... S .   0 . . . .");
  // The inserted event is inactive, so it passes the check and is saved.
  EXPECT_EQ(Row(7, 22), "    Option \xE2\x94\x82  S_ave all changes made and leave editor");
  ASSERT_EQ(Saved().size(), 1u);
}

// --- toggles and refusals ---------------------------------------------------

TEST_F(EventMgrTest, BehaviorToggles) {
  // Keys toggle one behaviour each. "S" turns sending off. ">" clears "<", and "," sets local-only
  // again just as "<" does. "C", "F", "M" and "X" set the last four columns. "A" deactivates.
  Put({kBehavior});
  Run({"", "S", "<", ">", ",", "C", "F", "M", "X", "A", "Q", "S"});
  EXPECT_EQ(Row(1, 5).substr(45), " . .   0 . . . . Window");   // send off
  EXPECT_EQ(Row(2, 5).substr(45), " . <   0 . . . . Window");
  EXPECT_EQ(Row(3, 5).substr(45), " . >   0 . . . . Window");   // > clears <
  EXPECT_EQ(Row(4, 5).substr(45), " . <   0 . . . . Window");
  EXPECT_EQ(Row(8, 5).substr(45), " . <   0 C F M N Window");
  EXPECT_EQ(Row(9, 5).substr(0, 6), "  0*D ");
  std::vector<Event> saved = Saved();
  ASSERT_EQ(saved.size(), 1u);
  // Fixture flags 0x07 lose their active bit and become 0x06.
  EXPECT_EQ(saved[0].flags, 0x06);
  EXPECT_EQ(saved[0].behavior, kNoSend | kLocOnly | kCmCalls);
  EXPECT_EQ(saved[0].behavior2, kFileReqs | kMailOnly | kNoExits);
}

TEST_F(EventMgrTest, KeysForOtherTypesAreRefused) {
  // The event is of type 0x10 (Yell, as its row letter in other tests shows). After each refused
  // key, "x" dismisses the message, so the messages fall on odd shots and the file stays
  // unchanged.
  Put({{.flags = 7, .type = 0x10, .value = 5, .note = "Yell"}});
  const struct {
    const char* key;
    const char* message;
  } cases[] = {
      {"O", "Call Delay inapplicable"},   {"S", "SEND inapplicable"},
      {"<", "LOCAL-ONLY inapplicable"},   {",", "LOCAL-ONLY inapplicable"},
      {">", "LD-ONLY inapplicable"},      {".", "LD-ONLY inapplicable"},
      {"C", "CM:Crash inapplicable"},     {"F", "FILE-REQ inapplicable"},
      {"M", "MAIL-ONLY inapplicable"},    {"X", "No-EXITS inapplicable"},
      {"$", "MAX LOCAL COST inapplicable"}, {"P", "PRIORITY inapplicable"},
      {"K", "User KB adjust inapplicable"}, {"L", "User session adjust inapplicable"},
      {"R", "Error Level inapplicable"},
  };
  std::vector<std::string> steps{""};
  for (const auto& c : cases) steps.insert(steps.end(), {c.key, "x"});
  steps.push_back("Q");
  Run(steps);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(Status(2 * i + 1), std::string(cases[i].message) + "  {Cr}") << cases[i].key;
  EXPECT_EQ(File(), Str(fixtures::ScheduleFileBytes({{.flags = 7, .type = 0x10, .value = 5, .note = "Yell"}})));
}

// --- fields ----------------------------------------------------------------

TEST_F(EventMgrTest, TypeDaysAndPriorityOfAnExitEvent) {
  Put({kBehavior});
  // Switching to Exit gives value 99 and marks every day run (lower case). Toggling Sunday off
  // with "1" leaves days 0x7E and makes every day pending again. The done-day key "3" then marks
  // Tuesday, clearing pending bit 0x04. "P" is used twice, adding Forced and then ExecNow.
  Run({"", "T", "E", "D", "S", "1", "\r", "D", "D", "3", "\r", "P", "F", "P", "E", "Q", "S"});
  EXPECT_EQ(Status(1), "TYPE: E)xit B)ehavior S)can H)old_tidy Y)ell M)ailer U)serLim:");
  EXPECT_EQ(Row(2, 5).substr(0, 15), "  0*. E smtwtfs");  // a new type: no day still to run
  EXPECT_EQ(Status(3), "S)cheduled days or D)oneDays, CR=Quit");
  EXPECT_EQ(Row(5, 5).substr(0, 15), "  0*. E .MTWTFS");  // a day chosen: every day to run again
  EXPECT_EQ(Status(8), "DoneFlags: 0)none, 1-7)Sun-Sat, A)ll W)kend, D)wrkdys, CR=End:");
  EXPECT_EQ(Row(9, 5).substr(0, 15), "  0*. E .MtWTFS");  // Tuesday marked run
  EXPECT_EQ(Status(11), "PRIORITY: N)ormal F)orced I)nformal E)xecNow(on/off):");
  // Column 28 holds the end time's L, then the priority letter F.
  EXPECT_EQ(Row(12, 5).substr(28, 4), "L F ");
  EXPECT_EQ(host.Shown().Foreground(5, 7), 13);  // ExecNow colours the type letter
  std::vector<Event> saved = Saved();
  EXPECT_EQ(saved[0].type, kTypeExit);
  EXPECT_EQ(saved[0].value, 99);
  EXPECT_EQ(saved[0].days, 0x7E);
  EXPECT_EQ(saved[0].pending, 0x7F & ~0x04);
  EXPECT_EQ(saved[0].flags, kEventActive | kEventBeginLocal | kEventEndLocal | kEventForced | kEventExecNow);
}

TEST_F(EventMgrTest, ScheduledDaysOfABehaviorEvent) {
  Put({kBehavior});
  // The mask goes 0x41 for "W", then 0x3E for "D", then 0x3F once "1" adds Sunday.
  Run({"", "D", "W", "D", "1", "\r", "Q", "S"});
  EXPECT_EQ(Status(1), "SchedDays: 0)none, 1-7)Sun-Sat, A)ll W)kend, D)wrkdys, CR=End:");
  EXPECT_EQ(Row(2, 5).substr(8, 7), "S.....S");
  EXPECT_EQ(Row(3, 5).substr(8, 7), ".MTWTF.");
  EXPECT_EQ(Row(4, 5).substr(8, 7), "SMTWTF.");
  EXPECT_EQ(Saved()[0].days, 0x3F);
}

TEST_F(EventMgrTest, TimesAreTypedConvertedAndRefused) {
  // EST5 is five hours west with no daylight name. The refused "24" is dismissed with "x". "?"
  // shows the help at shot 9. The final "B" and Escape leave the begin time at 12:30.
  host.settings.zone = ParseTimeZone("EST5");
  Put({kBehavior});
  Run({"", "B", "1230\r", "E", "U\r", "B", "24\r", "x", "E", "?\r", "\x1b", "\r", "B", "\x1b", "Q", "S"});
  EXPECT_EQ(Status(1), "BEG TIME as [Hr][:Min][Z], ?=Help:");
  EXPECT_EQ(Row(2, 5).substr(15, 14), " 12:30L 02:00L");
  EXPECT_EQ(Row(4, 5).substr(15, 14), " 12:30L 07:00U");  // 02:00 local is 07:00 UTC five hours west
  EXPECT_EQ(Status(6), "Invalid BEGIN time  {Cr}");
  EXPECT_NE(host.shots.at(9).find("Event times"), std::string::npos);  // the VEMTIM help
  std::vector<Event> saved = Saved();
  EXPECT_EQ(saved[0].begin, 12 * 60 + 30);
  EXPECT_EQ(saved[0].end, 7 * 60);
  // Converting the end to UTC drops the end-local flag. The begin stays local.
  EXPECT_EQ(saved[0].flags, kEventActive | kEventBeginLocal);
}

TEST_F(EventMgrTest, CallDelayLimitsAndWarning) {
  Put({kBehavior});
  // 41 is above the 5–40 range and "x" is not a number, so both are refused. 7 is accepted with a
  // warning and saved.
  Run({"", "O", "41\r", "x", "O", "x\r", "O", "7\r", "x", "Q", "S"});
  EXPECT_EQ(Status(1), "Outbound Call Delay: 5-40 (5=Minimum):");
  EXPECT_EQ(Status(2), "Invalid Call Delay. Use 5-40.  {Cr}");
  EXPECT_EQ(Status(7), "WARNING: Delays < 10 may hinder inbound calls.  {Cr}");
  EXPECT_EQ(Saved()[0].delay, 7);
}

TEST_F(EventMgrTest, ReturnCodesOfEachType) {
  Put({kBehavior,
       {.flags = 7, .begin = 200, .type = 1, .value = 20, .note = "Exit"},
       {.flags = 7, .begin = 300, .type = 0x20, .note = "Mailer"}});
  // For the Behavior event "R" offers an error-level offset (0–254) or a file-request limit
  // (0–255). The Exit event asks for a level in 6–254. The Mailer refuses "Z", and "L" stores 1.
  Run({"", "R", "E", "255\r", "x", "R", "E", "9\r", "R", "F", "300\r", "x", "R", "F", "45\r",
       kDown, "R", "5\r", "x", "R", "200\r",
       kDown, "R", "Z", "x", "R", "L", "Q", "S"});
  EXPECT_EQ(Status(1), "E)rrorlevel  F)ileReq_TimeLimit  ESC=Quit:");
  EXPECT_EQ(Status(2), "Error Level Offset (0-254):");
  EXPECT_EQ(Status(3), "Bad ErrLevOffset. Use 0-254.  {Cr}");
  EXPECT_EQ(Status(10), "Bad FR Limit. Use 0-255.  {Cr}");
  EXPECT_EQ(Status(16), "Error Level (6-254):");
  EXPECT_EQ(Status(17), "Bad ErrorLevel. Use 6-254.  {Cr}");
  EXPECT_EQ(Status(22), "Mailer Mode (O=Vorn,L=Load):");
  EXPECT_EQ(Status(23), "Bad Mailer Type  {Cr}");
  std::vector<Event> saved = Saved();
  EXPECT_EQ(saved[0].value, 9);
  EXPECT_EQ(saved[0].fr_limit, 45);
  EXPECT_EQ(saved[1].value, 200);
  EXPECT_EQ(saved[2].value, 1);
}

TEST_F(EventMgrTest, PagingSecondsCostPercentagesAndNote) {
  Put({kBehavior,
       {.flags = 7, .begin = 200, .type = 0x10, .value = 5, .note = "Yell"},
       {.flags = 7, .begin = 300, .type = 0x40, .cost = 20, .delay = 20, .note = "Limits"}});
  // "$" sets the Behavior event's local cost to 30. The Yell refuses 256 and takes 60, and Escape
  // abandons its note. The UserLim percentages 150 and 50 are saved as 30 and 10, fifths of a
  // percent: fixture cost 20 shows as 100.
  Run({"", "$", "30\r", "N", "\x19Night\r",
       kDown, "Y", "256\r", "x", "Y", "60\r", "N", "\x19Gone\x1b",
       kDown, "K", "\x19" "150\r", "L", "\x19" "50\r", "Q", "S"});
  EXPECT_EQ(Status(1), "Max cost to be local (cents):");
  EXPECT_EQ(Status(7), "Bad Paging Duration. Use 0-255.  {Cr}");
  EXPECT_EQ(Status(14), "User DL limit percentage adjust (100=norm): 100");
  EXPECT_EQ(Row(17, 7).substr(33, 13), " 150%K 050%L ");
  std::vector<Event> saved = Saved();
  EXPECT_EQ(saved[0].cost, 30);
  EXPECT_EQ(saved[0].NoteText(), "Night");
  EXPECT_EQ(saved[1].value, 60);
  EXPECT_EQ(saved[1].NoteText(), "Yell");  // Escape kept the note
  EXPECT_EQ(saved[2].cost, 30);
  EXPECT_EQ(saved[2].delay, 10);
}

// --- insert, copy, delete, sort ----------------------------------------------

std::vector<FixtureEvent> Four() {
  // E0 to E3 are Yells beginning at 01:00, 02:00, 03:00 and 04:00, each with value equal to its
  // index.
  std::vector<FixtureEvent> v;
  for (int i = 0; i < 4; ++i)
    v.push_back({.flags = 7, .begin = uint16_t(60 * (i + 1)), .type = 0x10, .value = uint8_t(i), .note = "E" + std::to_string(i)});
  return v;
}

TEST_F(EventMgrTest, CopyingEventThreeToSlotOne) {
  Put(Four());
  // With the cursor on slot 3, the copy goes to slot 1. The original E3 moves down to slot 4, on
  // row 9.
  Run({"", kDown, kDown, kDown, "*", "1\r", "Q", "A"});
  EXPECT_EQ(Status(4), "INSERT COPY of Event 3 at which slot? (0-4, CR=3, ESC=Quit):");
  EXPECT_EQ(Row(5, 6).substr(62), "E3");
  EXPECT_EQ(Row(5, 9).substr(62), "E3");
}

TEST_F(EventMgrTest, InsertCopyDeleteAndSortSaveByteForByte) {
  Put(Four());
  Run({"", "#", "4\r", "#", "9\r", "x", "/", "I", "\r", kDown, "^", "Y", "*", "\x1b", "/", "C", "0\r",
       "@", "Q", "S"});
  // Slot 9 is outside 0–4, and "x" dismisses the message.
  EXPECT_EQ(Status(4), "Invalid dest slot  {Cr}");
  // Insert at 4 appends; /I inserts at the current slot 0 (keeping E0's fields
  // and note); Down and ^ delete E0 at slot 1; /C copies slot 1 (E1) to 0.
  std::vector<FixtureEvent> expected = Four();
  // Appended over an empty slot: inactive, Behavior, with the default delay.
  FixtureEvent appended{.flags = 6, .type = 2, .delay = 15};
  FixtureEvent inserted = expected[0];
  inserted.flags = 6, inserted.begin = 0, inserted.end = 0, inserted.type = 2, inserted.delay = 15;
  // E1 appears twice because "/C" copied it into slot 0. E0 is absent because "^" with "Y" deleted
  // it.
  std::vector<FixtureEvent> sorted = {inserted, appended, expected[1], expected[1], expected[2], expected[3]};
  // Operational order by begin: both 00:00 Behavior events first (equal
  // ends keep their order), then the Yells by begin.
  std::vector<uint8_t> bytes = fixtures::ScheduleFileBytes(sorted);
  EXPECT_EQ(File(), Str(bytes));
}

TEST_F(EventMgrTest, SortingAloneDoesNotAskToSave) {
  // The file is out of order, but sorting alone marks nothing changed. "Q" therefore leaves
  // without the quit menu, after only two shots.
  std::vector<FixtureEvent> v = Four();
  std::swap(v[0], v[3]);
  Put(v);
  const std::string before = File();
  Run({"", "@", "Q"});
  EXPECT_EQ(host.shots.size(), 2u);  // Q left at once
  EXPECT_EQ(File(), before);
}

TEST_F(EventMgrTest, DeclinedDeleteAndFullTable) {
  // Refusals at 255 events. "N" declines the delete, and each refusal message is dismissed with
  // "x".
  std::vector<FixtureEvent> full(255, FixtureEvent{.flags = 7, .type = 0x10, .note = "Y"});
  Put(full);
  Run({"", "^", "N", "#", "x", "*", "x", "Q"});
  EXPECT_EQ(Status(1), "Delete event 0? [y/N]:");
  EXPECT_EQ(Status(3), "No room for insertion.  {Cr}");
  EXPECT_EQ(Status(5), "No room for Copy.  {Cr}");
  EXPECT_EQ(File(), Str(fixtures::ScheduleFileBytes(full)));
}

// --- leaving -------------------------------------------------------------

TEST_F(EventMgrTest, CheckRefusesAnInvalidExitUntilItIsInactive) {
  // The Exit value 5 is below 6, so the check at save refuses the table and returns to the main
  // menu. After "A" deactivates the event, the check passes and the save succeeds.
  Put({{.flags = 7, .type = 1, .value = 5, .note = "Bad exit"}});
  Run({"", "N", "\r", "Q", "S", "x", "A", "Q", "S"});
  EXPECT_EQ(Status(4), "Err: ErrLev 5 in event 0 not (6-254).  {Cr}");
  EXPECT_EQ(Row(5, 21), "  /_Maint \xE2\x94\x82  A_ctivate  B_egTim  O_CallRate  >_LD-Only  S_endMail  M_ailOnly");
  std::vector<Event> saved = Saved();
  EXPECT_FALSE(saved[0].Active());
}

TEST_F(EventMgrTest, ResumeThenBackslashSavesAndEndsTheProgram) {
  Put({kBehavior});
  // "\\" opens the quit choices and "R" resumes the editor. The second "\\" followed by "S" saves,
  // and sets direct entry to 'E'.
  Run({"", "A", "\\", "R", "\\", "S"});
  EXPECT_EQ(host.settings.startup.direct_entry, 'E');
  EXPECT_FALSE(Saved()[0].Active());
}

TEST_F(EventMgrTest, EscapeLeavesAndClearsDirectEntry) {
  Put({kBehavior});
  host.settings.startup.direct_entry = 'E';
  // Escape with nothing changed leaves at once and clears direct entry.
  Run({"", kEsc});
  EXPECT_EQ(host.settings.startup.direct_entry, 0);
}

TEST_F(EventMgrTest, AFailedSaveSaysSoAndKeepsTheOldFile) {
  Put({kBehavior});
  const std::string before = File();
  // A directory where the work file would go: the new file cannot be made.
  std::filesystem::create_directory(host.Linux("C:\\VORN\\SCHEDULE.DAT.$$$"));
  // The save is chosen, and "x" dismisses the failure message that follows.
  Run({"", "A", "Q", "S", "x"});
  // Only the first 45 characters are compared; the system's error text follows them.
  EXPECT_EQ(Status(3).substr(0, 45), "Sched \"C:\\VORN\\SCHEDULE.DAT\" not saved (Is a ");
  EXPECT_EQ(File(), before);
}

}  // namespace
}  // namespace ktal
