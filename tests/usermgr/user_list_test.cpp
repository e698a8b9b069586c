// L)ist: the full-screen table of users, its pages and jumps.
#include <gtest/gtest.h>

#include "fixtures/user_fixture.h"
#include "support/golden.h"
#include "support/manager_host.h"
#include "usermgr/user_mgr.h"

namespace ktal {
namespace {

using test::RowOf;

constexpr char kUsers[] = "C:\\VORN\\USERS.DAT";
constexpr char kIndex[] = "C:\\VORN\\USERS.IDX";

class UserListTest : public ::testing::Test {
 protected:
  UserListTest() {
    EXPECT_TRUE(fixtures::WriteUserFile(host.settings.drives, kUsers, kIndex,
                                        fixtures::SampleUsers(test::kHostStart)));
  }
  void Run(const std::vector<std::string>& steps) {
    host.Script(steps);
    UserManager(host.session);
  }
  std::string Row(size_t shot, int row) { return RowOf(host.shots.at(shot), row); }

  test::ManagerHost host;
};

TEST_F(UserListTest, AllUsersPageByPage) {
  Run({"L", "A", "\r", "\x12", "\x1a", "\x17", "\x1b", "Q"});
  // shot 1: the first page; 2: the second; 3: back; 4: end; 5: home.
  EXPECT_EQ(Row(1, 1).substr(0, 14), "All User Recs ");
  EXPECT_EQ(Row(1, 3).substr(0, 23), "   1 Sam Sysop         ");
  EXPECT_EQ(Row(1, 22).substr(0, 4), "  20");
  EXPECT_EQ(Row(2, 3).substr(0, 4), "  21");
  EXPECT_EQ(Row(2, 17).substr(0, 4), "  35");
  EXPECT_EQ(Row(2, 18), "");
  EXPECT_EQ(Row(3, 3).substr(0, 4), "   1");
  EXPECT_EQ(Row(4, 3).substr(0, 4), "  16");
  EXPECT_EQ(Row(5, 3).substr(0, 4), "   1");
  EXPECT_GOLDEN(host.pictures.at(1), "usermgr_list");
}

TEST_F(UserListTest, SelectionsAndJumps) {
  Run({"L", "K", "\x1b", "L", "L", "eu\r", "\x1b", "L", "N", "zz\r", "\r", "L", "A", "30\r", "\x1b", "Q"});
  EXPECT_EQ(Row(1, 1).substr(0, 14), "Users w/KILL  ");
  EXPECT_EQ(Row(1, 3).substr(0, 5), "  16*");
  EXPECT_EQ(Row(1, 4), "");
  EXPECT_EQ(Row(5, 3).substr(0, 4), "   2");  // Eugene: the city begins with EU
  EXPECT_EQ(RowOf(host.shots.at(9), 24), "No eligible records found  {Cr}");
  EXPECT_EQ(Row(13, 3).substr(0, 4), "  30");
  // Back in the editor on the record shown before the list.
  EXPECT_EQ(Row(14, 3).substr(19, 5), "1    ");
}

}  // namespace
}  // namespace ktal
