// F)ind: by name, location, KILL mark, welcome file and suspect values.
#include "usermgr/user_find.h"

#include <gtest/gtest.h>

#include <functional>

#include "fixtures/user_fixture.h"
#include "support/manager_host.h"
#include "usermgr/user_mgr.h"

namespace ktal {
namespace {

using test::RowOf;

// The user file and its index on the host's emulated drives.
constexpr char kUsers[] = "C:\\VORN\\USERS.DAT";
constexpr char kIndex[] = "C:\\VORN\\USERS.IDX";

// One suspect value: the name SuspicionOf must give, and the change that spoils the good record.
struct SuspectCase {
  const char* want;
  std::function<void(UserRecord&)> spoil;
};

TEST(SuspicionOf, FirstFailingTestNamesIt) {
  const TimeZone utc = ParseTimeZone("UTC0");
  // The seventh sample user, with language 1, is the base that must pass.
  UserRecord good = fixtures::SampleUsers(1773489600)[6];
  good.SetNumber(uf::kLanguage, 1);
  ASSERT_EQ(SuspicionOf(good, utc), nullptr);
  // Each case spoils one field with a value that fails, for example 20001 calls, 1441 day minutes,
  // width 31 or 12001 credit minutes.
  const SuspectCase cases[] = {
      {"Name", [](UserRecord& r) { r.SetText(uf::kName, "Bad\x01Name"); }},
      {"Location", [](UserRecord& r) { r.SetText(uf::kCity, "Z\xFCrich"); }},
      {"PassWord", [](UserRecord& r) { r.SetText(uf::kPassword, "pa\x7Fss"); }},
      {"Total Calls", [](UserRecord& r) { r.SetNumber(uf::kCalls, 20001); }},
      {"TAB Value", [](UserRecord& r) { r.SetNumber(uf::kTabs, 2); }},
      {"NULLs Value", [](UserRecord& r) { r.SetNumber(uf::kNulls, 256); }},
      {"MSG Area", [](UserRecord& r) { r.SetNumber(uf::kLastMsgArea, 0); }},
      {"FILE Area", [](UserRecord& r) { r.SetNumber(uf::kLastFileArea, 256); }},
      {"Privilege", [](UserRecord& r) { r.SetNumber(uf::kPriv, 15); }},
      {"Day's Mins", [](UserRecord& r) { r.SetNumber(uf::kDayMins, 1441); }},
      {"Day's DL", [](UserRecord& r) { r.SetNumber(uf::kDayKB, static_cast<uint32_t>(-1)); }},
      {"CRT Width", [](UserRecord& r) { r.SetNumber(uf::kWidth, 31); }},
      {"CRT Depth", [](UserRecord& r) { r.SetNumber(uf::kHeight, 100); }},
      {"DbMins", [](UserRecord& r) { r.SetNumber(uf::kMinsDebit, 12001); }},
      {"CrMins", [](UserRecord& r) { r.SetNumber(uf::kMinsCredit, 12001); }},
      // Expiry by date without a date is named before any later test.
      {"ExpByDate w/o ExpDate", [](UserRecord& r) {
         r.SetNumber(uf::kExpFlags, kExpByDate);
         r.SetNumber(uf::kLanguage, 9);
       }},
      {"ExpByTime w/o Credit", [](UserRecord& r) { r.SetNumber(uf::kExpFlags, kExpByMins | kAxeOnExp); }},
      {"Expiry w/o Action", [](UserRecord& r) {
         // A date and the by-date flag are set but no action flag, so only the missing action is
         // named.
         r.SetNumber(uf::kExpFlags, kExpByDate);
         r.SetNumber(uf::kExpDate, 86400 * 20000);
       }},
      {"DbMin > CrMin", [](UserRecord& r) { r.SetNumber(uf::kMinsDebit, 5); }},
      {"Language", [](UserRecord& r) { r.SetNumber(uf::kLanguage, 7); }},
      {"Last Call Date", [](UserRecord& r) { r.SetNumber(uf::kLastCall, static_cast<uint32_t>(-2)); }},
  };
  for (const SuspectCase& c : cases) {
    UserRecord r = good;
    c.spoil(r);
    // A null result means nothing is suspect. It is printed as (none) so a wrong pass shows in the
    // failure message.
    const char* got = SuspicionOf(r, utc);
    EXPECT_STREQ(got ? got : "(none)", c.want);
  }
  // A privilege that is no level but within 16-224 passes; a 2026 call is valid.
  UserRecord r = good;
  r.SetNumber(uf::kPriv, 100);
  r.SetNumber(uf::kLastCall, StampOf(CalendarTime{2026, 3, 1, 12}, utc));
  EXPECT_EQ(SuspicionOf(r, utc), nullptr);
}

// Every user gets language 1, so only the values set here can be suspect. User 21 gets a true name
// to find, and user 26 gets 2000 minutes in a day.
class UserFindTest : public ::testing::Test {
 protected:
  UserFindTest() {
    std::vector<UserRecord> users = fixtures::SampleUsers(test::kHostStart);
    for (UserRecord& u : users) u.SetNumber(uf::kLanguage, 1);
    users[20].SetText(uf::kTrueName, "Leonardo Zebedee");
    users[25].SetNumber(uf::kDayMins, 2000);
    EXPECT_TRUE(fixtures::WriteUserFile(host.settings.drives, kUsers, kIndex, users));
  }
  void Run(const std::vector<std::string>& steps) {
    host.Script(steps);
    UserManager(host.session);
  }
  std::string Status(size_t shot) { return RowOf(host.shots.at(shot), 24); }
  // Columns 20 to 24 of row 3 hold the record number.
  std::string RecNo(size_t shot) { return RowOf(host.shots.at(shot), 3).substr(19, 5); }

