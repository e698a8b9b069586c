/*
 * Renders what the fake terminal and port received into screens. Each screen is fed only the bytes
 * added since its last read, so it builds up across calls.
 */
#include "test_console.h"

namespace ktal::test {

int SessionEndOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const SessionEnded& e) {
    return e.reason;
  }
  return 0;
}

TestConsole::TestConsole() {}

void TestConsole::MakeRemote() {
  con.port = &port;
  // Only the driver bits are replaced; the other mode bits stay.
  con.mode = (con.mode & ~kDriverMask) | kDrvFossil | kRemI | kRemO;
}

const Screen& TestConsole::LocalScreen() {
  const std::string& out = term.output();
  // Output shorter than what was fed means it was cleared; feeding restarts at 0 onto the screen
  // as it already stands.
  if (out.size() < local_fed_) local_fed_ = 0;  // the output was cleared
  local_screen_.FeedCp437(std::string_view(out).substr(local_fed_));
  local_fed_ = out.size();
  return local_screen_;
}

const Screen& TestConsole::RemoteScreen() {
  const std::string& out = port.sent();
  remote_screen_.FeedCp437(std::string_view(out).substr(remote_fed_));
  remote_fed_ = out.size();
  return remote_screen_;
}

}  // namespace ktal::test
