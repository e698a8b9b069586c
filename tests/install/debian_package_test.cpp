// The Debian package of `make deb` (cpack's DEB generator), built from this
// tree: it installs the layout of an installed kTal under /usr, the program
// runs installed from there, and the package removes cleanly. It changes the
// machine, so it runs only as root, with dpkg present and no kTal installed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "command.h"

namespace ktal {
namespace {

namespace fs = std::filesystem;
using test::RunCommand;
using test::ShellQuote;

const char* const kPackageFiles[] = {
    "/usr/bin/ktal",          "/usr/bin/ktal-mkhost",          "/usr/bin/ktal-nlcomp",
    "/usr/bin/ktal-idxcheck", "/usr/share/ktal/kTal.HLP",      "/usr/share/man/man1/ktal.1",
    "/usr/share/man/man1/ktal-mkhost.1", "/usr/share/man/man1/ktal-nlcomp.1",
    "/usr/share/man/man1/ktal-idxcheck.1",
};

bool PackageInstalled() {
  return RunCommand("dpkg-query -W -f='${Status}' ktal").output.find("install ok installed") != std::string::npos;
}

// dpkg refuses to work while another dpkg or apt holds its lock: wait for it.
test::CommandResult Dpkg(const std::string& arguments) {
  test::CommandResult r;
  for (int attempt = 0; attempt < 60; ++attempt) {
    r = RunCommand("dpkg " + arguments);
    if (r.status == 0 || r.output.find("lock") == std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::seconds(2));
  }
  return r;
}

class DebianPackage : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "installing a package needs root; not run";
    for (const char* tool : {"dpkg", "dpkg-deb", "dpkg-shlibdeps"}) {
      if (!test::OnPath(tool)) GTEST_SKIP() << tool << " is not installed (tools/install-deps.sh installs dpkg-dev)";
    }
    // Test runs of other trees take turns; a kTal the machine already has is
    // left alone.
    lock_ = ::open("/tmp/ktal-debian-package-test.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    ASSERT_GE(lock_, 0);
    ASSERT_EQ(::flock(lock_, LOCK_EX), 0);
    if (PackageInstalled() || fs::exists("/usr/bin/ktal") || fs::exists("/usr/share/ktal")) {
      GTEST_SKIP() << "kTal is already installed on this machine; not touched";
    }
    dir_ = fs::temp_directory_path() / ("ktal-deb-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (installed_by_test_ && PackageInstalled()) Dpkg("-r ktal");
    if (!dir_.empty()) fs::remove_all(dir_);
    if (lock_ >= 0) ::close(lock_);
  }

  int lock_ = -1;
  fs::path dir_;
  bool installed_by_test_ = false;
};

TEST_F(DebianPackage, InstallsRunsAndRemovesCleanly) {
  test::CommandResult pack = RunCommand(
      "cd " + ShellQuote(dir_.string()) + " && " + ShellQuote(KTAL_CPACK_COMMAND) + " -G DEB --config " +
      ShellQuote(std::string(KTAL_BINARY_DIR) + "/CPackConfig.cmake") + " -B " + ShellQuote(dir_.string()));
  ASSERT_EQ(pack.status, 0) << pack.output;
  fs::path deb;
  for (const auto& entry : fs::directory_iterator(dir_)) {
    if (entry.path().extension() == ".deb") deb = entry.path();
  }
  ASSERT_FALSE(deb.empty()) << pack.output;
  test::CommandResult info = RunCommand("dpkg-deb -f " + ShellQuote(deb.string()) + " Package Depends");
  EXPECT_NE(info.output.find("Package: ktal"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("libtermkey"), std::string::npos) << info.output;

  installed_by_test_ = true;
  test::CommandResult install = Dpkg("-i " + ShellQuote(deb.string()));
  ASSERT_EQ(install.status, 0) << install.output;
  EXPECT_TRUE(PackageInstalled());
  for (const char* file : kPackageFiles) EXPECT_TRUE(fs::is_regular_file(file)) << file;
  // Run from /usr/bin it is installed: help from /usr/share/ktal, its own
  // directory the per-user one.
  fs::path home = dir_ / "home";
  fs::create_directories(home);
  test::CommandResult usage = RunCommand("echo ' ' | KTAL= XDG_CONFIG_HOME= HOME=" + ShellQuote(home.string()) +
                                         " /usr/bin/ktal -H");
  EXPECT_EQ(usage.status, 0) << usage.output;
  EXPECT_NE(usage.output.find("Assist/HELP path [Def=C:\\usr\\share\\ktal\\]"), std::string::npos)
      << usage.output;
  EXPECT_NE(usage.output.find("\\.config\\ktal\\]"), std::string::npos) << usage.output;

  test::CommandResult remove = Dpkg("-r ktal");
  ASSERT_EQ(remove.status, 0) << remove.output;
  EXPECT_FALSE(PackageInstalled());
  for (const char* file : kPackageFiles) EXPECT_FALSE(fs::exists(file)) << file;
  EXPECT_FALSE(fs::exists("/usr/share/ktal"));
}

}  // namespace
}  // namespace ktal
