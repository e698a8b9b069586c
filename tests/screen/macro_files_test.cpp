// Saving a recorded macro replaces MACRO.x whole: a save that fails at any
// change of the files leaves the old macro as it was, and says so.
#include "screen/macro_files.h"

#include <gtest/gtest.h>

#include "platform/dos_file.h"
#include "support/manager_host.h"

namespace ktal {
namespace {

class MacroSaveTest : public ::testing::Test {
 protected:
  ~MacroSaveTest() override { SetFileChangeHook({}); }
  void Record(const std::string& keys) {
    host.t.con.macro.recorded.assign(keys.begin(), keys.end());
  }
  test::ManagerHost host;
};

TEST_F(MacroSaveTest, WritesTheWholeMacroAndNoWorkFile) {
  host.Write("C:\\KTAL\\MACRO.A", "old keys\r\n");
  Record("new");
  EXPECT_EQ(MacroSave(host.t.con, host.settings.drives, "C:\\KTAL\\", 'A', false), 0);
  EXPECT_EQ(host.Read("C:\\KTAL\\MACRO.A"), "new\n");
  EXPECT_EQ(host.List("C:\\KTAL"), std::vector<std::string>{"MACRO.A"});
}

TEST_F(MacroSaveTest, AFailureAtEveryChangeLeavesTheOldMacro) {
  for (int fail_at = 0;; ++fail_at) {
    host.Write("C:\\KTAL\\MACRO.A", "old keys\r\n");
    Record(std::string(20000, 'k'));  // more than one block of writes
    int calls = 0;
    SetFileChangeHook([&](FileChange, const std::string&, size_t*) { return calls++ != fail_at; });
    const int result = MacroSave(host.t.con, host.settings.drives, "C:\\KTAL\\", 'A', false);
    SetFileChangeHook({});
    const std::string now = host.Read("C:\\KTAL\\MACRO.A");
    if (calls <= fail_at) {  // every change went through: the save is complete
      EXPECT_EQ(result, 0);
      EXPECT_EQ(now.size(), 20000u + 20000u / 32);
      EXPECT_GE(calls, 3) << "the writes and the replacing rename go through the file layer";
      break;
    }
    EXPECT_EQ(result, 1) << "failing change " << fail_at;
    EXPECT_EQ(now, "old keys\r\n") << "failing change " << fail_at;
    EXPECT_NE(host.t.term.output().find("Can't save macro [C:\\KTAL\\MACRO.A]"), std::string::npos);
    ASSERT_LT(fail_at, 50);
  }
}

}  // namespace
}  // namespace ktal
