// The local console on Linux: the process's terminal (standard input and
// output by default) in raw mode.
//
// Output: the console's byte stream, code page 437 converted to UTF-8, with
// ANSI sequences passed unchanged, buffered until Flush. Input: terminal key
// sequences decoded into DOS key events (KeyDecoder), a lone Escape taken as
// Escape after a short wait measured on the Clock; xterm mouse reports when
// mouse reporting is on.
//
// Raw mode turns off signal characters and flow control (ISIG, IXON), since
// Ctrl-C, Ctrl-S and Ctrl-Z are keys of the key code set (PgDn, Left, End).
// The terminal is put back as it was on every way out: Restore or the
// destructor, exit(), and the fatal and terminating signals (SIGINT, SIGQUIT,
// SIGABRT, SIGSEGV, SIGTERM, SIGHUP), after which the signal takes its
// normal course.
//
// When standard input is not a terminal (a pipe or a file) its bytes are read
// as they come, a line feed reading as Enter, and when it ends InputEnded()
// becomes true. When standard output is not a terminal the converted stream
// is written to it all the same.
#pragma once
#include <termios.h>

#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/key_decoder.h"
#include "platform/terminal.h"

namespace ktal {

class TtyTerminal : public LocalTerminal {
 public:
  TtyTerminal(Clock& clock, int in_fd = 0, int out_fd = 1);
  ~TtyTerminal() override;
  TtyTerminal(const TtyTerminal&) = delete;
  TtyTerminal& operator=(const TtyTerminal&) = delete;

  // Puts an input terminal into raw mode and installs the restore guard.
  // Returns false (with errno set) when the terminal cannot be set up.
  bool Start();
  // Leaves raw mode, turns mouse reporting off and resets colours; safe to
  // call more than once.
  void Restore();

  void Write(const uint8_t* bytes, size_t count) override;
  void Flush() override;
  bool KeyWaiting() override;
  int ReadKey() override;
  void EnableMouse(bool on) override;
  MouseState Mouse() override;
  int InputFd() override { return input_ended_ ? -1 : in_fd_; }
  int PendingKeyHundredths() override;
  bool Interactive() override { return out_is_tty_; }
  bool InputEnded() override { return input_ended_ && !decoder_->HasKey(); }
  void Suspend() override;
  void Resume() override;

  // How long a lone Escape waits for the rest of a sequence (hundredths).
  static constexpr int kEscapeWait = 5;

 private:
  void ReadAvailable();
  void DecodePending();
  int32_t ElapsedSince(int32_t start);

  Clock& clock_;
  int in_fd_, out_fd_;
  bool in_is_tty_, out_is_tty_;
  bool started_ = false;
  bool raw_ = false;
  bool mouse_on_ = false;
  bool mouse_before_suspend_ = false;
  bool input_ended_ = false;
  struct termios saved_ {};
  std::unique_ptr<KeyDecoder> decoder_;
  int32_t partial_since_ = -1;  // when an incomplete sequence was first seen
  TerminalStreamEncoder encoder_;
  std::string out_;
};

}  // namespace ktal
