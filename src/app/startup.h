// Program entry: sets up a run, runs the session and returns the exit code.
//
// Start-up order: console in DOS mode with local input and output, video
// start, the first option pass (tag "CMD"), kTal.CFG, the second option pass,
// the mouse, the parameter file (tag "CFG"), the serial start, then the
// session-end point: the watch is armed, the remote password asked, the
// Parameters screen shown (unless a manager was chosen with -X or EXEC), the
// main menu run and the exit screen shown. Carrier loss and the end of the
// caller's time unwind (SessionEnded) to the session-end point, which prints
// its message; every way out runs Cleanup.
//
// Exit codes: 0 normal end (also -H, carrier loss, time limit, three bad
// passwords), 1 start-up and parameter-file errors, 8 unknown option, 9 bad
// ring-watch option, 99 configuration errors, others from Terminate.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/session.h"
#include "platform/clock.h"
#include "platform/install_layout.h"
#include "platform/serial_port.h"
#include "platform/system_log.h"
#include "platform/terminal.h"

namespace ktal {

// What a run needs from the machine. KtalMain fills it with the real
// terminal, clock and serial lines; tests hand in memory doubles.
struct Platform {
  LocalTerminal* terminal = nullptr;
  Clock* clock = nullptr;
  // The line of COM `com` for its COMPORT setting ("" when none), not yet
  // opened; null when the setting cannot name a line.
  std::function<std::unique_ptr<SerialPort>(int com, const std::string& device)> open_port;
  // Puts the local terminal back as it was (may be empty).
  std::function<void()> restore_terminal;
  // The Linux directory of the program file: the default kTalRoot, CfgPath,
  // HelpPath and VORNRoot when kTal runs from a host tree.
  std::string program_dir = ".";
  // Installed or in a host tree, the shipped data directory and the per-user
  // directory (see FindInstallLayout). Installed, kTal's own directory is the
  // directory of the kTal.CFG in use: the -C path, else the per-user one.
  InstallLayout layout;
  std::optional<std::string> ktal_env;  // the KTAL environment string
  std::optional<std::string> tz;        // the TZ environment string
  // Where remote log-ins are reported (may be null: not reported).
  SystemLog* system_log = nullptr;
  // The main menu; MainMenu when empty.
  std::function<int(Session&)> main_menu;
};

// Runs the program with `args` (argv without the program name); returns the
// exit code. Start-up errors are reported on standard output.
int RunKtal(std::vector<std::string> args, Platform& platform);

// The process entry: the real platform, then RunKtal.
int KtalMain(int argc, char** argv);

}  // namespace ktal
