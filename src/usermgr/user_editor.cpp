/*
 * Draws and runs the User Manager's record editor: the screen template, the display of one user
 * record, and the command loop that reads keys and dispatches them. Run builds the CWF table,
 * reads the current record into record_ and loops. While changed_ is set, each key passes a guard
 * that demands W)rite or R)estore before any key that leaves or reworks the record; then the key
 * goes to Dispatch. Record numbers are 1-based throughout, and ReadRecord maps them to the file's
 * 0-based reads and refreshes cwf_state_ with them. The record and page reached are stored back in
 * the session when the loop ends.
 */
#include "usermgr/user_editor.h"

#include <cstring>

#include "base/util_text.h"
#include "platform/cp437.h"
#include "screen/bar_menu.h"
#include "screen/field_edit.h"
#include "screen/session_keys.h"
#include "screen/title_bar.h"
#include "usermgr/status_reporter.h"

namespace ktal {

namespace {

// Template lines, written in UTF-8 here (box drawing as its look-alikes) and
// turned into code page 437 when drawn.
constexpr const char* kTopRows[] = {
    "(K)ill:       T)ag:",
    "(U)ser       RecNo        IdxKey             (U)ser   : ",
    " │ N)ame:                                     │ K)eys-' ",
    " │ A)ddr:                                     │ mO)dm#: ",
    " │ C)ity:                                     │ passW): ",
    " │ B)irt:      M)   D)                        │ S)pWel:         L)ang:",
    " │ T)rue:                                     │ R)ems.: ",
    " │ P)riv:             U)serList:              └ sE)ct.: ",
};
// Page 1 fills rows 10 to 20 with these eleven lines, and row 21 then takes kCommandRow21.
constexpr const char* kPage1Rows[] = {
    " └ mY)ans: ",
    "(D)S)peech Synth Mode..........:             (D)isplay ─────────────────────",
    " │ A)sk configuration..........:              │ H)otKey           : ",
    " │ M)enu detail level..........:              │ R)eturn           : ",
    " │ L)ines......................:              │ G)raph            : ",
    " │ C)olumns....................:              │ B)lockChat        : ",
    " │ T)AB Handling ..............:              │ +)timePromt       : ",
    " │ N)ulls after CRs............:              │ D)efProt          : ",
    " │ P)ause with MORE?...........:              │ !)ascii           : ",
    " │ V)ideo Enhancement..........:              │ F)ormFeeds        : ",
    " └ E)ditor [MSG] type..........:              └ I)BM GraphChars as: ",
};
// Page 2 fills rows 10 to 21 with these twelve lines, so this page has no command line on row 21,
// and DrawFigure paints into the box on the right.
constexpr const char* kPage2Rows[] = {
    "(H)ist 1)st-Call:                            (M)acro ",
    " │ L)ast----Call:                        Days │ M)essMacro: ",
    " │ C)alls Todate:          (#) 1) 2) 3) 4) 5) │ F)ileMacro: ",
    " │ T)-24hr-Usage:      min  |  00 00 00 00 00 │ D)ef-Macro: ",
    " │ K)-24hr-DnLds:      kb   AnnounceMsgCounts │ ",
    " │ M)essage-Area:                             │ ",
    " │ F)ile-Area...:         (X)piry───┤D)       │ ",
    " │ D)nLd [Tot]..:       kb │        │R)     d │ ",
    " │ U)pLd [Tot]..:       kb C)alexp:Y│         │ ",
    " │ +)Credits...$:          M)inexp:Y│+)     m │ ",
    " │ -)Debits....$:          A)xeUsr:Y│-)     m │ ",
    " └ =)Level CR/DB:        = L)owPrv:Y        m └───────────────────────────────┘",
};
// A tilde starts a run in the hot colour that lasts until the next ')', '_' or blank, and the
// tilde itself prints as a blank (see DrawTemplate).
constexpr const char* kCommandRow21 =
    " *)ShowPwd ~HOM:END_1st:Lst R_estor !_Redrw O_utp ^_Cty I_ndx E_xport   ?_Help ";
// Drawn on rows 22 and 23 of both pages; ShowRecord writes the record count after TotUsr on row
// 23.
constexpr const char* kCommandRows[] = {
    " @)CWF-Mgr ~Lft:Rgt_Prv:Nxt W_rite  A_ppend L_ist P_ack V_iew =_Mac Q_End:Menu ",
    " TotUsr      ~###_GotoRecNo Z_apDef C_lrLim F_ind S_ort G_lob       \\_End:DOS  ",
};

// The two figures of page 2 (columns 53 to 73 of rows 15 to 21), drawn in
// turn: a terminal and a modem, each with its feet on the box line.
constexpr const char* kFigures[2][7] = {
    {"  .-------------.", "  | .---------. |", "  | | C:\\>_   | |", "  | '---------' |",
     "  '------+------'", "     ____|____", "     \"\"     \"\""},
    {"     ___________", "    /          /|", "   /__________/ |", "   | o o o o  | |",
     "   | ~~~~~~~~ |/", "   '----------'", "    \"\"      \"\""},
};

// Roles for template text and its hot letters (DrawTemplate), for item values by their role
// (ShowItem), and for the page 2 figure.
constexpr ColourRole kFieldText{{7, 0}, {3, 0}};
constexpr ColourRole kFieldHot{{15, 0}, {14, 0}};
constexpr ColourRole kCommandText{{7, 0}, {2, 0}};
constexpr ColourRole kCommandHot{{15, 0}, {10, 0}};
constexpr ColourRole kValue{{15, 0}, {15, 0}};
constexpr ColourRole kAlert{{15, 0}, {12, 0}};
constexpr ColourRole kCwfNew{{15, 0}, {14, 0}};
constexpr ColourRole kCwfSeen{{7, 0}, {10, 0}};
constexpr ColourRole kFigure{{7, 0}, {8, 0}};


// The keys the command loop takes, and those that first ask to write or
// restore a changed record.
const std::string kCommandKeys = std::string("=?!@*#^ACDEFGHIKLMOPQ\\RSTUWVXZ\x1b+-0123456789") +
                                 "\x05\x18\x13\x04\x17\x1a\x12\x03";
// When a key in this list arrives while changed_ is set, the editor first asks for W)rite or
// R)estore. The item keys, W and R themselves, and screen keys such as ! and * are not in the
// list, so they go straight through.
const std::string kGuardedKeys = std::string("AEFGILNOPQ\\SV@\x1b=+-0123456789") +
                                 "\x05\x18\x13\x04\x17\x1a\x12\x03";

}  // namespace

// Starts on the record and page the session remembers from the last run; Run later clamps the
// record to the file.
UserEditor::UserEditor(Session& session, UserFile& file)
    : s_(session), con_(session.con), file_(file) {
  current_ = session.user_manager.record;
  page_ = session.user_manager.page;
}

// Gathers what ktal::ShowItem needs besides the record: the change and password flags, the CWF
// state, the zone and today's day number. While a view is on, view_state is 1 when the record
// matches and 2 when it does not; with no view it stays 0.
ShowContext UserEditor::Context() const {
  ShowContext c;
  c.changed = changed_;
  c.show_password = show_password_;
  c.cwf_state = cwf_state_;
  c.zone = s_.settings.zone;
  c.today = LocalDayNumber(NowSeconds(s_.clock, s_.settings.zone), s_.settings.zone);
  if (ViewOn()) c.view_state = InView(current_, record_, cwf_state_) ? 1 : 2;
  return c;
}

bool UserEditor::ReadRecord(int n) {
  UserRecord read;
  // Record n is read at index n - 1. On a failed read, record_ keeps its previous contents and
  // only the CWF state is reset, so a caller that then shows the record shows the old one.
  if (file_.Read(n - 1, &read) != 0) {
    cwf_state_ = 0;
    return false;
  }
  record_ = read;
  cwf_state_ = cwf_.StateOf(n, record_.LastCall());
  return true;
}

// Two rules set the colours: a character directly before ')' or '_' is hot, and a '~' starts a hot
// run that ends at the next ')', '_' or blank, which is itself drawn normal. In " *)ShowPwd
// ~HOM:END_1st" the '*' is hot, the tilde prints as a hot blank, "HOM:END" is hot, and '_' and
// "1st" are normal.
void UserEditor::DrawTemplate(int row, const char* line, bool commands) {
  const std::string text = cp437::FromUtf8(line);
  const ColourRole& normal = commands ? kCommandText : kFieldText;
  const ColourRole& hot = commands ? kCommandHot : kFieldHot;
  ConGoto(con_, row, 1);
  bool in_tilde = false;
  int last = -1;  // 0 normal, 1 hot: colours are sent only where they change
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    const bool marker = ch == ')' || ch == '_' || ch == ' ';
    if (ch == '~') in_tilde = true;
    else if (in_tilde && marker) in_tilde = false;
    const bool before_marker = i + 1 < text.size() && (text[i + 1] == ')' || text[i + 1] == '_');
    const int want = in_tilde || before_marker ? 1 : 0;
    if (want != last) ConColorRole(con_, want ? hot : normal);
    last = want;
    ConPutc(con_, ch == '~' ? ' ' : static_cast<unsigned char>(ch));
  }
  ConColor(con_, 7, 0);
}

