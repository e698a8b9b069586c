// The host's user record: 1024 bytes, little-endian, one per caller in the
// user file (and the first 1024 bytes of every task file of Call Status).
//
//   OFFSET SIZE TYPE      FIELD          MEANING
//      0    36  text      Name           logon name; key of the user index
//     36    36  text      City           city or location
//     72    16  text      Password       one word, proper case
//     88    16  text      ModemTel       modem number to call back
//    104    32  text      TrueName       the user's true name
//    136     2  unsigned  Calls          total calls
//    138     1  unsigned  Priv           privilege value (kPrivLevels)
//    139     1  unsigned  HelpLevel      menu help level (kHelpLevels)
//    140     1  bits      Tabs           0x01 send TABs, else expand them
//    141     1  unsigned  Language       language set; 0 is written as 1
//    142     2  unsigned  Nulls          NULs after each line
//    144     2  unsigned  LastMsgArea
//    146     2  bits      ScreenFlags    kScreen* bits; others preserved
//    148     4  bits      Keys           access keys A-Z, 0-5 (bit 0 = A)
//    152     4  signed    LastCall       time stamp; 0 none, < 0 corrupt
//    156     2  signed    DayMins        minutes used on the last day
//    158     2  bits      UserFlags      0x0002 KILL; bits 8-15 group tags A-H
//    160     4  signed    UpKB
//    164     4  signed    DownKB
//    168     2  signed    DayKB          KB downloaded on the last day
//    170     2  unsigned  LastFileArea
//    172     1  unsigned  Width          columns - 2
//    173     1  unsigned  Height         lines - 2
//    174     2  unsigned  NetCredit      cents
//    176     2  unsigned  NetDebit       cents
//    178     8  text      SpclWelcFile   root name of a special welcome file
//    186     5  unsigned  AnnCounts      announcement counters 1-5, 0-99 each
//    191     1  bits      ExpFlags       kExpBy*, kDemoteOnExp, kAxeOnExp
//    192     4  signed    ExpDate        day stamp (days since 1970 x 86400)
//    196     4  signed    MinsCredit
//    200     4  signed    MinsDebit
//    204    16  text      Section
//    220    16  text      Remarks
//    236     4  signed    FirstCall      time stamp
//    240    10  -         (host's, preserved)
//    250     1  bits      MenuFlags      0x01 HotKey 0x02 Return 0x04 Graph
//                                        0x08 !ascii 0x10 +timePrompt
//    251     1  bits      ChatFlags      0x40 BlockChat; others preserved
//    252     4  -         (host's, preserved)
//    256    32  text      Address
//    288    64  text      Answers
//    352    32  -         (host's, preserved)
//    384     1  unsigned  BirthMonth
//    385     1  unsigned  BirthDay
//    386     2  unsigned  BirthYear      four digits
//    388   251  -         (host's, preserved)
//    639     1  char      Protocol       letter A-Z, 0 none (kProtocols)
//    640    16  text      MailMacro
//    656    16  text      FileMacro
//    672    16  text      DefMacro
//    688    80  text      Notes          kept, never shown
//    768     4  bytes     Signature      "VORN", set on every write
//    772   252  -         (host's, preserved)
//
// Text fields: shorter values end in a NUL (the rest is written as NULs); a
// value that fills the field has no terminator.
//
// A UserRecord is the 1024 bytes themselves; fields are read and written in
// place through bytes.h, so bytes no accessor touches survive unchanged.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ktal {

inline constexpr size_t kUserRecordSize = 1024;

// One field of the record: where it starts and how many bytes it takes.
struct UserField {
  uint16_t offset;
  uint16_t size;
};

