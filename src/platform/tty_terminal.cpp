/*
 * Drives the Linux console. Start saves the termios settings, enters raw mode and fills a
 * file-wide Guard, through which an atexit hook and six signal handlers put the terminal back;
 * Restore undoes the same and disarms the Guard. Output is encoded into a buffer that Flush writes
 * out. Input is drained without blocking into a KeyDecoder, and an incomplete sequence is timed on
 * the Clock. Suspend and Resume wrap a child program in Restore and Start and keep the mouse
 * reporting state.
 */
#include "platform/tty_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace ktal {
namespace {

constexpr char kMouseOn[] = "\033[?1000h\033[?1002h\033[?1006h";
constexpr char kMouseOff[] = "\033[?1006l\033[?1002l\033[?1000l";
constexpr char kColoursOff[] = "\033[0m";
constexpr int kGuardedSignals[] = {SIGINT, SIGQUIT, SIGABRT, SIGSEGV, SIGTERM, SIGHUP};
constexpr int kHundredthsPerDay = 8'640'000;

// What must be put back when the process leaves without running destructors
// (a signal, or exit()). Process-wide by nature: a signal handler cannot be
// handed an object. Written only while no guarded signal can need it.
struct Guard {
  TtyTerminal* terminal = nullptr;  // for exit(): flush and restore in full
  volatile sig_atomic_t armed = 0;  // for signals: the async-signal-safe part
  int in_fd = -1, out_fd = -1;
  bool raw = false;
  struct termios saved {};
  volatile sig_atomic_t mouse = 0;
  bool handlers_installed = false;
  struct sigaction old_actions[sizeof kGuardedSignals / sizeof kGuardedSignals[0]];
  bool atexit_registered = false;
};
Guard guard;

// Interrupted writes are retried. A full non-blocking descriptor gets up to 100 ms to drain before
// the next try, and any other error drops the rest.
void WriteAll(int fd, const char* data, size_t len) {
  while (len > 0) {
    ssize_t n = ::write(fd, data, len);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        struct pollfd p = {fd, POLLOUT, 0};
        ::poll(&p, 1, 100);
        continue;
      }
      return;
    }
    data += n;
    len -= static_cast<size_t>(n);
  }
}

// Async-signal-safe: only write() and tcsetattr().
void RestoreFromGuard() {
  if (!guard.armed) return;
  // Armed is cleared before the restore, so a second guarded signal arriving meanwhile finds
  // nothing armed and returns at once.
  guard.armed = 0;
  if (guard.mouse) WriteAll(guard.out_fd, kMouseOff, sizeof kMouseOff - 1);
  WriteAll(guard.out_fd, kColoursOff, sizeof kColoursOff - 1);
  if (guard.raw) ::tcsetattr(guard.in_fd, TCSANOW, &guard.saved);
}

// The handler re-raises the signal under its default action, so the signal ends the process as it
// would have without kTal.
void OnFatalSignal(int sig) {
  RestoreFromGuard();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void OnExit() {
  // The exit() path uses the full Restore, which also writes out buffered output.
  if (guard.terminal) guard.terminal->Restore();
}

void InstallSignalHandlers() {
  if (guard.handlers_installed) return;
  struct sigaction sa {};
  sa.sa_handler = OnFatalSignal;
  sigemptyset(&sa.sa_mask);
  for (size_t i = 0; i < std::size(kGuardedSignals); ++i) {
    ::sigaction(kGuardedSignals[i], &sa, &guard.old_actions[i]);
  }
  guard.handlers_installed = true;
}

void RemoveSignalHandlers() {
  if (!guard.handlers_installed) return;
  for (size_t i = 0; i < std::size(kGuardedSignals); ++i) {
    ::sigaction(kGuardedSignals[i], &guard.old_actions[i], nullptr);
  }
  guard.handlers_installed = false;
}

}  // namespace

TtyTerminal::TtyTerminal(Clock& clock, int in_fd, int out_fd)
    : clock_(clock),
      in_fd_(in_fd),
      out_fd_(out_fd),
      in_is_tty_(::isatty(in_fd) == 1),
      out_is_tty_(::isatty(out_fd) == 1) {
  uint8_t erase = 0x7F;
  struct termios t;
  // DEL is the erase key unless the input terminal defines another one. The decoder is also told
  // whether it reads a plain stream.
  if (in_is_tty_ && ::tcgetattr(in_fd_, &t) == 0 && t.c_cc[VERASE] != _POSIX_VDISABLE) {
    erase = t.c_cc[VERASE];
  }
  decoder_ = std::make_unique<KeyDecoder>(erase, !in_is_tty_);
}

TtyTerminal::~TtyTerminal() { Restore(); }

