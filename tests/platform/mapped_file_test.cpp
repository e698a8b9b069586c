// A part of a file mapped into memory: exactly the bytes asked for, refused
// where it cannot be mapped, and no crash when the file is cut shorter
// while it is mapped.
#include "platform/mapped_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace ktal {
namespace {

namespace fs = std::filesystem;

class MappedRangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pid and the test name make the path unique per process and per test.
    path = fs::temp_directory_path() /
           ("ktal-map-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    for (int i = 0; i < 5000; ++i) text += "line " + std::to_string(i) + "\r\n";  // over 10 pages
    // Binary mode keeps each "\r\n" as two bytes, so text.size() equals the file size.
    std::ofstream(path, std::ios::binary) << text;
    file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
  }
  void TearDown() override {
    std::fclose(file);
    fs::remove(path);
    // Resets the refusal switch so one test's setting does not carry into the next.
    SetMappingRefused(false);
  }
  // Returns the current SIGBUS handler without changing it; a null new action makes sigaction only
  // report.
  static void (*BusDisposition())(int) {
    struct sigaction now {};
    sigaction(SIGBUS, nullptr, &now);
    return now.sa_handler;
  }

  fs::path path;
  std::string text;
  std::FILE* file = nullptr;
};

TEST_F(MappedRangeTest, HoldsExactlyTheBytesAskedFor) {
  // Each pair is an offset and a length. A length of 0 here means "to the end of the file" and is
  // rewritten below, because Map itself refuses an empty range. Offsets 4097 and 100 are not
  // page-aligned, so Map must return exactly the requested bytes from inside a page.
  const int64_t sizes[][2] = {{0, 1}, {0, 0}, {4097, 12345}, {100, 0}, {8192, 1}};
  for (const auto& size : sizes) {
    const int64_t offset = size[0];
    int64_t length = size[1];
    if (length == 0) length = static_cast<int64_t>(text.size()) - offset;
    auto range = MappedRange::Map(file, offset, length);
    ASSERT_NE(range, nullptr) << offset << "+" << length;
    EXPECT_EQ(range->bytes(), std::string_view(text).substr(offset, length));
    EXPECT_FALSE(range->cut());
  }
}

TEST_F(MappedRangeTest, RefusedWhereItCannotBeMapped) {
  const int64_t size = static_cast<int64_t>(text.size());
  EXPECT_EQ(MappedRange::Map(file, 0, 0), nullptr) << "an empty range";
  EXPECT_EQ(MappedRange::Map(file, 0, size + 1), nullptr) << "past the end";
  EXPECT_EQ(MappedRange::Map(file, size, 1), nullptr) << "past the end";
  EXPECT_EQ(MappedRange::Map(file, -1, 2), nullptr) << "before the start";
  EXPECT_EQ(MappedRange::Map(nullptr, 0, 1), nullptr) << "no file";

  // A pipe has no contents to map, so Map must refuse it.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::FILE* pipe_end = fdopen(fds[0], "rb");
  EXPECT_EQ(MappedRange::Map(pipe_end, 0, 1), nullptr) << "a pipe";
  std::fclose(pipe_end);
  close(fds[1]);

  // Forces Map to fail even for a valid range.
  SetMappingRefused(true);
  EXPECT_EQ(MappedRange::Map(file, 0, 1), nullptr) << "refused for a test";
}

TEST_F(MappedRangeTest, AFileCutWhileMappedReadsZerosAndSaysSo) {
  const auto before = BusDisposition();
  {
    auto range = MappedRange::Map(file, 0, static_cast<int64_t>(text.size()));
    ASSERT_NE(range, nullptr);
    // Shrinking the file under a live mapping leaves only its first 4096 bytes backed.
    fs::resize_file(path, 4096);  // the pages after the first are lost
    const std::string_view bytes = range->bytes();
    EXPECT_EQ(bytes.substr(0, 4096), std::string_view(text).substr(0, 4096));
    size_t zeros = 0;
    // Every byte past the cut must read as zero instead of faulting.
    for (char c : bytes.substr(4096)) zeros += c == 0;
    EXPECT_EQ(zeros, text.size() - 4096);
    EXPECT_TRUE(range->cut());
    // A fresh mapping of the part still present reports no cut, so the flag belongs to each range.
    auto other = MappedRange::Map(file, 0, 4096);
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(other->cut());
  }
  EXPECT_EQ(BusDisposition(), before) << "the old SIGBUS disposition is back";
}

TEST_F(MappedRangeTest, AFileThatGrowsKeepsTheMappedRange) {
  auto range = MappedRange::Map(file, 0, static_cast<int64_t>(text.size()));
  ASSERT_NE(range, nullptr);
  // The range keeps the length it was mapped with, so the appended line stays outside bytes().
  std::ofstream(path, std::ios::binary | std::ios::app) << "written later\r\n";
  EXPECT_EQ(range->bytes(), text);
  EXPECT_FALSE(range->cut());
}

}  // namespace
}  // namespace ktal
