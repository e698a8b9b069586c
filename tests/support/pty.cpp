/*
 * Runs a program on a pseudo-terminal. PtyPair opens an 80x25 master/slave pair, and PtyProcess
 * forks a child that takes the slave as its terminal while the parent keeps only the master. Pump
 * reads the master into both the raw output and a Screen. The Wait methods pump in short slices
 * until their condition holds or a steady-clock deadline passes. Running reaps the child without
 * blocking and keeps its status for WaitExit to decode.
 */
#include "pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace ktal::test {
namespace {

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

PtyPair::PtyPair() {
  struct winsize ws = {25, 80, 0, 0};
  if (::openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) {
    throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
  }
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
}

PtyPair::~PtyPair() {
  CloseSlave();
  CloseMaster();
}

void PtyPair::CloseSlave() {
  if (slave_ >= 0) ::close(slave_);
  slave_ = -1;
}

void PtyPair::CloseMaster() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

void PtyPair::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("PtyPair: write to the master failed");
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// Until the first bytes arrive the whole remaining time is waited; after that only quiet_ms. With
// 1000 and 50, output at 300 ms followed by silence returns at about 350 ms.
std::string PtyPair::Read(int timeout_ms, int quiet_ms) {
  std::string out;
  int64_t deadline = NowMs() + timeout_ms;
  for (;;) {
    int64_t left = deadline - NowMs();
    if (left <= 0) break;
    int wait = out.empty() ? static_cast<int>(left) : std::min<int>(quiet_ms, static_cast<int>(left));
    struct pollfd p = {master_, POLLIN, 0};
    int r = ::poll(&p, 1, wait);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    char buf[4096];
    ssize_t n = ::read(master_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EIO: the slave side is closed everywhere
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

PtyProcess::PtyProcess(std::vector<std::string> argv, std::vector<std::string> env,
                       std::vector<int> keep_fds) {
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("PtyProcess: fork failed");
  if (pid_ == 0) {
    ::setsid();
    // setsid gives the child a new session, so TIOCSCTTY can make the slave its controlling
    // terminal before it becomes descriptors 0, 1 and 2.
    int s = pty_.slave();
    ::ioctl(s, TIOCSCTTY, 0);
    ::dup2(s, 0);
    ::dup2(s, 1);
    ::dup2(s, 2);
    // Everything else closes, except the descriptors the test hands on.
    for (int fd = 3; fd < 1024; ++fd) {
      bool keep = false;
      for (int k : keep_fds) keep |= k == fd;
      if (!keep) ::close(fd);
    }
    // putenv keeps pointers into env, whose strings live until execv or _exit. TERM is set
    // afterwards, so it overrides any TERM entry in env.
    for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
    ::setenv("TERM", "xterm", 1);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  // With the parent's copy closed, the child is the only holder of the slave, so reads on the
  // master end (EIO) once it exits instead of waiting out the timeout.
  pty_.CloseSlave();
}

PtyProcess::~PtyProcess() {
  if (pid_ > 0 && Running()) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status_, 0);
  }
}

void PtyProcess::Pump(int timeout_ms) {
  std::string got = pty_.Read(timeout_ms, 20);
  output_ += got;
  screen_.FeedUtf8(got);
}

bool PtyProcess::WaitForText(std::string_view text, int timeout_ms) {
  int64_t deadline = NowMs() + timeout_ms;
  while (!screen_.Contains(text)) {
    if (NowMs() >= deadline) return false;
    Pump(50);
  }
  return true;
}

bool PtyProcess::WaitForOutput(std::string_view bytes, int timeout_ms) {
  int64_t deadline = NowMs() + timeout_ms;
  while (output_.find(bytes) == std::string::npos) {
    if (NowMs() >= deadline) return false;
    Pump(50);
  }
  return true;
}

// status_ stays -1 until the child is reaped; after that this returns false without calling
// waitpid again.
bool PtyProcess::Running() {
  if (pid_ <= 0 || status_ != -1) return false;
  int st;
  pid_t r = ::waitpid(pid_, &st, WNOHANG);
  if (r == pid_) {
    status_ = st;
    return false;
  }
  return true;
}

// Pumps while waiting, so the master keeps being drained and the output gathered. On timeout the
// child is killed and reaped, giving -1.
int PtyProcess::WaitExit(int timeout_ms) {
  int64_t deadline = NowMs() + timeout_ms;
  while (Running()) {
    Pump(20);
    if (NowMs() >= deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status_, 0);
      return -1;
    }
  }
  Pump(200);  // what is left in the master's buffer
  if (WIFEXITED(status_)) return WEXITSTATUS(status_);
  // A child killed by SIGKILL (9) gives 137.
  if (WIFSIGNALED(status_)) return 128 + WTERMSIG(status_);
  return -1;
}

}  // namespace ktal::test
