// Start-up as a whole, in process: the real option scanner, kTal.CFG, the
// parameter file, the serial start and the session-end point, with a memory
// terminal, a fake caller's line and a fake clock.
#include "app/startup.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/report.h"
#include "fixtures/bytes.h"
#include "fixtures/config_writer.h"
#include "fixtures/parm_file_writer.h"
#include "support/fake_port.h"
#include "support/memory_terminal.h"
#include "support/screen.h"

namespace ktal {
namespace {

namespace fs = std::filesystem;

// Hands a FakePort owned by the test to start-up, which wants to own its lines.
// `refuse_speed`, when given and set, makes every speed fail as on a line
// that cannot be set.
class PortProxy : public SerialPort {
 public:
  // Forwards each call to a FakePort owned by the test. Start-up owns and destroys the proxy, but
  // the FakePort lives on, so its counters and sent bytes can be read after RunKtal returns.
  explicit PortProxy(test::FakePort* port, const bool* refuse_speed = nullptr)
      : port_(port), refuse_speed_(refuse_speed) {}
  bool Init() override { return port_->Init(); }
  void Deinit() override { port_->Deinit(); }
  bool SetSpeed(unsigned baud) override {
    // When refusing, the && short-circuits and FakePort::SetSpeed is not called, so the line keeps
    // its previous speed.
    return !(refuse_speed_ && *refuse_speed_) && port_->SetSpeed(baud);
  }
  void Send(uint8_t byte) override { port_->Send(byte); }
  int Receive() override { return port_->Receive(); }
  unsigned Status() override { return port_->Status(); }
  void Flush() override { port_->Flush(); }

 private:
  test::FakePort* port_;
  const bool* refuse_speed_;
};

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory name includes the process id and the test name, so separate tests and
    // processes do not share files. TearDown removes the directory.
    dir = fs::temp_directory_path() /
          ("ktal-start-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    // The program's directory holds the host's Vorn.Prm, found from VORNRoot.
    ASSERT_TRUE(fixtures::WriteFileBytes((dir / "VORN.PRM").string(),
                                         fixtures::BuildParmFile(fixtures::SampleParmFile("C:\\VORN\\"))));
    // Start-up reaches the memory terminal and the fake clock only through these pointers. Both
    // are fixture members, so they outlive every Run.
    platform.terminal = &term;
    platform.clock = &clock;
    platform.program_dir = dir.string();
    platform.tz = "GMT0";
    // Records every open. COM 2 goes to ring_line and every other COM to the caller's line. Every
    // proxy reads the same refuse_speed flag, so changing it affects lines opened later.
    platform.open_port = [this](int com, const std::string& device) -> std::unique_ptr<SerialPort> {
      opened.push_back({com, device});
      test::FakePort* p = com == 2 ? &ring_line : &line;
      return std::make_unique<PortProxy>(p, &refuse_speed);
    };
    // Counts menu entries and saves the console mode on entry. It then returns the test's
    // menu_action result, or 0 when none is set.
    platform.main_menu = [this](Session& s) {
      menu_calls++;
      seen_mode = s.con.mode;
      if (menu_action) return menu_action(s);
      return 0;
    };
  }
  void TearDown() override { fs::remove_all(dir); }

  void Config(const std::vector<std::string>& lines) {
    // Rewrites the configuration file in the program directory, so a later call replaces the lines
    // of an earlier one.
    ASSERT_TRUE(fixtures::WriteFileText((dir / "kTal.CFG").string(), fixtures::BuildConfigFile(lines)));
  }
  // Runs the program; what it wrote to standard output lands in `out`.
  int Run(std::vector<std::string> args) {
    ::testing::internal::CaptureStdout();
    // rc stays -1 when an exception escapes. Standard output is taken back after the try in both
    // cases, so a failed run does not leave capture on.
    int rc = -1;
    try {
      rc = RunKtal(std::move(args), platform);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "escaped: " << e.what();
    }
    out = ::testing::internal::GetCapturedStdout();
    return rc;
  }
  // Replays everything written to the memory terminal through a CP437 screen and returns the text
  // it ends with.
  std::string Local() {
    test::Screen screen;
    screen.FeedCp437(term.output());
    return screen.Dump();
  }

