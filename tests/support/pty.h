// Pseudo-terminals for tests: a pair whose slave side stands in for a real
// terminal (or a caller's line), and a process run on one, the way a person
// or a remote caller meets the program.
//
//   PtyProcess p({KTAL_BINARY_DIR "/ktal", "-K"});
//   ASSERT_TRUE(p.WaitForText("Main Menu"));
//   p.Send("Q");
//   EXPECT_EQ(p.WaitExit(), 0);
#pragma once
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "screen.h"

namespace ktal::test {

// A master/slave pseudo-terminal pair, 80 columns by 25 rows.
class PtyPair {
 public:
  PtyPair();
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  int master() const { return master_; }
  int slave() const { return slave_; }
  // Closes the slave side in this process (after handing it to a child).
  void CloseSlave();
  // Closes the master side: the slave sees a hang-up.
  void CloseMaster();

  // Writes to the master: what the slave side reads as typed.
  void Send(std::string_view bytes);
  // Reads what has arrived on the master within `timeout_ms`: returns as soon
  // as nothing more comes for `quiet_ms`.
  std::string Read(int timeout_ms = 1000, int quiet_ms = 50);

 private:
  int master_ = -1, slave_ = -1;
};

// A program run on the slave side of a pty as its controlling terminal (its
// standard input, output and error), with the master side in the test.
class PtyProcess {
 public:
  // `argv[0]` is the program path. `env` entries (NAME=value) are added to
  // the test's environment. `keep_fds` are inherited by the child as they are.
  explicit PtyProcess(std::vector<std::string> argv, std::vector<std::string> env = {},
                      std::vector<int> keep_fds = {});
  ~PtyProcess();
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  // Types bytes as the local operator.
  void Send(std::string_view keys) { pty_.Send(keys); }
  // Reads what the program wrote so far (waiting up to `timeout_ms` for the
  // first bytes) into the screen and the raw output.
  void Pump(int timeout_ms = 100);
  // Pumps until `text` shows on the screen; false after `timeout_ms`.
  bool WaitForText(std::string_view text, int timeout_ms = 5000);
  // Pumps until the raw output contains `bytes`; false after `timeout_ms`.
  bool WaitForOutput(std::string_view bytes, int timeout_ms = 5000);
  // Waits for the program to end; its exit code, 128 + signal for a signal,
  // or -1 when it is still running after `timeout_ms` (it is then killed).
  int WaitExit(int timeout_ms = 10000);
  bool Running();

  // What the program shows (its UTF-8 output rendered at 80x25).
  const Screen& screen() const { return screen_; }
  // Every byte it wrote.
  const std::string& output() const { return output_; }
  pid_t pid() const { return pid_; }

 private:
  PtyPair pty_;
  pid_t pid_ = -1;
  int status_ = -1;
  Screen screen_;
  std::string output_;
};

}  // namespace ktal::test
