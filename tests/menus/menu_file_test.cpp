// The menu file: reading with every check, compiling with shared strings,
// exact bytes, damaged files and a round trip over random menus.
#include "menus/menu_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "base/bytes.h"

namespace ktal {
namespace {

// --- an independent picture of the format, for building and checking files

std::string U16(uint16_t v) { return {char(v & 0xFF), char(v >> 8)}; }
// Little-endian like U16, low half first.
std::string U32(uint32_t v) { return U16(uint16_t(v)) + U16(uint16_t(v >> 16)); }
// A 12-byte item record: privilege, spare byte, four bytes of locks, then title offset, function
// code and command offset.
std::string Item(uint8_t priv, uint8_t spare, uint32_t locks, uint16_t title, uint16_t function,
                 uint16_t command) {
  return std::string(1, char(priv)) + char(spare) + U32(locks) + U16(title) + U16(function) +
         U16(command);
}
// A menu's header entry. The defaults are offset 94, just past the header, with no items and
// 0xFFFF for no custom title.
struct HeaderMenu {
  uint16_t first = 94, count = 0, title = 0xFFFF;
};
// Missing menus are padded with default entries up to 15, so the header is always 4 + 15 × 6 = 94
// bytes.
std::string Header(uint16_t version, uint16_t total, std::vector<HeaderMenu> menus) {
  menus.resize(15);
  std::string h = U16(version) + U16(total);
  for (const HeaderMenu& m : menus) h += U16(m.first) + U16(m.count) + U16(m.title);
  return h;
}
// Appends the NUL that ends every string in the string space.
std::string Z(const std::string& s) { return s + '\0'; }

// Defaults to privilege 80 and no locks.
MenuItemRecord MakeItem(std::optional<std::string> title, uint16_t function,
                        std::optional<std::string> command = std::nullopt, uint8_t priv = 80,
                        uint32_t locks = 0) {
  MenuItemRecord item;
  item.priv = priv;
  item.locks = locks;
  item.function = function;
  item.title = std::move(title);
  item.command = std::move(command);
  return item;
}

// A failed compile fails the test but still returns whatever bytes were produced. saved may be
// null when the count does not matter.
std::string Compile(const MenuSet& set, int* saved = nullptr) {
  std::string bytes;
  int dummy;
  MenuStatus s = CompileMenuFile(set, &bytes, saved ? saved : &dummy);
  EXPECT_TRUE(s.ok()) << s.message;
  return bytes;
}

// --- the fixed tables -------------------------------------------------------

TEST(MenuTables, FunctionsAreTheHostsHundredAndTwentyWithUniqueCodes) {
  auto all = MenuFunctions();
  ASSERT_EQ(all.size(), 120u);
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_LE(std::string(all[i].name).size(), 8u) << all[i].name;
    for (size_t j = i + 1; j < all.size(); ++j) EXPECT_NE(all[i].code, all[j].code) << all[i].name;
  }
  EXPECT_STREQ(MenuFunctionName(0x1007), "Outside!");
  EXPECT_STREQ(MenuFunctionDescription(0x1003), "Run Vorn Embedded Command File");
  EXPECT_STREQ(MenuFunctionName(0x200F), "SetTalk");
  EXPECT_STREQ(MenuFunctionName(0x3017), "Help-Msg");
  EXPECT_STREQ(MenuFunctionName(0x500F), "FileAdop");
  EXPECT_STREQ(MenuFunctionName(0x600D), "Ed-UUCP:");
  EXPECT_STREQ(MenuFunctionName(0x8050), "Stack");
  EXPECT_STREQ(MenuFunctionName(0x1234), "????");
  EXPECT_STREQ(MenuFunctionDescription(0x1234), "");
}

// For each listed menu, checks how many functions it offers, the first and last in order, and that
// every offered code is in the full table.
TEST(MenuTables, EachMenuOffersItsOwnListOfKnownFunctions) {
  struct Case {
    int menu;
    size_t size;
    uint16_t first, last;
  };
  const Case cases[] = {
      {0, 27, 0x1001, 0x8050}, {1, 39, 0x1001, 0x200C}, {2, 20, 0x1001, 0x4004},
      {3, 45, 0x1001, 0x3017}, {4, 37, 0x1001, 0x500F}, {5, 31, 0x1001, 0x2059},
      {6, 7, 0x6008, 0x8000},  {7, 15, 0x6001, 0x8000}, {8, 25, 0x1001, 0x8050},
      {9, 107, 0x1001, 0x600D}, {14, 107, 0x1001, 0x600D},
  };
  for (const Case& c : cases) {
    auto list = MenuAllowedFunctions(c.menu);
    ASSERT_EQ(list.size(), c.size) << "menu " << c.menu;
    EXPECT_EQ(list.front(), c.first) << "menu " << c.menu;
    EXPECT_EQ(list.back(), c.last) << "menu " << c.menu;
    for (uint16_t code : list) EXPECT_NE(FindMenuFunction(code), nullptr) << std::hex << code;
  }
  EXPECT_STREQ(MenuNameOf(0).default_name, "MAIN MENU           ");
  EXPECT_STREQ(MenuNameOf(14).default_name, "6Custom             ");
  EXPECT_STREQ(MenuNameOf(5).short_name, "HISTORY");
}

// --- compiling: exact bytes ----------------------------------------------------

// Two menus with items, one custom title; the title "GGood-bye" appears in
// menu 0 and menu 3 and is written once.
TEST(MenuCompile, LaysOutRecordsThenStringsInTheOrderMet) {
  // Three records: two for menu 0 at 94 and 106, and one for menu 3 at 118. Strings therefore
  // begin at 94 + 36 = 130.
  MenuSet set;
  set.menus[0].items = {MakeItem("GGood-bye", 0x1001, std::nullopt, 16, 0x00000001),
                        MakeItem("XExit to door", 0x1007, std::string("\x03" "DOOR.BAT"), 208,
                                 0x80000000)};
  set.menus[0].items[1].spare = 0xA5;
  set.menus[1].custom_title = "Settings";
  set.menus[3].items = {MakeItem("GGood-bye", 0x1001)};
  int saved = 0;
  std::string bytes = Compile(set, &saved);

  const uint16_t strings = 94 + 3 * 12;  // 130
  // Each menu's first offset is where its records would start: 118 for menus 1 to 3, and 130 after
  // all three records. Menu 1's title field holds a placeholder until its offset is known.
  std::string expected = Header(6, 3,
                                {{94, 2, 0xFFFF},
                                 {118, 0, strings},
                                 {118, 0, 0xFFFF},
                                 {118, 1, 0xFFFF},
                                 {130, 0, 0xFFFF}, {130, 0, 0xFFFF}, {130, 0, 0xFFFF},
                                 {130, 0, 0xFFFF}, {130, 0, 0xFFFF}, {130, 0, 0xFFFF},
                                 {130, 0, 0xFFFF}, {130, 0, 0xFFFF}, {130, 0, 0xFFFF},
                                 {130, 0, 0xFFFF}, {130, 0, 0xFFFF}});
  // Strings: menu 0's item titles and command first, then menu 1's title.
  const uint16_t good_bye = strings, exit_title = good_bye + 10, door = exit_title + 14,
                 settings = door + 10;
  // GGood-bye with its NUL is 10 bytes, so the exit title is at 140. XExit to door is 14 bytes,
  // putting the command at 154. The command is 10 bytes, putting Settings at 164. Menu 3's item
  // points back at 130.
  expected += Item(16, 0, 1, good_bye, 0x1001, 0);
  expected += Item(208, 0xA5, 0x80000000, exit_title, 0x1007, door);
  expected += Item(80, 0, 0, good_bye, 0x1001, 0);
  expected += Z("GGood-bye") + Z("XExit to door") + Z("\x03" "DOOR.BAT") + Z("Settings");
  // Menu 1's custom title comes after menu 0's strings: fix its offset.
  expected.replace(4 + 6 * 1 + 4, 2, U16(settings));
  EXPECT_EQ(bytes, expected);
  // The second GGood-bye was not written: 9 characters plus its NUL.
  EXPECT_EQ(saved, 10);
}

// A set to compile, the bytes the optimizer must report as saved, and the expected size of the
// string space.
struct SharingCase {
  const char* what;
  MenuSet set;
  int saved;          // what the optimizer reports
  size_t string_bytes;  // bytes of the string space
};

std::vector<SharingCase> SharingCases() {
  std::vector<SharingCase> cases;
  {
    // MMail with its NUL is 6 bytes, written once, and the second copy's 6 are saved.
    SharingCase c{"same title in two menus", {}, 6, 6};
    c.set.menus[0].items = {MakeItem("MMail", 0x10F4)};
    c.set.menus[9].items = {MakeItem("MMail", 0x10F4)};
    cases.push_back(c);
  }
  {
    // Comparison is exact, so Mmail is a different string and both are written.
    SharingCase c{"titles differing in case", {}, 0, 12};
    c.set.menus[0].items = {MakeItem("MMail", 0x10F4)};
    c.set.menus[9].items = {MakeItem("Mmail", 0x10F4)};
    cases.push_back(c);
  }
  {
    // Three titles, two commands (the types differ) and one shared.
    SharingCase c{"two Outside! items, same type and command", {}, 8, 3 * 6 + 2 * 8};
    c.set.menus[0].items = {MakeItem("DDoor", 0x1007, std::string("\x04" "CMD /C"))};
    c.set.menus[0].items.push_back(MakeItem("EDoor", 0x1007, std::string("\x04" "CMD /C")));
    c.set.menus[0].items.push_back(MakeItem("FDoor", 0x1007, std::string("\x03" "CMD /C")));
    cases.push_back(c);
  }
  {
    // Each empty name still takes a 1-byte terminator of its own.
    SharingCase c{"empty section names are never shared", {}, 0, 6 + 1 + 6 + 1};
    c.set.menus[8].items = {MakeItem("PPick", 0x7000, std::string()),
                            MakeItem("QPick", 0x7000, std::string())};
    cases.push_back(c);
  }
  {
    // Three 7-byte copies of XTitle: two menu titles and one item title.
    SharingCase c{"menu titles are never shared, not even with item titles", {}, 0, 3 * 7};
    c.set.menus[0].custom_title = "XTitle";
    c.set.menus[1].custom_title = "XTitle";
    c.set.menus[1].items = {MakeItem("XTitle", 0x1001)};
    cases.push_back(c);
  }
  {
    // VNEWS as title and as command gives two 6-byte copies.
    SharingCase c{"a title never shares a command string", {}, 0, 2 * 6};
    c.set.menus[0].items = {MakeItem("VNEWS", 0x1003, std::string("VNEWS"))};
    cases.push_back(c);
  }
  return cases;
}

TEST(MenuCompile, SharesEqualStringsOfTheSameKindOnly) {
  for (const SharingCase& c : SharingCases()) {
    SCOPED_TRACE(c.what);
    int saved = -1;
    std::string bytes = Compile(c.set, &saved);
    EXPECT_EQ(saved, c.saved);
    // The file is exactly header, records and string space.
    EXPECT_EQ(bytes.size(), 94 + 12 * c.set.TotalItems() + c.string_bytes);
    MenuSet back;
    MenuStatus s = ParseMenuFile(bytes, "X.MNU", &back);
    ASSERT_TRUE(s.ok()) << s.message;
    // Sharing must not change what is read back.
    EXPECT_EQ(back, c.set);
  }
}

TEST(MenuCompile, SharedOffsetsPointAtTheFirstCopy) {
  MenuSet set;
  set.menus[0].items = {MakeItem("MMail", 0x10F4)};
  set.menus[9].items = {MakeItem("AAreas", 0x1008), MakeItem("MMail", 0x10F4)};
  std::string bytes = Compile(set);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data());
  // The title offset sits at byte 6 of a record. Menu 0's only record starts at 94, and strings
  // start at 94 + 3 × 12 = 130.
  const uint16_t first = GetU16(p + 94 + 6);
  EXPECT_EQ(first, 94 + 36);
  // Menu 9's second item, the third record, reuses MMail's offset. AAreas is written next, at 130
  // + 6.
  EXPECT_EQ(GetU16(p + 94 + 24 + 6), first);
  EXPECT_EQ(GetU16(p + 94 + 12 + 6), first + 6);
}

