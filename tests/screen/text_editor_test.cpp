// The text editor for embedded-command files, driven by its WordStar keys.
#include "screen/text_editor.h"

#include <gtest/gtest.h>

#include "support/test_console.h"

namespace ktal {
namespace {

class TextEditorTest : public ::testing::Test {
 protected:
  // Edits `rows` (width 10: 9 characters a row) with the keys typed ahead.
  int Edit(const std::string& keys, int flags = kTextEditDrawRows | kTextEditRun) {
    t.term.Type(keys);
    return TextEdit(t.con, rows, 10, 5, 3, "TITLE", flags);
  }
  const test::Screen& Shown() { return t.LocalScreen(); }

  test::TestConsole t;
  std::vector<std::string> rows = {"one two", "three", "", ""};
};

TEST_F(TextEditorTest, TypesOverAndSavesWithoutTrailingSpaces) {
  EXPECT_EQ(Edit("ON\x0bS"), 0);
  EXPECT_EQ(rows, (std::vector<std::string>{"ONe two", "three", "", ""}));
  EXPECT_EQ(Shown().Text(5, 3, 7), "ONe two");
}

TEST_F(TextEditorTest, AbandonReturnsOne) {
  EXPECT_EQ(Edit("XYZ\x1bR" "Q\x0b" "A"), 1);
}

TEST_F(TextEditorTest, TypingAtTheLastColumnStaysThere) {
  // Ctrl-Q D goes to the end of the text; nine characters fill the row.
  Edit("\x11" "D" "abcdefghijk\x0bS");
  EXPECT_EQ(rows[0], "one twoak");
}

TEST_F(TextEditorTest, CursorAndWordKeys) {
  struct Case {
    const char* keys;
    std::vector<std::string> want;
  } cases[] = {
      {"\x06X", {"one Xwo", "three", "", ""}},                  // word right
      {"\x11" "D\x01X", {"one Xwo", "three", "", ""}},           // end, word left
      {"\x18\x04X", {"one two", "tXree", "", ""}},               // down, right
      {"\x18\x05X", {"Xne two", "three", "", ""}},               // down, up
      {"\tX", {"one Xwo", "three", "", ""}},                     // tab to column 4
      {"\t\t\x11" "AX", {"one Xwo", "three", "", ""}},           // back to a multiple of 4
      {"\r\rX", {"one two", "three", "X", ""}},                  // enter: next line
      {"\x11X" "X", {"one two", "three", "", "X"}},              // last line
      {"\x07", {"ne two", "three", "", ""}},                     // delete character
      {"\x16X", {"Xone two", "three", "", ""}},                  // insert space
      {"\x0e", {"", "one two", "three", ""}},                    // insert line
      {"\x19", {"three", "", "", ""}},                           // delete line
      {"\x15\x01", {"\x01ne two", "three", "", ""}},             // a control character as is
      {"\x0f" "N", {"\x06\x02" "e two", "three", "", ""}},       // embedded: the name
      {"\x0f" "S", {"\x0fSe two", "three", "", ""}},             // embedded: show
      {"\x0f\r", {"one two", "three", "", ""}},                  // menu cancelled
  };
  for (const Case& c : cases) {
    rows = {"one two", "three", "", ""};
    EXPECT_EQ(Edit(std::string(c.keys) + "\x0bS"), 0) << c.keys;
    EXPECT_EQ(rows, c.want) << "keys " << c.keys;
  }
}

TEST_F(TextEditorTest, EmbeddedMenuNeedsRoomForTwoBytes) {
  // Column width - 3 = 7: the menu does nothing there.
  rows = {"", "", "", ""};
  Edit("1234567\x0f" "N\x0bS");
  EXPECT_EQ(rows[0], "1234567N");
}

TEST_F(TextEditorTest, FrameAndBlankStart) {
  EXPECT_EQ(Edit("", kTextEditFrame | kTextEditBlank | kTextEditDrawRows), 0);
  EXPECT_EQ(Shown().Text(4, 2, 11), ".- TITLE -.");
  EXPECT_EQ(Shown().Text(9, 2, 11), "`---------'");
  EXPECT_EQ(rows[0], std::string(9, ' '));  // blank, padded while editing
}

TEST_F(TextEditorTest, ExtendedKeysMapToWordStarKeys) {
  // Down (0, 80), End (0, 79), Home (0, 71).
  Edit(std::string("\0P\0O", 4) + "X" + std::string("\0G", 2) + "Y\x0bS");
  EXPECT_EQ(rows[1], "YhreeX");
  EXPECT_EQ(rows[0], "one two");
}

}  // namespace
}  // namespace ktal
