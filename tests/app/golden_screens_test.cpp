// Golden pictures of the application's own screens: the main menu in colour
// and in mono, its help, the Parameters screen and the exit screen.
#include <gtest/gtest.h>

#include "app/main_menu.h"
#include "app/parameters_screen.h"
#include "app/report.h"
#include "support/golden.h"
#include "support/manager_host.h"

namespace ktal {
namespace {

TEST(AppGolden, MainMenuInColourAndMono) {
  for (bool colour : {true, false}) {
    test::ManagerHost host;
    host.t.con.colour = colour;
    host.Script({"", "Q"});
    MainMenu(host.session, {});
    ASSERT_EQ(host.pictures.size(), 1u);
    EXPECT_GOLDEN(host.pictures[0], colour ? "app_main_menu" : "app_main_menu_mono");
  }
}

TEST(AppGolden, MainMenuHelp) {
  test::ManagerHost host;
  host.Script({"", "?", "\x1b", "Q"});
  MainMenu(host.session, {});
  ASSERT_GE(host.pictures.size(), 2u);
  EXPECT_GOLDEN(host.pictures[1], "app_main_menu_help");
}

TEST(AppGolden, ParametersScreen) {
  test::ManagerHost host;
  host.settings.paths.parm_file = "C:\\VORN\\VORN.PRM";
  host.settings.paths.nodelist_dir = "C:\\NL\\";
  host.Script({"", "\r"});
  ParametersScreen(host.session);
  ASSERT_EQ(host.pictures.size(), 1u);
  EXPECT_GOLDEN(host.pictures[0], "app_parameters");
}

TEST(AppGolden, ExitScreen) {
  test::ManagerHost host;
  ExitScreen(host.session, 0);
  EXPECT_GOLDEN(host.Shown(), "app_exit_screen");
}

}  // namespace
}  // namespace ktal
