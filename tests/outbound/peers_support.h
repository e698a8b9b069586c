// Running the real peers of the hold area in tests: binkd (the mailer that
// reads attach lists, request lists and bundles) and crashmail (the tosser
// that reads and writes packets). Every program runs as a child of the test
// with a time limit; a child that overstays it is ended by its process id.
// binkd talks only over 127.0.0.1: the calling side is started with -p (it
// quits once its queue is empty), the answering side with -i on the one
// connection the test accepts, so both stop by themselves.
#pragma once
#include <string>
#include <vector>

namespace ktal::test {

// The path of an installed program (searched in PATH and the sbin
// directories), empty when it is not installed.
std::string FindProgram(const std::string& name);

struct ProgramRun {
  int exit_code = -1;      // -1 when it did not end in time (it was killed)
  std::string output;      // standard output and error
};

// Runs argv[0] with `argv` and waits up to `timeout_ms`.
ProgramRun RunProgram(const std::vector<std::string>& argv, int timeout_ms);

// A listening TCP socket on 127.0.0.1 with a port the system chose.
class LoopbackListener {
 public:
  LoopbackListener();
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;
  bool ok() const { return fd_ >= 0; }
  int port() const { return port_; }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

struct BinkdSession {
  bool client_ended = false;  // the calling binkd ended by itself in time
  bool called = false;        // it connected to the answering side
  bool answer_ended = false;  // the answering binkd ended by itself in time
};

// Runs the calling binkd (`binkd -p client_cfg`) and, when it connects to
// `listener`, the answering binkd (`binkd -i server_cfg`) on that
// connection; waits up to `timeout_ms` for both to end.
BinkdSession RunBinkdPoll(const std::string& binkd, const std::string& client_cfg,
                          const std::string& server_cfg, LoopbackListener& listener,
                          int timeout_ms);

// The text of a file; empty when it cannot be read.
std::string FileText(const std::string& linux_path);

}  // namespace ktal::test
