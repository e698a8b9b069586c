/*
 * Reads and writes the fields of a user record kept as raw bytes, each field found by its offset
 * and size. Text fields are zero-padded, and numeric fields are read or written as 1, 2 or 4 bytes
 * according to their size. The file also builds the default and first-sysop records. It maps
 * privilege, help-level and protocol values and group flags to display text.
 */
#include "users/user_record.h"

#include <algorithm>
#include <cstring>

#include "base/bytes.h"

namespace ktal {

UserRecord UserRecord::FromBytes(const uint8_t* data) {
  UserRecord record;
  std::memcpy(record.bytes.data(), data, kUserRecordSize);
  return record;
}

std::string UserRecord::Text(UserField field) const {
  const char* start = reinterpret_cast<const char*>(bytes.data() + field.offset);
  // The text ends at the first zero byte, or at the end of the field when the field is full and
  // has no terminator.
  const void* nul = std::memchr(start, 0, field.size);
  const size_t length = nul ? static_cast<const char*>(nul) - start : field.size;
  return std::string(start, length);
}

void UserRecord::SetText(UserField field, std::string_view value) {
  const size_t length = std::min<size_t>(value.size(), field.size);
  uint8_t* start = bytes.data() + field.offset;
  // The whole field is zeroed first, so a shorter value leaves zero padding. A value longer than
  // the field is cut and then carries no terminator.
  std::memset(start, 0, field.size);
  std::memcpy(start, value.data(), length);
}

uint32_t UserRecord::Unsigned(UserField field) const {
  const uint8_t* p = bytes.data() + field.offset;
  switch (field.size) {
    case 1: return GetU8(p);
    case 2: return GetU16(p);
    // Any size other than 1 or 2 is read as four bytes.
    default: return GetU32(p);
  }
}

int32_t UserRecord::Signed(UserField field) const {
  const uint8_t* p = bytes.data() + field.offset;
  switch (field.size) {
    // A single byte is sign-extended, so 0xFF reads as -1.
    case 1: return static_cast<int8_t>(GetU8(p));
    case 2: return GetI16(p);
    default: return GetI32(p);
  }
}

void UserRecord::SetNumber(UserField field, uint32_t value) {
  uint8_t* p = bytes.data() + field.offset;
  switch (field.size) {
    case 1: PutU8(p, static_cast<uint8_t>(value)); break;
    case 2: PutU16(p, static_cast<uint16_t>(value)); break;
    default: PutU32(p, value); break;
  }
}

void UserRecord::SetBits(UserField field, uint32_t bits, bool on) {
  const uint32_t value = Unsigned(field);
  // A read-modify-write of the field: a value of 0x05 with bits 0x04 turned off becomes 0x01.
  SetNumber(field, on ? (value | bits) : (value & ~bits));
}

void UserRecord::PrepareForWrite() {
  std::memcpy(bytes.data() + uf::kSignature.offset, kUserSignature, sizeof kUserSignature);
  // A language byte of zero is replaced by 1 before the record is written.
  if (bytes[uf::kLanguage.offset] == 0) bytes[uf::kLanguage.offset] = 1;
}

UserRecord ZapDefaults() {
  UserRecord record;
  record.SetNumber(uf::kHelpLevel, 6);
  record.SetNumber(uf::kScreenFlags, kScreenAsciiGraphics | kScreenLineEditor | kScreenPause);
  record.SetNumber(uf::kPriv, 48);
  record.SetNumber(uf::kLastMsgArea, 1);
  record.SetNumber(uf::kLastFileArea, 1);
  record.SetNumber(uf::kWidth, 78);
  record.SetNumber(uf::kHeight, 22);
  return record;
}

UserRecord FirstSysopRecord() {
  UserRecord record;
  record.SetText(uf::kName, "Sysop");
  record.SetText(uf::kCity, "Home Sweet Home");
  record.SetText(uf::kPassword, "Wobble");
  record.SetNumber(uf::kLanguage, 1);
  record.SetNumber(uf::kHelpLevel, 6);
  record.SetNumber(uf::kPriv, 208);
  record.SetNumber(uf::kKeys, 0xFFFF);
  record.SetNumber(uf::kWidth, 78);
  record.SetNumber(uf::kHeight, 22);
  return record;
}

int PrivIndex(int value) {
  for (size_t i = 0; i < kPrivLevels.size(); ++i)
    if (kPrivLevels[i].value == value) return static_cast<int>(i);
  return -1;
}

char PrivLetter(int value) {
  const int i = PrivIndex(value);
  return i < 0 ? '?' : kPrivLevels[i].letter;
}

const char* PrivName(int value) {
  const int i = PrivIndex(value);
  return i < 0 ? "????" : kPrivLevels[i].name;
}

int PrivValueOfLetter(char letter) {
  for (const PrivLevel& level : kPrivLevels)
    if (level.letter == letter) return level.value;
  return kNoPrivValue;
}

int PrivValueOfIndex(int index) {
  // An index outside the table falls back to the first level's value rather than failing.
  if (index < 0 || index >= static_cast<int>(kPrivLevels.size())) return kPrivLevels[0].value;
  return kPrivLevels[index].value;
}

const char* HelpLevelName(int value) {
  for (const HelpLevel& level : kHelpLevels)
    if (level.value == value) return level.name;
  return "BadHlp";
}

std::string ProtocolName(int value) {
  // Only A to Z can name a protocol. A letter without a name below is shown as itself, so 'G'
  // gives "G".
  if (value < 'A' || value > 'Z') return "NoDef";
  switch (value) {
    case 'A': return "Ascii";
    case 'B': return "Bimodem";
    case 'K': return "Kermit";
    case 'M': return "Modem7";
    case 'P': return "Puma";
    case 'S': return "Sealink";
    case 'X': return "Xmodem";
    case 'Y': return "Ymodem/1K";
    case 'Z': return "Zmodem";
    default: return std::string(1, static_cast<char>(value));
  }
}

std::string GroupTagText(uint16_t user_flags) {
  std::string text(8, '-');
  // Bits 8 to 15 of the flags show as the letters A to H in their positions, so 0x0300 gives
  // "AB------".
  for (int i = 0; i < 8; ++i)
    if (user_flags & (0x100 << i)) text[i] = static_cast<char>('A' + i);
  return text;
}

}  // namespace ktal
