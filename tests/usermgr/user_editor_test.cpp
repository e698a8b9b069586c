// The User Manager's editor as the operator sees it: every item edited
// through its keys on the rendered screen, and the exact record bytes that
// W writes afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "fixtures/hold_area_fixture.h"
#include "platform/cp437.h"
#include "fixtures/user_fixture.h"
#include "support/golden.h"
#include "support/manager_host.h"
#include "users/user_file.h"
#include "usermgr/user_items.h"
#include "usermgr/user_mgr.h"

namespace ktal {
namespace {

using test::kHostStart;
using test::RowOf;

// DOS-style paths on the host's emulated drives. The fixture writes both files there, and the
// manager opens them by these names.
constexpr char kUsers[] = "C:\\VORN\\USERS.DAT";
constexpr char kIndex[] = "C:\\VORN\\USERS.IDX";
// The host's start time as a 32-bit stamp, the width of the records' time fields. kNow / 86400 is
// used as today's day number further down.
constexpr int32_t kNow = static_cast<int32_t>(kHostStart);

// The records the tests start from: the sample users, with the host's own
// bytes (the ranges the manager does not use) filled with a pattern.
std::vector<UserRecord> StartUsers() {
  std::vector<UserRecord> users = fixtures::SampleUsers(kNow);
  // Each host-only range gets the pattern i * 7 + 3 kept to its low eight bits. For example, byte
  // 240 holds 1683 mod 256 = 147. The pattern is not zero, so a write that clears or moves these
  // bytes shows up in the byte-by-byte comparison.
  for (UserRecord& r : users)
    for (auto [from, to] : {std::pair{240, 250}, {252, 256}, {352, 384}, {388, 639}, {772, 1024}})
      for (int i = from; i < to; ++i) r.bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  // Every record gets the notes text and no case edits it, so it must come back unchanged from
  // each W.
  for (UserRecord& r : users) r.SetText(uf::kNotes, "host notes");
  return users;
}

// Each test starts from a file written from StartUsers and runs the manager against the scripted
// host. It then checks the record bytes read back from disk and the screens the host captured.
class UserEditorTest : public ::testing::Test {
 protected:
  UserEditorTest() { WriteUsers(StartUsers()); }

  void WriteUsers(const std::vector<UserRecord>& users) {
    // ASSERT_TRUE inside a helper returns only from the helper, so a failed write is recorded but
    // the calling test goes on.
    ASSERT_TRUE(fixtures::WriteUserFile(host.settings.drives, kUsers, kIndex, users));
  }
  // Runs the User Manager with the keys typed ahead (Q leaves at the end).
  void Run(const std::vector<std::string>& steps) {
    // Each string in steps yields one screen in host.shots once its keys are used up, so shot k
    // shows the screen after step k. Shots add up across runs unless a test clears them.
    host.Script(steps);
    UserManager(host.session);
  }
  // Reads the whole file again on each call, so it sees the manager's last write. Record n starts
  // at (n - 1) * 1024, so record 2 starts at byte 1024.
  UserRecord OnDisk(int n) {
    const std::string bytes = host.Read(kUsers);
    EXPECT_GE(bytes.size(), static_cast<size_t>(n) * 1024);
    return UserRecord::FromBytes(reinterpret_cast<const uint8_t*>(bytes.data()) + (n - 1) * 1024);
  }
  // Row 24 holds the prompts and messages the tests check.
  std::string Status(size_t shot) { return RowOf(host.shots.at(shot), 24); }
  // `len` columns of a row of a shot from column `col` (1-based), in code page 437.
  std::string At(size_t shot, int row, int col, int len) {
    // Converting to code page 437 makes each screen column one byte, so substr counts columns.
    std::string text = cp437::FromUtf8(RowOf(host.shots.at(shot), row));
    // Padding with spaces lets a short or empty row still yield len characters. At(0, 3, 20, 5) on
    // a 21-byte row gives two bytes and three spaces.
    text.resize(std::max<size_t>(text.size(), col - 1 + len), ' ');
    return text.substr(col - 1, len);
  }

