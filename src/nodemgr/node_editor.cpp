// The Nodelist Manager's edit screen: one node at a time, every field
// editable, and the commands that write, restore, delete and insert nodes.
#include <cstdio>
#include <cstring>
#include <string>

#include "base/ascii.h"
#include "base/util_text.h"
#include "nodemgr/nodemgr.h"
#include "nodemgr/node_screen.h"
#include "screen/bar_menu.h"
#include "screen/field_edit.h"
#include "screen/session_keys.h"
#include "screen/title_bar.h"

namespace ktal {

namespace {

// Indexed by NodeRole.
constexpr ColourRole kRoles[] = {
    {{7, 0}, {3, 0}},    // template text
    {{15, 0}, {14, 0}},  // template key letters
    {{15, 0}, {10, 1}},  // field values
    {{15, 0}, {13, 0}},  // changes marker
    {{0, 7}, {3, 1}},    // footer text
    {{15, 7}, {14, 1}},  // footer key letters
    {{7, 0}, {7, 0}},    // screen clearing
    {{0, 7}, {11, 1}},   // list header
    {{7, 0}, {7, 0}},    // list line 2
    {{15, 7}, {14, 1}},  // list line 1 of a zone node
    {{0, 7}, {13, 1}},   // ... a region node
    {{0, 7}, {10, 1}},   // ... a host
    {{15, 0}, {11, 1}},  // ... a hub
    {{15, 0}, {11, 0}},  // ... any other node
    {{0, 7}, {1, 7}},    // flag-bit cursor
};

// Code page 437 box characters of the template.
#define VL "\xB3"  // vertical line
#define HL "\xC4"  // horizontal line
#define LJ "\xC3"  // left junction
#define CR "\xC5"  // cross
#define TR "\xBF"  // top-right corner
#define BL "\xC0"  // bottom-left corner
#define BR "\xD9"  // bottom-right corner

// Eighteen rows drawn one under another by DrawTemplate; an empty string is a row left as cleared.
// A letter before ")" is a command key and is drawn in the key colour. The values are written over
// these rows at the row and column constants below.
constexpr const char* kTemplate[18] = {
    "       N)ode-Order..:             Nodelist EDitor   ",
    "",
    "",
    "       A)ddr:     /                H)ub:           P)assword: ",
    "",
    "       S)ystem Title: ",
    "       O)perator....: ",
    "       " BL HL "index key..: ",
    "       G)eneral Info: ",
    "       T)elephone...: ",
    "",
    "       U)ser cost...:               Region                       ",
    "       C)all cost...:            Host " VL " Zone            Point    ",
    "                                Hub " VL " " VL " " VL " CM              " VL,
    "       M)odem type..:             " LJ HL CR HL CR HL CR HL CR HL HL HL HL HL "B)its" HL HL HL HL
    HL CR HL HL HL HL HL TR,
    "       @)BaudRate...: ",
    "                                  0 1 2 3 4 5 6 7 8 9 A B C D E F",
    "                                  " BL "Defined" BR " " BL "Rsrvd" BR " " BL HL HL HL "User" HL
    HL HL HL BR,
};

// In "~HOM_1stNod", the "~" shows as a blank and "HOM" in the key colour up to the "_".
constexpr const char* kFooter[2] = {
    "~HOM_1stNod~Lft)NxtNod  E)ditAll  F)ind I)nsert W)rite    \\_End/DOS   ?_Help   ",
    "~END_LstNod~Rgt)PrvNod            L)ist D)elete R)estore  Q_End/Menu  =_Macro  ",
};

// Screen rows of the values. kDigitRow holds the hex digits under the flag bits, and kEditAllRow
// holds the note shown during Edit all.
constexpr int kOrderRow = 3, kChangesRow = 4, kAddressRow = 6, kSystemRow = 8, kOperatorRow = 9,
              kKeyRow = 10, kLocaleRow = 11, kPhoneRow = 12, kUserCostRow = 14,
              kCallCostRow = 15, kModemRow = 17, kBaudRow = 18, kDigitRow = 19, kEditAllRow = 20;
// Text values start at kValueCol and are padded or cut to kTextWidth.
constexpr int kValueCol = 23;
constexpr int kTextWidth = 39;
// FieldFlags draws a blank and then two columns per bit from here, so bit i sits at column 35 +
// 2i, above its hex digit on kDigitRow.
constexpr int kFlagCol = 34;

// Keys of the command prompt: letters, marks and the navigation keys.
constexpr const char kCommandKeys[] =
    "ABCDEFGHILMNOPQ~\\RSTUW@!?\x1b=+-12\x03\x04\x05\x12\x13\x17\x18\x1a";
// Characters the packing keeps (letters in either case, digits, blank,
// hyphen, apostrophe): what an operator name may hold.
constexpr const char kNameCharacters[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 -'";

// What a handler returns when it only shows its value. It is not negative, so Edit all treats it
// as a field left normally and moves to the next.
constexpr int kLeftOnEnter = 0;

// Keys that leave the node shown, and so are held while there are unwritten changes.
bool IsNavigation(int key) {
  switch (key) {
    case key::kPgDn: case key::kRight: case key::kUp: case key::kPgUp:
    case key::kLeft: case key::kHome: case key::kDown: case key::kEnd:
      return true;
    default:
      return false;
  }
}

// Writes a template or footer line: "~" shows as a blank and starts the key
// colour, a character before ")" or "_" is in the key colour, and ")" or "_"
// ends it. The colour is sent only where it changes: on a remote line every
// colour sequence costs a dozen bytes.
void PutTemplateLine(Console& con, std::string_view line, NodeRole plain, NodeRole key) {
  bool in_key = false;
  // -1 makes the first character always send a colour.
  int shown = -1;  // 0 plain, 1 key
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '~') {
      in_key = true;
      c = ' ';
    } else if (c == ')' || c == '_') {
      in_key = false;
    }
    // Looking one ahead colours a key letter even though in_key is off. "N)ode" shows N in the key
    // colour and ")ode" plain, and the "_" in "~HOM_" is plain.
    const bool before_mark = i + 1 < line.size() && (line[i + 1] == ')' || line[i + 1] == '_');
    const int want = in_key || before_mark ? 1 : 0;
    if (want != shown) NodeColour(con, want ? key : plain);
    shown = want;
    ConPutc(con, static_cast<unsigned char>(c));
  }
}

// Copied into a std::string so the result does not point into the edit buffer.
std::string Trimmed(const char* text) { return std::string(TrimBlanks(text)); }

}  // namespace