bool TtyTerminal::Start() {
  if (started_) return true;
  guard.terminal = this;
  guard.in_fd = in_fd_;
  guard.out_fd = out_fd_;
  guard.raw = false;
  guard.mouse = 0;
  // An atexit hook cannot be removed, so it is registered once and finds the current terminal
  // through guard.terminal.
  if (!guard.atexit_registered) {
    std::atexit(OnExit);
    guard.atexit_registered = true;
  }
  if (in_is_tty_) {
    if (::tcgetattr(in_fd_, &saved_) != 0) return false;
    struct termios raw = saved_;
    raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    raw.c_oflag &= ~OPOST;
    raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    guard.saved = saved_;
    guard.raw = true;
    if (::tcsetattr(in_fd_, TCSANOW, &raw) != 0) {
      guard.raw = false;
      return false;
    }
    raw_ = true;
  }
  // Armed is set only once raw mode is in place. A failure above returns with nothing armed and
  // with started_ still false.
  guard.armed = 1;
  InstallSignalHandlers();
  started_ = true;
  return true;
}

void TtyTerminal::Restore() {
  // Only the terminal the Guard points at disarms it and removes the handlers.
  if (guard.terminal == this) {
    guard.armed = 0;
    guard.terminal = nullptr;
    RemoveSignalHandlers();
  }
  if (!started_) {
    Flush();
    return;
  }
  if (mouse_on_) EnableMouse(false);
  if (out_is_tty_) out_ += kColoursOff;
  Flush();
  if (raw_) ::tcsetattr(in_fd_, TCSANOW, &saved_);
  raw_ = false;
  started_ = false;
}

void TtyTerminal::Suspend() {
  mouse_before_suspend_ = mouse_on_;
  Restore();
}

void TtyTerminal::Resume() {
  Start();
  // Restore cleared mouse_on_, so this call sends kMouseOn again instead of returning early.
  if (mouse_before_suspend_) EnableMouse(true);
}

void TtyTerminal::Write(const uint8_t* bytes, size_t count) { encoder_.Encode(bytes, count, out_); }

void TtyTerminal::Flush() {
  if (out_.empty()) return;
  WriteAll(out_fd_, out_.data(), out_.size());
  out_.clear();
}

void TtyTerminal::EnableMouse(bool on) {
  if (!in_is_tty_ || !out_is_tty_ || on == mouse_on_) return;
  out_ += on ? kMouseOn : kMouseOff;
  mouse_on_ = on;
  if (guard.terminal == this) guard.mouse = on;
  Flush();
}

MouseState TtyTerminal::Mouse() {
  ReadAvailable();
  DecodePending();
  return decoder_->mouse();
}

void TtyTerminal::ReadAvailable() {
  if (input_ended_) return;
  uint8_t buf[4096];
  for (;;) {
    struct pollfd p = {in_fd_, POLLIN, 0};
    int ready = ::poll(&p, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return;
    // POLLHUP or POLLERR without data still lead to a read, and its 0 or error marks the input as
    // ended.
    if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) return;
    ssize_t n = ::read(in_fd_, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      input_ended_ = true;  // end of the stream, or the terminal hung up
      return;
    }
    decoder_->Push(buf, static_cast<size_t>(n));
    // A short read is taken as the end of what is available. A full buffer asks poll again.
    if (n < static_cast<ssize_t>(sizeof buf)) return;
  }
}

int32_t TtyTerminal::ElapsedSince(int32_t start) {
  // Adding a day keeps a span across midnight positive: started at 8639990 and read at 5, it gives
  // 15.
  return (clock_.HundredthsOfDay() - start + kHundredthsPerDay) % kHundredthsPerDay;
}

void TtyTerminal::DecodePending() {
  bool partial = decoder_->Decode(input_ended_);
  // A false result means no incomplete sequence is held. The first true result stamps the time. A
  // sequence still incomplete after kEscapeWait hundredths is decoded as final, so its bytes come
  // out as keys.
  if (!partial) {
    partial_since_ = -1;
  } else if (partial_since_ < 0) {
    partial_since_ = clock_.HundredthsOfDay();
  } else if (ElapsedSince(partial_since_) >= kEscapeWait) {
    decoder_->Decode(true);  // nothing more came: a lone Escape is Escape
    partial_since_ = -1;
  }
}

int TtyTerminal::PendingKeyHundredths() {
  if (partial_since_ < 0) return -1;
  // A sequence first seen 3 hundredths ago leaves 2. An overdue one gives 0, never a negative
  // wait.
  int32_t left = kEscapeWait - ElapsedSince(partial_since_);
  return left > 0 ? left : 0;
}

bool TtyTerminal::KeyWaiting() {
  if (decoder_->HasKey()) return true;
  ReadAvailable();
  DecodePending();
  return decoder_->HasKey();
}

int TtyTerminal::ReadKey() {
  if (!KeyWaiting()) return -1;
  return decoder_->NextKey();
}

}  // namespace ktal
