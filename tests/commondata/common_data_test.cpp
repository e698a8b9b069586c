// The common data record: its fields, reading, and the whole-file rewrite
// that keeps every other byte and survives a kill at any point.
#include "commondata/common_data.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fixtures/schedule_fixture.h"
#include "platform/dos_file.h"
#include "support/file_interruptions.h"
#include "support/manager_host.h"

namespace ktal {
namespace {

namespace fs = std::filesystem;

std::string Str(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// Maps drive C to a fresh temporary directory, so C:\GLOBAL.DAT lands in it. The destructor clears
// the file change hook so a failing hook never outlives its test.
class CommonDataTest : public ::testing::Test {
 protected:
  CommonDataTest() { drives.Map('C', dir); }
  ~CommonDataTest() override { SetFileChangeHook({}); }
  void Write(const std::string& bytes) { std::ofstream(dir + "/GLOBAL.DAT", std::ios::binary) << bytes; }
  std::string Read() {
    std::ifstream in(dir + "/GLOBAL.DAT", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  test::TempDir tmp;
  const std::string dir = tmp.path();
  DosDrives drives;
};

TEST_F(CommonDataTest, ReadsItsThreeFieldsAndWritesOnlyThem) {
  // Bytes follow the record to show that the rewrite keeps the whole file, not just the record.
  const std::string bytes = Str(fixtures::CommonDataBytes(31337, 42, 4, 0xC3)) + "more after the record";
  Write(bytes);
  CommonData d;
  std::string error;
  ASSERT_TRUE(ReadCommonData(drives, "C:\\GLOBAL.DAT", &d, &error)) << error;
  EXPECT_EQ(d.calls(), 31337);
  EXPECT_EQ(d.anecdote(), 42);
  EXPECT_EQ(d.max_task(), 4);
  d.set_calls(99999999);
  d.set_anecdote(0);
  d.set_max_task(255);
  ASSERT_TRUE(WriteCommonData(drives, "C:\\GLOBAL.DAT", d, &error)) << error;
  std::string expected = bytes;
  // Only bytes 16 to 23 and 62 to 63 change. 99999999 is 0x05F5E0FF, stored little-endian in the
  // last four of the eight; the first four are zero, matching the anecdote of 0. Max task 255 is
  // FF 00.
  expected.replace(16, 8, std::string("\0\0\0\0\xFF\xE0\xF5\x05", 8));
  expected.replace(62, 2, std::string("\xFF\0", 2));
  EXPECT_EQ(Read(), expected);
}

TEST_F(CommonDataTest, FailuresHaveTheirMessages) {
  CommonData d;
  std::string error;
  EXPECT_FALSE(ReadCommonData(drives, "C:\\GLOBAL.DAT", &d, &error));
  EXPECT_EQ(error, "Can't open global file \"C:\\GLOBAL.DAT\".");
  EXPECT_FALSE(WriteCommonData(drives, "C:\\GLOBAL.DAT", d, &error));
  EXPECT_EQ(error, "Can't open global file \"C:\\GLOBAL.DAT\"");
  // 63 bytes end before the two bytes at 62 and 63, so reading fails.
  Write(std::string(63, 'x'));
  EXPECT_FALSE(ReadCommonData(drives, "C:\\GLOBAL.DAT", &d, &error));
  EXPECT_EQ(error, "Can't read global file \"C:\\GLOBAL.DAT\"");
}

TEST_F(CommonDataTest, AFullDiskLeavesTheOldFile) {
  const std::string old = Str(fixtures::CommonDataBytes(1, 2, 3));
  Write(old);
  CommonData d;
  d.set_calls(5);
  // Every write reports ENOSPC, while other file changes go through.
  SetFileChangeHook([](FileChange change, const std::string&, size_t*) {
    if (change != FileChange::kWrite) return true;
    errno = ENOSPC;
    return false;
  });
  std::string error;
  EXPECT_FALSE(WriteCommonData(drives, "C:\\GLOBAL.DAT", d, &error));
  SetFileChangeHook({});
  EXPECT_EQ(error, "Can't write global file \"C:\\GLOBAL.DAT\" (No space left on device).  Old file kept.");
  EXPECT_EQ(Read(), old);
  // The new contents go through a GLOBAL.DAT.$$$ file, which a failed write must remove.
  EXPECT_FALSE(fs::exists(dir + "/GLOBAL.DAT.$$$"));
}

TEST_F(CommonDataTest, AWriteKilledAnywhereLeavesTheOldOrTheNewFile) {
  const std::string old = Str(fixtures::CommonDataBytes(1000, 7, 2, 0x11));
  CommonData d;
  ASSERT_TRUE(ParseCommonData(old, &d));
  d.set_calls(1001);
  const std::string fresh = Str(fixtures::CommonDataBytes(1001, 7, 2, 0x11));
  auto write = [&] {
    std::string error;
    WriteCommonData(drives, "C:\\GLOBAL.DAT", d, &error);
  };
  Write(old);
  // Run once without interruption, the child reports how many file change calls a full write
  // makes.
  const int calls = test::RunInChild(write, nullptr);
  ASSERT_GT(calls, 0);
  ASSERT_EQ(Read(), fresh);
  int points = 0, old_seen = 0;
  // Each kill point stops a fresh child at one of those calls, and the file must then hold exactly
  // the old or the new bytes. At least 100 points are tried, and some must stop before the switch
  // so that the old file is seen.
  for (const test::KillPoint& p : test::KillPoints(calls, 120)) {
    Write(old);
    ASSERT_EQ(test::RunInChild(write, &p), -1);
    const std::string after = Read();
    EXPECT_TRUE(after == old || after == fresh) << "killed at change call " << p.at;
    old_seen += after == old;
    ++points;
  }
  EXPECT_GE(points, 100);
  EXPECT_GT(old_seen, 0);
}

}  // namespace
}  // namespace ktal