void NodeColour(Console& con, NodeRole role) {
  // The role's value indexes kRoles, so NodeRole's order and the table's rows must match.
  const ColourRole& r = kRoles[static_cast<int>(role)];
  ConColorRole(con, r);
}

std::string NodeAddressText(const NodeImage& m) {
  // A point keeps its point number in hub_node, so node 2:250/10 with point 3 shows "2:250/10.3";
  // a node that is not a point shows ".0".
  return StringPrintf("%d:%d/%d.%d", m.zone, m.net, m.node, m.IsPoint() ? m.hub_node : 0);
}

bool FieldContains(std::string_view field, std::string_view upper_text) {
  return FindNoCase(field, upper_text) >= 0;
}

// --- the manager's entry ------------------------------------------------

int NodelistManager(Session& session) {
  Console& con = session.con;
  con.status_row = kStatusRow;
  con.status_col = 1;
  session.settings.startup.direct_entry = 0;  // whatever happens, the main menu is next
  const std::string& dir = session.settings.paths.nodelist_dir;
  std::string base = dir;
  // A backslash is added unless the directory already ends in a separator, so "C:\NL" and "C:\NL\"
  // both give "C:\NL\". An empty directory stays empty.
  if (!base.empty() && base.back() != '\\' && base.back() != '/') base += '\\';
  const DosDrives& drives = session.settings.drives;
  // A DOS path with no host mapping gives an empty optional, which counts as a failure to open.
  const auto data = drives.ToLinux(base + kNlDataName);
  const auto address = drives.ToLinux(base + kNlAddressIndexName);
  const auto sysop = drives.ToLinux(base + kNlOperatorIndexName);
  NodelistDb db(session.index_engine);
  if (!data || !address || !sysop || db.NlOpen(NodelistPaths{*data, *address, *sysop}) != 1) {
    StatusPrompt(con, 1, "", "VNOD: Can't open V7 NL in [%s]", dir.c_str());
    return 1;
  }
  // A recovery reported by the index engine is shown before the screen starts.
  const std::string recovered = session.index_engine.TakeRecoveryNote();
  if (!recovered.empty()) StatusPrompt(con, 1, "", "%s", recovered.c_str());
  NodeScreen screen(session, db);
  const int result = screen.Run();
  // Closed whatever Run returned.
  db.NlClose();
  return result;
}

// --- moving between nodes ------------------------------------------------

IdxCursor* NodeScreen::Cursor() const {
  // Move and GoCurrent step this cursor, and Position gives the record it rests on.
  return order == NodeOrder::kBySops ? db.operator_cursor() : db.address_cursor();
}

int32_t NodeScreen::Position() const {
  return order == NodeOrder::kBySops ? db.operator_position() : db.address_position();
}

// image changes only after a successful read, so a failed read leaves the previous node shown.
// NlSync is then told which order leads and brings the cursors together on the record.
bool NodeScreen::ReadCurrent() {
  NodeImage read;
  if (db.NlRead(&read, Position()) != 1) return false;
  image = read;
  db.NlSync(order == NodeOrder::kBySops);
  return true;
}

// Returns IDX_OK, or IDX_EOF or IDX_BOF at an end with the shown node unchanged. Any other failure
// of the step, or an unreadable record, gives -1.
int NodeScreen::Move(int how) {
  const int stepped = db.NlStep(Cursor(), nullptr, how);
  if (stepped != IDX_OK) return stepped == IDX_EOF || stepped == IDX_BOF ? stepped : -1;
  return ReadCurrent() ? IDX_OK : -1;
}

// Rereads whatever entry the cursor rests on, as Delete and Insert need afterwards.
bool NodeScreen::GoCurrent() {
  return db.NlCurrent(Cursor()) == IDX_OK && ReadCurrent();
}

// --- the screen --------------------------------------------------------

int NodeScreen::Run() {
  con.status_row = kStatusRow;
  con.status_col = 1;
  // The screen cannot start without a first node; it returns 3.
  if (Move(kNlFirst) != IDX_OK) {
    StatusPrompt(con, 1, "", "Can't seek 1st NL recs");
    return 3;
  }
  // kRedraw draws the template and then the fields, kFields only the fields, and kStay nothing;
  // kLeave and kExit end the loop.
  Next next = Next::kRedraw;
  while (next != Next::kLeave && next != Next::kExit) {
    if (next == Next::kRedraw) DrawScreen();
    if (next == Next::kRedraw || next == Next::kFields) ShowFields();
    int key = StatusPrompt(con, 1, kCommandKeys, "Command: ");
    // With unwritten edits, a key that would leave the node or the screen is held back until W or
    // R.
    if (changes && NeedsWriteFirst(key)) {
      next = WriteOrRestoreFirst();
      continue;
    }
    next = Dispatch(key);
  }
  NodeColour(con, NodeRole::kClear);
  ConClear(con);
  if (next == Next::kExit) s.settings.startup.direct_entry = 'N';
  return 0;
}

