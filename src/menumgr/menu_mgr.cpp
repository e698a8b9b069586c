#include "menumgr/menu_mgr.h"

#include <string>

#include "menumgr/file_pick.h"
#include "menumgr/menu_look.h"
#include "menumgr/menu_pick.h"
#include "menus/menu_file.h"
#include "screen/bar_menu.h"
#include "screen/screen_result.h"

namespace ktal {
namespace {

using namespace menumgr;

std::string WithBackslash(std::string dir) {
  if (!dir.empty() && dir.back() != '\\' && dir.back() != ':') dir += '\\';
  return dir;
}

// Asks whether to keep the changes and saves them on Y. Only Y and N
// answer: a stray Escape or Enter, pressed to back out of the screens, must
// not throw away a session's edits.
void OfferSave(Session& s, const std::string& path, const MenuSet& menus) {
  Console& con = s.con;
  if (StatusPrompt(con, 1, "YN", "Changes made. Save Menu? Y/N: ") != 'Y') return;
  StatusPrompt(con, 0, "", "Compiling/Saving Menu ...");
  int saved = 0;
  MenuStatus status = SaveMenuFile(s.settings.drives, path, menus, &saved);
  if (status.ok())
    StatusPrompt(con, 1, "", "Menu Saved. Optimizer saved %d bytes.", saved);
  else
    StatusPrompt(con, 1, "", "%s", status.message.c_str());
}

}  // namespace

int MenuManager(Session& s) {
  Console& con = s.con;
  s.settings.startup.direct_entry = 0;  // whatever happens, the main menu is next
  UseStatusLine(con);
  FilePickDefaults defaults;
  defaults.dir = WithBackslash(s.settings.paths.menu_dir);
  for (;;) {
    std::string path;
    if (!PickMenuFile(con, s.settings.drives, defaults, &path)) return kScreenChanged;
    StatusPrompt(con, 0, "", "Loading Menu File [%s]", path.c_str());
    MenuSet menus;
    MenuStatus status = LoadMenuFile(s.settings.drives, path, &menus);
    if (!status.ok()) {
      StatusPrompt(con, 1, "", "%s", status.message.c_str());
      return kScreenChanged;
    }
    int changes = 0;
    RunMenuPick(con, path, menus, changes);
    if (changes != 0) OfferSave(s, path, menus);
  }
}

}  // namespace ktal