// Draws one of the two figures and flips second_figure_, so each redraw of page 2 shows the other
// figure from the previous one.
void UserEditor::DrawFigure() {
  const auto& figure = kFigures[second_figure_ ? 1 : 0];
  second_figure_ = !second_figure_;
  ConColorRole(con_, kFigure);
  // Blanks are skipped, so the marks of the last line sit on the box line.
  for (int i = 0; i < 7; ++i)
    for (int j = 0; figure[i][j]; ++j)
      if (figure[i][j] != ' ') {
        // Figure row i, column j lands on screen row 15 + i, column 53 + j, so the seventh line
        // falls on row 21.
        ConGoto(con_, 15 + i, 53 + j);
        ConPutc(con_, figure[i][j]);
      }
  ConColor(con_, 7, 0);
}

// Clears the screen and draws only the template of the current page; the values come from
// ShowRecord, which callers run after it.
void UserEditor::DrawPage() {
  ConColor(con_, 7, 0);
  ConClear(con_);
  TitleBar(con_, page_ == 1 ? "UserMgr - Page 1 of 2" : "UserMgr - Page 2 of 2");
  for (int i = 0; i < 8; ++i) DrawTemplate(2 + i, kTopRows[i], false);
  ClearRows(con_, 10, 1, 12);
  if (page_ == 1) {
    for (int i = 0; i < 11; ++i) DrawTemplate(10 + i, kPage1Rows[i], false);
    DrawTemplate(21, kCommandRow21, true);
  } else {
    for (int i = 0; i < 12; ++i) DrawTemplate(10 + i, kPage2Rows[i], false);
    DrawFigure();
  }
  DrawTemplate(22, kCommandRows[0], true);
  DrawTemplate(23, kCommandRows[1], true);
}

