// The length of block files, which the user file's record count is taken from.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>

#include "index/block_file.h"

namespace ktal {
namespace {

// Creating a file gives length 0. One 3-byte write at offset 2047 must give 2047 + 3 = 2050, so
// Length counts up to the end of the last byte written, including the unwritten gap before it. A
// closed file reports -1.
void ExpectLengthFollowsWrites(BlockFileSystem& files, const std::string& path) {
  auto file = files.Create(path);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Length(), 0);
  const uint8_t bytes[3] = {1, 2, 3};
  ASSERT_TRUE(file->WriteAt(2047, bytes, 3));
  EXPECT_EQ(file->Length(), 2050);
  ASSERT_TRUE(file->Close());
  EXPECT_EQ(file->Length(), -1);
}

TEST(BlockFileLength, MemoryPosixAndFaultyFilesTellTheirLength) {
  MemoryBlockFileSystem memory;
  ExpectLengthFollowsWrites(memory, "m");
  FaultyBlockFileSystem faulty(memory);
  ExpectLengthFollowsWrites(faulty, "f");
  PosixBlockFileSystem posix;
  // mkdtemp replaces the six X's in place, so afterwards dir holds the path of the directory it
  // made; the file and the directory are both removed at the end.
  char dir[] = "/tmp/ktal-length-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/file";
  ExpectLengthFollowsWrites(posix, path);
  std::remove(path.c_str());
  rmdir(dir);
}

}  // namespace
}  // namespace ktal
