// Keystroke macros: the MACRO.x grammar, the file text written for recorded
// keys, and playing and recording through the console's input path.
#include "console/macro.h"
#include "screen/macro_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_console.h"

namespace ktal {
namespace {

namespace fs = std::filesystem;
using test::TestConsole;
using Bytes = std::vector<uint8_t>;

// B turns a literal into the byte vector that ParseMacroText returns.
Bytes B(std::string_view s) { return Bytes(s.begin(), s.end()); }

struct ParseCase {
  const char* name;
  std::string text;
  Bytes expected;
};

// Plain spaces are skipped, so a space key is written "{ }". {Rem} drops the rest of its line and
// {Stop} drops the rest of the file. Pauses are capped at 255. {Ctl-x} values match the
// character's low five bits: 'X' 88 gives 24, 'a' 97 gives 1, and '_' 95 gives 31. A brace that
// starts no valid item is kept as text.
const ParseCase kParse[] = {
    {"CharactersSpacesAndComment", "dir{ }c:{CR}{Rem} list", B("dir c:\r")},
    {"SpacesAreIgnored", "a b  c", B("abc")},
    {"NamedKeys", "{Up}{Down}{Left}{Right}{LWord}{RWord}{PgUp}{PgDn}{Home}{End}",
     {5, 24, 19, 4, 1, 6, 18, 3, 23, 26}},
    {"MoreNamedKeys", "{ESC}{CR}{TAB}{BS}{DelHom}{DelEnd}{INS}{DEL}",
     {27, 13, 9, 8, 20, 25, 22, 7}},
    {"NamesIgnoreCase", "{up}{esc}{delhom}{cr}", {5, 27, 20, 13}},
    {"HalfSecondPause", "{5}x", {kMacroPause, 5, 'x'}},
    {"LongPauseCountsAs255", "{300}", {kMacroPause, 255}},
    {"HugePauseNumber", "{99999999999999999999}", {kMacroPause, 255}},
    {"PauseWithoutCloseSkipsTheLine", "{12abc\nz", {kMacroPause, 12, 'z'}},
    {"ControlLetter", "{Ctl-X}{ctl-a}", {24, 1}},
    {"ControlOfNonLetters", "{Ctl-@}{Ctl-_}", {0, 31}},
    {"EmptyControlIsText", "{Ctl-}", B("{Ctl-}")},
    {"ControlWithoutClose", "{Ctl-AB}", B("{Ctl-AB}")},
    {"UnknownNameIsText", "{Foo}", B("{Foo}")},
    {"LoneBrace", "{", B("{")},
    {"StopEndsTheFile", "ab\nc{Stop}d\nef", B("abc")},
    {"RemEndsOnlyTheLine", "a{Rem}b\nc", B("ac")},
    {"CrLfLineEnds", "a\r\nb\r\n", B("ab")},
    {"CtrlZEndsTheFile", "ab\x1A" "cd", B("ab")},
    {"EmptyFile", "", {}},
};

class MacroParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(MacroParse, StoresTheKeys) {
  EXPECT_EQ(ParseMacroText(GetParam().text), GetParam().expected);
}

// The case name becomes the test-name suffix, so names must stay free of spaces.
INSTANTIATE_TEST_SUITE_P(Grammar, MacroParse, ::testing::ValuesIn(kParse),
                         [](const auto& info) { return std::string(info.param.name); });

// 3000 keys are cut to kMacroBufferSize.
TEST(MacroParse, StopsStoringAtTheBufferSize) {
  Bytes keys = ParseMacroText(std::string(3000, 'a'));
  EXPECT_EQ(keys.size(), kMacroBufferSize);
}

// A macro longer than 255 keys is kept whole, so the length is not limited to one byte.
TEST(MacroParse, MoreThan255KeysArePlayedWhole) {
  EXPECT_EQ(ParseMacroText(std::string(300, 'k')).size(), 300u);
}

TEST(MacroParse, NothingStoredAfterWhatDidNotFit) {
  // A pause needs two bytes; with one left it is dropped, and so is the
  // key after it, so the keys that were stored still play in order.
  Bytes keys = ParseMacroText(std::string(kMacroBufferSize - 1, 'a') + "{5}b");
  // The 'b' after the dropped pause would fit in the last byte, yet it is not stored.
  EXPECT_EQ(keys.size(), kMacroBufferSize - 1);
  EXPECT_EQ(keys.back(), 'a');
}

// The formatter writes names in upper case ("{UP}"), and the parser ignores case, so the file
// reads back as the same keys.
TEST(MacroFormat, UpAEnter) {
  EXPECT_EQ(FormatMacroText({key::kUp, 'a', key::kEnter}), "{UP}a{CR}\n");
}

// Line breaks come after 32 characters of text: "{LWord}{PgDn}{Right}{RWord}{DEL}" is 7+6+7+7+5 =
// 32, so {BS} starts a new line. The second call's 24 characters stay on one line, with the space
// written "{ }".
TEST(MacroFormat, NamesAndControlKeys) {
  EXPECT_EQ(FormatMacroText({1, 3, 4, 6, 7, 8, 9}), "{LWord}{PgDn}{Right}{RWord}{DEL}\n{BS}{TAB}\n");
  EXPECT_EQ(FormatMacroText({0, 2, 10, ' '}), "{Ctl-@}{Ctl-B}{Ctl-J}{ }\n");
}

// 40 keys become 32 on the first line and 8 on the second, and a final newline ends the last line.
TEST(MacroFormat, LineBreakAfter32Characters) {
  std::vector<int> keys(40, 'a');
  EXPECT_EQ(FormatMacroText(keys), std::string(32, 'a') + "\n" + std::string(8, 'a') + "\n");
}

// An empty recording gives an empty file, with no newline.
TEST(MacroFormat, EmptyRecording) { EXPECT_EQ(FormatMacroText({}), ""); }

// Every byte value except the pause marker must survive a write and a read.
TEST(MacroFormat, RecordedKeysReadBackTheSame) {
  std::vector<int> keys;
  for (int k = 0; k < 256; ++k)
    if (k != kMacroPause) keys.push_back(k);
  Bytes back = ParseMacroText(FormatMacroText(keys));
  ASSERT_EQ(back.size(), keys.size());
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(back[i], keys[i]) << "key " << keys[i];
}

// A typed '{' followed by what reads as a pause or a key name must still
// come back as the keys that were typed.
TEST(MacroFormat, TypedBraceIsNotReadAsAPauseOrAName) {
  // Each sequence is typed text that would parse as a pause, a name, {Rem}, {Stop}, a control key
  // or a space if written out as it stands.
  const std::vector<std::vector<int>> cases = {
      {'{', '5', '}', 'x'},
      {'{', 'u', 'p', '}'},
      {'{', 'R', 'e', 'm', '}', 'a'},
      {'{', 'S', 't', 'o', 'p', '}', 'b'},
      {'{', 'C', 't', 'l', '-', 'x', '}'},
      {'{', ' ', '}'},
      {'{', '{', '{', 'C', 'R', '}'},
  };
  for (const std::vector<int>& keys : cases) {
    Bytes back = ParseMacroText(FormatMacroText(keys));
    EXPECT_EQ(std::vector<int>(back.begin(), back.end()), keys)
        << "file text: " << FormatMacroText(keys);
  }
}

// --- playing and recording files

class MacroFiles : public ::testing::Test {
 protected:
  // The directory name joins the random seed and the test name so runs do not share files.
  // remove_all clears anything left from an earlier run, and mapping C: to the directory makes
  // "C:\\" resolve there.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("ktal-macro-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    drives_.Map('C', dir_.string());
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Binary mode writes the macro text byte for byte, with no line-end translation.
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  std::string Read(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path dir_;
  DosDrives drives_;
  TestConsole t_;
};

// MacroPlay returns 0 on success and queues the file's keys ahead of the 'k' already typed.
TEST_F(MacroFiles, PlayedKeysComeBeforeTheKeyboard) {
  Write("MACRO.A", "U{Down}{CR}\n");
  t_.term.Type("k");
  EXPECT_EQ(MacroPlay(t_.con, drives_, "C:\\", 'A'), 0);
  EXPECT_EQ(KeyGet(t_.con), 'U');
  EXPECT_EQ(KeyGet(t_.con), key::kDown);
  EXPECT_EQ(KeyGet(t_.con), key::kEnter);
  EXPECT_EQ(KeyGet(t_.con), 'k');
  EXPECT_FALSE(t_.con.macro.playing);
}

// A file named in lower case is still found for label '7', so the file lookup ignores case.
TEST_F(MacroFiles, FileNameIsFoundWithoutRegardToCase) {
  Write("macro.7", "x");
  EXPECT_EQ(MacroPlay(t_.con, drives_, "C:\\", '7'), 0);
  EXPECT_EQ(KeyGet(t_.con), 'x');
}

// {300} is capped at 255 tenths, so 'y' comes at least 50 + 2550 hundredths after the start.
TEST_F(MacroFiles, PausePlaysAfterItsTime) {
  Write("MACRO.P", "{5}x{300}y");
  ASSERT_EQ(MacroPlay(t_.con, drives_, "C:\\", 'P'), 0);
  int64_t start = t_.clock.Hundredths();
  EXPECT_EQ(KeyGet(t_.con), 'x');
  EXPECT_GE(t_.clock.Hundredths() - start, 50);
  EXPECT_LT(t_.clock.Hundredths() - start, 100);
  EXPECT_EQ(KeyGet(t_.con), 'y');
  EXPECT_GE(t_.clock.Hundredths() - start, 50 + 2550);
}

// The row is captured at time 0, while MacroPlay waits after its message and before the keys typed
// at time 1. The space answers the message and returns 1 from MacroPlay, which leaves 'k' for
// KeyGet.
TEST_F(MacroFiles, MissingFileIsReportedAndKeyboardKeepsControl) {
  std::string shown;
  t_.term.After(0, [&] { shown = t_.LocalScreen().Row(24); });
  t_.term.TypeAfter(1, " k");
  EXPECT_EQ(MacroPlay(t_.con, drives_, "C:\\", 'Z'), 1);
  EXPECT_EQ(shown, "Can't load macro [C:\\MACRO.Z]  {Cr}");
  EXPECT_FALSE(t_.con.macro.playing);
  EXPECT_EQ(KeyGet(t_.con), 'k');
}

// Label 0 makes MacroPlay ask on row 24. The typed 'q' picks MACRO.Q, and the prompt row is
// cleared afterwards.
TEST_F(MacroFiles, AskedForLabel) {
  Write("MACRO.Q", "zz");
  std::string shown;
  t_.term.After(0, [&] { shown = t_.LocalScreen().Row(24); });
  t_.term.TypeAfter(1, "q");
  EXPECT_EQ(MacroPlay(t_.con, drives_, "C:\\", 0), 0);
  EXPECT_EQ(shown, "ID of Macro to execute (A-Z,0-9):");
  EXPECT_EQ(t_.LocalScreen().Row(24), "");
  EXPECT_EQ(KeyGet(t_.con), 'z');
}

// '!' is not a label, so MacroPlay gives up with 0 without playing and leaves 'k' unread.
TEST_F(MacroFiles, AskedForLabelGivesUpOnOtherKeys) {
  t_.term.Type("!k");
  EXPECT_EQ(MacroPlay(t_.con, drives_, "C:\\", 0), 0);
  EXPECT_FALSE(t_.con.macro.playing);
  EXPECT_EQ(KeyGet(t_.con), 'k');
}

// MacroRecordStart records what KeyGet returns, and MacroSaveAtExit writes it to MACRO.R as named
// keys.
TEST_F(MacroFiles, RecordingUpAEnterWritesTheirNames) {
  MacroRecordStart(t_.con, 'R');
  t_.term.Extended(72);  // the Up key
  t_.term.Type("a\r");
  EXPECT_EQ(KeyGet(t_.con), key::kUp);
  EXPECT_EQ(KeyGet(t_.con), 'a');
  EXPECT_EQ(KeyGet(t_.con), key::kEnter);
  EXPECT_EQ(MacroSaveAtExit(t_.con, drives_, "C:\\"), 0);
  EXPECT_EQ(Read("MACRO.R"), "{UP}a{CR}\n");
}

// 1030 keys are typed, but only the first 1024 are recorded and saved.
TEST_F(MacroFiles, FullRecordingIsStillSavedAtExit) {
  MacroRecordStart(t_.con, 'F');
  t_.term.Type(std::string(1030, 'w'));
  for (int i = 0; i < 1030; ++i) KeyGet(t_.con);
  EXPECT_EQ(MacroSaveAtExit(t_.con, drives_, "C:\\"), 0);
  std::string text = Read("MACRO.F");
  EXPECT_EQ(ParseMacroText(text).size(), 1024u);
}

// Without a recording, no file is created.
TEST_F(MacroFiles, NothingSavedWhenNotRecording) {
  EXPECT_EQ(MacroSaveAtExit(t_.con, drives_, "C:\\"), 0);
  EXPECT_TRUE(fs::is_empty(dir_));
}

// MacroSave to an unmapped drive returns 1, shows the message and waits for a key, which consumes
// the queued Enter. MacroSaveAtExit fails in the same way without waiting.
TEST_F(MacroFiles, SaveFailureIsReported) {
  MacroRecordStart(t_.con, 'S');
  t_.term.Type("a");
  KeyGet(t_.con);
  t_.term.Key(key::kEnter);
  EXPECT_EQ(MacroSave(t_.con, drives_, "Q:\\", 'S'), 1);  // Q: is not mapped
  EXPECT_EQ(t_.term.keys_left(), 0u);                      // a key was awaited
  EXPECT_EQ(MacroSaveAtExit(t_.con, drives_, "Q:\\"), 1);   // at exit: no wait
  EXPECT_EQ(t_.LocalScreen().Row(24), "Can't save macro [Q:\\MACRO.S]");
}

// Starting playback during a recording saves MACRO.A first and ends the recording. The played 'b'
// is not added, and nothing is written again at exit.
TEST_F(MacroFiles, PlayingDuringARecordingSavesItFirst) {
  Write("MACRO.B", "b");
  MacroRecordStart(t_.con, 'A');
  t_.term.Type("x");
  EXPECT_EQ(KeyGet(t_.con), 'x');
  EXPECT_EQ(MacroPlay(t_.con, drives_, "C:\\", 'B'), 0);
  EXPECT_EQ(Read("MACRO.A"), "x\n");
  EXPECT_EQ(KeyGet(t_.con), 'b');
  EXPECT_EQ(MacroSaveAtExit(t_.con, drives_, "C:\\"), 0);
  EXPECT_EQ(Read("MACRO.A"), "x\n");  // not written again
}

// The played keys are compared with what KeyGet returned while recording, not with the raw typed
// values, because KeyGet may map a typed key to another code.
TEST_F(MacroFiles, RecordedFilePlaysBackTheSameKeys) {
  std::vector<int> typed = {'U', key::kPgDn, key::kHome, ' ', '{', 'z', key::kEscape, 0x82};
  MacroRecordStart(t_.con, '1');
  for (int k : typed) t_.term.Key(k);
  std::vector<int> got;
  for (size_t i = 0; i < typed.size(); ++i) got.push_back(KeyGet(t_.con));
  ASSERT_EQ(MacroSaveAtExit(t_.con, drives_, "C:\\"), 0);
  ASSERT_EQ(MacroPlay(t_.con, drives_, "C:\\", '1'), 0);
  std::vector<int> played;
  for (size_t i = 0; i < typed.size(); ++i) played.push_back(KeyGet(t_.con));
  EXPECT_EQ(played, got);
}

}  // namespace
}  // namespace ktal
