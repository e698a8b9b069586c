// The real terminal on a pseudo-terminal: raw mode, conversion, keys, mouse,
// and that it is put back on every way out.
#include "platform/tty_terminal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "support/pty.h"

namespace ktal {
namespace {

using test::PtyPair;

// Reads the terminal settings of fd; if tcgetattr fails, the struct stays zeroed.
struct termios Attr(int fd) {
  struct termios t {};
  tcgetattr(fd, &t);
  return t;
}

TEST(TtyTerminal, RawModeWithoutSignalsAndFlowControlAndBack) {
  PtyPair pty;
  FakeClock clock;
  struct termios before = Attr(pty.slave());
  // A fresh pty starts in canonical mode, so the later comparison shows both the change and its
  // undoing.
  ASSERT_TRUE(before.c_lflag & ICANON);
  {
    TtyTerminal term(clock, pty.slave(), pty.slave());
    ASSERT_TRUE(term.Start());
    struct termios raw = Attr(pty.slave());
    EXPECT_FALSE(raw.c_lflag & ISIG);   // Ctrl-C is PgDn, Ctrl-Z is End
    EXPECT_FALSE(raw.c_iflag & IXON);   // Ctrl-S is Left
    EXPECT_FALSE(raw.c_lflag & ICANON);
    EXPECT_FALSE(raw.c_lflag & ECHO);
    EXPECT_FALSE(raw.c_oflag & OPOST);
    EXPECT_FALSE(raw.c_iflag & ICRNL);
    EXPECT_TRUE(term.Interactive());
  }  // the destructor restores
  struct termios after = Attr(pty.slave());
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
}

TEST(TtyTerminal, OutputIsUtf8AfterFlush) {
  PtyPair pty;
  FakeClock clock;
  TtyTerminal term(clock, pty.slave(), pty.slave());
  ASSERT_TRUE(term.Start());
  const std::string bytes = "\x1B[0;33;44;1m\xDA\xC4\xBF ok\r\n";
  term.Write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  // Write only buffers; nothing reaches the pty before Flush.
  EXPECT_EQ(pty.Read(100), "");  // buffered until the flush
  term.Flush();
  // Escape sequences pass through unchanged, while the code page 437 box bytes come out as UTF-8.
  EXPECT_EQ(pty.Read(), "\x1B[0;33;44;1m┌─┐ ok\r\n");
}

TEST(TtyTerminal, KeysAreDecoded) {
  PtyPair pty;
  FakeClock clock;
  TtyTerminal term(clock, pty.slave(), pty.slave());
  ASSERT_TRUE(term.Start());
  // Sends a letter, an up-arrow sequence, Ctrl-C, 0x7F and a carriage return in one burst.
  pty.Send("a\x1B[A\x03\x7F\r");
  std::vector<int> keys;
  // Polls up to 100 times, 1 ms apart, until six key values have come; the arrow alone yields two
  // of them, 0 then 72.
  for (int i = 0; i < 100 && keys.size() < 6; ++i) {
    int k = term.ReadKey();
    if (k >= 0) keys.push_back(k);
    usleep(1000);
  }
  // Ctrl-C arrives as 3 because signals are off, 0x7F becomes 8, and CR is 13.
  EXPECT_EQ(keys, (std::vector<int>{'a', 0, 72, 3, 8, 13}));
}

TEST(TtyTerminal, LoneEscapeAfterTheWait) {
  PtyPair pty;
  FakeClock clock;
  TtyTerminal term(clock, pty.slave(), pty.slave());
  ASSERT_TRUE(term.Start());
  pty.Send("\x1B");
  // Real time passes, but the wait is measured on the fake clock, so the escape is still held.
  usleep(20000);
  EXPECT_FALSE(term.KeyWaiting());
  // One tick short of kEscapeWait the escape is still held; at exactly kEscapeWait it becomes the
  // Escape key, 27.
  clock.Advance(TtyTerminal::kEscapeWait - 1);
  EXPECT_FALSE(term.KeyWaiting());
  clock.Advance(1);
  EXPECT_TRUE(term.KeyWaiting());
  EXPECT_EQ(term.ReadKey(), 27);
}

TEST(TtyTerminal, EraseCharacterComesFromTermios) {
  PtyPair pty;
  struct termios t = Attr(pty.slave());
  // Sets the erase character to 0x08 before Start, so the terminal must take it from the settings.
  t.c_cc[VERASE] = 0x08;
  tcsetattr(pty.slave(), TCSANOW, &t);
  FakeClock clock;
  TtyTerminal term(clock, pty.slave(), pty.slave());
  ASSERT_TRUE(term.Start());
  pty.Send("\x08");
  int k = -1;
  for (int i = 0; i < 100 && k < 0; ++i, usleep(1000)) k = term.ReadKey();
  EXPECT_EQ(k, 8);
}

TEST(TtyTerminal, MouseReportingOnAndOff) {
  PtyPair pty;
  FakeClock clock;
  TtyTerminal term(clock, pty.slave(), pty.slave());
  ASSERT_TRUE(term.Start());
  term.EnableMouse(true);
  // Enabling writes the three mode sets, and disabling writes their resets in reverse order.
  EXPECT_EQ(pty.Read(), "\x1B[?1000h\x1B[?1002h\x1B[?1006h");
  pty.Send("\x1B[<0;10;5M");
  usleep(20000);
  MouseState m = term.Mouse();
  // Button code 0 comes back as buttons value 1, and the report gives the column before the row.
  EXPECT_EQ(m.buttons, 1);
  EXPECT_EQ(m.row, 5);
  EXPECT_EQ(m.col, 10);
  EXPECT_FALSE(term.KeyWaiting());  // a report is no key
  term.EnableMouse(false);
  EXPECT_EQ(pty.Read(), "\x1B[?1006l\x1B[?1002l\x1B[?1000l");
}

TEST(TtyTerminal, RestoreTurnsMouseAndColoursOff) {
  PtyPair pty;
  FakeClock clock;
  TtyTerminal term(clock, pty.slave(), pty.slave());
  ASSERT_TRUE(term.Start());
  term.EnableMouse(true);
  pty.Read();
  term.Restore();
  EXPECT_EQ(pty.Read(), "\x1B[?1006l\x1B[?1002l\x1B[?1000l\x1B[0m");
  term.Restore();  // a second time does nothing
  EXPECT_EQ(pty.Read(100), "");
}

// A child process sets the terminal up and dies in the given way; the
// terminal must be back as it was.
class TtyRestoreOnExit : public ::testing::TestWithParam<int> {};

TEST_P(TtyRestoreOnExit, TerminalIsRestored) {
  PtyPair pty;
  struct termios before = Attr(pty.slave());
  int how = GetParam();
  // Flushes stdout before fork so buffered test output is not written a second time by the child.
  fflush(stdout);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    struct rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);  // SIGQUIT, SIGABRT and SIGSEGV leave no core file
    FakeClock clock;
    TtyTerminal term(clock, pty.slave(), pty.slave());
    // Exit codes 90 and 91 mark a failed Start or a raise that returned; both differ from the 7
    // and the signals checked below.
    if (!term.Start()) _exit(90);
    term.EnableMouse(true);
    const char msg[] = "bye";
    term.Write(reinterpret_cast<const uint8_t*>(msg), 3);
    if (how == 0) exit(7);  // exit() runs no destructors
    // For a signal parameter, the child raises it against itself while mouse reporting is on and
    // output is pending.
    raise(how);
    _exit(91);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (how == 0) {
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
  } else {
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), how);  // the signal still takes its course
  }
  struct termios after = Attr(pty.slave());
  // Only local and input modes are compared here.
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  std::string out = pty.Read();
  EXPECT_NE(out.find("\x1B[?1000l"), std::string::npos) << "mouse off";
  EXPECT_NE(out.find("\x1B[0m"), std::string::npos) << "colours off";
  if (how == 0) {
    EXPECT_NE(out.find("bye"), std::string::npos) << "pending output flushed";
  }
}