TEST(MenuCompile, NoCustomTitleKeepsFFFFAndABlankTitleIsStored) {
  MenuSet set;
  set.menus[2].custom_title = " ";
  std::string bytes = Compile(set);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data());
  // Menu 0's title field, at 4 + 4 = 8, holds 0xFFFF. Menu 2's field, at 20, points at 94, the
  // first string, since the file has no records.
  EXPECT_EQ(GetU16(p + 4 + 6 * 0 + 4), 0xFFFF);
  EXPECT_EQ(GetU16(p + 4 + 6 * 2 + 4), 94);
  EXPECT_EQ(bytes.substr(94), std::string(" \0", 2));
}

TEST(MenuCompile, RefusesMenusWhoseOffsetsWouldPass64K) {
  MenuSet set;
  // 5500 × 12 = 66000 bytes of records, so offsets past the records no longer fit in 16 bits.
  set.menus[0].items.assign(5500, MakeItem(std::nullopt, 0x1001));  // 94 + 66000 bytes of records
  std::string bytes;
  int saved;
  MenuStatus s = CompileMenuFile(set, &bytes, &saved);
  EXPECT_EQ(s.code, kMenuTooLarge);
  EXPECT_EQ(s.message, "SizeErr: 5500 menu items pass 64K. Menu file unchanged.");

  MenuSet strings;
  strings.menus[0].items.assign(600, MakeItem(std::nullopt, 0x1003));
  // The records take only 94 + 7200 bytes, but 600 commands of 120 letters, the item number and a
  // NUL add over 73000 bytes of strings.
  for (size_t i = 0; i < 600; ++i) strings.menus[0].items[i].command = std::string(120, char('A' + i % 26)) + std::to_string(i);
  s = CompileMenuFile(strings, &bytes, &saved);
  EXPECT_EQ(s.code, kMenuTooLarge);
  EXPECT_NE(s.message.find("(CmdStr) past 64K"), std::string::npos) << s.message;
}

