// kTal installed into a prefix the way `make install` does it: the programs
// in PREFIX/bin, the help file in PREFIX/share/ktal, the manual pages in
// PREFIX/share/man/man1. The installed program runs on a sample host made by
// the installed ktal-mkhost, finds its help file, writes its own files beside
// the kTal.CFG in use and nothing under the prefix.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "command.h"
#include "support/pty.h"

namespace ktal {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class InstalledProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("ktal-installed-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    prefix_ = dir_ / "prefix";
    test::CommandResult install = test::RunCommand(
        test::ShellQuote(KTAL_CMAKE_COMMAND) + " --install " + test::ShellQuote(KTAL_BINARY_DIR) +
        " --prefix " + test::ShellQuote(prefix_.string()));
    ASSERT_EQ(install.status, 0) << install.output;
    host_ = dir_ / "host";
    test::CommandResult mkhost =
        test::RunCommand(test::ShellQuote((prefix_ / "bin" / "ktal-mkhost").string()) + " " +
                         test::ShellQuote(host_.string()));
    ASSERT_EQ(mkhost.status, 0) << mkhost.output;
    before_ = test::TreeSnapshot(prefix_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The installed ktal with `args`, run in the test's directory, with a home
  // of its own and no KTAL string.
  std::unique_ptr<test::PtyProcess> Start(const std::string& args) {
    fs::create_directories(dir_ / "home");
    return std::make_unique<test::PtyProcess>(
        std::vector<std::string>{"/bin/sh", "-c",
                                 "cd " + test::ShellQuote(dir_.string()) + " && exec " +
                                     test::ShellQuote((prefix_ / "bin" / "ktal").string()) + " " + args},
        std::vector<std::string>{"KTAL=", "HOME=" + (dir_ / "home").string(),
                                 "XDG_CONFIG_HOME=" + (dir_ / "xdg").string()});
  }

  // A session that shows the main menu's help and records its keys.
  static void HelpSession(test::PtyProcess& p) {
    ASSERT_TRUE(p.WaitForText("<enter> for Main Menu"));
    p.Send("\r");
    ASSERT_TRUE(p.WaitForText("Function Select Menu"));
    p.Send("?");
    ASSERT_TRUE(p.WaitForText("[1stMenu:1]")) << p.screen().Dump();
    EXPECT_FALSE(p.screen().Contains("Can't find help file"));
    p.Send("q");
    ASSERT_TRUE(p.WaitForText("Function Select Menu"));
    p.Send("q");
    EXPECT_EQ(p.WaitExit(), 0);
  }

  fs::path dir_, prefix_, host_;
  std::map<std::string, std::string> before_;
};

TEST_F(InstalledProgram, LaysOutProgramsHelpAndManualPages) {
  for (const char* file : {"bin/ktal", "bin/ktal-mkhost", "bin/ktal-nlcomp", "bin/ktal-idxcheck",
                           "share/ktal/kTal.HLP", "share/man/man1/ktal.1", "share/man/man1/ktal-mkhost.1",
                           "share/man/man1/ktal-nlcomp.1", "share/man/man1/ktal-idxcheck.1"}) {
    EXPECT_TRUE(fs::is_regular_file(prefix_ / file)) << file;
  }
  EXPECT_FALSE(fs::exists(prefix_ / "bin" / "kTal.HLP"));
}

TEST_F(InstalledProgram, RunsOnASampleHostWithItsCfgPath) {
  auto p = Start("-C" + (host_ / "KTAL").string() + " -]R");
  HelpSession(*p);
  // The macro lands beside the kTal.CFG in use.
  EXPECT_EQ(ReadText(host_ / "KTAL" / "MACRO.R"), "{CR}?qq\n");
  EXPECT_EQ(test::TreeSnapshot(prefix_), before_);  // nothing written under the prefix
  EXPECT_FALSE(fs::exists(dir_ / "xdg"));           // nor a per-user directory
  EXPECT_TRUE(fs::is_empty(dir_ / "home"));
}

TEST_F(InstalledProgram, WithoutCfgPathUsesThePerUserDirectory) {
  // The sample's kTal.CFG in the per-user directory, drive C: still the host.
  fs::path user = dir_ / "xdg" / "ktal";
  fs::create_directories(user);
  std::string cfg = ReadText(host_ / "KTAL" / "kTal.CFG");
  size_t drive = cfg.find("DRIVE C: \"..\"");
  ASSERT_NE(drive, std::string::npos) << cfg;
  cfg.replace(drive, 13, "DRIVE C: " + host_.string());
  std::ofstream(user / "kTal.CFG", std::ios::binary) << cfg;

  auto p = Start("-]S");
  HelpSession(*p);
  EXPECT_EQ(ReadText(user / "MACRO.S"), "{CR}?qq\n");
  EXPECT_FALSE(fs::exists(host_ / "KTAL" / "MACRO.S"));
  EXPECT_EQ(test::TreeSnapshot(prefix_), before_);
}

TEST_F(InstalledProgram, MakesThePerUserDirectoryAndShowsItsPaths) {
  auto p = Start("-H");  // XDG_CONFIG_HOME is set: $XDG_CONFIG_HOME/ktal
  ASSERT_TRUE(p->WaitForOutput("[AnyKey]"));
  p->Send(" ");
  ASSERT_EQ(p->WaitExit(), 0);
  std::string user_dos = "C:";
  for (char c : (dir_ / "xdg" / "ktal").string()) user_dos += c == '/' ? '\\' : c;
  std::string data_dos = "C:";
  for (char c : (prefix_ / "share" / "ktal").string()) data_dos += c == '/' ? '\\' : c;
  EXPECT_NE(p->output().find("Config file path [Def=" + user_dos + "\\]"), std::string::npos) << p->output();
  EXPECT_NE(p->output().find("Assist/HELP path [Def=" + data_dos + "\\]"), std::string::npos) << p->output();
  EXPECT_TRUE(fs::is_directory(dir_ / "xdg" / "ktal"));
  EXPECT_EQ(test::TreeSnapshot(prefix_), before_);
}

TEST_F(InstalledProgram, DestdirStagesTheSameLayout) {
  fs::path stage = dir_ / "stage";
  test::CommandResult r = test::RunCommand(
      "DESTDIR=" + test::ShellQuote(stage.string()) + " " + test::ShellQuote(KTAL_CMAKE_COMMAND) +
      " --install " + test::ShellQuote(KTAL_BINARY_DIR) + " --prefix /usr");
  ASSERT_EQ(r.status, 0) << r.output;
  for (const char* file : {"usr/bin/ktal", "usr/bin/ktal-nlcomp", "usr/share/ktal/kTal.HLP",
                           "usr/share/man/man1/ktal.1"}) {
    EXPECT_TRUE(fs::is_regular_file(stage / file)) << file;
  }
}

}  // namespace
}  // namespace ktal
