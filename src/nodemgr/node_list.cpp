// L)ist of the Nodelist Manager: a paged listing over the edit screen, two
// rows a node, of every node from a start onward or of those that pass a
// filter, in the current order.
#include <string>

#include "base/ascii.h"
#include "base/util_text.h"
#include "nodemgr/node_screen.h"
#include "screen/bar_menu.h"
#include "screen/field_edit.h"

namespace ktal {

namespace {

// Lists nodes over the edit screen. Run asks for the kind of listing, saves the current order's
// cursor position and picks a start: an address jump, the first node under a filter, or the node
// on screen. ListNodes then walks forward with NodeScreen::Move and draws two rows for each node
// the filter passes, ten to a page. Afterwards the saved position is restored and read again, so
// the edit screen comes back on the node shown before. ListRow1 and ListRow2 build the row texts
// without colours.
constexpr int kHeaderRow = 2;
constexpr int kFirstListRow = 4;
constexpr int kLastListRow = 23;
// Ten nodes at two rows each fill rows 4 to 23: the tenth starts at 4 + 2 * 9 = 22, and its second
// row is 23, kLastListRow.
constexpr int kNodesPerPage = 10;

enum class Filter { kNone, kLocale, kOperator, kSystem, kPhone, kBaud, kContinuous };

// A filter of kind kNone passes every node. `text` must be upper case, as AskText leaves it, since
// FieldContains compares it as given. `baud_code` is the speed divided by 300.
struct ListFilter {
  Filter kind = Filter::kNone;
  std::string text;  // upper case
  int baud_code = 0;

  bool Passes(const NodeImage& m) const {
    switch (kind) {
      case Filter::kNone: return true;
      case Filter::kLocale: return FieldContains(FieldText(m.locale), text);
      case Filter::kOperator: return FieldContains(FieldText(m.sysop), text);
      case Filter::kSystem: return FieldContains(FieldText(m.system), text);
      case Filter::kPhone: return FieldContains(FieldText(m.phone), text);
      case Filter::kBaud: return m.baud_code == baud_code;
      case Filter::kContinuous: return (m.node_flags & kNodeCM) != 0;
    }
    return false;
  }
};

// Flags are tested zone, region, host, hub, and the first set bit decides, so a record with both
// the zone and host bits lists as a zone. TypeLetter follows the same order.
NodeRole TypeRole(const NodeImage& m) {
  if (m.node_flags & kNodeZone) return NodeRole::kListZone;
  if (m.node_flags & kNodeRegion) return NodeRole::kListRegion;
  if (m.node_flags & kNodeHost) return NodeRole::kListHost;
  if (m.node_flags & kNodeHub) return NodeRole::kListHub;
  return NodeRole::kListOther;
}

char TypeLetter(const NodeImage& m) {
  if (m.node_flags & kNodeZone) return 'Z';
  if (m.node_flags & kNodeRegion) return 'R';
  if (m.node_flags & kNodeHost) return 'N';
  if (m.node_flags & kNodeHub) return 'H';
  return ' ';
}

// `text` filled up to `width` with '_'.
std::string Underlined(std::string_view text, size_t width) {
  // Text longer than `width` comes back whole; the row's %-26.26s or %-28.28s cuts it.
  std::string out = ShownText(text);
  if (out.size() < width) out.append(width - out.size(), '_');
  return out;
}

}  // namespace

std::string ListRow1(const NodeImage& m) {
  const std::string address =
      StringPrintf("%c %s", TypeLetter(m), NodeAddressText(m).c_str());
  // The speed column is baud_code * 3, the speed in hundreds: code 8 (2400 baud) shows 24.
  return StringPrintf("%-17.17s %-26.26s %-28.28s %3d %c", address.c_str(),
                      ShownText(FieldText(m.system)).c_str(),
                      ShownText(FieldText(m.locale)).c_str(), m.baud_code * 3,
                      m.node_flags & kNodeCM ? 'C' : ' ');
}

std::string ListRow2(const NodeImage& m) {
  // The leading underscores fill the 17-character address column and its blank.
  return StringPrintf("_________________ %-26.26s %-28.28s %5s",
                      Underlined(FieldText(m.sysop), 26).c_str(),
                      Underlined(FieldText(m.phone), 28).c_str(),
                      FieldText(m.password).empty() ? "" : "*PWD*");
}

namespace {

class Listing {
 public:
  explicit Listing(NodeScreen& screen) : screen_(screen), con_(screen.con) {}

  int Run() {
    const int kind = StatusPrompt(con_, 1, "AFSOLBCT\r\x1b",
                                  "[List]  CR=All A)ddress S)ystem O)perator L)oc B)aud C)M T)el#: ");
    if (kind == key::kEscape) return 0;
    // The position is saved only after Escape is ruled out, and Run restores it once the listing
    // ends.
    screen_.db.engine().IdxSavePos(screen_.Cursor());
    if (!ChooseStart(kind)) return 0;
    ClearList();
    ConGoto(con_, kHeaderRow, 1);
    NodeColour(con_, NodeRole::kListHeader);
    ConPuts(con_, " Zone NetNo/Node# System-Name / Sysop....... Locale / Tel-No............. Spd C");
    StatusPrompt(con_, 0, "", "Listing ... ESC Quits");
    ListNodes();
    int32_t data;
    screen_.db.engine().IdxRestorePos(screen_.Cursor(), &data);
    screen_.GoCurrent();
    return 1;
  }

