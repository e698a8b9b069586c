// O)utput: the report file, its pages and the statistics table.
#include "usermgr/user_report.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/dos_file.h"

#include "fixtures/user_fixture.h"
#include "support/manager_host.h"
#include "usermgr/user_mgr.h"

namespace ktal {
namespace {

// Each test in this file writes the user file and its index to these two paths through
// fixtures::WriteUserFile before the manager runs.
constexpr char kUsers[] = "C:\\VORN\\USERS.DAT";
constexpr char kIndex[] = "C:\\VORN\\USERS.IDX";

// Starts from ZapDefaults and sets only the fields the report prints or totals. last_call goes in
// through an unsigned cast, and 0 leaves the user with no call, which the report shows as dots in
// its Days and Last Called columns.
UserRecord User(const char* name, const char* city, int priv, int calls, int day_mins, int up,
                int down, int32_t last_call) {
  UserRecord r = ZapDefaults();
  r.SetText(uf::kName, name);
  r.SetText(uf::kCity, city);
  r.SetNumber(uf::kPriv, priv);
  r.SetNumber(uf::kCalls, calls);
  r.SetNumber(uf::kDayMins, day_mins);
  r.SetNumber(uf::kUpKB, up);
  r.SetNumber(uf::kDownKB, down);
  r.SetNumber(uf::kLastCall, static_cast<uint32_t>(last_call));
  return r;
}

// 10:20 on 13 March 2026 in UTC, which the report prints as "260313 1020" under Last Called.
const int32_t kLastCall = StampOf(CalendarTime{2026, 3, 13, 10, 20}, ParseTimeZone("UTC0"));

class UserReportTest : public ::testing::Test {
 protected:
  // ASSERT_TRUE inside a void helper returns only from Write, so a test whose write failed still
  // runs on from its next line.
  void Write(const std::vector<UserRecord>& users) {
    ASSERT_TRUE(fixtures::WriteUserFile(host.settings.drives, kUsers, kIndex, users));
  }
  // One script holds the O command, the output path, the selection and Q. The manager runs it
  // once, and the file it wrote is read back whole.
  std::string Report(const std::string& selection) {
    host.Script({"O", "\x19" "C:\\REPORT.LST\r", selection, "Q"});
    UserManager(host.session);
    return host.Read("C:\\REPORT.LST");
  }
  test::ManagerHost host;
};

TEST_F(UserReportTest, LinesStatisticsAndClosingOfAllUsers) {
  UserRecord bob = User("Bob Cray", "Bergen", 208, 0, 0, 0, 0, 0);
  bob.SetBits(uf::kUserFlags, kUserKill, true);
  Write({User("Ann Lee", "Oslo", 80, 10, 30, 100, 200, kLastCall), bob,
         User("Cy Odd", "Nowhere", 100, 5, 0, 1, 1, kLastCall)});
  const std::string text = Report("A");
  // Record 2 has the KILL bit, so a '*' follows its record number, and with no calls its date
  // columns are dots.
  const std::string want_start =
      "All User Recs    *(KILL)         kTal User List          +(CWF)       Page 1   \r\n"
      "Rec *User-Name.........+Location..... P Days Last Called Times UpLds DnLds Ul/C\r\n\r\n"
      "   1 Ann Lee            Oslo          N    1 260313 1020    10   100   200   90\r\n"
      "   2*Bob Cray           Bergen        S .... ...... ....     0     0     0    0\r\n"
      "   3 Cy Odd             Nowhere       ?    1 260313 1020     5     1     1    1\r\n";
  EXPECT_EQ(text.substr(0, want_start.size()), want_start);
  // A level with no users prints dots in every column. Normal holds only Ann, so its figures are
  // her 10 calls and 30 minutes, and the averages equal the totals. Sysop holds Bob with 0 calls,
  // so only his count is a number.
  EXPECT_NE(text.find("   Twit         .        .      .       .        .       .      .      .\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("   Normal       1       10     10      10      10.0     30     30    30.0\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("   Sysop        1        0      .       .        .       .      .      . \r\n"),
            std::string::npos);
  // Cy's privilege is no level: he is in no line and not in the totals.
  EXPECT_NE(text.find("   Totals       2       10     10      10      10.0     30     30    30.0\r\n"),
            std::string::npos);
  // The report must end with a form feed, and the closing line with the program name must appear
  // somewhere in the text.
  EXPECT_EQ(text.substr(text.size() - 1), "\f");
  EXPECT_NE(text.find("\r\n     Produced with kTal v1.74 - "), std::string::npos);
}

TEST_F(UserReportTest, SelectionsAndAPathThatCannotBeWritten) {
  Write({User("Ann Lee", "Oslo", 80, 10, 30, 100, 200, kLastCall),
         User("Bob Cray", "Bergen", 208, 0, 0, 0, 0, 0)});
  // The location selection takes "berg" and picks Bob of Bergen but not Ann of Oslo. Its report
  // starts with a different heading and has no "Access Level" text.
  host.Script({"O", "\x19" "C:\\K.LST\r", "L", "berg\r", "Q"});
  UserManager(host.session);
  const std::string text = host.Read("C:\\K.LST");
  EXPECT_EQ(text.substr(0, 14), "Users of Loc  ");
  EXPECT_NE(text.find("Bob Cray"), std::string::npos);
  EXPECT_EQ(text.find("Ann Lee"), std::string::npos);
  EXPECT_EQ(text.find("Access Level"), std::string::npos);
  // The second run names a directory that does not exist. The error is on the next-to-last shot,
  // because Q draws the last one. The "\r" answers its {Cr}.
  host.Script({"O", "\x19" "C:\\NO\\SUCH\\DIR\\R.LST\r", "A", "\r", "Q"});
  UserManager(host.session);
  EXPECT_EQ(test::RowOf(host.shots.at(host.shots.size() - 2), 24),
            "Can't open [C:\\NO\\SUCH\\DIR\\R.LST]  {Cr}");
}

// A disk that fills up while the report is written: the message, and
// neither the report nor its work file left behind.
TEST_F(UserReportTest, AFullDiskSaysSoAndLeavesNoFile) {
  Write({User("Ann Lee", "Oslo", 80, 10, 30, 100, 200, kLastCall)});
  // The hook fails every write with ENOSPC and lets every other kind of file change through.
  SetFileChangeHook([](FileChange change, const std::string&, size_t*) {
    if (change != FileChange::kWrite) return true;
    errno = ENOSPC;
    return false;
  });
  host.Script({"O", "\x19" "C:\\R.LST\r", "A", "\r", "Q"});
  UserManager(host.session);
  // The hook is cleared right after the run so it cannot fail file writes made later in the test.
  SetFileChangeHook(nullptr);
  EXPECT_EQ(test::RowOf(host.shots.at(host.shots.size() - 2), 24), "Can't write [C:\\R.LST]  {Cr}");
  EXPECT_FALSE(host.Exists("C:\\R.LST"));
  EXPECT_FALSE(host.Exists("C:\\R.LST.$$$"));
}

// Each record asks Room(1, true) before its line, and the closing asks Room(2, false) before
// ReportClosing.
TEST(ReportPager, FiftySevenRecordsFillOnePage) {
  for (int records : {57, 58}) {
    ReportPager pager("All User Recs ");
    for (int i = 0; i < records; ++i) {
      pager.Room(1, true);
      pager.Add("x\n");
    }
    pager.Room(2, false);
    pager.Add(ReportClosing());
    const std::string& t = pager.text();
    size_t feeds = 0;
    // Counts the form feeds in the text.
    for (char c : t) feeds += c == '\f';
    // Page 1 of records; 58 opens page 2; the closing part its own page
    // only when it does not fit.
    EXPECT_EQ(feeds, 2u) << records;  // before page 2, and the closing one
    // The page heading after a form feed appears only for 58 records, when the 58th record opened
    // page 2.
    EXPECT_EQ(t.find("\fAll User Recs    *(KILL)") != std::string::npos, records == 58) << records;
  }
}

}  // namespace
}  // namespace ktal
