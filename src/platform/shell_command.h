// The operator's own shell commands (the Outbound Manager's DOS command): a
// command line run by /bin/sh -c on the local terminal, the way DOS ran it
// through its command interpreter.
#pragma once
#include <string>

#include "platform/terminal.h"

namespace ktal {

// Runs `line` through /bin/sh -c with the terminal suspended (cooked mode,
// the program's standard input, output and error), and waits for it. Returns
// the command's exit status, 128 + the signal that ended it, or -1 when it
// could not be started.
int RunShellCommand(LocalTerminal& terminal, const std::string& line);

}  // namespace ktal
