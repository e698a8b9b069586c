/*
 * Implements SerialPort over a tty opened by path or over descriptors inherited from the host. The
 * factories only record the path or descriptors. Init opens or adopts the line, makes a tty raw
 * and checks whether modem lines answer. Send collects bytes in out_, and WriteOut writes them
 * when the buffer fills or on Flush. Receive hands out one byte at a time from in_, which
 * FillInput refills with at most one non-blocking read. Any write, read or poll failure sets
 * hung_up_, which ends writing and reading and, where there are no modem lines, clears carrier in
 * Status.
 */
#include "platform/line_port.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace ktal {
namespace {

constexpr size_t kOutputLimit = 4096;  // flush when this much is waiting

// Speeds outside the table map to B0, which IsPortSpeed and SetSpeed treat as unsupported.
speed_t SpeedCode(unsigned baud) {
  switch (baud) {
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    default: return B0;
  }
}

bool IsSocket(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

bool IsPortSpeed(unsigned baud) { return SpeedCode(baud) != B0; }

// COM1 gives "/dev/ttyS0".
std::string DefaultPortDevice(int com) { return "/dev/ttyS" + std::to_string(com - 1); }

std::unique_ptr<SerialPort> MakeSerialPort(int com, const std::string& device) {
  if (device.empty()) return LinePort::Device(DefaultPortDevice(com));
  if (device == "stdio") return LinePort::Descriptors(0, 1, "stdio");
  if (device.rfind("fd:", 0) == 0) {
    const std::string digits = device.substr(3);
    // At most six digits, so atoi cannot overflow. For example, "fd:5" uses descriptor 5 for both
    // directions, while "fd:", "fd:-1" or "fd:5x" return null.
    if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos) {
      return nullptr;
    }
    int fd = std::atoi(digits.c_str());
    return LinePort::Descriptors(fd, fd, device);
  }
  return LinePort::Device(device);
}

std::unique_ptr<LinePort> LinePort::Device(std::string path) {
  return std::unique_ptr<LinePort>(new LinePort(path, path, -1, -1));
}

std::unique_ptr<LinePort> LinePort::Descriptors(int in_fd, int out_fd, std::string name) {
  return std::unique_ptr<LinePort>(new LinePort(std::move(name), "", in_fd, out_fd));
}

LinePort::LinePort(std::string name, std::string path, int in_fd, int out_fd)
    : name_(std::move(name)), path_(std::move(path)), in_fd_(in_fd), out_fd_(out_fd) {}

LinePort::~LinePort() { Deinit(); }

bool LinePort::Init() {
  if (open_) return true;
  if (!path_.empty()) {
    // O_NONBLOCK keeps the open itself from blocking on the line. It is cleared right after so
    // that writes can wait.
    int fd = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    // Reads are polled; writes may wait for the line.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    in_fd_ = out_fd_ = fd;
  } else if (::fcntl(in_fd_, F_GETFD) < 0 || ::fcntl(out_fd_, F_GETFD) < 0) {
    return false;  // nothing inherited under that number
  } else {
    // An inherited line is the caller's: a DOS command run from a screen must
    // not keep it open after kTal ends.
    for (int fd : {in_fd_, out_fd_}) {
      // Standard input, output and error are left as they are.
      if (fd > 2) ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
    }
  }
  ::signal(SIGPIPE, SIG_IGN);
  if (::isatty(in_fd_)) {
    MakeRaw(in_fd_);
    int lines;
    // A successful TIOCMGET makes Status read DCD and RI instead of inferring carrier from a
    // hang-up.
    modem_lines_ = ::ioctl(in_fd_, TIOCMGET, &lines) == 0;
  }
  open_ = true;
  hung_up_ = false;
  return true;
}

void LinePort::MakeRaw(int fd) {
  // saved_ is kept so Deinit can restore it. raw_set_ is set only when the change took effect, so
  // nothing is restored otherwise.
  if (::tcgetattr(fd, &saved_) != 0) return;
  struct termios raw = saved_;
  cfmakeraw(&raw);
  raw.c_cflag |= CREAD | CLOCAL;  // carrier is read through TIOCMGET, not as a hang-up
  // A read waits for at least one byte, but reads here happen only after poll reports input.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (::tcsetattr(fd, TCSANOW, &raw) == 0) raw_set_ = true;
}

void LinePort::Deinit() {
  if (!open_) return;
  // Pending output is written before the terminal settings are restored.
  Flush();
  if (raw_set_) ::tcsetattr(in_fd_, TCSANOW, &saved_);
  raw_set_ = false;
  // Only a descriptor opened from a path is closed; inherited ones stay open for their owner.
  if (!path_.empty()) {
    ::close(in_fd_);
    in_fd_ = out_fd_ = -1;
  }
  open_ = false;
}

bool LinePort::SetSpeed(unsigned baud) {
  speed_t code = SpeedCode(baud);
  if (code == B0) return false;
  // An accepted speed on a closed port or a non-tty returns true without changing anything.
  if (!open_ || !::isatty(out_fd_)) return true;  // a socket has no line speed
  struct termios t;
  if (::tcgetattr(out_fd_, &t) != 0) return false;
  ::cfsetispeed(&t, code);
  ::cfsetospeed(&t, code);
  // TCSADRAIN lets queued output leave at the old speed first.
  return ::tcsetattr(out_fd_, TCSADRAIN, &t) == 0;
}

void LinePort::Send(uint8_t byte) {
  if (!open_) return;
  out_ += static_cast<char>(byte);
  // The byte that brings the buffer to 4096 triggers the write.
  if (out_.size() >= kOutputLimit) WriteOut();
}

void LinePort::Flush() {
  if (open_) WriteOut();
}

void LinePort::WriteOut() {
  if (out_.empty()) return;
  size_t done = 0;
  bool socket = IsSocket(out_fd_);
  while (done < out_.size() && !hung_up_) {
    // On sockets, send with MSG_NOSIGNAL avoids SIGPIPE for that call as well.
    ssize_t n = socket ? ::send(out_fd_, out_.data() + done, out_.size() - done, MSG_NOSIGNAL)
                       : ::write(out_fd_, out_.data() + done, out_.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      // EAGAIN comes from a non-blocking inherited descriptor. The code waits up to one second for
      // room, then retries unless poll reported a hang-up.
      struct pollfd p = {out_fd_, POLLOUT, 0};
      ::poll(&p, 1, 1000);
      if (p.revents & (POLLHUP | POLLERR)) hung_up_ = true;
    } else {
      hung_up_ = true;  // EPIPE, EIO: the caller is gone
    }
  }
  // Whatever is left unsent after a hang-up is dropped.
  out_.clear();
}

void LinePort::FillInput() {
  // The buffer is refilled only once every buffered byte has been taken. The zero-timeout poll
  // keeps this from blocking.
  if (in_pos_ < in_.size() || hung_up_) return;
  in_.clear();
  in_pos_ = 0;
  struct pollfd p = {in_fd_, POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0) return;
  // POLLHUP and POLLERR still lead to a read, so that its 0 or error result marks the hang-up.
  if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) return;
  char buf[1024];
  ssize_t n = ::read(in_fd_, buf, sizeof buf);
  if (n > 0) {
    in_.assign(buf, static_cast<size_t>(n));
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    hung_up_ = true;  // end of stream, or the terminal side closed (EIO)
  }
}

int LinePort::Receive() {
  if (!open_) return -1;
  FillInput();
  if (in_pos_ >= in_.size()) return -1;
  return static_cast<uint8_t>(in_[in_pos_++]);
}

bool LinePort::PeerGone() {
  if (hung_up_) return true;
  // POLLRDHUP reports a socket peer that has shut down its sending side, and POLLNVAL reports a
  // descriptor that is no longer open.
  struct pollfd p = {in_fd_, POLLIN | POLLRDHUP, 0};
  if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL))) {
    hung_up_ = true;
  }
  return hung_up_;
}

unsigned LinePort::Status() {
  if (!open_) return 0;
  FillInput();
  // FillInput runs first, so bytes that just arrived count as data ready.
  unsigned status = in_pos_ < in_.size() ? unsigned{kPortDataReady} : 0u;
  if (modem_lines_) {
    int lines = 0;
    if (::ioctl(in_fd_, TIOCMGET, &lines) == 0) {
      if (lines & TIOCM_CAR) status |= kPortCarrier;
      if (lines & TIOCM_RNG) status |= kPortRing;
    }
  } else if (!PeerGone()) {
    status |= kPortCarrier;
  }
  return status;
}

}  // namespace ktal
