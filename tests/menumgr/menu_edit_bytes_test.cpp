// Edits made through the screens, and the exact bytes of the menu file the
// save writes afterwards, against an independent picture of the format.
#include <gtest/gtest.h>

#include <filesystem>

#include "menu_test_host.h"

namespace ktal::test {
namespace {

using namespace keys;

// Menu 0's first item before any edit: privilege 80, no locks, no command, and the default spare
// byte 0.
const OracleItem kMail{80, 0, "MMail", 0x10F4, std::nullopt};
// Its unused byte must survive every edit.
const OracleItem kExit{208, 1u << 18, "XExit", 0x1007, std::string("\x01" "100"), 0x5A};

// Builds the starting menus from the same two oracle items, copying every field including the
// spare byte, so the compiled file can be compared byte for byte with OneMenuFile of kMail and
// kExit.
MenuSet SmallMenus() {
  MenuSet set;
  for (const OracleItem& o : {kMail, kExit}) {
    MenuItemRecord item;
    item.priv = o.priv;
    item.locks = o.locks;
    item.title = o.title;
    item.function = o.function;
    item.command = o.command;
    item.spare = o.spare;
    set.menus[0].items.push_back(item);
  }
  return set;
}

// The item is taken by value, so kMail and kExit stay as they are and only the returned copy
// carries the change.
OracleItem With(OracleItem item, void (*change)(OracleItem&)) {
  change(item);
  return item;
}

// One scripted edit and the file it must leave behind; custom_title and items are handed to
// OneMenuFile to build the expected bytes.
struct EditCase {
  const char* what;
  std::string keys;  // typed in menu 0's item list
  bool changed;      // the save question comes
  std::optional<std::string> custom_title;
  std::vector<OracleItem> items;
};

// n copies of the Left key; for example, Lefts(8) steps the function choice eight places back.
std::string Lefts(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += kLeft;
  return s;
}

// In the expected items, a typed title comes back with its first letter upper-cased ("mail box"
// becomes "Mail box"). An outside program is stored behind its type byte: \x03 after typing R,
// \x01 after the errorlevel. The lock case clears bits 25 and 31 of an all-set mask.
std::vector<EditCase> EditCases() {
  return {
      {"a new item at the end", kEnd + kIns + "Y" + "GGood-bye\r" + "\r" + "T\r" + "\r" + "A", true,
       std::nullopt, {kMail, kExit, {16, 0, "GGood-bye", 0x1001, std::nullopt}}},
      {"the first item deleted", kDel + "Y", true, std::nullopt, {kExit}},
      {"a delete answered no", kDel + "N", false, std::nullopt, {kMail, kExit}},
      {"privilege by its letter and a lock", "\r\r\rS\rA\rA", true, std::nullopt,
       {With(kMail, [](OracleItem& i) { i.priv = 208, i.locks = 1; }), kExit}},
      {"privilege stepped round the levels", "\r\r\r" + kLeft + kLeft + " " + "\r\rA", true, std::nullopt,
       {With(kMail, [](OracleItem& i) { i.priv = 64; }), kExit}},
      {"every lock, then two off", "\r\r\r\r+Z5\rA", true, std::nullopt,
       {With(kMail, [](OracleItem& i) { i.locks = ~((1u << 25) | (1u << 31)); }), kExit}},
      {"a custom title", kCtrlT + "Main\r", true, "Main", {kMail, kExit}},
      {"a blank custom title (no title)", kCtrlT + " \r", true, " ", {kMail, kExit}},
      {"a custom title left unchanged", kCtrlT + "\r", false, std::nullopt, {kMail, kExit}},
      {"the outside type and its program", kDown + "\r\r\rR\rDOOR.BAT\r\r\rA", true, std::nullopt,
       {kMail, With(kExit, [](OracleItem& i) { i.command = std::string("\x03" "DOOR.BAT"); })}},
      {"an errorlevel refused, then stored", kDown + "\r\r\r\r4\r 99\r\r\rA", true, std::nullopt,
       {kMail, With(kExit, [](OracleItem& i) { i.command = std::string("\x01" "99"); })}},
      {"the function changed to Run-VECF", "\r\r" + Lefts(8) + "\rNEWS.VEC\r\r\rA", true,
       std::nullopt,
       {With(kMail, [](OracleItem& i) { i.function = 0x1003, i.command = "NEWS.VEC"; }), kExit}},
      {"the title retyped", "\r" + kClearField + "mail box\r\r\r\rA", true, std::nullopt,
       {With(kMail, [](OracleItem& i) { i.title = "Mail box"; }), kExit}},
      {"an abandoned insert keeps a blank item", kIns + "Y" + kEsc, true, std::nullopt,
       {OracleItem{}, kMail, kExit}},
      {"an edit abandoned at the locks", "\r\r\rS\r" + kEsc, false, std::nullopt, {kMail, kExit}},
      {"an edit resumed, then accepted", "\r\r\r\r\r" + std::string("\r") + "\r\rH\r\rA", true,
       std::nullopt, {With(kMail, [](OracleItem& i) { i.priv = 224; }), kExit}},
  };
}

// Each case gets a fresh host. TEST.MNU, which the host's constructor writes, is removed so that
// SMALL.MNU is the only file the pick offers to Open(0).
TEST(MenuEditBytes, EachEditWritesExactlyTheseBytes) {
  for (const EditCase& c : EditCases()) {
    SCOPED_TRACE(c.what);
    MenuHost m;
    std::filesystem::remove(m.host.Linux("C:\\MENUS\\TEST.MNU"));
    m.WriteMenus("SMALL.MNU", SmallMenus());
    const std::string before = m.host.Read("C:\\MENUS\\SMALL.MNU");
    // Shows that the compiler and the oracle agree before any key is typed, so a later mismatch
    // points at the edit itself.
    ASSERT_EQ(before, OneMenuFile(std::nullopt, {kMail, kExit}));
    // After a change, the way out meets the save question: Y saves, the space dismisses the
    // message that follows, and the last Escape leaves. Without a change, three Escapes are
    // enough.
    std::vector<std::string> leave = c.changed
                                         ? std::vector<std::string>{kEsc, kEsc, "Y", " ", kEsc}
                                         : std::vector<std::string>{kEsc, kEsc, kEsc};
    EXPECT_EQ(m.Run(MenuHost::Then(MenuHost::Open(0), MenuHost::Then({c.keys}, leave))), 0);
    EXPECT_EQ(m.Said("Changes made. Save Menu? Y/N: "), c.changed);
    EXPECT_EQ(m.host.Read("C:\\MENUS\\SMALL.MNU"), OneMenuFile(c.custom_title, c.items));
    // The save must leave no other file behind in the directory.
    EXPECT_EQ(m.host.List("C:\\MENUS"), std::vector<std::string>{"SMALL.MNU"});
  }
}

}  // namespace
}  // namespace ktal::test
