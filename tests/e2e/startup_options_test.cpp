// Start-up through the real program on a pseudo-terminal: the usage text of
// -H byte for byte, and the option and configuration errors with their
// messages on standard output and their exit codes.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/bytes.h"
#include "fixtures/sample_host.h"
#include "support/pty.h"

namespace ktal {
namespace {

namespace fs = std::filesystem;

std::string Program() { return std::string(KTAL_BINARY_DIR) + "/ktal"; }

// The program's own directory in DOS form, as the usage text shows it.
std::string ProgramDirectoryDos() {
  char real[PATH_MAX];
  std::string dir = realpath(KTAL_BINARY_DIR, real) ? real : KTAL_BINARY_DIR;
  std::string dos = "C:";
  for (char c : dir) dos += c == '/' ? '\\' : c;
  return dos + "\\";
}

// Runs ktal with `args` and no KTAL string; returns the exit code.
int RunToEnd(const std::vector<std::string>& args, std::string* output, const std::string& keys = "") {
  std::vector<std::string> argv = {Program()};
  argv.insert(argv.end(), args.begin(), args.end());
  test::PtyProcess p(argv, {"KTAL="});
  if (!keys.empty()) {
    p.WaitForOutput("[AnyKey]", 5000);
    p.Send(keys);
  }
  int rc = p.WaitExit(10000);
  p.Pump(50);
  *output = p.output();
  return rc;
}

TEST(StartupE2E, UsageTextExactly) {
  std::string out;
  ASSERT_EQ(RunToEnd({"-H"}, &out, " "), 0);
  const std::string d = ProgramDirectoryDos();
  const std::string first =
      "Syntax: kTal ctlpath [opt-1] [opt-2] ... [opt-n]\r\n"
      "\r\n"
      "   ctlpath ....... Vorn control file name/path (w/o ext)\r\n"
      "\r\n"
      "For \"kTal=\" environment string only.\r\n"
      "   -C{cfgpath} ... Config file path [Def=" + d + "]\r\n"
      "   -N ............ Suppress command line scan\r\n"
      "\r\n"
      "For environment string -or- command line.\r\n"
      "\r\n"
      "   -H ............ This help text.\r\n"
      "   -~ ............ IBM Graphics Xlated to most similar ASCII\r\n"
      "   -A{hlppath} ... Assist/HELP path [Def=" + d + "]\r\n"
      "   -V{idf} ....... I)bm, D)os+Ansi, F)ossil+Ansi\r\n"
      "   -L[0] ......... coLor Rendering:  -L=ON, -L0=OFF\r\n"
      "   -]a ........... Record session macro file, 'MACRO.a'\r\n"
      "   -[a ........... Play session macro file 'MACRO.a'\r\n"
      "   -X{AOLUNEMC} .. DoOnly: Are Out Log Usr Nod Evt Mnu Call\r\n"
      "   -O{outpath} ... Override .PRM file's outbound path\r\n"
      "   -S ............ (S)tarkers file request (w/o POLL)\r\n\r\n"
      "[AnyKey]\b\b\b\b\b\b\b\b        \b\b\b\b\b\b\b\b"
      "Items used when invoked by Vorn or remotely.\r\n\r\n"
      "   -Z ............ No FOSSIL de-init on exit (re -Vf & -Pn)\r\n"
      "   -K ............ Local (K)eybaord mode (re Vorn invoking)\r\n"
      "   -Pn ........... Comm (P)ort,  n=1,2,etc, forces FOSSIL (-Vf)\r\n"
      "   -Bn ........... Port Speed, n=1200,2400, (re -Pn)\r\n"
      "   -Rn ........... Remaining session time (mins).\r\n"
      "   -Fn ........... Current Vorn File Area.\r\n"
      "   -Mn ........... Current Vorn Message Area.\r\n"
      "   -W{password} .. Remote Pass(W)ord\r\n"
      "   -Y{B|X} ....... RingWatch: B=BeepOnly or X=FastExit\r\n"
      "\r\n"
      "Examples ...\r\n"
      "\r\n"
      "kTal vorn ........ Use ctl file 'vorn' in curr dir.\r\n"
      "kTal \\test\\vcf ... Use ctl file 'VCF' in `\\TEST' dir.\r\n"
      "\r\n";
  // The usage text is all the program writes, apart from the terminal's own
  // reset when it is put back.
  size_t at = out.find("Syntax:");
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_EQ(out.substr(at, first.size()), first);
  std::string rest = out.substr(0, at) + out.substr(at + std::min(first.size(), out.size() - at));
  EXPECT_EQ(rest.find_first_not_of("\x1b[0m?1234567890;hlH"), std::string::npos) << "stray output: " << rest;
}

struct ErrorCase {
  std::vector<std::string> args;
  int code;
  const char* message;
};

TEST(StartupE2E, OptionErrorsOnStandardOutput) {
  const ErrorCase cases[] = {
      {{"-Q"}, 8, "\r\nkTal[CMD] Err 8: Unknown option [Q]\r\n"},
      {{"-xq"}, 1, "\r\nkTal[CMD] Err 1: Bad EXEC option (Q)\r\n"},
      {{"-P16"}, 1, "\r\nkTal[CMD] Err 1: Bad port [16].  Only 1-16.\r\n"},
      {{"-B2400"}, 1, "\r\nkTal[CMD] Err 1: Baud set (-B) w/o port set (-P)\r\n"},
      {{"-YB3"}, 9, "\r\nkTal[CMD] Err 9: Bad RingMode Port [YB3]\r\n"},
      {{"-VZ"}, 1, "\r\nkTal[CMD] Err 1: Bad video mode {Z}\r\n"},
      {{"-Cc:\\a+b"}, 99, "\r\nkTal[CMD] Err 99: CfgPath \"C:\\A+B\", Format\r\n"},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(RunToEnd(c.args, &out), c.code) << c.args[0];
    EXPECT_NE(out.find(c.message), std::string::npos) << c.args[0] << ": " << out;
  }
}

class StartupHostE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("ktal-e2e-start-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    std::string error;
    ASSERT_TRUE(fixtures::WriteSampleHost(dir_.string(), &error)) << error;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Cfg() const { return (dir_ / "KTAL").string(); }
  void AppendConfig(const std::string& line) {
    std::string path = (dir_ / "KTAL" / "kTal.CFG").string();
    FILE* f = fopen(path.c_str(), "ab");
    fputs((line + "\r\n").c_str(), f);
    fclose(f);
  }
  fs::path dir_;
};

TEST_F(StartupHostE2E, ConfigurationErrorWithLineNumber) {
  AppendConfig("SPEED 4711");
  std::string out;
  EXPECT_EQ(RunToEnd({"-C" + Cfg()}, &out), 99);
  EXPECT_NE(out.find("\r\nkTal[CMD] Err(99) Line(16): Bad SPEED [4711]\r\n"), std::string::npos) << out;
}

TEST_F(StartupHostE2E, ParameterFileError) {
  std::vector<uint8_t> bad(100, 0);
  bad[0] = 17;
  ASSERT_TRUE(fixtures::WriteFileBytes((dir_ / "VORN" / "VORN.PRM").string(), bad));
  std::string out;
  EXPECT_EQ(RunToEnd({"-C" + Cfg()}, &out), 1);
  EXPECT_NE(out.find("\r\nkTal[CFG] Err 1: Expected v18 parm file.  Found v17\r\n"), std::string::npos) << out;
}

// Runs ktal as the unprivileged user nobody (the test runs as root, who
// may read any file); false when that cannot be arranged.
bool RunAsNobody(const std::vector<std::string>& args, int* code, std::string* output) {
  if (::geteuid() != 0) return false;
  std::vector<std::string> argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                   Program()};
  argv.insert(argv.end(), args.begin(), args.end());
  test::PtyProcess p(argv, {"KTAL="});
  *code = p.WaitExit(10000);
  p.Pump(50);
  *output = p.output();
  return true;
}

// A kTal.CFG the user cannot read is an error of its own, never taken for
// a missing file: its REMPWD must not be dropped. So is a parameter file
// that cannot be read.
TEST_F(StartupHostE2E, FilesTheUserCannotReadEndTheStart) {
  if (::geteuid() != 0 || !fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "needs root and setpriv";
  fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  const fs::path cfg = dir_ / "KTAL" / "kTal.CFG";
  fs::permissions(cfg, fs::perms::none);
  int code = 0;
  std::string out;
  ASSERT_TRUE(RunAsNobody({"-C" + Cfg()}, &code, &out));
  EXPECT_EQ(code, 99) << out;
  EXPECT_NE(out.find("\r\nkTal[CMD] Err 99: Can't read config file \""), std::string::npos) << out;
  EXPECT_NE(out.find("kTal.CFG\": Permission denied\r\n"), std::string::npos) << out;

  fs::permissions(cfg, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(dir_ / "VORN" / "VORN.PRM", fs::perms::none);
  ASSERT_TRUE(RunAsNobody({"-C" + Cfg()}, &code, &out));
  EXPECT_EQ(code, 1) << out;
  EXPECT_NE(out.find("Err 1: Error opening \""), std::string::npos) << out;
}

// The times the process gave up the processor of its own accord: each is a
// wake-up from a wait.
long VoluntarySwitches(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
  return -1;
}

// Waiting at the main menu, the program sleeps until a key comes: it does
// not wake up a hundred times a second to look.
TEST_F(StartupHostE2E, WaitingForAKeyDoesNotWakeTheMachine) {
  test::PtyProcess p({Program(), "-C" + Cfg()}, {"KTAL="});
  ASSERT_TRUE(p.WaitForText("<enter> for Main Menu"));
  p.Send("\r");
  ASSERT_TRUE(p.WaitForText("Function Select Menu"));
  p.Pump(200);
  const long before = VoluntarySwitches(p.pid());
  ASSERT_GE(before, 0);
  ::usleep(1'000'000);
  const long wakeups = VoluntarySwitches(p.pid()) - before;
  EXPECT_LT(wakeups, 10) << "wake-ups in one second of waiting";
  p.Send("q");
  ASSERT_TRUE(p.WaitForText("Have a good"));
  EXPECT_EQ(p.WaitExit(), 0);
}

TEST_F(StartupHostE2E, LocalSessionOnTheSampleHost) {
  test::PtyProcess p({Program(), "-C" + Cfg()}, {"KTAL="});
  ASSERT_TRUE(p.WaitForText("<enter> for Main Menu"));
  EXPECT_TRUE(p.screen().Contains("BBS-Name: The Lighthouse BBS"));
  EXPECT_TRUE(p.screen().Contains("Mail-Out: C:\\VORN\\OUTBOUND\\"));
  EXPECT_TRUE(p.screen().Contains("Net-Addr: 1:234/56 56.1 2:5020/1042"));
  p.Send("\r");
  ASSERT_TRUE(p.WaitForText("Function Select Menu"));
  p.Send("q");
  ASSERT_TRUE(p.WaitForText("Have a good"));
  EXPECT_TRUE(p.screen().Contains("kTal * 1.74 * Jan 27 1992"));
  EXPECT_TRUE(p.screen().Contains("to Harriet Quimby:"));
  EXPECT_EQ(p.WaitExit(), 0);
}

TEST_F(StartupHostE2E, DirectEntryAreaGoesStraightToTheExitScreen) {
  // -XA names no manager: no Parameters screen, no main menu, the exit screen.
  test::PtyProcess p({Program(), "-C" + Cfg(), "-xa"}, {"KTAL="});
  ASSERT_TRUE(p.WaitForText("Have a good"));
  EXPECT_EQ(p.WaitExit(), 0);
  p.Pump(50);
  EXPECT_TRUE(p.screen().Contains("kTal * 1.74 * Jan 27 1992"));
  EXPECT_EQ(p.output().find("System Parameters"), std::string::npos);
  EXPECT_EQ(p.output().find("Function Select Menu"), std::string::npos);
}

TEST_F(StartupHostE2E, SecondPassOutboundOptionOverridesTheConfiguration) {
  // Options of the second pass come after kTal.CFG: -O replaces OUTBOUND; a
  // bad -O ends the run with code 99.
  AppendConfig("OUTBOUND C:\\ELSEWHERE");
  std::string out;
  EXPECT_EQ(RunToEnd({"-C" + Cfg(), "-Oc:\\out;x"}, &out), 99);
  EXPECT_NE(out.find("\r\nkTal[CMD] Err 99: OutboundPath \"C:\\OUT;X\", Format\r\n"), std::string::npos) << out;
  test::PtyProcess p({Program(), "-C" + Cfg(), "-Oc:\\vorn\\out2"}, {"KTAL="});
  ASSERT_TRUE(p.WaitForText("<enter> for Main Menu"));
  EXPECT_TRUE(p.screen().Contains("Mail-Out: C:\\VORN\\OUT2\\"));
  p.Send("\x1b");
  ASSERT_TRUE(p.WaitForText("Function Select Menu"));
  p.Send("q");
  EXPECT_EQ(p.WaitExit(), 0);
}

}  // namespace
}  // namespace ktal
