// Where kTal's own files live: the rule that tells an installed program from
// one in a host tree, the data directory and the per-user directory.
#include "platform/install_layout.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace ktal {
namespace {

namespace fs = std::filesystem;

class InstallLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() /
           ("ktal-layout-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(root / "prefix" / "bin");
    fs::create_directories(root / "prefix" / "share" / "ktal");
    fs::create_directories(root / "elsewhere");
    bin = (root / "prefix" / "bin").string();
  }
  void TearDown() override { fs::remove_all(root); }
  static void Touch(const fs::path& p) { std::ofstream(p) << "x"; }
  InstallLayout Find(const std::string& compiled = "") {
    return FindInstallLayout(bin, "/xdg", "/home/op", "../share/ktal", compiled);
  }

  fs::path root;
  std::string bin;
};

TEST_F(InstallLayoutTest, InstalledWhenTheDataDirectoryBesideBinHoldsTheHelpFile) {
  EXPECT_FALSE(Find().installed);  // no help file there yet
  EXPECT_EQ(Find().data_dir, "");
  Touch(root / "prefix" / "share" / "ktal" / "kTal.HLP");
  InstallLayout layout = Find();
  EXPECT_TRUE(layout.installed);
  EXPECT_EQ(layout.data_dir, (root / "prefix" / "share" / "ktal").string());
}

TEST_F(InstallLayoutTest, KtalFilesBesideTheProgramMakeAHostTree) {
  Touch(root / "prefix" / "share" / "ktal" / "kTal.HLP");
  for (const char* name : {"kTal.HLP", "KTAL.CFG", "ktal.cfg", "kTal.CFG"}) {
    SCOPED_TRACE(name);
    Touch(root / "prefix" / "bin" / name);
    InstallLayout layout = Find();
    EXPECT_FALSE(layout.installed);
    // The data directory is still known, for the help file.
    EXPECT_EQ(layout.data_dir, (root / "prefix" / "share" / "ktal").string());
    fs::remove(root / "prefix" / "bin" / name);
  }
  // A directory of that name is not a file of kTal.
  fs::create_directories(root / "prefix" / "bin" / "ktal.cfg");
  EXPECT_TRUE(Find().installed);
}

TEST_F(InstallLayoutTest, CompiledDataDirectoryWhenNoneBesideBin) {
  Touch(root / "elsewhere" / "kTal.HLP");
  InstallLayout layout = Find((root / "elsewhere").string());
  EXPECT_FALSE(layout.installed);  // a program outside its installation
  EXPECT_EQ(layout.data_dir, (root / "elsewhere").string());
  EXPECT_EQ(Find((root / "nothing").string()).data_dir, "");
}

TEST_F(InstallLayoutTest, PerUserDirectory) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* expected;
  } cases[] = {
      {"/xdg", "/home/op", "/xdg/ktal"},
      {"/xdg/", "/home/op", "/xdg/ktal"},
      {nullptr, "/home/op", "/home/op/.config/ktal"},
      {"", "/home/op", "/home/op/.config/ktal"},
      {"relative", "/home/op", "/home/op/.config/ktal"},  // only an absolute one counts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xdg ? c.xdg : "(unset)");
    EXPECT_EQ(FindInstallLayout(bin, c.xdg, c.home, "../share/ktal", "").user_dir, c.expected);
  }
  // Without HOME the password database names the home directory.
  EXPECT_FALSE(FindInstallLayout(bin, nullptr, nullptr, "../share/ktal", "").user_dir.empty());
}

TEST_F(InstallLayoutTest, MakeUserDirectoryMakesTheParentsPrivate) {
  fs::path dir = root / "home" / ".config" / "ktal";
  ASSERT_TRUE(MakeUserDirectory(dir.string()));
  EXPECT_TRUE(fs::is_directory(dir));
  EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_TRUE(MakeUserDirectory(dir.string()));  // already there
  Touch(root / "file");
  EXPECT_FALSE(MakeUserDirectory((root / "file" / "ktal").string()));
  EXPECT_FALSE(MakeUserDirectory(""));
}

}  // namespace
}  // namespace ktal