  test::ManagerHost host;
};

// One edit: the keys typed and the change they must make to the starting record. A change that
// does nothing means the keys must leave every byte as it was.
struct EditCase {
  const char* keys;  // typed on record 1, before W and Q
  std::function<void(UserRecord&)> change;
};

// Builds a stamp from a calendar time in the zone UTC0, where local time and UTC are the same.
int32_t LocalStamp(int y, int mo, int d, int h, int mi, int s) {
  CalendarTime t;
  t.year = y;
  t.month = mo;
  t.day = d;
  t.hour = h;
  t.minute = mi;
  t.second = s;
  return StampOf(t, ParseTimeZone("UTC0"));
}
// Midnight of a date. Under UTC0 it is a whole number of days times 86400, the form the XR case
// expects as (today + 10) * 86400.
int32_t DayStamp(int y, int mo, int d) { return LocalStamp(y, mo, d, 0, 0, 0); }

// Goes through FlipBits, so each expected change toggles the bits, as pressing a toggle key once
// does.
void SetFlags(UserRecord& r, UserField f, uint32_t bits) { r.FlipBits(f, bits); }

TEST_F(UserEditorTest, EveryItemEditStoresExactlyItsBytes) {
  // Day number of the host's start; XR with 10 must store midnight ten days after it.
  const int32_t today = kNow / 86400;
  // Some cases pin down how input becomes a value. DL 25 stores 23, DC 132 stores 130, and 70000
  // calls keep 70000 & 0xFFFF = 4464. The date 92-13-01 rolls on to 1993-01-01, and 26/02/30
  // 25:00:00 rolls on to 2026-03-03 01:00. mcdonald is stored as Mcdonald, and the city loses its
  // spaces. Most cases with an empty change end in a second Enter, and all of them must leave the
  // record as it was.
  const EditCase cases[] = {
      // Rows 2 to 9, both pages.
      {"K", [](UserRecord& r) { SetFlags(r, uf::kUserFlags, kUserKill); }},
      {"TAC\r", [](UserRecord& r) { SetFlags(r, uf::kUserFlags, 0x0500); }},
      {"T+\r", [](UserRecord& r) { r.SetBits(uf::kUserFlags, 0xFF00, true); }},
      {"T+-\r", [](UserRecord& r) { r.SetBits(uf::kUserFlags, 0xFF00, false); }},
      {"UKAZ0\r", [](UserRecord& r) { SetFlags(r, uf::kKeys, 1u | 1u << 25 | 1u << 26); }},
      {"UN\x19John Q Public\r", [](UserRecord& r) { r.SetText(uf::kName, "John Q Public"); }},
      {"UN\x19" "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\r",
       [](UserRecord& r) { r.SetText(uf::kName, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"); }},
      {"UA\x19" "12 Elm St\r", [](UserRecord& r) { r.SetText(uf::kAddress, "12 Elm St"); }},
      {"UO\x19" "555-0199\r", [](UserRecord& r) { r.SetText(uf::kModemTel, "555-0199"); }},
      {"UC\x19  Oslo  \r", [](UserRecord& r) { r.SetText(uf::kCity, "Oslo"); }},
      {"UW\x19mcdonald\r", [](UserRecord& r) { r.SetText(uf::kPassword, "Mcdonald"); }},
      {"UW\x19two words\r\r", [](UserRecord&) {}},
      {"UB\x19" "1999\r", [](UserRecord& r) { r.SetNumber(uf::kBirthYear, 1999); }},
      {"UM\x19" "7\r", [](UserRecord& r) { r.SetNumber(uf::kBirthMonth, 7); }},
      {"UD\x19" "31\r", [](UserRecord& r) { r.SetNumber(uf::kBirthDay, 31); }},
      {"US\x19hi.vec\r\r\x19welcome\r", [](UserRecord& r) { r.SetText(uf::kSpclWelcFile, "Welcome"); }},
      {"UL\x19" "13\r\r", [](UserRecord&) {}},
      {"UL\x19" "5\r", [](UserRecord& r) { r.SetNumber(uf::kLanguage, 5); }},
      {"UT\x19Samuel Sysop\r", [](UserRecord& r) { r.SetText(uf::kTrueName, "Samuel Sysop"); }},
      {"UR\x19likes cats\r", [](UserRecord& r) { r.SetText(uf::kRemarks, "likes cats"); }},
      {"UPN", [](UserRecord& r) { r.SetNumber(uf::kPriv, 80); }},
      {"UPH", [](UserRecord& r) { r.SetNumber(uf::kPriv, 224); }},
      {"UP\x1b", [](UserRecord&) {}},
      {"UUNC\r", [](UserRecord& r) { SetFlags(r, uf::kScreenFlags, kScreenHideName | kScreenHideCity); }},
      {"UU-\r", [](UserRecord& r) { r.SetBits(uf::kScreenFlags, 0x7000, true); }},
      {"UU-+\r", [](UserRecord& r) { r.SetBits(uf::kScreenFlags, 0x7000, false); }},
      {"UE\x19Net\r", [](UserRecord& r) { r.SetText(uf::kSection, "Net"); }},
      // Rows 10 to 20, page 1.
      {"UY\x19yes no maybe\r", [](UserRecord& r) { r.SetText(uf::kAnswers, "yes no maybe"); }},
      {"DS", [](UserRecord& r) { SetFlags(r, uf::kScreenFlags, kScreenSpeech); }},
      {"DA", [](UserRecord& r) { SetFlags(r, uf::kScreenFlags, kScreenNoConfigAsk); }},
      {"DH", [](UserRecord& r) { SetFlags(r, uf::kMenuFlags, kMenuHotKey); }},
      {"DMH", [](UserRecord& r) { r.SetNumber(uf::kHelpLevel, 0); }},
      {"DMN", [](UserRecord& r) { r.SetNumber(uf::kHelpLevel, 6); }},
      {"DR", [](UserRecord& r) { SetFlags(r, uf::kMenuFlags, kMenuReturn); }},
      {"DL\x19" "25\r", [](UserRecord& r) { r.SetNumber(uf::kHeight, 23); }},
      {"DL\x19" "3\r\r", [](UserRecord&) {}},
      {"DG", [](UserRecord& r) { SetFlags(r, uf::kMenuFlags, kMenuGraph); }},
      {"DC\x19" "132\r", [](UserRecord& r) { r.SetNumber(uf::kWidth, 130); }},
      {"DC\x19" "300\r\r", [](UserRecord&) {}},
      {"DC\x19" "8\r", [](UserRecord& r) { r.SetNumber(uf::kWidth, 6); }},
      {"DB", [](UserRecord& r) { SetFlags(r, uf::kChatFlags, kChatBlock); }},
      {"DT", [](UserRecord& r) { SetFlags(r, uf::kTabs, kTabsSend); }},
      {"D+", [](UserRecord& r) { SetFlags(r, uf::kMenuFlags, kMenuTimePrompt); }},
      {"DN\x19" "5\r", [](UserRecord& r) { r.SetNumber(uf::kNulls, 5); }},
      {"DDX", [](UserRecord& r) { r.SetNumber(uf::kProtocol, 'X'); }},
      {"DD-", [](UserRecord&) {}},
      {"DP", [](UserRecord& r) { SetFlags(r, uf::kScreenFlags, kScreenPause); }},
      {"D!", [](UserRecord& r) { SetFlags(r, uf::kMenuFlags, kMenuBangAscii); }},
      {"DV \r", [](UserRecord& r) { SetFlags(r, uf::kScreenFlags, kScreenAnsi | kScreenAvatar); }},
      {"DVAO\r", [](UserRecord& r) { SetFlags(r, uf::kScreenFlags, kScreenAnsi); }},
      {"DF", [](UserRecord& r) { SetFlags(r, uf::kScreenFlags, kScreenFormFeeds); }},
      {"DE", [](UserRecord& r) { SetFlags(r, uf::kScreenFlags, kScreenLineEditor); }},
      {"DI", [](UserRecord& r) { SetFlags(r, uf::kScreenFlags, kScreenAsciiGraphics); }},
      // Page 2.
      {"\x03H1\x19" "92-13-01 00:00:00\r",
       [](UserRecord& r) { r.SetNumber(uf::kFirstCall, LocalStamp(1993, 1, 1, 0, 0, 0)); }},
      {"\x03H1\x19\r", [](UserRecord& r) { r.SetNumber(uf::kFirstCall, 0); }},
      {"\x03HL\x19" "26-03-14 10:30:00\r",
       [](UserRecord& r) { r.SetNumber(uf::kLastCall, LocalStamp(2026, 3, 14, 10, 30, 0)); }},
      {"\x03HL\x19" "79-12-31 23:59:59\r\r", [](UserRecord&) {}},
      {"\x03HL\x19" "26/02/30 25:00:00\r",
       [](UserRecord& r) { r.SetNumber(uf::kLastCall, LocalStamp(2026, 3, 3, 1, 0, 0)); }},
      {"\x03HC\x19" "70000\r", [](UserRecord& r) { r.SetNumber(uf::kCalls, 70000 & 0xFFFF); }},
      {"\x03HT\x19" "45\r", [](UserRecord& r) { r.SetNumber(uf::kDayMins, 45); }},
      {"\x03HK\x19" "12\r", [](UserRecord& r) { r.SetNumber(uf::kDayKB, 12); }},
      {"\x03HM\x19" "17\r", [](UserRecord& r) { r.SetNumber(uf::kLastMsgArea, 17); }},
      {"\x03HF\x19" "4\r", [](UserRecord& r) { r.SetNumber(uf::kLastFileArea, 4); }},
      {"\x03#3\x19" "42\r", [](UserRecord& r) { r.bytes[uf::kAnnCounts.offset + 2] = 42; }},
      {"\x03#5\x19" "7\r", [](UserRecord& r) { r.bytes[uf::kAnnCounts.offset + 4] = 7; }},
      {"\x03XD\x19" "300115\r", [](UserRecord& r) { r.SetNumber(uf::kExpDate, DayStamp(2030, 1, 15)); }},
      {"\x03XD\x19" "270131\r", [](UserRecord& r) { r.SetNumber(uf::kExpDate, DayStamp(2027, 1, 31)); }},
      {"\x03XD\x19" "271332\r\x19\r", [](UserRecord& r) { r.SetNumber(uf::kExpDate, 0); }},
      {"\x03XR\x19" "10\r",
       [today](UserRecord& r) { r.SetNumber(uf::kExpDate, (today + 10) * 86400); }},
      {"\x03HD\x19" "123\r", [](UserRecord& r) { r.SetNumber(uf::kDownKB, 123); }},
      {"\x03HD\x19" "100000\r\r", [](UserRecord&) {}},
      {"\x03HU\x19" "99999\r", [](UserRecord& r) { r.SetNumber(uf::kUpKB, 99999); }},
      {"\x03XC", [](UserRecord& r) { SetFlags(r, uf::kExpFlags, kExpByDate); }},
      {"\x03XM", [](UserRecord& r) { SetFlags(r, uf::kExpFlags, kExpByMins); }},
      {"\x03XA", [](UserRecord& r) { SetFlags(r, uf::kExpFlags, kAxeOnExp); }},
      {"\x03XL", [](UserRecord& r) { SetFlags(r, uf::kExpFlags, kDemoteOnExp); }},
      {"\x03H+12.5\r", [](UserRecord& r) { r.SetNumber(uf::kNetCredit, 1250); }},
      {"\x03H++1.05\r", [](UserRecord& r) { r.SetNumber(uf::kNetCredit, 2500 + 105); }},
      {"\x03H--0.35\r", [](UserRecord& r) { r.SetNumber(uf::kNetDebit, 0 - 35); }},
      {"\x03X+\x19+30\r", [](UserRecord& r) { r.SetNumber(uf::kMinsCredit, 30); }},
      {"\x03X-\x19" "90\r", [](UserRecord& r) { r.SetNumber(uf::kMinsDebit, 90); }},
      {"\x03MM\x19/Q\r", [](UserRecord& r) { r.SetText(uf::kMailMacro, "/Q"); }},
      {"\x03MF\x19" "F\r", [](UserRecord& r) { r.SetText(uf::kFileMacro, "F"); }},
      {"\x03MD\x19" "D\r", [](UserRecord& r) { r.SetText(uf::kDefMacro, "D"); }},
      // Commands that change the record.
      {"C", [](UserRecord& r) {
         // C clears both daily counters, the minutes and the KB.
         r.SetNumber(uf::kDayKB, 0);
         r.SetNumber(uf::kDayMins, 0);
       }},
      {"ZY", [](UserRecord& r) { r = ZapDefaults(); }},
  };
  // Every case builds its expected record from this unedited record 1.
  const UserRecord start = StartUsers()[0];
  for (const EditCase& c : cases) {
    // A fresh file for each case, so no edit carries over to the next.
    WriteUsers(StartUsers());
    // All keys go in one step: the edit, then W to write record 1, then Q.
    Run({std::string(c.keys) + "WQ"});
    UserRecord want = start;
    c.change(want);
    // The same write preparation is applied to the expectation, so only the case's own change can
    // make the bytes differ.
    want.PrepareForWrite();
    const UserRecord got = OnDisk(1);
    // Stops at the first differing byte and reports its offset and both values.
    for (size_t i = 0; i < kUserRecordSize; ++i)
      if (got.bytes[i] != want.bytes[i]) {
        ADD_FAILURE() << "keys \"" << c.keys << "\": byte " << i << " is " << int(got.bytes[i])
                      << ", expected " << int(want.bytes[i]);
        break;
      }
    // Record 2 is not edited and must match its starting form as prepared for writing. An edit
    // that spills into the next record fails here.
    EXPECT_EQ(OnDisk(2), [] {
      UserRecord second = StartUsers()[1];
      second.PrepareForWrite();
      return second;
    }()) << c.keys;
  }
}

TEST_F(UserEditorTest, TheTwoPagesAsGoldenPictures) {
  // Writing gives the file a new modification time, so the fixed time is set again afterwards.
  fixtures::SetFileTime(host.Linux("C:\\VORN\\2.bbs"), 2026, 3, 1, 9, 0);
  host.Write("C:\\VORN\\2.bbs", "Welcome back!\r\n");
  fixtures::SetFileTime(host.Linux("C:\\VORN\\2.bbs"), 2026, 3, 1, 9, 0);
  // Jumps to record 2, whose welcome file was just written, then shows page 2.
  Run({"2\r", "\x03", "Q"});
  ASSERT_EQ(host.pictures.size(), 2u);
  EXPECT_GOLDEN(host.pictures[0], "usermgr_page1");
  EXPECT_GOLDEN(host.pictures[1], "usermgr_page2");
}

TEST_F(UserEditorTest, ShownFormsOfDatesAfter1999) {
  std::vector<UserRecord> users = StartUsers();
  // Record 1 gets a last call after 1999, a first call of -5 read as unsigned, and an expiry date
  // in 2030.
  users[0].SetNumber(uf::kLastCall, LocalStamp(2026, 3, 10, 8, 5, 9));
  users[0].SetNumber(uf::kFirstCall, static_cast<uint32_t>(-5));
  users[0].SetNumber(uf::kExpDate, DayStamp(2030, 6, 1));
  WriteUsers(users);
  Run({"\x03", "Q"});
  // The first-call stamp of -5 is shown as corrupt rather than as a date.
  EXPECT_EQ(At(0, 10, 19, 19), "(date corrupt)     ");
  // Years after 1999 show as two digits, 26 for 2026.
  EXPECT_EQ(At(0, 11, 19, 22), "26-03-10 08:05:09    4");
  EXPECT_EQ(At(0, 16, 40, 6), "300601");
  // Days left are whole day numbers subtracted: the expiry's day minus today's day.
  const int days = DayStamp(2030, 6, 1) / 86400 - kNow / 86400;
  EXPECT_EQ(At(0, 17, 40, 5), " " + std::to_string(days));
}

TEST_F(UserEditorTest, MovingAwayFromAChangeAsksToWriteOrRestore) {
  // K changes the record, so + is refused with a message. W then writes and stays on record 1.
  Run({"K+", "W", "Q"});
  EXPECT_EQ(Status(0), "Must W)rite or R)estore first!");
  EXPECT_EQ(At(1, 3, 20, 5), "1    ");  // W wrote and stayed
  EXPECT_TRUE(OnDisk(1).UserFlags() & kUserKill);
  const size_t base = host.shots.size();
  // K changes record 1 again, and R puts back the copy on disk without moving. Only then does +
  // step to record 2.
  Run({"K-", "R", "+", "Q"});
  EXPECT_EQ(At(base + 1, 3, 20, 5), "1    ");  // R restored, no step
  EXPECT_EQ(At(base + 2, 3, 20, 5), "2    ");
}

TEST_F(UserEditorTest, JumpsAndSteps) {
  // ^W goes to the first record and ^Z to the last. + on the last record and - on the first stay
  // put.
  Run({"0\r", "\r", "99\r", "\r", "35\r", "+", "\x17", "-", "\x1a", "Q"});
  // An out-of-range jump names the valid range, 1 to the 35 records, and waits for Enter.
  EXPECT_EQ(Status(0), "Rec# 0 not within 1-35  {Cr}");
  EXPECT_EQ(Status(2), "Rec# 99 not within 1-35  {Cr}");
  EXPECT_EQ(At(4, 3, 20, 5), "35   ");
  EXPECT_EQ(At(5, 3, 20, 5), "35   ");  // no record after the last
  EXPECT_EQ(At(6, 3, 20, 5), "1    ");
  EXPECT_EQ(At(7, 3, 20, 5), "1    ");  // none before the first
  EXPECT_EQ(At(8, 3, 20, 5), "35   ");
}

TEST_F(UserEditorTest, GroupKeysThatOfferNothingOnThisPage) {
  Run({"M", "#", "H", "L", "X", "\x1b", "\x03", "D", "S", "Q"});
  // M and # do nothing on page 1; H and X ask and edit nothing; D on page 2 asks.
  EXPECT_EQ(Status(1), "Menu or Field Code:");
  EXPECT_EQ(Status(2), "Which (H)istory Item [L1CTKMFDU=+-]:");
  EXPECT_EQ(Status(4).substr(0, 15), "Date: C=OnOff D");
  EXPECT_EQ(Status(7), "Which (D)isplay Item [SAMLCTNPVEHRGB+D!FI]:");
  // Columns 62 to 66 of row 2 show ----- while the record is unchanged; the pack tests see *UPD*
  // there after an edit.
  EXPECT_EQ(At(8, 2, 62, 5), "-----");
  const UserRecord start = [] {
    UserRecord r = StartUsers()[0];
    r.PrepareForWrite();
    return r;
  }();
  // Nothing was edited, so record 1 on disk is its starting form as prepared for writing.
  EXPECT_EQ(OnDisk(1), start);
}

TEST_F(UserEditorTest, PasswordShowsOnlyWhenAsked) {
  // Each * switches the password between shown and hidden.
  Run({"*", "*", "Q"});
  EXPECT_EQ(At(0, 6, 57, 16), "SamPass         ");
  // Hidden, it shows 15 dots whatever its length, though SamPass has 7 letters.
  EXPECT_EQ(At(1, 6, 57, 16), "............... ");
}

TEST_F(UserEditorTest, AppendAddsAZappedRecordWithItsEntry) {
  // A appends once Y confirms; the new record is then named and written.
  Run({"A", "Y", "UN\x19New Caller\r", "W", "Q"});
  // The file grows from 35 to 36 records of 1024 bytes.
  EXPECT_EQ(host.Read(kUsers).size(), 36u * 1024);
  EXPECT_EQ(OnDisk(36).Name(), "New Caller");
  // Only the name was edited, so the privilege 48 comes from the zapped record's defaults.
  EXPECT_EQ(OnDisk(36).Priv(), 48);
  EXPECT_EQ(At(1, 3, 20, 5), "36   ");
  // A fresh open of the files checks that the index agrees with the file after the append.
  IdxEngine engine;
  UserFile file(engine, host.settings.drives);
  ASSERT_EQ(file.Open(kUsers, kIndex), 0);
  EXPECT_TRUE(file.IndexAgrees());
}

TEST_F(UserEditorTest, ManagerRemembersRecordAndPageBetweenVisits) {
  // First visit: record 7, then page 2.
  Run({"7\r", "\x03", "Q"});
  // The second visit types nothing, so its only shot shows where the manager starts.
  Run({"", "Q"});
  EXPECT_EQ(At(host.shots.size() - 1, 3, 20, 5), "7    ");
  EXPECT_NE(RowOf(host.shots.back(), 1).find("Page 2 of 2"), std::string::npos);
}

TEST_F(UserEditorTest, BackslashEndsTheProgramQuitDoesNot) {
  // Q leaves the field 0 although it started as 'U'. After the backslash it is 'U' again, so the
  // backslash sets it.
  host.settings.startup.direct_entry = 'U';
  Run({"Q"});
  EXPECT_EQ(host.settings.startup.direct_entry, 0);
  Run({"\\"});
  EXPECT_EQ(host.settings.startup.direct_entry, 'U');
}

}  // namespace
}  // namespace ktal
