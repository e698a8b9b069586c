// The user index: a B+-tree index file (index/index.h) beside the user file
// by which the host finds a caller's record from the name typed at logon.
//
//   key:  UserIndexKey of the record's Name (0 to 39 bytes, no terminator)
//   data: the record's byte offset in the user file, (n - 1) x 1024
//   compare: UserIndexCompare; no duplicate keys (of two users whose names
//   give equal keys only the first inserted is indexed)
//
// The index is created with 512-byte blocks and the engine's default
// compare, which orders keys the same way.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace ktal {

inline constexpr int kUserKeyMax = 39;
inline constexpr int kUserIndexBlockSize = 512;

// The key of a user name: the last word, ", ", then the words before it
// ("John Q Public" gives "Public, John Q"; "Sysop" gives "Sysop"). Only the
// first 63 characters count; blanks (bytes whose low seven bits are 20h) at
// both ends are dropped; a name with a comma gives the empty key; the key is
// cut to 39 characters.
std::string UserIndexKey(std::string_view name);

// Compares keys with the letters A-Z folded to a-z (other bytes unsigned),
// stopping at a zero byte; when the common part is equal the shorter key is
// lower. -1, 0 or 1.
int UserIndexCompare(const uint8_t* a, int a_length, const uint8_t* b, int b_length);

// The offset a record number's entry carries.
inline int32_t UserOffsetOf(int record_number) { return (record_number - 1) * 1024; }

}  // namespace ktal
