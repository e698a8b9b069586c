/*
 * Implements the shared text helpers: trimming, word splitting, wildcard matching, capitalisation,
 * number parsing and formatting. Letters are handled as ASCII only, and bytes above 7Fh pass
 * through unchanged. Routines that take char* work in place and never lengthen the text, so a
 * caller's buffer always holds the result.
 */
#include "base/util_text.h"
#include "base/ascii.h"

#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace ktal {
namespace {

bool IsDigit(int c) { return c >= '0' && c <= '9'; }
int Lower(int c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }
// The c != 0 test matters: strchr finds the terminator, so without it the end of the line would
// belong to every set.
bool InSet(const char* set, char c) { return set != nullptr && c != 0 && std::strchr(set, c) != nullptr; }
int HexDigit(int c) {
  if (IsDigit(c)) return c - '0';
  c = UpperAscii(c);
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void Trim(char* text) {
  size_t len = std::strlen(text);
  while (len > 0 && IsBlank(text[len - 1])) --len;
  size_t start = 0;
  while (start < len && IsBlank(text[start])) ++start;
  // memmove because the source and destination overlap.
  std::memmove(text, text + start, len - start);
  text[len - start] = 0;
}

void Trim(std::string& text) {
  size_t end = text.size();
  while (end > 0 && IsBlank(text[end - 1])) --end;
  size_t start = 0;
  while (start < end && IsBlank(text[start])) ++start;
  text = text.substr(start, end - start);
}

int NextToken(char* out, char* line, int size, const char* separators, const char* quotes,
              const char* comment, bool consume, bool* quoted) {
  if (quoted != nullptr) *quoted = false;
  size_t pos = 0;
  while (line[pos] != 0 && static_cast<unsigned char>(line[pos]) <= 0x20) ++pos;

  int stored = 0;
  bool collected = false;  // any character of the word seen (stored or dropped)
  char open_quote = 0;     // the quote character of an open quoted part
  bool ended_by_separator = false;
  bool no_word = false;    // end of line or comment before any character
  for (;;) {
    char c = line[pos];
    if (c == 0) {
      no_word = !collected;
      break;
    }
    if (open_quote != 0) {
      if (c == open_quote) {
        ++pos;
        open_quote = 0;
        // A closing quote ends the word only after something was collected. For '"ab"c' this gives
        // ab, and c stays on the line.
        if (collected) break;
        continue;  // an empty pair is skipped
      }
    } else {
      if (InSet(comment, c)) {
        if (!collected) {
          pos = std::strlen(line);  // the whole rest of the line is dropped
          no_word = true;
        }
        break;
      }
      if (InSet(separators, c)) {
        ended_by_separator = true;
        break;
      }
      if (InSet(quotes, c)) {
        // A quote after collected characters ends the word without being consumed, so it opens the
        // next word: 'ab"cd"' gives ab, then cd.
        if (collected) break;
        open_quote = c;
        if (quoted != nullptr) *quoted = true;
        ++pos;
        continue;
      }
      // Only outside quotes does a blank end the word; inside quotes blanks are kept.
      if (static_cast<unsigned char>(c) <= 0x20) break;
    }
    // Characters past size - 1 are dropped, but they are still consumed and still count as
    // collected.
    if (stored < size - 1) out[stored++] = c;
    collected = true;
    ++pos;
  }
  if (size > 0) out[stored] = 0;

  // At most one following blank or separator belongs to this word.
  char next = line[pos];
  // A separator that ended the word is always consumed. For "a,,b" with separator ',' the calls
  // give a, then an empty field (0), then b.
  if (next != 0 && (ended_by_separator || IsBlank(next) || next == '\t' || InSet(separators, next)))
    ++pos;
  // Without consume the line is left as it is and only out is filled, so a caller can look at the
  // next word without taking it.
  if (consume) std::memmove(line, line + pos, std::strlen(line + pos) + 1);
  // An empty quoted pair at the end of the line also gives -1, with *quoted set.
  if (no_word) return -1;
  return stored;
}

bool WildMatch(bool exact, const char* t, const char* p) {
  auto same = [exact](char a, char b) {
    return exact ? a == b : UpperAscii(static_cast<unsigned char>(a)) == UpperAscii(static_cast<unsigned char>(b));
  };
  for (;;) {
    // This is checked before the star, so an exhausted text fails against a pattern that still
    // holds '*': AB* does not match AB.
    if (*t == 0) return *p == 0;
    if (*p == '*') {
      while (*p == '*') ++p;
      if (*p == 0) return true;
      const char* segment = p;
      const char* star = nullptr;  // another `*` reached inside the segment
      // The literal segment up to the next star (or the end) is tried at successive text
      // positions. On a mismatch the text moves one past the mismatching character, never back to
      // one after the attempt's start.
      while (star == nullptr) {
        const char* q = segment;
        for (;;) {
          if (*q == 0) {
            if (*t == 0) return true;
            break;  // segment matched with text left: start it again here
          }
          if (*q == '*') {
            star = q;
            break;
          }
          // The text ran out inside the segment, so no later start can fit it and the match fails.
          if (*t == 0) return false;
          if (*q != '?' && !same(*q, *t)) {
            ++t;  // past the mismatching character; the text is not moved back
            break;
          }
          ++q;
          ++t;
        }
      }
      // Only reached with star set. Matching continues at that star, with the text left just after
      // the matched segment.
      p = star;
      continue;
    }
    if (*p == 0 || (*p != '?' && !same(*p, *t))) return false;
    ++p;
    ++t;
    // After a literal character, the end of the pattern needs the end of the text too.
    if (*p == 0) return *t == 0;
  }
}

int FindNoCase(std::string_view text, std::string_view part) {
  if (part.empty()) return 0;
  // This also covers an empty text with a non-empty part.
  if (text.size() < part.size()) return -1;
  for (size_t i = 0; i + part.size() <= text.size(); ++i) {
    if (EqualNoCase(text.substr(i, part.size()), part)) return static_cast<int>(i);
  }
  return -1;
}

bool CapitalizeWords(char* text, int mode) {
  bool changed = false;
  for (size_t i = 0; text[i] != 0; ++i) {
    int c = static_cast<unsigned char>(text[i]);
    if (!IsAsciiLetter(c)) continue;
    // prev -1 marks the first character, which modes 0 to 2 always upper-case.
    int prev = i > 0 ? static_cast<unsigned char>(text[i - 1]) : -1;
    bool lower;
    switch (mode) {
      case 0:
        // In mode 0, "mARY-ann" becomes "Mary-ann", because '-' is punctuation and so lowers the
        // next a.
        lower = prev >= 0 && (IsAsciiLetter(prev) || IsDigit(prev) || std::ispunct(prev));
        break;
      case 1:
        lower = prev >= 0 && (IsAsciiLetter(prev) || prev == '\'');
        break;
      case 2:
        if (prev >= 0 && IsAsciiLetter(prev)) {
          lower = true;
        } else if (prev == '\'') {
          // a is the character before the apostrophe and b the one before a. In "o'neil" there is
          // no b and a is 'o', so N is upper. In "don't", b is 'o', so t stays lower. In "i'm", a
          // is 'i', so m is lower.
          size_t apostrophe = i - 1;
          if (apostrophe == 0) {
            lower = true;
          } else {
            int a = static_cast<unsigned char>(text[apostrophe - 1]);
            int b = apostrophe >= 2 ? static_cast<unsigned char>(text[apostrophe - 2]) : -1;
            if (b >= 0 && IsAsciiLetter(b)) {
              lower = true;
            } else {
              lower = UpperAscii(a) == 'I';
            }
          }
        } else {
          lower = false;
        }
        break;
      default:
        lower = true;
    }
    int want = lower ? Lower(c) : UpperAscii(c);
    if (want != c) {
      text[i] = static_cast<char>(want);
      changed = true;
    }
  }
  return changed;
}

bool CapitalizeWords(std::string& text, int mode) {
  // The routine never changes the length, so it can work in the string's buffer.
  return CapitalizeWords(text.data(), mode);
}

uint32_t HexValue(std::string_view text) {
  uint32_t value = 0;
  for (char c : text) {
    int d = HexDigit(static_cast<unsigned char>(c));
    // For "1Fz" this gives 31. Longer input wraps in unsigned arithmetic, keeping the low 32 bits.
    if (d < 0) break;
    value = value * 16 + static_cast<uint32_t>(d);
  }
  return value;
}

const char* OrdinalSuffix(long number) {
  // The magnitude is taken in unsigned arithmetic, so the most negative long does not overflow.
  unsigned long n = number < 0 ? 0UL - static_cast<unsigned long>(number) : static_cast<unsigned long>(number);
  // A tens digit of 1 covers 11 to 19, 111 and the like, which all take "th". So 112 gives "th"
  // and 122 gives "nd".
  if ((n / 10) % 10 == 1) return "th";
  switch (n % 10) {
    case 1: return "st";
    case 2: return "nd";
    case 3: return "rd";
    default: return "th";
  }
}

bool AllBlank(std::string_view text) {
  for (char c : text)
    if (c != ' ') return false;
  return true;
}

bool PlainText(std::string_view text) {
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u > 0x7E) return false;
  }
  return true;
}

