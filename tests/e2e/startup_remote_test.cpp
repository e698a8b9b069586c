// A remote session through the real program: the caller's line is one end of
// a socket pair handed to kTal as COM1 (COMPORT 1 fd:N), the test holds the
// other end; the local console is a pseudo-terminal.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "fixtures/sample_host.h"
#include "support/pty.h"

namespace ktal {
namespace {

namespace fs = std::filesystem;

class RemoteE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("ktal-e2e-remote-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    std::string error;
    ASSERT_TRUE(fixtures::WriteSampleHost(dir_.string(), &error)) << error;
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
    std::string line = "COMPORT 1 fd:" + std::to_string(fds_[1]) + "\r\n";
    FILE* f = fopen((dir_ / "KTAL" / "kTal.CFG").c_str(), "ab");
    fputs(line.c_str(), f);
    fclose(f);
  }
  void TearDown() override {
    if (fds_[0] >= 0) close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
    fs::remove_all(dir_);
  }

  std::unique_ptr<test::PtyProcess> Start(std::vector<std::string> options) {
    std::vector<std::string> argv = {std::string(KTAL_BINARY_DIR) + "/ktal", "-C" + (dir_ / "KTAL").string()};
    argv.insert(argv.end(), options.begin(), options.end());
    auto p = std::make_unique<test::PtyProcess>(argv, std::vector<std::string>{"KTAL="},
                                                std::vector<int>{fds_[1]});
    close(fds_[1]);  // the program holds the line now
    fds_[1] = -1;
    return p;
  }
  // Reads what the caller receives until `text` has arrived (the bytes
  // received so far are kept in received_); false after `timeout_ms`.
  bool CallerWaitFor(const std::string& text, test::PtyProcess& p, int timeout_ms = 8000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (received_.find(text, scan_from_) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end) return false;
      p.Pump(1);  // keep the local console flowing
      pollfd pfd{fds_[0], POLLIN, 0};
      if (poll(&pfd, 1, 20) > 0) {
        char buf[4096];
        ssize_t n = read(fds_[0], buf, sizeof buf);
        if (n <= 0) return false;
        received_.append(buf, static_cast<size_t>(n));
      }
    }
    scan_from_ = received_.find(text, scan_from_) + text.size();
    return true;
  }
  void CallerSend(const std::string& bytes) { ASSERT_EQ(write(fds_[0], bytes.data(), bytes.size()), (ssize_t)bytes.size()); }

  fs::path dir_;
  int fds_[2] = {-1, -1};
  std::string received_;
  size_t scan_from_ = 0;
};

TEST_F(RemoteE2E, ExactStreamAndTheCallersCursorKeys) {
  auto p = Start({"-P0", "-Wsecret"});
  // The password prompt is the first thing on the line, CR before every LF.
  ASSERT_TRUE(CallerWaitFor("\r\n\r\nkTal Remote Password: ", *p));
  EXPECT_EQ(received_, "\r\n\r\nkTal Remote Password: ");
  CallerSend("Secret\r");
  ASSERT_TRUE(CallerWaitFor("<enter> for Main Menu", *p));
  EXPECT_EQ(received_.substr(0, 40), std::string("\r\n\r\nkTal Remote Password: ******\x1b[0;37;40m", 40));
  // The title bar in its colours: cyan on blue, bright.
  EXPECT_NE(received_.find("\x1b[1;1H\x1b[0;36;44;1m" + std::string(79, ' ') +
                           "\x1b[1;30HVorn System Manager\x1b[1;2H\x1b[0;37;44;1mParameters\x1b[1;69HkTal v1.74\r\n"),
            std::string::npos);
  CallerSend("\r");
  ASSERT_TRUE(CallerWaitFor("Display program options, paths, and default values", *p));
  // ESC [ A from the caller is Up: from the first item the bar wraps to the last.
  CallerSend("\x1b[A");
  ASSERT_TRUE(CallerWaitFor("\x1b[17;45H\x1b[0;37;44;1m ?)Help ", *p));
  ASSERT_TRUE(CallerWaitFor("Get additional help about this program", *p));
  CallerSend("\x1b[B");  // and Down back to the first
  ASSERT_TRUE(CallerWaitFor("\x1b[7;11H\x1b[0;37;44;1m P)arameters Screen ", *p));
  CallerSend("q");
  ASSERT_TRUE(CallerWaitFor("kTal * 1.74 * Jan 27 1992\r\n", *p));
  EXPECT_EQ(p->WaitExit(), 0);
  // A remote session ends with the version line alone.
  EXPECT_EQ(received_.find("Subspace travesty"), std::string::npos);
}

TEST_F(RemoteE2E, ThreeBadPasswordsEndTheSession) {
  auto p = Start({"-P0", "-WSecret"});
  for (const char* guess : {"one\r", "two\r", "three\r"}) {
    ASSERT_TRUE(CallerWaitFor("Remote Password: ", *p));
    CallerSend(guess);
    ASSERT_TRUE(CallerWaitFor("\r\n==[ BAD PASSWORD: Session Ended ]==\a\r\n", *p));
  }
  EXPECT_EQ(p->WaitExit(), 0);
  EXPECT_EQ(received_.find("Vorn System Manager"), std::string::npos);
}

TEST_F(RemoteE2E, ClosingTheLineIsCarrierLoss) {
  auto p = Start({"-P0"});
  ASSERT_TRUE(CallerWaitFor("<enter> for Main Menu", *p));
  close(fds_[0]);
  fds_[0] = -1;
  ASSERT_TRUE(p->WaitForText("==[ CARRIER LOST: Session Ended ]=="));
  EXPECT_EQ(p->WaitExit(), 0);
}

TEST_F(RemoteE2E, DeadlineGivesTheTimeLimitAfterTheWarning) {
  auto p = Start({"-P0", "-R0"});
  ASSERT_TRUE(CallerWaitFor("2 Min\a", *p));
  ASSERT_TRUE(CallerWaitFor("\r\n\r\n==[ TIME LIMIT REACHED: Session Ended ]==\a\r\n", *p));
  EXPECT_EQ(p->WaitExit(), 0);
  EXPECT_TRUE(p->screen().Contains("==[ TIME LIMIT REACHED: Session Ended ]=="));
}

}  // namespace
}  // namespace ktal
