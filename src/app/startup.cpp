#include "app/startup.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "console/macro.h"
#include "screen/help.h"
#include "screen/macro_files.h"
#include "base/util_file.h"
#include "base/util_text.h"
#include "base/util_time.h"
#include "core/config.h"
#include "app/main_menu.h"
#include "app/options.h"
#include "app/parameters_screen.h"
#include "core/parm_file.h"
#include "app/report.h"
#include "platform/line_port.h"
#include "platform/tty_terminal.h"

namespace ktal {
namespace {

constexpr int kStartupFailure = 1;
constexpr int kKeyboardPseudoPort = 0xFF;

// One run: owns the serial lines it opened and knows how to undo what it set
// up (Cleanup).
class Run {
 public:
  Run(Session& session, Platform& platform) : s_(session), p_(platform) {}
  ~Run() { Cleanup(); }

  // Steps 1 to 15 of start-up; returns the exit code. Throws StartupError
  // and ProgramExit.
  int Start(std::vector<std::string> args);
  void Cleanup();

 private:
  // The program's own directories (kTalRoot, CfgPath, HelpPath, VORNRoot) as
  // they stood before kTal.CFG, with the Linux directory each named then.
  struct OwnDirectory {
    std::string* field;
    std::string before;
    std::optional<std::string> linux;
  };

  void SetDefaultDirectories();
  void SettleOwnDirectories();
  std::vector<OwnDirectory> RememberOwnDirectories();
  void RemapOwnDirectories(const std::vector<OwnDirectory>& dirs);
  void StartSerial();
  std::unique_ptr<SerialPort> OpenPort(int com);
  void IgnoreInterrupt();
  bool RemotePassword();
  void RunSession();
  void SessionEnd(SessionEndReason reason);

