// The edits of the User Manager's items: each reads what the operator
// types or picks, checks it, and stores it in the editor's record.
#include <cstring>

#include "base/util_text.h"
#include "screen/bar_menu.h"
#include "screen/field_edit.h"
#include "usermgr/user_editor.h"

namespace ktal {

namespace {

bool Is(const UserItem& item, const char* code) { return std::strcmp(item.code, code) == 0; }

std::string Trimmed(const std::string& text) {
  std::string t = text;
  Trim(t);
  return t;
}

}  // namespace

// The item's help, if any, stays on the status line for the length of the edit; the result tells
// whether the editor's record was changed.
bool ItemEditor::Edit(const UserItem& item) {
  const bool has_help = item.help[0] != 0;
  if (has_help) StatusPrompt(con_, 0, "", "~%s", item.help);
  bool changed = false;
  switch (item.kind) {
    case ItemKind::kText: changed = EditText(item); break;
    case ItemKind::kU16:
    case ItemKind::kU8: changed = EditNumber(item); break;
    case ItemKind::kRoutine: changed = EditRoutine(item); break;
  }
  if (has_help) StatusClear(con_);
  return changed;
}

// Edits a copy of *text in a NUL-terminated buffer of width + 1 bytes, cut to at most width
// characters and drawn at row and col in the edit colours; the console colours are set back even
// when the edit is cancelled.
bool ItemEditor::Field(int row, int col, std::string* text, int width, const char* classes,
                       const char* extra) {
  std::string buffer = *text;
  buffer.resize(static_cast<size_t>(width) + 1, '\0');
  buffer[std::min<size_t>(text->size(), width)] = 0;
  ConGoto(con_, row, col);
  ConColor(con_, 15, 1);
  const int rc = FieldEdit(con_, buffer.data(), width + 1, 0, classes, extra);
  ConColor(con_, 7, 0);
  // A negative result means the operator cancelled, and *text is left as it was.
  if (rc < 0) return false;
  *text = buffer.c_str();
  return true;
}

int ItemEditor::Ask(const char* allowed, const char* prompt) {
  return StatusPrompt(con_, 1, allowed, "~%s", prompt);
}

void ItemEditor::Say(const char* message) { StatusPrompt(con_, 1, "", "%s", message); }

bool ItemEditor::EditText(const UserItem& item) {
  UserRecord& r = e_.record();
  std::string text = r.Text(item.field);
  if (!Field(item.row, item.col, &text, item.width, "Y")) return false;
  // Surrounding blanks are trimmed before the text is stored.
  r.SetText(item.field, Trimmed(text));
  // The "**CRC" item is computed from the logon name, so both are redrawn after a name edit.
  if (Is(item, "UN")) {
    e_.ShowItem(item);
    e_.ShowItemByCode("**CRC");
  }
  return true;
}

bool ItemEditor::EditNumber(const UserItem& item) {
  UserRecord& r = e_.record();
  // HT and HK are offered and shown as signed values, as ShowItem does; every other number is read
  // unsigned.
  std::string text = std::to_string(item.kind == ItemKind::kU16 && (Is(item, "HT") || Is(item, "HK"))
                                        ? r.Signed(item.field)
                                        : static_cast<int32_t>(r.Unsigned(item.field)));
  if (!Field(item.row, item.col, &text, item.width, "I")) return false;
  // A blank entry keeps the old value.
  if (Trimmed(text).empty()) return false;
  r.SetNumber(item.field, static_cast<uint32_t>(LeadingNumber(text)));
  return true;
}

bool ItemEditor::Flip(UserField field, uint32_t bits) {
  e_.record().FlipBits(field, bits);
  return true;
}

// Dispatches on the item's two-character code; codes not listed here, such as the "**" items and
// XB, only show and return false.
bool ItemEditor::EditRoutine(const UserItem& item) {
  const std::string code = item.code;
  if (code == "K#") return Flip(uf::kUserFlags, kUserKill);
  if (code == "T#") return GroupTags();
  if (code == "UK") return Keys();
  if (code == "UW") return Password(item);
  if (code == "US") return SpecialWelcome(item);
  if (code == "UL") return Language(item);
  if (code == "UP") return Privilege();
  if (code == "UU") return UserList(item);
  if (code == "DS") return Flip(uf::kScreenFlags, kScreenSpeech);
  if (code == "DA") return Flip(uf::kScreenFlags, kScreenNoConfigAsk);
  if (code == "DH") return Flip(uf::kMenuFlags, kMenuHotKey);
  if (code == "DM") return HelpLevel();
  if (code == "DR") return Flip(uf::kMenuFlags, kMenuReturn);
  if (code == "DL") return ScreenSize(item, true);
  if (code == "DG") return Flip(uf::kMenuFlags, kMenuGraph);
  if (code == "DC") return ScreenSize(item, false);
  if (code == "DB") return Flip(uf::kChatFlags, kChatBlock);
  if (code == "DT") return Flip(uf::kTabs, kTabsSend);
  if (code == "D+") return Flip(uf::kMenuFlags, kMenuTimePrompt);
  if (code == "DD") return Protocol();
  if (code == "DP") return Flip(uf::kScreenFlags, kScreenPause);
  if (code == "D!") return Flip(uf::kMenuFlags, kMenuBangAscii);
  if (code == "DV") return Video(item);
  if (code == "DF") return Flip(uf::kScreenFlags, kScreenFormFeeds);
  if (code == "DE") return Flip(uf::kScreenFlags, kScreenLineEditor);
  if (code == "DI") return Flip(uf::kScreenFlags, kScreenAsciiGraphics);
  if (code == "H1") return DateTime(item, uf::kFirstCall);
  if (code == "HL") {
    // "**DAYS" is computed from the last call date, so it and the CWF mark are redrawn after this
    // edit.
    const bool changed = DateTime(item, uf::kLastCall);
    e_.ShowItemByCode("**DAYS");
    e_.ShowItemByCode("**CWF");
    return changed;
  }
  if (code == "HC") return Calls(item);
  if (code == "##") return Announcements();
  if (code == "XD") return ExpiryDate(item);
  if (code == "HD") return Kilobytes(item, uf::kDownKB, "DnLoad KB not within (0-99999)! ");
  if (code == "XR") return RemainingDays(item);
  if (code == "HU") return Kilobytes(item, uf::kUpKB, "Upload KB not within (0-99999)! ");
  if (code == "XC") return Flip(uf::kExpFlags, kExpByDate);
  if (code == "H+") return Money(item, uf::kNetCredit, "CREDIT: SET (n.nn), ADD (+n.nn), SUB (-n.nn): ");
  if (code == "XM") return Flip(uf::kExpFlags, kExpByMins);
  if (code == "X+") return Minutes(item, uf::kMinsCredit);
  if (code == "H-") return Money(item, uf::kNetDebit, "DEBIT: SET (n.nn), ADD (+n.nn), SUB (-n.nn): ");
  if (code == "XA") return Flip(uf::kExpFlags, kAxeOnExp);
  if (code == "X-") return Minutes(item, uf::kMinsDebit);
  if (code == "XL") return Flip(uf::kExpFlags, kDemoteOnExp);
  return false;  // the items that only show
}

bool ItemEditor::GroupTags() {
  UserRecord& r = e_.record();
  bool changed = false;
  // Repeats until CR or Escape so several tags can be changed in one visit; changed becomes true
  // after any key, even if a later toggle undoes it.
  for (;;) {
    const int k = Ask("ABCDEFGH-+\r\x1b", "Group Tag: A-H, -)None +)All CR=End ");
    if (k == '\r' || k == key::kEscape) return changed;
    uint16_t flags = r.UserFlags();
    if (k == '+') flags |= kUserGroupTags;
    else if (k == '-') flags &= static_cast<uint16_t>(~kUserGroupTags);
    else flags ^= static_cast<uint16_t>(0x100 << (k - 'A'));
    r.SetNumber(uf::kUserFlags, flags);
    changed = true;
    e_.ShowItemByCode("T#");
  }
}

bool ItemEditor::Keys() {
  static constexpr char kKeyLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
  UserRecord& r = e_.record();
  bool changed = false;
  for (;;) {
    const int k = Ask("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345\r\x1b", "Toggle KEYS: A-Z, 0-5, CR/ESC=Quit: ");
    if (k == '\r' || k == key::kEscape) return changed;
    // The key's index in kKeyLetters is its bit: A is bit 0, Z bit 25, 0 bit 26 and 5 bit 31.
    const int bit = static_cast<int>(std::strchr(kKeyLetters, k) - kKeyLetters);
    r.SetNumber(uf::kKeys, r.Keys() ^ (1u << bit));
    changed = true;
    e_.ShowItemByCode("UK");
  }
}

bool ItemEditor::Password(const UserItem& item) {
  UserRecord& r = e_.record();
  std::string text = r.Text(uf::kPassword);
  // While the editor hides passwords the field is edited in masked mode ("*Y").
  const bool secret = !e_.show_password_;
  if (!Field(item.row, item.col, &text, item.width, secret ? "*Y" : "Y")) return false;
  text = Trimmed(text);
  // A space inside the trimmed entry rejects it and keeps the old password.
  if (text.find(' ') != std::string::npos) {
    Say("Only 1 word, please.");
    return false;
  }
  CapitalizeWords(text, 2);
  r.SetText(uf::kPassword, text);
  return true;
}

bool ItemEditor::SpecialWelcome(const UserItem& item) {
  UserRecord& r = e_.record();
  std::string text = r.Text(uf::kSpclWelcFile);
  // Re-asks while the entry contains a dot; cancelling at any round leaves the stored name
  // unchanged.
  for (;;) {
    if (!Field(item.row, item.col, &text, item.width, "Y")) return false;
    if (text.find('.') == std::string::npos) break;
    Say("VEC root name only (No extension)!");
  }
  text = Trimmed(text);
  CapitalizeWords(text, 2);
  r.SetText(uf::kSpclWelcFile, text);
  return true;
}

bool ItemEditor::Language(const UserItem& item) {
  UserRecord& r = e_.record();
  std::string text = std::to_string(r.bytes[uf::kLanguage.offset]);
  if (!Field(item.row, item.col, &text, 3, "I")) return false;
  if (Trimmed(text).empty()) return false;
  const long n = LeadingNumber(text);
  // Only 1-12 is stored; anything else keeps the old value.
  if (n < 1 || n > 12) {
    Say("Language Set must be 1-12, only.");
    return false;
  }
  r.SetNumber(uf::kLanguage, static_cast<uint32_t>(n));
  return true;
}

bool ItemEditor::Privilege() {
  std::string prompt = "[PRIV]";
  // The prompt lists the first three characters of each privilege name; the key is mapped back to
  // a value by PrivValueOfLetter.
  for (const PrivLevel& level : kPrivLevels) prompt += std::string(" ") + std::string(level.name, 3);
  prompt += ", ESC=Quit: ";
  const std::string allowed = std::string(kPrivLetters) + "\r\x1b";
  const int k = Ask(allowed.c_str(), prompt.c_str());
  if (k == '\r' || k == key::kEscape) return false;
  e_.record().SetNumber(uf::kPriv, static_cast<uint32_t>(PrivValueOfLetter(static_cast<char>(k))));
  return true;
}

bool ItemEditor::UserList(const UserItem& item) {
  UserRecord& r = e_.record();
  constexpr uint16_t kAllHidden = kScreenHideName | kScreenHideTime | kScreenHideCity;
  bool changed = false;
  for (;;) {
    const int k = StatusPrompt(con_, 1, "+-NCT\r\x1b", "~%s", item.help);
    if (k == '\r' || k == key::kEscape) return changed;
    uint16_t flags = r.ScreenFlags();
    // + clears all three hide bits so every part is listed, - sets them all, and N, T and C toggle
    // one; ShowItem shows hidden parts as dots through VisibilityWord.
    switch (k) {
      case '+': flags &= static_cast<uint16_t>(~kAllHidden); break;
      case '-': flags |= kAllHidden; break;
      case 'N': flags ^= kScreenHideName; break;
      case 'T': flags ^= kScreenHideTime; break;
      case 'C': flags ^= kScreenHideCity; break;
    }
    r.SetNumber(uf::kScreenFlags, flags);
    changed = true;
    e_.ShowItem(item);
  }
}

bool ItemEditor::HelpLevel() {
  const int k = Ask("HERN\x1b\r", "MenuHelpLevel: H)itech E)xpert R)egular N)ovice ESC=Quit: ");
  // The key is matched against the first letter of each of the first four help level names; CR and
  // Escape match none and nothing changes.
  for (int i = 0; i < 4; ++i)
    if (kHelpLevels[i].name[0] == k) {
      e_.record().SetNumber(uf::kHelpLevel, kHelpLevels[i].value);
      return true;
    }
  return false;
}

bool ItemEditor::ScreenSize(const UserItem& item, bool height) {
  UserRecord& r = e_.record();
  const UserField field = height ? uf::kHeight : uf::kWidth;
  // The stored byte is two less than the size shown and typed: entering 80 stores 78, and the
  // allowed 4-255 or 8-255 then fits in a byte.
  std::string text = std::to_string(r.bytes[field.offset] + 2);
  if (!Field(item.row, item.col, &text, 3, "9")) return false;
  if (Trimmed(text).empty()) return false;
  const long n = LeadingNumber(text);
  if (n < (height ? 4 : 8) || n > 255) {
    Say(height ? "CRT Height Error (4-255 Only): " : "CRT Width Error (8-255 Only): ");
    return false;
  }
  r.SetNumber(field, static_cast<uint32_t>(n - 2));
  return true;
}

bool ItemEditor::Protocol() {
  const int k = Ask("ABCDEFGHIJKLMNOPQRSTUVWXYZ-\x1b\r",
                    "Default-Protocol: Z)modem X)modem/1K Y)modem M)odem7 S)ealink ESC=Quit: ");
  // The letter's own character code is stored; '-', CR and Escape fall outside A-Z and change
  // nothing.
  if (k < 'A' || k > 'Z') return false;
  e_.record().SetNumber(uf::kProtocol, static_cast<uint32_t>(k));
  return true;
}

bool ItemEditor::Video(const UserItem& item) {
  UserRecord& r = e_.record();
  bool changed = false;
  for (;;) {
    // Every key but CR and Escape steps the mode one place: none to ANSI, ANSI to Avatar, Avatar
    // to none; a record with both bits set also goes to none.
    const int k = Ask(" AON\r\x1b", item.help);
    if (k == '\r' || k == key::kEscape) return changed;
    uint16_t flags = r.ScreenFlags();
    const bool ansi = flags & kScreenAnsi, avatar = flags & kScreenAvatar;
    flags &= static_cast<uint16_t>(~(kScreenAnsi | kScreenAvatar));
    if (!ansi && !avatar) flags |= kScreenAnsi;
    else if (ansi && !avatar) flags |= kScreenAvatar;
    r.SetNumber(uf::kScreenFlags, flags);
    changed = true;
    e_.ShowItem(item);
  }
}

bool ItemEditor::DateTime(const UserItem& item, UserField field) {
  UserRecord& r = e_.record();
  const int32_t stamp = r.Signed(field);
  const TimeZone& zone = e_.s_.settings.zone;
  // A zero stamp is offered as all zeros, and entering all zeros or nothing stores 0 again,
  // meaning no date.
  std::string text = stamp == 0 ? "00-00-00 00:00:00" : StampText(stamp, zone);
  if (!Field(item.row, item.col, &text, 17, "X")) return false;
  text = Trimmed(text);
  int32_t value = 0;
  // A filled entry must parse as YY-MM-DD HH:MM:SS in the settings' zone; a bad one keeps the old
  // stamp.
  if (!text.empty() && text != "00-00-00 00:00:00" && !ParseStampText(text, zone, &value)) {
    Say("Bad Date. Must be YY-MM-DD HH:MM:SS.");
    return false;
  }
  r.SetNumber(field, static_cast<uint32_t>(value));
  return true;
}

bool ItemEditor::ExpiryDate(const UserItem& item) {
  UserRecord& r = e_.record();
  // The expiry date is a day stamp offered as YYMMDD, with 0 meaning none.
  std::string text = r.ExpDate() == 0 ? "" : DayStampText(r.ExpDate());
  for (;;) {
    if (!Field(item.row, item.col, &text, 6, "9")) return false;
    text = Trimmed(text);
    int32_t day_stamp = 0;
    // An empty entry stores 0; an entry that does not parse is offered again until it does or the
    // operator cancels. Remaining days are derived from this date, so XR is redrawn.
    if (text.empty() || ParseDayStamp(text, &day_stamp)) {
      r.SetNumber(uf::kExpDate, static_cast<uint32_t>(day_stamp));
      e_.ShowItem(item);
      e_.ShowItemByCode("XR");
      return true;
    }
  }
}

bool ItemEditor::RemainingDays(const UserItem& item) {
  UserRecord& r = e_.record();
  // today is a day number while the expiry date is in seconds, so remaining days are (ExpDate -
  // today * 86400) / 86400, truncated toward zero: with today 20000 and an expiry at day 20010 the
  // field offers 10.
  const int32_t today = e_.Context().today;
  const int32_t shown =
      static_cast<int32_t>((static_cast<int64_t>(r.ExpDate()) - static_cast<int64_t>(today) * 86400) / 86400);
  std::string text = r.ExpDate() == 0 ? "" : std::to_string(shown);
  if (!Field(item.row, item.col, &text, 5, "", "0123456789-")) return false;
  const long n = LeadingNumber(text);
  // Re-entering the offered number keeps the stored date, including any time of day it carries.
  if (r.ExpDate() != 0 && n == shown) return false;
  // Any other number n sets the expiry to the start of day today + n, in seconds; a result below 0
  // or past INT32_MAX is refused. With today 20000 and n 30 the stamp is 1730592000.
  const int64_t stamp = (static_cast<int64_t>(today) + n) * 86400;
  if (stamp < 0 || stamp > INT32_MAX) return false;
  r.SetNumber(uf::kExpDate, static_cast<uint32_t>(stamp));
  e_.ShowItem(item);
  e_.ShowItemByCode("XD");
  return true;
}

bool ItemEditor::Kilobytes(const UserItem& item, UserField field, const char* message) {
  UserRecord& r = e_.record();
  std::string text = std::to_string(r.Signed(field));
  if (!Field(item.row, item.col, &text, 6, "I")) return false;
  if (Trimmed(text).empty()) return false;
  const long n = LeadingNumber(text);
  // Values outside 0-99999 are refused with the caller's message and the old value kept.
  if (n < 0 || n > 99999) {
    Say(message);
    return false;
  }
  r.SetNumber(field, static_cast<uint32_t>(n));
  return true;
}

bool ItemEditor::Money(const UserItem& item, UserField field, const char* prompt) {
  UserRecord& r = e_.record();
  // The entry starts empty; ApplyMoneyEntry reads it in cents as a new amount or, with a leading +
  // or -, as a change to the old one.
  StatusPrompt(con_, 0, "", "~%s", prompt);
  std::string text;
  const bool entered = Field(item.row, item.col, &text, item.width, "F");
  StatusClear(con_);
  if (!entered) return false;
  const uint16_t old = static_cast<uint16_t>(r.Unsigned(field));
  const uint16_t value = ApplyMoneyEntry(old, text);
  // The item is redrawn over the typed entry whether or not the value changes; only a change is
  // stored and refreshes the balance.
  e_.ShowItem(item);
  if (value == old) return false;
  r.SetNumber(field, value);
  e_.ShowItemByCode("**BAL");
  return true;
}

bool ItemEditor::Minutes(const UserItem& item, UserField field) {
  UserRecord& r = e_.record();
  std::string text = std::to_string(r.Signed(field));
  if (!Field(item.row, item.col, &text, 5, "", "0123456789+-")) return false;
  const int32_t old = r.Signed(field);
  // ApplyMinutesEntry sets, adds or subtracts as the entry's first character says; an unchanged
  // result stores nothing.
  const int32_t value = ApplyMinutesEntry(old, text);
  if (value == old) return false;
  r.SetNumber(field, static_cast<uint32_t>(value));
  e_.ShowItem(item);
  // Credit, debit and balance are all redrawn because MinutesText shows dots for each while both
  // fields are zero, and the balance is derived from both.
  e_.ShowItemByCode("X+");
  e_.ShowItemByCode("X-");
  e_.ShowItemByCode("XB");
  return true;
}

bool ItemEditor::Announcements() {
  // Keys 1-5 pick counter index 0-4.
  const int k = Ask("12345\r\x1b", "Which announcement counter (1-5): ");
  if (k < '1' || k > '5') return false;
  const int i = k - '1';
  UserRecord& r = e_.record();
  std::string text = StringPrintf("%02d", r.AnnCount(i));
  for (;;) {
    // The field sits over that counter's slot in the "##" item at row 13, column 32, where each
    // count takes three columns ("%02d ").
    if (!Field(13, 32 + 3 * i, &text, 2, "9")) return false;
    if (Trimmed(text).empty()) return false;
    const long n = LeadingNumber(text);
    // Re-asks until the number is 0-99, then writes the byte directly.
    if (n >= 0 && n < 100) {
      r.bytes[uf::kAnnCounts.offset + i] = static_cast<uint8_t>(n);
      return true;
    }
    Say("Only 0-99, please!");
  }
}

bool ItemEditor::Calls(const UserItem& item) {
  UserRecord& r = e_.record();
  // The precision pads the count with leading zeros to the item's width: 42 at width 5 is offered
  // as 00042.
  std::string text = StringPrintf("%-.*u", item.width, r.Unsigned(uf::kCalls));
  if (!Field(item.row, item.col, &text, item.width, "9")) return false;
  if (Trimmed(text).empty()) return false;
  r.SetNumber(uf::kCalls, static_cast<uint32_t>(LeadingNumber(text)));
  return true;
}

}  // namespace ktal