// --- reading ----------------------------------------------------------------

TEST(MenuParse, ReadsItemsStringsAndTheUnusedByte) {
  // Menu 0 has one record at 94, and menu 1 has one at 106 with its title at 118. The strings
  // Menu! (6 bytes) and VNe (4) put the command at 128. Record b's title and command offsets of 0
  // read as absent.
  std::string file = Header(6, 2, {{94, 1, 0xFFFF}, {106, 1, 118}}) +
                     Item(96, 0x5A, 0x04000003, 124, 0x1003, 128) +
                     Item(224, 0, 0xFFFFFFFF, 0, 0x9999, 0) + Z("Menu!") + Z("VNe") +
                     Z("C:\\VORN\\NEWS.VEC");
  MenuSet set;
  MenuStatus s = ParseMenuFile(file, "C:\\MENUS\\VORN.MNU", &set);
  ASSERT_TRUE(s.ok()) << s.message;
  const MenuItemRecord& a = set.menus[0].items.at(0);
  EXPECT_EQ(a.priv, 96);
  EXPECT_EQ(a.spare, 0x5A);
  EXPECT_EQ(a.locks, 0x04000003u);
  EXPECT_EQ(a.function, 0x1003);
  EXPECT_EQ(a.title, "VNe");
  EXPECT_EQ(a.command, "C:\\VORN\\NEWS.VEC");
  const MenuItemRecord& b = set.menus[1].items.at(0);
  EXPECT_FALSE(b.title);
  EXPECT_FALSE(b.command);
  EXPECT_EQ(b.function, 0x9999);
  EXPECT_EQ(set.menus[1].custom_title, "Menu!");
  EXPECT_FALSE(set.menus[0].custom_title);
  // Written back: the same bytes but for the string space's new order.
  MenuSet again;
  // The compiler may order the strings differently, but what is read back must be equal.
  ASSERT_TRUE(ParseMenuFile(Compile(set), "X", &again).ok());
  EXPECT_EQ(again, set);
}