bool NodeScreen::NeedsWriteFirst(int key) const {
  // Apart from navigation, the keys held back are F, L, I, Q, \, =, +, -, 1, 2 and Escape.
  return IsNavigation(key) || std::strchr("FLIQ\\=+-12\x1b", key) != nullptr;
}

NodeScreen::Next NodeScreen::WriteOrRestoreFirst() {
  // Any other key drops the held command, and the loop prompts again without redrawing.
  const int key = StatusPrompt(con, 1, "", "~Must W)rite or R)estore, first!");
  if (key == 'W' || key == 'R') return Dispatch(key);
  return Next::kStay;
}

NodeScreen::Next NodeScreen::MoveOrSay(int how) {
  // A record that cannot be read is named; the cursor rests on its entry,
  // so the next step goes past it.
  if (Move(how) == -1) StatusPrompt(con, 1, "", "Err: Can't read NL rec. Node not shown.");
  return Next::kFields;
}

NodeScreen::Next NodeScreen::Dispatch(int key) {
  // Field keys edit in place and return kStay, because each handler redraws its own value; D
  // redraws everything since the node shown changes.
  switch (key) {
    case key::kPgDn: case key::kRight: case key::kDown: case '+': return MoveOrSay(kNlNext);
    case key::kPgUp: case key::kLeft: case key::kUp: case '-': return MoveOrSay(kNlPrev);
    case key::kHome: return MoveOrSay(kNlFirst);
    case key::kEnd: return MoveOrSay(kNlLast);
    case 'Q': case key::kEscape: return Next::kLeave;
    case '\\': return Next::kExit;
    case '=': SessionMacroPlay(s, 0); return Next::kStay;
    case '?':
      return SessionHelp(s, "NedHelp", "NED", 2, 1, 23, 79) == 0 ? Next::kRedraw : Next::kStay;
    case '~':
      if (s.mem_report) s.mem_report("MemRpt");
      return Next::kStay;
    case '!': return Next::kRedraw;
    case 'A': ChangeAddress(); return Next::kStay;
    case 'H':
      // A point's hub_node holds its point number, so H is refused for a point; the address
      // carries it.
      if (image.IsPoint()) {
        StatusPrompt(con, 1, "", "Can't edit. Point's don't have hubs.");
      } else {
        FieldHub(1);
      }
      return Next::kStay;
    case 'P': FieldPassword(1); return Next::kStay;
    case 'S': FieldSystem(1); return Next::kStay;
    // -1 is the direct mode: confirm, then write at once. Edit all passes 1 and only stores the
    // name.
    case 'O': ChangeOperator(-1); return Next::kStay;
    case 'G': FieldLocale(1); return Next::kStay;
    case 'T': FieldPhone(1); return Next::kStay;
    case 'U': FieldUserCost(1); return Next::kStay;
    case 'C': FieldCallCost(1); return Next::kStay;
    case 'M': FieldModem(1); return Next::kStay;
    case '@': FieldBaud(1); return Next::kStay;
    case 'B': FieldFlags(1); return Next::kStay;
    case 'E': EditAll(false); return Next::kStay;
    case 'N': ToggleOrder(); return Next::kFields;
    case 'W': Write(); return Next::kFields;
    case 'R': Restore(); return Next::kFields;
    case 'D': Delete(); return Next::kRedraw;
    case 'I': Insert(); return Next::kFields;
    case 'F': NodeFind(*this); return Next::kFields;
    case 'L': return NodeList(*this) ? Next::kRedraw : Next::kStay;
    default: return Next::kStay;  // 1, 2
  }
}

void NodeScreen::DrawScreen() {
  NodeColour(con, NodeRole::kClear);
  ConClear(con);
  TitleBar(con, "NodeMgr");
  DrawTemplate();
}

void NodeScreen::DrawTemplate() {
  // Row i of kTemplate goes to kTemplateRow + i.
  for (int i = 0; i < 18; ++i) {
    if (kTemplate[i][0] == 0) continue;
    ConGoto(con, kTemplateRow + i, 1);
    PutTemplateLine(con, kTemplate[i], NodeRole::kTemplate, NodeRole::kTemplateKey);
  }
  for (int i = 0; i < 2; ++i) {
    ConGoto(con, kFooterRow + i, 1);
    PutTemplateLine(con, kFooter[i], NodeRole::kFooter, NodeRole::kFooterKey);
  }
  NodeColour(con, NodeRole::kClear);
}

void NodeScreen::ShowFields() {
  // Each handler in mode 0 only draws its value; FieldOperator also draws the index key row.
  FieldOrder(0);
  ShowChanges();
  FieldAddress(0);
  FieldHub(0);
  FieldPassword(0);
  FieldSystem(0);
  FieldOperator(0);
  FieldLocale(0);
  FieldPhone(0);
  FieldUserCost(0);
  FieldCallCost(0);
  FieldModem(0);
  FieldBaud(0);
  FieldFlags(0);
  NodeColour(con, NodeRole::kClear);
}

void NodeScreen::ShowChanges() {
  ConGoto(con, kChangesRow, 60);
  if (changes) {
    NodeColour(con, NodeRole::kChanges);
    ConPuts(con, "CHANGES");
  } else {
    NodeColour(con, NodeRole::kTemplate);
    // Seven blanks erase "CHANGES" in place.
    ConPuts(con, "       ");
  }
}