// Text and colour role come from ktal::ShowItem with the current Context. The UK item is split:
// its first 16 characters go at the item's place and the rest on the row below.
void UserEditor::ShowItem(const UserItem& item) {
  const ItemShown shown = ktal::ShowItem(item, record_, Context());
  switch (shown.role) {
    case ItemRole::kValue: ConColorRole(con_, kValue); break;
    case ItemRole::kAlert: ConColorRole(con_, kAlert); break;
    case ItemRole::kCwfNew: ConColorRole(con_, kCwfNew); break;
    case ItemRole::kCwfSeen: ConColorRole(con_, kCwfSeen); break;
  }
  ConGoto(con_, item.row, item.col);
  if (std::strcmp(item.code, "UK") == 0) {
    ConPuts(con_, shown.text.substr(0, 16).c_str());
    ConGoto(con_, item.row + 1, item.col);
    ConPuts(con_, shown.text.substr(16).c_str());
  } else {
    for (char ch : shown.text) ConPutc(con_, static_cast<unsigned char>(ch));
  }
  ConColor(con_, 7, 0);
}

void UserEditor::ShowItemByCode(const char* code) {
  if (const UserItem* item = FindItem(page_, code)) ShowItem(*item);
}

// Writes the record number at row 3, column 20, then the file's record count after TotUsr on row
// 23, then every item of the current page.
void UserEditor::ShowRecord() {
  ConColorRole(con_, kValue);
  ConGoto(con_, 3, 20);
  ConPrintf(con_, "%-5d", current_);
  ConGoto(con_, kUmTotalRow, 9);
  ConPrintf(con_, "%-5d", file_.Count());
  for (const UserItem& item : PageItems(page_)) ShowItem(item);
  ConColor(con_, 7, 0);
}

