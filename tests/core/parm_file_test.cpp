/*
 * Tests how the parameter file path is built from settings, how a parameter file's bytes fill
 * SystemPaths, and how LoadParmFile finds and reads the file through mapped drives.
 * MakeParmFilePath is checked against a table of cases. ApplyParmFile gets byte images from the
 * fixtures writer, some whole and some damaged on purpose. LoadParmFile runs against a per-test
 * temporary directory mapped as drive C. Each failure that is caught is expected as a StartupError
 * with code 1, and the ErrorOf helpers reduce it to its message, or to an empty string when
 * nothing was thrown.
 */
#include "core/parm_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/report.h"
#include "fixtures/bytes.h"
#include "fixtures/parm_file_writer.h"
#include "support/test_console.h"

namespace ktal {
namespace {

namespace fs = std::filesystem;
using fixtures::BuildParmFile;
using fixtures::ParmFileLayout;
using fixtures::SampleParmFile;

struct PathCase {
  const char* given;     // parameter file path given ("" = none)
  uint16_t task;
  bool child;
  const char* root;      // VORNRoot
  const char* expected;  // the path made
};

TEST(MakeParmFilePath, Table) {
  // A '#' in the given name becomes the task number in hex, so 10 gives A and 26 gives 1A, and
  // task 0 just drops the '#'. Any extension is swapped for ".Prm". With no given path, child mode
  // builds root + "Vorn" + task, while non-child mode ignores the task and uses root + "Vorn.Prm".
  const PathCase cases[] = {
      {"c:\\vorn\\vorn#", 10, false, "", "c:\\vorn\\vornA.Prm"},
      {"c:\\vorn\\vorn#", 0, false, "", "c:\\vorn\\vorn.Prm"},
      {"c:\\vorn\\vorn#x.cfg", 3, false, "", "c:\\vorn\\vorn3x.Prm"},
      {"c:\\vorn\\vorn", 0, false, "", "c:\\vorn\\vorn.Prm"},
      {"\\test\\vcf.ctl", 0, false, "", "\\test\\vcf.Prm"},
      {"vorn", 255, true, "C:\\VORN\\", "vorn.Prm"},  // a given path wins over child mode
      {"", 2, true, "C:\\VORN\\", "C:\\VORN\\Vorn2.Prm"},
      {"", 0, true, "C:\\VORN\\", "C:\\VORN\\Vorn.Prm"},
      {"", 26, true, "D:\\BBS\\", "D:\\BBS\\Vorn1A.Prm"},
      {"", 5, false, "C:\\VORN\\", "C:\\VORN\\Vorn.Prm"},
  };
  for (const auto& c : cases) {
    Settings s;
    s.paths.parm_file = c.given;
    s.startup.task = c.task;
    s.startup.child_mode = c.child;
    s.paths.vorn_root = c.root;
    bool from_root = false;
    EXPECT_EQ(MakeParmFilePath(s, &from_root), c.expected) << c.given << " task " << c.task;
    // from_root is set only when no path was given and child mode is off, which are the cases
    // where a root-made name has to be reported.
    EXPECT_EQ(from_root, !c.child && std::string(c.given).empty()) << c.given;
  }
  // Default settings have no path and no root, so no name can be made and a StartupError is
  // expected.
  Settings none;
  try {
    MakeParmFilePath(none, nullptr);
    FAIL();
  } catch (const StartupError& e) {
    EXPECT_EQ(e.code, 1);
    EXPECT_EQ(e.message, "No PRM or ROOT paths. Can't make PRM path.");
  }
}

// Where each text of the sample record lands, with the derived names.
struct PathField {
  // A pointer to member lets one loop check every expected field, and the name labels whichever
  // field fails.
  std::string SystemPaths::*field;
  const char* name;
  const char* expected;
};
const PathField kSampleFields[] = {
    {&SystemPaths::system_name, "system_name", "The Lighthouse BBS"},
    {&SystemPaths::sysop_name, "sysop_name", "Harriet Quimby"},
    {&SystemPaths::outbound, "outbound", "C:\\VORN\\OUTBOUND\\"},
    {&SystemPaths::nodelist_dir, "nodelist_dir", "C:\\VORN\\NODELIST\\"},
    {&SystemPaths::system_dir, "system_dir", "C:\\VORN\\SYS\\"},
    {&SystemPaths::menu_dir, "menu_dir", "C:\\VORN\\MENUS\\"},
    {&SystemPaths::inbound_files, "inbound_files", "C:\\VORN\\INBOUND\\"},
    {&SystemPaths::net_mail, "net_mail", "C:\\VORN\\NETMAIL\\"},
    {&SystemPaths::global_data, "global_data", "C:\\VORN\\GLOBAL.DAT"},
    {&SystemPaths::user_file, "user_file", "C:\\VORN\\USER.BBS"},
    {&SystemPaths::user_index, "user_index", "C:\\VORN\\USER.ndx"},
    {&SystemPaths::sysop_index, "sysop_index", "C:\\VORN\\NODELIST\\Sysop.ndx"},
    {&SystemPaths::schedule, "schedule", "C:\\VORN\\SCHED.Dat"},
    {&SystemPaths::log_file, "log_file", "C:\\VORN\\VORN.LOG"},
};

TEST(ApplyParmFile, FillsEveryEmptyFieldWithDerivations) {
  SystemPaths paths;
  ApplyParmFile(BuildParmFile(SampleParmFile("C:\\VORN\\")), "VORN.Prm", paths);
  for (const PathField& f : kSampleFields) EXPECT_EQ(paths.*f.field, f.expected) << f.name;
  // The sample record fills the first three address slots, and the fourth is checked to stay
  // empty.
  const NetAddress expected[] = {{1, 234, 56, 0}, {1, 234, 56, 1}, {2, 5020, 1042, 0}, {}};
  for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(paths.addresses[i], expected[i]) << i;
}

TEST(ApplyParmFile, ConfiguredValuesStay) {
  SystemPaths paths;
  paths.addresses[0] = {1, 234, 56, 0};  // NETID 1:234/56
  paths.user_file = "D:\\USERS\\MEMBERS.DAT";
  paths.user_index = "D:\\USERS\\MEMBERS.ndx";
  paths.nodelist_dir = "D:\\NODES\\";
  paths.outbound = "D:\\OUT\\";
  ParmFileLayout layout = SampleParmFile("C:\\VORN\\");
  // The file's slot 0 is set to a different value to prove that a configured address is not
  // overwritten. Slot 14 shows that later slots are still taken from the file.
  layout.addresses[0] = {9, 9, 9, 9};
  layout.addresses[14] = {3, 3, 3, 3};
  ApplyParmFile(BuildParmFile(layout), "x", paths);
  EXPECT_EQ(paths.addresses[0], (NetAddress{1, 234, 56, 0}));
  EXPECT_EQ(paths.addresses[1], (NetAddress{1, 234, 56, 1}));
  EXPECT_EQ(paths.addresses[14], (NetAddress{3, 3, 3, 3}));
  EXPECT_EQ(paths.addresses[15], (NetAddress{}));  // slot 15 never comes from the file
  EXPECT_EQ(paths.user_file, "D:\\USERS\\MEMBERS.DAT");
  EXPECT_EQ(paths.user_index, "D:\\USERS\\MEMBERS.ndx");
  EXPECT_EQ(paths.outbound, "D:\\OUT\\");
  EXPECT_EQ(paths.nodelist_dir, "D:\\NODES\\");
  // The operator index comes from the file's nodelist directory all the same.
  EXPECT_EQ(paths.sysop_index, "C:\\VORN\\NODELIST\\Sysop.ndx");
}

TEST(ApplyParmFile, MissingStringsStayEmpty) {
  // A default layout with only a name set gives a record whose other strings are empty.
  ParmFileLayout layout;
  layout.system_name = "Tiny";
  SystemPaths paths;
  ApplyParmFile(BuildParmFile(layout), "x", paths);
  EXPECT_EQ(paths.system_name, "Tiny");
  EXPECT_EQ(paths.log_file, "");
  EXPECT_EQ(paths.global_data, "");
  EXPECT_EQ(paths.user_file, "");
  EXPECT_EQ(paths.user_index, "");
  EXPECT_EQ(paths.schedule, "");
  // The operator index is named "Sysop.ndx" in the record's nodelist
  // directory, also when the record names none.
  EXPECT_EQ(paths.sysop_index, "Sysop.ndx");
}

TEST(ApplyParmFile, LongStringsAreCutToTheirFields) {
  ParmFileLayout layout;
  layout.system_name = std::string(50, 'N');
  layout.outbound = "C:\\" + std::string(300, 'O');
  SystemPaths paths;
  ApplyParmFile(BuildParmFile(layout), "x", paths);
  // Strings longer than their fields are cut rather than rejected: 50 characters become 35 and a
  // 303-character path becomes 259.
  EXPECT_EQ(paths.system_name.size(), 35u);
  EXPECT_EQ(paths.outbound.size(), 259u);
}

std::string ErrorOf(const std::vector<uint8_t>& bytes) {
  SystemPaths paths;
  try {
    ApplyParmFile(bytes, "C:\\VORN\\VORN.Prm", paths);
  } catch (const StartupError& e) {
    EXPECT_EQ(e.code, 1);
    EXPECT_EQ(e.line, 0);
    return e.message;
  }
  return "";
}

TEST(ApplyParmFile, DamagedFiles) {
  ParmFileLayout old_version;
  old_version.version = 17;
  EXPECT_EQ(ErrorOf(BuildParmFile(old_version)), "Expected v18 parm file.  Found v17");
  EXPECT_EQ(ErrorOf({}), "Parm file \"C:\\VORN\\VORN.Prm\" is empty.");
  std::vector<uint8_t> truncated = BuildParmFile(SampleParmFile("C:\\"));
  // Cutting the sample image to 600 bytes leaves it shorter than the 796-byte minimum named in the
  // message.
  truncated.resize(600);
  EXPECT_EQ(ErrorOf(truncated),
            "Parm file \"C:\\VORN\\VORN.Prm\" truncated: 600 bytes, at least 796 expected");
  std::vector<uint8_t> beyond = BuildParmFile(ParmFileLayout{});
  // The log file's string offset is pointed past the end of an otherwise valid image.
  fixtures::Put16(beyond, parm::kLogFile, 5000);
  EXPECT_EQ(ErrorOf(beyond), "Parm file \"C:\\VORN\\VORN.Prm\" damaged: string offset 5000 beyond its end");
  std::vector<uint8_t> unterminated = BuildParmFile(ParmFileLayout{});
  // Offset 1 with "AB" appended and no terminator after it makes the sysop name run off the end of
  // the file.
  fixtures::Put16(unterminated, parm::kSysopName, 1);
  unterminated.push_back('A');
  unterminated.push_back('B');
  EXPECT_EQ(ErrorOf(unterminated), "Parm file \"C:\\VORN\\VORN.Prm\" damaged: string at offset 1 has no end");
}

class LoadParmFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name make the directory unique, so concurrent runs and separate
    // tests do not share files.
    dir = fs::temp_directory_path() /
          ("ktal-prm-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir / "Vorn");
    settings.drives.Map('C', dir.string());
  }
  void TearDown() override { fs::remove_all(dir); }
  void Write(const fs::path& p, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(fixtures::WriteFileBytes(p.string(), bytes));
  }
  std::string ErrorOf() {
    try {
      LoadParmFile(settings, t.con);
    } catch (const StartupError& e) {
      EXPECT_EQ(e.code, 1);
      return e.message;
    }
    return "";
  }
  fs::path dir;
  Settings settings;
  test::TestConsole t;
};

TEST_F(LoadParmFileTest, FindsTheFileWhateverItsCase) {
  Write(dir / "Vorn" / "vorn3.prm", BuildParmFile(SampleParmFile("C:\\VORN\\")));
  settings.paths.parm_file = "C:\\VORN\\VORN#.CTL";
  settings.startup.task = 3;
  EXPECT_EQ(ErrorOf(), "");
  // The file is found even though its name on disk is in lower case. The stored path keeps the
  // given name's case with the '#' filled in and the ".Prm" extension.
  EXPECT_EQ(settings.paths.parm_file, "C:\\VORN\\VORN3.Prm");
  EXPECT_EQ(settings.paths.system_name, "The Lighthouse BBS");
}

TEST_F(LoadParmFileTest, HostPathsOpenTheRealFilesUnderAMappedDrive) {
  // The host wrote its names in upper case; the files on disk are in another case.
  fs::create_directories(dir / "bbs" / "vorn");
  Write(dir / "bbs" / "vorn" / "Vorn.prm", BuildParmFile(SampleParmFile("C:\\VORN\\")));
  Write(dir / "bbs" / "vorn" / "user.bbs", {'u', 's', 'e', 'r'});
  // This mapping replaces the one from SetUp, so C:\VORN now resolves to bbs/vorn.
  settings.drives.Map('C', (dir / "bbs").string());
  settings.paths.parm_file = "C:\\VORN\\VORN";
  EXPECT_EQ(ErrorOf(), "");
  EXPECT_EQ(settings.paths.user_file, "C:\\VORN\\USER.BBS");
  // DosOpen has to match USER.BBS against user.bbs on disk, showing that paths read from the
  // record are usable through the drive map.
  std::FILE* f = DosOpen(settings.drives, settings.paths.user_file, "rb");
  ASSERT_NE(f, nullptr);
  char text[8] = {};
  EXPECT_EQ(std::fread(text, 1, sizeof text, f), 4u);
  std::fclose(f);
  EXPECT_STREQ(text, "user");
}

TEST_F(LoadParmFileTest, MadeFromRootSaysSo) {
  Write(dir / "Vorn" / "VORN.PRM", BuildParmFile(SampleParmFile("C:\\VORN\\")));
  settings.paths.vorn_root = "C:\\VORN\\";
  EXPECT_EQ(ErrorOf(), "");
  EXPECT_NE(t.term.output().find("kTal: No PRM path. Made [C:\\VORN\\Vorn.Prm] from ROOT.\r\n"),
            std::string::npos);
}

TEST_F(LoadParmFileTest, ChildModeWithTask) {
  Write(dir / "Vorn" / "Vorn2.Prm", BuildParmFile(SampleParmFile("C:\\VORN\\")));
  settings.paths.vorn_root = "C:\\VORN\\";
  settings.startup.child_mode = true;
  settings.startup.task = 2;
  EXPECT_EQ(ErrorOf(), "");
  EXPECT_EQ(settings.paths.parm_file, "C:\\VORN\\Vorn2.Prm");
  // In child mode the root-made name is expected, so no notice is printed.
  EXPECT_EQ(t.term.output().find("No PRM path"), std::string::npos);
}

TEST_F(LoadParmFileTest, Failures) {
  settings.paths.parm_file = "C:\\VORN\\NOSUCH";
  EXPECT_EQ(ErrorOf(), "Error finding \"C:\\VORN\\NOSUCH.Prm\"");
  settings.paths.parm_file = "Q:\\VORN\\VORN";  // unmapped drive
  EXPECT_EQ(ErrorOf(), "Error finding \"Q:\\VORN\\VORN.Prm\"");
  // A wildcard is not expanded, so the literal "*.Prm" is reported as not found.
  settings.paths.parm_file = "C:\\VORN\\*";
  EXPECT_EQ(ErrorOf(), "Error finding \"C:\\VORN\\*.Prm\"");

  ParmFileLayout big = SampleParmFile("C:\\VORN\\");
  // 65536 bytes is the first size a 16-bit length cannot hold, so it must be refused before
  // parsing.
  big.min_size = 65536;
  Write(dir / "Vorn" / "BIG.PRM", BuildParmFile(big));
  settings.paths.parm_file = "C:\\VORN\\BIG";
  EXPECT_EQ(ErrorOf(), "Parm file \"C:\\VORN\\BIG.Prm\" too big: 65536 bytes (64 KB or more)");
  big.min_size = 65535;  // the largest file a 16-bit size can hold
  Write(dir / "Vorn" / "BIG.PRM", BuildParmFile(big));
  EXPECT_EQ(ErrorOf(), "");

  std::vector<uint8_t> junk(2000);
  // Filler bytes come from i*131+7 cut to 8 bits, and byte 0 is set to the expected version 18 so
  // the later checks are exercised.
  for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<uint8_t>(i * 131 + 7);
  junk[0] = 18;
  Write(dir / "Vorn" / "JUNK.PRM", junk);
  // The settings are reset so values loaded by the earlier BIG case do not count as configured,
  // and that reset drops the drive map, which is why drive C is mapped again.
  settings = Settings{};
  settings.drives.Map('C', dir.string());
  settings.paths.parm_file = "C:\\VORN\\JUNK";
  EXPECT_NE(ErrorOf(), "");  // some damage is reported, nothing crashes
}

}  // namespace
}  // namespace ktal