void NodeScreen::SetChanges(bool on) {
  changes = on;
  ShowChanges();
}

void NodeScreen::ShowIndexKey() {
  ConGoto(con, kKeyRow, kValueCol);
  NodeColour(con, NodeRole::kValue);
  // The key is shown only when the operator cursor rests on the node shown, that is, when its
  // position equals the address cursor's. After an Edit all rename that is not yet written, it
  // still shows the stored name's key.
  if (FieldText(image.sysop).empty()) {
    ConPrintf(con, "%-*s", kTextWidth, "");
  } else if (db.operator_cursor() == nullptr) {
    ConPrintf(con, "%-*s", kTextWidth, "{no sysop index}");
  } else if (inserting_ || db.operator_position() != db.address_position()) {
    // A node being inserted has no entry yet: the cursor still rests on the
    // node shown before, whose key is not this one's.
    ConPrintf(con, "%-*s", kTextWidth, "{not in index}");
  } else {
    char key[kTextWidth + 1] = {};
    // Reading at most kTextWidth bytes leaves the last of the zeroed buffer as the terminator; a
    // failed read shows blank.
    if (db.engine().IdxGetKey(db.operator_cursor(), key, kTextWidth) != IDX_OK) key[0] = 0;
    ConPrintf(con, "%-*.*s", kTextWidth, kTextWidth, ShownText(key).c_str());
  }
}

int NodeScreen::EditAt(int row, int col, char* text, int size, const char* classes,
                       const char* extra, const char* help) {
  // Shows the help, edits `text` in place with '_' passed as the fill character, and clears the
  // status line. A negative result is minus the key that ended the edit, and callers then keep the
  // old value.
  StatusPrompt(con, 0, "", "%s", help);
  ConGoto(con, row, col);
  NodeColour(con, NodeRole::kValue);
  const int result = FieldEdit(con, text, size, '_', classes, extra);
  NodeColour(con, NodeRole::kClear);
  StatusClear(con);
  return result;
}

// --- the field handlers --------------------------------------------------

int NodeScreen::FieldOrder(int) {
  // Shown only: N switches the order.
  ConGoto(con, kOrderRow, kValueCol);
  NodeColour(con, NodeRole::kValue);
  ConPrintf(con, "%-6.6s", order == NodeOrder::kBySops ? "BySops" : "ByAddr");
  return kLeftOnEnter;
}

int NodeScreen::FieldAddress(int mode) {
  // -1 is the A command, which moves the node at once. Other non-zero modes are the insertion
  // pass, and 0 only shows the value.
  if (mode == -1) return ChangeAddress();
  if (mode != 0) {
    // Only the insertion pass edits the address as a field: it is stored;
    // the indexes are not touched until the node is accepted.
    for (;;) {
      char text[21] = {};
      // A blank image, as at the start of an insertion, opens the edit empty.
      if (image.zone != 0 && image.net != 0) SetField(text, NodeAddressText(image));
      const int left = EditAt(kAddressRow, 15, text, sizeof text, "9", ":/.",
                              "Edit new address as zone:net/node[.point].");
      const std::string typed = Trimmed(text);
      if (left >= 0 && !typed.empty()) {
        const NetAddress a = ParseAddr(typed, Own());
        // An address without zone or net is asked for again.
        if (a.zone == 0 || a.net == 0) continue;
        image.zone = a.zone;
        image.net = a.net;
        image.node = a.node;
        // A point keeps its point number in hub_node and sets kNodePoint: 1:2/3.4 stores node 3
        // and hub_node 4. An address without a point clears the bit.
        if (a.point != 0) {
          image.hub_node = a.point;
          image.node_flags |= kNodePoint;
        } else {
          image.node_flags &= static_cast<uint16_t>(~kNodePoint);
        }
        SetChanges(true);
        // Hub and flags are redrawn because the point bit changes what they show.
        FieldHub(0);
        FieldFlags(0);
      }
      FieldAddress(0);
      return left;
    }
  }
  ConGoto(con, kAddressRow, 15);
  NodeColour(con, NodeRole::kValue);
  // An all-zero address, as in a fresh insertion, shows blank.
  const bool empty = image.zone == 0 && image.net == 0 && image.node == 0;
  ConPrintf(con, "%-20.20s", empty ? "" : NodeAddressText(image).c_str());
  return kLeftOnEnter;
}

int NodeScreen::FieldHub(int mode) {
  if (mode == 0) {
    ConGoto(con, kAddressRow, 42);
    NodeColour(con, NodeRole::kValue);
    if (image.IsPoint()) {
      ConPuts(con, " n/a ");
    } else {
      ConPrintf(con, "%5d", image.hub_node);
    }
    return kLeftOnEnter;
  }
  if (image.IsPoint()) return kLeftOnEnter;  // nothing to edit: Edit all goes on
  long hub = image.hub_node;
  // Five digits up to 32767, the range of the int16_t hub_node; a negative leave stores the old
  // value back.
  const int left = EditNumber(kAddressRow, 42, 5, 32767, &hub, "Edit this node's HUB number.",
                              "Bad Hub Number.  Must be (0-32767).");
  image.hub_node = static_cast<int16_t>(hub);
  FieldHub(0);
  return left;
}