 private:
  // Reads the filter's text: false when the operator gave none.
  bool AskText(const char* prompt, int longest, const char* classes, const char* extra,
               std::string* out) {
    StatusPrompt(con_, 0, "", "%s", prompt);
    char text[34] = {};
    // A size of longest + 1 lets FieldEdit take at most `longest` characters; the 34-byte buffer
    // fits the largest, 33, plus its terminator.
    const int left = FieldEdit(con_, text, longest + 1, '_', classes, extra);
    StatusClear(con_);
    *out = std::string(TrimBlanks(text));
    UpperCase(*out);
    return left >= 0 && !out->empty();
  }

  bool ChooseStart(int kind) {
    std::string text;
    switch (kind) {
      case 'A': {
        if (!AskText("1st net address (as zone:net/node): ", 9, "9!", ":/", &text)) return false;
        screen_.order = NodeOrder::kByAddr;
        // The search result is not checked: the listing starts on whatever record the address
        // cursor rests on after the search.
        screen_.db.NlFindAddr(ParseAddr(text, screen_.Own()), false);
        screen_.ReadCurrent();
        return true;
      }
      case 'B':
        if (!AskText("Speed to find: ", 5, "9!", "", &text)) return false;
        filter_.kind = Filter::kBaud;
        // For example, "9600" gives 9600 / 300 = 32, the code stored in the record.
        filter_.baud_code = static_cast<int>(LeadingNumber(text) / 300);
        return FromFirst();
      case 'L': case 'O': case 'S': case 'T': {
        const char* prompt = kind == 'L'   ? "Locale text to find: "
                             : kind == 'O' ? "Sysop name text to find: "
                             : kind == 'S' ? "System text to find: "
                                           : "Tel-Number text to find: ";
        if (!AskText(prompt, 33, "!", "", &text)) return false;
        filter_.kind = kind == 'L'   ? Filter::kLocale
                       : kind == 'O' ? Filter::kOperator
                       : kind == 'S' ? Filter::kSystem
                                     : Filter::kPhone;
        filter_.text = text;
        // Without an operator index the filter still runs, in the current order.
        if (kind == 'O' && screen_.db.operator_cursor() != nullptr) {
          screen_.order = NodeOrder::kBySops;
        }
        return FromFirst();
      }
      case 'C':
        filter_.kind = Filter::kContinuous;
        return true;
      default:  // Enter, F: every node from the one on screen
        return true;
    }
  }

  bool FromFirst() {
    // Move's result is ignored; if it fails, the listing starts from the node already on screen.
    screen_.Move(kNlFirst);
    return true;
  }

  void ClearList() {
    NodeColour(con_, NodeRole::kClear);
    // Rows 3 to 23 are cleared; the header on row 2 is written again by Run.
    for (int row = 3; row <= kLastListRow; ++row) {
      ConGoto(con_, row, 1);
      ConClearEol(con_);
    }
  }

  void ListNodes() {
    int on_page = 0;
    for (;;) {
      const NodeImage& m = screen_.image;
      if (filter_.Passes(m)) {
        // The page prompt appears only when an eleventh passing node is found, so a listing that
        // ends at exactly ten nodes goes straight to "End of List".
        if (on_page == kNodesPerPage) {
          const int key = StatusPrompt(con_, 1, "\x03\x18\r\x1b", "[Page]  CR,Pgn=Next  ESC=Quit: ");
          if (key == key::kEscape) return;
          StatusPrompt(con_, 0, "", "Listing ... ESC=Quit");
          ClearList();
          on_page = 0;
        }
        const int row = kFirstListRow + 2 * on_page;
        ConGoto(con_, row, 1);
        NodeColour(con_, TypeRole(m));
        ConPuts(con_, ListRow1(m).c_str());
        ConGoto(con_, row + 1, 1);
        NodeColour(con_, NodeRole::kListLine2);
        ConPuts(con_, ListRow2(m).c_str());
        ++on_page;
      }
      // Escape is checked at every node, including nodes the filter skips, so a long filtered walk
      // can still be stopped.
      if (KeyReady(con_) && KeyGet(con_) == key::kEscape) return;
      // Any result other than IDX_OK ends the walk, whether end of file or error.
      if (screen_.Move(kNlNext) != IDX_OK) {
        StatusPrompt(con_, 1, "", "End of List");
        return;
      }
    }
  }

  NodeScreen& screen_;
  Console& con_;
  ListFilter filter_;
};

}  // namespace

int NodeList(NodeScreen& screen) { return Listing(screen).Run(); }

}  // namespace ktal
