/*
 * Runs an operator's command line through /bin/sh with the terminal handed over and kTal ignoring
 * the keyboard's interrupt and quit signals, then restores both signals and raw mode before it
 * returns the status.
 */
#include "platform/shell_command.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace ktal {

int RunShellCommand(LocalTerminal& terminal, const std::string& line) {
  terminal.Flush();
  terminal.Suspend();
  // As system() does: the command gets the keyboard's signals, not kTal.
  struct sigaction ignore {}, old_int {}, old_quit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);
  int result = -1;
  pid_t pid = fork();
  if (pid == 0) {
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
    // The function returns exit status 127 when /bin/sh itself could not be run.
    _exit(127);
  }
  if (pid > 0) {
    int status = 0;
    pid_t waited;
    do {
      waited = waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    // A command ended by SIGINT (2) gives 130. A failed fork or wait leaves -1.
    if (waited == pid)
      result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  terminal.Resume();
  return result;
}

}  // namespace ktal