  fs::path dir;
  // Shared by the terminal and both lines, so a wait on any of them moves the same time.
  FakeClock clock{1'780'000'000};  // 2026-05-28
  test::MemoryTerminal term{&clock};
  test::FakePort line{&clock};
  test::FakePort ring_line{&clock};
  Platform platform;
  std::vector<std::pair<int, std::string>> opened;
  bool refuse_speed = false;
  int menu_calls = 0;
  uint8_t seen_mode = 0;
  std::function<int(Session&)> menu_action;
  std::string out;
};

struct ErrorCase {
  std::vector<std::string> args;
  int code;
  const char* report;
};

TEST_F(StartupTest, OptionErrors) {
  // Each case is a whole run that must stop before the menu. The run returns the error code and
  // prints the report to standard output. -P16 fails because port digits 0 to 15 stand for ports 1
  // to 16. -Z is reported under the CFG tag because it is checked after option scanning, and /q
  // shows that / works as a switch character like -.
  const ErrorCase cases[] = {
      {{"-Q"}, 8, "\nkTal[CMD] Err 8: Unknown option [Q]\n"},
      {{"-~"}, 8, "\nkTal[CMD] Err 8: Unknown option [~]\n"},
      {{"-vx"}, 1, "\nkTal[CMD] Err 1: Bad video mode {X}\n"},
      {{"-]a", "-[b"}, 1, "\nkTal[CMD] Err 1: Conflicting macro mode [B].\n"},
      {{"-]%"}, 1, "\nkTal[CMD] Err 1: Bad macro label [%].\n"},
      {{"-]"}, 1, "\nkTal[CMD] Err 1: Bad macro label [].\n"},
      {{"-xz"}, 1, "\nkTal[CMD] Err 1: Bad EXEC option (Z)\n"},
      {{"-P16"}, 1, "\nkTal[CMD] Err 1: Bad port [16].  Only 1-16.\n"},
      {{"-P0", "-B1234"}, 1, "\nkTal[CMD] Err 1: Bad baud [1234].\n"},
      {{"-B2400"}, 1, "\nkTal[CMD] Err 1: Baud set (-B) w/o port set (-P)\n"},
      {{"-YZ"}, 9, "\nkTal[CMD] Err 9: Bad RingMode [YZ]\n"},
      {{"-YB3"}, 9, "\nkTal[CMD] Err 9: Bad RingMode Port [YB3]\n"},
      {{"-Cc:\\a|b"}, 99, "\nkTal[CMD] Err 99: CfgPath \"C:\\A|B\", Format\n"},
      {{"-Ax+y"}, 99, "\nkTal[CMD] Err 99: HelpPath \"X+Y\", Format\n"},
      {{"-O.\\out"}, 99, "\nkTal[CMD] Err 99: OutboundPath \".\\OUT\", Format\n"},
      {{"-Z"}, 1, "\nkTal[CFG] Err 1: Live exit switch only with FOSSIL (-vf) mode\n"},
      {{"/q"}, 8, "\nkTal[CMD] Err 8: Unknown option [Q]\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.args), c.code) << c.args[0];
    EXPECT_EQ(out, c.report) << c.args[0];
    EXPECT_EQ(menu_calls, 0) << c.args[0];
  }
}

TEST_F(StartupTest, PortErrors) {
  // A line that does not answer init ends the run with code 1 and a report naming COM1.
  line.set_answers(false);
  EXPECT_EQ(Run({"-P0"}), 1);
  EXPECT_EQ(out, "\nkTal[CFG] Err 1: Fossil doesn't respond on COM1: Port.\n");
  line.set_answers(true);
  ring_line.set_answers(false);
  // The caller's line answers, but the separately opened ring line on COM2 does not, so the report
  // names the ring port.
  EXPECT_EQ(Run({"-YX2", "-XA"}), 1);
  EXPECT_EQ(out, "\nkTal[CFG] Err 1: Fossil doesn't respond on RingPort COM2:.\n");
}

TEST_F(StartupTest, ConfigurationAndParameterFileErrors) {
  // Configuration errors carry code 99 and the file line: SPEED 7 is the third line, after the
  // comment and OUTBOUND, hence Line(3).
  Config({"; kTal.CFG", "OUTBOUND c:\\out", "SPEED 7"});
  EXPECT_EQ(Run({}), 99);
  EXPECT_EQ(out, "\nkTal[CMD] Err(99) Line(3): Bad SPEED [7]\n");

  // An empty configuration lets the run reach the parameter file, whose version 17 fails with code
  // 1.
  Config({});
  fixtures::ParmFileLayout old = fixtures::SampleParmFile("C:\\VORN\\");
  old.version = 17;
  ASSERT_TRUE(fixtures::WriteFileBytes((dir / "VORN.PRM").string(), fixtures::BuildParmFile(old)));
  EXPECT_EQ(Run({}), 1);
  EXPECT_EQ(out, "\nkTal[CFG] Err 1: Expected v18 parm file.  Found v17\n");
}

TEST_F(StartupTest, LocalRunEndsAtTheExitScreen) {
  term.Type("\r");  // leaves the Parameters screen
  EXPECT_EQ(Run({}), 0);
  EXPECT_EQ(out, "");
  EXPECT_EQ(menu_calls, 1);
  std::string screen = Local();
  EXPECT_NE(screen.find("kTal * 1.74 * Jan 27 1992"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Subspace travesty from"), std::string::npos) << screen;
  EXPECT_NE(screen.find("to Harriet Quimby:"), std::string::npos) << screen;
  EXPECT_NE(term.output().find("kTal: No PRM path. Made ["), std::string::npos);
  // A local run reaches the menu with both remote mode bits clear.
  EXPECT_EQ(seen_mode & (kRemI | kRemO), 0);
}

TEST_F(StartupTest, UsageShowsTheConfiguredPathsAndEndsWithZero) {
  // The configured help path appears in the usage text as the default, lower case kept and a
  // trailing backslash added. -h returns 0 without reaching the menu.
  Config({"HELP c:\\ktal\\help"});
  term.Type(" ");  // the [AnyKey] pause
  EXPECT_EQ(Run({"-h"}), 0);
  EXPECT_EQ(out, "");
  EXPECT_EQ(menu_calls, 0);
  const std::string& o = term.output();
  EXPECT_NE(o.find("Syntax: kTal ctlpath [opt-1] [opt-2] ... [opt-n]\r\n"), std::string::npos);
  EXPECT_NE(o.find("   -A{hlppath} ... Assist/HELP path [Def=c:\\ktal\\help\\]\r\n"), std::string::npos);
  // The pause prints the 8-character [AnyKey], then 8 backspaces, 8 spaces and 8 backspaces to
  // erase it before the next text.
  EXPECT_NE(o.find("(w/o POLL)\r\n\r\n[AnyKey]\b\b\b\b\b\b\b\b        \b\b\b\b\b\b\b\bItems used"),
            std::string::npos);
  EXPECT_EQ(term.keys_left(), 0u);
}

TEST_F(StartupTest, EnvironmentMinusNIgnoresTheCommandLine) {
  // An environment -N turns command-line scanning off for both passes. The bad other/kTal.CFG is
  // never read, -Q is not reported, and without -XA the Parameters screen waits for the typed
  // Enter.
  platform.ktal_env = "-N";
  fs::create_directories(dir / "other");
  ASSERT_TRUE(fixtures::WriteFileText((dir / "other" / "kTal.CFG").string(), "SPEED 5\r\n"));
  term.Type("\r");  // the Parameters screen: -XA was not looked at either
  // Not even -C or the ctlpath is looked at.
  EXPECT_EQ(Run({"-Q", "-XA", "-C" + (dir / "other").string(), "nosuch"}), 0);
  EXPECT_EQ(menu_calls, 1);
  // CMDline ON in the configuration turns command-line scanning back on for the second pass, so -Q
  // fails with code 8.
  Config({"CMDline ON"});
  EXPECT_EQ(Run({"-Q"}), 8);  // the second pass is back
  EXPECT_EQ(out, "\nkTal[CMD] Err 8: Unknown option [Q]\n");
}

TEST_F(StartupTest, CommandLineCfgPathIsReadBeforeTheFile) {
  fs::create_directories(dir / "other");
  // This configuration has a bad SPEED on its first line, so the Err 99 report proves that the -C
  // directory's file was read, from the command line and then from the environment.
  ASSERT_TRUE(fixtures::WriteFileText((dir / "other" / "kTal.CFG").string(), "SPEED 5\r\n"));
  EXPECT_EQ(Run({"-C" + (dir / "other").string()}), 99);
  EXPECT_EQ(out, "\nkTal[CMD] Err(99) Line(1): Bad SPEED [5]\n");
  platform.ktal_env = "-C" + (dir / "other").string();
  EXPECT_EQ(Run({}), 99);
}

TEST_F(StartupTest, DirectEntrySkipsTheParametersScreen) {
  // -xa reaches the menu with no key typed and shows no Parameters screen.
  EXPECT_EQ(Run({"-xa"}), 0);
  EXPECT_EQ(menu_calls, 1);
  EXPECT_EQ(Local().find("System Parameters"), std::string::npos);
}

TEST_F(StartupTest, ChildModeIgnoresTheCtlpath) {
  // In child mode the ctlpath is ignored and VorN<task>.Prm in VORNRoot is read.
  ASSERT_TRUE(fixtures::WriteFileBytes((dir / "VORN3.PRM").string(),
                                       fixtures::BuildParmFile(fixtures::SampleParmFile("C:\\V3\\"))));
  menu_action = [](Session& s) {
    EXPECT_TRUE(s.settings.startup.child_mode);
    EXPECT_EQ(s.settings.paths.outbound, "C:\\V3\\OUTBOUND\\");
    return 0;
  };
  // -K makes this a child run, so the ctlpath nosuch is ignored. -T3 selects VORN3.PRM, whose root
  // sets the outbound path.
  EXPECT_EQ(Run({"nosuch", "-K", "-T3", "-XA"}), 0);
  EXPECT_EQ(menu_calls, 1);
  // Without -K, the ctlpath is upper-cased and looked for as NOSUCH.Prm, and the run fails with
  // code 1.
  EXPECT_EQ(Run({"nosuch", "-XA"}), 1);  // not a child: the ctlpath counts
  EXPECT_NE(out.find("Error finding \"NOSUCH.Prm\""), std::string::npos) << out;
}

TEST_F(StartupTest, RemoteSessionWithPassword) {
  // COMPORT maps COM1 to the device fd:7, which open_port receives.
  Config({"COMPORT 1 fd:7"});
  line.QueueInput("secret\r");
  EXPECT_EQ(Run({"-P0", "-B2400", "-Wsecret", "-XA"}), 0);
  EXPECT_EQ(opened.front(), (std::pair<int, std::string>{1, "fd:7"}));
  EXPECT_EQ(line.speed(), 2400u);
  EXPECT_EQ(menu_calls, 1);
  // A remote run with -P has both remote bits and the kDrvFossil driver bit set at the menu.
  EXPECT_EQ(seen_mode & (kRemI | kRemO | kDriverMask), kRemI | kRemO | kDrvFossil);
  // The prompt echoes one star per character typed, six for secret.
  EXPECT_NE(line.sent().find("\r\nkTal Remote Password: ******"), std::string::npos);
  EXPECT_EQ(line.sent().find("BAD PASSWORD"), std::string::npos);
  // The exit screen of a remote session is the version line alone.
  EXPECT_NE(line.sent().find("kTal * 1.74 * Jan 27 1992"), std::string::npos);
  EXPECT_EQ(line.sent().find("Subspace travesty"), std::string::npos);
  EXPECT_EQ(line.deinit_count(), 1);
}

TEST_F(StartupTest, ThreeBadPasswordsEndTheSession) {
  // Each of the three wrong tries prints the bad-password line. The run still returns 0, without
  // the menu or an exit screen.
  line.QueueInput("one\rtwo\rthree\r");
  EXPECT_EQ(Run({"-P0", "-WSecret"}), 0);
  EXPECT_EQ(menu_calls, 0);
  const std::string& sent = line.sent();
  size_t count = 0;
  // Counts occurrences by restarting each search one character past the last hit.
  for (size_t at = sent.find("==[ BAD PASSWORD: Session Ended ]==\a"); at != std::string::npos;
       at = sent.find("==[ BAD PASSWORD: Session Ended ]==\a", at + 1))
    ++count;
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(sent.find("kTal * 1.74"), std::string::npos);  // no exit screen
}

// The system log as a test sees it: every record with its level.
class RecordingLog : public SystemLog {
 public:
  // The failure flag picks the level that prefixes each record.
  void Auth(bool failure, std::string_view message) override {
    records.push_back(std::string(failure ? "warning: " : "notice: ") + std::string(message));
  }
  std::vector<std::string> records;
};

TEST_F(StartupTest, EveryRemoteLogInIsLoggedAndAWrongPasswordCostsTwoSeconds) {
  RecordingLog log;
  platform.system_log = &log;
  // REMPWD sets the password from the configuration instead of -W.
  Config({"COMPORT 1 fd:7", "REMPWD Secret"});
  line.QueueInput("guess1\rsecret\r");
  // A wrong try costs at least 200 hundredths of a second, so one wrong try moves the clock by 200
  // or more.
  int64_t start = clock.Hundredths();
  EXPECT_EQ(Run({"-P0", "-XA"}), 0);
  EXPECT_EQ(menu_calls, 1);
  EXPECT_GE(clock.Hundredths() - start, 200);
  EXPECT_EQ(log.records, (std::vector<std::string>{
                             "warning: remote log-in on COM1 (fd:7): wrong password (try 1 of 3)",
                             "notice: remote log-in on COM1 (fd:7): password accepted"}));

  // Three wrong tries: three records, none with what was typed, and the
  // delay after each.
  log.records.clear();
  Config({"REMPWD Secret"});
  // Without a COMPORT line, COM1's device shows as /dev/ttyS0 in the log record.
  line.QueueInput("guess1\rguess2\rguess3\r");
  start = clock.Hundredths();
  EXPECT_EQ(Run({"-P0"}), 0);
  EXPECT_GE(clock.Hundredths() - start, 600);
  ASSERT_EQ(log.records.size(), 3u);
  EXPECT_EQ(log.records[2], "warning: remote log-in on COM1 (/dev/ttyS0): wrong password (try 3 of 3)");
  // No record contains the text typed for a wrong try.
  for (const std::string& r : log.records) EXPECT_EQ(r.find("guess"), std::string::npos) << r;

  // A local session asks for no password and logs nothing.
  log.records.clear();
  start = clock.Hundredths();
  // -K makes the session local, so no password is asked and nothing is logged.
  EXPECT_EQ(Run({"-K", "-XA"}), 0);
  EXPECT_TRUE(log.records.empty());
}

TEST_F(StartupTest, PasswordComparedWithoutCase) {
  line.QueueInput("SeCrEt\r");
  // With no password set, the queued text is never asked for and the prompt is never sent.
  EXPECT_EQ(Run({"-P0", "-XA"}), 0);  // no password set: none asked
  EXPECT_EQ(line.sent().find("Remote Password"), std::string::npos);
  line.QueueInput("SeCrEt\r");
  // REMPWD secret accepts the typed SeCrEt, so the menu is reached a second time.
  Config({"REMPWD secret"});
  EXPECT_EQ(Run({"-P0", "-XA"}), 0);
  EXPECT_EQ(menu_calls, 2);
}

TEST_F(StartupTest, CarrierLossEndsTheSession) {
  // After the hang-up, KeyGet must not return: carrier loss leaves the menu and ends the run with
  // 0. ADD_FAILURE catches a KeyGet that returns.
  menu_action = [this](Session& s) {
    line.HangUp();
    KeyGet(s.con);
    ADD_FAILURE() << "KeyGet returned after the hang-up";
    return 0;
  };
  EXPECT_EQ(Run({"-P0", "-XA"}), 0);
  EXPECT_NE(term.output().find("\r\n\r\n==[ CARRIER LOST: Session Ended ]==\a\r\n"), std::string::npos);
  EXPECT_EQ(term.output().find("kTal * 1.74"), std::string::npos);
}

TEST_F(StartupTest, TimeLimitAfterTheTwoMinuteWarning) {
  // The menu reads keys forever, so only the time limit can end it. -R5 allows 5 minutes, so the
  // clock moves at least 300 seconds, and the two-minute warning is sent before the limit message.
  menu_action = [](Session& s) {
    for (;;) KeyGet(s.con);
    return 0;
  };
  int64_t start = clock.NowSeconds();
  EXPECT_EQ(Run({"-P0", "-R5", "-XA"}), 0);
  EXPECT_GE(clock.NowSeconds() - start, 5 * 60);
  const std::string& sent = line.sent();
  size_t warning = sent.find("2 Min\a");
  size_t limit = sent.find("\r\n\r\n==[ TIME LIMIT REACHED: Session Ended ]==\a\r\n");
  ASSERT_NE(warning, std::string::npos);
  ASSERT_NE(limit, std::string::npos);
  EXPECT_LT(warning, limit);
}

TEST_F(StartupTest, TerminateFromAManagerRunsCleanup) {
  // Terminate(100) inside the menu becomes the run's result, and cleanup de-inits the line. The
  // counter carries over between runs, so with -Z it stays at 1.
  menu_action = [](Session&) -> int { Terminate(100); };
  EXPECT_EQ(Run({"-P0", "-XA"}), 100);
  EXPECT_EQ(line.deinit_count(), 1);
  EXPECT_EQ(Run({"-P0", "-Z", "-XA"}), 100);  // -Z: no de-init
  EXPECT_EQ(line.deinit_count(), 1);
}

TEST_F(StartupTest, PortWithAnotherDriverStillCarriesTheOutput) {
  // PORT sets the port but leaves the driver: the caller gets the output (and
  // the speed is set), but only the FOSSIL driver reads the caller's keys.
  struct Case {
    std::vector<std::string> config, args;
    unsigned speed;
  };
  // PORT 0 from the configuration, and -P0 with -VD on the command line, both set port 1 without
  // the FOSSIL driver. Both cases end up with kDrvDosAnsi and remote output.
  const Case cases[] = {{{"PORT 0"}, {"-B2400", "-XA"}, 2400}, {{}, {"-P0", "-VD", "-B9600", "-XA"}, 9600}};
  for (const Case& c : cases) {
    Config(c.config);
    // One key is queued and counted, and TakeSent clears earlier output. Afterwards the unchanged
    // input count shows the key was never read, and any version line found comes from this run.
    line.QueueInput("x");
    size_t typed = line.input_left();
    line.TakeSent();
    opened.clear();
    menu_action = [](Session& s) {
      EXPECT_FALSE(KeyReady(s.con));
      return 0;
    };
    EXPECT_EQ(Run(c.args), 0) << out;
    ASSERT_EQ(opened.size(), 1u) << c.args[0];
    EXPECT_EQ(opened[0].first, 1);
    EXPECT_EQ(line.speed(), c.speed);
    EXPECT_EQ(seen_mode & (kRemI | kRemO | kDriverMask), kRemI | kRemO | kDrvDosAnsi);
    EXPECT_NE(line.TakeSent().find("kTal * 1.74 * Jan 27 1992"), std::string::npos) << c.args[0];
    EXPECT_EQ(line.deinit_count(), 0);  // the FOSSIL de-init belongs to the FOSSIL driver
    EXPECT_EQ(line.input_left(), typed);  // the caller's keys are not read
  }
  // With PORT 0 the line is still initialised, so a line that does not answer fails with code 1.
  line.set_answers(false);
  Config({"PORT 0"});
  EXPECT_EQ(Run({"-XA"}), 1);
  EXPECT_EQ(out, "\nkTal[CFG] Err 1: Fossil doesn't respond on COM1: Port.\n");
}

TEST_F(StartupTest, SpeedTheLineRefuses) {
  // Every SetSpeed fails, so the run stops with code 1 before the menu.
  refuse_speed = true;
  EXPECT_EQ(Run({"-P0", "-B2400", "-XA"}), 1);
  EXPECT_EQ(out, "\nkTal[CFG] Err 1: Can't set speed to 2400 baud.\n");
  EXPECT_EQ(menu_calls, 0);
}

TEST_F(StartupTest, RingWatchOnTheCallersPort) {
  // The ring port is the caller's port: it is not opened a second time.
  menu_action = [](Session& s) {
    EXPECT_NE(s.con.ring_port, nullptr);
    EXPECT_EQ(s.con.ring_port, s.con.port);
    EXPECT_EQ(s.con.ring_mode, kRingBeep);
    return 0;
  };
  EXPECT_EQ(Run({"-P0", "-YB", "-XA"}), 0);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].first, 1);
  EXPECT_EQ(line.init_count(), 1);
  EXPECT_EQ(menu_calls, 1);
}

TEST_F(StartupTest, InterruptSignalIgnoredDuringTheSessionAndPutBack) {
  // Saves the SIGINT disposition, checks it is ignored inside the menu, and checks it is restored
  // afterwards. The raise returns because the signal is ignored.
  struct sigaction before {};
  sigaction(SIGINT, nullptr, &before);
  menu_action = [](Session&) {
    struct sigaction during {};
    sigaction(SIGINT, nullptr, &during);
    EXPECT_EQ(during.sa_handler, SIG_IGN);
    raise(SIGINT);  // an interrupt from outside does not end the session
    return 0;
  };
  EXPECT_EQ(Run({"-XA"}), 0);
  EXPECT_EQ(menu_calls, 1);
  struct sigaction after {};
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

TEST_F(StartupTest, CarrierLossMessageIsShownLocallyWhateverTheFlags) {
  menu_action = [this](Session& s) {
    // Clears the local bits, so "hidden" goes to the caller only. The carrier-lost message must
    // still reach the local screen, and be the only text on it.
    s.con.mode &= static_cast<uint8_t>(~(kLocO | kLocI));  // a screen for the caller only
    ConPuts(s.con, "hidden");
    line.HangUp();
    KeyGet(s.con);
    return 0;
  };
  EXPECT_EQ(Run({"-P0", "-XA"}), 0);
  EXPECT_EQ(term.output().find("hidden"), std::string::npos);
  std::string screen = Local();
  EXPECT_EQ(screen, "\n\n==[ CARRIER LOST: Session Ended ]==") << screen;
}

TEST_F(StartupTest, EscapeAtThePasswordPromptIsABadTry) {
  // Escape counts as a bad try with no star echoed. The later inputs arrive after the clock has
  // moved: five stars for wrong, then six for Secret, after which the session goes on to the menu.
  line.QueueInput("\x1b");
  line.QueueInputAfter(100, "wrong\r");
  line.QueueInputAfter(200, "Secret\r");
  EXPECT_EQ(Run({"-P0", "-WSecret", "-XA"}), 0);
  EXPECT_EQ(menu_calls, 1);
  const std::string& sent = line.sent();
  EXPECT_NE(sent.find("\r\n\r\nkTal Remote Password: \r\n==[ BAD PASSWORD: Session Ended ]==\a\r\n"
                      "\r\nkTal Remote Password: *****\r\n==[ BAD PASSWORD: Session Ended ]==\a\r\n"
                      "\r\nkTal Remote Password: ******"),
            std::string::npos)
      << sent;
}

TEST_F(StartupTest, LogFileOffsetZeroShowsNone) {
  fixtures::ParmFileLayout layout = fixtures::SampleParmFile("C:\\VORN\\");
  // Clearing log_file stores no log file name in the parameter file. The path comes back empty,
  // and the Parameters screen shows (none).
  layout.log_file.clear();
  ASSERT_TRUE(fixtures::WriteFileBytes((dir / "VORN.PRM").string(), fixtures::BuildParmFile(layout)));
  term.Type("\r");
  menu_action = [](Session& s) {
    EXPECT_EQ(s.settings.paths.log_file, "");
    return 0;
  };
  EXPECT_EQ(Run({}), 0);
  EXPECT_NE(term.output().find("Log-File: "), std::string::npos);
  test::Screen screen;
  std::string o = term.output();
  // Only output before the menu prompt is replayed, so the exit screen cannot overwrite the
  // Parameters screen.
  screen.FeedCp437(o.substr(0, o.find("<enter> for Main Menu")));
  EXPECT_TRUE(screen.Contains("Log-File: (none)")) << screen.Dump();
}

TEST_F(StartupTest, KeyboardPseudoPortForFossilWithoutPort) {
  // -VF without a port opens no line: the FOSSIL driver bit is set but remote output is not.
  EXPECT_EQ(Run({"-VF", "-XA"}), 0);
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(seen_mode & (kDriverMask | kRemO), kDrvFossil);
}

TEST_F(StartupTest, RingWatchOnItsOwnPort) {
  // -YB2 opens only COM2, as the ring line, initialising and de-initialising it once.
  EXPECT_EQ(Run({"-YB2", "-XA"}), 0);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].first, 2);
  EXPECT_EQ(ring_line.init_count(), 1);
  EXPECT_EQ(ring_line.deinit_count(), 1);
}

TEST_F(StartupTest, OwnDirectoriesFollowTheDriveMap) {
  fs::create_directories(dir / "host");
  // DRIVE C: host maps C: to the host directory. The ctlpath C:\VORN then names host/VORN.PRM, and
  // the program's own directory gets drive Z:.
  Config({"DRIVE C: host"});
  menu_action = [this](Session& s) {
    // C: is now the host directory; the program's own directory got a drive of its own.
    EXPECT_EQ(s.settings.startup.ktal_root, "Z:\\");
    EXPECT_EQ(*s.settings.drives.ToLinux(s.settings.startup.help_path), dir.string());
    return 0;
  };
  ASSERT_TRUE(fixtures::WriteFileBytes((dir / "host" / "VORN.PRM").string(),
                                       fixtures::BuildParmFile(fixtures::SampleParmFile("C:\\"))));
  EXPECT_EQ(Run({"C:\\VORN", "-XA"}), 0);
  EXPECT_EQ(menu_calls, 1);
}

// The Linux directory a DOS directory of the run names, without a final slash.
std::string Linux(const Session& s, const std::string& dos) {
  // An unmapped path shows as ?. Trailing slashes are dropped, but a lone / is kept.
  std::string l = s.settings.drives.ToLinux(dos).value_or("?");
  while (l.size() > 1 && l.back() == '/') l.pop_back();
  return l;
}

// Installed, kTal's own directory is the directory of the kTal.CFG in use:
// the -C path, else the per-user directory (made when missing). The help
// file is taken from there when it is there, else from the data directory.
class InstalledStartupTest : public StartupTest {
 protected:
  // The program sits in bin and the help file in share. The per-user directory is only named here;
  // SetUp does not create it.
  void SetUp() override {
    StartupTest::SetUp();
    fs::create_directories(dir / "bin");
    fs::create_directories(dir / "share");
    ASSERT_TRUE(fixtures::WriteFileText((dir / "share" / "kTal.HLP").string(), "\\MainMenu\\\r\n"));
    platform.program_dir = (dir / "bin").string();
    platform.layout.installed = true;
    platform.layout.data_dir = (dir / "share").string();
    platform.layout.user_dir = (dir / "home" / ".config" / "ktal").string();
  }
};

TEST_F(InstalledStartupTest, OwnDirectoryIsTheCfgPath) {
  // TASKS is an unknown keyword, so Err 99 proves the file in the -C directory was read.
  Config({"TASKS 1"});  // an unknown keyword: proves this kTal.CFG is read
  EXPECT_EQ(Run({"-C" + dir.string(), "-XA"}), 99);
  Config({});
  menu_action = [this](Session& s) {
    EXPECT_EQ(Linux(s, s.settings.startup.ktal_root), dir.string());
    EXPECT_EQ(Linux(s, s.settings.startup.cfg_path), dir.string());
    EXPECT_EQ(Linux(s, s.settings.paths.vorn_root), dir.string());
    // The -C directory has no help file yet, so help comes from the data directory.
    EXPECT_EQ(Linux(s, s.settings.startup.help_path), (dir / "share").string());
    return 0;
  };
  EXPECT_EQ(Run({"-C" + dir.string(), "-XA"}), 0);
  EXPECT_EQ(menu_calls, 1);
  // With -C given, the per-user directory is never made.
  EXPECT_FALSE(fs::exists(dir / "home"));  // the per-user directory is not wanted
  // A help file in kTal's own directory comes first; -A still names another.
  ASSERT_TRUE(fixtures::WriteFileText((dir / "KTAL.HLP").string(), "\\MainMenu\\\r\n"));
  menu_action = [this](Session& s) {
    EXPECT_EQ(Linux(s, s.settings.startup.help_path), dir.string());
    return 0;
  };
  EXPECT_EQ(Run({"-C" + dir.string(), "-XA"}), 0);
  fs::create_directories(dir / "help");
  menu_action = [this](Session& s) {
    EXPECT_EQ(Linux(s, s.settings.startup.help_path), (dir / "help").string());
    return 0;
  };
  // -A names the help directory outright, ahead of both the own directory and the data directory.
  EXPECT_EQ(Run({"-C" + dir.string(), "-A" + (dir / "help").string(), "-XA"}), 0);
  EXPECT_EQ(menu_calls, 3);
}

TEST_F(InstalledStartupTest, WithoutCfgPathTheUserDirectoryIsMadeAndUsed) {
  const fs::path user = dir / "home" / ".config" / "ktal";
  menu_action = [&](Session& s) {
    EXPECT_EQ(Linux(s, s.settings.startup.ktal_root), user.string());
    EXPECT_EQ(Linux(s, s.settings.startup.cfg_path), user.string());
    EXPECT_EQ(Linux(s, s.settings.startup.help_path), (dir / "share").string());
    return 0;
  };
  // The host's parameter file is looked for there as well (VORNRoot).
  EXPECT_EQ(Run({"-XA"}), 1);
  EXPECT_NE(out.find("\\.config\\ktal\\Vorn.Prm\""), std::string::npos) << out;
  ASSERT_TRUE(fs::is_directory(user));
  // The directory is made with read, write and execute for the owner only.
  EXPECT_EQ(fs::status(user).permissions() & fs::perms::all, fs::perms::owner_all);
  fs::copy_file(dir / "VORN.PRM", user / "VORN.PRM");
  EXPECT_EQ(Run({"-XA"}), 0);
  EXPECT_EQ(menu_calls, 1);
  // Its kTal.CFG is the one read.
  ASSERT_TRUE(fixtures::WriteFileText((user / "kTal.CFG").string(), "SPEED 5\r\n"));
  EXPECT_EQ(Run({"-XA"}), 99);
  EXPECT_EQ(out, "\nkTal[CMD] Err(99) Line(1): Bad SPEED [5]\n");
  // -C in the environment string counts as much as on the command line.
  platform.ktal_env = "-C" + dir.string();
  std::string own;
  menu_action = [&](Session& s) {
    own = Linux(s, s.settings.startup.ktal_root);
    return 0;
  };
  EXPECT_EQ(Run({"-XA"}), 0);
  EXPECT_EQ(own, dir.string());
}

TEST_F(StartupTest, HostTreeHelpBesideTheProgramElseInTheDataDirectory) {
  // In the host tree the own directory is the program directory. Help comes from the data
  // directory until a help file is placed beside the program.
  fs::create_directories(dir / "share");
  ASSERT_TRUE(fixtures::WriteFileText((dir / "share" / "kTal.HLP").string(), "\\MainMenu\\\r\n"));
  platform.layout.data_dir = (dir / "share").string();
  std::string help;
  menu_action = [&](Session& s) {
    help = Linux(s, s.settings.startup.help_path);
    EXPECT_EQ(Linux(s, s.settings.startup.ktal_root), dir.string());
    return 0;
  };
  EXPECT_EQ(Run({"-XA"}), 0);
  EXPECT_EQ(help, (dir / "share").string());
  ASSERT_TRUE(fixtures::WriteFileText((dir / "kTal.HLP").string(), "\\MainMenu\\\r\n"));
  EXPECT_EQ(Run({"-XA"}), 0);
  EXPECT_EQ(help, dir.string());
}

}  // namespace
}  // namespace ktal
