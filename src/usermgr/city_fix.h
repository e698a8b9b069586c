// City fix rules: the lines of the operator's rules file KTALCITY.FIX turned
// into a new City text. Each line holds up to three comma-separated fields
// (quotes keep blanks and commas, ";" starts a comment):
//
//   {0},Nowhere          an empty city becomes "Nowhere"
//   {1},", OH"           ", OH" is appended to a one-word city
//   {TRIM}               blanks at both ends dropped, runs of blanks made one
//   {SUB},._,-           each "." or "_" becomes "-" (no third field: removed)
//   |St.,Saint           a pattern: "|" in front anchors it at the start,
//   ny|,New York         "|" behind at the end; its first occurrence (any
//                        case) is replaced by the second field
//
// Every line is applied once, in file order. Pure functions, no files.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace ktal {

inline constexpr int kCityRuleLineMax = 132;  // characters of a rules line
inline constexpr size_t kCityWorkMax = 259;    // characters of the work text
inline constexpr size_t kCityEditMax = 40;     // what a replacement works on

struct CityRule {
  std::string pattern;      // field 1: a keyword or a pattern (at most 31)
  std::string replacement;  // field 2 (at most 31)
  std::string substitute;   // field 3, for {SUB} (at most 7)
};

// The rule of one line of the file; false for an empty line or a comment.
bool ParseCityRule(std::string_view line, CityRule* rule);

// The text after one rule.
std::string ApplyCityRule(const CityRule& rule, std::string text);

// The city after every rule line in turn (lines as read, without line ends).
std::string FixCity(std::string_view city, const std::vector<std::string>& lines);

}  // namespace ktal
