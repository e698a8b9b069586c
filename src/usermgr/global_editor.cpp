/*
 * Runs the user manager's global screen, where the operator chooses changes to apply to every
 * record in the current view. Each GlobalChanges setting has a no-change value (-1, 65535 for
 * calls, an empty optional for the welcome file), which is drawn as a dim ".". EditCells walks
 * kCells with EditGridCells, and EditCell dispatches by kind, either to KeyLoop for one-key
 * choices or to an editor that opens a text field through Field. Run returns 1 for Run and 0 after
 * quitting.
 */
#include "usermgr/global_editor.h"

#include <cstring>
#include <functional>
#include <string>

#include "base/util_text.h"
#include "screen/bar_menu.h"
#include "screen/field_edit.h"
#include "screen/session_keys.h"
#include "screen/title_bar.h"
#include "usermgr/cell_grid.h"

namespace ktal {

namespace {

// How a cell is shown and edited; kClear and kFlag cells share their code through the setting
// pointer.
enum class GlobalKind { kPriv, kLanguage, kCalls, kClear, kKeys, kExpDate, kFlag, kWelcome, kAnnounce, kTags };

// place orders the cell for navigation; row and col are its screen position.
struct GlobalCell {
  GridPlace place;
  int row, col;
  GlobalKind kind;
  const char* name = "";
  // Used only by kClear and kFlag cells, which read and write their setting through it.
  int GlobalChanges::*setting = nullptr;  // the cells of one int setting
  int width = 5;                          // of the shown value
};

// The used cells of the 13 x 3 grid, in row order.
constexpr GlobalCell kCells[] = {
    {{0, 0}, 8, 18, GlobalKind::kPriv, "Privilege", nullptr, 10},
    {{0, 1}, 8, 42, GlobalKind::kExpDate, "ExpDate", nullptr, 6},
    {{0, 2}, 8, 62, GlobalKind::kWelcome, "SpclWelcFile", nullptr, 8},
    {{2, 0}, 10, 18, GlobalKind::kLanguage, "Language Set", nullptr, 1},
    {{2, 1}, 10, 42, GlobalKind::kFlag, "ExpByDate", &GlobalChanges::exp_by_date},
    {{2, 2}, 10, 62, GlobalKind::kAnnounce, "Announcement", nullptr, 15},
    {{4, 0}, 12, 18, GlobalKind::kCalls, "Calls"},
    {{4, 1}, 12, 42, GlobalKind::kFlag, "ExpByMins", &GlobalChanges::exp_by_mins},
    {{4, 2}, 12, 62, GlobalKind::kFlag, "KILL", &GlobalChanges::kill},
    {{6, 0}, 14, 18, GlobalKind::kClear, "City", &GlobalChanges::city},
    {{6, 1}, 14, 42, GlobalKind::kFlag, "AxeOnExp", &GlobalChanges::axe_on_exp},
    {{8, 0}, 16, 18, GlobalKind::kClear, "TrueName", &GlobalChanges::true_name},
    {{8, 1}, 16, 42, GlobalKind::kFlag, "DemoteOnExp", &GlobalChanges::demote_on_exp},
    {{8, 2}, 16, 62, GlobalKind::kTags, "GroupTags", nullptr, 12},
    {{10, 0}, 18, 18, GlobalKind::kClear, "ModemTel", &GlobalChanges::modem_tel},
    {{12, 0}, 20, 18, GlobalKind::kKeys, "Keys", nullptr, 36},
};

constexpr const char* kHint = ".)NoChg Up/Dn/Rgt/Lft)Move ESC)EndEdit";
// Added to every prompt's allowed keys, so that the keys that leave a cell are accepted too.
const std::string kMoveKeys = std::string("\r\x1b") + "\x05\x18\x13\x04";

// The same pairs as the shared heading, label and value roles, plus a dim pair for unchanged
// values.
constexpr ColourRole kHeading{{15, 0}, {14, 0}};
constexpr ColourRole kLabel{{7, 0}, {3, 0}};
constexpr ColourRole kValue{{15, 0}, {15, 0}};
constexpr ColourRole kDim{{7, 0}, {8, 0}};

bool IsDigit(int k) { return k >= '0' && k <= '9'; }
bool IsAlphaNum(int k) { return IsDigit(k) || (k >= 'A' && k <= 'Z'); }

// 0 reads CLR and any other value reads SET; at -1 the cell shows only a dim "." anyway.
std::string ActionWord(int action) { return action == 0 ? " CLR" : " SET"; }
// The action "!" turns to, as its prompt names it.
const char* FlippedAction(int action) { return action == 0 ? "SET" : "CLR"; }

// Holds the session, its console and the global changes; every editor writes straight into g_ and
// redraws its cell.
class GlobalScreen {
 public:
  explicit GlobalScreen(Session& s) : s_(s), con_(s.con), g_(s.user_manager.global) {}
  int Run();