int NodeScreen::FieldPassword(int mode) {
  if (mode == 0) {
    ConGoto(con, kAddressRow, 63);
    NodeColour(con, NodeRole::kValue);
    ConPrintf(con, "%-*.*s", 16, 16, ShownText(FieldText(image.password)).c_str());
    return kLeftOnEnter;
  }
  const int left = EditText(kAddressRow, 63, image.password, sizeof image.password,
                            "Edit any session password.");
  FieldPassword(0);
  return left;
}

int NodeScreen::FieldSystem(int mode) {
  if (mode == 0) {
    ConGoto(con, kSystemRow, kValueCol);
    NodeColour(con, NodeRole::kValue);
    ConPrintf(con, "%-*.*s", kTextWidth, kTextWidth, ShownText(FieldText(image.system)).c_str());
    return kLeftOnEnter;
  }
  const int left = EditText(kSystemRow, kValueCol, image.system, sizeof image.system,
                            "Edit system's name.");
  FieldSystem(0);
  return left;
}

int NodeScreen::FieldOperator(int mode) {
  if (mode != 0) return ChangeOperator(mode);
  ConGoto(con, kOperatorRow, kValueCol);
  NodeColour(con, NodeRole::kValue);
  ConPrintf(con, "%-*.*s", kTextWidth, kTextWidth, ShownText(FieldText(image.sysop)).c_str());
  ShowIndexKey();
  return kLeftOnEnter;
}

int NodeScreen::FieldLocale(int mode) {
  if (mode == 0) {
    ConGoto(con, kLocaleRow, kValueCol);
    NodeColour(con, NodeRole::kValue);
    ConPrintf(con, "%-*.*s", kTextWidth, kTextWidth, ShownText(FieldText(image.locale)).c_str());
    return kLeftOnEnter;
  }
  const int left = EditText(kLocaleRow, kValueCol, image.locale, sizeof image.locale,
                            "Edit locale or misc. data.");
  FieldLocale(0);
  return left;
}

int NodeScreen::FieldPhone(int mode) {
  if (mode == 0) {
    ConGoto(con, kPhoneRow, kValueCol);
    NodeColour(con, NodeRole::kValue);
    ConPrintf(con, "%-*.*s", kTextWidth, kTextWidth, ShownText(FieldText(image.phone)).c_str());
    return kLeftOnEnter;
  }
  const int left = EditText(kPhoneRow, kValueCol, image.phone, sizeof image.phone,
                            "Edit modem telephone number.");
  FieldPhone(0);
  return left;
}

int NodeScreen::FieldUserCost(int mode) {
  if (mode == 0) {
    ConGoto(con, kUserCostRow, kValueCol);
    NodeColour(con, NodeRole::kValue);
    // Kept in hundredths: 250 shows "  2.50".
    ConPrintf(con, "%3u.%02u", image.user_cost / 100u, image.user_cost % 100u);
    return kLeftOnEnter;
  }
  const int left = EditCost(kUserCostRow, &image.user_cost,
                            "Edit connect cost/minute charged to user.",
                            "Bad User Cost.  Must be (0-655.35).");
  FieldUserCost(0);
  return left;
}

int NodeScreen::FieldCallCost(int mode) {
  if (mode == 0) {
    ConGoto(con, kCallCostRow, kValueCol);
    NodeColour(con, NodeRole::kValue);
    ConPrintf(con, "%3u.%02u", image.call_cost / 100u, image.call_cost % 100u);
    return kLeftOnEnter;
  }
  const int left = EditCost(kCallCostRow, &image.call_cost,
                            "Edit connect cost/minute charged by telco.",
                            "Bad Call Cost.  Must be (0-655.35)");
  FieldCallCost(0);
  return left;
}

int NodeScreen::FieldModem(int mode) {
  if (mode == 0) {
    ConGoto(con, kModemRow, kValueCol);
    NodeColour(con, NodeRole::kValue);
    ConPrintf(con, "%3d", image.modem_type);
    return kLeftOnEnter;
  }
  long modem = image.modem_type;
  const int left = EditNumber(kModemRow, kValueCol, 3, 255, &modem,
                              "Edit special modem type code.",
                              "Bad Modem Type.  Must be (0-255).");
  image.modem_type = static_cast<uint8_t>(modem);
  FieldModem(0);
  return left;
}

int NodeScreen::FieldBaud(int mode) {
  if (mode == 0) {
    ConGoto(con, kBaudRow, kValueCol);
    NodeColour(con, NodeRole::kValue);
    // Stored as rate / 300, so a code of 8 shows 2400.
    ConPrintf(con, "%5d", image.baud_code * 300);
    return kLeftOnEnter;
  }
  // The record keeps the rate / 300 in a byte: 76799 is the most it holds.
  long baud = image.baud_code * 300L;
  // 255 * 300 + 299 = 76799 still divides to 255. Entries are cut to a multiple of 300, so 2500 is
  // stored as 8 and shows as 2400.
  const int left = EditNumber(kBaudRow, kValueCol, 5, 255 * 300 + 299, &baud,
                              "Edit max baud (300,1200,2400,9600,etc).",
                              "Bad Max Baud.  Must be (0-76799).");
  image.baud_code = static_cast<uint8_t>(baud / 300);
  FieldBaud(0);
  return left;
}

