/*
 * Tests the file helpers: line and zero-terminated string reading from an open stream, file and
 * directory existence checks made through a DOS drive map, and whole-file reading. TempFile feeds
 * the stream readers by writing its bytes to a tmpfile and rewinding it. ExistsTest builds a
 * mixed-case tree under a temp root named from the process id and test name, maps drive C to that
 * root, and removes the root after each test.
 */
#include "base/util_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace ktal {
namespace {

// A temporary file holding `bytes`, open for reading.
struct TempFile {
  explicit TempFile(const std::string& bytes) {
    file = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    // The write leaves the position at the end, so without the rewind the first read would see end
    // of file.
    std::rewind(file);
  }
  ~TempFile() { std::fclose(file); }
  std::FILE* file;
};

TEST(ReadLine, CarriageReturnsCtrlZAndEnd) {
  // The literal is split so the escape stays one byte; otherwise the hex digits a and f of "after"
  // would join it. Expected: CR LF and LF both end a line, an empty line gives 0, Ctrl-Z ends
  // "last", the unterminated "after" gives 5, then -1 at end.
  TempFile f("one\r\ntwo\n\nlast\x1A" "after");
  char buf[32];
  EXPECT_EQ(ReadLine(buf, sizeof buf, f.file), 3);
  EXPECT_STREQ(buf, "one");
  EXPECT_EQ(ReadLine(buf, sizeof buf, f.file), 3);
  EXPECT_STREQ(buf, "two");
  EXPECT_EQ(ReadLine(buf, sizeof buf, f.file), 0);
  EXPECT_EQ(ReadLine(buf, sizeof buf, f.file), 4);
  EXPECT_STREQ(buf, "last");
  EXPECT_EQ(ReadLine(buf, sizeof buf, f.file), 5);
  EXPECT_STREQ(buf, "after");
  EXPECT_EQ(ReadLine(buf, sizeof buf, f.file), -1);
}

TEST(ReadLine, LongLineIsCutAndTheRestDropped) {
  std::string forty(40, 'x');
  TempFile f(forty + "\nnext\n");
  char buf[16];
  // A 16-byte buffer keeps 15 characters plus the terminator; the other 25 x's and the newline are
  // skipped, so the next call starts at "next".
  EXPECT_EQ(ReadLine(buf, sizeof buf, f.file), 15);
  EXPECT_EQ(std::string(buf), std::string(15, 'x'));
  EXPECT_EQ(ReadLine(buf, sizeof buf, f.file), 4);
  EXPECT_STREQ(buf, "next");
}

TEST(ReadZString, StopsAtZeroAndReportsEnd) {
  // The explicit length keeps the embedded zeros. With a 5-byte buffer "defghij" is cut to "defg"
  // and its remainder skipped, and "tail", ended by end of file, returns 1 instead of 0.
  TempFile f(std::string("abc\0defghij\0tail", 16));
  char buf[5];
  EXPECT_EQ(ReadZString(buf, sizeof buf, f.file), 0);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(ReadZString(buf, sizeof buf, f.file), 0);
  EXPECT_STREQ(buf, "defg");
  EXPECT_EQ(ReadZString(buf, sizeof buf, f.file), 1);
  EXPECT_STREQ(buf, "tail");
}

class ExistsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = std::filesystem::temp_directory_path() /
           ("ktal-exists-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Names on disk are mixed case while the tests query upper and lower case, so lookups must
    // ignore case.
    std::filesystem::create_directories(root / "Vorn" / "Nodelist");
    std::FILE* f = std::fopen((root / "Vorn" / "User.Bbs").c_str(), "w");
    std::fclose(f);
    // Only C is mapped, which makes D the unmapped drive in the checks below.
    drives.Map('C', root.string());
  }
  void TearDown() override { std::filesystem::remove_all(root); }
  std::filesystem::path root;
  DosDrives drives;
};

TEST_F(ExistsTest, FilesAndDirectoriesAnyCase) {
  EXPECT_TRUE(FileExists(drives, "C:\\VORN\\USER.BBS"));
  EXPECT_TRUE(FileExists(drives, "\\vorn\\user.bbs"));
  EXPECT_FALSE(FileExists(drives, "C:\\VORN\\NODELIST"));  // a directory, not a file
  EXPECT_FALSE(FileExists(drives, "C:\\VORN\\*.BBS"));
  EXPECT_FALSE(FileExists(drives, "D:\\VORN\\USER.BBS"));  // unmapped drive
  EXPECT_TRUE(DirExists(drives, "C:\\VORN\\NODELIST\\"));
  EXPECT_TRUE(DirExists(drives, "c:\\vorn\\nodelist"));
  EXPECT_FALSE(DirExists(drives, "C:\\VORN\\USER.BBS"));
  EXPECT_FALSE(DirExists(drives, "C:\\VORN\\NODE*"));
  EXPECT_FALSE(DirExists(drives, "C:\\MISSING"));
  EXPECT_TRUE(DirExists(drives, "Q:"));  // a bare drive is taken as it is
  EXPECT_TRUE(DirExists(drives, "C:\\"));
  EXPECT_FALSE(DirExists(drives, ""));
}

TEST_F(ExistsTest, ReadWholeFileTakesEveryByteThroughTheDriveMap) {
  // The length of 8 keeps the first eight bytes, including CR, LF, NUL and Ctrl-Z, to show that no
  // text translation happens.
  const std::string bytes("line\r\n\0\x1a\xff", 8);
  std::FILE* f = std::fopen((root / "Vorn" / "Macro.A").c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  // Starting from "old" shows the result replaces the string; the failing read below also leaves
  // it empty.
  std::string text = "old";
  EXPECT_TRUE(ReadWholeFile(drives, "C:\\VORN\\MACRO.A", &text));
  EXPECT_EQ(text, bytes);
  EXPECT_TRUE(ReadWholeFile(drives, "C:\\VORN\\USER.BBS", &text));
  EXPECT_EQ(text, "");
  text = "old";
  EXPECT_FALSE(ReadWholeFile(drives, "C:\\VORN\\MISSING", &text));
  EXPECT_EQ(text, "");
  EXPECT_FALSE(ReadWholeFile(drives, "D:\\VORN\\MACRO.A", &text));  // unmapped drive
}

}  // namespace
}  // namespace ktal