// Sets the flag and repaints the **UPD item at once, so the change shows before the command loop's
// own refresh.
void UserEditor::MarkChanged() {
  changed_ = true;
  ShowItemByCode("**UPD");
}

bool UserEditor::Run() {
  // Status prompts go to row 24 for as long as the editor runs.
  con_.status_row = kUmStatusRow;
  con_.status_col = 1;
  changed_ = false;
  StatusPrompt(con_, 0, "", "~Finding CWF's ...");
  // The CWF table must be built before the first ReadRecord, which takes each record's CWF state
  // from it.
  cwf_.Build(s_.settings.drives, s_.settings.paths.vorn_root, s_.settings.zone);
  StatusClear(con_);
  // A remembered record outside 1 to Count falls back to 1. With an empty file current_ is 1 and
  // the read simply fails.
  if (current_ < 1 || current_ > file_.Count()) current_ = 1;
  ReadRecord(current_);
  DrawPage();
  ShowRecord();
  bool running = true;
  while (running) {
    // Repainted on every turn, because some commands set or clear changed_ directly instead of
    // through MarkChanged.
    ShowItemByCode("**UPD");
    int key = StatusPrompt(con_, 1, kCommandKeys.c_str(), "~Menu or Field Code: ");
    // The answer replaces the key. R or W runs Restore or Write instead of the command asked for,
    // which must then be typed again; ENTER or ESC drops the key and returns to the prompt.
    if (changed_ && kGuardedKeys.find(static_cast<char>(key)) != std::string::npos) {
      const int answer = StatusPrompt(con_, 1, "RW\r\x1b", "~Must W)rite or R)estore first!");
      if (answer == '\r' || answer == key::kEscape) continue;
      key = answer;
    }
    running = Dispatch(key);
  }
  // Saved so the next UserEditor in this session opens on the same record and page.
  s_.user_manager.record = current_;
  s_.user_manager.page = page_;
  return backslash_;
}

bool UserEditor::Dispatch(int k) {
  switch (k) {
    case key::kPgDn:
    case key::kPgUp: {
      // PgDn always means page 2 and PgUp page 1; nothing is redrawn when that page is already
      // shown.
      const int want = k == key::kPgDn ? 2 : 1;
      if (page_ != want) {
        page_ = want;
        DrawPage();
        ShowRecord();
      }
      return true;
    }
    case key::kRight: case key::kDown: case '+': Step(1); return true;
    case key::kLeft: case key::kUp: case '-': Step(-1); return true;
    case key::kHome:
      current_ = 1;
      ReadRecord(current_);
      ShowRecord();
      return true;
    case key::kEnd:
      // With an empty file, End still lands on record 1.
      current_ = std::max(file_.Count(), 1);
      ReadRecord(current_);
      ShowRecord();
      return true;
    case key::kEscape: case 'Q':
      // Leaving by ESC or Q also clears direct_entry in the startup settings. The backslash exit
      // leaves that setting as it is and makes Run return true.
      s_.settings.startup.direct_entry = 0;
      return false;
    case '\\':
      backslash_ = true;
      return false;
    case 'U': case 'D': case 'H': case 'M': case 'X':
      PickItem(k);
      return true;
    case 'K': case 'T': case '#': {
      // K, T and # each name a single item, coded as the key followed by '#', e.g. "T#"; if that
      // code is missing from this page, nothing happens.
      const char code[3] = {static_cast<char>(k), '#', 0};
      if (const UserItem* item = FindItem(page_, code)) EditItem(*item);
      return true;
    }
    case '*':
      show_password_ = !show_password_;
      ShowItemByCode("UW");
      return true;
    case '=': SessionMacroPlay(s_, 0); return true;
    case '?': Help(); return true;
    case '@': CwfCommand(); return true;
    case 'A': Append(); return true;
    case 'C': ClearLimits(); return true;
    case '!':
      DrawPage();
      ShowRecord();
      return true;
    case 'I': Rebuild(); return true;
    case 'R': Restore(); return true;
    case 'W': Write(); return true;
    case 'Z': Zap(); return true;
    case 'F': Find(); return true;
    case 'L': List(); return true;
    case 'O': Report(); return true;
    case 'E': Export(); return true;
    case 'P': Pack(); return true;
    case 'S': Sort(); return true;
    case '^': CityFix(); return true;
    case 'V': ViewCommand(); return true;
    case 'G': GlobalCommand(); return true;
    default:
      // A digit opens the jump prompt with that digit already typed; any other key is ignored.
      if (k >= '0' && k <= '9') JumpTo(k);
      return true;
  }
}

