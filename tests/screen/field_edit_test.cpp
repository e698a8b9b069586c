// The field editor, driven by keys through the in-memory console and checked
// on the rendered screen.
#include "screen/field_edit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/test_console.h"

namespace ktal {
namespace {

using test::TestConsole;

// Runs FieldEdit on a buffer placed at row 5, column 10 with queued keys, then checks both the
// buffer and the rendered screen. FieldEdit takes the buffer, its size in bytes with the
// terminator, a fill character, a string of class letters and a string of extra accepted
// characters. It returns the text length when Enter, carriage return or line feed ends the edit,
// and a negative code when a leaving key does. A field covers size - 1 columns, and each table
// below pairs a key script with the text and result it must give.
constexpr int kRow = 5, kCol = 10;  // where every field starts

// One edit: classes and extra decide which typed characters are taken, initial is copied into the
// buffer, and keys must all be consumed.
struct FieldCase {
  const char* name;
  const char* classes;
  const char* extra;
  int size;
  const char* initial;
  std::vector<int> keys;  // DOS key bytes
  const char* expected;
  int result;
};

// Turns a string into its character codes and appends tail, for scripts that end on a
// non-character key.
std::vector<int> Keys(const char* text, std::vector<int> tail = {}) {
  std::vector<int> keys(text, text + std::strlen(text));
  keys.insert(keys.end(), tail.begin(), tail.end());
  return keys;
}

constexpr int kEnter = key::kEnter;

const FieldCase kCases[] = {
    {"DigitsStartEmptyAndRefuseLetters", "9!", "", 5, "1234", Keys("12x3\r"), "123", 3},
    {"IntegerTakesLeadingSign", "I", "", 6, "", Keys("-12\r"), "-12", 3},
    {"IntegerRefusesSignAfterFirst", "I", "", 6, "", Keys("1-2\r"), "12", 2},
    {"FloatSignOnlyFirst", "F", "", 8, "", Keys("-1.-5\r"), "-1.5", 4},
    {"AddressWithExtraCharacters", "9", "/:", 12, "", Keys("1:234/56\r"), "1:234/56", 8},
    {"CursorStartsAfterText", "9>", "/:", 12, "1:234", Keys("/56\r"), "1:234/56", 8},
    {"UpperCaseLeavesOldText", "U>", "", 8, "abc", Keys("de\r"), "abcDE", 5},
    {"LowerCase", "L", "", 8, "", Keys("AbC\r"), "abc", 3},
    {"TypingOverwrites", "", "", 8, "abc", Keys("X\r"), "Xbc", 3},
    {"FullFieldRefusesMore", "X", "", 4, "", Keys("abcde\r"), "abc", 3},
    {"HexDigits", "H", "", 8, "", Keys("0fg1\r"), "0f1", 3},
    {"PhoneClass", "T", "", 16, "", Keys("(514) 555-1212x\r"), "(514) 555-1212", 14},
    {"PathClassTakesColonAndBackslash", "P", "", 12, "", Keys("c:\\x.y\r"), "c:\\x.y", 6},
    {"DosNameClassRefusesColon", "D", "", 12, "", Keys("c:\\x.y\r"), "cx.y", 4},
    {"EveryClassMustAccept", "A9", "", 8, "", Keys("a1 b\r"), " ", 1},
    {"OnlyExtraWithoutClass", "", "YN", 5, "", Keys("aYxn\r"), "Yn", 2},
    {"PrintableAsciiRefusesHighBytes", "X", "", 8, "", {'a', 0x82, '~', kEnter}, "a~", 2},
    {"ExtendedClassTakesAccents", "Y", "", 8, "", {'a', 0x82, 0xB3, kEnter}, "a\x82", 2},
    {"DownLeavesWithTextKept", "", "", 8, "ab", Keys("X", {key::kDown}), "Xb", -24},
    {"EscapeDoesNotRestore", "!", "", 8, "old", Keys("new", {key::kEscape}), "new", -27},
    {"TabLeaves", "", "", 8, "", Keys("a\t"), "a", -9},
    {"BackTabLeaves", "", "", 8, "", {'a', key::kBackTab}, "a", -15},
    {"PageKeysLeave", "", "", 8, "", {key::kPgUp}, "", -18},
    {"PgDnLeaves", "", "", 8, "", {key::kPgDn}, "", -3},
    {"UpLeaves", "", "", 8, "", {key::kUp}, "", -5},
    {"CharacterE1Leaves", "Y", "", 8, "", {0xE1}, "", -0xE1},
    {"CharacterEFLeaves", "Y", "", 8, "", {0xEF}, "", -0xEF},
    {"LineFeedFinishes", "", "", 8, "ab", {'\n'}, "ab", 2},
    {"BackspaceAtEnd", ">", "", 8, "abc", {key::kBackspace, kEnter}, "ab", 2},
    {"BackspaceInMiddle", "", "", 8, "abc", {key::kRight, key::kRight, key::kBackspace, kEnter},
     "ac", 2},
    {"BackspaceAtStartDoesNothing", "", "", 8, "abc", {key::kBackspace, kEnter}, "abc", 3},
    {"DeleteAtCursor", "", "", 8, "abc", {key::kDel, kEnter}, "bc", 2},
    {"DeleteAtEndDoesNothing", ">", "", 8, "abc", {key::kDel, kEnter}, "abc", 3},
    {"NoDeleteClassIgnoresBackspaceAndDelete", "&>", "", 8, "abc",
     {key::kBackspace, key::kHome, key::kDel, kEnter}, "abc", 3},
    {"NoDeleteClassStillDeletesToEnd", "&", "", 8, "abcdef",
     {key::kRight, key::kRight, key::kDelToEnd, kEnter}, "ab", 2},
    {"DeleteToStart", "", "", 8, "abcdef",
     {key::kRight, key::kRight, key::kRight, key::kDelToStart, kEnter}, "def", 3},
    {"InsertMakesRoom", "", "", 8, "abc", {key::kRight, key::kIns, 'X', kEnter}, "aXbc", 4},
    {"InsertAtEndDoesNothing", ">", "", 8, "abc", {key::kIns, 'd', kEnter}, "abcd", 4},
    {"InsertInFullFieldDoesNothing", "", "", 4, "abc", {key::kIns, 'X', kEnter}, "Xbc", 3},
    {"HomeAndEnd", ">", "", 8, "abc", {key::kHome, 'X', key::kEnd, 'Y', kEnter}, "XbcY", 4},
    {"LeftAndRight", "", "", 8, "abc",
     {key::kLeft, key::kRight, key::kRight, key::kLeft, 'X', kEnter}, "aXc", 3},
    {"RightStopsAtEnd", "", "", 8, "ab",
     {key::kRight, key::kRight, key::kRight, 'c', kEnter}, "abc", 3},
    {"WordLeft", ">", "", 16, "one two three", {key::kWordLeft, 'X', kEnter}, "one two Xhree",
     13},
    {"WordLeftTwice", ">", "", 16, "one two three", {key::kWordLeft, key::kWordLeft, 'X', kEnter},
     "one Xwo three", 13},
    {"WordRight", "", "", 16, "one two three", {key::kWordRight, 'X', kEnter}, "one Xwo three",
     13},
    {"WordRightToEnd", "", "", 16, "one two",
     {key::kWordRight, key::kWordRight, 'X', kEnter}, "one twoX", 8},
    {"WordMovesUseSeparators", "", "", 16, "a.b-c",
     {key::kWordRight, key::kWordRight, 'X', kEnter}, "a.b-X", 5},
};

// Word moves traced: in 'one two three', WordRight from index 0 stops at 4, and WordLeft from the
// end stops at 8, the start of three. In 'a.b-c' the '.' and '-' split words, so two WordRights
// reach index 4.
class FieldEditCases : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FieldEditCases, GivesTextAndResult) {
  const FieldCase& c = GetParam();
  TestConsole t;
  for (int k : c.keys) t.term.Key(k);
  // The buffer is size zeroed bytes and at most size - 1 initial bytes are copied, so a terminator
  // always follows the text.
  std::vector<char> buf(c.size, 0);
  std::strncpy(buf.data(), c.initial, c.size - 1);
  ConGoto(t.con, kRow, kCol);
  int r = FieldEdit(t.con, buf.data(), c.size, 0, c.classes, c.extra);
  EXPECT_STREQ(buf.data(), c.expected);
  // Leaving keys give negative results, Tab -9 and Escape -27 being their character codes negated;
  // the typed text is kept, and Escape does not restore the old text.
  EXPECT_EQ(r, c.result);
  EXPECT_EQ(t.term.keys_left(), 0u);
  // What is on screen is the text the buffer holds.
  EXPECT_EQ(t.LocalScreen().Cp437(kRow, kCol, std::strlen(c.expected)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Keys, FieldEditCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FieldEdit, SecretFieldShowsStarsAndTakesSizeLessOne) {
  TestConsole t;
  t.term.Type(std::string(17, 'x') + "\r");
  char buf[17] = "";
  ConGoto(t.con, kRow, kCol);
  // A 17-byte buffer takes 16 characters: the 17th x is refused, and the screen shows 16 stars
  // with a blank after the field, never an x.
  EXPECT_EQ(FieldEdit(t.con, buf, 17, 0, "*", ""), 16);
  EXPECT_EQ(std::string(buf), std::string(16, 'x'));
  const auto& screen = t.LocalScreen();
  EXPECT_EQ(screen.Text(kRow, kCol, 17), std::string(16, '*') + " ");
  EXPECT_FALSE(screen.Contains("x"));
}

// A field with a fill character: the text and the free part in fill while
// the field is edited (looked at when the last key is awaited), blanks in
// the free part once the edit ends.
struct FillCase {
  const char* name;
  const char* start;
  std::vector<int> keys;   // typed before the look
  std::vector<int> later;  // typed after it
  char fill;
  int result;
  const char* text;
  // during and after cover 7 columns: the 6 field columns of a 7-byte buffer plus the one after
  // them.
  const char* during;
  const char* after;
};
// In the second case, Right then DelToEnd leave a with five fill dots, and Down ends the edit with
// -24 and blanks the freed columns.
const FillCase kFillCases[] = {
    {"fill shows the free part, the end clears it", "ab", {}, {'c', key::kEnter}, '_', 2, "cb", "ab____ ", "cb     "},
    {"delete to end shows fill until the edit ends", "abcd", {key::kRight, key::kDelToEnd},
     {key::kDown}, '.', -24, "a", "a..... ", "a      "},
};

TEST(FieldEdit, FillCases) {
  for (const FillCase& c : kFillCases) {
    TestConsole t;
    char buf[7] = {};
    std::strncpy(buf, c.start, sizeof buf - 1);
    std::string during;
    for (int k : c.keys) t.term.Key(k);
    // Runs at the first key poll that finds nothing typed, while the field is being edited.
    t.term.After(0, [&] { during = t.LocalScreen().Text(kRow, kCol, 7); });
    // These keys arrive only after the look, so the capture happens mid-edit.
    for (int k : c.later) t.term.KeyAfter(1, k);
    ConGoto(t.con, kRow, kCol);
    EXPECT_EQ(FieldEdit(t.con, buf, 7, c.fill, "", ""), c.result) << c.name;
    EXPECT_STREQ(buf, c.text) << c.name;
    EXPECT_EQ(during, c.during) << c.name;
    EXPECT_EQ(t.LocalScreen().Text(kRow, kCol, 7), c.after) << c.name;
  }
}

TEST(FieldEdit, CursorIsLeftAfterTheText) {
  TestConsole t;
  char buf[9] = "abc";
  t.term.Type("\r");
  ConGoto(t.con, kRow, kCol);
  // A 9-byte buffer gives an 8-column field, so the cursor ends at column 18 even though the text
  // is 3 characters.
  FieldEdit(t.con, buf, 9, 0, "", "");
  EXPECT_EQ(t.LocalScreen().CursorRow(), kRow);
  EXPECT_EQ(t.LocalScreen().CursorCol(), kCol + 8);  // the field's spaces were written
}

// What the field shows while it is edited, with the fill character '.':
// the text and the free part redrawn after each editing key, and the cursor
// on the character it is at.
TEST(FieldEdit, ScreenWhileEditing) {
  struct Case {
    const char* name;
    const char* classes;
    const char* initial;
    std::vector<int> keys;  // before the look at the screen
    const char* shown;      // the 7 columns from the field's start
    int cursor;             // its index in the field
  };
  // Cursor traces: Right twice then Backspace deletes b and leaves the cursor at 1. Ins at index 1
  // opens a blank there without moving. SecretBackspace starts after the text at 3, removes c and
  // shows the other two as stars. WordRight in 'ab cd' stops at 3.
  const Case cases[] = {
      {"Start", "", "abc", {}, "abc... ", 0},
      {"StartAfterText", ">", "abc", {}, "abc... ", 3},
      {"BackspaceClosesTheGap", "", "abc", {key::kRight, key::kRight, key::kBackspace},
       "ac.... ", 1},
      {"DeleteClosesTheGap", "", "abc", {key::kDel}, "bc.... ", 0},
      {"InsertMakesRoom", "", "abc", {key::kRight, key::kIns}, "a bc.. ", 1},
      {"DeleteToStart", "", "abcd", {key::kRight, key::kRight, key::kDelToStart}, "cd.... ", 0},
      {"DeleteToEnd", "", "abcd", {key::kRight, key::kDelToEnd}, "a..... ", 1},
      {"TypingAtTheEnd", "", "ab", {key::kEnd, 'c'}, "abc... ", 3},
      {"SecretBackspace", "*>", "abc", {key::kBackspace}, "**.... ", 2},
      {"WordRightRewrites", "", "ab cd", {key::kWordRight}, "ab cd. ", 3},
  };
  for (const Case& c : cases) {
    TestConsole t;
    for (int k : c.keys) t.term.Key(k);
    std::string during;
    int cursor = -1;
    t.term.After(0, [&] {
      during = t.LocalScreen().Text(kRow, kCol, 7);
      // The cursor's index in the field is its screen column less the field's start.
      cursor = t.LocalScreen().CursorCol() - kCol;
    });
    t.term.KeyAfter(1, kEnter);
    char buf[7] = {};
    std::strncpy(buf, c.initial, sizeof buf - 1);
    ConGoto(t.con, kRow, kCol);
    FieldEdit(t.con, buf, 7, '.', c.classes, "");
    EXPECT_EQ(during, c.shown) << c.name;
    EXPECT_EQ(cursor, c.cursor) << c.name;
  }
}

}  // namespace
}  // namespace ktal
