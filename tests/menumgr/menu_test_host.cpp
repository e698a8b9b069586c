/*
 * Provides what the manager tests share: the standard menus, a host that compiles menus into
 * C:\MENUS and drives MenuManager with scripted keys, and an oracle that lays out a one-menu file
 * by hand. The constructor writes TEST.MNU; Run scripts the keys; Load and Said then inspect the
 * file and the terminal output. The oracle's file is a 94-byte header, then 12-byte records, then
 * NUL-terminated strings.
 */
#include "menu_test_host.h"

#include <gtest/gtest.h>

namespace ktal::test {
namespace {

// Defaults are privilege 80, no locks and no command.
MenuItemRecord Rec(const char* title, uint16_t function, uint8_t priv = 80, uint32_t locks = 0,
                   std::optional<std::string> command = std::nullopt) {
  MenuItemRecord item;
  item.title = title;
  item.function = function;
  item.priv = priv;
  item.locks = locks;
  item.command = std::move(command);
  return item;
}

// Little-endian, low byte first; U32 writes the low half first.
std::string U16(uint16_t v) { return {char(v & 0xFF), char(v >> 8)}; }
std::string U32(uint32_t v) { return U16(uint16_t(v)) + U16(uint16_t(v >> 16)); }

}  // namespace

MenuSet TestMenus() {
  MenuSet set;
  set.menus[0].items = {
      Rec("MMail", 0x10F4),
      Rec("FFiles", 0x10F5, 80, 1u << 0),
      Rec("DDoors", 0x1007, 96, 0, std::string("\x03" "DOORS.BAT")),
      Rec("BBulletins", 0x1003, 16, 0, std::string("C:\\VORN\\BULL.VEC")),
      Rec("XExit", 0x1007, 208, 1u << 18, std::string("\x01" "100")),
      Rec("GGood-bye", 0x1001, 16),
  };
  set.menus[2].custom_title = "Sysop stuff";
  set.menus[8].items = {
      Rec("VView", 0x1003, 80, 0, std::string("C:\\VORN\\TEXT\\LONGNAME.VEC")),
      Rec("PPick", 0x7000, 80, 0, std::string()),
  };
  for (int i = 0; i < 29; ++i) {
    std::string title = std::string(1, char('A' + i % 26)) + "Item " + std::to_string(i + 1);
    // Menu 9's titles cycle through the letters: item 1 is AItem 1, and item 27 wraps back to
    // AItem 27.
    set.menus[9].items.push_back(Rec("", 0x1001));
    set.menus[9].items.back().title = title;
  }
  return set;
}

MenuHost::MenuHost() { WriteMenus("TEST.MNU", TestMenus()); }

void MenuHost::WriteMenus(const std::string& name, const MenuSet& menus) {
  std::string bytes;
  int saved;
  // The saved count is not checked here.
  EXPECT_TRUE(CompileMenuFile(menus, &bytes, &saved).ok());
  host.Write("C:\\MENUS\\" + name, bytes);
}

int MenuHost::Run(const std::vector<std::string>& steps) {
  host.Script(steps);
  return MenuManager(host.session);
}

std::vector<std::string> MenuHost::Open(int m) {
  std::string down;
  for (int i = 0; i < m; ++i) down += keys::kDown;
  // The first step is empty. CR accepts the path, CR takes the first file, and m Downs then CR
  // choose menu m.
  return {"", keys::kCr, keys::kCr, down + keys::kCr};
}

std::vector<std::string> MenuHost::Then(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

MenuSet MenuHost::Load(const std::string& name) const {
  MenuSet set;
  MenuStatus s = ParseMenuFile(host.Read("C:\\MENUS\\" + name), name, &set);
  EXPECT_TRUE(s.ok()) << s.message;
  return set;
}

bool MenuHost::Said(const std::string& text) const {
  // Searches everything written to the terminal during the whole run.
  return host.t.term.output().find(text) != std::string::npos;
}

std::string OneMenuFile(const std::optional<std::string>& custom_title,
                        const std::vector<OracleItem>& items) {
  // Strings start after the 94-byte header and 12 bytes per record; with two items, that is offset
  // 118.
  const size_t n = items.size();
  const uint16_t strings_at = uint16_t(94 + 12 * n);
  std::string strings;
  auto add = [&](const std::string& s) {
    uint16_t at = uint16_t(strings_at + strings.size());
    strings += s;
    strings += '\0';
    return at;
  };
  // The custom title is added first, so it takes the first string offset; without one, the header
  // keeps 0xFFFF.
  const uint16_t title_at = custom_title ? add(*custom_title) : 0xFFFF;
  std::string records;
  for (const OracleItem& item : items) {
    // An absent title or command is written as offset 0. Every string is added again, never
    // shared, in the order met.
    uint16_t t = item.title ? add(*item.title) : 0;
    uint16_t c = item.command ? add(*item.command) : 0;
    records += std::string(1, char(item.priv)) + char(item.spare) + U32(item.locks) + U16(t) +
               U16(item.function) + U16(c);
  }
  std::string header = U16(6) + U16(uint16_t(n)) + U16(94) + U16(uint16_t(n)) + U16(title_at);
  // The other fourteen menus are empty: their first offset is where the strings start, with count
  // 0 and no custom title.
  for (int m = 1; m < 15; ++m) header += U16(strings_at) + U16(0) + U16(0xFFFF);
  return header + records + strings;
}

}  // namespace ktal::test