// Asks for the second letter of an item code within a group, then edits that item. The letters
// offered depend on the page; for example, Y is offered in the U)ser group on page 1 only.
void UserEditor::PickItem(int group) {
  struct Question {
    int key;
    const char* format;
    const char* page1;
    const char* page2;
  };
  static constexpr Question kQuestions[] = {
      {'U', "~Which (U)ser Item [%s]:", "NACBMDTPUKOWSLREY", "NACBMDTPUKOWSLRE"},
      {'D', "~Which (D)isplay Item [%s]: ", "SAMLCTNPVEHRGB+D!FI", "SAMLCTNPVEHRGB+D!FI"},
      {'H', "~Which (H)istory Item [%s]: ", "L1CTKMFDU=+-", "L1CTKMFDU=+-"},
      {'M', "~Which (M)acro Item [%s]:", "", "MFD"},
      {'X', "~Date: C=OnOff D)ate R)emDays   Mins: M=OnOff +)CR -)DB   IfExp: A)xe L)ower", "CM+-ALDR",
       "CM+-ALDR"},
  };
  for (const Question& q : kQuestions) {
    if (q.key != group) continue;
    const char* letters = page_ == 1 ? q.page1 : q.page2;
    if (letters[0] == 0) return;  // M on page 1
    // ENTER and ESC are always accepted, so the question can be left without a choice.
    const std::string allowed = std::string(letters) + "\r\x1b";
    const int letter = StatusPrompt(con_, 1, allowed.c_str(), q.format, letters);
    if (letter == '\r' || letter == key::kEscape) return;
    // The code is the group letter followed by the chosen letter: D then H gives "DH", which is
    // looked up on the current page.
    const char code[3] = {static_cast<char>(group), static_cast<char>(letter), 0};
    if (const UserItem* item = FindItem(page_, code)) EditItem(*item);
    return;
  }
}

// Repaints the item after every edit, changed or not, so the text on screen matches record_ again.
void UserEditor::EditItem(const UserItem& item) {
  ItemEditor editor(*this);
  if (editor.Edit(item)) MarkChanged();
  ShowItem(item);
}

// Moves to the nearest record in the given direction that can be read and matches the view; with
// no view on, that is simply the neighbour. Scanning reads each candidate into record_, so when
// none qualifies or ESC stops the scan, the starting record is read back. On the last record,
// Step(1) scans nothing and just rereads it.
void UserEditor::Step(int direction) {
  StatusPrompt(con_, 0, "", "~BUSY, ESC=Quit");
  const int start = current_;
  bool escaped = false;
  for (int n = start + direction; n >= 1 && n <= file_.Count() && !escaped; n += direction) {
    // Only a view makes this a scan worth stopping; without one, keys typed
    // ahead (or played from a macro) are left for the command loop.
    escaped = ViewOn() && EscapePressed();
    if (!escaped && ReadRecord(n) && InView(n, record_, cwf_state_)) {
      current_ = n;
      ShowRecord();
      StatusClear(con_);
      return;
    }
  }
  ReadRecord(start);
  ShowRecord();
  // Without a view, running off either end of the file gives no message.
  if (ViewOn() && !escaped) StatusPrompt(con_, 1, "", "No more records match view");
  StatusClear(con_);
}

// The buffer starts with the digit already typed; a negative result from FieldEdit cancels the
// jump.
void UserEditor::JumpTo(int first_digit) {
  StatusPrompt(con_, 0, "", "~Jump to Rec#: ");
  char buffer[5] = {static_cast<char>(first_digit), 0};
  const int rc = FieldEdit(con_, buffer, sizeof buffer, 0, ">9", "");
  StatusClear(con_);
  if (rc < 0) return;
  const long n = LeadingNumber(buffer);
  // Out-of-range numbers, 0 included, only report the valid range, e.g. "Rec# 0 not within 1-250",
  // and the current record stays.
  if (n < 1 || n > file_.Count()) {
    StatusPrompt(con_, 1, "", "Rec# %ld not within 1-%d", n, file_.Count());
    return;
  }
  current_ = static_cast<int>(n);
  ReadRecord(current_);
  ShowRecord();
  StatusClear(con_);
}

