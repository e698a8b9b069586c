// A remote session over a real line (a socket pair whose other end is the
// caller): the caller receives the exact stream and its keys arrive.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "console/console.h"
#include "platform/line_port.h"
#include "support/memory_terminal.h"
#include "support/test_console.h"
#include "support/screen.h"

namespace ktal {
namespace {

// One end of a Unix socket pair becomes the serial port, named fd: plus its descriptor, and the
// other end plays the caller. The FOSSIL driver runs with local and remote input and output all
// on.
class RemoteLine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
    port_ = MakeSerialPort(1, "fd:" + std::to_string(fds_[0]));
    ASSERT_TRUE(port_->Init());
    con_.port = port_.get();
    con_.mode = kDrvFossil | kLocI | kLocO | kRemI | kRemO;
  }
  void TearDown() override {
    // The port is reset before the descriptor it uses is closed. fds_[1] is -1 once a test has
    // hung up.
    port_.reset();
    close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
  }
  std::string CallerReads() {
    std::string got;
    char buf[4096];
    for (;;) {
      // Non-blocking reads drain whatever is waiting and stop at the first empty or failed read.
      ssize_t n = recv(fds_[1], buf, sizeof buf, MSG_DONTWAIT);
      if (n <= 0) break;
      got.append(buf, n);
    }
    return got;
  }
  void CallerTypes(const std::string& bytes) {
    ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  int fds_[2] = {-1, -1};
  std::unique_ptr<SerialPort> port_;
  FakeClock clock_;
  test::MemoryTerminal term_{&clock_};
  // Declared after term_ and clock_, which it is built from, so they are constructed first.
  Console con_{term_, clock_};
};

TEST_F(RemoteLine, CallerReceivesTheExactStream) {
  ConClear(con_);
  ConColor(con_, 14, 1);
  ConGoto(con_, 2, 3);
  ConPuts(con_, "\xDA\xC4\xBF Hi\n\tx");
  ConClearEol(con_);
  ConFlush(con_);
  // The \n goes out as \r\n, and the tab at column 0 of the next row goes out as eight spaces.
  const std::string expected =
      "\f\033[2J\033[1;1H\033[1;1H\033[0;33;44;1m\033[2;3H\xDA\xC4\xBF Hi\r\n        x\033[K";
  std::string got = CallerReads();
  EXPECT_EQ(got, expected);
  // The same stream, converted, on the local terminal.
  EXPECT_EQ(term_.output(), expected);
  test::Screen caller;
  caller.FeedCp437(got);
  EXPECT_EQ(caller.Text(2, 3, 6), "┌─┐ Hi");
  EXPECT_EQ(caller.Foreground(2, 3), 14);
  EXPECT_EQ(caller.Row(3), "        x");
}

TEST_F(RemoteLine, CallersCursorKeysArriveAsTheKeyCodeSet) {
  // Arrow sequences and DEL arrive as the key codes for up, left and backspace.
  CallerTypes("\x1B[A\x1B[Dq\x7F");
  EXPECT_EQ(KeyGet(con_), key::kUp);
  EXPECT_EQ(KeyGet(con_), key::kLeft);
  EXPECT_EQ(KeyGet(con_), 'q');
  EXPECT_EQ(KeyGet(con_), key::kBackspace);
}

TEST_F(RemoteLine, HangingUpEndsTheWatchedSession) {
  con_.watch_armed = true;
  // Closing the caller's end is the hang-up; reading and writing both then unwind with
  // kCarrierLost.
  close(fds_[1]);
  fds_[1] = -1;
  EXPECT_EQ(test::SessionEndOf([&] { KeyGet(con_); }), kCarrierLost);
  EXPECT_EQ(test::SessionEndOf([&] { ConPutc(con_, 'x'); }), kCarrierLost);
  // Once disarmed, the closing message goes out without unwinding again.
  con_.watch_armed = false;
  con_.mode |= kLocI | kLocO;
  ConPuts(con_, "\n\n==[ CARRIER LOST: Session Ended ]==\a\n");
  ConFlush(con_);
  EXPECT_NE(term_.output().find("CARRIER LOST"), std::string::npos);
}

}  // namespace
}  // namespace ktal