namespace uf {
inline constexpr UserField kName{0, 36};
inline constexpr UserField kCity{36, 36};
inline constexpr UserField kPassword{72, 16};
inline constexpr UserField kModemTel{88, 16};
inline constexpr UserField kTrueName{104, 32};
inline constexpr UserField kCalls{136, 2};
inline constexpr UserField kPriv{138, 1};
inline constexpr UserField kHelpLevel{139, 1};
inline constexpr UserField kTabs{140, 1};
inline constexpr UserField kLanguage{141, 1};
inline constexpr UserField kNulls{142, 2};
inline constexpr UserField kLastMsgArea{144, 2};
inline constexpr UserField kScreenFlags{146, 2};
inline constexpr UserField kKeys{148, 4};
inline constexpr UserField kLastCall{152, 4};
inline constexpr UserField kDayMins{156, 2};
inline constexpr UserField kUserFlags{158, 2};
inline constexpr UserField kUpKB{160, 4};
inline constexpr UserField kDownKB{164, 4};
inline constexpr UserField kDayKB{168, 2};
inline constexpr UserField kLastFileArea{170, 2};
inline constexpr UserField kWidth{172, 1};
inline constexpr UserField kHeight{173, 1};
inline constexpr UserField kNetCredit{174, 2};
inline constexpr UserField kNetDebit{176, 2};
inline constexpr UserField kSpclWelcFile{178, 8};
inline constexpr UserField kAnnCounts{186, 5};
inline constexpr UserField kExpFlags{191, 1};
inline constexpr UserField kExpDate{192, 4};
inline constexpr UserField kMinsCredit{196, 4};
inline constexpr UserField kMinsDebit{200, 4};
inline constexpr UserField kSection{204, 16};
inline constexpr UserField kRemarks{220, 16};
inline constexpr UserField kFirstCall{236, 4};
inline constexpr UserField kMenuFlags{250, 1};
inline constexpr UserField kChatFlags{251, 1};
inline constexpr UserField kAddress{256, 32};
inline constexpr UserField kAnswers{288, 64};
inline constexpr UserField kBirthMonth{384, 1};
inline constexpr UserField kBirthDay{385, 1};
inline constexpr UserField kBirthYear{386, 2};
inline constexpr UserField kProtocol{639, 1};
inline constexpr UserField kMailMacro{640, 16};
inline constexpr UserField kFileMacro{656, 16};
inline constexpr UserField kDefMacro{672, 16};
inline constexpr UserField kNotes{688, 80};
inline constexpr UserField kSignature{768, 4};
}  // namespace uf

// ScreenFlags bits (others are the host's and preserved).
inline constexpr uint16_t kScreenAsciiGraphics = 0x0004;
inline constexpr uint16_t kScreenLineEditor = 0x0008;
inline constexpr uint16_t kScreenPause = 0x0010;
inline constexpr uint16_t kScreenAnsi = 0x0020;
inline constexpr uint16_t kScreenNoConfigAsk = 0x0040;
inline constexpr uint16_t kScreenFormFeeds = 0x0080;
inline constexpr uint16_t kScreenAvatar = 0x0100;
inline constexpr uint16_t kScreenSpeech = 0x0200;
inline constexpr uint16_t kScreenHideName = 0x1000;
inline constexpr uint16_t kScreenHideTime = 0x2000;
inline constexpr uint16_t kScreenHideCity = 0x4000;
// UserFlags bits.
inline constexpr uint16_t kUserKill = 0x0002;
inline constexpr uint16_t kUserGroupTags = 0xFF00;  // bit 8 = tag A ... bit 15 = tag H
// ExpFlags bits.
inline constexpr uint8_t kExpByDate = 0x01;
inline constexpr uint8_t kExpByMins = 0x02;
inline constexpr uint8_t kDemoteOnExp = 0x10;
inline constexpr uint8_t kAxeOnExp = 0x20;
// MenuFlags and ChatFlags bits.
inline constexpr uint8_t kMenuHotKey = 0x01;
inline constexpr uint8_t kMenuReturn = 0x02;
inline constexpr uint8_t kMenuGraph = 0x04;
inline constexpr uint8_t kMenuBangAscii = 0x08;
inline constexpr uint8_t kMenuTimePrompt = 0x10;
inline constexpr uint8_t kChatBlock = 0x40;
inline constexpr uint8_t kTabsSend = 0x01;

inline constexpr char kUserSignature[4] = {'V', 'O', 'R', 'N'};

struct UserRecord {
  std::array<uint8_t, kUserRecordSize> bytes{};

  // A record from 1024 bytes (a task file starts with one).
  static UserRecord FromBytes(const uint8_t* data);

  // Text of a text field: up to its first NUL, or the whole field.
  std::string Text(UserField field) const;
  // Stores `value` cut to the field width, NULs after it.
  void SetText(UserField field, std::string_view value);

