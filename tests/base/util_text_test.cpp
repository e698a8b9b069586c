/*
 * Table-driven tests for the text helpers: wildcard matching, the NextToken tokenizer, word
 * capitalization, trimming, case-blind search, ordinal suffixes, flag letters, small character
 * predicates, keyword abbreviations and leading-number parsing. AllTokens runs NextToken in
 * consume mode over a NUL-terminated copy of a line and records each result up to and including
 * the first negative one, so every expected list ends with {-1, ""}.
 */
#include "base/util_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace ktal {
namespace {

struct WildCase {
  bool exact;
  const char* text;
  const char* pattern;
  bool match;
};

TEST(WildMatch, Table) {
  // The cases show that * matches one or more characters and that text already passed is never
  // retried: "AAB" fails "*AB" while "ABAB" passes. Non-exact mode ignores case.
  const WildCase cases[] = {
      {false, "Smith", "SM*", true},
      {false, "SMITH", "*TH", true},
      {false, "AAB", "*AB", false},  // the text is never moved back
      {false, "Smith", "S?ITH", true},
      {false, "SMITH", "SMITH*", false},  // a trailing * needs a character
      {false, "ABC", "AB*", true},
      {false, "AB", "AB*", false},
      {false, "smith", "SMITH", true},
      {true, "smith", "SMITH", false},
      {true, "SMITH", "SMITH", true},
      {false, "", "", true},
      {false, "", "*", false},
      {false, "A", "", false},
      {false, "ABAB", "*AB", true},
      {false, "XAYB", "*A*B", true},
      {false, "ANYTHING", "*", true},
      {false, "ANYTHING", "**", true},
      {false, "SMITH", "S*H", true},
      {false, "SMITHS", "S*H", false},
      {false, "JOHN SMITH", "*SMI*", true},
      {false, "ABC", "A?", false},
      {false, "AB", "A?", true},
      {false, "ABC", "???", true},
      {false, "ABC", "????", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WildMatch(c.exact, c.text, c.pattern), c.match)
        << "text '" << c.text << "' pattern '" << c.pattern << "' exact " << c.exact;
  }
}

// Calls NextToken until it reports no word, collecting each result.
std::vector<std::pair<int, std::string>> AllTokens(std::string line, const char* separators,
                                                   const char* quotes, const char* comment,
                                                   int size = 64) {
  std::vector<std::pair<int, std::string>> out;
  // NextToken edits the line in place when consuming, so it needs a writable, terminated copy.
  std::vector<char> buf(line.begin(), line.end());
  buf.push_back(0);
  // One extra byte beyond size leaves room for the terminator.
  std::vector<char> word(static_cast<size_t>(size) + 1);
  // The guard ends the loop after 50 calls if NextToken never returns a negative count.
  for (int guard = 0; guard < 50; ++guard) {
    int n = NextToken(word.data(), buf.data(), size, separators, quotes, comment, true, nullptr);
    out.emplace_back(n, word.data());
    if (n < 0) break;
  }
  return out;
}

using Tokens = std::vector<std::pair<int, std::string>>;

TEST(NextToken, EmptyFieldBetweenSeparators) {
  // With "," as a separator, two in a row give an empty field of length 0 instead of being merged.
  EXPECT_EQ(AllTokens("a,,b", ",", nullptr, nullptr),
            (Tokens{{1, "a"}, {0, ""}, {1, "b"}, {-1, ""}}));
}

TEST(NextToken, BlanksQuotesAndComments) {
  // An empty separator set splits on blanks; each result is the word length.
  EXPECT_EQ(AllTokens("  SYSOP John Smith", "", "\"", ";"),
            (Tokens{{5, "SYSOP"}, {4, "John"}, {5, "Smith"}, {-1, ""}}));
  EXPECT_EQ(AllTokens("SYSOP \"John Smith\" ; the operator", "", "\"", ";"),
            (Tokens{{5, "SYSOP"}, {10, "John Smith"}, {-1, ""}}));
  // A semicolon inside quotes belongs to the value.
  EXPECT_EQ(AllTokens("X \"a;b\"", "", "\"", ";"), (Tokens{{1, "X"}, {3, "a;b"}, {-1, ""}}));
  // A comment right after a word ends it; the rest of the line is dropped.
  EXPECT_EQ(AllTokens("ab;cd ef", "", "\"", ";"), (Tokens{{2, "ab"}, {-1, ""}}));
  // A quote after collected characters ends the word before it.
  EXPECT_EQ(AllTokens("ab\"cd\"", "", "\"", ";"), (Tokens{{2, "ab"}, {2, "cd"}, {-1, ""}}));
  // An empty pair of quotes is skipped.
  EXPECT_EQ(AllTokens("\"\"abc", "", "\"", ";"), (Tokens{{3, "abc"}, {-1, ""}}));
  // Without a quote set, quote characters are ordinary.
  EXPECT_EQ(AllTokens("\"a b\"", "", nullptr, nullptr), (Tokens{{2, "\"a"}, {2, "b\""}, {-1, ""}}));
  EXPECT_EQ(AllTokens("", "", "\"", ";"), (Tokens{{-1, ""}}));
  EXPECT_EQ(AllTokens("   ", "", "\"", ";"), (Tokens{{-1, ""}}));
}

TEST(NextToken, LongWordIsCutButConsumedWhole) {
  // Size 5 keeps four characters, but all of "ABCDEFGHIJ" is consumed, so the next word is "next".
  EXPECT_EQ(AllTokens("ABCDEFGHIJ next", "", nullptr, nullptr, 5),
            (Tokens{{4, "ABCD"}, {4, "next"}, {-1, ""}}));
}

TEST(NextToken, QuotedFlagAndConsume) {
  char line[] = "\"x y\" rest";
  char word[16];
  bool quoted = false;
  // With consume false the line is unchanged, so the next call returns the same quoted word again
  // and only then removes it. The quoted flag follows each word.
  EXPECT_EQ(NextToken(word, line, sizeof word, "", "\"", ";", false, &quoted), 3);
  EXPECT_TRUE(quoted);
  EXPECT_STREQ(line, "\"x y\" rest");  // not consumed
  EXPECT_EQ(NextToken(word, line, sizeof word, "", "\"", ";", true, &quoted), 3);
  EXPECT_STREQ(line, "rest");
  EXPECT_EQ(NextToken(word, line, sizeof word, "", "\"", ";", true, &quoted), 4);
  EXPECT_FALSE(quoted);
}

struct CapCase {
  int mode;
  const char* in;
  const char* out;
};

TEST(CapitalizeWords, Table) {
  // In these cases mode 1 also capitalizes after a hyphen, mode 2 after an apostrophe only in
  // "O'Neil", and mode 0 after neither. Letters past the first of each word are lowered, and mode
  // 7 lowers every letter.
  const CapCase cases[] = {
      {1, "mary-ann o'neil", "Mary-Ann O'neil"},
      {2, "o'neil don't i'm", "O'Neil Don't I'm"},
      {0, "JOHN SMITH", "John Smith"},
      {0, "o'neil 3rd", "O'neil 3rd"},
      {0, "mary-ann", "Mary-ann"},
      {2, "'tis", "'tis"},
      {2, "MCDONALD'S", "Mcdonald's"},
      {2, "rock 'n roll", "Rock 'n Roll"},
      {7, "Hello World", "hello world"},
      {1, "", ""},
  };
  for (const auto& c : cases) {
    std::string text = c.in;
    CapitalizeWords(text, c.mode);
    EXPECT_EQ(text, c.out) << "mode " << c.mode << " text '" << c.in << "'";
  }
  std::string same = "John";
  // The return value reports whether any character changed.
  EXPECT_FALSE(CapitalizeWords(same, 0));
  std::string changed = "john";
  EXPECT_TRUE(CapitalizeWords(changed, 0));
}

TEST(Trim, BlanksIncludeA0) {
  // Byte 0xA0 counts as a blank at either end; a tab does not.
  char text[] = "\xA0  hello world \xA0 ";
  Trim(text);
  EXPECT_STREQ(text, "hello world");
  std::string s = "   ";
  Trim(s);
  EXPECT_EQ(s, "");
  std::string t = "\tx\t";  // a tab is not a blank
  Trim(t);
  EXPECT_EQ(t, "\tx\t");
}

TEST(FindNoCase, Cases) {
  // The result is the match index or -1; an empty needle matches at 0, even in an empty text.
  EXPECT_EQ(FindNoCase("John Smith", "smith"), 5);
  EXPECT_EQ(FindNoCase("John Smith", "jones"), -1);
  EXPECT_EQ(FindNoCase("", "a"), -1);
  EXPECT_EQ(FindNoCase("", ""), 0);
  EXPECT_EQ(FindNoCase("abc", ""), 0);
  EXPECT_EQ(FindNoCase("ab", "abc"), -1);
}

TEST(OrdinalSuffix, Table) {
  // Endings 11 to 13, including 111 and 112, take "th" whatever their last digit.
  const std::pair<long, const char*> cases[] = {{1, "st"},   {21, "st"}, {101, "st"}, {11, "th"},
                                                {12, "th"},  {13, "th"}, {0, "th"},   {22, "nd"},
                                                {23, "rd"},  {111, "th"}, {112, "th"}, {4, "th"}};
  for (auto [n, s] : cases) EXPECT_STREQ(OrdinalSuffix(n), s) << n;
}

TEST(FlagLetters, Modes) {
  // Bits 0 to 25 map to A to Z and bits 26 to 31 to 0 to 5, so bit 27 is '1'. Mode 0 puts each
  // letter at its bit position, and mode 1 packs the set letters left and pads with dots to 32.
  uint32_t mask = (1u << 0) | (1u << 2) | (1u << 27);
  EXPECT_EQ(FlagLetters(0, mask), "A.C" + std::string(24, '.') + "1" + "....");
  EXPECT_EQ(FlagLetters(1, mask), "AC1" + std::string(29, '.'));
  EXPECT_EQ(FlagLetters(0, 0xFFFFFFFFu), "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
  EXPECT_EQ(FlagLetters(1, 0), std::string(32, '.'));
  EXPECT_EQ(FlagLetters(0, 1u << 31), std::string(31, '.') + "5");
}

TEST(SmallPredicates, Table) {
  // Parsing stops at the first non-hex character, so "FFg1" gives 0xFF and "x" gives 0.
  EXPECT_EQ(HexValue("1aF"), 0x1AFu);
  EXPECT_EQ(HexValue("FFg1"), 0xFFu);
  EXPECT_EQ(HexValue("x"), 0u);
  EXPECT_TRUE(AllBlank(""));
  EXPECT_TRUE(AllBlank("   "));
  EXPECT_FALSE(AllBlank(" a "));
  EXPECT_TRUE(PlainText("Hello, World!"));
  EXPECT_FALSE(PlainText("tab\there"));
  EXPECT_FALSE(PlainText("\x82t\xE9"));
  // ESC, tab, DEL and NUL each become '~', while bytes 0xB3 and 0x82 pass through; the explicit
  // length of 12 keeps the NUL.
  EXPECT_EQ(ShownText(std::string("a\x1b[2J\tb\x7f\0c\xB3\x82", 12)), "a~[2J~b~~c\xB3\x82");
  EXPECT_TRUE(AllDigits("0123"));
  EXPECT_FALSE(AllDigits("12a"));
  EXPECT_TRUE(AllHex("09afAF"));
  EXPECT_FALSE(AllHex("0g"));
}

TEST(KeywordMatch, MinimumLengths) {
  // The word must be at least the minimum length and a case-blind prefix of the keyword; a minimum
  // of 0 demands the whole keyword.
  EXPECT_TRUE(KeywordMatch("OUT", "OUTBOUND", 3));
  EXPECT_TRUE(KeywordMatch("outb", "OUTBOUND", 3));
  EXPECT_TRUE(KeywordMatch("OUTBOUND", "OUTBOUND", 3));
  EXPECT_FALSE(KeywordMatch("OU", "OUTBOUND", 3));
  EXPECT_FALSE(KeywordMatch("OUX", "OUTBOUND", 3));
  EXPECT_TRUE(KeywordMatch("global", "GLOBAL", 0));
  EXPECT_FALSE(KeywordMatch("GLOB", "GLOBAL", 0));
  EXPECT_FALSE(KeywordMatch("GLOBALS", "GLOBAL", 0));
}

TEST(LeadingNumber, DigitsThenAnything) {
  EXPECT_EQ(LeadingNumber("1200"), 1200);
  EXPECT_EQ(LeadingNumber("15x"), 15);
  EXPECT_EQ(LeadingNumber("-3"), -3);
  EXPECT_EQ(LeadingNumber("abc"), 0);
  // Too many digits clamp to LONG_MAX instead of wrapping.
  EXPECT_EQ(LeadingNumber("99999999999999999999999"), LONG_MAX);
}

}  // namespace
}  // namespace ktal