// 0 stands for a plain exit(7); the other values are signals after which the terminal must still
// be restored.
INSTANTIATE_TEST_SUITE_P(Ways, TtyRestoreOnExit,
                         ::testing::Values(0, SIGINT, SIGQUIT, SIGABRT, SIGSEGV, SIGTERM, SIGHUP));

TEST(TtyTerminal, PlainStreamsWhenNotATerminal) {
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  FakeClock clock;
  {
    TtyTerminal term(clock, in[0], out[1]);
    ASSERT_TRUE(term.Start());
    // Pipes are not terminals, so Start succeeds without raw mode and the terminal reports itself
    // not interactive.
    EXPECT_FALSE(term.Interactive());
    ASSERT_EQ(write(in[1], "y\n\x1B[B", 5), 5);
    // Closing the write end lets ReadKey report end of input once the bytes are drained.
    close(in[1]);
    std::vector<int> keys;
    // Reads until ReadKey gives a negative value. The escape sequence decodes to 0, 80 without the
    // fake clock being advanced.
    for (int k; (k = term.ReadKey()) >= 0;) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<int>{'y', 13, 0, 80}));  // a line feed is Enter
    EXPECT_TRUE(term.InputEnded());
    const std::string text = "\xB3x\r\n";
    term.Write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    term.Flush();
  }
  char buf[64];
  // The terminal's destructor has run, so the converted output is read back from the pipe.
  ssize_t n = read(out[0], buf, sizeof buf);
  EXPECT_EQ(std::string(buf, n > 0 ? n : 0), "│x\r\n");
  close(in[0]);
  close(out[0]);
  close(out[1]);
}

TEST(SystemClock, TellsTimeAndSleeps) {
  SystemClock clock;
  int64_t now = clock.NowSeconds();
  EXPECT_GT(now, 1'600'000'000);
  int32_t h = clock.HundredthsOfDay();
  EXPECT_GE(h, 0);
  // A day has 24 × 60 × 60 × 100 = 8,640,000 hundredths, so the value must stay below that.
  EXPECT_LT(h, 8'640'000);
  auto start = std::chrono::steady_clock::now();
  clock.SleepHundredths(3);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  // Three hundredths is 30 ms; one millisecond of slack covers rounding.
  EXPECT_GE(ms, 29);
}

}  // namespace
}  // namespace ktal
