/*
 * Turns a logon name into its user index key and compares two keys byte by byte. UserIndexKey
 * trims the name, moves its last word to the front and keeps the key within kUserKeyMax through
 * AppendWithin. UserIndexCompare folds case and lets length decide between keys whose common part
 * is equal.
 */
#include "users/user_index.h"

#include <algorithm>

#include "base/util_text.h"

namespace ktal {

namespace {

std::string_view TrimUserBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

void AppendWithin(std::string& key, std::string_view piece) {
  // The min keeps the subtraction from wrapping below zero. For example, a key of 37 bytes leaves
  // room 2, so ", " fits whole and the next piece is dropped.
  const size_t room = kUserKeyMax - std::min<size_t>(key.size(), kUserKeyMax);
  key.append(piece.substr(0, room));
}

}  // namespace

std::string UserIndexKey(std::string_view name) {
  const std::string_view text = TrimUserBlanks(name.substr(0, 63));
  std::string key;
  if (text.find(',') != std::string_view::npos) return key;
  size_t last_blank = std::string_view::npos;
  for (size_t i = 0; i < text.size(); ++i)
    if (IsBlank(text[i])) last_blank = i;
  if (last_blank == std::string_view::npos) {
    AppendWithin(key, text);
    return key;
  }
  AppendWithin(key, text.substr(last_blank + 1));
  AppendWithin(key, ", ");
  // The words before the last are trimmed again to drop blanks left between words: "John  Public"
  // has last_blank 5, and "John " becomes "John", giving "Public, John".
  AppendWithin(key, TrimUserBlanks(text.substr(0, last_blank)));
  return key;
}

int UserIndexCompare(const uint8_t* a, int a_length, const uint8_t* b, int b_length) {
  const int common = std::min(a_length, b_length);
  for (int i = 0; i < common; ++i) {
    const int x = LowerAscii(static_cast<int>(a[i]));
    const int y = LowerAscii(static_cast<int>(b[i]));
    if (x != y) return x < y ? -1 : 1;
    // After a zero byte the loop stops and the lengths alone decide, so "ab\0x" (length 4) still
    // sorts after "ab\0" (length 3).
    if (x == 0) break;
  }
  if (a_length == b_length) return 0;
  return a_length < b_length ? -1 : 1;
}

}  // namespace ktal