  // Unsigned and signed numbers of a 1-, 2- or 4-byte field.
  uint32_t Unsigned(UserField field) const;
  int32_t Signed(UserField field) const;
  // Stores the low bytes of `value` in the field.
  void SetNumber(UserField field, uint32_t value);

  // Shorthands for the fields almost every user of the record reads.
  std::string Name() const { return Text(uf::kName); }
  uint8_t Priv() const { return bytes[uf::kPriv.offset]; }
  uint16_t ScreenFlags() const { return static_cast<uint16_t>(Unsigned(uf::kScreenFlags)); }
  uint16_t UserFlags() const { return static_cast<uint16_t>(Unsigned(uf::kUserFlags)); }
  uint32_t Keys() const { return Unsigned(uf::kKeys); }
  int32_t LastCall() const { return Signed(uf::kLastCall); }
  int32_t FirstCall() const { return Signed(uf::kFirstCall); }
  int32_t ExpDate() const { return Signed(uf::kExpDate); }
  uint8_t ExpFlags() const { return bytes[uf::kExpFlags.offset]; }
  uint8_t AnnCount(int i) const { return bytes[uf::kAnnCounts.offset + i]; }  // i 0-4

  // Bits of a 1- or 2-byte flag field.
  bool HasBits(UserField field, uint32_t bits) const { return (Unsigned(field) & bits) == bits; }
  void FlipBits(UserField field, uint32_t bits) { SetNumber(field, Unsigned(field) ^ bits); }
  void SetBits(UserField field, uint32_t bits, bool on);

  // What every write stores: "VORN" in Signature, Language 1 for 0.
  void PrepareForWrite();

  bool operator==(const UserRecord&) const = default;
};
static_assert(sizeof(UserRecord) == kUserRecordSize);

// The record the editor's Z command and Append start from: all zero, help
// level Novice, ASCII graphics, line editor and pause, privilege Disgrace,
// last message and file areas 1, 80 x 24 screen.
UserRecord ZapDefaults();
// The first record of a newly created user file: "Sysop", "Home Sweet Home",
// password "Wobble", language 1, Novice, privilege Sysop, keys A-P, 80 x 24.
// Its Signature stays zero.
UserRecord FirstSysopRecord();

// ---- The privilege table -------------------------------------------------

struct PrivLevel {
  char letter;
  const char* name;
  uint8_t value;
};
inline constexpr std::array<PrivLevel, 12> kPrivLevels{{
    {'T', "Twit", 16},      {'D', "Disgrace", 48}, {'L', "Limited", 64},
    {'N', "Normal", 80},    {'W', "Worthy", 96},   {'P', "Privil", 112},
    {'F', "Favored", 128},  {'E', "Extra", 144},   {'C', "Clerk", 160},
    {'A', "AssSysop", 176}, {'S', "Sysop", 208},   {'H', "Hidden", 224},
}};
// The letters in table order.
inline constexpr char kPrivLetters[] = "TDLNWPFECASH";
// The value PrivValueOfLetter gives for a letter that is no level.
inline constexpr int kNoPrivValue = 157;

// Table index of a privilege value, -1 when the value is no level.
int PrivIndex(int value);
// The level's letter, '?' when the value is no level.
char PrivLetter(int value);
// The level's name, "????" when the value is no level.
const char* PrivName(int value);
// The value of the level with this letter (exact match), kNoPrivValue else.
int PrivValueOfLetter(char letter);
// The value of the level at `index`, 16 (Twit) for an index outside 0-11.
int PrivValueOfIndex(int index);

// ---- The help level table --------------------------------------------------

struct HelpLevel {
  const char* name;
  uint8_t value;
};
inline constexpr std::array<HelpLevel, 5> kHelpLevels{{
    {"HiTech", 0}, {"Expert", 2}, {"Regular", 4}, {"Novice", 6}, {"FTB", 255}}};
// The level's name, "BadHlp" when the value is no level.
const char* HelpLevelName(int value);

// ---- The protocol table ----------------------------------------------------

// The name of the protocol whose letter is `value` ('A'-'Z'): "Zmodem" for
// 'Z', "C" for 'C' (unnamed letters are named by themselves); "NoDef" for
// any other value (0 = no default protocol).
std::string ProtocolName(int value);

// ---- Derived values ----------------------------------------------------------

// The eight group tags: the letter of each set tag, '-' for a clear one.
std::string GroupTagText(uint16_t user_flags);

}  // namespace ktal
