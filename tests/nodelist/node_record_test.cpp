/*
 * Tests the nodelist record helpers. Text is packed three characters to a little-endian 16-bit
 * word, with values below 40*40*40 = 64000. Operator name keys are built as "Last, First" and cut
 * to n - 1 characters. Address keys are 6 bytes for a node and 8 for a point, and are compared
 * word by word. Name keys are compared with A-Z case folding. The 22-byte fixed part is encoded
 * little-endian, and fixed-size text fields are cut and terminated.
 */
#include "nodelist/node_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace ktal {
namespace {

// Writes each byte as two upper-case hex digits followed by a space, then drops the last space, so
// {0x87, 0x0E} gives "87 0E". The 4-byte buffer holds the two digits, the space and snprintf's
// NUL.
std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string out;
  char b[4];
  for (uint8_t v : bytes) {
    std::snprintf(b, sizeof b, "%02X ", v);
    out += b;
  }
  if (!out.empty()) out.pop_back();
  return out;
}

TEST(PackTextTest, TwoLettersMakeOneWordCompletedByTheTerminator) {
  // (2 * 40 + 12) * 40 + 39 = 3719
  EXPECT_EQ(Hex(PackText("AB")), "87 0E");
  std::string text;
  const std::vector<uint8_t> packed = PackText("AB");
  ASSERT_TRUE(UnpackText(packed.data(), packed.size(), &text));
  EXPECT_EQ(text, std::string("AB\0", 3));
}

TEST(PackTextTest, LowerCasePacksAsUpperCase) {
  EXPECT_EQ(PackText("hello"), PackText("HELLO"));
  // Five characters need two words (six slots), so the packing is 4 bytes, and the sixth slot is
  // filled like the third slot of "AB".
  EXPECT_EQ(PackText("hello").size(), 4u);
}

// Zero characters need zero words, so not even a terminator word is written.
TEST(PackTextTest, EmptyTextPacksToNothing) { EXPECT_TRUE(PackText("").empty()); }

TEST(PackTextTest, CharactersOutsideTheAlphabetComeBackAsSpaces) {
  const std::vector<uint8_t> packed = PackText("Hi! You.");
  std::string text;
  ASSERT_TRUE(UnpackText(packed.data(), packed.size(), &text));
  // Eight characters take three words (nine slots), so only the first eight characters are
  // compared; the ninth is the fill slot.
  EXPECT_EQ(text.substr(0, 8), "HI  YOU ");
  // StoredText gives the text as the record would hold it after packing: upper case, with the
  // characters the alphabet lacks turned into spaces.
  EXPECT_EQ(StoredText("Hi! You."), "HI  YOU ");
}

TEST(PackTextTest, EveryAlphabetCharacterRoundTrips) {
  const std::string all = kPackAlphabet;
  const std::vector<uint8_t> packed = PackText(all);
  std::string text;
  ASSERT_TRUE(UnpackText(packed.data(), packed.size(), &text));
  // Comparing against the whole string also shows that no fill NUL follows when the count is a
  // multiple of three.
  EXPECT_EQ(text, all);  // 39 characters: exactly 13 words, no padding
}

TEST(PackTextTest, WordsOf64000AndMoreAreReportedAsDamaged) {
  // Bytes are read low byte first: 0x00,0xFA is 0xFA00 = 64000, one past the largest value three
  // base-40 digits can hold.
  const uint8_t bytes[] = {0x00, 0xFA, 0xFF, 0xFF};  // 64000, 65535
  std::string text;
  // UnpackText returns false, but each bad word still yields three characters, so the text stays 6
  // long and later positions do not shift.
  EXPECT_FALSE(UnpackText(bytes, sizeof bytes, &text));
  ASSERT_EQ(text.size(), 6u);
  EXPECT_EQ(text[0], '?');
  EXPECT_EQ(text[3], '?');
  const uint8_t highest_valid[] = {0xFF, 0xF9};  // 63999 = 39 * 1600 + 39 * 40 + 39
  EXPECT_TRUE(UnpackText(highest_valid, 2, &text));
  EXPECT_EQ(text, std::string(3, '\0'));
}

TEST(PackTextTest, AStrayOddByteIsIgnored) {
  // The first two bytes are the "AB" word from above. The odd third byte cannot form a word and is
  // dropped without making the result false.
  const uint8_t bytes[] = {0x87, 0x0E, 0x55};
  std::string text;
  EXPECT_TRUE(UnpackText(bytes, sizeof bytes, &text));
  EXPECT_EQ(text.size(), 3u);
}

