// A whole console in memory for screen tests: a FakeClock, a MemoryTerminal
// as the local console, a FakePort for the remote caller, and the Console on
// top, in DOS+ANSI mode with local input and output. Screens rendered from
// what each side received show what the operator and the caller see.
//
//   TestConsole t;
//   t.term.Type("Q");
//   RunSomeScreen(t.con);
//   EXPECT_EQ(t.LocalScreen().Text(1, 1, 4), "kTal");
#pragma once
#include <functional>

#include "console/console.h"
#include "fake_port.h"
#include "memory_terminal.h"
#include "screen.h"

namespace ktal::test {

// The reason `body` ended the session for (kCarrierLost, kTimeLimit), or 0
// when it returned normally.
int SessionEndOf(const std::function<void()>& body);

struct TestConsole {
  TestConsole();

  // Connects the fake caller as start-up does for a port: the FOSSIL driver,
  // the port set, and remote input and output on.
  void MakeRemote();
  // The local screen after everything written so far.
  const Screen& LocalScreen();
  // The caller's screen after everything sent so far.
  const Screen& RemoteScreen();

  FakeClock clock;
  MemoryTerminal term{&clock};
  FakePort port{&clock};
  Console con{term, clock};

 private:
  Screen local_screen_;
  Screen remote_screen_;
  size_t local_fed_ = 0;
  size_t remote_fed_ = 0;
};

}  // namespace ktal::test
