/*
 * Checks the fixed user record layout and the helpers built on it. A table of expected offsets and
 * sizes is compared with each field descriptor, and the bytes covered are counted so that fields
 * never overlap and the leftover bytes are exactly the preserved ranges. Further cases cover
 * little-endian number access with signed and unsigned reads, and text truncation with zero
 * padding. They also cover the signature and language stamped before a write, the zap and
 * first-sysop defaults, and the lookup tables for privileges, help levels, protocols and group
 * tags.
 */
#include "users/user_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace ktal {
namespace {

// Every field: offset and size as the host's layout fixes them.
struct FieldCase {
  // Used only to label a failing expectation, so a wrong field can be found by name.
  const char* name;
  UserField field;
  // Expected placement in bytes, compared against the descriptor in field; a field covers offset
  // up to offset + size - 1.
  uint16_t offset, size;
};

TEST(UserRecordLayout, FieldsSitWhereTheHostPutsThem) {
  // Listed in offset order; e.g. Name covers 0..35 and City starts right after it at 36.
  const FieldCase cases[] = {
      {"Name", uf::kName, 0, 36},          {"City", uf::kCity, 36, 36},
      {"Password", uf::kPassword, 72, 16}, {"ModemTel", uf::kModemTel, 88, 16},
      {"TrueName", uf::kTrueName, 104, 32}, {"Calls", uf::kCalls, 136, 2},
      {"Priv", uf::kPriv, 138, 1},         {"HelpLevel", uf::kHelpLevel, 139, 1},
      {"Tabs", uf::kTabs, 140, 1},         {"Language", uf::kLanguage, 141, 1},
      {"Nulls", uf::kNulls, 142, 2},       {"LastMsgArea", uf::kLastMsgArea, 144, 2},
      {"ScreenFlags", uf::kScreenFlags, 146, 2}, {"Keys", uf::kKeys, 148, 4},
      {"LastCall", uf::kLastCall, 152, 4}, {"DayMins", uf::kDayMins, 156, 2},
      {"UserFlags", uf::kUserFlags, 158, 2}, {"UpKB", uf::kUpKB, 160, 4},
      {"DownKB", uf::kDownKB, 164, 4},     {"DayKB", uf::kDayKB, 168, 2},
      {"LastFileArea", uf::kLastFileArea, 170, 2}, {"Width", uf::kWidth, 172, 1},
      {"Height", uf::kHeight, 173, 1},     {"NetCredit", uf::kNetCredit, 174, 2},
      {"NetDebit", uf::kNetDebit, 176, 2}, {"SpclWelcFile", uf::kSpclWelcFile, 178, 8},
      {"AnnCounts", uf::kAnnCounts, 186, 5}, {"ExpFlags", uf::kExpFlags, 191, 1},
      {"ExpDate", uf::kExpDate, 192, 4},   {"MinsCredit", uf::kMinsCredit, 196, 4},
      {"MinsDebit", uf::kMinsDebit, 200, 4}, {"Section", uf::kSection, 204, 16},
      {"Remarks", uf::kRemarks, 220, 16},  {"FirstCall", uf::kFirstCall, 236, 4},
      {"MenuFlags", uf::kMenuFlags, 250, 1}, {"ChatFlags", uf::kChatFlags, 251, 1},
      {"Address", uf::kAddress, 256, 32},  {"Answers", uf::kAnswers, 288, 64},
      {"BirthMonth", uf::kBirthMonth, 384, 1}, {"BirthDay", uf::kBirthDay, 385, 1},
      {"BirthYear", uf::kBirthYear, 386, 2}, {"Protocol", uf::kProtocol, 639, 1},
      {"MailMacro", uf::kMailMacro, 640, 16}, {"FileMacro", uf::kFileMacro, 656, 16},
      {"DefMacro", uf::kDefMacro, 672, 16}, {"Notes", uf::kNotes, 688, 80},
      {"Signature", uf::kSignature, 768, 4},
  };
  // Every byte index claimed by some field; insert returning false on a second claim means two
  // fields overlap.
  std::set<int> used;
  for (const FieldCase& c : cases) {
    EXPECT_EQ(c.field.offset, c.offset) << c.name;
    EXPECT_EQ(c.field.size, c.size) << c.name;
    // E.g. Notes at 688 with size 80 covers 688..767, so Signature at 768 must not collide with
    // it.
    for (int i = c.offset; i < c.offset + c.size; ++i) EXPECT_TRUE(used.insert(i).second) << c.name;
  }
  // What is left over is exactly the host's preserved ranges.
  std::set<int> preserved;
  // Half-open ranges: {240, 250} holds 240..249, the gap between FirstCall (236..239) and
  // MenuFlags at 250.
  for (auto [from, to] : {std::pair{240, 250}, {252, 256}, {352, 384}, {388, 639}, {772, 1024}})
    for (int i = from; i < to; ++i) preserved.insert(i);
  // Each count is 0 or 1, so inequality means every byte of the 1024 lies in exactly one set: none
  // is left unaccounted and none is both a field and preserved.
  for (int i = 0; i < 1024; ++i) EXPECT_NE(used.count(i), preserved.count(i)) << "byte " << i;
}

TEST(UserRecordFields, NumbersAreLittleEndian) {
  UserRecord r;
  // 0x04030201 puts its low byte 0x01 at 148 and its high byte 0x04 at 151, the little-endian
  // order.
  r.SetNumber(uf::kKeys, 0x04030201);
  r.SetNumber(uf::kCalls, 0xBEEF);
  // Priv is a single byte, so 208 fits and reads back unchanged.
  r.SetNumber(uf::kPriv, 208);
  EXPECT_EQ(r.bytes[148], 0x01);
  EXPECT_EQ(r.bytes[151], 0x04);
  EXPECT_EQ(r.bytes[136], 0xEF);
  EXPECT_EQ(r.bytes[137], 0xBE);
  EXPECT_EQ(r.Priv(), 208);
  // A negative value is passed through its unsigned bit pattern; LastCall reads the four bytes
  // back as signed, giving -5.
  r.SetNumber(uf::kLastCall, static_cast<uint32_t>(-5));
  EXPECT_EQ(r.LastCall(), -5);
  // The same two bytes 0xFFFF read as -1 through Signed and as 65535 through Unsigned.
  r.SetNumber(uf::kDayKB, 0xFFFF);
  EXPECT_EQ(r.Signed(uf::kDayKB), -1);
  EXPECT_EQ(r.Unsigned(uf::kDayKB), 0xFFFFu);
}

TEST(UserRecordFields, TextFillingTheFieldHasNoTerminator) {
  UserRecord r;
  // Filling with 'x' makes any byte written beyond a field visible.
  std::memset(r.bytes.data(), 'x', r.bytes.size());
  const std::string full(36, 'N');
  // 44 characters into a 36-byte field: the first 36 are kept with no room for a terminator and
  // the rest are dropped.
  r.SetText(uf::kName, full + "overflow");
  EXPECT_EQ(r.Name(), full);
  // Byte 36 is the first byte of City, so it still holds 'x' if Name stayed in bounds.
  EXPECT_EQ(r.bytes[36], 'x');  // City untouched
  r.SetText(uf::kCity, "Oslo");
  EXPECT_EQ(r.Text(uf::kCity), "Oslo");
  // "Oslo" fills 36..39 and the rest of City, 40..71, is zeroed rather than keeping the 'x' fill.
  for (int i = 36 + 4; i < 72; ++i) EXPECT_EQ(r.bytes[i], 0) << i;
}

TEST(UserRecordFields, WritePreparationSetsSignatureAndLanguage) {
  UserRecord r;
  // A fresh record gets the four signature bytes at 768 and language 1 at 141.
  r.PrepareForWrite();
  EXPECT_EQ(std::memcmp(r.bytes.data() + 768, "VORN", 4), 0);
  EXPECT_EQ(r.bytes[141], 1);
  // A language already set, here 7, is left as it is by a second preparation.
  r.bytes[141] = 7;
  r.PrepareForWrite();
  EXPECT_EQ(r.bytes[141], 7);
}

TEST(UserRecordDefaults, ZapAndFirstSysop) {
  UserRecord zap = ZapDefaults();
  EXPECT_EQ(zap.bytes[139], 6);
  // ScreenFlags is two bytes, 0x001C, so only its low byte is nonzero.
  EXPECT_EQ(zap.ScreenFlags(), 0x001C);
  EXPECT_EQ(zap.Priv(), 48);
  EXPECT_EQ(zap.Unsigned(uf::kLastMsgArea), 1u);
  EXPECT_EQ(zap.Unsigned(uf::kLastFileArea), 1u);
  EXPECT_EQ(zap.bytes[172], 78);
  EXPECT_EQ(zap.bytes[173], 22);
  // Counting nonzero bytes proves nothing else is set: help, priv, width and height give one byte
  // each, ScreenFlags 0x001C gives one, and each area value 1 gives one low byte, 7 in all.
  int nonzero = 0;
  for (uint8_t b : zap.bytes) nonzero += b != 0;
  EXPECT_EQ(nonzero, 7);  // help, flags, priv, two areas, width, height

  UserRecord sysop = FirstSysopRecord();
  EXPECT_EQ(sysop.Name(), "Sysop");
  EXPECT_EQ(sysop.Text(uf::kCity), "Home Sweet Home");
  EXPECT_EQ(sysop.Text(uf::kPassword), "Wobble");
  EXPECT_EQ(sysop.bytes[141], 1);
  EXPECT_EQ(sysop.bytes[139], 6);
  EXPECT_EQ(sysop.Priv(), 208);
  EXPECT_EQ(sysop.Keys(), 0xFFFFu);
  // Signature zero shows the sysop record is built without the write preparation, even though
  // language 1 is set.
  EXPECT_EQ(sysop.Unsigned(uf::kSignature), 0u);
}

TEST(PrivilegeTable, LookupsInBothDirections) {
  const char* names[] = {"Twit",  "Disgrace", "Limited", "Normal",   "Worthy", "Privil",
                         "Favored", "Extra",  "Clerk",   "AssSysop", "Sysop",  "Hidden"};
  // Parallel to names: values[i] is the privilege whose table position is i.
  const int values[] = {16, 48, 64, 80, 96, 112, 128, 144, 160, 176, 208, 224};
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(PrivIndex(values[i]), i);
    EXPECT_STREQ(PrivName(values[i]), names[i]);
    EXPECT_EQ(PrivLetter(values[i]), names[i][0]);
    EXPECT_EQ(PrivLetter(values[i]), kPrivLetters[i]);
    // The first letters T D L N W P F E C A S H are all distinct, so each letter maps back to one
    // value.
    EXPECT_EQ(PrivValueOfLetter(names[i][0]), values[i]);
    EXPECT_EQ(PrivValueOfIndex(i), values[i]);
  }
  // 157 lies between Extra (144) and Clerk (160) but equals neither, so lookups match exact values
  // only.
  EXPECT_EQ(PrivIndex(157), -1);
  EXPECT_EQ(PrivLetter(0), '?');
  EXPECT_STREQ(PrivName(255), "????");
  EXPECT_EQ(PrivValueOfLetter('X'), kNoPrivValue);
  EXPECT_EQ(PrivValueOfLetter('t'), kNoPrivValue);  // exact letters only
  // An index outside 0..11, on either side, falls back to 16, the first entry.
  EXPECT_EQ(PrivValueOfIndex(-1), 16);
  EXPECT_EQ(PrivValueOfIndex(12), 16);
}

TEST(ValueTables, HelpLevelsProtocolsAndTags) {
  EXPECT_STREQ(HelpLevelName(0), "HiTech");
  EXPECT_STREQ(HelpLevelName(6), "Novice");
  // 255 has its own name, while 5, between 0 and 6, has none and gets "BadHlp".
  EXPECT_STREQ(HelpLevelName(255), "FTB");
  EXPECT_STREQ(HelpLevelName(5), "BadHlp");
  EXPECT_EQ(ProtocolName('Z'), "Zmodem");
  EXPECT_EQ(ProtocolName('Y'), "Ymodem/1K");
  // 'C' is named by its own letter; lowercase 'z' and 0 both give "NoDef".
  EXPECT_EQ(ProtocolName('C'), "C");
  EXPECT_EQ(ProtocolName(0), "NoDef");
  EXPECT_EQ(ProtocolName('z'), "NoDef");
  EXPECT_EQ(GroupTagText(0x0002), "--------");
  // One character per bit of the high byte: 0x8100 sets bits 8 and 15, giving A first and H last;
  // 0x0002 touches only the low byte, so all eight are dashes.
  EXPECT_EQ(GroupTagText(0x8100), "A------H");
}

}  // namespace
}  // namespace ktal
