// The city fix rules, line by line, on the texts callers type.
#include "usermgr/city_fix.h"

#include <gtest/gtest.h>

#include <fstream>

#include "fixtures/sample_host.h"
#include "support/manager_host.h"

namespace ktal {
namespace {

TEST(CityFixTest, Rules) {
  const struct {
    const char* rule;
    const char* city;
    const char* fixed;
  } cases[] = {
      {"{0},Nowhere", "", "Nowhere"},
      {"{0},Nowhere", "Oslo", "Oslo"},
      {"{1},\", OH\"", "TOLEDO", "TOLEDO, OH"},
      {"{1},\", OH\"", "NEW YORK", "NEW YORK"},
      {"{1},\", OH\"", "", ""},
      {"{TRIM}", "  Oslo   Norway ", "Oslo Norway"},
      {"{trim}", "a  b", "a b"},
      {"{SUB},.", "St. Louis Mo.", "St Louis Mo"},
      {"{SUB},.,_", "St. Louis Mo.", "St_ Louis Mo_"},
      {"{SUB},\"., \",-x", "St. Louis", "St--Louis"},
      {"|St.,Saint", "St. Louis", "Saint Louis"},
      {"|St.,Saint", "East St. Louis", "East St. Louis"},
      {"ny|,\"New York\"", "Brooklyn NY", "Brooklyn New York"},
      {"ny|,\"New York\"", "Albany NY", "Albany NY"},  // the first "ny" is Albany's
      {"ny|,New York", "Brooklyn NY", "Brooklyn New"},   // unquoted, a blank ends field 2
      {"|Oslo|,Oslo, Norway", "oslo", "Oslo"},        // unquoted: field 2 ends at the comma
      {"|Oslo|,\"Oslo, Norway\"", "oslo", "Oslo, Norway"},
      {"|Oslo|,'Oslo, Norway'", "Oslo City", "Oslo City"},
      {"st.,Saint", "ST. LOUIS", "Saint LOUIS"},
      {"Rd,Road", "Rd Rd", "Road Rd"},
      {"Rd ,Road", "Rd Rd", " Rd"},  // the blank before the comma makes field 2 empty
      {"Rd,Road ; a comment", "Main Rd", "Main Road"},
      {"{0},Nowhere", "{0}", "Nowhere"},  // a keyword whose condition fails is a pattern
      {"xyz,abc", "", ""},
      // Replacements work on the first 40 characters; the rest is dropped.
      {"a,b", "a123456789012345678901234567890123456789TAIL", "b123456789012345678901234567890123456789"},
      {"TAIL,x", "a123456789012345678901234567890123456789TAIL", "a123456789012345678901234567890123456789TAIL"},
      {"{TRIM}", "  0123456789012345678901234567890123456789XYZ", "01234567890123456789012345678901234567"},
      // Fields longer than their limits are cut.
      {"{1},\"12345678901234567890123456789012345\"", "Oslo", "Oslo1234567890123456789012345678901"},
      {"{SUB},a,\"12345678901\"", "banana", "b1n1n1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FixCity(c.city, {c.rule}), c.fixed) << c.rule << " on [" << c.city << "]";
  }
}

TEST(CityFixTest, LinesApplyInOrderOnceEach) {
  const std::vector<std::string> lines = {
      "; KTALCITY.FIX",
      "",
      "   {TRIM}   ",
      "{SUB},.",
      "|St,Saint",
      "{1},\", MO\"",
      "Louis|,\"Louis, MO\"",
  };
  EXPECT_EQ(FixCity("  St.   Louis ", lines), "Saint Louis, MO");
  EXPECT_EQ(FixCity("Kirkwood", lines), "Kirkwood, MO");
  EXPECT_EQ(FixCity("", lines), "");
}

TEST(CityFixTest, CommentsAndEmptyLinesAreNoRules) {
  CityRule rule;
  EXPECT_FALSE(ParseCityRule("", &rule));
  EXPECT_FALSE(ParseCityRule("   ", &rule));
  EXPECT_FALSE(ParseCityRule("  ; {0},x", &rule));
  ASSERT_TRUE(ParseCityRule(" {SUB} , '.,' ", &rule));
  EXPECT_EQ(rule.pattern, "{SUB}");
  EXPECT_EQ(rule.replacement, "");
  EXPECT_EQ(rule.substitute, ".,");
}

// The rules the sample host ships, on cities as callers type them.
TEST(CityFixTest, SampleHostRules) {
  test::TempDir dir;
  ASSERT_TRUE(fixtures::WriteSampleHost(dir.path()));
  std::ifstream in(dir.path() + "/KTAL/KTALCITY.FIX", std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  ASSERT_GT(lines.size(), 10u);
  const struct {
    const char* city;
    const char* fixed;
  } cases[] = {
      {"eugene", "eugene, OR"},
      {"  pdx ", "Portland, OR"},
      {"Mt. Angel   Oregon", "Mount Angel, OR"},
      {"St. Helens Ore.", "Saint Helens, OR"},
      {"Tacoma Washington", "Tacoma, WA"},
      {"", "Unknown"},
      {"Eugene, OR", "Eugene, OR"},
      {"*Boise* Idaho", "Boise, ID"},
  };
  for (const auto& c : cases) EXPECT_EQ(FixCity(c.city, lines), c.fixed) << c.city;
}

}  // namespace
}  // namespace ktal
