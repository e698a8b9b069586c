// The Global Data Editor as the operator sees it: both copies of the
// counters side by side, each edited in place, and the schedule header and
// common record written back on leaving with every other byte kept.
#include "globaldata/global_data_mgr.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/schedule_fixture.h"
#include "support/manager_host.h"

namespace ktal {
namespace {

using test::RowOf;

// The paths the manager shows on screen and the ones the tests read back; the constructor writes
// the fixture files under these same names.
constexpr char kSched[] = "C:\\VORN\\SCHEDULE.DAT";
constexpr char kCommon[] = "C:\\VORN\\COMMON.DAT";
constexpr char kClear[] = "\x19";  // Ctrl-Y: delete to the end of the field

// Copies file bytes into a std::string so whole files can be written through the host and compared
// or patched with replace().
std::string Str(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

class GlobalDataTest : public ::testing::Test {
 protected:
  // Both files are written before any test body runs, so every test starts from the same pair of
  // fixtures; a test that needs other contents overwrites one or uses its own host.
  GlobalDataTest() {
    host.Write(kSched, sched);
    host.Write(kCommon, common);
  }
  // Queues the keystrokes first, then runs the manager on the host's session; the returned value
  // is the manager's own result.
  int Run(const std::vector<std::string>& steps) {
    host.Script(steps);
    return GlobalDataManager(host.session);
  }
  // Row r of a shot; the box's left edge (one character, three bytes) makes
  // column c start at byte c + 1 from column 14 on.
  std::string Row(size_t shot, int r) const { return RowOf(host.shots.at(shot), r); }
  // Searches everything written to the terminal during the run, not one shot, so a message counts
  // wherever it appeared.
  bool Said(std::string_view text) const { return host.t.term.output().find(text) != std::string::npos; }

  // The schedule holds 123456 calls and anecdote 789, the common record 123450, 780 and maximum
  // task 4, so the two screen columns differ. Text is appended after the common record so that a
  // rewrite that drops the tail would show up.
  const std::string sched = Str(fixtures::ScheduleFileBytes(fixtures::SampleScheduleEvents(), 123456, 789, 0x77));
  const std::string common = Str(fixtures::CommonDataBytes(123450, 780, 4, 0x99)) + "trailing bytes";
  test::ManagerHost host;
};

TEST_F(GlobalDataTest, ShowsBothCopiesSideBySide) {
  EXPECT_EQ(Run({"", "Q"}), 0);
  EXPECT_GOLDEN(host.pictures.at(0), "globaldata_screen");
  EXPECT_EQ(Row(0, 5).substr(18, 47), "Global Data Items            Schedule    Common");
  EXPECT_EQ(Row(0, 8).substr(18, 47), "C)alls Made to System ....:    123456    123450");
  EXPECT_EQ(Row(0, 10).substr(18, 47), "A)necdote [Quotes] Pointer:       789       780");
  EXPECT_EQ(Row(0, 12).substr(18, 45), "M)aximum Task Number .....:                 4");
  EXPECT_EQ(Row(0, 16).substr(18, 38), "Event Sched File: C:\\VORN\\SCHEDULE.DAT");
  EXPECT_EQ(Row(0, 18).substr(18, 36), "Common Data File: C:\\VORN\\COMMON.DAT");
  EXPECT_EQ(Row(0, 22), "                      Q)End/Menu     \\)End/DOS     ?)Help");
  // Only viewing and quitting: nothing was edited, so no update message appears.
  EXPECT_FALSE(Said("Updating"));
}

TEST_F(GlobalDataTest, EditsEveryValueAndWritesOnlyThem) {
  // C asks the schedule value and then the common value; at A the schedule field is left with
  // Escape and only the common one is typed; 300 for the maximum task is refused, acknowledged
  // with Enter, then replaced by 12.
  Run({"", "C", kClear + std::string("99999999\r"), kClear + std::string("100000000\r"),
       "A", "\x1b", kClear + std::string("5\r"), "M", kClear + std::string("300\r"), "\r",
       kClear + std::string("12\r"), "Q"});
  EXPECT_EQ(Row(2, 8).substr(47, 8), "99999999");
  EXPECT_EQ(Row(3, 8).substr(57, 8), "10000000");  // a ninth digit cannot be typed
  EXPECT_EQ(Row(8, 24), "Value must be 0-255  {Cr}");  // above 255: said, then asked again
  EXPECT_EQ(Row(9, 12).substr(60, 3), "4  ");
  // The expected files are the fixtures with only the edited fields' bytes replaced at their
  // offsets; every other byte, the common file's trailing text included, must be unchanged.
  std::string expected_sched = sched;
  expected_sched.replace(16, 4, std::string("\xFF\xE0\xF5\x05", 4));
  EXPECT_EQ(host.Read(kSched), expected_sched);  // anecdote kept: Escape
  std::string expected_common = common;
  expected_common.replace(20, 4, std::string("\x80\x96\x98\x00", 4));
  expected_common.replace(16, 4, std::string("\x05\0\0\0", 4));
  expected_common.replace(62, 2, std::string("\x0C\0", 2));
  EXPECT_EQ(host.Read(kCommon), expected_common);
  EXPECT_TRUE(Said("Updating Global Data in Common File ..."));
  EXPECT_TRUE(Said("Updating Global Data in Schedule File ..."));
  // Leaving with Q leaves the direct-entry setting at 0.
  EXPECT_EQ(host.settings.startup.direct_entry, 0);
}

TEST_F(GlobalDataTest, FieldsLeftWithEscapeWriteNothing) {
  host.settings.startup.direct_entry = 'G';
  // Escape in every field, then Escape to leave; the setting starts at 'G' so the test shows that
  // leaving this way sets it to 0.
  Run({"", "C", "\x1b", "\x1b", "M", "\x1b", "\x1b"});
  EXPECT_EQ(host.Read(kSched), sched);
  EXPECT_EQ(host.Read(kCommon), common);
  EXPECT_FALSE(Said("Updating"));
  EXPECT_EQ(host.settings.startup.direct_entry, 0);
}

TEST_F(GlobalDataTest, WithoutACommonFileOnlyTheScheduleIsEdited) {
  // With no common-data path, the common column shows n/a, M is refused with a message that x
  // acknowledges, and C asks for the schedule value only.
  host.settings.paths.global_data.clear();
  // Leaving with a backslash leaves the direct-entry setting at 'G' (asserted below) and still
  // writes the changed schedule.
  Run({"", "M", "x", "C", kClear + std::string("42\r"), "\\"});
  EXPECT_GOLDEN(host.pictures.at(0), "globaldata_no_common");
  EXPECT_EQ(Row(0, 8).substr(47, 16), "  123456     n/a");
  EXPECT_EQ(Row(0, 12).substr(60, 3), "n/a");
  EXPECT_EQ(Row(0, 18).substr(18, 24), "Common Data File: (none)");
  EXPECT_EQ(Row(1, 24), "Only edittable when COMMON DATA defined.  {Cr}");
  std::string expected = sched;
  expected.replace(16, 4, std::string("\x2A\0\0\0", 4));
  EXPECT_EQ(host.Read(kSched), expected);
  // The common file stays as written, since no configured path points at it.
  EXPECT_EQ(host.Read(kCommon), common);
  EXPECT_EQ(host.settings.startup.direct_entry, 'G');
}

TEST_F(GlobalDataTest, LoadFailuresReturnToTheMenu) {
  // Each case gets its own host with both good files written, then one overwritten by a too-short
  // body; 63 bytes stops one byte short of the two-byte field at offset 62 that the edit test
  // writes.
  const struct {
    const char* file;
    std::string bytes;
    const char* message;
  } cases[] = {
      {kCommon, std::string(63, 'x'), "Can't read global file \"C:\\VORN\\COMMON.DAT\"  {Cr}"},
      {kSched, std::string(31, 'x'), "Err reading schedule file \"C:\\VORN\\SCHEDULE.DAT\"  {Cr}"},
  };
  for (const auto& c : cases) {
    test::ManagerHost h;
    h.Write(kSched, sched);
    h.Write(kCommon, common);
    h.Write(c.file, c.bytes);
    h.Script({"", "x"});
    GlobalDataManager(h.session);
    EXPECT_EQ(RowOf(h.shots.at(0), 24), c.message);
  }
  // A host with no files written fails at opening the common file.
  test::ManagerHost missing;
  missing.Script({"", "x"});
  GlobalDataManager(missing.session);
  EXPECT_EQ(RowOf(missing.shots.at(0), 24), "Can't open global file \"C:\\VORN\\COMMON.DAT\".  {Cr}");
}

TEST_F(GlobalDataTest, AFailedCommonWriteLeavesBothFilesAsTheyWere) {
  // A directory where the work file would go makes the common write fail; the checks below show
  // neither file changes and the schedule update never starts.
  std::filesystem::create_directory(host.Linux("C:\\VORN\\COMMON.DAT.$$$"));  // the work file cannot be made
  Run({"", "C", kClear + std::string("1\r"), kClear + std::string("2\r"), "Q", "x"});
  EXPECT_EQ(Row(4, 24).substr(0, 44), "Can't write global file \"C:\\VORN\\COMMON.DAT\"");
  EXPECT_EQ(host.Read(kCommon), common);
  EXPECT_EQ(host.Read(kSched), sched);
  EXPECT_FALSE(Said("Updating Global Data in Schedule File"));
}

}  // namespace
}  // namespace ktal
