// ASCII case and blanks, as the host's DOS programs treat them: only the
// letters a-z and A-Z have a case; code page 437 letters above 127 are left
// alone. This header depends on nothing, so that every layer (the DOS name
// matching of the platform included) shares the one rule.
#pragma once
#include <cstddef>
#include <string_view>

namespace ktal {

constexpr int UpperAscii(int c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }
constexpr char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
constexpr int LowerAscii(int c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }
constexpr char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
constexpr bool IsAsciiLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Whether `a` and `b` are equal when ASCII letters are compared without case.
constexpr bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  return true;
}

// `s` without the blanks at its start and end.
constexpr std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace ktal