TEST(MenuParse, StringsStopAtTheirTerminatorAt132CharactersOrAtTheEnd) {
  // The first title is 140 L's at 118 with its NUL at 258, so the second title starts at 118 + 141
  // = 259.
  std::string long_text(140, 'L');
  std::string file = Header(6, 2, {{94, 2, 0xFFFF}}) + Item(80, 0, 0, 118, 0x1003, 0) +
                     Item(80, 0, 0, 118 + 141, 0x1001, 0) + long_text + '\0' + "Tail";
  MenuSet set;
  ASSERT_TRUE(ParseMenuFile(file, "X", &set).ok());
  EXPECT_EQ(set.menus[0].items[0].title, std::string(132, 'L'));
  EXPECT_EQ(set.menus[0].items[1].title, "Tail");  // no terminator: the file's end
}

// A damaged file, the status code it must give, and the exact message, which names the path given
// to ParseMenuFile.
struct DamageCase {
  const char* what;
  std::string file;
  MenuStatusCode code;
  const char* message;
};

std::vector<DamageCase> DamageCases() {
  const std::string one_item = Item(80, 0, 0, 106, 0x1001, 0);
  // Offsets in messages are four hex digits: 94 is 005E, and 106, the end of a file with one
  // record, is 006A. Menu 2's first item at 0x0200 lies past a file that holds only its 94-byte
  // header.
  return {
      {"empty file", "", kMenuHeaderError, "ReadErr: Menu Headers: \"C:\\M\\A.MNU\""},
      {"a few bytes", std::string("\x06\x00\x01", 3), kMenuHeaderError,
       "ReadErr: Menu Headers: \"C:\\M\\A.MNU\""},
      {"version 5", Header(5, 0, {}), kMenuVersionError, "VersErr: Expected version 6. Found 5."},
      {"first item beyond the file", Header(6, 1, {{}, {}, {0x0200, 1}}), kMenuItemSeekError,
       "1stItemSeekErr: M=2 I=0 O=0200"},
      {"count runs past the end", Header(6, 3, {{94, 3}}) + Item(80, 0, 0, 0, 0x1001, 0) + "12345",
       kMenuItemReadError, "ItemReadErr: M=0, I=1"},
      {"counts larger than the file", Header(6, 1, {{}, {}, {}, {}, {94, 0xFFFF}}),
       kMenuItemReadError, "ItemReadErr: M=4, I=0"},
      {"menu title beyond the file", Header(6, 0, {{94, 0, 0x1234}}), kMenuTitleSeekError,
       "MenTitSeekErr: M=0 O=1234"},
      {"menu title at the end", Header(6, 0, {{}, {94, 0, 94}}), kMenuTitleReadError,
       "ReadMenTitErr: M=1 O=005E"},
      {"title beyond the file", Header(6, 1, {{94, 1}}) + Item(80, 0, 0, 0x8000, 0x1001, 0),
       kMenuStringSeekError, "SeekTitStrErr: M=0 I=0 O=8000"},
      {"title at the end", Header(6, 1, {{94, 1}}) + Item(80, 0, 0, 106, 0x1001, 0),
       kMenuStringReadError, "ReadTitStrErr: M=0 I=0 O=006A"},
      {"command beyond the file",
       Header(6, 2, {{94, 2}}) + Item(80, 0, 0, 0, 0x1001, 0) + Item(80, 0, 0, 0, 0x1003, 0xFFFE),
       kMenuStringSeekError, "SeekCmdStrErr: M=0 I=1 O=FFFE"},
      {"command at the end", Header(6, 1, {{94, 1}}) + Item(80, 0, 0, 0, 0x1003, 106),
       kMenuStringReadError, "ReadCmddStrErr: M=0 I=0 O=006A"},
  };
}

