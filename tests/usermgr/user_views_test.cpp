// Views and the global update as the operator sees them: the view editor
// (its cells, views by number, the title), V in the record editor with next
// and previous inside the view, the list and the report of the users in the
// view, and G with its confirm and autorun modes.
#include <gtest/gtest.h>

#include <filesystem>

#include "fixtures/user_fixture.h"
#include "fixtures/view_fixture.h"
#include "support/golden.h"
#include "support/manager_host.h"
#include "users/user_file.h"
#include "users/user_view.h"
#include "usermgr/user_mgr.h"

namespace ktal {
namespace {

using test::kHostStart;
using test::RowOf;

constexpr char kUsers[] = "C:\\VORN\\USERS.DAT";
constexpr char kIndex[] = "C:\\VORN\\USERS.IDX";
constexpr char kViews[] = "C:\\KTAL\\kTal.vue";
constexpr int32_t kNow = static_cast<int32_t>(kHostStart);

class UserViewsTest : public ::testing::Test {
 protected:
  UserViewsTest() {
    EXPECT_TRUE(fixtures::WriteUserFile(host.settings.drives, kUsers, kIndex, fixtures::SampleUsers(kNow)));
  }
  void WriteSampleViews() { ASSERT_TRUE(fixtures::WriteSampleViews(host.settings.drives, kViews)); }
  void Run(const std::vector<std::string>& steps) {
    host.Script(steps);
    UserManager(host.session);
  }
  std::string Row(size_t shot, int row) { return RowOf(host.shots.at(shot), row); }
  std::string Status(size_t shot) { return Row(shot, 24); }
  // The view indicator and the record number shown in a shot of the editor.
  std::string Indicator(size_t shot) { return Row(shot, 2).substr(33, 10); }
  int RecordShown(size_t shot) { return std::stoi(Row(shot, 3).substr(19, 5)); }
  ViewSet ViewsOnDisk() {
    const std::string bytes = host.Read(kViews);
    EXPECT_EQ(bytes.size(), kViewFileSize);
    ViewSet views;
    for (size_t i = 0; i < views.size() && bytes.size() == kViewFileSize; ++i)
      views[i] = UserView::FromBytes(reinterpret_cast<const uint8_t*>(bytes.data()) + i * kViewRecordSize);
    return views;
  }
  UserRecord OnDisk(int n) {
    const std::string bytes = host.Read(kUsers);
    return UserRecord::FromBytes(reinterpret_cast<const uint8_t*>(bytes.data()) + (n - 1) * 1024);
  }

