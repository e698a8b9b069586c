/*
 * Runs outside programs as children of the test and reports how they ended. Each child gets
 * standard input from one descriptor and standard output and error on another, and output goes to
 * an unlinked temporary file that is read back afterwards. The parent polls the child with a
 * non-blocking waitpid against a steady-clock deadline; a child still running at the deadline gets
 * SIGTERM and then SIGKILL. RunBinkdPoll starts the calling binkd, accepts one loopback connection
 * for the answering binkd, and reaps both in the same loop.
 */
#include "peers_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

extern char** environ;

namespace ktal::test {
namespace {

using Clock = std::chrono::steady_clock;

// Accepts only a regular file that this process may execute, so a directory with its search bit
// set is not taken for a program.
bool Executable(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Starts argv with standard input and output from `in_fd` and `out_fd`
// (standard error with the output). Returns the pid, or -1.
pid_t Spawn(const std::vector<std::string>& argv, int in_fd, int out_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard output and standard error both go to out_fd, so the text read back holds the two
  // streams interleaved in one file.
  posix_spawn_file_actions_adddup2(&actions, in_fd, 0);
  posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  posix_spawn_file_actions_adddup2(&actions, out_fd, 2);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn does not search PATH, so argv[0] must already be a path, such as one returned by
  // FindProgram; argv must not be empty.
  int rc = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// Collects a child that has ended: its exit code, or -1 while it runs.
bool Reap(pid_t pid, int* code) {
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the child still runs, so *code is written only once the
  // child has been collected.
  if (::waitpid(pid, &status, WNOHANG) != pid) return false;
  *code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

// Ends a child of this test that overstayed its time.
void Stop(pid_t pid) {
  ::kill(pid, SIGTERM);
  // Waits up to 100 × 10 ms, about one second, for the child to exit after SIGTERM; the blocking
  // waitpid after SIGKILL collects it so no zombie is left.
  for (int i = 0; i < 100; ++i) {
    int code;
    if (Reap(pid, &code)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

class TempOutput {
 public:
  TempOutput() {
    // The name is unlinked at once, so the file disappears when the descriptor closes; a child
    // given the descriptor still writes into it.
    char name[] = "/tmp/ktal-peer-out-XXXXXX";
    fd_ = ::mkstemp(name);
    if (fd_ >= 0) ::unlink(name);
  }
  ~TempOutput() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }
  std::string Text() const {
    std::string out;
    if (fd_ < 0) return out;
    ::lseek(fd_, 0, SEEK_SET);
    char block[4096];
    for (ssize_t n; (n = ::read(fd_, block, sizeof block)) > 0;) out.append(block, static_cast<size_t>(n));
    return out;
  }

 private:
  int fd_ = -1;
};

}  // namespace

std::string FindProgram(const std::string& name) {
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  // The sbin directories are searched after PATH; empty entries are skipped and the first
  // executable match wins.
  path += ":/usr/sbin:/sbin:/usr/local/sbin";
  std::stringstream dirs(path);
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (dir.empty()) continue;
    std::string candidate = dir + "/" + name;
    if (Executable(candidate)) return candidate;
  }
  return std::string();
}

ProgramRun RunProgram(const std::vector<std::string>& argv, int timeout_ms) {
  ProgramRun run;
  TempOutput out;
  // /dev/null as standard input means a child that reads its input gets end of file at once
  // instead of waiting.
  int null_in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  pid_t pid = Spawn(argv, null_in, out.fd());
  ::close(null_in);
  // When the spawn fails, the result keeps exit_code -1 and empty output.
  if (pid < 0) return run;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  int code = -1;
  while (!Reap(pid, &code)) {
    if (Clock::now() > deadline) {
      Stop(pid);
      // A child that timed out is reported as -1 even though Stop has already collected it.
      code = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  run.exit_code = code;
  run.output = out.Text();
  return run;
}

LoopbackListener::LoopbackListener() {
  // The listening socket is non-blocking, so accept4 after a ready poll cannot hang.
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd_ < 0) return;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port, which getsockname then reads back into addr.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  // Any failure here leaves fd_ at -1, so ok() reports false.
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 1) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd_);
    fd_ = -1;
    return;
  }
  port_ = ntohs(addr.sin_port);
}

LoopbackListener::~LoopbackListener() {
  if (fd_ >= 0) ::close(fd_);
}

BinkdSession RunBinkdPoll(const std::string& binkd, const std::string& client_cfg,
                          const std::string& server_cfg, LoopbackListener& listener,
                          int timeout_ms) {
  BinkdSession session;
  TempOutput client_out, server_out;
  int null_in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  pid_t client = Spawn({binkd, "-p", client_cfg}, null_in, client_out.fd());
  ::close(null_in);
  if (client < 0) return session;
  pid_t server = -1;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  int code;
  bool client_done = false, server_done = false;
  // Ends at the deadline or when the client has ended and the server has either ended or never
  // started.
  while (Clock::now() < deadline && !(client_done && (server < 0 || server_done))) {
    if (server < 0) {
      pollfd p{listener.fd(), POLLIN, 0};
      // The 5 ms poll timeout also serves as the loop's sleep until a connection arrives.
      if (::poll(&p, 1, 5) == 1) {
        int conn = ::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC);
        if (conn >= 0) {
          ::fcntl(conn, F_SETFL, ::fcntl(conn, F_GETFL) & ~O_NONBLOCK);
          server = Spawn({binkd, "-i", server_cfg}, conn, conn);
          ::close(conn);
          session.called = true;
        }
      }
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Exit codes are collected only to reap the children; their values are discarded.
    if (!client_done) client_done = Reap(client, &code);
    if (server >= 0 && !server_done) server_done = Reap(server, &code);
  }
  if (!client_done) Stop(client);
  if (server >= 0 && !server_done) Stop(server);
  session.client_ended = client_done;
  // A server that never started counts as ended.
  session.answer_ended = server < 0 || server_done;
  return session;
}

std::string FileText(const std::string& linux_path) {
  std::ifstream in(linux_path, std::ios::binary);
  // A file that cannot be opened yields an empty string.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace ktal::test