// The set starts with an item, and every failure must leave it as an empty MenuSet rather than
// partly filled.
TEST(MenuParse, DamagedFilesGiveTheirMessagesAndNothingStays) {
  for (const DamageCase& c : DamageCases()) {
    SCOPED_TRACE(c.what);
    MenuSet set;
    set.menus[0].items.push_back(MakeItem("XOld", 0x1001));
    MenuStatus s = ParseMenuFile(c.file, "C:\\M\\A.MNU", &set);
    EXPECT_EQ(s.code, c.code);
    EXPECT_EQ(s.message, c.message);
    EXPECT_EQ(set, MenuSet{});
  }
}

// Items are read for every menu before any string: an item that cannot be
// read is reported before a string of an earlier menu.
TEST(MenuParse, ItemsOfAllMenusAreCheckedBeforeTheStrings) {
  // Menu 0's item points its title at 0x7000, past the file, but what is reported is the missing
  // second record of menu 1.
  std::string file = Header(6, 2, {{94, 1}, {106, 2}}) + Item(80, 0, 0, 0x7000, 0x1001, 0) +
                     Item(80, 0, 0, 0, 0x1001, 0);
  MenuSet set;
  EXPECT_EQ(ParseMenuFile(file, "X", &set).message, "ItemReadErr: M=1, I=1");
}

