// The Nodelist Manager's editor state and the drawing every part of it
// shares: the edit screen (node_editor.cpp) owns it; F)ind (node_find.cpp)
// and L)ist (node_list.cpp) work on it.
#pragma once
#include <string>

#include "core/session.h"
#include "nodelist/nodelist_db.h"
#include "nodemgr/node_edits.h"

namespace ktal {

// Colour roles of the manager's screens, each a mono and a colour pair.
enum class NodeRole {
  kTemplate, kTemplateKey, kValue, kChanges, kFooter, kFooterKey, kClear,
  kListHeader, kListLine2, kListZone, kListRegion, kListHost, kListHub, kListOther, kBitCursor,
};
void NodeColour(Console& con, NodeRole role);

enum class NodeOrder { kByAddr, kBySops };

// Where the manager draws.
inline constexpr int kTemplateRow = 3;
inline constexpr int kFooterRow = 22;
inline constexpr int kStatusRow = 24;

class NodeScreen {
 public:
  NodeScreen(Session& session, NodelistDb& db)
      : s(session), con(session.con), db(db), edits(db) {}

  // The manager's run after the database was opened: 0, or 3 when the
  // first record cannot be read.
  int Run();

  // ---- shared with find and list ------------------------------------------

  // The cursor of the current order, and its position.
  IdxCursor* Cursor() const;
  int32_t Position() const;
  // Moves the current order's cursor (kNlFirst, kNlLast, kNlNext, kNlPrev),
  // reads the record there and puts the other cursor on it. The engine's
  // result: IDX_OK, IDX_EOF or IDX_BOF at either end (the node on screen
  // stays then), -1 on an error or an unreadable record.
  int Move(int how);
  // The same for the record the current cursor rests on (after a restore or
  // a deletion): true when it was read.
  bool GoCurrent();
  // Reads the record at the current order's position into the image and
  // puts the other cursor on it.
  bool ReadCurrent();
  void ShowFields();
  void DrawScreen();
  // The own address whose parts fill what an address typed leaves out.
  const NetAddress& Own() const { return s.settings.paths.addresses[0]; }
  // Edits `text` (at most size - 1 characters) at (row, col) in the value
  // colour with the field editor after showing `help` on the status line.
  // The field editor's result: the length on Enter, else the negated key.
  int EditAt(int row, int col, char* text, int size, const char* classes, const char* extra,
             const char* help);

  Session& s;
  Console& con;
  NodelistDb& db;
  NodeEdits edits;
  NodeImage image;
  NodeOrder order = NodeOrder::kByAddr;
  bool changes = false;

 private:
  enum class Next { kStay, kFields, kRedraw, kLeave, kExit };
  Next Dispatch(int key);
  Next MoveOrSay(int how);
  bool NeedsWriteFirst(int key) const;
  Next WriteOrRestoreFirst();
  void DrawTemplate();
  void ShowChanges();
  void SetChanges(bool on);
  void ShowIndexKey();
  // The field handlers: mode 0 shows the field; 1 edits it (its letter or
  // Edit all); -1 (the A and O commands) also moves the index entries and
  // writes the node. Each returns how the field was left: >= 0 for Enter
  // (or a field that had nothing to edit), else the negated key.
  int FieldOrder(int mode);
  int FieldAddress(int mode);
  int FieldHub(int mode);
  int FieldPassword(int mode);
  int FieldSystem(int mode);
  int FieldOperator(int mode);
  int FieldLocale(int mode);
  int FieldPhone(int mode);
  int FieldUserCost(int mode);
  int FieldCallCost(int mode);
  int FieldModem(int mode);
  int FieldBaud(int mode);
  int FieldFlags(int mode);
  int EditText(int row, int col, char* field, int size, const char* help);
  int EditCost(int row, uint16_t* cost, const char* help, const char* bad);
  int EditNumber(int row, int col, int digits, long max, long* value, const char* help,
                 const char* bad);
  int ChangeAddress();
  int ChangeOperator(int mode);
  // Edits field `field` of the edit table (0 address ... 11 flag bits).
  int EditField(int field);
  void EditAll(bool with_address);
  void Write();
  void Restore();
  void Delete();
  void Insert();
  void ToggleOrder();
  // Shows the message of a failed change; true when the change was done.
  bool Report(EditResult result);
  // After a failed change: both cursors back on the node at `at`, and with
  // `reread` its record read into the image again.
  void Resettle(const NetAddress& at, bool reread);

  bool inserting_ = false;
};

// F)ind: 0 when nothing was done, 1 when the node on screen may have changed.
int NodeFind(NodeScreen& screen);
// L)ist: 0 when cancelled before anything was listed, 1 otherwise.
int NodeList(NodeScreen& screen);

// Text matching of find and list: `text` (already upper case) occurs in the
// field, letters compared in upper case.
bool FieldContains(std::string_view field, std::string_view upper_text);
// The two rows of a node in the listing (without colours).
std::string ListRow1(const NodeImage& image);
std::string ListRow2(const NodeImage& image);
// The address text of a node as its record holds it: "%d:%d/%d.%d" with the
// point number when the point bit is set, else 0.
std::string NodeAddressText(const NodeImage& image);

}  // namespace ktal
