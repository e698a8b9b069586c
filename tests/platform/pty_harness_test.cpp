// The pseudo-terminal harness the end-to-end tests use.
#include <gtest/gtest.h>

#include "support/pty.h"

namespace ktal {
namespace {

TEST(PtyProcess, ScreenKeysAndExitCode) {
  test::PtyProcess p({"/bin/sh", "-c",
                      "printf '\\033[2;3H\\342\\224\\214 ready'; read line; "
                      "printf '\\033[3;1Hgot %s' \"$line\"; exit 3"});
  // The escape puts the cursor at row 2, column 3. "┌" fills column 3 and the space fills column
  // 4, so "ready" starts at column 5; rows and columns count from 1.
  ASSERT_TRUE(p.WaitForText("┌ ready"));
  int row = 0, col = 0;
  EXPECT_TRUE(p.screen().Find("ready", &row, &col));
  EXPECT_EQ(row, 2);
  EXPECT_EQ(col, 5);
  p.Send("abc\r");
  EXPECT_TRUE(p.WaitForText("got abc"));
  EXPECT_EQ(p.WaitExit(), 3);
}

TEST(PtyProcess, KilledWhenItDoesNotEnd) {
  test::PtyProcess p({"/bin/sleep", "30"});
  // With a limit, WaitExit gives -1 when the child has not ended in time, and afterwards the child
  // is not running.
  EXPECT_EQ(p.WaitExit(200), -1);
  EXPECT_FALSE(p.Running());
}

}  // namespace
}  // namespace ktal