// The header's total is not trusted: the file's records are the menus'
// counts, and a save writes their sum.
TEST(MenuParse, AWrongTotalIsMendedByTheNextSave) {
  // The total says 7, while menu 0 counts one record, which is all the file holds.
  std::string file = Header(6, 7, {{94, 1}}) + Item(80, 0, 0, 0, 0x1001, 0);
  MenuSet set;
  ASSERT_TRUE(ParseMenuFile(file, "X", &set).ok());
  EXPECT_EQ(set.TotalItems(), 1u);
  std::string bytes = Compile(set);
  // Bytes 2 and 3 hold the total.
  EXPECT_EQ(GetU16(reinterpret_cast<const uint8_t*>(bytes.data()) + 2), 1);
}

// --- round trip ---------------------------------------------------------------

std::string RandomText(std::mt19937& rng, size_t max_len, bool allow_empty) {
  // sizeof counts the array's terminating NUL, so the upper bound sizeof - 2 picks only real
  // characters.
  static const char alphabet[] = "ABCMmx -./\\!\x01\x03\xB3";
  std::uniform_int_distribution<size_t> len(allow_empty ? 0 : 1, max_len);
  std::uniform_int_distribution<size_t> pick(0, sizeof alphabet - 2);
  std::string s(len(rng), ' ');
  for (char& c : s) c = alphabet[pick(rng)];
  return s;
}

MenuSet RandomMenus(std::mt19937& rng) {
  MenuSet set;
  // coin gives 0 to 3, so each choice made on coin == 0 happens about a quarter of the time.
  std::uniform_int_distribution<int> items(0, 12), coin(0, 3), byte(0, 255);
  std::vector<std::string> pool;  // repeated texts, so that sharing happens
  for (int i = 0; i < 6; ++i) pool.push_back(RandomText(rng, 12, true));
  // A quarter of the texts come from the pool, so equal strings appear and the compiler's sharing
  // is exercised.
  auto text = [&](size_t max_len) {
    return coin(rng) == 0 ? pool[size_t(coin(rng))] : RandomText(rng, max_len, true);
  };
  auto functions = MenuFunctions();
  for (Menu& menu : set.menus) {
    if (coin(rng) == 0) menu.custom_title = text(26);
    int n = items(rng);
    for (int i = 0; i < n; ++i) {
      MenuItemRecord item;
      item.priv = uint8_t(byte(rng));
      item.spare = uint8_t(byte(rng));
      item.locks = uint32_t(rng());
      // A quarter of the functions are random 16-bit codes, possibly unknown, and these must
      // round-trip too.
      item.function = coin(rng) == 0 ? uint16_t(rng()) : functions[rng() % functions.size()].code;
      // Titles may be up to kMenuStringMax long, and commands up to 40.
      if (coin(rng) != 0) item.title = text(kMenuStringMax);
      if (coin(rng) == 0) item.command = text(40);
      menu.items.push_back(item);
    }
  }
  return set;
}

TEST(MenuRoundTrip, LoadSaveLoadGivesTheSameMenus) {
  // The seed is random on each run and shown with every failure, so a failing round can be
  // repeated.
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  for (int round = 0; round < 300; ++round) {
    MenuSet set = RandomMenus(rng);
    int saved = 0;
    std::string bytes = Compile(set, &saved);
    MenuSet back;
    MenuStatus s = ParseMenuFile(bytes, "R.MNU", &back);
    ASSERT_TRUE(s.ok()) << s.message;
    ASSERT_EQ(back, set) << "round " << round;
    // Compiling what was read gives the very same bytes.
    int saved_again = 0;
    // Recompiling the parsed menus must give the same bytes and the same saved count, so the
    // layout depends only on the menus.
    ASSERT_EQ(Compile(back, &saved_again), bytes);
    EXPECT_EQ(saved_again, saved);
  }
}

}  // namespace
}  // namespace ktal
