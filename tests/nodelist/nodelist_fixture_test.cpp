/*
 * Checks that the nodelist fixture compiles into a database that can be opened and searched. The
 * first test writes it into an in-memory block file system and opens it through NodelistDb. It
 * finds a zone, a host, hub members, down, hold and private nodes, points and one operator by
 * name, then checks that both indexes are sound. The second test writes the three files into a
 * real temporary directory.
 */
#include "fixtures/nodelist_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "index/check.h"

namespace ktal {
namespace {

TEST(NodelistFixtureTest, SampleCompilesWithItsHubsPointsAndDownNodes) {
  MemoryBlockFileSystem fs;
  IdxEngine engine(fs);
  const NodelistPaths paths = NodelistPathsIn("/host/nodelist");
  std::string error;
  ASSERT_TRUE(WriteNodelistFixture(engine, fs, paths, &error)) << error;

  NodelistDb db(engine, fs);
  ASSERT_EQ(db.NlOpen(paths), 1);
  // Each lookup must return 2 from NlFindAddr, and the record is then read from the offset that
  // call gives back.
  const auto at = [&](NetAddress a, bool is_point) {
    NodeImage m;
    int32_t offset;
    EXPECT_EQ(db.NlFindAddr(a, is_point, &offset), 2) << FormatAddr4D(a);
    EXPECT_EQ(db.NlRead(&m, offset), 1);
    return m;
  };
  EXPECT_EQ(at({1, 1, 0, 0}, false).node_flags & kNodeZone, kNodeZone);
  EXPECT_EQ(at({2, 201, 0, 0}, false).node_flags & kNodeHost, kNodeHost);
  EXPECT_EQ(at({2, 201, 5, 0}, false).hub_node, 100);
  EXPECT_EQ(at({2, 201, 7, 0}, false).hub_node, 200);
  EXPECT_STREQ(at({1, 102, 109, 0}, false).system, "BROKEN MODEM BBS");  // Down
  EXPECT_STREQ(at({2, 201, 8, 0}, false).system, "SLEEPING BEAR");      // Hold
  EXPECT_STREQ(at({1, 102, 111, 0}, false).phone, "-Unpublished-");     // Pvt
  EXPECT_STREQ(at({2, 201, 1, 2}, true).sysop, "SARA PUNKT");
  EXPECT_STREQ(at({1, 103, 17, 1}, true).sysop, "PAULA POINT");
  EXPECT_STREQ(at({2, 2401, 1, 11}, true).sysop, "GRETA PUNKT");
  int32_t offset;
  // The operator lookup is by the name as stored, surname first, and must also return 2.
  EXPECT_EQ(db.NlFindSop("LARSSON, LARS", &offset), 2);
  EXPECT_STREQ(at({2, 201, 1, 0}, false).system, "VIKING BBS");

  const IdxCheckResult check = IdxCheck(engine, db.address_cursor());
  EXPECT_TRUE(check.ok);
  EXPECT_EQ(check.entries, 35);
  // The operator index holds exactly as many entries as the address index, 35.
  EXPECT_EQ(IdxCheck(engine, db.operator_cursor()).entries, 35);
  EXPECT_EQ(db.NlClose(), 0);
}

TEST(NodelistFixtureTest, WritesTheThreeFilesIntoADirectory) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("ktal-nlfix-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string error;
  ASSERT_TRUE(WriteNodelistFixture(dir.string(), &error)) << error;
  const NodelistPaths paths = NodelistPathsIn(dir.string());
  EXPECT_GT(std::filesystem::file_size(paths.data), 0u);
  EXPECT_TRUE(IdxCheckFile(paths.address_index, NlAddressCompare).ok);
  EXPECT_TRUE(IdxCheckFile(paths.operator_index, NlNameCompare).ok);
  // Writing again replaces the files instead of adding to them.
  const auto size = std::filesystem::file_size(paths.data);
  ASSERT_TRUE(WriteNodelistFixture(dir.string(), &error)) << error;
  EXPECT_EQ(std::filesystem::file_size(paths.data), size);
  std::filesystem::remove_all(dir);
  // The directory was just removed, so this path under it does not exist; the write must fail and
  // leave a message in error.
  EXPECT_FALSE(WriteNodelistFixture((dir / "missing").string(), &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace ktal
