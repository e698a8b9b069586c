// Fuzzes the city fix rules: the first line of the input is the city (cut
// to the City field), the rest the rules file. Any rules give a text of at
// most the work text's length, every rule line alone too, and a rules file
// of comments and empty lines leaves the city as it was.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "usermgr/city_fix.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const size_t first_end = text.find('\n');
  const std::string city(text.substr(0, std::min<size_t>(first_end, 36)));
  std::vector<std::string> lines;
  if (first_end != std::string_view::npos) {
    // Lines as the rules file gives them: CR dropped, cut to the line length.
    std::string line;
    for (char c : text.substr(first_end + 1)) {
      if (c == '\n') {
        lines.push_back(line.substr(0, ktal::kCityRuleLineMax));
        line.clear();
      } else if (c != '\r') {
        line += c;
      }
    }
    lines.push_back(line.substr(0, ktal::kCityRuleLineMax));
  }
  const std::string fixed = ktal::FixCity(city, lines);
  if (fixed.size() > ktal::kCityWorkMax) __builtin_trap();
  ktal::CityRule rule;
  for (const std::string& line : lines) {
    if (!ktal::ParseCityRule(line, &rule)) continue;
    if (rule.pattern.size() > 31 || rule.replacement.size() > 31 || rule.substitute.size() > 7) __builtin_trap();
    if (ktal::ApplyCityRule(rule, city).size() > ktal::kCityWorkMax) __builtin_trap();
  }
  if (ktal::FixCity(city, {"; a comment", "", "   "}) != city) __builtin_trap();
  return 0;
}
