/*
 * Tests the option scanner one token at a time. Each test feeds strings through ScanToken or
 * OptionPassOver into fresh Settings, then reads back the StartupSettings fields those strings
 * set. The same tokens are scanned in two passes. The first pass takes only the config path (-C),
 * plus -N when it comes from the environment; the second pass takes every other letter.
 * Environment tokens are scanned before command-line tokens. PrepareArguments, SplitEnvironment
 * and CheckPortOptions are checked on their own, without a session.
 */
#include "app/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/report.h"
#include "support/test_console.h"

namespace ktal {
namespace {

// Scans command-line tokens in the second pass on fresh settings.
struct Scan {
  test::TestConsole t;
  Settings settings;
  // Declared after t and settings because members are built in declaration order, so the session
  // is handed a console, clock and settings that already exist.
  Session session{settings, t.con, t.clock};
  // Shortcut to the startup part of settings, which every test reads.
  StartupSettings& st = settings.startup;
  // Tokens are scanned in order on the same settings, so a later token overrides what an earlier
  // call set; this is how one test walks through several states.
  void Args(const std::vector<std::string>& args, OptionPass pass = OptionPass::kSecond) {
    for (const auto& a : args) ScanToken(session, a, TokenSource::kCommandLine, pass);
  }
};

TEST(Options, PortsAndSpeeds) {
  Scan s;
  // The port digit is zero-based: -P0 gives port 1 and -P15 gives port 16. Setting a port also
  // selects the kFossil driver.
  s.Args({"-P0"});
  EXPECT_EQ(s.st.port, 1);
  EXPECT_TRUE(s.st.port_set);
  EXPECT_EQ(s.st.driver, VideoDriver::kFossil);
  s.Args({"-P15", "-B38400"});
  EXPECT_EQ(s.st.port, 16);
  EXPECT_EQ(s.st.port_speed, 38400);
  // -K clears both the port and port_set, undoing the -P15 above.
  s.Args({"-K"});
  EXPECT_EQ(s.st.port, 0);
  EXPECT_FALSE(s.st.port_set);
  s.Args({"-P1", "-X"});  // -X alone acts as -K
  EXPECT_EQ(s.st.port, 0);
  EXPECT_FALSE(s.st.port_set);
  s.Args({"-P"});  // no digit: port 0
  EXPECT_EQ(s.st.port, 0);
}

TEST(Options, RingWatch) {
  Scan s;
  // With no digit after the mode letter, the ring port is 1. Unlike -P, the digit is not shifted:
  // -yx2 gives port 2, and the lower-case letters are accepted.
  s.Args({"-YB"});
  EXPECT_EQ(s.st.ring_watch, kRingBeep);
  EXPECT_EQ(s.st.ring_port, 1);
  s.Args({"-yx2"});
  EXPECT_EQ(s.st.ring_watch, kRingExit);
  EXPECT_EQ(s.st.ring_port, 2);
}

TEST(Options, ValuesAndFlags) {
  Scan s;
  // A trailing 0 turns colour off, and a bare -L turns it back on.
  s.Args({"-L0"});
  EXPECT_FALSE(s.st.colour);
  s.Args({"-L"});
  EXPECT_TRUE(s.st.colour);
  s.Args({"-Wabcdefghijklmnopqrstu"});
  EXPECT_EQ(s.st.remote_password, "ABCDEFGHIJKLMNOP");  // upper-cased, 16 kept
  // One call sets many fields at once. -M-1 shows that a negative number is kept as written.
  s.Args({"-T12", "-F3", "-M-1", "-$99", "-S", "-Z", "-xo", "-VR", "-[7"});
  EXPECT_EQ(s.st.task, 12);
  EXPECT_EQ(s.st.file_area, 3);
  EXPECT_EQ(s.st.message_area, -1);
  EXPECT_EQ(s.st.dollar, 99);
  EXPECT_TRUE(s.st.naked_requests);
  EXPECT_TRUE(s.st.no_fossil_deinit);
  EXPECT_EQ(s.st.direct_entry, 'O');
  EXPECT_EQ(s.st.driver, VideoDriver::kIbmVram);
  EXPECT_EQ(s.st.macro_mode, MacroMode::kPlay);
  EXPECT_EQ(s.st.macro_label, '7');
  // Read before -R so the expected deadline can be computed: -R30 is minutes, so 30 × 60 = 1800
  // seconds are added to the clock's current time.
  int64_t now = s.t.clock.NowSeconds();
  s.Args({"-R30"});
  EXPECT_EQ(s.st.deadline, now + 30 * 60);
}

TEST(Options, PathsAndCtlpath) {
  Scan s;
  // Path options are upper-cased and given one trailing backslash: c:\mail becomes C:\MAIL\. The
  // next path, which already ends in a backslash, gets no second one.
  s.Args({"-oc:\\mail"});
  EXPECT_EQ(s.settings.paths.outbound, "C:\\MAIL\\");
  s.Args({"-Ad:\\help\\"});
  EXPECT_EQ(s.st.help_path, "D:\\HELP\\");
  // A token without a switch character is the ctlpath. It is stored as parm_file as given and
  // marked as coming from the command line.
  s.Args({"C:\\VORN\\VORN"});
  EXPECT_EQ(s.settings.paths.parm_file, "C:\\VORN\\VORN");
  EXPECT_TRUE(s.settings.paths.parm_from_command_line);
  // A 300-character ctlpath is cut to 260 characters.
  std::string long_path(300, 'x');
  s.Args({long_path});
  EXPECT_EQ(s.settings.paths.parm_file.size(), 260u);
  // In child mode a later ctlpath is ignored, so parm_file keeps its 260 characters from above.
  s.st.child_mode = true;
  s.Args({"D:\\OTHER"});
  EXPECT_EQ(s.settings.paths.parm_file.size(), 260u);  // ignored in child mode
}

TEST(Options, LinuxDirectoryForTheConfigPath) {
  Scan s;
  // A Linux directory given to -C is stored in DOS form, and the drive map turns that form back
  // into the same directory.
  s.Args({"-C/tmp"}, OptionPass::kFirst);
  EXPECT_EQ(s.st.cfg_path, "C:\\TMP\\");
  EXPECT_EQ(*s.settings.drives.ToLinux(s.st.cfg_path), "/tmp");  // found whatever the case
}

TEST(Options, PassesTakeTheirLetters) {
  Scan s;
  // The first pass looks only at C (and N in the environment).
  s.Args({"-Q", "-P3", "-Cc:\\cfg"}, OptionPass::kFirst);
  // In the first pass, -Q raises no unknown-option error and -P3 is skipped, so the port stays 0.
  EXPECT_EQ(s.st.port, 0);
  EXPECT_EQ(s.st.cfg_path, "C:\\CFG\\");
  // In the first pass, -N from the command line leaves command-line scanning on; the same -N from
  // the environment turns it off.
  ScanToken(s.session, "-N", TokenSource::kCommandLine, OptionPass::kFirst);
  EXPECT_TRUE(s.st.command_line_scan);
  ScanToken(s.session, "-N", TokenSource::kEnvironment, OptionPass::kFirst);
  EXPECT_FALSE(s.st.command_line_scan);
  // The second pass leaves C alone, and N of the environment.
  s.st.command_line_scan = true;
  s.Args({"-Cd:\\other"});
  EXPECT_EQ(s.st.cfg_path, "C:\\CFG\\");
  ScanToken(s.session, "-N", TokenSource::kEnvironment, OptionPass::kSecond);
  EXPECT_TRUE(s.st.command_line_scan);
}

TEST(Options, CommandLineMinusNDoesNotStopTheSecondPass) {
  Scan s;
  // OptionPassOver takes the environment tokens first, then the command-line tokens. A
  // command-line -N does not stop the -S and -T7 that follow it.
  OptionPassOver(s.session, {}, {"-N", "-S", "-T7"}, OptionPass::kSecond);
  EXPECT_TRUE(s.st.naked_requests);
  EXPECT_EQ(s.st.task, 7);
  // In the first pass the command line gives only -C.
  Scan first;
  // In the first pass the command-line -N leaves scanning on, -C is taken, and -S is skipped.
  OptionPassOver(first.session, {}, {"-N", "-Cd:\\cfg", "-S"}, OptionPass::kFirst);
  EXPECT_TRUE(first.st.command_line_scan);
  EXPECT_EQ(first.st.cfg_path, "D:\\CFG\\");
  EXPECT_FALSE(first.st.naked_requests);
}

TEST(Options, EnvironmentTokensComeBeforeTheCommandLine) {
  Scan s;
  // Environment tokens come first, so the command-line -T5 overrides the environment's -T3. -WENV
  // survives because the command line does not set a password.
  OptionPassOver(s.session, {"-T3", "-WENV"}, {"-T5"}, OptionPass::kSecond);
  EXPECT_EQ(s.st.task, 5);
  EXPECT_EQ(s.st.remote_password, "ENV");
  // An environment string whose -N turns the command line off.
  Scan off;
  // An environment -N turns command-line scanning off, so the command-line -C is never read.
  OptionPassOver(off.session, {"-N"}, {"-Cd:\\x"}, OptionPass::kFirst);
  EXPECT_FALSE(off.st.command_line_scan);
  EXPECT_NE(off.st.cfg_path, "D:\\X\\");
  OptionPassOver(off.session, {"-N"}, {"-Q"}, OptionPass::kSecond);  // not looked at
}

TEST(Options, ChildModeFromKOrB) {
  // PrepareArguments upper-cases each argument in place. It returns true when a K or B option
  // appears after a - or / switch character. A bare K, or the K that is the argument of -X, does
  // not count.
  std::vector<std::string> a = {"vorn", "-p1", "/b2400"};
  EXPECT_TRUE(PrepareArguments(a));
  EXPECT_EQ(a, (std::vector<std::string>{"VORN", "-P1", "/B2400"}));
  std::vector<std::string> b = {"-k"};
  EXPECT_TRUE(PrepareArguments(b));
  std::vector<std::string> c = {"-P1", "K", "-XK"};
  EXPECT_FALSE(PrepareArguments(c));
}

TEST(Options, EnvironmentSplitsAtSpaces) {
  // Runs of spaces separate tokens, and leading or trailing spaces make no empty tokens. An empty
  // string yields no tokens at all.
  EXPECT_EQ(SplitEnvironment("  -N   -Cc:\\x  vorn "), (std::vector<std::string>{"-N", "-Cc:\\x", "vorn"}));
  EXPECT_TRUE(SplitEnvironment("").empty());
}

TEST(Options, SpeedNeedsAPort) {
  // A speed without port_set throws StartupError. Setting port_set alone passes, which shows the
  // speed value itself is not checked here.
  Settings s;
  s.startup.port_speed = 2400;
  EXPECT_THROW(CheckPortOptions(s), StartupError);
  s.startup.port_set = true;
  EXPECT_NO_THROW(CheckPortOptions(s));
}

}  // namespace
}  // namespace ktal
