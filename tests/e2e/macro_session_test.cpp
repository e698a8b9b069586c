// A whole session recorded into a keystroke macro (-]R) and played back
// (-[R) through the real program on a pseudo-terminal: the playback shows
// exactly what the recorded session showed, and ends by itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fixtures/sample_host.h"
#include "support/pty.h"

namespace ktal {
namespace {

namespace fs = std::filesystem;

class MacroSession : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("ktal-e2e-macro-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    std::string error;
    ASSERT_TRUE(fixtures::WriteSampleHost((dir_ / "host").string(), &error)) << error;
    // The program's own directory holds the macro files and the help file:
    // run a copy of the program from a directory of the test's own.
    fs::create_directories(dir_ / "bin");
    fs::copy_file(fs::path(KTAL_BINARY_DIR) / "ktal", dir_ / "bin" / "ktal");
    fs::copy_file(fs::path(KTAL_SOURCE_DIR) / "data" / "kTal.HLP", dir_ / "bin" / "kTal.HLP");
  }
  void TearDown() override { fs::remove_all(dir_); }

  test::PtyProcess Start(const std::string& macro_option) {
    std::string host = (dir_ / "host").string();
    return test::PtyProcess({"/bin/sh", "-c",
                             "cd '" + host + "' && exec '" + (dir_ / "bin" / "ktal").string() +
                                 "' -C'" + host + "/KTAL' " + macro_option},
                            {"KTAL="});
  }

  std::string MacroText(const char* name) {
    std::ifstream in(dir_ / "bin" / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // What the program showed before its exit screen (the farewell on it is
  // composed at random).
  static std::string BeforeExitScreen(const std::string& output) {
    return output.substr(0, output.find("kTal * 1.74 *"));
  }

  fs::path dir_;
};

TEST_F(MacroSession, RecordedSessionReplaysIdentically) {
  std::string recorded_output;
  {
    test::PtyProcess p = Start("-]R");
    ASSERT_TRUE(p.WaitForText("<enter> for Main Menu"));
    p.Send("\r");
    ASSERT_TRUE(p.WaitForText("Function Select Menu"));
    p.Send("?");
    ASSERT_TRUE(p.WaitForText("[1stMenu:1]"));
    p.Send("N");
    ASSERT_TRUE(p.WaitForText("[1stMenu:2]"));
    p.Send("q");
    ASSERT_TRUE(p.WaitForText("Function Select Menu"));
    p.Send("p");
    ASSERT_TRUE(p.WaitForText("<enter> for Main Menu"));
    p.Send("c");
    ASSERT_TRUE(p.WaitForText("Coloring: Mono"));
    p.Send("\r");
    ASSERT_TRUE(p.WaitForText("Function Select Menu"));
    p.Send("\033[C\033[B\033[A\033[D");  // Right, Down, Up, Left
    p.Send("o");
    ASSERT_TRUE(p.WaitForText("OutboundMgr"));
    p.Send("\033");  // Escape
    ASSERT_TRUE(p.WaitForText("Function Select Menu"));
    p.Send("q");
    ASSERT_EQ(p.WaitExit(), 0);
    recorded_output = p.output();
  }
  EXPECT_EQ(MacroText("MACRO.R"), "{CR}?Nqpc{CR}{Right}{Down}{UP}{Left}\no{ESC}q\n");

  test::PtyProcess replay = Start("-[R");
  ASSERT_EQ(replay.WaitExit(20000), 0);  // no key typed: the macro ends the session
  std::string expected = BeforeExitScreen(recorded_output);
  ASSERT_NE(expected.find("Function Select Menu"), std::string::npos);
  EXPECT_EQ(BeforeExitScreen(replay.output()), expected);
  EXPECT_TRUE(replay.screen().Contains("kTal * 1.74 * Jan 27 1992"));
}

TEST_F(MacroSession, MissingMacroLeavesTheKeyboardInControl) {
  test::PtyProcess p = Start("-[Z");
  ASSERT_TRUE(p.WaitForText("Can't load macro ["));
  EXPECT_TRUE(p.screen().Contains("MACRO.Z]  {Cr}"));
  p.Send(" ");
  ASSERT_TRUE(p.WaitForText("<enter> for Main Menu"));
  p.Send("\r");
  ASSERT_TRUE(p.WaitForText("Function Select Menu"));
  p.Send("q");
  EXPECT_EQ(p.WaitExit(), 0);
}

}  // namespace
}  // namespace ktal
