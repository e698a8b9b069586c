#include "users/user_index.h"

#include <gtest/gtest.h>

#include <cstring>

#include "index/index.h"

namespace ktal {
namespace {

struct KeyCase {
  std::string name;
  std::string key;
};

TEST(UserIndexKey, NameFormsGiveTheirKeys) {
  const KeyCase cases[] = {
      {"John Q Public", "Public, John Q"},
      {"Sysop", "Sysop"},
      {"  Sysop  ", "Sysop"},
      {"Smith, John", ""},
      {"John   Smith", "Smith, John"},
      {"Anna\xA0" "Berg", "Berg, Anna"},  // A0h is a blank too
      {std::string(36, 'X'), std::string(36, 'X')},
      {"", ""},
      // Cut to 39 characters, piece by piece.
      {"Bartholomew Maximilian Featherstonehaugh",
       "Featherstonehaugh, Bartholomew Maximili"},
      // Only the first 63 characters of the name count.
      {std::string(62, 'a') + " b", std::string(39, 'a')},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(UserIndexKey(c.name), c.key) << "name: " << c.name;
    EXPECT_LE(UserIndexKey(c.name).size(), 39u);
  }
}

int Compare(const std::string& a, const std::string& b) {
  return UserIndexCompare(reinterpret_cast<const uint8_t*>(a.data()), static_cast<int>(a.size()),
                          reinterpret_cast<const uint8_t*>(b.data()), static_cast<int>(b.size()));
}

TEST(UserIndexCompare, FoldsCaseAndPutsShorterFirst) {
  struct Case {
    const char* a;
    const char* b;
    int want;
  } cases[] = {
      {"Smith, John", "SMITH, JOHN", 0}, {"", "a", -1},         {"a", "", 1},
      {"Abc", "abd", -1},                {"abc", "ab", 1},      {"Zed", "alpha", 1},
      {"a\x80", "a\x7f", 1},             {"[", "a", -1},  // '[' (5Bh) is below 'a' once folded
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Compare(c.a, c.b), c.want) << c.a << " vs " << c.b;
    EXPECT_EQ(Compare(c.b, c.a), -c.want) << c.b << " vs " << c.a;
    // The default compare the rebuild creates the file with orders the same way.
    EXPECT_EQ(IdxDefaultCompare(reinterpret_cast<const uint8_t*>(c.a), std::strlen(c.a),
                                reinterpret_cast<const uint8_t*>(c.b), std::strlen(c.b)),
              c.want);
  }
}

}  // namespace
}  // namespace ktal