// One MakeNameKey case: the input name, the key buffer size n (the terminator included), and the
// expected key.
struct KeyCase {
  const char* name;
  int n;
  const char* key;
};

class MakeNameKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(MakeNameKeyTest, BuildsTheKey) {
  const KeyCase& c = GetParam();
  EXPECT_EQ(MakeNameKey(c.name, c.n), c.key) << "name: [" << c.name << "] n " << c.n;
}

// Traced cases: the last word moves to the front before a comma, and the case is kept as written.
// A name that already holds a comma, or one with no words, gives "". A single word stays as it is.
// With n = 32 the 41-character key is cut to 31 characters, leaving a trailing space. With n = 4
// "Lee, Ann" becomes "Lee", and with n = 1 nothing fits.
INSTANTIATE_TEST_SUITE_P(
    Names, MakeNameKeyTest,
    ::testing::Values(KeyCase{"  John   Smith  ", 64, "Smith, John"},
                      KeyCase{"JOHN Q PUBLIC", 64, "PUBLIC, JOHN Q"},
                      KeyCase{"Smith, John", 64, ""},
                      KeyCase{"Sysop", 32, "Sysop"},
                      KeyCase{"   ", 32, ""},
                      KeyCase{"", 32, ""},
                      // Cut to n - 1 characters.
                      KeyCase{"Bartholomew Maximilian Featherstonehaugh", 32,
                              "Featherstonehaugh, Bartholomew "},
                      KeyCase{"Bartholomew Maximilian Featherstonehaugh", 64,
                              "Featherstonehaugh, Bartholomew Maximilian"},
                      KeyCase{"Abcdefghijklmnopqrstuvwxyzabcdefghij", 32,
                              "Abcdefghijklmnopqrstuvwxyzabcde"},
                      KeyCase{"Ann Lee", 1, ""},
                      KeyCase{"Ann Lee", 4, "Lee"}));

// The first 63 characters are the 62 A's and a space, so "Zed" is never seen. The single word left
// gives the key of 62 A's, with the trailing space trimmed.
TEST(MakeNameKeyTest, OnlyTheFirst63CharactersCount) {
  const std::string name = std::string(62, 'A') + " Zed";
  EXPECT_EQ(MakeNameKey(name, 200), std::string(62, 'A'));
}

// Zone, net and node are written as little-endian 16-bit words (201 = 0xC9). hub_node is ignored
// until kNodePoint is set. Then it is written as a fourth word and read back by Address() as the
// point number.
TEST(AddressKeyTest, PointRecordsHaveEightBytesAndTheirPointInHubNode) {
  NodeImage node;
  node.zone = 2;
  node.net = 201;
  node.node = 5;
  node.hub_node = 100;
  uint8_t key[8];
  ASSERT_EQ(AddressKey(node, key), 6);
  EXPECT_EQ(Hex({key, key + 6}), "02 00 C9 00 05 00");
  node.node_flags = kNodePoint;
  node.hub_node = 3;
  ASSERT_EQ(AddressKey(node, key), 8);
  EXPECT_EQ(Hex({key, key + 8}), "02 00 C9 00 05 00 03 00");
  EXPECT_EQ(FormatAddr4D(node.Address()), "2:201/5.3");
}

// Builds both keys with an explicit point flag and returns NlAddressCompare's -1, 0 or 1.
int AddrCompare(NetAddress a, bool a_point, NetAddress b, bool b_point) {
  uint8_t ka[8], kb[8];
  const int la = AddressKey(a, a_point, ka);
  const int lb = AddressKey(b, b_point, kb);
  return NlAddressCompare(ka, la, kb, lb);
}

// A node's 6-byte key is a prefix of its points' 8-byte keys, so the shorter key sorts first. The
// node word is compared before the point word, so point 32767 of node 5 still precedes node 6.
TEST(AddressCompareTest, NodeComesBeforeItsPointsWhichComeBeforeTheNextNode) {
  EXPECT_EQ(AddrCompare({2, 201, 5, 0}, false, {2, 201, 5, 1}, true), -1);
  EXPECT_EQ(AddrCompare({2, 201, 5, 1}, true, {2, 201, 5, 0}, false), 1);
  EXPECT_EQ(AddrCompare({2, 201, 5, 32767}, true, {2, 201, 6, 0}, false), -1);
  EXPECT_EQ(AddrCompare({2, 201, 5, 0}, false, {2, 201, 5, 0}, false), 0);
  EXPECT_EQ(AddrCompare({2, 201, 5, 2}, true, {2, 201, 5, 2}, true), 0);
  // Words are signed: a negative net sorts first.
  EXPECT_EQ(AddrCompare({2, -1, 5, 0}, false, {2, 1, 5, 0}, false), -1);
  // Zone decides before net: zone 1 sorts first even with net 32767.
  EXPECT_EQ(AddrCompare({1, 32767, 5, 0}, false, {2, 1, 1, 0}, false), -1);
  EXPECT_EQ(AddrCompare({2, 300, 1, 0}, false, {2, 201, 9, 0}, false), 1);
}