std::string ShownText(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) c = '~';
  }
  return out;
}

bool AllDigits(std::string_view text) {
  for (char c : text)
    if (!IsDigit(static_cast<unsigned char>(c))) return false;
  return true;
}

bool AllHex(std::string_view text) {
  for (char c : text)
    if (HexDigit(static_cast<unsigned char>(c)) < 0) return false;
  return true;
}

std::string FlagLetters(int mode, uint32_t mask) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
  // All 32 places start as '.'. With mask 5, mode 1 gives "AC" and 30 dots, and mode 0 gives "A.C"
  // and 29 dots. Any mode other than 1 acts as mode 0.
  std::string out(32, '.');
  size_t packed = 0;
  for (int bit = 0; bit < 32; ++bit) {
    if ((mask & (1u << bit)) == 0) continue;
    if (mode == 1)
      out[packed++] = kAlphabet[bit];
    else
      out[bit] = kAlphabet[bit];
  }
  return out;
}

std::string StringPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  // The sizing call consumes its va_list, so it gets a copy and the second call uses the original.
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out;
  // Empty output or a formatting error (negative n) gives an empty string.
  if (n > 0) {
    // One extra byte for the terminator vsnprintf writes; the last resize drops it again.
    out.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<size_t>(n));
  }
  va_end(args);
  return out;
}

void UpperCase(std::string& text) {
  for (char& c : text) c = static_cast<char>(UpperAscii(static_cast<unsigned char>(c)));
}

bool KeywordMatch(std::string_view word, std::string_view keyword, size_t min_length) {
  if (min_length == 0) return EqualNoCase(word, keyword);
  // A word shorter than the minimum never matches. Characters past the minimum are not compared,
  // so OUTX also matches OUTBOUND with minimum 3.
  if (word.size() < min_length || keyword.size() < min_length) return false;
  return EqualNoCase(word.substr(0, min_length), keyword.substr(0, min_length));
}

long LeadingNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long value = 0;
  for (; i < text.size() && IsDigit(static_cast<unsigned char>(text[i])); ++i) {
    int d = text[i] - '0';
    // Once the next digit would pass LONG_MAX, the value stays at LONG_MAX while the remaining
    // digits are skipped. A negative result is then -LONG_MAX.
    if (value > (LONG_MAX - d) / 10) {
      value = LONG_MAX;
      continue;
    }
    value = value * 10 + d;
  }
  return negative ? -value : value;
}

}  // namespace ktal
