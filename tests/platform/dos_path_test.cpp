#include "platform/dos_path.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ktal {
namespace {

namespace fs = std::filesystem;

class DosPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() /
           ("ktal-dos-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(root / "Vorn" / "OutBound");
    fs::create_directories(root / "Vorn" / "nodelist");
    Write(root / "Vorn" / "User.Bbs", "users");
    Write(root / "Vorn" / "user.ndx", "index");
    Write(root / "Vorn" / "A.BBS", "a");
    Write(root / "Vorn" / "SCHED.DAT", "s");
    Write(root / "Vorn" / "README", "r");
    Write(root / "Vorn" / ".hidden", "h");
    Write(root / "Vorn" / "LongerName.bbs", "l");
    drives.Map('C', root.string());
  }
  void TearDown() override { fs::remove_all(root); }
  static void Write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }
  std::vector<std::string> Find(const std::string& pattern, uint8_t attributes = 0) {
    std::vector<std::string> names;
    DosFind find;
    if (!find.First(drives, pattern, attributes)) return names;
    do names.push_back(find.Entry().name);
    while (find.Next());
    return names;
  }
  fs::path root;
  DosDrives drives;
};

TEST_F(DosPathTest, ResolvesEveryComponentWhateverItsCase) {
  EXPECT_EQ(*drives.ToLinux("C:\\VORN\\USER.BBS"), (root / "Vorn" / "User.Bbs").string());
  EXPECT_EQ(*drives.ToLinux("c:\\vorn\\outbound\\"), (root / "Vorn" / "OutBound").string());
  EXPECT_EQ(*drives.ToLinux("\\Vorn\\NODELIST"), (root / "Vorn" / "nodelist").string());
  std::ifstream in(*drives.ToLinux("C:\\VORN\\USER.BBS"));
  std::string text;
  in >> text;
  EXPECT_EQ(text, "users");
}

