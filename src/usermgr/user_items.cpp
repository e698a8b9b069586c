/*
 * Lays out the two pages of the user-manager item screen as tables of position, kind, width, code,
 * help and record field, and turns each item of a record into the text drawn at its place.
 * ShowItem picks that text by item kind and, for routine items, by code; the editors in ItemEditor
 * dispatch on the same codes, and PageItems and FindItem let both reach the tables. The date
 * helpers convert between record stamps and the YY-MM-DD HH:MM:SS and YYMMDD entries, rolling
 * out-of-range parts over. The money and minutes helpers apply set, add and subtract entries, and
 * NameCrc gives the checksum shown beside the name.
 */
#include "usermgr/user_items.h"

#include <array>
#include <cctype>
#include <climits>
#include <cstring>

#include "base/ascii.h"
#include "base/util_text.h"

namespace ktal {

namespace {

// Routine items read no single field, so they carry this empty one.
constexpr UserField kNoField{0, 0};
// Day stamps and wall-clock seconds are counted as if local time were UTC.
const TimeZone kUtc{"UTC", 0, ""};

// Shorthands for the table rows.
constexpr UserItem Text(int row, int col, int width, const char* code, const char* help,
                        UserField field, bool none_if_empty = true) {
  // Text items show "(none)" when empty unless none_if_empty is false; numbers and routines never
  // do.
  return {row, col, ItemKind::kText, width, code, help, field, none_if_empty};
}
constexpr UserItem Number(ItemKind kind, int row, int col, int width, const char* code,
                          const char* help, UserField field) {
  return {row, col, kind, width, code, help, field, false};
}
constexpr UserItem Routine(int row, int col, int width, const char* code, const char* help = "") {
  return {row, col, ItemKind::kRoutine, width, code, help, kNoField, false};
}

// The 22 items on rows 2-9 that both pages share; they come first in each table.
#define KTAL_COMMON_ITEMS                                                                       \
  Routine(2, 8, 5, "K#"), Routine(2, 20, 8, "T#"), Routine(2, 62, 5, "**UPD"),                 \
      Routine(2, 52, 3, "**CWF"), Routine(2, 34, 10, "**VIEW"), Routine(3, 34, 8, "**CRC"),     \
      Routine(3, 57, 16, "UK"), Text(4, 11, 36, "UN", "Name (Logon ID)", uf::kName),             \
      Text(5, 11, 32, "UA", "User Address", uf::kAddress),                                      \
      Text(5, 57, 16, "UO", "User modem tel# to call back", uf::kModemTel),                     \
      Text(6, 11, 36, "UC", "City or Location", uf::kCity), Routine(6, 57, 16, "UW", "Password"), \
      Number(ItemKind::kU16, 7, 11, 4, "UB", "Birthday year", uf::kBirthYear),                   \
      Number(ItemKind::kU8, 7, 18, 2, "UM", "Birthday month 1-12", uf::kBirthMonth),             \
      Number(ItemKind::kU8, 7, 23, 2, "UD", "Birthday day 1-31", uf::kBirthDay),                 \
      Routine(7, 57, 8, "US", "Custom VEC welcome to show at logon"),                            \
      Routine(7, 73, 2, "UL", "Language Set"),                                                  \
      Text(8, 11, 32, "UT", "User's true name", uf::kTrueName),                                 \
      Text(8, 57, 16, "UR", "User Remarks/Likes/Etc", uf::kRemarks), Routine(9, 11, 10, "UP"),  \
      Routine(9, 34, 12, "UU",                                                                  \
              "User List Fields:  +)All -)None   Toggle: N)ame C)ity T)ime   CR=End"),           \
      Text(9, 57, 16, "UE", "User Section Fields:", uf::kSection)

constexpr UserItem kPage1[] = {
    KTAL_COMMON_ITEMS,
    Text(10, 12, 64, "UY", "My Answers", uf::kAnswers, false),
    Routine(11, 34, 3, "DS"),
    Routine(12, 34, 3, "DA"),
    Routine(12, 69, 3, "DH"),
    Routine(13, 34, 7, "DM"),
    Routine(13, 69, 3, "DR"),
    Routine(14, 34, 3, "DL", "CRT height in line"),
    Routine(14, 69, 3, "DG"),
    Routine(15, 34, 3, "DC", "CRT width in columns"),
    Routine(15, 69, 3, "DB"),
    Routine(16, 34, 7, "DT"),
    Routine(16, 69, 3, "D+"),
    Number(ItemKind::kU16, 17, 34, 3, "DN", "Total NULLs send AFTER each line (0-255)", uf::kNulls),
    Routine(17, 69, 10, "DD"),
    Routine(18, 34, 7, "DP"),
    Routine(18, 69, 3, "D!"),
    Routine(19, 34, 6, "DV", "Video Enhancement: SPACE=Selects CR=End"),
    Routine(19, 69, 5, "DF"),
    Routine(20, 34, 8, "DE"),
    Routine(20, 69, 5, "DI"),
};
// Breaks the build when an item is added or removed without updating the count: 22 shared items
// plus 20 display-option items.
static_assert(std::size(kPage1) == 42);

constexpr UserItem kPage2[] = {
    KTAL_COMMON_ITEMS,
    Routine(10, 19, 19, "H1", "1st Call Date"),
    Routine(11, 19, 19, "HL", "Last Call Date"),
    Routine(11, 37, 4, "**DAYS"),
    Routine(12, 19, 5, "HC", "Total calls to system"),
    Number(ItemKind::kU16, 13, 19, 4, "HT", "Total minutes used on last day called", uf::kDayMins),
    Routine(13, 32, 14, "##"),
    Number(ItemKind::kU16, 14, 19, 4, "HK", "Total KB downloaded on last day called", uf::kDayKB),
    Number(ItemKind::kU16, 15, 19, 5, "HM", "Last message area entered", uf::kLastMsgArea),
    Number(ItemKind::kU16, 16, 19, 5, "HF", "Last file area entered", uf::kLastFileArea),
    Routine(16, 40, 6, "XD", "Expiration date as YYMMDD"),
    Routine(17, 19, 5, "HD", "Total KB DOWN-loaded to date"),
    Routine(17, 40, 5, "XR", "Enter remaining days (adjusts exp-date)"),
    Routine(18, 19, 5, "HU", "Total KB UP-loaded to date"),
    Routine(18, 36, 1, "XC"),
    Routine(19, 19, 7, "H+"),
    Routine(19, 36, 1, "XM"),
    Routine(19, 40, 5, "X+", "Minutes Given (CR), +## Add, -## Sub"),
    Routine(20, 19, 7, "H-"),
    Routine(20, 36, 1, "XA"),
    Routine(20, 40, 5, "X-", "Minutes Used (DB), +## Add, -## Sub"),
    Routine(21, 19, 7, "**BAL"),
    Routine(21, 36, 1, "XL"),
    Routine(21, 40, 5, "XB"),
    Text(11, 61, 16, "MM", "User Mail Macro", uf::kMailMacro),
    Text(12, 61, 16, "MF", "User File Macro", uf::kFileMacro, false),
    Text(13, 61, 16, "MD", "User Default Macro", uf::kDefMacro, false),
};
// 22 shared items plus 26 history, expiry, money and macro items.
static_assert(std::size(kPage2) == 48);
#undef KTAL_COMMON_ITEMS

bool CodeIs(const UserItem& item, const char* code) { return std::strcmp(item.code, code) == 0; }

// Text of the host's file as the screen may show it, fitted to `width`.
std::string Fit(std::string text, int width) {
  // Pads with blanks or cuts to exactly width characters: "ANSI" at width 6 becomes "ANSI  ".
  text.resize(static_cast<size_t>(width), ' ');
  return text;
}
std::string FieldText(const UserRecord& r, UserField f) { return ShownText(r.Text(f)); }
std::string YesNo(bool yes) { return yes ? "Yes" : "No "; }
std::string Mark(bool yes) { return yes ? "Y" : "-"; }

std::string VideoText(uint16_t flags) {
  const bool ansi = flags & kScreenAnsi, avatar = flags & kScreenAvatar;
  if (ansi && avatar) return "An+Av?";
  if (ansi) return "ANSI  ";
  if (avatar) return "Avatar";
  return "None  ";
}

std::string MinutesText(const UserRecord& r, int32_t value, int width) {
  // While both credit and debit minutes are zero each minute item shows dots, cut by Fit to the
  // item's width.
  if (r.Signed(uf::kMinsCredit) == 0 && r.Signed(uf::kMinsDebit) == 0) return "........";
  return StringPrintf("%*ld", width, static_cast<long>(value));
}

}  // namespace

std::span<const UserItem> PageItems(int page) {
  // Any page other than 2 gets page 1.
  return page == 2 ? std::span<const UserItem>(kPage2) : std::span<const UserItem>(kPage1);
}

const UserItem* FindItem(int page, const char* code) {
  // Linear scan; the first item with the code wins, and null means the page has no such item.
  for (const UserItem& item : PageItems(page))
    if (CodeIs(item, code)) return &item;
  return nullptr;
}

// A CRC-32 over the upper-cased logon name, so names differing only in case give the same value.
// The table uses the reflected polynomial 0xEDB88320 and the register starts at all ones, but no
// final inversion is applied, so the result is the bitwise complement of the usual CRC-32 of that
// text.
uint32_t NameCrc(const UserRecord& record) {
  // Built once, on the first call.
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (char ch : record.Name()) {
    const uint8_t b = static_cast<uint8_t>(UpperAscii(ch));
    crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
  }
  return crc;
}

std::string VisibilityWord(uint16_t flags) {
  const bool name = flags & kScreenHideName, time = flags & kScreenHideTime,
             city = flags & kScreenHideCity;
  if (name && time && city) return "(-Unlisted-)";
  // Each hidden part becomes four dots: hiding only the name gives "....CityTime".
  return std::string(name ? "...." : "Name") + (city ? "...." : "City") + (time ? "...." : "Time");
}

std::string StampText(int32_t stamp, const TimeZone& zone) {
  const CalendarTime t = LocalTime(stamp, zone);
  // Gives the 17-character layout that ParseStampText reads back.
  return StringPrintf("%02d-%02d-%02d %02d:%02d:%02d", TwoDigitYear(t.year), t.month, t.day,
                      t.hour, t.minute, t.second);
}

namespace {

// The stamp of a local date and time whose parts may be out of range (they
// roll over as calendar arithmetic does); false outside 1980-2037.
bool RolledStamp(int year, int month, int day, int hour, int minute, int second,
                 const TimeZone& zone, int32_t* stamp) {
  // Normalizes the month to 1-12 first by moving whole years: month 13 becomes January of the next
  // year, while month 0 gives (0 - 1) / 12 = 0 and (0 - 1) % 12 + 1 = 0, which the branch below
  // turns into December of the year before.
  year += (month - 1) / 12;
  month = (month - 1) % 12 + 1;
  if (month < 1) {  // month 0 is December of the year before
    month += 12;
    --year;
  }
  // One year of slack on either side lets a rolled date still land in range; the exact bound is
  // the wall-clock check below.
  if (year < kFirstYear - 1 || year > kLastYear + 1) return false;
  CalendarTime first_of_month;
  first_of_month.year = year;
  first_of_month.month = month;
  // Day, hour, minute and second are added as plain seconds to the first of the month counted as
  // UTC, so they roll too: day 31 of February in a non-leap year lands on 3 March.
  const int64_t base = static_cast<int64_t>(StampOf(first_of_month, kUtc));
  // Seconds since 1970 of the local wall clock, computed wide so that no
  // overflow hides a year outside the range.
  const int64_t wall = base + (static_cast<int64_t>(day) - 1) * 86400 + hour * 3600LL +
                       minute * 60LL + second;
  // 1980-01-01 and 2038-01-01 in wall seconds.
  constexpr int64_t kFrom = 315532800, kTo = 2145916800;
  if (wall < kFrom || wall >= kTo) return false;
  const int64_t shift = StampOf(CalendarTime{}, zone);  // the zone's offset of wall clock to stamp
  const int64_t result = wall + shift;
  // Adding the zone's shift can still leave the 32-bit range, which is refused.
  if (result < INT32_MIN || result > INT32_MAX) return false;
  *stamp = static_cast<int32_t>(result);
  return true;
}

bool TwoDigits(const std::string& text, size_t at, int* value) {
  // Needs two ASCII digits at at and at + 1, both inside the text.
  if (at + 2 > text.size() || !std::isdigit(static_cast<unsigned char>(text[at])) ||
      !std::isdigit(static_cast<unsigned char>(text[at + 1])))
    return false;
  *value = (text[at] - '0') * 10 + (text[at + 1] - '0');
  return true;
}

}  // namespace

bool ParseStampText(const std::string& text, const TimeZone& zone, int32_t* stamp) {
  // Only the exact 17-character layout is read: two-digit parts at 0, 3, 6, 9, 12 and 15, '/' or
  // '-' between date parts, a blank, then colons. Parts are not range-checked here, so month 13 or
  // hour 24 roll over in RolledStamp.
  if (text.size() != 17) return false;
  int yy, mo, dd, hh, mi, ss;
  if (!TwoDigits(text, 0, &yy) || !TwoDigits(text, 3, &mo) || !TwoDigits(text, 6, &dd) ||
      !TwoDigits(text, 9, &hh) || !TwoDigits(text, 12, &mi) || !TwoDigits(text, 15, &ss))
    return false;
  for (size_t at : {2u, 5u})
    if (text[at] != '/' && text[at] != '-') return false;
  if (text[8] != ' ' || text[11] != ':' || text[14] != ':') return false;
  return RolledStamp(YearOfTwoDigits(yy), mo, dd, hh, mi, ss, zone, stamp);
}

std::string DayStampText(int32_t day_stamp) {
  // Day stamps are seconds counted as UTC, so the UTC calendar gives the date without a zone
  // shift.
  const CalendarTime t = LocalTime(day_stamp, kUtc);
  return StringPrintf("%02d%02d%02d", TwoDigitYear(t.year), t.month, t.day);
}

bool ParseDayStamp(const std::string& text, int32_t* day_stamp) {
  int yy, mo, dd;
  if (text.size() != 6 || !TwoDigits(text, 0, &yy) || !TwoDigits(text, 2, &mo) ||
      !TwoDigits(text, 4, &dd))
    return false;
  // Month and day are range-checked, but not per month, so a 31st of February rolls into March.
  if (mo < 1 || mo > 12 || dd < 1 || dd > 31) return false;
  return RolledStamp(YearOfTwoDigits(yy), mo, dd, 0, 0, 0, kUtc, day_stamp);
}

std::string DollarText(uint16_t cents, int width) {
  // width - 3 columns hold the whole units, then the point and two cent digits: 12345 cents at
  // width 7 is " 123.45".
  return StringPrintf("%*u.%02u", width - 3, cents / 100u, cents % 100u);
}

uint16_t ApplyMoneyEntry(uint16_t field, const std::string& entry) {
  const std::string text(TrimBlanks(entry));
  // A blank entry leaves the field as it was.
  if (text.empty()) return field;
  // A leading + or - makes the entry a change of the old value; without one it replaces it.
  const char sign = text[0] == '+' || text[0] == '-' ? text[0] : 0;
  const long whole = LeadingNumber(text);
  long cents = 0;
  // The decimal point is searched after any sign, and only its first two digits count, so "12.3"
  // gives 30 cents and "12.345" gives 34.
  const size_t from = std::isdigit(static_cast<unsigned char>(text[0])) ? 0 : 1;
  const size_t point = text.find('.', from);
  if (point != std::string::npos) {
    const std::string after = text.substr(point + 1);
    if (!after.empty() && std::isdigit(static_cast<unsigned char>(after[0]))) {
      cents = (after[0] - '0') * 10;
      if (after.size() > 1 && std::isdigit(static_cast<unsigned char>(after[1])))
        cents += after[1] - '0';
    }
  }
  // Field 1000 with entry "12.3" returns 1230; with "+12.3" it returns 2230. The result is
  // uint16_t, so adding or subtracting wraps modulo 65536.
  const uint16_t amount = static_cast<uint16_t>((whole < 0 ? -whole : whole) * 100 + cents);
  if (sign == '+') return static_cast<uint16_t>(field + amount);
  if (sign == '-') return static_cast<uint16_t>(field - amount);
  return amount;
}

int32_t ApplyMinutesEntry(int32_t field, const std::string& entry) {
  const std::string text(TrimBlanks(entry));
  if (text.empty()) return field;
  const long number = LeadingNumber(text);
  // The magnitude is cut to 16 bits, and the sign comes from the first character, not from the
  // number.
  const int32_t n = static_cast<uint16_t>(number < 0 ? -number : number);
  if (text[0] == '+') return field + n;
  if (text[0] == '-') return field - n;
  return n;
}

// Text, 16-bit and 8-bit items show their field; routine items fall through to the code chain
// below, and every result but UK is fitted to the item width at the end.
ItemShown ShowItem(const UserItem& item, const UserRecord& r, const ShowContext& c) {
  ItemShown shown;
  std::string& s = shown.text;
  const int w = item.width;
  const std::string code = item.code;
  switch (item.kind) {
    case ItemKind::kText: {
      const std::string value = FieldText(r, item.field);
      s = Fit(value.empty() && item.none_if_empty ? "(none)" : value, w);
      return shown;
    }
    case ItemKind::kU16:
      s = Fit(StringPrintf("%*d", w, static_cast<int>(r.Unsigned(item.field))), w);
      // HT and HK hold signed values, so their text is redone from Signed.
      if (code == "HT" || code == "HK")
        s = Fit(StringPrintf("%*d", w, static_cast<int>(r.Signed(item.field))), w);
      return shown;
    case ItemKind::kU8:
      s = Fit(StringPrintf("%*d", w, static_cast<int>(r.Unsigned(item.field))), w);
      return shown;
    case ItemKind::kRoutine:
      break;
  }
  const uint16_t screen = r.ScreenFlags();
  const uint8_t menu = static_cast<uint8_t>(r.Unsigned(uf::kMenuFlags));
  const uint8_t exp = r.ExpFlags();
  if (code == "K#") {
    const bool kill = r.UserFlags() & kUserKill;
    s = kill ? "KILL" : "----";
    // Only the KILL mark, the pending-update mark and the CWF mark set a role other than the
    // default.
    if (kill) shown.role = ItemRole::kAlert;
  } else if (code == "T#") {
    s = GroupTagText(r.UserFlags());
  } else if (code == "**UPD") {
    s = c.changed ? "*UPD*" : "-----";
    if (c.changed) shown.role = ItemRole::kAlert;
  } else if (code == "**CWF") {
    s = c.cwf_state ? "CWF" : "---";
    if (c.cwf_state) shown.role = c.cwf_state == 2 ? ItemRole::kCwfSeen : ItemRole::kCwfNew;
  } else if (code == "**VIEW") {
    // View state 0 shows dashes, 2 shows "NotIn:VIEW", and any other state six blanks then "VIEW".
    s = c.view_state == 0 ? "-----:----" : StringPrintf("%-6.6sVIEW", c.view_state == 2 ? "NotIn:" : "");
  } else if (code == "**CRC") {
    s = StringPrintf("%08X", NameCrc(r));
  } else if (code == "UK") {
    return {FlagLetters(0, r.Keys()), ItemRole::kValue};  // 16 here, 16 on the row below
  } else if (code == "UW") {
    const std::string pwd = FieldText(r, uf::kPassword);
    // With passwords hidden a fixed row of dots is shown, whatever the password's length.
    s = pwd.empty() ? "(none)" : c.show_password ? pwd : "...............";
  } else if (code == "US") {
    const std::string root = FieldText(r, uf::kSpclWelcFile);
    s = root.empty() ? "(none)" : root;
  } else if (code == "UL") {
    s = StringPrintf("%*d", w, r.bytes[uf::kLanguage.offset]);
  } else if (code == "UP") {
    s = PrivName(r.Priv());
  } else if (code == "UU") {
    s = VisibilityWord(screen);
  } else if (code == "DS") {
    s = screen & kScreenSpeech ? "YES" : "No ";
  } else if (code == "DA") {
    // This bit is inverted: set means the configuration question is not asked, shown as "No ".
    s = screen & kScreenNoConfigAsk ? "No " : "YES";
  } else if (code == "DH") {
    s = YesNo(menu & kMenuHotKey);
  } else if (code == "DM") {
    s = HelpLevelName(r.bytes[uf::kHelpLevel.offset]);
  } else if (code == "DR") {
    s = YesNo(menu & kMenuReturn);
  } else if (code == "DL") {
    // Height and width are stored two less than shown.
    s = StringPrintf("%*d", w, r.bytes[uf::kHeight.offset] + 2);
  } else if (code == "DG") {
    s = YesNo(menu & kMenuGraph);
  } else if (code == "DC") {
    s = StringPrintf("%*d", w, r.bytes[uf::kWidth.offset] + 2);
  } else if (code == "DB") {
    s = YesNo(r.Unsigned(uf::kChatFlags) & kChatBlock);
  } else if (code == "DT") {
    s = r.bytes[uf::kTabs.offset] & kTabsSend ? "TAB Chr" : "SPACE's";
  } else if (code == "D+") {
    s = YesNo(menu & kMenuTimePrompt);
  } else if (code == "DD") {
    s = ProtocolName(r.bytes[uf::kProtocol.offset]);
  } else if (code == "DP") {
    s = screen & kScreenPause ? "Pausing" : "NoPause";
  } else if (code == "D!") {
    s = YesNo(menu & kMenuBangAscii);
  } else if (code == "DV") {
    s = VideoText(screen);
  } else if (code == "DF") {
    s = screen & kScreenFormFeeds ? "SEND " : "Strip";
  } else if (code == "DE") {
    s = screen & kScreenLineEditor ? "Line/TTY" : "FullScrn";
  } else if (code == "DI") {
    s = screen & kScreenAsciiGraphics ? "ASCII" : "IBM  ";
  } else if (code == "H1" || code == "HL") {
    const int32_t stamp = code == "H1" ? r.FirstCall() : r.LastCall();
    // Negative stamps are shown as corrupt rather than converted.
    s = stamp == 0 ? "(no date)         " : stamp < 0 ? "(date corrupt)    " : StampText(stamp, c.zone);
  } else if (code == "**DAYS") {
    const int32_t last = r.LastCall();
    // Days since the last call are today's day number minus the local day number of the call; no
    // call shows 0.
    s = StringPrintf("%*d", w, last == 0 ? 0 : c.today - LocalDayNumber(last, c.zone));
  } else if (code == "HC") {
    s = StringPrintf("%*u", w, r.Unsigned(uf::kCalls));
  } else if (code == "##") {
    for (int i = 0; i < 5; ++i) s += StringPrintf("%02d ", r.AnnCount(i));
  } else if (code == "XD") {
    s = r.ExpDate() == 0 ? "......" : DayStampText(r.ExpDate());
  } else if (code == "HD" || code == "HU") {
    s = StringPrintf("%*ld", w, static_cast<long>(r.Signed(code == "HD" ? uf::kDownKB : uf::kUpKB)));
  } else if (code == "XR") {
    // Remaining days truncate toward zero, as in RemainingDays; no expiry shows dots.
    s = r.ExpDate() == 0 ? " ......."
                         : StringPrintf("%*d", w, static_cast<int>((static_cast<int64_t>(r.ExpDate()) -
                                                                   static_cast<int64_t>(c.today) * 86400) /
                                                                  86400));
  } else if (code == "XC") {
    s = Mark(exp & kExpByDate);
  } else if (code == "XM") {
    s = Mark(exp & kExpByMins);
  } else if (code == "XA") {
    s = Mark(exp & kAxeOnExp);
  } else if (code == "XL") {
    s = Mark(exp & kDemoteOnExp);
  } else if (code == "H+" || code == "H-") {
    s = DollarText(static_cast<uint16_t>(r.Unsigned(code == "H+" ? uf::kNetCredit : uf::kNetDebit)), w);
  } else if (code == "X+") {
    s = MinutesText(r, r.Signed(uf::kMinsCredit), w);
  } else if (code == "X-") {
    s = MinutesText(r, r.Signed(uf::kMinsDebit), w);
  } else if (code == "**BAL") {
    // The two 16-bit cent counts are subtracted and read as int16_t: credit 500 and debit 650 give
    // -150, shown as -1.50.
    const int16_t balance = static_cast<int16_t>(r.Unsigned(uf::kNetCredit) - r.Unsigned(uf::kNetDebit));
    const int magnitude = balance < 0 ? -balance : balance;
    s = StringPrintf("%*d.%02d", w - 3, balance / 100, magnitude % 100);
    // For -1 to -99 cents balance / 100 is 0 and the sign would be lost, so "-0" is written
    // instead: -50 shows as -0.50.
    if (balance < 0 && balance > -100) s = StringPrintf("%*s.%02d", w - 3, "-0", magnitude % 100);
  } else if (code == "XB") {
    const int64_t left = static_cast<int64_t>(r.Signed(uf::kMinsCredit)) - r.Signed(uf::kMinsDebit);
    // Minutes left are clamped to 0 through INT32_MAX before they are shown.
    s = MinutesText(r, static_cast<int32_t>(left < 0 ? 0 : left > INT32_MAX ? INT32_MAX : left), w);
  }
  s = Fit(s, w);
  return shown;
}

}  // namespace ktal
