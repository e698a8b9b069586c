// Interrupting file changes in tests: an operation runs in a child process
// that ends itself, as a kill would (no clean-up of any kind), just before a
// chosen call of the file layer that changes a file, or in the middle of a
// write (a torn write). The parent then checks what is left on disk.
#pragma once
#include <functional>
#include <vector>

namespace ktal::test {

// Where the child ends: just before change call `at` (counted from 0); with
// `torn`, that call (when it is a write) first lets a random part of its
// bytes through and the child ends at the call after it.
struct KillPoint {
  int at = 0;
  bool torn = false;
  unsigned seed = 0;
};

// Runs `operation` in a child process. Without a kill point returns the
// number of change calls the operation made; with one, -1 when
// the child was ended there, -2 when it died another way.
int RunInChild(const std::function<void()>& operation, const KillPoint* kill);

// Every change call of an operation that makes `calls` of them, then
// `random_points` more at random calls, every other one a torn write.
std::vector<KillPoint> KillPoints(int calls, int random_points, unsigned seed = 20261213);

}  // namespace ktal::test
