/*
 * A file operation runs in a forked child whose file-change hook counts every change call and can
 * end the process with _exit(100) at a chosen call. The parent reads that count back through a
 * pipe and turns the child's exit status into the result. KillPoints lists the kill points to try
 * for an operation whose call count is known.
 */
#include "file_interruptions.h"

#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>

#include "platform/dos_file.h"

namespace ktal::test {

int RunInChild(const std::function<void()>& operation, const KillPoint* kill) {
  // The child tells how many change calls it made through a pipe (an exit
  // code holds too few).
  int counted[2];
  if (pipe(counted) != 0) return -2;
  pid_t pid = fork();
  if (pid == 0) {
    close(counted[0]);
    int calls = 0;
    bool die_next = false;
    // The seed comes from the kill point, so a torn write is cut at the same length on every run.
    std::mt19937 random(kill ? kill->seed : 0);
    SetFileChangeHook([&](FileChange change, const std::string&, size_t* bytes) {
      if (die_next) _exit(100);
      if (kill && calls == kill->at) {
        // A plain kill, a torn point that lands on a non-write, or a write of zero bytes ends the
        // child before the call. Otherwise the write is cut to fewer bytes than asked (10 bytes
        // become 0 to 9), and the next change call ends the child.
        if (!kill->torn || change != FileChange::kWrite || *bytes == 0) _exit(100);
        *bytes = random() % *bytes;
        die_next = true;
      }
      ++calls;
      return true;
    });
    operation();
    const bool told = write(counted[1], &calls, sizeof calls) == static_cast<ssize_t>(sizeof calls);
    // _exit skips destructors and atexit handlers, as a real kill would.
    _exit(told ? 0 : 1);
  }
  close(counted[1]);
  int calls = -1;
  const bool heard = read(counted[0], &calls, sizeof calls) == static_cast<ssize_t>(sizeof calls);
  close(counted[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) return -2;
  // 100 is the hook's kill code. Any other failure, or a count that never arrived, gives -2.
  if (WEXITSTATUS(status) == 100) return -1;
  return heard && WEXITSTATUS(status) == 0 ? calls : -2;
}

std::vector<KillPoint> KillPoints(int calls, int random_points, unsigned seed) {
  std::vector<KillPoint> points;
  if (calls <= 0) return points;
  for (int at = 0; at < calls; ++at) points.push_back({at});
  std::mt19937 random(seed);
  for (int i = 0; i < random_points; ++i)
    points.push_back({static_cast<int>(random() % calls), i % 2 == 0, static_cast<unsigned>(random())});
  return points;
}

}  // namespace ktal::test
