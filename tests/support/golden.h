// Golden pictures: a whole screen, text and colours, stored as a readable
// text file under tests/golden/ and compared as a whole.
//
//   EXPECT_GOLDEN(host.Shown(), "outbound_main");
//
// A picture holds the 25 rows of text (trailing blanks dropped, the row
// number and a bar in front so leading blanks show), then the colours of
// every row as runs "first-last:FB", F the foreground and B the background
// in hex (a '*' after them for blink). Run the tests with
// KTAL_UPDATE_GOLDEN=1 to write the pictures anew, and review them in the
// diff before committing.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "screen.h"

namespace ktal::test {

// The picture of `screen` in the golden file format.
std::string Picture(const Screen& screen);

// Compares `picture` with tests/golden/<name>.txt (or writes it there when
// KTAL_UPDATE_GOLDEN is set). On a mismatch the message shows the rows that
// differ and where the new picture was written (<name>.txt.new beside it).
::testing::AssertionResult MatchesGolden(const std::string& picture, std::string_view name);
inline ::testing::AssertionResult MatchesGolden(const Screen& screen, std::string_view name) {
  return MatchesGolden(Picture(screen), name);
}

}  // namespace ktal::test

#define EXPECT_GOLDEN(screen_or_picture, name) \
  EXPECT_TRUE(::ktal::test::MatchesGolden(screen_or_picture, name))
