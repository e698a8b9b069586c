// The items of the User Manager's two editor pages: where each one sits,
// how wide it is, its two-letter code (group key, item letter; "**" for
// items that cannot be picked), its help text, and how it shows a record.
// Showing is pure (text and colour role from a record), so every display
// routine can be run over any bytes at all (fuzz/user_record_display.cpp).
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "base/util_time.h"
#include "users/user_record.h"

namespace ktal {

enum class ItemKind : uint8_t { kText, kU16, kU8, kRoutine };

// How an item's value is coloured.
enum class ItemRole : uint8_t { kValue, kAlert, kCwfNew, kCwfSeen };

struct UserItem {
  int row, col;        // screen position, 1-based
  ItemKind kind;
  int width;
  const char* code;    // "UN", "K#", "**", ...
  const char* help;    // shown on the status line while editing ("" for none)
  UserField field;     // the record field of kText, kU16 and kU8 items
  bool none_if_empty;  // text items that show "(none)" when empty
};

// The items of page 1 or 2, in table order (the items of rows 2 to 9 first,
// the same on both pages).
std::span<const UserItem> PageItems(int page);
// The item of `page` with this code, null when there is none.
const UserItem* FindItem(int page, const char* code);

// What showing depends on besides the record.
struct ShowContext {
  bool changed = false;        // the record differs from the file
  bool show_password = false;
  int cwf_state = 0;           // 0 none, 1 written since the last call, 2 seen
  int view_state = 0;          // 0 no view on, 1 in the view, 2 not in it
  int32_t today = 0;           // local day number (days since 1970)
  TimeZone zone;
};

struct ItemShown {
  std::string text;  // exactly what is written at the item's place
  ItemRole role = ItemRole::kValue;
};
ItemShown ShowItem(const UserItem& item, const UserRecord& record, const ShowContext& context);

// ---- The display forms, shared with the edits --------------------------------

// CRC-32 of Name with a-z upper-cased, from FFFFFFFFh, not inverted.
uint32_t NameCrc(const UserRecord& record);
// "NameCityTime" with hidden parts as dots, "(-Unlisted-)" when all three are hidden.
std::string VisibilityWord(uint16_t screen_flags);
// "%02d-%02d-%02d %02d:%02d:%02d" (two-digit year) of a stamp in local time.
std::string StampText(int32_t stamp, const TimeZone& zone);
// The stamp of a typed "YY-MM-DD HH:MM:SS" (or "/" between the date parts),
// out-of-range parts rolling over; false when the form is wrong or the date
// falls outside 1980-2037.
bool ParseStampText(const std::string& text, const TimeZone& zone, int32_t* stamp);
// Day stamps (days since 1970 x 86400) and their "YYMMDD" form.
std::string DayStampText(int32_t day_stamp);
// The day stamp of a typed "YYMMDD"; false when it is no such date in 1980-2037.
bool ParseDayStamp(const std::string& text, int32_t* day_stamp);
// Cents as dollars "%*u.%02u" in `width`.
std::string DollarText(uint16_t cents, int width);
// The amount of a typed money entry in cents, and how it applies: '+' add,
// '-' subtract, 0 set. The new field value (16-bit arithmetic).
uint16_t ApplyMoneyEntry(uint16_t field, const std::string& entry);
// The new value of a minutes entry "[+|-]n" (n taken as 16 bits).
int32_t ApplyMinutesEntry(int32_t field, const std::string& entry);

}  // namespace ktal
