/*
 * Edits the set of views kept in the view file. ViewScreen loads the set (a copy a failed save
 * left in memory comes before the file), copies the view at m_.number into m_.current, draws the
 * fixed labels, then each cell from kCells, and loops on its command prompt. E walks the grid
 * through EditGridCells; each cell goes by its kind to an editor that writes the condition words
 * of m_.current and redraws the cell. Picking another view first stores the current one back into
 * the set. A or ESC sets the view on or off and saves the whole set; a failed save keeps the set
 * in memory for the next Load.
 */
#include "usermgr/view_editor.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/util_text.h"
#include "screen/bar_menu.h"
#include "screen/field_edit.h"
#include "screen/session_keys.h"
#include "screen/title_bar.h"
#include "usermgr/cell_grid.h"

namespace ktal {

namespace {

// A cell's kind picks both its editor and how DrawCell shows its values.
enum class CellKind { kPriv, kRange, kText, kKeys, kTags, kYesNo };

// One condition on the screen: place is its grid position for cursor moves, at is its state word,
// and range and privilege cells keep their minimum at at+2 and maximum at at+4.
struct ViewCell {
  GridPlace place;
  int row, col;  // screen position of the state character
  CellKind kind;
  size_t at;     // the condition's state word in the view record
  const char* name;
  const char* min_name = "";
  const char* max_name = "";
};

// The used cells of the 15 x 3 grid, in row order.
constexpr ViewCell kCells[] = {
    {{0, 0}, 8, 18, CellKind::kPriv, vo::kPriv, "Privilege"},
    {{0, 1}, 8, 48, CellKind::kYesNo, vo::kExpired, "Expired?"},
    {{0, 2}, 8, 67, CellKind::kYesNo, vo::kHasSpclWelc, "Has SpcWelc?"},
    {{1, 0}, 9, 18, CellKind::kRange, vo::kCalls, "Calls", "MinCalls", "MaxCalls"},
    {{2, 0}, 10, 18, CellKind::kRange, vo::kLastCallAge, "LastCallAge", "MinDays, -1=Never", "MaxDays, -1=Never"},
    {{2, 1}, 10, 48, CellKind::kYesNo, vo::kExpByDate, "Is ExpByDate?"},
    {{2, 2}, 10, 67, CellKind::kYesNo, vo::kHasAnnounce, "Has SpcAnns?"},
    {{3, 0}, 11, 18, CellKind::kRange, vo::kRecordNumber, "RecNos", "MinRec", "MaxRec"},
    {{4, 0}, 12, 18, CellKind::kRange, vo::kDaysToExpiry, "Days to Expire", "MinDays", "MaxDays"},
    {{4, 1}, 12, 48, CellKind::kYesNo, vo::kExpByMins, "Is ExpByTime?"},
    {{4, 2}, 12, 67, CellKind::kYesNo, vo::kHasCwf, "Has CWF?"},
    {{5, 0}, 13, 18, CellKind::kRange, vo::kMinsToExpiry, "Mins to Expire", "MinMins", "MaxMins"},
    {{6, 0}, 14, 18, CellKind::kRange, vo::kDollarsLeft, "Fido$Left", "MinFido$", "MaxFido$"},
    {{6, 1}, 14, 48, CellKind::kYesNo, vo::kAxeOnExp, "Is AxeOnExp?"},
    {{6, 2}, 14, 67, CellKind::kYesNo, vo::kKill, "Marked KILL?"},
    {{7, 0}, 15, 18, CellKind::kText, vo::kName, "NameText"},
    {{8, 0}, 16, 18, CellKind::kText, vo::kCity, "CityText"},
    {{8, 1}, 16, 48, CellKind::kYesNo, vo::kDemoteOnExp, "DemOnExp"},
    {{9, 0}, 17, 18, CellKind::kText, vo::kTrueName, "TrueNameText"},
    {{10, 0}, 18, 18, CellKind::kText, vo::kModemTel, "MdmTelText"},
    {{11, 0}, 19, 18, CellKind::kKeys, vo::kKeys, "Keys"},
    {{12, 0}, 20, 18, CellKind::kTags, vo::kTags, "GroupTags"},
};

// Column 0 labels go one per row from row 8; kLabels1 and kLabels2 go on every second row from 8
// at columns 37 and 56, each ending where its cell's state character starts (37 plus 11 letters
// gives 48).
constexpr const char* kLabels0[] = {"Access Priv: ", "Total Calls: ", "LastCallDys: ", "RecordRange: ",
                                    "DaysToExpry: ", "MinsToExpry: ", "FidoBalCent: ", "User Name..: ",
                                    "User City..: ", "True Name..: ", "Modem Tel..: ", "Access Keys: ",
                                    "GroupTags..: "};
constexpr const char* kLabels1[] = {"Expired..: ", "ExpByDate: ", "ExpByTime: ", "AxeOnExp.: ", "DemOnExp.: "};
constexpr const char* kLabels2[] = {"SpcWelcom: ", "SpcAnnoun: ", "CustWelcm: ", "KILL.....: "};

// kHint1 offers "." because it is shown with state prompts and yes/no cells; kHint2 is for value
// fields, where "." is not a state key.
constexpr const char* kHint1 = ".)NoCare Up)Prev Dn/Cr)Next ESC)EndEdit";
constexpr const char* kHint2 = "Up)Prev Dn/Cr)Next ESC)EndEdit";
constexpr const char* kNeEq = "!)NE =)EQ";
// The keys of a state prompt and of the yes/no cells besides their letters.
const std::string kMoveKeys = std::string("\r\x1b") + "\x05\x18\x13\x04";

constexpr ColourRole kHeading{{15, 0}, {14, 0}};
constexpr ColourRole kLabel{{7, 0}, {3, 0}};
constexpr ColourRole kValue{{15, 0}, {15, 0}};
constexpr ColourRole kState{{15, 0}, {14, 0}};
constexpr ColourRole kDim{{7, 0}, {8, 0}};

// A bound of 0 shows as "(none)"; open bounds (-1) never reach this, DrawCell shows dots for them.
const char* PrivBoundName(int value) { return value == 0 ? "(none)" : PrivName(value); }

// Bit i set gives letter 'A'+i, else '.': mask 0x05 gives "A.C.....".
std::string TagLetters(uint8_t mask) {
  std::string s;
  for (int i = 0; i < 8; ++i) s += (mask >> i & 1) ? static_cast<char>('A' + i) : '.';
  return s;
}

// The number a bound field holds: open when empty (or without a digit) or
// beyond the open limit.
int16_t BoundOf(const char* text, bool maximum) {
  const std::string s = text;
  // Text with no digit, such as "" or "-", leaves the bound open.
  if (s.find_first_of("0123456789") == std::string::npos) return maximum ? kViewNoMax : kViewNoMin;
  const long v = LeadingNumber(s);
  // A maximum past kViewNoMax is capped to it, which DrawCell and EditBound read as open; a
  // minimum below -32000 becomes open the same way.
  if (maximum) return static_cast<int16_t>(std::min<long>(v, kViewNoMax));
  return v < -32000 ? kViewNoMin : static_cast<int16_t>(std::min<long>(v, kViewNoMax));
}

// Works on m_, the run's view memory; views_ is the working copy of the whole set, and unsaved
// edits of the shown view live only in m_.current until stored back.
class ViewScreen {
 public:
  ViewScreen(Session& s, bool global) : s_(s), con_(s.con), m_(s.user_manager.views), global_(global) {}
  bool Run();