// Only an answer of Y appends. The new record holds the same defaults as Zap and is already on
// file, so changed_ is cleared, and current_ moves to the last record by count. Results 1 and 2
// are reported as write failures; any other result passes silently.
void UserEditor::Append() {
  if (StatusPrompt(con_, 1, "", "~Append NEW User Record? y/N: ") != 'Y') return;
  record_ = ZapDefaults();
  const int result = file_.Append(record_);
  current_ = file_.Count();
  changed_ = false;
  cwf_state_ = 0;
  if (result == 1 || result == 2)
    StatusPrompt(con_, 1, "", "Err(%d): Can't write user #%d", result, current_);
  ShowRecord();
}

// Resets record_ to the defaults in memory only. The file is untouched until W)rite, and changed_
// makes the guard ask before the record is left.
void UserEditor::Zap() {
  if (StatusPrompt(con_, 1, "", "~ERASE ALL FIELDS? y/N: ") != 'Y') return;
  record_ = ZapDefaults();
  changed_ = true;
  ShowRecord();
  StatusClear(con_);
}

// Discards edits by reading the current record from the file again.
void UserEditor::Restore() {
  ReadRecord(current_);
  changed_ = false;
  ShowRecord();
  StatusClear(con_);
}

// The record counts as unchanged after any result; failures are only reported.
void UserEditor::Write() {
  const int result = file_.Write(current_, record_);
  changed_ = false;
  ShowItemByCode("**UPD");
  if (result == 1 || result == 2) {
    StatusPrompt(con_, 1, "", "Err(%d): Can't write user #%d", result, current_);
  } else if (result == 3) {
    // A name whose key another user holds is left out of the index, as the
    // host itself does; anything else is a failure of the index.
    const std::string key = UserIndexKey(record_.Name());
    int32_t data = -1;
    // It counts as a duplicate only when a cursor is open, the name's key is found, and the key's
    // data points at a record other than current_.
    const bool duplicate = file_.cursor() &&
                           file_.engine().IdxFind(file_.cursor(), key.data(),
                                                  static_cast<int>(key.size()), &data) == IDX_FOUND &&
                           data != UserOffsetOf(current_);
    if (!duplicate) StatusPrompt(con_, 1, "", "IdxErr: Can't update index for rec %d", current_);
  }
}

// Zeroes the day's kilobyte and minute counts in memory; W)rite stores them.
void UserEditor::ClearLimits() {
  record_.SetNumber(uf::kDayKB, 0);
  record_.SetNumber(uf::kDayMins, 0);
  changed_ = true;
  ShowRecord();
  StatusClear(con_);
}

// Declining returns to record 1, and so does a rebuild that returns 0. A failed rebuild stays on
// current_, with record_ as RebuildIndex left it. In every case changed_ ends up cleared.
void UserEditor::Rebuild() {
  if (StatusPrompt(con_, 1, "", "~Recreate user index? y/N: ") != 'Y') {
    current_ = 1;
    ReadRecord(current_);
    ShowRecord();
    return;
  }
  StatusReporter reporter(con_);
  if (file_.RebuildIndex(reporter, &record_) == 0) {
    current_ = 1;
    ReadRecord(current_);
  }
  changed_ = false;
  ShowRecord();
  StatusClear(con_);
}

// The menu gets pointers to record_, cwf_state_ and the table, so it works on them directly. The
// template is redrawn only when CwfMenu returns 0, but the state is always recomputed from the
// table and the record's last call, and the values are always repainted.
void UserEditor::CwfCommand() {
  const CwfTarget target{current_, &record_, &cwf_state_, &cwf_};
  if (CwfMenu(s_, target) == 0) DrawPage();
  cwf_state_ = cwf_.StateOf(current_, record_.LastCall());
  ShowRecord();
}

// The page is redrawn only when SessionHelp returns 0.
void UserEditor::Help() {
  if (SessionHelp(s_, "uManHelp", "UMAN", 2, 1, 23, 79) == 0) {
    DrawPage();
    ShowRecord();
  }
}

}  // namespace ktal