// Mode 0 draws each of the 16 bits as one of two characters, bit 0 leftmost. Otherwise Right and
// Left move with wrap and a blank flips the selected bit. Any other key that KeyWait accepts ends
// the edit and is returned negated, so Edit all acts on it as on any field's exit.
int NodeScreen::FieldFlags(int mode) {
  if (mode == 0) {
    ConGoto(con, kBaudRow, kFlagCol);
    NodeColour(con, NodeRole::kValue);
    ConPutc(con, ' ');
    for (int bit = 0; bit < 16; ++bit) {
      ConPutc(con, (image.node_flags >> bit) & 1 ? 0xDB : 0xB0);
      ConPutc(con, ' ');
    }
    return kLeftOnEnter;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  static constexpr char kBitKeys[] = " \x04\x13\x05\x18\x12\x03\r\x1b";
  // CHANGES is set only when the bits differ at the end, so flipping a bit twice is no change.
  const uint16_t at_start = image.node_flags;
  int bit = 0, previous = 0;
  for (;;) {
    FieldFlags(0);
    StatusPrompt(con, 0, "", "Right/Left=Select  Space=Flip  CR=Accept");
    // The previous bit's digit is drawn back in the template colour before the selected one is
    // marked.
    ConGoto(con, kDigitRow, 35 + 2 * previous);
    NodeColour(con, NodeRole::kTemplate);
    ConPutc(con, kHex[previous]);
    ConGoto(con, kDigitRow, 35 + 2 * bit);
    NodeColour(con, NodeRole::kBitCursor);
    ConPutc(con, kHex[bit]);
    const int key = KeyWait(con, kBitKeys);
    previous = bit;
    if (key == key::kRight) {
      bit = (bit + 1) % 16;
    } else if (key == key::kLeft) {
      // Adding 15 steps left with wrap: from bit 0 to bit 15.
      bit = (bit + 15) % 16;
    } else if (key == ' ') {
      image.node_flags ^= static_cast<uint16_t>(1u << bit);
    } else {
      ConGoto(con, kDigitRow, 35 + 2 * bit);
      NodeColour(con, NodeRole::kTemplate);
      ConPutc(con, kHex[bit]);
      StatusClear(con);
      if (image.node_flags != at_start) SetChanges(true);
      FieldFlags(0);
      FieldHub(0);  // the point bit decides what the hub shows
      NodeColour(con, NodeRole::kClear);
      return -key;
    }
  }
}

// --- field edits -----------------------------------------------------------

int NodeScreen::EditText(int row, int col, char* field, int size, const char* help) {
  char text[40] = {};
  // A copy is edited, so the field stays as it was when the edit ends with a negative result.
  SetField(text, static_cast<size_t>(size), FieldText(field, static_cast<size_t>(size)));
  const int left = EditAt(row, col, text, size, "X", "", help);
  if (left < 0) return left;
  // An accepted edit stores the text without its outer blanks and marks CHANGES even when nothing
  // differs.
  SetField(field, static_cast<size_t>(size), TrimBlanks(text));
  SetChanges(true);
  return left;
}

namespace {

// A cost typed as "units[.hundredths]": 2.5 is 250, 12 is 1200. -1 when it
// is not such a number or above 655.35.
long ParseCost(std::string_view text) {
  // Only two digits after the dot count, the first as tenths: "2.5" and "2.505" both give 250. "."
  // alone gives -1.
  const size_t dot = text.find('.');
  const std::string_view units = text.substr(0, dot);
  std::string_view cents = dot == std::string_view::npos ? "" : text.substr(dot + 1);
  if (!AllDigits(units) || !AllDigits(cents) || (units.empty() && cents.empty())) return -1;
  // More than five unit digits are refused before conversion; 65535 hundredths is the most a
  // uint16_t cost holds.
  if (units.size() > 5) return -1;
  long value = units.empty() ? 0 : LeadingNumber(units) * 100;
  if (!cents.empty()) value += (cents[0] - '0') * 10 + (cents.size() > 1 ? cents[1] - '0' : 0);
  return value <= 65535 ? value : -1;
}

}  // namespace

int NodeScreen::EditCost(int row, uint16_t* cost, const char* help, const char* bad) {
  // Asks again until it gets a valid cost, an empty entry or a negative leave. An empty entry
  // keeps the old cost, and the largest cost, "655.35", fills the 7-byte buffer.
  for (;;) {
    char text[7] = {};
    SetField(text, StringPrintf("%u.%02u", *cost / 100u, *cost % 100u));
    const int left = EditAt(row, kValueCol, text, sizeof text, "9", ".", help);
    const std::string typed = Trimmed(text);
    if (left < 0 || typed.empty()) return left;
    const long value = ParseCost(typed);
    if (value < 0) {
      StatusPrompt(con, 1, "", "%s", bad);
      continue;
    }
    *cost = static_cast<uint16_t>(value);
    SetChanges(true);
    return left;
  }
}

int NodeScreen::EditNumber(int row, int col, int digits, long max, long* value, const char* help,
                           const char* bad) {
  for (;;) {
    char text[8] = {};
    // The edit gets digits + 1 bytes, room for the digits and a terminator: a five-digit field
    // uses 6 of the 8.
    SetField(text, static_cast<size_t>(digits + 1), std::to_string(*value));
    const int left = EditAt(row, col, text, digits + 1, "9", "", help);
    const std::string typed = Trimmed(text);
    // An empty entry keeps the value; one that is not all digits or is above max is reported and
    // asked for again.
    if (left < 0 || typed.empty()) return left;
    if (!AllDigits(typed) || LeadingNumber(typed) > max) {
      StatusPrompt(con, 1, "", "%s", bad);
      continue;
    }
    *value = LeadingNumber(typed);
    SetChanges(true);
    return left;
  }
}

int NodeScreen::ChangeAddress() {
  // Moves the node to the new address at once. IDX_FOUND means the address is taken and is asked
  // again, IDX_NEXT means it is free, and any other answer is a lookup fault. The move happens
  // only after Y.
  for (;;) {
    char text[21] = {};
    if (image.zone != 0 && image.net != 0) SetField(text, NodeAddressText(image));
    const int left = EditAt(kAddressRow, 15, text, sizeof text, "9", ":/.",
                            "Edit new address as zone:net/node[.point].");
    const std::string typed = Trimmed(text);
    if (left < 0 || typed.empty()) break;
    const NetAddress a = ParseAddr(typed, Own());
    if (a.zone == 0 || a.net == 0) continue;
    ConGoto(con, kAddressRow, 15);
    NodeColour(con, NodeRole::kValue);
    ConPrintf(con, "%-20.20s", FormatAddr4D(a).c_str());
    const NetAddress old = image.Address();
    // The same address again changes nothing.
    if (a == old) break;
    const int used = edits.AddressInUse(a);
    if (used == IDX_FOUND) {
      StatusPrompt(con, 1, "", "Address %d:%d/%d.%d is already used.", a.zone, a.net, a.node,
                   a.point);
      continue;
    }
    if (used != IDX_NEXT) {
      Report(EditResult::kLookupFailed);
      break;
    }
    if (StatusPrompt(con, 1, "YN\x1b", "CONFIRM: Change %d:%d/%d.%d to %d:%d/%d.%d? Y/N: ",
                     old.zone, old.net, old.node, old.point, a.zone, a.net, a.node,
                     a.point) != 'Y') {
      break;
    }
    // Set before the change, so the node is afterwards followed by the address cursor, the one
    // Resettle finds it with.
    order = NodeOrder::kByAddr;
    if (Report(edits.ChangeAddress(&image, a))) {
      SetChanges(false);
    } else {
      // On failure the stored node at its old address is read back over the screen.
      Resettle(old, true);
    }
    ShowFields();
    return left;
  }
  FieldAddress(0);
  // Leaving without a move redraws the stored address and reports Escape.
  return -key::kEscape;
}

int NodeScreen::ChangeOperator(int mode) {
  // Names are uppercased before they are compared and stored: "sysop one" becomes "SYSOP ONE", and
  // the same name in another case is no change.
  for (;;) {
    char text[40] = {};
    SetField(text, FieldText(image.sysop));
    const int left = EditAt(kOperatorRow, kValueCol, text, sizeof text, "", kNameCharacters,
                            "Edit system operator's name.");
    if (left < 0) break;
    std::string typed = Trimmed(text);
    // An empty name is not accepted; the edit is asked for again.
    if (typed.empty()) continue;
    UpperCase(typed);
    if (EqualNoCase(typed, FieldText(image.sysop))) break;
    // The rename is confirmed only when the node has its own operator entry. With no operator
    // index, or with that cursor elsewhere, it goes ahead without asking.
    const bool own_entry_indexed =
        db.operator_cursor() != nullptr && db.operator_position() == db.address_position();
    if (mode == -1 && own_entry_indexed &&
        StatusPrompt(con, 1, "YN\x1b", "CONFIRM: Change [%-.30s] to [%-.30s]? Y/N: ",
                     image.sysop, typed.c_str()) != 'Y') {
      break;
    }
    if (mode != -1) {
      // Edit all: the name is stored; W moves its index entry.
      SetField(image.sysop, typed);
      SetChanges(true);
      FieldOperator(0);
      return left;
    }
    if (db.operator_cursor() == nullptr) {
      StatusPrompt(con, 1, "", "Can't fetch curr sop key. Continuing.");
    }
    const NetAddress at = image.Address();
    // Written from a copy, so image is replaced only when the write succeeds.
    NodeImage renamed = image;
    SetField(renamed.sysop, typed);
    order = NodeOrder::kByAddr;
    if (Report(edits.Write(&renamed))) {
      image = renamed;
      SetChanges(false);
    } else {
      Resettle(at, true);
    }
    ShowFields();
    return left;
  }
  FieldOperator(0);
  return -key::kEscape;
}

int NodeScreen::EditField(int field) {
  // Fields in Edit all order, from 0 (the address, used only when inserting) to 11 (the flags);
  // any number above 10 edits the flags.
  switch (field) {
    case 0: return FieldAddress(1);
    case 1: return FieldHub(1);
    case 2: return FieldPassword(1);
    case 3: return FieldSystem(1);
    case 4: return FieldOperator(1);
    case 5: return FieldLocale(1);
    case 6: return FieldPhone(1);
    case 7: return FieldUserCost(1);
    case 8: return FieldCallCost(1);
    case 9: return FieldModem(1);
    case 10: return FieldBaud(1);
    default: return FieldFlags(1);
  }
}

void NodeScreen::EditAll(bool with_address) {
  // PgUp goes to the first field and Up to the previous one, stopping at the first. PgDn goes to
  // the flags, and any other result, kLeftOnEnter included, goes to the next field, staying on the
  // last. Only Escape leaves.
  constexpr int kLast = 11;
  const int first = with_address ? 0 : 1;
  ConGoto(con, kEditAllRow, 8);
  NodeColour(con, NodeRole::kTemplateKey);
  ConPuts(con, "ESC to End Edit.");
  int i = first;
  for (;;) {
    const int left = EditField(i);
    if (left == -key::kEscape) break;
    if (left == -key::kPgUp) {
      i = first;
    } else if (left == -key::kUp) {
      i = i > first ? i - 1 : first;
    } else if (left == -key::kPgDn) {
      i = kLast;
    } else {
      i = i < kLast ? i + 1 : kLast;
    }
  }
  ConGoto(con, kEditAllRow, 8);
  NodeColour(con, NodeRole::kTemplate);
  ConRepeat(con, ' ', 16);
  NodeColour(con, NodeRole::kClear);
}

// --- commands ---------------------------------------------------------------

bool NodeScreen::Report(EditResult result) {
  // kDone gives true. Any other result shows its message, with the index fault text added when
  // there is one, and gives false.
  const char* message = nullptr;
  switch (result) {
    case EditResult::kDone: return true;
    case EditResult::kOldEntriesNotRemoved: message = "Err: DEL of old rec failed!"; break;
    case EditResult::kAppendFailed: message = "Err: Append of new rec failed!"; break;
    case EditResult::kIndexUpdateFailed: message = "Index update failed!"; break;
    case EditResult::kSysopEntryNotRemoved: message = "Err: Can't DEL sysop index."; break;
    case EditResult::kAddressEntryNotRemoved: message = "Err: Can't DEL address index."; break;
    case EditResult::kAddressInUse: message = "Address is already used."; break;
    case EditResult::kLookupFailed: message = "Err: Addr look-up failed."; break;
    case EditResult::kNewNodeNotAppended: message = "Err: Can't append new node rec!"; break;
    case EditResult::kNewNodeNotFound: message = "Err: Can't find inserted node."; break;
  }
  // Why an index step failed (a damaged or unreadable index file), when it did.
  const std::string fault =
      result == EditResult::kLookupFailed ? edits.lookup_fault() : db.engine().LastFaultText();
  if (fault.empty()) {
    StatusPrompt(con, 1, "", "%s", message);
  } else {
    StatusPrompt(con, 1, "", "%s %s", message, fault.c_str());
  }
  return false;
}

void NodeScreen::Resettle(const NetAddress& at, bool reread) {
  // A failed change took its index steps back, but a cursor on an entry that
  // was removed and put back has moved on: find the node again.
  db.NlFindAddr(at, at.point != 0);
  db.NlSync(false);
  // With reread, image becomes the stored record; Write passes false to keep the unwritten edits
  // shown.
  if (reread) {
    NodeImage read;
    if (db.NlRead(&read, db.address_position()) == 1) image = read;
  }
}

void NodeScreen::Write() {
  // Afterwards the node is followed by the address cursor, which Resettle repositions after a
  // failure.
  order = NodeOrder::kByAddr;
  const NodeImage before = image;
  if (Report(edits.Write(&image))) {
    SetChanges(false);
    return;
  }
  image = before;  // the edits stay on screen to be written again or restored
  NodeImage stored;
  // The record at the address cursor gives the address to find again.
  if (db.NlRead(&stored, db.address_position()) == 1) {
    Resettle(stored.Address(), false);
  }
}

void NodeScreen::Restore() {
  ReadCurrent();
  // Cleared directly: the kFields redraw that Dispatch returns shows the cleared flag.
  changes = false;
}

void NodeScreen::Delete() {
  // Only Y deletes; Enter and Escape are the other keys accepted, and they keep the node.
  const int key = StatusPrompt(con, 1, "YN\r\x1b", "DELETE %d:%d/%d.%d [%-.36s]? y/N: ",
                               image.zone, image.net, image.node,
                               image.IsPoint() ? image.hub_node : 0, image.sysop);
  if (key == 'Y') {
    const NetAddress at = image.Address();
    if (Report(edits.Delete(image))) {
      changes = false;
    } else {
      Resettle(at, false);
    }
  }
  // Shows whatever entry the cursor rests on after the deletion, or the same node when nothing was
  // deleted.
  GoCurrent();
}

void NodeScreen::Insert() {
  // Starts from a blank image with inserting_ set, so the index key reads "{not in index}", and
  // Edit all includes the address.
  const NodeImage shown = image;
  image = NodeImage{};
  inserting_ = true;
  ShowFields();
  bool inserted = false;
  for (;;) {
    EditAll(true);
    // Accept is offered only once zone or net is non-zero.
    const bool complete = image.zone != 0 || image.net != 0;
    int key = complete ? StatusPrompt(con, 1, "AE\x1b", "[Action] A=Accept E=Edit ESC=Cancel: ")
                       : StatusPrompt(con, 1, "E\x1b", "[Incomplete] E=Edit ESC=Cancel: ");
    if (key == 'E') continue;
    if (key != 'A') break;
    const EditResult result = edits.Insert(&image);
    // An address already in use goes back to editing or cancels; any other result ends the loop.
    if (result == EditResult::kAddressInUse) {
      key = StatusPrompt(con, 1, "E\x1b", "Address (%d:%d/%d.%d) in use.  E=Edit ESC=Cancel: ",
                         image.zone, image.net, image.node, image.IsPoint() ? image.hub_node : 0);
      if (key == 'E') continue;
      break;
    }
    inserted = Report(result);
    break;
  }
  inserting_ = false;
  // The edited image is dropped either way: GoCurrent reads the cursor's node, the new one after
  // an insertion, and the node shown before comes back if that read fails.
  changes = false;
  // After an insertion both cursors go to the new node, whatever the order.
  if (inserted) db.NlSync(false);
  if (!GoCurrent()) image = shown;
}

void NodeScreen::ToggleOrder() {
  if (order == NodeOrder::kByAddr) {
    // BySops needs the operator index.
    if (db.operator_cursor() == nullptr) {
      StatusPrompt(con, 1, "", "No Sysop Index == No Change.");
      return;
    }
    order = NodeOrder::kBySops;
  } else {
    order = NodeOrder::kByAddr;
  }
  // Reads the record under the new order's cursor.
  ReadCurrent();
}

}  // namespace ktal
