// Node records of the V7 nodelist database (nodex.dat) and the two index keys
// built from them.
//
// A record in nodex.dat is a 22-byte fixed part followed by three variable
// parts. All numbers are little-endian, encoded byte by byte.
//   OFFSET SIZE DESCRIPTION
//        0    2 zone            i16
//        2    2 net             i16
//        4    2 node            i16
//        6    2 hub_node        i16  node number of this node's hub; for a point
//                                    record, the point number
//        8    2 call_cost       u16  cost per minute charged by the telephone
//                                    company, in hundredths (0.00 .. 655.35)
//       10    2 user_cost       u16  cost per minute charged to the user, hundredths
//       12    2 node_flags      u16  kNodeHub .. kNodePoint below
//       14    1 modem_type      u8   special modem type code
//       15    1 phone_length    u8   length of the phone text
//       16    1 password_length u8   length of the password text
//       17    1 system_length   u8   length of the system name before packing
//       18    1 sysop_length    u8   length of the operator name before packing
//       19    1 locale_length   u8   length of the locale text before packing
//       20    1 packed_length   u8   bytes of packed text
//       21    1 baud_code       u8   maximum baud rate / 300
//       22    n phone           phone_length bytes, no terminator
//      ...    n password        password_length bytes, no terminator
//      ...    n packed text     packed_length bytes: system name, operator name
//                               and locale joined in that order and packed
//
// Packed text: three characters to a 16-bit word (i1 * 40 + i2) * 40 + i3, the
// index of each character in kPackAlphabet (index 39 is the terminating NUL,
// used to complete a last group of one or two). Text is upper-cased first and
// characters outside the alphabet pack as a space, so names come back in
// capitals and punctuation other than - and ' comes back as blanks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "nodelist/net_address.h"

namespace ktal {

inline constexpr int kNodeFixedSize = 22;
inline constexpr int kNodeImageSize = 198;
inline constexpr char kPackAlphabet[] = " EANROSTILCHBDMUGPKYWFVJXZQ-'0123456789";
inline constexpr int kPackTerminator = 39;  // index of the NUL after the alphabet

// node_flags bits. Bits 0-4 are "Defined", 5-8 "Rsrvd", 9-15 "User" in the
// editor; the point bit lies in the last group.
enum NodeFlagBits : uint16_t {
  kNodeHub = 0x0001,
  kNodeHost = 0x0002,  // net coordinator
  kNodeRegion = 0x0004,
  kNodeZone = 0x0008,
  kNodeCM = 0x0010,  // continuous mail
  kNodePoint = 0x1000,
};

// The record image: the in-memory form of a node record that every user of
// the database exchanges. The fixed part mirrors the record; the texts are
// NUL-terminated, so each holds at most its size minus one characters. The
// length fields are filled in by NlAppend when the image is written.
struct NodeImage {
  int16_t zone = 0;
  int16_t net = 0;
  int16_t node = 0;
  int16_t hub_node = 0;
  uint16_t call_cost = 0;
  uint16_t user_cost = 0;
  uint16_t node_flags = 0;
  uint8_t modem_type = 0;
  uint8_t phone_length = 0;
  uint8_t password_length = 0;
  uint8_t system_length = 0;
  uint8_t sysop_length = 0;
  uint8_t locale_length = 0;
  uint8_t packed_length = 0;
  uint8_t baud_code = 0;
  char phone[40] = {};
  char password[16] = {};
  char system[40] = {};
  char sysop[40] = {};
  char locale[40] = {};

  bool IsPoint() const { return (node_flags & kNodePoint) != 0; }
  // The record's address; a point record keeps its point number in hub_node.
  NetAddress Address() const;
};
static_assert(sizeof(NodeImage) == kNodeImageSize, "the record image is 198 bytes");

// Copies `text` into a fixed text field, cut to field_size - 1 characters
// and NUL-terminated.
void SetField(char* field, size_t field_size, std::string_view text);
template <size_t N>
void SetField(char (&field)[N], std::string_view text) {
  SetField(field, N, text);
}
// The text of a field: up to its first NUL, at most field_size - 1 characters.
std::string_view FieldText(const char* field, size_t field_size);
template <size_t N>
std::string_view FieldText(const char (&field)[N]) {
  return FieldText(field, N);
}

// The fixed part of a record, read from and written to its 22 bytes.
void EncodeFixedPart(const NodeImage& image, uint8_t* out);
void DecodeFixedPart(const uint8_t* in, NodeImage* image);

// Packs `text` (upper-cased, three characters to two bytes) and returns the
// bytes; an empty text packs to nothing.
std::vector<uint8_t> PackText(std::string_view text);
// Unpacks `count` bytes (count / 2 whole words; a stray last byte is ignored)
// into three characters a word, index 39 giving a NUL character. Returns false
// when a word is 64000 or more: such a word cannot come from packing, so the
// text is damaged; its out-of-range character is given as '?'.
bool UnpackText(const uint8_t* bytes, size_t count, std::string* out);
// The text as it reads back after packing: upper-cased, every character
// outside the alphabet turned into a space.
std::string StoredText(std::string_view text);

// The operator-name key of `name` for a key buffer of n bytes (at most n - 1
// characters): the last word, ", ", then the words before it, so
// "JOHN Q PUBLIC" gives "PUBLIC, JOHN Q". Leading and trailing blanks are
// dropped; a one-word name is its own key; a name with a comma gives an empty
// key. Only the first 63 characters of the name count.
std::string MakeNameKey(std::string_view name, int n);
// The key buffer the database uses for sysop.ndx, when it appends a record
// and when it looks one up (synchronising, deleting) alike: keys of at most 31
// characters, as in the operator indexes other tools write. One length for
// both keeps a long name's record findable.
inline constexpr int kOperatorKeyBuffer = 32;

// The address index key of an address: zone, net and node (6 bytes), and the
// point as well (8 bytes) when `is_point`. Returns the key length.
int AddressKey(const NetAddress& address, bool is_point, uint8_t key[8]);
// The address index key of a record: 8 bytes when its point bit is set.
int AddressKey(const NodeImage& image, uint8_t key[8]);

// Compare functions of the two indexes (the index engine's contract: exactly
// -1, 0 or 1 for key a lower, equal, higher than key b).
// nodex.ndx: keys as 16-bit signed words, compared over the shorter key's
// whole words; when those are equal the shorter key is lower, so a node comes
// directly before its own points.
int NlAddressCompare(const uint8_t* a, int a_length, const uint8_t* b, int b_length);
// sysop.ndx: bytes with A-Z taken as a-z, stopping where both keys hold a NUL;
// the first difference decides by byte value; else the shorter key is lower.
int NlNameCompare(const uint8_t* a, int a_length, const uint8_t* b, int b_length);

}  // namespace ktal
