// E)xport: the export line of every field kind, and the export screen.
#include "usermgr/user_export.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/dos_file.h"

#include "fixtures/user_fixture.h"
#include "support/golden.h"
#include "support/manager_host.h"
#include "usermgr/user_mgr.h"

namespace ktal {
namespace {

// Every export here converts stamps in UTC0, without a local offset.
const TimeZone kUtc = ParseTimeZone("UTC0");

// Zapped defaults plus a value for each export kind. The quotes in the name show how quotes inside
// a field are written.
UserRecord Sample() {
  UserRecord r = ZapDefaults();
  r.SetText(uf::kName, "Ann \"Ace\" Lee");
  r.SetText(uf::kCity, "Oslo");
  r.SetText(uf::kTrueName, "Ann Lee");
  r.SetNumber(uf::kCalls, 139);
  r.SetNumber(uf::kPriv, 80);
  r.SetNumber(uf::kNetCredit, 1250);
  r.SetNumber(uf::kNetDebit, 1251);
  r.SetNumber(uf::kUpKB, 13);
  r.SetNumber(uf::kDownKB, 0);
  r.SetNumber(uf::kLastCall, StampOf(CalendarTime{2026, 3, 13, 23, 30}, kUtc));
  r.SetNumber(uf::kExpFlags, kExpByDate);
  r.SetNumber(uf::kMinsCredit, 240);
  r.SetNumber(uf::kMinsDebit, 130);
  return r;
}

TEST(ExportLine, EveryKindInItsForm) {
  const UserRecord r = Sample();
  const int32_t today = 20526;  // 2026-03-14
  struct Case {
    const char* fields;
    const char* want;
  } cases[] = {
      {"A D H ", "\"Ann \"\"Ace\"\" Lee\",\"Oslo\",\"139\"\n"},
      {"A A", "\"Ann \"\"Ace\"\" Lee\",\"Ann \"\"Ace\"\" Lee\"\n"},
      {"B I M", "\"Ann Lee\",\"Normal\",\"7\"\n"},
      {"J K L", "\"$12.50\",\"$12.51\",\"$655.35\"\n"},
      {"P", "\"999.99\"\n"},
      {"S W", "\"YES\",\"NO\"\n"},
      {"T U", "\"00-00-00\",\"0\"\n"},
      {"G F", "\"26-03-13\",\"00-00-00\"\n"},
      {"X Y Z", "\"240\",\"130\",\"110\"\n"},
      {"N O", "\"0\",\"13\"\n"},
      {"R V [", "\n"},
  };
  // Each field letter adds a quoted column in order, and the line ends in one newline. Quotes in a
  // value are doubled, and 1250 and 1251 come out as $12.50 and $12.51. Z gives 110 from the 240
  // and 130 of X and Y. R, V and [ add nothing, leaving only the newline. M shows the number
  // passed in.
  for (const Case& c : cases) EXPECT_EQ(ExportLine(c.fields, 7, r, today, kUtc), c.want) << c.fields;
  UserRecord e = r;
  // Expiry at midnight 186 days after 2026-03-14, which is 2026-09-16; U then gives the 186 days.
  e.SetNumber(uf::kExpDate, (today + 186) * 86400);
  e.SetNumber(uf::kDownKB, 250);
  EXPECT_EQ(ExportLine("T U P", 1, e, today, kUtc), "\"26-09-16\",\"186\",\"5.20\"\n");
}

TEST(ExportScreen, AddFieldsAndWriteTheFile) {
  test::ManagerHost host;
  ASSERT_TRUE(fixtures::WriteUserFile(host.settings.drives, "C:\\VORN\\USERS.DAT", "C:\\VORN\\USERS.IDX",
                                      fixtures::SampleUsers(test::kHostStart)));
  // Add A, then (down three) D; output to the proposed path.
  host.Script({"E", "A", "\r", "\x18\x18\x18", "\r", "\x1b", "O", "\r", "Q"});
  // Runs the manager until the final Q; the export happens on the O step.
  UserManager(host.session);
  EXPECT_GOLDEN(host.pictures.at(5), "usermgr_export");
  // The written file has CRLF line ends, while ExportLine ends each line with a lone newline.
  const std::string text = host.Read("C:\\VORN\\Userexp.Txt");
  EXPECT_EQ(text.substr(0, 38), "\"Sam Sysop\",\"Springfield, OR\"\r\n\"Grace ");
  // The chosen fields stay in the session for the next export.
  EXPECT_EQ(host.session.user_manager.export_fields, "A D ");
}

// An export to a path that cannot be written says so and leaves no file:
// a directory that is not there, and a disk that fills up.
TEST(ExportScreen, APathThatCannotBeWrittenSaysSo) {
  test::ManagerHost host;
  ASSERT_TRUE(fixtures::WriteUserFile(host.settings.drives, "C:\\VORN\\USERS.DAT", "C:\\VORN\\USERS.IDX",
                                      fixtures::SampleUsers(test::kHostStart)));
  // At O, a path in a directory that is not there is typed, and the message is dismissed.
  host.Script({"E", "A", "\r", "\x1b", "O", "\x19" "C:\\NO\\SUCH\\X.TXT\r", "\r", "\x1b", "Q"});
  UserManager(host.session);
  // The message is on the screen before the last one, with the path in mixed case as the manager
  // shows it.
  EXPECT_EQ(test::RowOf(host.shots.at(host.shots.size() - 2), 24), "Can't open [C:\\No\\Such\\X.Txt]  {Cr}");

  // Every write now fails with ENOSPC, while other file changes go through.
  SetFileChangeHook([](FileChange change, const std::string&, size_t*) {
    if (change != FileChange::kWrite) return true;
    errno = ENOSPC;
    return false;
  });
  host.shots.clear();
  host.Script({"E", "O", "\x19" "C:\\FULL.TXT\r", "\r", "\x1b", "Q"});
  UserManager(host.session);
  // The hook is cleared as soon as the run ends, so no other code meets failing writes.
  SetFileChangeHook(nullptr);
  EXPECT_EQ(test::RowOf(host.shots.at(host.shots.size() - 2), 24), "Can't write [C:\\Full.Txt]  {Cr}");
  // Neither the file nor a name with .$$$ added is left behind.
  EXPECT_FALSE(host.Exists("C:\\Full.Txt"));
  EXPECT_FALSE(host.Exists("C:\\Full.Txt.$$$"));
}

}  // namespace
}  // namespace ktal