  Session& s_;
  Platform& p_;
  std::unique_ptr<SerialPort> port_;
  std::unique_ptr<SerialPort> ring_port_;
  bool port_started_ = false;
  bool interrupt_hooked_ = false;
  struct sigaction saved_interrupt_ {};
  bool cleaned_ = false;
};

// Ensures a directory path in DOS form ends in a backslash.
std::string AsDirectory(std::string dos) {
  if (dos.empty() || dos.back() != '\\') dos += '\\';
  return dos.substr(0, kPathField - 1);
}

std::string StripSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string DosDirectory(const DosDrives& drives, const std::string& linux_dir) {
  char real[PATH_MAX];
  std::string dir = realpath(linux_dir.c_str(), real) != nullptr ? std::string(real) : linux_dir;
  return AsDirectory(drives.ToDos(dir).value_or("C:\\"));
}

// kTalRoot, CfgPath, HelpPath and VORNRoot before the first option pass:
// the program's directory, or, installed, the per-user directory (the
// current one when there is no home).
void Run::SetDefaultDirectories() {
  StartupSettings& st = s_.settings.startup;
  std::string own = p_.program_dir;
  if (p_.layout.installed) own = p_.layout.user_dir.empty() ? "." : p_.layout.user_dir;
  std::string dos = DosDirectory(s_.settings.drives, own);
  st.ktal_root = dos;
  st.cfg_path = dos;
  st.help_path = dos;
  s_.settings.paths.vorn_root = dos;
}

// After the first pass has taken -C: an installed kTal keeps its files
// beside the kTal.CFG in use; the per-user directory is made when it is
// that one. The help file is looked for in kTal's own directory, then in the
// shipped data directory (-A and HELP may still name another).
void Run::SettleOwnDirectories() {
  StartupSettings& st = s_.settings.startup;
  const DosDrives& drives = s_.settings.drives;
  if (p_.layout.installed) {
    if (st.cfg_path == st.ktal_root && !p_.layout.user_dir.empty()) MakeUserDirectory(p_.layout.user_dir);
    st.ktal_root = AsDirectory(st.cfg_path);
    s_.settings.paths.vorn_root = st.ktal_root;
  }
  st.help_path = st.ktal_root;
  if (!FileExists(drives, st.ktal_root + kHelpFileName) && !p_.layout.data_dir.empty())
    st.help_path = DosDirectory(drives, p_.layout.data_dir);
}

std::vector<Run::OwnDirectory> Run::RememberOwnDirectories() {
  StartupSettings& st = s_.settings.startup;
  std::vector<OwnDirectory> dirs;
  for (std::string* field : {&st.ktal_root, &st.cfg_path, &st.help_path, &s_.settings.paths.vorn_root})
    dirs.push_back({field, *field, s_.settings.drives.ToLinux(*field)});
  return dirs;
}

// kTal.CFG may have mapped drives anew (DRIVE); the program's own directories
// that it did not set are then written in the new drive map, so they still
// name the same Linux directories. A directory no drive holds gets a drive
// of its own, from Z: down.
void RemapOwnDirectories(DosDrives& drives, std::string* field, const std::optional<std::string>& linux) {
  if (!linux) return;
  auto now = drives.ToLinux(*field);
  if (now && StripSlash(*now) == StripSlash(*linux)) return;
  auto dos = drives.ToDos(*linux);
  if (!dos) {
    for (char letter = 'Z'; letter >= 'D'; --letter) {
      if (drives.Root(letter)) continue;
      drives.Map(letter, *linux);
      dos = drives.ToDos(*linux);
      break;
    }
  }
  if (dos) *field = AsDirectory(*dos);
}

void Run::RemapOwnDirectories(const std::vector<OwnDirectory>& dirs) {
  for (const OwnDirectory& d : dirs)
    if (*d.field == d.before) ktal::RemapOwnDirectories(s_.settings.drives, d.field, d.linux);
}

std::unique_ptr<SerialPort> Run::OpenPort(int com) {
  const auto& ports = s_.settings.config.com_ports;
  auto it = ports.find(com);
  std::string device = it == ports.end() ? std::string() : it->second;
  return p_.open_port ? p_.open_port(com, device) : nullptr;
}

void Run::StartSerial() {
  StartupSettings& st = s_.settings.startup;
  Console& con = s_.con;
  bool fossil = st.driver == VideoDriver::kFossil;
  if (st.no_fossil_deinit && !fossil) Fail(kStartupFailure, 0, "Live exit switch only with FOSSIL (-vf) mode");
  if (fossil && !st.port_set) {
    port_ = std::make_unique<KeyboardPseudoPort>();
    if (!port_->Init()) Fail(kStartupFailure, 0, "Fossil doesn't respond on K/B Port (%02X).", kKeyboardPseudoPort);
  } else if (st.port_set) {
    // With another driver (PORT, or -P followed by -V) the caller still gets
    // every character and the speed is still set, so the line is opened all
    // the same; only the FOSSIL driver reads the caller's keys.
    port_ = OpenPort(st.port);
    if (!port_ || !port_->Init()) {
      port_.reset();
      Fail(kStartupFailure, 0, "Fossil doesn't respond on COM%d: Port.", st.port);
    }
  }
  port_started_ = fossil;
  SerialPort* ring = nullptr;
  if (st.ring_watch != kRingNone) {
    if (st.ring_port == st.port && port_) {
      ring = port_.get();
    } else {
      ring_port_ = OpenPort(st.ring_port);
      if (!ring_port_ || !ring_port_->Init()) {
        ring_port_.reset();
        Fail(kStartupFailure, 0, "Fossil doesn't respond on RingPort COM%d:.", st.ring_port);
      }
      ring = ring_port_.get();
    }
  }

  con.mode = static_cast<uint8_t>((con.mode & ~kDriverMask) | static_cast<uint8_t>(st.driver));
  con.colour = st.colour;
  con.ascii_symbols = s_.settings.config.ascii_symbols;
  ConClear(con);
  con.mode |= kLocI | kLocO;
  if (st.port_set) {
    if (st.port_speed != 0 && port_ && !port_->SetSpeed(st.port_speed))
      Fail(kStartupFailure, 0, "Can't set speed to %u baud.", st.port_speed);
    con.mode |= kRemI | kRemO;
  } else {
    con.mode &= static_cast<uint8_t>(~(kRemI | kRemO));
  }
  con.port = st.port_set ? port_.get() : nullptr;
  con.ring_port = ring;
  con.ring_mode = st.ring_watch;
  con.deadline = st.deadline;
  IgnoreInterrupt();

  if (st.macro_mode == MacroMode::kPlay) MacroPlay(con, s_.settings.drives, st.ktal_root, st.macro_label);
  if (st.macro_mode == MacroMode::kRecord) MacroRecordStart(con, st.macro_label);
}

// Ctrl-C and Ctrl-Break are keys in raw mode; an interrupt signal sent from
// outside does not end the session either.
void Run::IgnoreInterrupt() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  if (sigaction(SIGINT, &ignore, &saved_interrupt_) == 0) interrupt_hooked_ = true;
}

// The line a caller came in on, for the system log: "COM1 (fd:7)".
std::string PortName(const Settings& settings) {
  const int com = settings.startup.port;
  auto it = settings.config.com_ports.find(com);
  std::string device = it != settings.config.com_ports.end() ? it->second : StringPrintf("/dev/ttyS%d", com - 1);
  return StringPrintf("COM%d (%s)", com, device.c_str());
}

// Three tries at the remote password; false when all three failed. Every
// try is reported to the system log (never what was typed), and a wrong
// one costs about two seconds before the next, to slow down guessing.
bool Run::RemotePassword() {
  constexpr int kFailureDelay = 200;  // hundredths
  Console& con = s_.con;
  const std::string& password = s_.settings.startup.remote_password;
  const std::string port = PortName(s_.settings);
  ConPuts(con, "\n");
  for (int attempt = 1; attempt <= 3; ++attempt) {
    ConPrintf(con, "\n%-4.4s Remote Password: ", "kTal");
    char typed[kPasswordMax + 1];
    int n = LineInput(con, typed, sizeof typed, '*', 0);
    const bool ok = n >= 0 && EqualNoCase(typed, password);
    std::fill(std::begin(typed), std::end(typed), '\0');
    if (p_.system_log) {
      p_.system_log->Auth(!ok, ok ? StringPrintf("remote log-in on %s: password accepted", port.c_str())
                                  : StringPrintf("remote log-in on %s: wrong password (try %d of 3)",
                                                 port.c_str(), attempt));
    }
    if (ok) return true;
    ConPuts(con, "\n==[ BAD PASSWORD: Session Ended ]==\a\n");
    ConFlush(con);
    s_.clock.SleepHundredths(kFailureDelay);
  }
  return false;
}

void Run::RunSession() {
  Console& con = s_.con;
  con.watch_armed = true;
  if ((con.mode & kRemO) && !s_.settings.startup.remote_password.empty() && !RemotePassword()) return;
  if (s_.settings.startup.direct_entry == 0) ParametersScreen(s_);
  ExitScreen(s_, 1);
  if (p_.main_menu) p_.main_menu(s_);
  else MainMenu(s_);
  ExitScreen(s_, 0);
}

void Run::SessionEnd(SessionEndReason reason) {
  Console& con = s_.con;
  con.watch_armed = false;
  if (reason == kCarrierLost) con.mode |= kLocI | kLocO;
  ConClear(con);
  ConPuts(con, reason == kCarrierLost ? "\n\n==[ CARRIER LOST: Session Ended ]==\a\n"
                                      : "\n\n==[ TIME LIMIT REACHED: Session Ended ]==\a\n");
}

int Run::Start(std::vector<std::string> args) {
  Settings& settings = s_.settings;
  StartupSettings& st = settings.startup;
  Console& con = s_.con;

  con.mode = kDrvDosAnsi | kLocI | kLocO;
  VideoStart(con);
  st.colour = con.colour;

  SetErrorTag(s_, "CMD");
  st.child_mode = PrepareArguments(args);
  SetDefaultDirectories();
  std::vector<std::string> environment = SplitEnvironment(p_.ktal_env.value_or(""));
  OptionPassOver(s_, environment, args, OptionPass::kFirst);
  SettleOwnDirectories();

  std::vector<OwnDirectory> own = RememberOwnDirectories();
  ReadConfig(settings, con);
  RemapOwnDirectories(own);

  OptionPassOver(s_, environment, args, OptionPass::kSecond);
  CheckPortOptions(settings);
  if (settings.config.mouse) MouseReset(con);

  if (st.load_parm_file) {
    SetErrorTag(s_, "CFG");
    LoadParmFile(settings, con);
  }
  StartSerial();

  try {
    RunSession();
  } catch (const SessionEnded& ended) {
    SessionEnd(ended.reason);
  }
  Cleanup();
  return 0;
}

void Run::Cleanup() {
  if (cleaned_) return;
  cleaned_ = true;
  Console& con = s_.con;
  con.watch_armed = false;
  MacroSaveAtExit(con, s_.settings.drives, s_.settings.startup.ktal_root);
  try {
    ConFlush(con);
  } catch (const SessionEnded&) {
  }
  if (port_started_ && port_ && !s_.settings.startup.no_fossil_deinit) port_->Deinit();
  if (ring_port_) ring_port_->Deinit();
  con.port = nullptr;
  con.ring_port = nullptr;
  if (interrupt_hooked_) {
    sigaction(SIGINT, &saved_interrupt_, nullptr);
    interrupt_hooked_ = false;
  }
  if (p_.restore_terminal) p_.restore_terminal();
}

std::string ProgramDirectory(const char* argv0) {
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::string path;
  if (n > 0) {
    path.assign(exe, static_cast<size_t>(n));
  } else if (argv0 != nullptr && realpath(argv0, exe) != nullptr) {
    path = exe;
  }
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::optional<std::string> Environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace

int RunKtal(std::vector<std::string> args, Platform& platform) {
  Settings settings;
  settings.zone = ParseTimeZone(platform.tz ? platform.tz->c_str() : nullptr);
  Console con(*platform.terminal, *platform.clock);
  Session session(settings, con, *platform.clock);
  Run run(session, platform);
  session.cleanup = [&run] { run.Cleanup(); };
  session.mem_report = [&session](const char* tag) { MemReport(session, tag); };
  try {
    return run.Start(std::move(args));
  } catch (const StartupError& error) {
    try {
      ReportError(session, error);
    } catch (const ProgramExit& exit) {
      return exit.code;
    }
  } catch (const ProgramExit& exit) {
    run.Cleanup();
    return exit.code;
  }
  return 0;
}

int KtalMain(int argc, char** argv) {
  SystemClock clock;
  TtyTerminal terminal(clock);
  terminal.Start();
  Platform platform;
  platform.terminal = &terminal;
  platform.clock = &clock;
  platform.open_port = [](int com, const std::string& device) { return MakeSerialPort(com, device); };
  Syslog system_log;
  platform.system_log = &system_log;
  platform.restore_terminal = [&terminal] { terminal.Restore(); };
  platform.program_dir = ProgramDirectory(argc > 0 ? argv[0] : nullptr);
  platform.layout = FindInstallLayout(platform.program_dir, std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  // DOS keeps environment names in upper case; the usage text calls it kTal.
  platform.ktal_env = Environment("KTAL");
  if (!platform.ktal_env) platform.ktal_env = Environment("kTal");
  platform.tz = Environment("TZ");
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return RunKtal(std::move(args), platform);
}

}  // namespace ktal
