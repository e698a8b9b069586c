// The Menu Manager's tests share this: a manager host with menu files in
// C:\MENUS\, the keys of the key code set as strings, the steps that open a
// menu's item list, and an independent picture of the file a one-menu edit
// must give.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "menus/menu_file.h"
#include "menumgr/menu_mgr.h"
#include "support/manager_host.h"

namespace ktal::test {

namespace keys {
inline const std::string kUp = "\x05", kDown = "\x18", kLeft = "\x13", kRight = "\x04",
                         kPgUp = "\x12", kPgDn = "\x03", kHome = "\x17", kEnd = "\x1a",
                         kIns = "\x16", kDel = "\x07", kEsc = "\x1b", kCtrlT = "\x14",
                         kClearField = "\x19", kCr = "\r";
}  // namespace keys

// The test menus: menu 0 with six items (Mail, Files, Doors, Bulletins,
// Exit, Good-bye), menu 2 with a custom title, menu 8 with a bulletin and a
// section pick, menu 9 with 29 items.
MenuSet TestMenus();

class MenuHost {
 public:
  MenuHost();

  // Writes `menus` compiled as C:\MENUS\<name>.
  void WriteMenus(const std::string& name, const MenuSet& menus);
  // Runs the manager with keys typed step by step (ManagerHost::Script).
  int Run(const std::vector<std::string>& steps);
  // The steps from the start to the item list of menu `m` of the only (or
  // first) menu file.
  static std::vector<std::string> Open(int m);
  // `a` then `b`.
  static std::vector<std::string> Then(std::vector<std::string> a, const std::vector<std::string>& b);
  // The menus of C:\MENUS\<name> as they are now.
  MenuSet Load(const std::string& name = "TEST.MNU") const;
  // Whether the status line or anything else showed `text`.
  bool Said(const std::string& text) const;
  std::string Row(size_t shot, int r) const { return RowOf(host.shots.at(shot), r); }

  ManagerHost host;
};

// One record of a one-menu file as an independent oracle writes it.
struct OracleItem {
  uint8_t priv = 0;
  uint32_t locks = 0;
  std::optional<std::string> title;
  uint16_t function = 0;
  std::optional<std::string> command;
  uint8_t spare = 0;  // byte 1 of the record
};
// The bytes of a menu file whose menu 0 holds `items` and maybe a custom
// title and whose other menus are empty, every string written once in order
// (custom title, then each item's title and command).
std::string OneMenuFile(const std::optional<std::string>& custom_title,
                        const std::vector<OracleItem>& items);

}  // namespace ktal::test
