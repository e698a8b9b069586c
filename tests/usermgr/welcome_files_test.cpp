// Custom welcome files: the table, the CWF indicator and the @ menu.
#include "usermgr/welcome_files.h"

#include <gtest/gtest.h>

#include "fixtures/hold_area_fixture.h"
#include "fixtures/user_fixture.h"
#include "support/manager_host.h"
#include "usermgr/user_mgr.h"

namespace ktal {
namespace {

using test::RowOf;

constexpr char kUsers[] = "C:\\VORN\\USERS.DAT";
constexpr char kIndex[] = "C:\\VORN\\USERS.IDX";

class WelcomeFilesTest : public ::testing::Test {
 protected:
  WelcomeFilesTest() {
    EXPECT_TRUE(fixtures::WriteUserFile(host.settings.drives, kUsers, kIndex,
                                        fixtures::SampleUsers(test::kHostStart)));
  }
  void Run(const std::vector<std::string>& steps) {
    host.Script(steps);
    UserManager(host.session);
  }
  // Writes a welcome or master file dated (local time) as given.
  void Put(const std::string& name, const std::string& text, int month = 3, int day = 1) {
    // Writes the file, then sets its time to 09:00 on the given day of 2026, 1 March by default.
    host.Write("C:\\VORN\\" + name, text);
    fixtures::SetFileTime(host.Linux("C:\\VORN\\" + name), 2026, month, day, 9, 0);
  }
  std::string Status(size_t shot) { return RowOf(host.shots.at(shot), 24); }

