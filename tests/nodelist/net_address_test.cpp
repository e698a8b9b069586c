/*
 * Checks ParseAddr on a table of partial address texts, each read against an own address that
 * supplies the parts the text leaves out, and checks the 4D and 3D print forms. Both sides of each
 * parse case go through FormatAddr4D, so a mismatch prints as two readable addresses.
 */
#include "nodelist/net_address.h"

#include <gtest/gtest.h>

namespace ktal {
namespace {

struct ParseCase {
  const char* text;
  NetAddress own;
  NetAddress want;
};

class ParseAddrTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseAddrTest, GivesTheAddress) {
  const ParseCase& c = GetParam();
  EXPECT_EQ(FormatAddr4D(ParseAddr(c.text, c.own)), FormatAddr4D(c.want)) << "text: " << c.text;
}

// The two own addresses differ only in the node, 0 against 9, so the cases show which parts come
// from the own address: ".3" gives 2:201/0.3 with kOwn but 2:201/9.3 with kOwnNode.
constexpr NetAddress kOwn{2, 201, 0, 0};
constexpr NetAddress kOwnNode{2, 201, 9, 0};

INSTANTIATE_TEST_SUITE_P(
    Examples, ParseAddrTest,
    ::testing::Values(ParseCase{"5", kOwn, {2, 201, 5, 0}},
                      ParseCase{"300/5", kOwn, {2, 300, 5, 0}},
                      ParseCase{"1:300", kOwn, {1, 300, 0, 0}},
                      ParseCase{"5.1", kOwn, {2, 201, 5, 1}},
                      ParseCase{"/7", kOwn, {2, 201, 7, 0}},
                      ParseCase{".3", kOwn, {2, 201, 0, 3}},
                      ParseCase{"abc", kOwnNode, {2, 201, 9, 0}},
                      ParseCase{"2:201/5.1", kOwn, {2, 201, 5, 1}},
                      ParseCase{"300/", kOwnNode, {2, 300, 0, 0}},
                      // Defaults fill only the leading gap.
                      ParseCase{".3", kOwnNode, {2, 201, 9, 3}},
                      ParseCase{"1:2/3.4", kOwnNode, {1, 2, 3, 4}},
                      ParseCase{"3:", kOwnNode, {3, 0, 0, 0}},
                      ParseCase{"", kOwnNode, {2, 201, 9, 0}},
                      // A number stops at the first non-digit.
                      ParseCase{"12x", kOwn, {2, 201, 12, 0}},
                      ParseCase{"1:30x/5", kOwn, {1, 30, 5, 0}},
                      // Parts beyond 16 bits saturate instead of wrapping.
                      ParseCase{"99999", kOwn, {2, 201, 32767, 0}},
                      ParseCase{"1:70000/1", kOwn, {1, 32767, 1, 0}}));

TEST(NetAddressTest, PrintForms) {
  const NetAddress a{2, 201, 5, 0};
  EXPECT_EQ(FormatAddr4D(a), "2:201/5.0");
  EXPECT_EQ(FormatAddr3D(a), "2:201/5");
  // A negative net and the saturation limit 32767 print as plain signed numbers.
  EXPECT_EQ(FormatAddr4D({1, -1, 32767, 3}), "1:-1/32767.3");
}

}  // namespace
}  // namespace ktal