  test::ManagerHost host;
};

TEST_F(UserFindTest, NameFoundInTheTrueNameAndNext) {
  // The lowercase search for zebedee finds record 21 through its true name. N finds no more, and
  // Enter dismisses the message.
  Run({"F", "N", "zebedee\r", "N", "\r", "Q"});
  EXPECT_EQ(Status(2), "N=Next NAME  ESC=Quit:");
  EXPECT_EQ(RecNo(2), "21   ");
  // After No More Found the search stays on record 21.
  EXPECT_EQ(Status(3), "No More Found  {Cr}");
  EXPECT_EQ(RecNo(4), "21   ");
}

TEST_F(UserFindTest, LocationAnywhereInTheCityWrapsAround) {
  // Starting at record 10, the search for eugene passes the end and comes back round to record 2;
  // Esc stays there.
  Run({"10\r", "F", "L", "eugene\r", "\x1b", "Q"});
  EXPECT_EQ(RecNo(3), "2    ");  // Eugene, OR: record 2, after wrapping
  EXPECT_EQ(RecNo(4), "2    ");
}

TEST_F(UserFindTest, NoneFoundStaysOnTheStartingRecord) {
  // Nothing matches, so the editor stays on record 5.
  Run({"5\r", "F", "N", "nobody\r", "\r", "Q"});
  EXPECT_EQ(Status(3), "None Found  {Cr}");
  EXPECT_EQ(RecNo(4), "5    ");
}

TEST_F(UserFindTest, KillMarksAndSuspects) {
  // F K looks for KILL marks and N goes to the next one. F S then looks for suspects, and Esc ends
  // the search.
  Run({"F", "K", "N", "F", "S", "\x1b", "Q"});
  EXPECT_EQ(Status(1), "N=NextKILL, ESC=Quit:");
  EXPECT_EQ(RecNo(1), "16   ");
  EXPECT_EQ(RecNo(2), "35   ");  // the visits ran out on the last record after the start
  // Record 26 is suspect for the 2000 day minutes set in the fixture.
  EXPECT_EQ(Status(4), "Suspect Day's Mins, N)ext, ESC=Quit:");
  EXPECT_EQ(RecNo(4), "26   ");
}

}  // namespace
}  // namespace ktal