TEST_F(DosPathTest, NewNamesKeepTheirFormedCase) {
  EXPECT_EQ(*drives.ToLinux("C:\\VORN\\OUTBOUND\\0000FFFE.FLO"),
            (root / "Vorn" / "OutBound" / "0000FFFE.FLO").string());
  EXPECT_EQ(*drives.ToLinux("C:\\NEW\\DIR\\FILE.TXT"), (root / "NEW" / "DIR" / "FILE.TXT").string());
  std::FILE* f = DosOpen(drives, "C:\\VORN\\OUTBOUND\\00010002.HLO", "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_TRUE(fs::exists(root / "Vorn" / "OutBound" / "00010002.HLO"));
  EXPECT_TRUE(DosRename(drives, "c:\\vorn\\outbound\\00010002.hlo", "C:\\VORN\\OUTBOUND\\00010002.FLO"));
  EXPECT_TRUE(fs::exists(root / "Vorn" / "OutBound" / "00010002.FLO"));
  EXPECT_TRUE(DosRemove(drives, "C:\\VORN\\OUTBOUND\\00010002.flo"));
  EXPECT_FALSE(fs::exists(root / "Vorn" / "OutBound" / "00010002.FLO"));
  EXPECT_TRUE(DosMakeDir(drives, "C:\\VORN\\OUTBOUND.002"));
  EXPECT_TRUE(fs::is_directory(root / "Vorn" / "OUTBOUND.002"));
}

TEST_F(DosPathTest, DriveMapping) {
  DosDrives none;
  EXPECT_EQ(*none.ToLinux("C:\\ETC"), "/etc");  // C: defaults to the root
  EXPECT_EQ(*none.Root('c'), "/");
  EXPECT_FALSE(none.ToLinux("D:\\ANYTHING").has_value());  // unmapped drive fails
  EXPECT_EQ(DosOpen(none, "D:\\X.TXT", "r"), nullptr);
  EXPECT_FALSE(drives.Map('1', "/tmp"));
  EXPECT_FALSE(drives.Map('D', ""));
  EXPECT_TRUE(drives.Map('d', (root / "Vorn").string() + "/"));
  EXPECT_EQ(*drives.ToLinux("D:\\user.bbs"), (root / "Vorn" / "User.Bbs").string());
  EXPECT_EQ(*drives.ToLinux("D:USER.BBS"), (root / "Vorn" / "User.Bbs").string());
  EXPECT_FALSE(drives.ToLinux("").has_value());
}

TEST_F(DosPathTest, RelativePathsUseTheCurrentDirectory) {
  auto old = fs::current_path();
  fs::current_path(root);
  EXPECT_EQ(*drives.ToLinux("vorn\\user.bbs"), "Vorn/User.Bbs");
  fs::current_path(old);
}

TEST_F(DosPathTest, ReverseMapping) {
  EXPECT_EQ(*drives.ToDos((root / "Vorn" / "OutBound").string()), "C:\\Vorn\\OutBound");
  EXPECT_EQ(*drives.ToDos(root.string()), "C:\\");
  drives.Map('K', (root / "Vorn").string());
  EXPECT_EQ(*drives.ToDos((root / "Vorn" / "nodelist").string()), "K:\\nodelist");  // longest root
  EXPECT_FALSE(drives.ToDos("/somewhere/else").has_value());
  DosDrives none;
  EXPECT_EQ(*none.ToDos("/usr/lib"), "C:\\usr\\lib");
}

TEST_F(DosPathTest, FindWithDosPatterns) {
  EXPECT_EQ(Find("C:\\VORN\\*.*"),
            (std::vector<std::string>{"A.BBS", "LongerName.bbs", "README", "SCHED.DAT", "User.Bbs",
                                      "user.ndx"}));
  EXPECT_EQ(Find("C:\\VORN\\????.bbs"), (std::vector<std::string>{"A.BBS", "User.Bbs"}));
  EXPECT_EQ(Find("c:\\vorn\\*.BBS"), (std::vector<std::string>{"A.BBS", "LongerName.bbs", "User.Bbs"}));
  EXPECT_EQ(Find("C:\\VORN\\*"), (std::vector<std::string>{"README"}));  // no extension only
  EXPECT_EQ(Find("C:\\VORN\\USER.*"), (std::vector<std::string>{"User.Bbs", "user.ndx"}));
  EXPECT_EQ(Find("C:\\VORN\\user.bbs"), (std::vector<std::string>{"User.Bbs"}));
  EXPECT_TRUE(Find("C:\\VORN\\NOSUCH.*").empty());
  EXPECT_TRUE(Find("C:\\NOSUCHDIR\\*.*").empty());
  EXPECT_TRUE(Find("E:\\*.*").empty());
}

TEST_F(DosPathTest, FindAttributes) {
  // Directories and hidden entries only when asked for.
  EXPECT_EQ(Find("C:\\VORN\\*.*", kAttrDirectory),
            (std::vector<std::string>{"A.BBS", "LongerName.bbs", "OutBound", "README", "SCHED.DAT",
                                      "User.Bbs", "nodelist", "user.ndx"}));
  auto hidden = Find("C:\\VORN\\*.*", kAttrHidden);
  EXPECT_NE(std::find(hidden.begin(), hidden.end(), ".hidden"), hidden.end());
  DosFind find;
  ASSERT_TRUE(find.First(drives, "C:\\VORN\\OUTBOUND", kAttrDirectory));
  EXPECT_EQ(find.Entry().attributes & kAttrDirectory, kAttrDirectory);
  ASSERT_TRUE(find.First(drives, "C:\\VORN\\USER.BBS", 0));
  EXPECT_EQ(find.Entry().size, 5u);
  EXPECT_EQ(find.Entry().attributes & kAttrDirectory, 0);
}

TEST_F(DosPathTest, FindGivesThePackedDateOfTheEntry) {
  fs::path p = root / "Vorn" / "SCHED.DAT";
  std::tm when{};
  when.tm_year = 2026 - 1900;
  when.tm_mon = 2;
  when.tm_mday = 14;
  when.tm_hour = 13;
  when.tm_min = 45;
  when.tm_sec = 31;
  when.tm_isdst = -1;
  std::time_t t = std::mktime(&when);
  struct timespec times[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
  DosFind find;
  ASSERT_TRUE(find.First(drives, "C:\\VORN\\SCHED.DAT", 0));
  DosCalendar c = UnpackDosDateTime(find.Entry().stamp);
  EXPECT_EQ(c.year, 2026);
  EXPECT_EQ(c.month, 3);
  EXPECT_EQ(c.day, 14);
  EXPECT_EQ(c.hour, 13);
  EXPECT_EQ(c.minute, 45);
  EXPECT_EQ(c.second, 30);  // two-second steps
}

TEST(DosDateTime, PackAndUnpack) {
  std::tm t{};
  t.tm_year = 2000 - 1900;
  t.tm_mon = 1;
  t.tm_mday = 29;
  t.tm_hour = 23;
  t.tm_min = 59;
  t.tm_sec = 58;
  DosDateTime p = PackDosDateTime(t);
  EXPECT_EQ(p.date, (20 << 9) | (2 << 5) | 29);
  EXPECT_EQ(p.time, (23 << 11) | (59 << 5) | 29);
  DosCalendar c = UnpackDosDateTime(p);
  EXPECT_EQ(c.year, 2000);
  EXPECT_EQ(c.month, 2);
  EXPECT_EQ(c.day, 29);
  t.tm_year = 70;  // before 1980: the first DOS date
  EXPECT_EQ(PackDosDateTime(t).date, (1 << 5) | 1);
  EXPECT_EQ(PackDosDateTime(t).time, 0);
}

TEST(DosPathParts, SplitAndMake) {
  DosPathParts p = SplitDosPath("C:\\VORN\\USER.BBS");
  EXPECT_EQ(p.drive, "C:");
  EXPECT_EQ(p.dir, "\\VORN\\");
  EXPECT_EQ(p.name, "USER");
  EXPECT_EQ(p.ext, ".BBS");
  EXPECT_EQ(MakeDosPath(p.drive, p.dir, p.name, ".ndx"), "C:\\VORN\\USER.ndx");
  EXPECT_EQ(MakeDosPath("", "\\NODES", "Sysop", "ndx"), "\\NODES\\Sysop.ndx");
  EXPECT_EQ(MakeDosPath("D:", "", "VORN", ".Prm"), "D:VORN.Prm");
  DosPathParts bare = SplitDosPath("users");
  EXPECT_EQ(bare.drive + bare.dir + bare.ext, "");
  EXPECT_EQ(bare.name, "users");
}

TEST(DosPatternMatch, Table) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "README", true},          {"*.*", "A.B", true},         {"????.BBS", "USER.BBS", true},
      {"????.BBS", "A.BBS", true},      {"????.BBS", "USERS.BBS", false}, {"*.?LO", "00010002.FLO", true},
      {"*.?LO", "00010002.FL", false},   {"*.?LO", "00010002.PKT", false}, {"*", "README", true},
      {"*", "A.TXT", false},            {"user.bbs", "USER.BBS", true}, {"USER", "USER.BBS", false},
      {"*.SU?", "0001ABCD.SU0", true},  {"*.PKT", "x.pkt", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DosPatternMatch(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

}  // namespace
}  // namespace ktal
