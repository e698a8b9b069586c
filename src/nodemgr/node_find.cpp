// F)ind of the Nodelist Manager: a jump through an index (address, operator
// name) or a scan of the nodes in the current order for a system name,
// locale, phone number or baud rate, each match shown on the edit screen.
#include <string>

#include "base/ascii.h"
#include "base/util_text.h"
#include "nodemgr/node_screen.h"
#include "screen/bar_menu.h"
#include "screen/field_edit.h"

namespace ktal {

namespace {

// Back to the node shown before the command: the saved position of the
// current order's cursor, read and synchronised. A saved before-first state
// goes to the first node, an after-last state to the last.
void RestoreSaved(NodeScreen& screen) {
  int32_t data;
  screen.db.engine().IdxRestorePos(screen.Cursor(), &data);
  screen.GoCurrent();
}

enum class ScanField { kSystem, kLocale, kPhone, kBaud };

bool Matches(const NodeImage& m, ScanField field, const std::string& text, int baud_code) {
  switch (field) {
    case ScanField::kSystem: return FieldContains(FieldText(m.system), text);
    case ScanField::kLocale: return FieldContains(FieldText(m.locale), text);
    case ScanField::kPhone: return FieldContains(FieldText(m.phone), text);
    case ScanField::kBaud: return m.baud_code == baud_code;
  }
  return false;
}

class Scan {
 public:
  Scan(NodeScreen& screen, ScanField field, std::string text)
      : screen_(screen), con_(screen.con), field_(field), text_(std::move(text)),
        baud_code_(static_cast<int>((LeadingNumber(text_) / 300) & 0xFF)) {}

  int Run() {
    if (screen_.Move(kNlFirst) != IDX_OK) {
      StatusPrompt(con_, 1, "", "Can't seek/get 1st rec");
      RestoreSaved(screen_);
      return 1;
    }
    StatusPrompt(con_, 0, "", "Scanning Next ... ");
    bool test = true;
    for (;;) {
      if (test && Matches(screen_.image, field_, text_, baud_code_)) {
        ++count_;
        if (!ShowResult("FOUND")) break;
      } else if (KeyReady(con_) && KeyGet(con_) == key::kEscape) {
        break;
      }
      const int moved = screen_.Move(forward_ ? kNlNext : kNlPrev);
      test = moved == IDX_OK;
      if (test) {
        ShowProgress();
      } else if (!ShowResult(moved == IDX_EOF ? "EOF" : moved == IDX_BOF ? "BOF" : "ERROR")) {
        break;
      }
    }
    if (count_ == 0) RestoreSaved(screen_);
    return 1;
  }

 private:
  // Shows the node and asks where to go on: false when the operator ends
  // the scan.
  bool ShowResult(const char* word) {
    screen_.ShowFields();
    const int key = StatusPrompt(con_, 1, "\x04\x05\x12\x13\x18\x03\r\x1b",
                                 "[%s] PgDn=Next  PgUp=Prev  ESC=Quit", word);
    switch (key) {
      case key::kPgDn: case key::kLeft: case key::kDown: forward_ = true; break;
      case key::kPgUp: case key::kRight: case key::kUp: forward_ = false; break;
      case key::kEscape: return false;
      default: break;  // Enter keeps the direction
    }
    shown_letter_ = -1;
    return true;
  }

  void ShowProgress() {
    const NodeImage& m = screen_.image;
    const char* way = forward_ ? "FRWD" : "BKWD";
    if (screen_.order == NodeOrder::kBySops) {
      // The letter the order goes by: the first of the name key (the last
      // name), so that the line changes some 26 times, not at every node.
      const std::string key = OperatorKeyOf(m);
      const int letter = key.empty() ? 0 : UpperAscii(static_cast<unsigned char>(key[0]));
      if (letter == shown_letter_) return;
      shown_letter_ = letter;
      StatusPrompt(con_, 0, "", "Scanning %s [%-.32s]", way, m.sysop);
    } else if (m.node_flags & (kNodeZone | kNodeRegion)) {
      const int region = m.node_flags & kNodeZone ? 0 : m.net;
      StatusPrompt(con_, 0, "", "Scanning %s [Z%d R%d]", way, m.zone, region);
    }
  }

  NodeScreen& screen_;
  Console& con_;
  ScanField field_;
  std::string text_;
  int baud_code_;
  int count_ = 0;
  bool forward_ = true;
  int shown_letter_ = -1;
};

}  // namespace

int NodeFind(NodeScreen& screen) {
  Console& con = screen.con;
  screen.db.engine().IdxSavePos(screen.Cursor());
  const int kind = StatusPrompt(con, 1, "ASOLBP\r\x1b",
                                "Find: A)ddr O)per S)ystem L)ocale B)aud P)hone: ");
  const char* prompt = nullptr;
  switch (kind) {
    case 'A': prompt = "Address to find as 'zone:net/node': "; break;
    case 'B': prompt = "Baud Rate to find: "; break;
    case 'L': prompt = "Part location text to find: "; break;
    case 'O':
      if (screen.db.operator_cursor() == nullptr) {
        StatusPrompt(con, 1, "", "No Sysop index active.");
        return 0;
      }
      prompt = "Sysop name to find (last, 1st): ";
      break;
    case 'P': prompt = "Partial phone no. to find: "; break;
    case 'S': prompt = "System Name text to find: "; break;
    default: return 0;  // Enter, Escape
  }
  StatusPrompt(con, 0, "", "%s", prompt);
  char text[24] = {};
  const int left = FieldEdit(con, text, sizeof text, '_', "!", "");
  StatusClear(con);
  std::string typed(TrimBlanks(text));
  if (left < 0 || typed.empty()) return 0;
  UpperCase(typed);

  NodelistDb& db = screen.db;
  if (kind == 'A') {
    const NetAddress a = ParseAddr(typed, screen.Own());
    screen.order = NodeOrder::kByAddr;
    const int found = db.NlFindAddr(a, false);
    if (found != IDX_FOUND && found != IDX_NEXT) {
      StatusPrompt(con, 1, "", "[FndAdrErr%d] %d:%d/%d %s", found, a.zone, a.net, a.node,
                   db.engine().LastFaultText().c_str());
      return 0;
    }
    screen.ReadCurrent();
    return 1;
  }
  if (kind == 'O') {
    screen.order = NodeOrder::kBySops;
    const int found = db.NlFindSop(typed);
    if (found != IDX_FOUND && found != IDX_NEXT) {
      StatusPrompt(con, 1, "", "[FndSopErr%d] \"%-.32s\" %s", found, typed.c_str(),
                   db.engine().LastFaultText().c_str());
      return 0;
    }
    screen.ReadCurrent();
    return 1;
  }
  const ScanField field = kind == 'S' ? ScanField::kSystem
                          : kind == 'L' ? ScanField::kLocale
                          : kind == 'P' ? ScanField::kPhone
                                        : ScanField::kBaud;
  return Scan(screen, field, typed).Run();
}

}  // namespace ktal