  test::ManagerHost host;
};

TEST_F(UserViewsTest, ViewEditorFillsEveryKindOfCell) {
  Run({"V", "O",
       // Privilege Normal to Worthy; calls entered 50 to 10; last call 0 to 30
       // days; four cells passed with Down; names j*, cities not port*, true
       // name don't care, modem passed; keys A and B; tag A; not expired;
       // ExpByDate; ESC ends the editing.
       "E=NW=50\r10\r=0\r30\r\x18\x18\x18\x18=j*\r!port*\r.\x18=AB\r=A\rN\rY\x1b", "T", "\x14Test view\r", "A",
       "Q"});
  EXPECT_EQ(Status(0), "Turn view O)n.  D)efine view.  CR=Quit");
  EXPECT_GOLDEN(host.pictures.at(1), "usermgr_view_default");
  EXPECT_EQ(Row(1, 22), "        View  0: The 0th View");
  EXPECT_GOLDEN(host.pictures.at(4), "usermgr_view_filled");
  EXPECT_EQ(Indicator(5), "NotIn:VIEW");  // Sam Sysop is no Normal user

  const ViewSet views = ViewsOnDisk();
  const UserView& v = views[0];
  EXPECT_EQ(v.Title(), "Test view");
  EXPECT_EQ(v.Word(vo::kPriv), kMust);
  EXPECT_EQ(v.Word(vo::kPriv + 2), 80);
  EXPECT_EQ(v.Word(vo::kPriv + 4), 96);
  EXPECT_EQ(v.Word(vo::kCalls), kMust);
  EXPECT_EQ(v.Word(vo::kCalls + 2), 10);  // 50 to 10 is kept as 10 to 50
  EXPECT_EQ(v.Word(vo::kCalls + 4), 50);
  EXPECT_EQ(v.Word(vo::kLastCallAge + 4), 30);
  EXPECT_EQ(v.Word(vo::kRecordNumber), kDontCare);
  EXPECT_EQ(v.Word(vo::kName), kMust);
  EXPECT_EQ(v.Pattern(vo::kName), "j*");
  EXPECT_EQ(v.Word(vo::kCity), kMustNot);
  EXPECT_EQ(v.Pattern(vo::kCity), "port*");
  EXPECT_EQ(v.Word(vo::kTrueName), kDontCare);
  EXPECT_EQ(v.Word(vo::kKeys), kMust);
  EXPECT_EQ(v.KeyMask(), 3u);
  EXPECT_EQ(v.Word(vo::kTags), kMust);
  EXPECT_EQ(v.TagMask(), 1u);
  EXPECT_EQ(v.Word(vo::kExpired), kMustNot);
  EXPECT_EQ(v.Word(vo::kExpByDate), kMust);
  EXPECT_EQ(views[1].Title(), "The 1st View");
  EXPECT_EQ(views[9], DefaultViews(UserView::New())[9]);
}

TEST_F(UserViewsTest, RangesLeftEmptyTurnThemselvesOffAndArrowsMoveByRowAndColumn) {
  WriteSampleViews();
  // View 1 holds calls from 10 up; both bounds emptied turn the range off.
  // Then Right from the privilege cell reaches Expired, Down from there
  // ExpByDate, Left from that LastCallAge.
  Run({"V", "D", "1", "E\x18=\x14\r\r", "\x05\x05\x04", "\x18", "\x13", "\x1b", "\x1b", "Q"});
  EXPECT_EQ(Row(3, 9), "    Total Calls: .  ..... .....");
  EXPECT_EQ(Status(3), "[LastCallAge]  !)NE =)EQ .)NoCare Up)Prev Dn/Cr)Next ESC)EndEdit");
  EXPECT_EQ(Status(4), "[Expired?]  Y)es N)o .)NoCare Up)Prev Dn/Cr)Next ESC)EndEdit");
  EXPECT_EQ(Status(5), "[Is ExpByDate?]  Y)es N)o .)NoCare Up)Prev Dn/Cr)Next ESC)EndEdit");
  EXPECT_EQ(Status(6), "[LastCallAge]  !)NE =)EQ .)NoCare Up)Prev Dn/Cr)Next ESC)EndEdit");
  const ViewSet views = ViewsOnDisk();
  EXPECT_EQ(views[1].Word(vo::kCalls), kDontCare);
  EXPECT_EQ(views[0], fixtures::SampleViews()[0]);
  // ESC leaves the view off.
  EXPECT_EQ(Indicator(8), "-----:----");
}

TEST_F(UserViewsTest, NextAndPreviousStayInsideTheView) {
  WriteSampleViews();
  // View 2: the users marked KILL (only record 16).
  Run({"V", "D", "2", "A", "+", "+", "\r", "-", "\r", "V", "O", "+", "Q"});
  EXPECT_EQ(Indicator(3), "NotIn:VIEW");
  EXPECT_EQ(RecordShown(3), 1);
  EXPECT_EQ(RecordShown(4), 16);
  EXPECT_EQ(Indicator(4), "      VIEW");
  EXPECT_EQ(Status(5), "No more records match view  {Cr}");
  EXPECT_EQ(RecordShown(6), 16);
  EXPECT_EQ(Status(7), "No more records match view  {Cr}");
  EXPECT_EQ(Status(9), "Turn view O)ff.  D)efine view.  CR=Quit");
  EXPECT_EQ(Indicator(10), "-----:----");
  EXPECT_EQ(RecordShown(11), 17);  // the view is off: every record
}

TEST_F(UserViewsTest, StepsTypedAheadWithoutAViewAreAllTaken) {
  Run({"+++-", "Q"});
  EXPECT_EQ(RecordShown(0), 3);
}

TEST_F(UserViewsTest, HelpOfBothScreens) {
  Run({"V", "O", "?", "\x1b", "\x1b", "G", "A", "?", "\x1b", "\x1b", "Q"});
  EXPECT_EQ(Row(2, 2), " User views");
  EXPECT_EQ(Row(3, 1), " UserMgr:ViewSet             Vorn System Manager                    kTal v1.74");
  EXPECT_EQ(Row(3, 8), "    Access Priv: .  ....  ....      Expired..: .       SpcWelcom: .");
  EXPECT_EQ(Row(7, 2), " Global update");
  EXPECT_EQ(Row(8, 1), " UserMgr:Global              Vorn System Manager                    kTal v1.74");
  EXPECT_EQ(Status(8), "Action:  E)dit  R)un  ?)Help  ESC)Quit:");
}

TEST_F(UserViewsTest, AShortViewFileGivesDefaultsAndIsWrittenWhole) {
  host.Write(kViews, std::string(2419, 'x'));
  Run({"V", "O", "\x1b", "Q"});
  EXPECT_EQ(Row(1, 22), "        View  0: The 0th View");
  EXPECT_EQ(ViewsOnDisk(), DefaultViews(UserView::New()));
}

TEST_F(UserViewsTest, AViewFileThatCannotBeWrittenKeepsTheViewsInMemory) {
  std::filesystem::remove_all(host.Linux("C:\\KTAL"));
  Run({"V", "O", "T", "\x14Kept\r", "A", "\r", "V", "D", "\x1b", "\r", "Q"});
  EXPECT_EQ(Status(4), "Err accessing view data [C:\\KTAL\\kTal.vue].  {Cr}");
  EXPECT_EQ(Row(7, 22), "        View  0: Kept");
}

TEST_F(UserViewsTest, ListAndReportSelectTheUsersInTheView) {
  WriteSampleViews();
  // View 0: co-sysops and up (records 1, 2 and 35).
  Run({"V", "D", "A", "L", "V", "\x1b", "O", "\x19" "C:\\VIEW.LST\r", "V", "Q"});
  EXPECT_EQ(Row(4, 1).substr(0, 14), "Users in View ");
  EXPECT_EQ(Row(4, 3).substr(0, 22), "   1 Sam Sysop        ");
  EXPECT_EQ(Row(4, 4).substr(0, 22), "   2 Grace Holloway   ");
  EXPECT_EQ(Row(4, 5).substr(0, 22), "  35 Hidden Helper    ");
  EXPECT_EQ(Row(4, 6), "");
  const std::string report = host.Read("C:\\VIEW.LST");
  EXPECT_EQ(report.substr(0, 14), "Users in View ");
  EXPECT_NE(report.find("   2 Grace Holloway "), std::string::npos);
  EXPECT_NE(report.find("  35 Hidden Helper "), std::string::npos);
  EXPECT_EQ(report.find("   3 Walter Brandt"), std::string::npos);
}

TEST_F(UserViewsTest, GlobalScreensGolden) {
  WriteSampleViews();
  const std::string before = host.Read(kUsers);
  // Privilege Worthy, expiry 2026-12-31, ExpByDate, announcement 1 = 5,
  // city cleared, keys A and B set, tags H cleared.
  Run({"G", "A",
       "EW\x04" "261231\rY\x04\r5\r\x1b",
       "E\x18\x18\x18" "C\x18\x18\x18" "AB\x18\x18\x18\x18\x18\x18\x18\x18\x18" "H!\x1b",
       "\x1b", "Q"});
  EXPECT_EQ(Row(0, 3), "      GLOBAL | Field values to be matched to be included in view.");
  EXPECT_GOLDEN(host.pictures.at(0), "usermgr_view_global");
  EXPECT_GOLDEN(host.pictures.at(1), "usermgr_global");
  EXPECT_GOLDEN(host.pictures.at(3), "usermgr_global_filled");
  const GlobalChanges& g = host.session.user_manager.global;
  EXPECT_EQ(g.priv, 96);
  EXPECT_EQ(g.exp_date, StampOf(CalendarTime{2026, 12, 31}, host.settings.zone));
  EXPECT_EQ(g.exp_by_date, 1);
  EXPECT_EQ(g.announcements[0], 5);
  EXPECT_EQ(g.city, 0);
  EXPECT_EQ(g.keys_action, 1);
  EXPECT_EQ(g.key_mask, 3u);
  EXPECT_EQ(g.tags_action, 0);
  EXPECT_EQ(g.tag_mask, 0x80);
  // ESC at the global editor turns the view off and changes nothing.
  EXPECT_EQ(Indicator(4), "-----:----");
  EXPECT_EQ(host.Read(kUsers), before);
}

TEST_F(UserViewsTest, GlobalEditorRefusesBadEntries) {
  Run({"G", "A",
       "E\x18\x18" "70000\r",              // calls above 65534: edited again
       "123\r\x1b" "E\x04" "261301\r",     // 13th month
       "\r\x14" "500101\r",                // 2050: no time stamp holds it
       "\r\x14" "9902\r\x05\r000000\r\x1b",  // four digits change nothing; 000000 clears
       "E\x04\x04" "A.B\r",                 // a root name with an extension
       "\r\x14" "Renew\r\x1b", "\x1b", "Q"});
  EXPECT_EQ(Status(2), "[Calls]  (0-65534) .)NoChg Up/Dn/Rgt/Lft)Move ESC)EndEdit");
  EXPECT_EQ(Status(3), "Date value error  {Cr}");
  EXPECT_EQ(Status(4), "Date format error  {Cr}");
  EXPECT_EQ(Row(5, 8), "    Access Priv: .            ExpDate..: NoDate   SpcWelcom: .");
  EXPECT_EQ(Row(5, 12), "    Total Calls: 123          ExpByTime: .        Kill-Flag: .");
  EXPECT_EQ(Status(6), "VEC root name only (No extension)!  {Cr}");
  EXPECT_EQ(Row(7, 8), "    Access Priv: .            ExpDate..: NoDate   SpcWelcom: Renew");
  const GlobalChanges& g = host.session.user_manager.global;
  EXPECT_EQ(g.calls, 123u);
  EXPECT_EQ(g.exp_date, 0);
  EXPECT_EQ(g.special_welcome, std::optional<std::string>("Renew"));
}

TEST_F(UserViewsTest, GlobalConfirmWithOnlyEntersAltersNothing) {
  WriteSampleViews();
  const std::string before = host.Read(kUsers);
  // View 0 (records 1, 2 and 35), privilege to Twit, confirm mode.
  Run({"G", "A", "ET\x1b", "R", "C", "\r", "\r", "\r", "\r", "Q"});
  EXPECT_EQ(Status(4), "SPACE=UPDATE/Next  CR=Nochange/Next  ESC=Quit");
  EXPECT_EQ(RecordShown(4), 1);
  EXPECT_EQ(RecordShown(5), 2);
  EXPECT_EQ(RecordShown(6), 35);
  EXPECT_EQ(Status(7), "[Global Upd] Done: 0 records altered!  {Cr}");
  EXPECT_EQ(host.Read(kUsers), before);
  EXPECT_EQ(Indicator(8), "-----:----");
}

TEST_F(UserViewsTest, GlobalConfirmChangesTheRecordsAnsweredWithSpace) {
  WriteSampleViews();
  Run({"G", "A", "ET\x1b", "R", "C", " ", "\x1b", "\r", "Q"});
  EXPECT_EQ(Status(6), "[Global Upd] Aborted: 1 records altered!  {Cr}");
  EXPECT_EQ(OnDisk(1).Priv(), 16);
  EXPECT_EQ(OnDisk(2).Priv(), 176);
  EXPECT_EQ(OnDisk(35).Priv(), 224);
  IdxEngine engine;
  UserFile file(engine, host.settings.drives);
  ASSERT_EQ(file.Open(kUsers, kIndex), 0);
  EXPECT_TRUE(file.IndexAgrees());
}

TEST_F(UserViewsTest, GlobalAutorunCountsAsksAndRuns) {
  WriteSampleViews();
  // View 2 (KILL: record 16): KILL cleared, group tag C set.
  Run({"G", "2A", "E\x04\x04\x18\x18N\x18" "C\x1b", "R", "A", "Y", "\r", "Q"});
  EXPECT_EQ(Status(3), "[Global] C)onfirm each change, A)utorun nonstop, ESC=Quit:");
  EXPECT_EQ(Status(4), "1 records will be ALTERED.  Run update now? y/N:");
  EXPECT_EQ(Status(5), "[Global Upd] Done: 1 records altered!  {Cr}");
  const UserRecord r = OnDisk(16);
  EXPECT_EQ(r.UserFlags(), 0x0400);
  UserRecord want = fixtures::SampleUsers(kNow)[15];
  want.SetNumber(uf::kUserFlags, 0x0400);
  want.PrepareForWrite();
  EXPECT_EQ(r, want);
  EXPECT_EQ(Indicator(6), "-----:----");
}

TEST_F(UserViewsTest, GlobalAutorunDeclinedOrAbortedChangesNothing) {
  WriteSampleViews();
  const std::string before = host.Read(kUsers);
  Run({"G", "A", "ET\x1b", "R", "A", "N", "G", "A", "R", "A", "Y\x1b", "\r", "Q"});
  EXPECT_EQ(Status(4), "3 records will be ALTERED.  Run update now? y/N:");
  EXPECT_EQ(Indicator(5), "-----:----");
  EXPECT_EQ(Status(10), "[Global Upd] Aborted: 0 records altered!  {Cr}");
  EXPECT_EQ(host.Read(kUsers), before);
}

}  // namespace
}  // namespace ktal