 private:
  void Draw();
  void DrawCell(const GlobalCell& c);
  // A value at the cursor in `width` columns, or a dim "." when there is no change.
  void Shown(int width, const std::string& text, bool change);
  void EditCells();
  CellMove EditCell(const GlobalCell& c);
  // Reads keys for a cell until one leaves it: `act` takes each key of
  // `keys` (upper-cased) and says whether it opened an edit that ended with
  // a move (*move then set).
  CellMove KeyLoop(const GlobalCell& c, const std::string& keys, const std::string& prompt,
                   const std::function<bool(int key, CellMove* move)>& act);
  // The field editor at a cell's place; the move its leave key asks for
  // (kDown after Enter), *escaped after ESC.
  CellMove Field(int row, int col, char* buffer, int size, const char* classes, const char* extra,
                 bool* escaped);
  CellMove EditCalls(int first);
  CellMove EditExpDate(int first);
  CellMove EditWelcome(int first);
  CellMove EditAnnounce(const GlobalCell& c);
  CellMove EditMask(const GlobalCell& c);

  Session& s_;
  Console& con_;
  GlobalChanges& g_;
};

// Paints the fixed headings and labels, then every cell; it is called at start and again after a
// help screen that asks for a redraw.
void GlobalScreen::Draw() {
  ConColor(con_, 7, 0);
  ConClear(con_);
  TitleBar(con_, "UserMgr:Global");
  ConColorRole(con_, kHeading);
  ConGoto(con_, 3, 7);
  ConPuts(con_, "Field modifications to perform on every record that matches");
  ConGoto(con_, 4, 7);
  ConPuts(con_, "the current view.   Modification type varies between fields.");
  ConGoto(con_, 6, 5);
  ConPuts(con_, "Field ...... Value        Field .... Value    Field .... Value");
  ConColorRole(con_, kLabel);
  static constexpr const char* kLabels0[] = {"Access Priv: ", "Language...: ", "Total Calls: ", "User City..: ",
                                             "True Name..: ", "Modem-Phone: ", "Access Keys: "};
  static constexpr const char* kLabels1[] = {"ExpDate..: ", "ExpByDate: ", "ExpByTime: ", "AxeOnExp.: ",
                                             "DemOnExp.: "};
  for (int i = 0; i < 7; ++i) ConGoto(con_, 8 + 2 * i, 5), ConPuts(con_, kLabels0[i]);
  for (int i = 0; i < 5; ++i) ConGoto(con_, 8 + 2 * i, 31), ConPuts(con_, kLabels1[i]);
  ConGoto(con_, 8, 51), ConPuts(con_, "SpcWelcom: ");
  ConGoto(con_, 10, 51), ConPuts(con_, "SpcAnnoun: ");
  ConGoto(con_, 12, 51), ConPuts(con_, "Kill-Flag: ");
  ConGoto(con_, 16, 51), ConPuts(con_, "GroupTags: ");
  ConColor(con_, 7, 0);
  for (const GlobalCell& c : kCells) DrawCell(c);
}

// resize pads short text with blanks and cuts long text, so each drawing of a cell fills the same
// columns.
void GlobalScreen::Shown(int width, const std::string& text, bool change) {
  ConColorRole(con_, change ? kValue : kDim);
  std::string t = change ? text : ".";
  t.resize(static_cast<size_t>(width), ' ');
  ConPuts(con_, t.c_str());
  ConColor(con_, 7, 0);
}

void GlobalScreen::DrawCell(const GlobalCell& c) {
  ConGoto(con_, c.row, c.col);
  switch (c.kind) {
    case GlobalKind::kPriv:
      Shown(c.width, StringPrintf("%-10.10s", PrivName(g_.priv)), g_.priv != -1);
      break;
    case GlobalKind::kLanguage:
      Shown(c.width, StringPrintf("%d", g_.language), g_.language != -1);
      break;
    case GlobalKind::kCalls:
      // 65535 means no change; the editor stores only 0 to 65534.
      Shown(c.width, StringPrintf("%-5u", g_.calls), g_.calls != 65535);
      break;
    case GlobalKind::kClear:
      // -1 means no change and 0 means clear the field; these are the only values the editor
      // writes.
      Shown(c.width, "Clear", g_.*c.setting != -1);
      break;
    case GlobalKind::kFlag:
      Shown(c.width, g_.*c.setting == 1 ? "Y" : "N", g_.*c.setting != -1);
      break;
    case GlobalKind::kExpDate: {
      std::string text = "NoDate";
      // 0 stands for no date and is drawn as NoDate; a positive stamp is drawn as yymmdd in the
      // session's zone.
      if (g_.exp_date > 0) {
        const CalendarTime t = LocalTime(static_cast<int32_t>(g_.exp_date), s_.settings.zone);
        text = StringPrintf("%02d%02d%02d", TwoDigitYear(t.year), t.month, t.day);
      }
      Shown(c.width, text, g_.exp_date != -1);
      break;
    }
    case GlobalKind::kWelcome:
      // An empty optional means no change; an empty name means clear, drawn as "(Clear) ".
      Shown(c.width,
            g_.special_welcome && !g_.special_welcome->empty()
                ? StringPrintf("%-8.8s", ShownText(*g_.special_welcome).c_str())
                : "(Clear) ",
            g_.special_welcome.has_value());
      break;
    case GlobalKind::kAnnounce:
      // Five repeat counters, three columns each, each marked as changed on its own.
      for (int k = 0; k < 5; ++k) {
        const int value = g_.announcements[static_cast<size_t>(k)];
        ConGoto(con_, c.row, c.col + 3 * k);
        Shown(3, StringPrintf("%-2d ", value), value != -1);
      }
      break;
    case GlobalKind::kKeys:
      Shown(c.width, FlagLetters(0, g_.key_mask) + ActionWord(g_.keys_action), g_.keys_action != -1);
      break;
    case GlobalKind::kTags:
      // The 8-bit tag mask is shifted into the high byte before GroupTagText turns it into
      // letters.
      Shown(c.width, GroupTagText(static_cast<uint16_t>(g_.tag_mask << 8)) + ActionWord(g_.tags_action),
            g_.tags_action != -1);
      break;
  }
}

// FieldEdit returns the negated leave key: ESC ends the whole grid edit, Up moves up, and anything
// else, Enter included, moves down.
CellMove GlobalScreen::Field(int row, int col, char* buffer, int size, const char* classes, const char* extra,
                             bool* escaped) {
  ConColorRole(con_, kValue);
  ConGoto(con_, row, col);
  const int rc = FieldEdit(con_, buffer, size, 0, classes, extra);
  ConColor(con_, 7, 0);
  *escaped = rc == -key::kEscape;
  if (*escaped) return CellMove::kEnd;
  if (rc == -key::kUp) return CellMove::kUp;
  return CellMove::kDown;
}

CellMove GlobalScreen::KeyLoop(const GlobalCell& c, const std::string& keys, const std::string& prompt,
                               const std::function<bool(int key, CellMove* move)>& act) {
  const std::string allowed = "." + keys + kMoveKeys;
  for (;;) {
    const int k = StatusPrompt(con_, 1, allowed.c_str(), "~%s", prompt.c_str());
    CellMove move = CellMove::kStay;
    // A cell key or "." runs act and redraws the cell; if act opened a field that was left with a
    // move, that move is returned, and otherwise the prompt repeats.
    if (k == '.' || keys.find(static_cast<char>(k)) != std::string::npos) {
      const bool ended = act(k, &move);
      DrawCell(c);
      if (ended) return move;
      continue;
    }
    // Enter moves down; any key MoveOfKey does not know yields kStay, which keeps the cursor on
    // this cell.
    return k == '\r' ? CellMove::kDown : MoveOfKey(k);
  }
}

// A digit that opened the field becomes its first character; Enter preloads the current count
// instead. buffer holds five digits and a terminator.
CellMove GlobalScreen::EditCalls(int first) {
  for (;;) {
    StatusPrompt(con_, 0, "", "~[Calls]  (0-65534) %s", kHint);
    char buffer[6] = "";
    if (first) buffer[0] = static_cast<char>(first);
    else if (g_.calls != 65535) StringPrintf("%u", g_.calls).copy(buffer, 5);
    bool escaped = false;
    const CellMove move = Field(12, 18, buffer, sizeof buffer, ">", ".0123456789", &escaped);
    if (escaped) return move;
    const std::string text = buffer;
    // An empty field, or one containing ".", sets no change.
    if (text.empty() || text.find('.') != std::string::npos) {
      g_.calls = 65535;
      return move;
    }
    const long value = LeadingNumber(text);
    // Example: 70000 is above 65534, so the field reopens, now preloaded with the old count rather
    // than the rejected text.
    if (value <= 65534) {
      g_.calls = static_cast<uint32_t>(value);
      return move;
    }
    first = 0;  // above 65534: edited again
  }
}

// start keeps the text just typed, so after a date error the field reopens showing it.
CellMove GlobalScreen::EditExpDate(int first) {
  std::string start = first ? std::string(1, static_cast<char>(first)) : "";
  for (;;) {
    StatusPrompt(con_, 0, "", "~[ExpDate]  (yymmdd) %s", kHint);
    char buffer[7] = "";
    start.copy(buffer, 6);
    bool escaped = false;
    const CellMove move = Field(8, 42, buffer, sizeof buffer, ">", "0123456789", &escaped);
    if (escaped) return move;
    const std::string text = buffer;
    // Empty or all zeros stores 0, which is drawn as NoDate.
    if (text.empty() || text == "000000") {
      g_.exp_date = 0;
      return move;
    }
    if (text.size() != 6) return move;  // the setting stays as it was
    // February allows 29 in every year. Example: 990231 gives month 2 and day 31, which is above
    // 29, so "Date value error" is shown and the field reopens.
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    CalendarTime t;
    t.year = YearOfTwoDigits(std::stoi(text.substr(0, 2)));
    t.month = std::stoi(text.substr(2, 2));
    t.day = std::stoi(text.substr(4, 2));
    start = text;
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > kDays[t.month - 1]) {
      StatusPrompt(con_, 1, "", "Date value error");
      continue;
    }
    // Years outside kFirstYear to kLastYear, after YearOfTwoDigits, are refused the same way.
    if (t.year < kFirstYear || t.year > kLastYear) {
      StatusPrompt(con_, 1, "", "Date format error");
      continue;
    }
    g_.exp_date = StampOf(t, s_.settings.zone);
    return move;
  }
}

// Enter preloads the current name; a letter or digit that opened the field starts it instead.
CellMove GlobalScreen::EditWelcome(int first) {
  std::string start = first ? std::string(1, static_cast<char>(first))
                            : g_.special_welcome ? *g_.special_welcome : "";
  for (;;) {
    StatusPrompt(con_, 0, "", "~[SpclWelcFile]  (name) %s", kHint);
    char buffer[9] = "";
    start.copy(buffer, 8);
    bool escaped = false;
    const CellMove move = Field(8, 62, buffer, sizeof buffer, "D>", "", &escaped);
    if (escaped) return move;
    std::string name = buffer;
    Trim(name);
    // A name containing "." is refused and offered again for correcting.
    if (name.find('.') != std::string::npos) {
      StatusPrompt(con_, 1, "", "VEC root name only (No extension)!");
      start = name;
      continue;
    }
    // An empty name is stored as empty, which DrawCell shows as (Clear).
    g_.special_welcome = name;
    return move;
  }
}

// k steps through the five counters: Left and Right move between them, "." sets the current one to
// no change, and Enter or a digit opens its two-digit field.
CellMove GlobalScreen::EditAnnounce(const GlobalCell& c) {
  int k = 0;  // the counter, 0 to 4
  const std::string allowed = ".0123456789" + kMoveKeys;
  for (;;) {
    const int key = StatusPrompt(con_, 1, allowed.c_str(), "~[Announcement-%d]  Cr/Digit)Edit %s", k + 1, kHint);
    int& value = g_.announcements[static_cast<size_t>(k)];
    if (key == '.') {
      value = -1;
    } else if (key == '\r' || IsDigit(key)) {
      StatusPrompt(con_, 0, "", "~[Announcement-%d Repeats]  (0-99) %s", k + 1, kHint);
      char buffer[3] = "";
      if (IsDigit(key)) buffer[0] = static_cast<char>(key);
      else if (value != -1) StringPrintf("%d", value).copy(buffer, 2);
      bool escaped = false;
      const CellMove move = Field(c.row, c.col + 3 * k, buffer, sizeof buffer, ">", ".0123456789", &escaped);
      if (!escaped) {
        const std::string text = buffer;
        // ESC keeps the old value; an empty field, or one containing ".", sets no change.
        value = text.empty() || text.find('.') != std::string::npos ? -1 : static_cast<int>(LeadingNumber(text));
      }
      DrawCell(c);
      // A field left with Down (Enter included) goes to the next counter, and after the fifth
      // counter leaves the cell downwards; any other leave key leaves at once, and ESC ends the
      // grid edit.
      if (move != CellMove::kDown) return move;
      if (k == 4) return CellMove::kDown;
      ++k;
      continue;
    } else if (key == key::kLeft && k > 0) {
      --k;
    } else if (key == key::kRight && k < 4) {
      ++k;
    } else {
      return MoveOfKey(key);
    }
    DrawCell(c);
  }
}

// The keys cell and the group tags cell.
CellMove GlobalScreen::EditMask(const GlobalCell& c) {
  // Letters map to bits by their position in letters: keys use A-Z and 0-5 for bits 0-31, tags use
  // A-H for bits 0-7. For example, C toggles bit 2 and 0 toggles bit 26.
  const bool keys = c.kind == GlobalKind::kKeys;
  const std::string letters = keys ? "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345" : "ABCDEFGH";
  // -1 is no change; 0 is shown as CLR and 1 as SET.
  int& action = keys ? g_.keys_action : g_.tags_action;
  const uint32_t all = keys ? 0xFFFFFFFFu : 0xFFu;
  const std::string allowed = "." + letters + "+-!" + kMoveKeys;
  for (;;) {
    const int k = keys ? StatusPrompt(con_, 1, allowed.c_str(), "~[Keys]  (A-Z,0-5) %s +)ALL -)None !)%s", kHint,
                                      FlippedAction(action))
                       : StatusPrompt(con_, 1, allowed.c_str(), "~[GroupTags]  (A-H) %s -)None +)All !)%s", kHint,
                                      FlippedAction(action));
    if (k == '\r') return CellMove::kDown;
    if (MoveOfKey(k) != CellMove::kStay) return MoveOfKey(k);
    uint32_t mask = keys ? g_.key_mask : g_.tag_mask;
    const size_t bit = letters.find(static_cast<char>(k));
    // "." returns the cell to no change and empties the mask.
    if (k == '.') {
      action = -1;
      mask = 0;
    } else if (k == '!') {
      action = action == 0 ? 1 : 0;
    } else if (k == '+') {
      mask = all;
      if (keys || action == -1) action = 1;
    } else if (k == '-') {
      mask = 0;
      if (keys) action = 1;
    } else if (bit != std::string::npos) {
      mask ^= 1u << bit;
      if (action == -1) action = 1;
    }
    if (keys) g_.key_mask = mask;
    else g_.tag_mask = static_cast<uint8_t>(mask);
    DrawCell(c);
  }
}

// One-key cells use KeyLoop with a lambda that stores the key's value and returns false, so the
// prompt stays on the cell; the Calls, ExpDate and SpclWelcFile lambdas open a field and return
// true with its leave move.
CellMove GlobalScreen::EditCell(const GlobalCell& c) {
  switch (c.kind) {
    case GlobalKind::kPriv:
      return KeyLoop(c, kPrivLetters, StringPrintf("[Privilege]  TDLNWPFEASH %s", kHint), [&](int k, CellMove*) {
        g_.priv = k == '.' ? -1 : PrivValueOfLetter(static_cast<char>(k));
        return false;
      });
    case GlobalKind::kLanguage:
      return KeyLoop(c, "123456", StringPrintf("[Language Set]  (1-6) %s", kHint), [&](int k, CellMove*) {
        g_.language = k == '.' ? -1 : k - '0';
        return false;
      });
    case GlobalKind::kClear:
      return KeyLoop(c, "C", StringPrintf("[%s]  %s %s", c.name, "C)lear", kHint), [&](int k, CellMove*) {
        g_.*c.setting = k == '.' ? -1 : 0;
        return false;
      });
    case GlobalKind::kFlag:
      return KeyLoop(c, "YN", StringPrintf("[%s]  %s %s", c.name, "Y)es N)o", kHint), [&](int k, CellMove*) {
        g_.*c.setting = k == '.' ? -1 : k == 'Y' ? 1 : 0;
        return false;
      });
    case GlobalKind::kCalls:
      // Enter passes 0, so the field opens with the current count; a digit passes itself as the
      // field's first character.
      return KeyLoop(c, "\r0123456789", StringPrintf("[Calls]  Cr/Digit)Edit %s", kHint), [&](int k, CellMove* move) {
        if (k == '.') {
          g_.calls = 65535;
          return false;
        }
        *move = EditCalls(k == '\r' ? 0 : k);
        return true;
      });
    case GlobalKind::kExpDate:
      return KeyLoop(c, "\r0123456789", StringPrintf("[ExpDate]  Cr/Digit)Edit %s", kHint), [&](int k, CellMove* move) {
        if (k == '.') {
          g_.exp_date = -1;
          return false;
        }
        *move = EditExpDate(k == '\r' ? 0 : k);
        return true;
      });
    case GlobalKind::kWelcome: {
      const std::string keys = "\rABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
      return KeyLoop(c, keys, StringPrintf("[SpclWelcFile]  Cr/AlphaNum)Edit %s", kHint), [&](int k, CellMove* move) {
        if (k == '.') {
          g_.special_welcome.reset();
          return false;
        }
        *move = EditWelcome(IsAlphaNum(k) ? k : 0);
        return true;
      });
    }
    case GlobalKind::kAnnounce: return EditAnnounce(c);
    case GlobalKind::kKeys:
    case GlobalKind::kTags: return EditMask(c);
  }
  return CellMove::kEnd;
}

void GlobalScreen::EditCells() {
  EditGridCells(kCells, [this](const GlobalCell& c) { return EditCell(c); });
  StatusClear(con_);
}

int GlobalScreen::Run() {
  Draw();
  for (;;) {
    const int k = StatusPrompt(con_, 1, "ER?\x1b", "~Action:  E)dit  R)un  ?)Help  ESC)Quit: ");
    if (k == 'E') {
      EditCells();
    } else if (k == 'R') {
      return 1;
    } else if (k == '?') {
      // The screen is redrawn only when SessionHelp returns 0.
      if (SessionHelp(s_, "uManGlob", "UMANGLOB", 2, 1, 23, 79) == 0) Draw();
    } else {
      // The only other accepted key is the ESC the prompt offers, which turns the view off and
      // quits with 0.
      s_.user_manager.views.state = ViewState::kOff;
      return 0;
    }
  }
}

}  // namespace

// Each call builds a fresh GlobalScreen, but the changes live in the session, so they remain there
// after it returns.
int GlobalEditor(Session& session) { return GlobalScreen(session).Run(); }

}  // namespace ktal
