/*
 * Turns rules-file lines into CityRules and applies them one after another to a city text:
 * TakeField splits each line into up to three fields, and ApplyCityRule checks the first field
 * against four keywords before falling back to a case-insensitive pattern replacement.
 */
#include "usermgr/city_fix.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/util_text.h"

namespace ktal {

namespace {

bool IsKeyword(const std::string& field, const char* keyword) { return EqualNoCase(field, keyword); }

// The next field of the line, at most `limit` characters; empty when none.
std::string TakeField(std::string& line, int limit) {
  // One byte more than the limit, so NextToken can end the field with a terminator.
  std::string out(static_cast<size_t>(limit) + 1, '\0');
  const int length = NextToken(out.data(), line.data(), limit + 1, ",", "\"'", ";", true, nullptr);
  return length > 0 ? std::string(out.c_str()) : std::string();
}

// Trims and makes every run of blanks one blank.
std::string Tidied(std::string text) {
  Trim(text);
  // Removes one blank of each pair until no pair is left, so three blanks become one.
  for (size_t pair; (pair = text.find("  ")) != std::string::npos;) text.erase(pair, 1);
  return text;
}

// Each character of `text` that is in `set` replaced by `by`, or removed
// when `by` is empty.
std::string Substituted(const std::string& text, const std::string& set, const std::string& by) {
  std::string out;
  for (char c : text) {
    if (set.find(c) == std::string::npos) out += c;
    else if (!by.empty()) out += by[0];
  }
  return out;
}

// Only the first kCityEditMax characters are searched, and on a match the result is built from
// that cut alone, so anything beyond it is dropped. Example: rule "ny|" on "ny" finds 0, and 0 + 2
// equals the cut's size, giving "New York".
std::string Replaced(const CityRule& rule, const std::string& text) {
  std::string pattern = rule.pattern;
  const bool at_start = !pattern.empty() && pattern.front() == '|';
  if (at_start) pattern.erase(0, 1);
  const bool at_end = !pattern.empty() && pattern.back() == '|';
  if (at_end) pattern.pop_back();
  const std::string cut = text.substr(0, kCityEditMax);
  const int found = FindNoCase(cut, pattern);
  if (found < 0) return text;
  const size_t at = static_cast<size_t>(found);
  if (at_start && at != 0) return text;
  if (at_end && at + pattern.size() != cut.size()) return text;
  return cut.substr(0, at) + rule.replacement + cut.substr(at + pattern.size());
}

}  // namespace

bool ParseCityRule(std::string_view line, CityRule* rule) {
  std::string text(line.substr(0, kCityRuleLineMax));
  Trim(text);
  if (text.empty() || text[0] == ';') return false;
  rule->pattern = TakeField(text, 31);
  rule->replacement = TakeField(text, 31);
  rule->substitute = TakeField(text, 7);
  return true;
}

std::string ApplyCityRule(const CityRule& rule, std::string text) {
  std::string result;
  if (IsKeyword(rule.pattern, "{0}") && text.empty()) {
    result = rule.replacement;
  } else if (IsKeyword(rule.pattern, "{1}") && !text.empty() && text.find(' ') == std::string::npos) {
    result = text + rule.replacement;
  } else if (IsKeyword(rule.pattern, "{TRIM}") && !text.empty()) {
    result = Tidied(text.substr(0, kCityEditMax));
  } else if (IsKeyword(rule.pattern, "{SUB}") && !text.empty()) {
    result = Substituted(text.substr(0, kCityEditMax), rule.replacement, rule.substitute);
  } else {
    result = Replaced(rule, text);
  }
  // Each step's result is capped at kCityWorkMax characters.
  if (result.size() > kCityWorkMax) result.resize(kCityWorkMax);
  return result;
}

std::string FixCity(std::string_view city, const std::vector<std::string>& lines) {
  std::string text(city);
  CityRule rule;
  for (const std::string& line : lines)
    if (ParseCityRule(line, &rule)) text = ApplyCityRule(rule, std::move(text));
  return text;
}

}  // namespace ktal
