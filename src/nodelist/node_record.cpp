/*
 * Converts node records between their in-memory image and the bytes of the nodelist database, and
 * builds and compares the keys of its two indexes. The fixed part is copied field by field at
 * fixed offsets. The texts are packed three characters to two bytes through a reverse lookup table
 * built at compile time from kPackAlphabet, and StoredText shows what packing will keep.
 * MakeNameKey builds the keys that NlNameCompare orders, and AddressKey builds those that
 * NlAddressCompare orders.
 */
#include "nodelist/node_record.h"

#include <array>
#include <cstring>

#include "index/format.h"

namespace ktal {

NetAddress NodeImage::Address() const {
  // For a record without the point bit the point is 0, so a node's address formats as
  // zone:net/node.0.
  return NetAddress{zone, net, node, IsPoint() ? hub_node : int16_t{0}};
}

void SetField(char* field, size_t field_size, std::string_view text) {
  if (field_size == 0) return;
  // Copies at most field_size - 1 bytes and zero-fills the rest of the field. The text is
  // therefore always terminated, and no bytes of an earlier, longer text remain; a size of 0
  // writes nothing.
  const size_t n = text.size() < field_size - 1 ? text.size() : field_size - 1;
  std::memcpy(field, text.data(), n);
  std::memset(field + n, 0, field_size - n);
}

std::string_view FieldText(const char* field, size_t field_size) {
  if (field_size == 0) return {};
  // strnlen stops at field_size - 1, so a field without a NUL still yields at most size - 1
  // characters, and its last byte is never read as text.
  return std::string_view(field, strnlen(field, field_size - 1));
}

// Offsets follow the record layout. The length fields are written as the image holds them and are
// not recomputed from the texts.
void EncodeFixedPart(const NodeImage& m, uint8_t* out) {
  PutI16(out + 0, m.zone);
  PutI16(out + 2, m.net);
  PutI16(out + 4, m.node);
  PutI16(out + 6, m.hub_node);
  PutU16(out + 8, m.call_cost);
  PutU16(out + 10, m.user_cost);
  PutU16(out + 12, m.node_flags);
  out[14] = m.modem_type;
  out[15] = m.phone_length;
  out[16] = m.password_length;
  out[17] = m.system_length;
  out[18] = m.sysop_length;
  out[19] = m.locale_length;
  out[20] = m.packed_length;
  out[21] = m.baud_code;
}

void DecodeFixedPart(const uint8_t* in, NodeImage* m) {
  m->zone = GetI16(in + 0);
  m->net = GetI16(in + 2);
  m->node = GetI16(in + 4);
  m->hub_node = GetI16(in + 6);
  m->call_cost = GetU16(in + 8);
  m->user_cost = GetU16(in + 10);
  m->node_flags = GetU16(in + 12);
  m->modem_type = in[14];
  m->phone_length = in[15];
  m->password_length = in[16];
  m->system_length = in[17];
  m->sysop_length = in[18];
  m->locale_length = in[19];
  m->packed_length = in[20];
  m->baud_code = in[21];
}

namespace {

// Index in the packing alphabet of every byte: lower case as upper case,
// anything outside the alphabet as 0 (a space), NUL as the terminator.
constexpr std::array<uint8_t, 256> MakePackIndex() {
  std::array<uint8_t, 256> index{};
  // The table starts zeroed, so every byte not set here packs as index 0, a space. Each lower-case
  // letter gets its capital's index, and this is what upper-cases packed text.
  for (int i = 0; i < kPackTerminator; ++i) {
    const auto c = static_cast<unsigned char>(kPackAlphabet[i]);
    index[c] = static_cast<uint8_t>(i);
    if (c >= 'A' && c <= 'Z') index[c - 'A' + 'a'] = static_cast<uint8_t>(i);
  }
  // Set after the loop: NUL is not among the alphabet's 39 characters, and it maps to the
  // terminator.
  index[0] = kPackTerminator;
  return index;
}
constexpr std::array<uint8_t, 256> kPackIndex = MakePackIndex();

// The character of an alphabet index; the terminator unpacks as a NUL.
char PackChar(int index) { return index == kPackTerminator ? '\0' : kPackAlphabet[index]; }

}  // namespace

std::vector<uint8_t> PackText(std::string_view text) {
  std::vector<uint8_t> out;
  out.reserve((text.size() + 2) / 3 * 2);
  // Each group of three characters becomes one word, written low byte first; a last group of one
  // or two is filled with the terminator. Example: "AB" gives (2 * 40 + 12) * 40 + 39 = 3719, the
  // bytes 0x87 0x0E. The largest possible word, 63999, still fits in 16 bits.
  for (size_t i = 0; i < text.size(); i += 3) {
    int word = 0;
    for (size_t k = i; k < i + 3; ++k) {
      const int index = k < text.size() ? kPackIndex[static_cast<unsigned char>(text[k])]
                                        : kPackTerminator;
      word = word * 40 + index;
    }
    out.push_back(static_cast<uint8_t>(word));
    out.push_back(static_cast<uint8_t>(word >> 8));
  }
  return out;
}

bool UnpackText(const uint8_t* bytes, size_t count, std::string* out) {
  out->clear();
  out->reserve(count / 2 * 3);
  bool valid = true;
  // Only the first character can be out of range, because the other two come from remainders below
  // 40. A bad word is still decoded, so the text keeps its length. The terminator adds a NUL
  // character inside the string rather than ending it.
  for (size_t i = 0; i + 1 < count; i += 2) {
    const int word = GetU16(bytes + i);
    const int first = word / 1600;
    if (first >= 40) {
      valid = false;
      out->push_back('?');
    } else {
      out->push_back(PackChar(first));
    }
    out->push_back(PackChar(word % 1600 / 40));
    out->push_back(PackChar(word % 40));
  }
  return valid;
}

std::string StoredText(std::string_view text) {
  std::string stored(text);
  for (char& c : stored) {
    // Sends each character through the index and back: "o'neil!" becomes "O'NEIL ", and NUL stays
    // NUL.
    c = PackChar(kPackIndex[static_cast<unsigned char>(c)]);
  }
  return stored;
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string MakeNameKey(std::string_view name, int n) {
  if (n <= 1) return {};
  // The cut to 63 characters comes before trimming, so blanks beyond that point never count.
  const std::string_view trimmed = TrimBlanks(name.substr(0, 63));
  if (trimmed.find(',') != std::string_view::npos) return {};
  std::string key;
  // The last blank or tab splits the name, and the words before it are trimmed again: "JOHN Q
  // PUBLIC" gives "PUBLIC, JOHN Q". The key keeps the case of the name.
  const size_t last_space = trimmed.find_last_of(" \t");
  if (last_space == std::string_view::npos) {
    key = trimmed;
  } else {
    key = trimmed.substr(last_space + 1);
    key += ", ";
    key += TrimBlanks(trimmed.substr(0, last_space));
  }
  // The cut to n - 1 characters comes after the reordering; with kOperatorKeyBuffer that limit is
  // 31.
  if (key.size() > static_cast<size_t>(n - 1)) key.resize(n - 1);
  return key;
}

int AddressKey(const NetAddress& a, bool is_point, uint8_t key[8]) {
  PutI16(key + 0, a.zone);
  PutI16(key + 2, a.net);
  PutI16(key + 4, a.node);
  // Same byte layout as offsets 0 to 5 of the record; the point word is added only for a point
  // key.
  if (!is_point) return 6;
  PutI16(key + 6, a.point);
  return 8;
}

int AddressKey(const NodeImage& image, uint8_t key[8]) {
  return AddressKey(image.Address(), image.IsPoint(), key);
}

int NlAddressCompare(const uint8_t* a, int a_length, const uint8_t* b, int b_length) {
  // The common length is rounded down to whole words: keys of 6 and 8 bytes compare 6 bytes, and
  // when those match the 6-byte node key is lower. Words compare as signed, so a negative part
  // sorts before 0.
  const int common = (a_length < b_length ? a_length : b_length) / 2 * 2;
  for (int i = 0; i < common; i += 2) {
    const int16_t wa = GetI16(a + i);
    const int16_t wb = GetI16(b + i);
    if (wa != wb) return wa < wb ? -1 : 1;
  }
  if (a_length == b_length) return 0;
  return a_length < b_length ? -1 : 1;
}

namespace {
inline uint8_t FoldCase(uint8_t c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }
}  // namespace

int NlNameCompare(const uint8_t* a, int a_length, const uint8_t* b, int b_length) {
  const int common = a_length < b_length ? a_length : b_length;
  for (int i = 0; i < common; ++i) {
    const uint8_t ca = FoldCase(a[i]);
    const uint8_t cb = FoldCase(b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
    // After both keys reach a NUL the remaining bytes are skipped, but unequal lengths still
    // decide below. Because letters fold to lower case, '_' (0x5F) sorts before 'A', which
    // compares as 'a' (0x61).
    if (ca == 0) break;  // both keys end here
  }
  if (a_length == b_length) return 0;
  return a_length < b_length ? -1 : 1;
}

}  // namespace ktal