// Passes the views' bytes and lengths as they are, embedded NULs included.
int NameCompare(std::string_view a, std::string_view b) {
  return NlNameCompare(reinterpret_cast<const uint8_t*>(a.data()), static_cast<int>(a.size()),
                       reinterpret_cast<const uint8_t*>(b.data()), static_cast<int>(b.size()));
}

TEST(NameCompareTest, FoldsCaseAndOrdersTheShorterKeyFirst) {
  EXPECT_EQ(NameCompare("smith, john", "SMITH, JOHN"), 0);
  EXPECT_EQ(NameCompare("SMITH", "SMITH, JOHN"), -1);
  EXPECT_EQ(NameCompare("SMITH, JOHN", "SMITH"), 1);
  EXPECT_EQ(NameCompare("ADAMS", "baker"), -1);
  EXPECT_EQ(NameCompare("", ""), 0);
  EXPECT_EQ(NameCompare("", "A"), -1);
  // Not folded beyond A-Z: '[' (0x5B) is above 'Z' but below 'a'.
  EXPECT_EQ(NameCompare("[", "a"), -1);
  // Bytes compare unsigned.
  EXPECT_EQ(NameCompare("\x81", "z"), 1);
  // Both keys end at a NUL: the length decides.
  EXPECT_EQ(NameCompare(std::string_view("AB\0X", 4), std::string_view("AB\0Y", 4)), 0);
  // The NUL cuts the first key to "AB", which is shorter than "ABC", so it sorts first.
  EXPECT_EQ(NameCompare(std::string_view("AB\0", 3), std::string_view("ABC", 3)), -1);
}

// The expected bytes give the layout: zone, net, node, hub_node, call_cost, user_cost and
// node_flags as 16-bit little-endian words (-2 is FE FF), then seven single bytes for modem_type,
// the five text lengths, packed_length and baud_code, 22 in all.
TEST(FixedPartTest, EncodesEveryFieldLittleEndian) {
  NodeImage m;
  m.zone = 2;
  m.net = -2;
  m.node = 0x1234;
  m.hub_node = 7;
  m.call_cost = 65535;
  m.user_cost = 0x0102;
  m.node_flags = kNodeHub | kNodeCM | kNodePoint;
  m.modem_type = 9;
  m.phone_length = 10;
  m.password_length = 11;
  m.system_length = 12;
  m.sysop_length = 13;
  m.locale_length = 14;
  m.packed_length = 15;
  m.baud_code = 32;
  uint8_t bytes[kNodeFixedSize];
  EncodeFixedPart(m, bytes);
  EXPECT_EQ(Hex({bytes, bytes + kNodeFixedSize}),
            "02 00 FE FF 34 12 07 00 FF FF 02 01 11 10 09 0A 0B 0C 0D 0E 0F 20");
  NodeImage back;
  DecodeFixedPart(bytes, &back);
  // Compares the first kNodeFixedSize bytes of the two structs.
  EXPECT_EQ(std::memcmp(&back, &m, kNodeFixedSize), 0);
}

// SetField copies at most sizeof(field) - 1 characters and fills the rest with NULs, so a shorter
// second value leaves none of the first behind.
TEST(FieldTest, SetFieldCutsAndTerminates) {
  char field[5];
  std::memset(field, 'x', sizeof field);
  SetField(field, "abcdefgh");
  EXPECT_STREQ(field, "abcd");
  SetField(field, "ab");
  EXPECT_EQ(std::string(field, 5), std::string("ab\0\0\0", 5));
  char full[3] = {'a', 'b', 'c'};  // not terminated: read at most 2
  // FieldText stops at sizeof - 1 even when no NUL is present.
  EXPECT_EQ(FieldText(full), "ab");
}

}  // namespace
}  // namespace ktal
