#include "base/ascii.h"
// Small text routines shared by every screen: trimming, taking words apart,
// wildcard matching, capitalising names and showing flag sets. Their rules
// are visible to the operator (what a wildcard selects, how a name is
// capitalised), so they live here once.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace ktal {

// A blank is any byte whose low seven bits are 20h: space or A0h.
inline bool IsBlank(char c) { return (static_cast<unsigned char>(c) & 0x7F) == 0x20; }

// Removes leading and trailing blanks in place.
void Trim(char* text);
void Trim(std::string& text);

// Takes the next word off the front of `line` into `out` (at most size - 1
// characters, always terminated):
//   - characters of 20h and below at the front are skipped;
//   - a `comment` character outside quotes ends the word (with nothing
//     collected, the rest of the line is dropped);
//   - a `separators` character outside quotes ends the word (with nothing
//     collected, the word is an empty field);
//   - a `quotes` character opens a quoted part when nothing is collected yet
//     (`*quoted` is set) and ends the word otherwise; the same character
//     closes the quoted part; an empty pair is skipped;
//   - outside quotes any character of 20h or below ends the word;
//   - at most one following blank or separator is consumed.
// With `consume`, the rest of the line moves to the front of `line`.
// Returns the length of the word, 0 for an empty field, -1 when no word is
// left. `separators`, `quotes`, `comment` and `quoted` may be null.
int NextToken(char* out, char* line, int size, const char* separators, const char* quotes,
              const char* comment, bool consume, bool* quoted);

// Matches `text` against `pattern` with `*` (any run) and `?` (any one
// character); `exact` false compares letters without regard to case. The
// text is never moved back after a partial match, so *AB does not match AAB,
// and a pattern ending in `*` needs at least one character for it: AB*
// matches ABC but not AB.
bool WildMatch(bool exact, const char* text, const char* pattern);

// Where `part` first occurs in `text`, letters compared without regard to
// case: its index, -1 when it does not occur (also for an empty text), 0 for
// an empty part.
int FindNoCase(std::string_view text, std::string_view part);

// Changes the case of the letters in place; returns true when any changed.
//   mode 0: lower after a letter, digit or punctuation mark, else upper
//   mode 1: lower after a letter or apostrophe, else upper (Mary-Ann O'neil)
//   mode 2: lower after a letter; after an apostrophe lower when the
//           apostrophe starts the text or two letters precede it, upper when
//           one letter precedes it (O'Neil) unless that letter is I (I'm);
//           upper after anything else
//   other:  lower
bool CapitalizeWords(char* text, int mode);
bool CapitalizeWords(std::string& text, int mode);

// The value of the leading hexadecimal digits, stopping at any other character.
uint32_t HexValue(std::string_view text);

// "st", "nd", "rd" for numbers ending in 1, 2, 3 (but not 11, 12, 13); else "th".
const char* OrdinalSuffix(long number);

// Empty or only spaces.
bool AllBlank(std::string_view text);
// No control character and nothing above 7Fh.
bool PlainText(std::string_view text);
// Text from a file as a screen may show it: every control character and DEL
// becomes '~', so junk in a host file can neither move the cursor nor start
// an escape sequence, and DEL (which terminals swallow) keeps its column.
std::string ShownText(std::string_view text);
// Every character a decimal (AllDigits) or hexadecimal (AllHex) digit.
bool AllDigits(std::string_view text);
bool AllHex(std::string_view text);

// The 32-bit flag set over the letters A-Z then 0-5 (bit 0 = A, bit 25 = Z,
// bit 26 = 0, bit 31 = 5), as 32 characters. Mode 0: each set bit's letter at
// its own place, clear bits '.'; mode 1: the letters of the set bits packed at
// the front, the rest '.'.
std::string FlagLetters(int mode, uint32_t mask);

// printf into a std::string.
std::string StringPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Upper-cases ASCII letters in place.
void UpperCase(std::string& text);
// ASCII letters compared without regard to case.
// True when `word` agrees with `keyword` (without regard to case) in its
// first `min_length` characters (so OUT, OUTB and OUTBOUND all match OUTBOUND
// with minimum 3); min_length 0 means the whole word must equal the keyword.
bool KeywordMatch(std::string_view word, std::string_view keyword, size_t min_length);
// The value of the leading decimal digits (an optional sign first); text after
// them is ignored; no digits give 0. Clamped to the long range.
long LeadingNumber(std::string_view text);

}  // namespace ktal