 private:
  // Edits go straight into the run's current view, the one matching uses once the view is on.
  UserView& v() { return m_.current; }
  std::string Path() const { return ViewFilePath(s_.settings.startup.ktal_root); }
  void Load();
  void Save();
  void Draw();
  void DrawCells();
  void DrawCell(const ViewCell& c);
  void DrawStateChar(const ViewCell& c);
  void DrawViewLine();
  void Pick(int number);
  void EditTitle();
  void EditCells();
  CellMove EditCell(const ViewCell& c);
  // The state prompt after `head` ("[Calls]", ...): true when the cell goes
  // on to its values, else *move says where the cursor goes.
  bool StatePrompt(const ViewCell& c, const std::string& head, CellMove* move);
  CellMove EditRange(const ViewCell& c);
  CellMove EditBound(const ViewCell& c, bool maximum);
  CellMove EditText(const ViewCell& c);
  CellMove EditPriv(const ViewCell& c);
  CellMove EditPrivBound(const ViewCell& c, bool maximum);
  CellMove EditMask(const ViewCell& c);
  CellMove EditYesNo(const ViewCell& c);
  void Put(const ColourRole& role, int row, int col, const std::string& text);

  Session& s_;
  Console& con_;
  ViewMemory& m_;
  bool global_;
  ViewSet views_;
  // Set by Load on a read error and kept for the rest of this screen.
  bool unreadable_ = false;  // the file is there but could not be read
};

// Every put ends back in colour 7 on 0, so later plain output is not tinted.
void ViewScreen::Put(const ColourRole& role, int row, int col, const std::string& text) {
  ConColorRole(con_, role);
  ConGoto(con_, row, col);
  ConPuts(con_, text.c_str());
  ConColor(con_, 7, 0);
}

void ViewScreen::Load() {
  // A set left by a failed save wins over the file, so those edits are not lost.
  if (m_.unsaved) {
    views_ = *m_.unsaved;
  } else if (LoadViewFile(s_.settings.drives, Path(), v(), &views_) == ViewLoad::kError) {
    unreadable_ = true;
    StatusPrompt(con_, 1, "", "Err accessing view data [%s].", Path().c_str());
  }
  // Clamped so the index into the set stays in range whatever the memory held.
  m_.number = std::clamp(m_.number, 0, kViewCount - 1);
  m_.current = views_[static_cast<size_t>(m_.number)];
}

void ViewScreen::Save() {
  // The shown view is stored into its slot first, so the save includes the latest edits.
  views_[static_cast<size_t>(m_.number)] = v();
  // A file that could not be read is not written over: what it holds may
  // still be had once the fault is mended.
  const ViewSave saved =
      unreadable_ ? ViewSave::kWriteFailed : SaveViewFile(s_.settings.drives, Path(), views_);
  if (saved == ViewSave::kSaved) {
    m_.unsaved.reset();
    return;
  }
  // Any failure keeps the whole set in memory for the next Load.
  m_.unsaved = views_;
  if (saved == ViewSave::kCannotCreate) StatusPrompt(con_, 1, "", "Err accessing view data [%s].", Path().c_str());
  else StatusPrompt(con_, 1, "", "Err saving view data [%s]", Path().c_str());
}

void ViewScreen::Draw() {
  ConColor(con_, 7, 0);
  ConClear(con_);
  TitleBar(con_, "UserMgr:ViewSet");
  ConColorRole(con_, kHeading);
  ConGoto(con_, 3, 6);
  // "%-7.7s" cuts " GLOBAL " to seven characters, the width of "VIEWING".
  ConPrintf(con_, "%-7.7s | Field values to be matched to be included in view.", global_ ? " GLOBAL " : "VIEWING");
  ConGoto(con_, 4, 6);
  ConPuts(con_, " SCOPE  | Includes only those records that match all fields.");
  Put(kHeading, 6, 17, "=.!  Min   Max");
  Put(kHeading, 6, 47, "Y.N");
  Put(kHeading, 6, 66, "Y.N");
  for (int i = 0; i < 13; ++i) Put(kLabel, 8 + i, 5, kLabels0[i]);
  for (int i = 0; i < 5; ++i) Put(kLabel, 8 + 2 * i, 37, kLabels1[i]);
  for (int i = 0; i < 4; ++i) Put(kLabel, 8 + 2 * i, 56, kLabels2[i]);
  Put(kLabel, 22, 9, "View   : ");
  DrawCells();
  DrawViewLine();
}

void ViewScreen::DrawViewLine() {
  ConColorRole(con_, kValue);
  ConGoto(con_, 22, 14);
  ConPrintf(con_, "%2d", m_.number);
  ConGoto(con_, 22, 18);
  ConPrintf(con_, "%-31.31s", ShownText(v().Title()).c_str());
  ConColor(con_, 7, 0);
}

void ViewScreen::DrawCells() {
  for (const ViewCell& c : kCells) DrawCell(c);
}

void ViewScreen::DrawStateChar(const ViewCell& c) {
  const int16_t state = v().Word(c.at);
  const bool yes_no = c.kind == CellKind::kYesNo;
  // kDontCare shows '.', kMust '=' or 'Y', and any other state word '!' or 'N'.
  const char ch = state == kDontCare ? '.' : state == kMust ? (yes_no ? 'Y' : '=') : (yes_no ? 'N' : '!');
  Put(state == kDontCare ? kDim : kState, c.row, c.col, std::string(1, ch));
}

void ViewScreen::DrawCell(const ViewCell& c) {
  DrawStateChar(c);
  // Values of a don't-care cell are drawn dimmed as dots even when bounds or text are stored.
  const bool care = v().Word(c.at) != kDontCare;
  switch (c.kind) {
    case CellKind::kYesNo:
      break;
    case CellKind::kPriv:
      for (int i = 0; i < 2; ++i) {
        const int bound = v().Word(c.at + 2 + 2 * i);
        const int col = i == 0 ? 21 : 27;
        // Privilege bounds use -1 for open, unlike ranges, which use kViewNoMin and kViewNoMax.
        if (!care || bound == -1) Put(kDim, c.row, col, "....");
        else Put(kValue, c.row, col, StringPrintf("%-4.4s", PrivBoundName(bound)));
      }
      break;
    case CellKind::kRange: {
      const int16_t lo = v().Word(c.at + 2), hi = v().Word(c.at + 4);
      if (!care || lo <= kViewNoMin) Put(kDim, c.row, c.col + 3, ".....");
      else Put(kValue, c.row, c.col + 3, StringPrintf("%5d", lo));
      if (!care || hi >= kViewNoMax) Put(kDim, c.row, c.col + 9, ".....");
      else Put(kValue, c.row, c.col + 9, StringPrintf("%5d", hi));
      break;
    }
    case CellKind::kText: {
      const std::string pattern = v().Pattern(c.at);
      if (!care) Put(kDim, c.row, c.col + 3, "..........");
      else Put(kValue, c.row, c.col + 3, StringPrintf("%-10.10s", pattern.empty() ? "(NoText)" : ShownText(pattern).c_str()));
      break;
    }
    case CellKind::kKeys: {
      const uint32_t mask = v().KeyMask();
      // An empty mask means none required under kMust and "some" under kMustNot; the text is
      // padded to 32 to cover longer text drawn before.
      std::string text = !care ? std::string(32, '.')
                         : mask != 0 ? FlagLetters(0, mask)
                         : v().Word(c.at) == kMust ? "(no keys)" : "(some keys)";
      text.resize(32, ' ');
      Put(care ? kValue : kDim, c.row, c.col + 3, text);
      break;
    }
    case CellKind::kTags: {
      const uint8_t mask = v().TagMask();
      const std::string text = !care ? "........"
                               : mask != 0 ? TagLetters(mask)
                               : v().Word(c.at) == kMust ? "(NoGrps)" : "(SomGrp)";
      Put(care ? kValue : kDim, c.row, c.col + 3, text);
      break;
    }
  }
}

bool ViewScreen::StatePrompt(const ViewCell& c, const std::string& head, CellMove* move) {
  // Besides the three state letters only move keys are accepted.
  const std::string allowed = ".!=" + kMoveKeys;
  const int k = StatusPrompt(con_, 1, allowed.c_str(), "~%s  %s %s", head.c_str(), kNeEq, kHint1);
  switch (k) {
    case '.':
      v().SetWord(c.at, kDontCare);
      DrawCell(c);
      *move = CellMove::kDown;
      return false;
    case '!':
    case '=':
      v().SetWord(c.at, k == '=' ? kMust : kMustNot);
      DrawCell(c);
      return true;
    case '\r':
      *move = CellMove::kDown;
      // CR goes on to the values only when the cell already cares; either way the cursor then
      // moves down.
      return v().Word(c.at) != kDontCare;
    default:
      *move = MoveOfKey(k);
      return false;
  }
}

CellMove ViewScreen::EditBound(const ViewCell& c, bool maximum) {
  // The minimum sits at at+2 and the maximum at at+4.
  const size_t at = c.at + (maximum ? 4 : 2);
  const int16_t value = v().Word(at);
  const bool open = maximum ? value >= kViewNoMax : value <= kViewNoMin;
  StatusPrompt(con_, 0, "", "~[%s]  (###) %s Empty='Any'", maximum ? c.max_name : c.min_name, kHint2);
  char buffer[6] = "";
  // An open bound starts as an empty field; a set one as up to five characters.
  if (!open) StringPrintf("%d", value).copy(buffer, sizeof buffer - 1);
  ConColorRole(con_, kValue);
  ConGoto(con_, c.row, c.col + (maximum ? 9 : 3));
  const int rc = FieldEdit(con_, buffer, sizeof buffer, 0, ">", "0123456789-");
  ConColor(con_, 7, 0);
  // Whatever key ended the field, the typed text is stored, ESC included.
  v().SetWord(at, BoundOf(buffer, maximum));
  DrawCell(c);
  if (rc == -key::kEscape) return CellMove::kEnd;
  if (rc == -key::kUp) return CellMove::kUp;
  if (rc == -key::kDown) return CellMove::kDown;
  // CR and other endings return kStay, which EditRange takes as "on to the maximum".
  return CellMove::kStay;  // on to the next bound
}

CellMove ViewScreen::EditRange(const ViewCell& c) {
  CellMove move = CellMove::kDown;
  if (StatePrompt(c, StringPrintf("[%s]", c.name), &move)) {
    move = EditBound(c, false);
    if (move == CellMove::kStay) move = EditBound(c, true);
    // Finishing the maximum moves the cursor down.
    if (move == CellMove::kStay) move = CellMove::kDown;
    const int16_t lo = v().Word(c.at + 2), hi = v().Word(c.at + 4);
    // Both bounds open means no condition, so the cell returns to don't care.
    if (lo <= kViewNoMin && hi >= kViewNoMax) {
      v().SetWord(c.at, kDontCare);
    } else if (hi < lo) {
      v().SetWord(c.at + 2, hi);
      v().SetWord(c.at + 4, lo);
    }
  }
  StatusClear(con_);
  DrawCell(c);
  return move;
}

CellMove ViewScreen::EditText(const ViewCell& c) {
  CellMove move = CellMove::kDown;
  if (StatePrompt(c, StringPrintf("[%s]", c.name), &move)) {
    StatusPrompt(con_, 0, "", "~[%s]  %s %s", c.name, "(*? ok as wildcards)", kHint2);
    // Ten characters plus the terminator, the width DrawCell shows.
    char buffer[11] = "";
    v().Pattern(c.at).copy(buffer, sizeof buffer - 1);
    ConColorRole(con_, kValue);
    ConGoto(con_, c.row, c.col + 3);
    const int rc = FieldEdit(con_, buffer, sizeof buffer, 0, "Y>", "");
    ConColor(con_, 7, 0);
    Trim(buffer);
    v().SetPattern(c.at, buffer);
    // Any ending but ESC or Up moves down; the text is stored in every case.
    move = rc == -key::kEscape ? CellMove::kEnd : rc == -key::kUp ? CellMove::kUp : CellMove::kDown;
  }
  StatusClear(con_);
  DrawCell(c);
  return move;
}

CellMove ViewScreen::EditPrivBound(const ViewCell& c, bool maximum) {
  // The prompt names the levels as the host's manuals did; every level's
  // letter is taken.
  const std::string allowed = std::string(".") + kPrivLetters + "\r\x1b\x05\x18";
  const int k = StatusPrompt(con_, 1, allowed.c_str(), "~[%s]  (PrivLtr) %s", maximum ? "MaxPriv" : "MinPriv", kHint2);
  const size_t at = c.at + (maximum ? 4 : 2);
  // "." opens this bound (-1).
  if (k == '.') v().SetWord(at, -1);
  else if (std::strchr(kPrivLetters, k)) v().SetWord(at, static_cast<int16_t>(PrivValueOfLetter(static_cast<char>(k))));
  DrawCell(c);
  // CR, "." and a level letter all go on, to the maximum or out of the cell.
  if (k == '\r' || k == '.' || std::strchr(kPrivLetters, k)) return CellMove::kStay;
  return MoveOfKey(k);
}

CellMove ViewScreen::EditPriv(const ViewCell& c) {
  CellMove move = CellMove::kDown;
  if (StatePrompt(c, "[Privilege]  (TDLNWPFEASH)", &move)) {
    move = EditPrivBound(c, false);
    if (move == CellMove::kStay) move = EditPrivBound(c, true);
    if (move == CellMove::kStay) move = CellMove::kDown;
    // Both bounds open drops the condition to don't care.
    if (v().Word(c.at + 2) == -1 && v().Word(c.at + 4) == -1) v().SetWord(c.at, kDontCare);
  }
  StatusClear(con_);
  DrawCell(c);
  return move;
}

// The keys cell and the group tags cell: letters flip a key (a tag) of the mask.
CellMove ViewScreen::EditMask(const ViewCell& c) {
  const bool keys = c.kind == CellKind::kKeys;
  CellMove move = CellMove::kDown;
  if (StatePrompt(c, keys ? "[Keys]" : "[GroupTags]", &move)) {
    // A letter's position is its bit: for keys, 'C' flips bit 2 and '0' bit 26; tags use A to H
    // for bits 0 to 7.
    const std::string letters = keys ? "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345" : "ABCDEFGH";
    const std::string allowed = letters + "+-" + kMoveKeys;
    for (;;) {
      const int k = keys ? StatusPrompt(con_, 1, allowed.c_str(), "~[Keys]  +)ALL -)None %s", kHint2)
                         : StatusPrompt(con_, 1, allowed.c_str(), "~[GroupTags]  (A-H) +)All -)None %s", kHint2);
      const size_t bit = letters.find(static_cast<char>(k));
      uint32_t mask = keys ? v().KeyMask() : v().TagMask();
      const uint32_t all = keys ? 0xFFFFFFFFu : 0xFFu;
      if (k == '+') mask = all;
      else if (k == '-') mask = 0;
      else if (bit != std::string::npos) mask ^= 1u << bit;
      else {
        // Only a key that is not a letter, "+" or "-" leaves the loop; CR moves down.
        move = k == '\r' ? CellMove::kDown : MoveOfKey(k);
        break;
      }
      if (keys) v().SetKeyMask(mask);
      else v().SetTagMask(static_cast<uint8_t>(mask));
      DrawCell(c);
    }
  }
  StatusClear(con_);
  DrawCell(c);
  return move;
}

CellMove ViewScreen::EditYesNo(const ViewCell& c) {
  const std::string allowed = ".NY" + kMoveKeys;
  // The cell stays open for any number of Y, N and "." presses, redrawn after each; only a move
  // key leaves.
  for (;;) {
    const int k = StatusPrompt(con_, 1, allowed.c_str(), "~[%s]  %s %s", c.name, "Y)es N)o", kHint1);
    if (k == '.' || k == 'N' || k == 'Y') {
      v().SetWord(c.at, k == '.' ? kDontCare : k == 'Y' ? kMust : kMustNot);
      DrawCell(c);
      continue;
    }
    return k == '\r' ? CellMove::kDown : MoveOfKey(k);
  }
}

CellMove ViewScreen::EditCell(const ViewCell& c) {
  switch (c.kind) {
    case CellKind::kPriv: return EditPriv(c);
    case CellKind::kRange: return EditRange(c);
    case CellKind::kText: return EditText(c);
    case CellKind::kKeys:
    case CellKind::kTags: return EditMask(c);
    case CellKind::kYesNo: return EditYesNo(c);
  }
  // Reached only for a kind outside the enum, and ends the edit.
  return CellMove::kEnd;
}

void ViewScreen::EditCells() {
  // EditGridCells moves the cursor over kCells by the CellMove each cell's editor returns.
  EditGridCells(kCells, [this](const ViewCell& c) { return EditCell(c); });
  StatusClear(con_);
}

void ViewScreen::Pick(int number) {
  // The shown view is stored back before switching, so edits survive moving between views.
  views_[static_cast<size_t>(m_.number)] = v();
  // Wraps both ways: Left from view 0 gives (-1 + kViewCount) % kViewCount, the last view.
  m_.number = (number + kViewCount) % kViewCount;
  m_.current = views_[static_cast<size_t>(m_.number)];
  DrawCells();
  DrawViewLine();
}

void ViewScreen::EditTitle() {
  char buffer[32] = "";
  const std::string old = v().Title();
  old.copy(buffer, sizeof buffer - 1);
  ConColorRole(con_, kValue);
  ConGoto(con_, 22, 18);
  const int rc = FieldEdit(con_, buffer, sizeof buffer, 0, "Y>", "");
  ConColor(con_, 7, 0);
  Trim(buffer);
  // ESC leaves the old title; any other ending stores the trimmed text, up to 31 characters.
  if (rc != -key::kEscape) v().SetTitle(buffer);
  DrawViewLine();
}

// The loop ends only through A or ESC, and both save the set.
bool ViewScreen::Run() {
  Load();
  Draw();
  const std::string allowed = std::string("EA0123456789T?\x1b") + "\x13\x04";
  for (;;) {
    const int k = StatusPrompt(con_, 1, allowed.c_str(),
                               "~E)dit  A)ccept  0-9/Lft/Rgt)ViewNo  T)itle  ?)Help  ESC)Quit: ");
    if (k == 'E') {
      EditCells();
    } else if (k == 'A' || k == key::kEscape) {
      // A turns the view on and makes ViewEditor return true; ESC turns it off.
      m_.state = k == 'A' ? ViewState::kOn : ViewState::kOff;
      Save();
      return k == 'A';
    } else if (k >= '0' && k <= '9') {
      Pick(k - '0');
    } else if (k == key::kRight || k == key::kLeft) {
      Pick(m_.number + (k == key::kRight ? 1 : -1));
    } else if (k == 'T') {
      EditTitle();
    } else if (k == '?') {
      // The screen is redrawn only when SessionHelp returns 0.
      if (SessionHelp(s_, "uManView", "UMANVIEW", 2, 1, 23, 79) == 0) Draw();
    }
  }
}

}  // namespace

bool ViewEditor(Session& session, bool global) { return ViewScreen(session, global).Run(); }

}  // namespace ktal