  test::ManagerHost host;
};

// "0012.bbs" counts as user 12, while "12a" and "USERS" are skipped, leaving two entries. StateOf
// gives 0 with no file and 1 before any call since the file's date. A call on 2 March after the 1
// March file gives 2, and user 7's file dated 20 March stays at 1.
TEST_F(WelcomeFilesTest, TableTakesAllDigitNamesOnly) {
  Put("0012.bbs", "x\r\n");
  Put("12a.bbs", "x\r\n");
  Put("7.bbs", "x\r\n", 3, 20);
  Put("USERS.bbs", "x\r\n");
  CwfTable table;
  table.Build(host.settings.drives, "C:\\VORN\\", host.settings.zone);
  ASSERT_EQ(table.entries().size(), 2u);
  EXPECT_EQ(table.StateOf(12, 0), 1);  // no call yet
  EXPECT_EQ(table.StateOf(12, StampOf(CalendarTime{2026, 3, 2}, host.settings.zone)), 2);
  EXPECT_EQ(table.StateOf(7, StampOf(CalendarTime{2026, 3, 2}, host.settings.zone)), 1);
  EXPECT_EQ(table.StateOf(8, 0), 0);
}

TEST_F(WelcomeFilesTest, IndicatorColourTellsWhetherTheUserHasCalledSince) {
  Put("2.bbs", "Hi\r\n", 3, 1);   // user 2 last called on 13 March: seen
  Put("5.bbs", "Hi\r\n", 3, 10);  // user 5 last called on 8 March: not yet
  Run({"2\r", "5\r", "6\r", "Q"});
  const auto colour = [&](size_t shot) { return host.pictures.at(shot); };
  // Columns 51 to 53 of row 2 read CWF for records 2 and 5, which have files, and "---" for record
  // 6, which has none.
  EXPECT_EQ(RowOf(host.shots.at(0), 2).substr(51, 3), "CWF");
  EXPECT_EQ(RowOf(host.shots.at(1), 2).substr(51, 3), "CWF");
  EXPECT_EQ(RowOf(host.shots.at(2), 2).substr(51, 3), "---");
  // The two states show in different colours (pictures list colour runs).
  const std::string seen = RowOf(colour(0).substr(colour(0).find("-- colours")), 3);
  const std::string fresh = RowOf(colour(1).substr(colour(1).find("-- colours")), 3);
  EXPECT_NE(seen.substr(seen.find("52-54")), fresh.substr(fresh.find("52-54")));
}

TEST_F(WelcomeFilesTest, ShowPagesTheFile) {
  // The file's two lines must show on rows 1 and 2 of the second shot.
  Put("1.bbs", "First line   \r\nSecond\r\n");
  Run({"@", "S", "\r", "\r", "Q"});
  EXPECT_EQ(RowOf(host.shots.at(1), 1), "First line");
  EXPECT_EQ(RowOf(host.shots.at(1), 2), "Second");
  EXPECT_EQ(Status(1), "Show's over!  {Cr}");
}

TEST_F(WelcomeFilesTest, ShowAndEraseWithoutAFile) {
  // Without 1.bbs, both S and D only report and wait for {Cr}.
  Run({"@", "S", "\r", "D", "\r", "\r", "Q"});
  EXPECT_EQ(Status(1), "No CWF to show.  {Cr}");
  EXPECT_EQ(Status(3), "No CWF attached. Delete ignored.  {Cr}");
}

TEST_F(WelcomeFilesTest, EraseAfterAsking) {
  Put("1.bbs", "Hello\r\n");
  // Y answers the question, and the file must be gone afterwards.
  Run({"@", "D", "Y", "\r", "Q"});
  EXPECT_FALSE(host.Exists("C:\\VORN\\1.bbs"));
}

TEST_F(WelcomeFilesTest, CreateWritesLinesUpToTheLastNonEmptyOne) {
  // Line 1, an empty line 2, line 3; Ctrl-K S saves.
  Run({"@", "E", "Hello\r\rWorld\x0b", "S", "\r", "Q"});
  // The empty middle line is kept, and every line is written with CRLF.
  EXPECT_EQ(host.Read("C:\\VORN\\1.bbs"), "Hello\r\n\r\nWorld\r\n");
  EXPECT_NE(host.shots.at(1).find("CWF for: Sam Sysop"), std::string::npos);
}

// A 21-line file is loaded only as far as 19 lines, the status warns, and saving writes those 19.
TEST_F(WelcomeFilesTest, EditOldKeepsNineteenLinesAndAllBlankDeletes) {
  std::string text;
  for (int i = 1; i <= 21; ++i) text += "Line " + std::to_string(i) + "\r\n";
  Put("1.bbs", text);
  Run({"@", "E", "\x0b", "S", "\r", "Q"});
  std::string want;
  for (int i = 1; i <= 19; ++i) want += "Line " + std::to_string(i) + "\r\n";
  EXPECT_EQ(host.Read("C:\\VORN\\1.bbs"), want);
  EXPECT_EQ(Status(1).substr(0, 30), "CWF has 20+ lines. Will save o");
  // Deleting every line (Ctrl-Y nineteen times) and saving deletes the file.
  Run({"@", "E", std::string(19, '\x19') + "\x0b", "S", "\r", "\r", "Q"});
  // With every line empty the save writes no text, and the file itself is removed.
  EXPECT_FALSE(host.Exists("C:\\VORN\\1.bbs"));
}

TEST_F(WelcomeFilesTest, AbandonChangesNothing) {
  Put("1.bbs", "Keep me\r\n");
  // ESC leaves the editor and A abandons, so the file keeps its old text.
  Run({"@", "E", "XXXX\x1b", "A", "\r", "Q"});
  EXPECT_EQ(host.Read("C:\\VORN\\1.bbs"), "Keep me\r\n");
}

// The first line of each master is its description, listed beside the name when choosing. The copy
// leaves that line out and ends its lines with LF alone.
TEST_F(WelcomeFilesTest, AttachCopiesAMasterWithoutItsDescription) {
  Put("WELCOME.cwf", "A warm welcome\r\nHello there\r\nEnjoy\r\n");
  Put("EMPTY.cwf", "Only a description\r\n");
  Run({"@", "A", "WELCOME\r", "\r", "Q"});
  EXPECT_EQ(host.Read("C:\\VORN\\1.bbs"), "Hello there\nEnjoy\n");
  EXPECT_NE(host.shots.at(1).find("WELCOME  A warm welcome"), std::string::npos);
  EXPECT_NE(host.shots.at(1).find("EMPTY    Only a description"), std::string::npos);
  // A second attach: the record has one already.
  const size_t base = host.shots.size();
  // base marks where this run's shots start, so Status indexes them.
  Run({"@", "A", "\r", "\r", "Q"});
  EXPECT_EQ(Status(base + 1), "CWF already attached.  {Cr}");
  // EMPTY has only its description, so attaching it creates 2.bbs with no text.
  Run({"2\r", "@", "A", "EMPTY\r", "\r", "Q"});
  EXPECT_TRUE(host.Exists("C:\\VORN\\2.bbs"));
  EXPECT_EQ(host.Read("C:\\VORN\\2.bbs"), "");
}

TEST_F(WelcomeFilesTest, AttachRefusesExtensionsAndNeedsMasters) {
  // With no .cwf masters, A only reports. After that a name given with its extension is refused
  // and no file is made.
  Run({"@", "A", "\r", "\r", "Q"});
  EXPECT_EQ(Status(1), "No Master CWFs found  {Cr}");
  Put("RENEW.cwf", "Renewal\r\nSoon\r\n");
  Run({"@", "A", "RENEW.CWF\r", "\r", "\r", "Q"});
  EXPECT_FALSE(host.Exists("C:\\VORN\\1.bbs"));
}

// Leading and trailing empty lines are dropped and inner ones kept, each line ending in CRLF. All
// empty lines give "".
TEST(CwfFileText, FromFirstToLastNonEmptyLine) {
  EXPECT_EQ(CwfFileText({"", "a", "", "b", "", ""}), "\r\na\r\n\r\nb\r\n");
  EXPECT_EQ(CwfFileText({"", "", ""}), "");
}

}  // namespace
}  // namespace ktal
