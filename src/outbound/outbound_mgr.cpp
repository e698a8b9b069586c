/*
 * Runs the full-screen manager of the outbound hold area. It draws a picture while the hold area
 * is scanned, then shows a zone line, a list of mail items filtered by the session's filter bits,
 * a counts line and a three-row menu. A key loop hands each key to a command, and the command
 * returns a Next value that says how much to redraw, or whether to end. Commands that rename,
 * merge, erase or copy files end with a rescan, because the item table and the refs shown on
 * screen come from the last scan. Every drawing and paging method shares top_, the ref of the item
 * on the first row. The nodelist database is opened before the first scan and closed when the loop
 * ends.
 */
#include "outbound/outbound_mgr.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "screen/bar_menu.h"
#include "screen/field_edit.h"
#include "base/util_file.h"
#include "base/util_text.h"
#include "base/util_time.h"
#include "screen/session_keys.h"
#include "screen/title_bar.h"
#include "nodelist/nodelist_db.h"
#include "outbound/hold_area_view.h"
#include "outbound/manifest.h"
#include "outbound/packet_viewer.h"
#include "outbound/poll.h"
#include "platform/dos_path.h"
#include "platform/shell_command.h"

namespace ktal {
namespace {

constexpr int kZoneRow = 2;
constexpr int kHeadingRow = 3;
constexpr int kFirstItemRow = 4;
// kItemRows and kPageStep belong together: a page step one smaller than the row count makes the
// old bottom row the new top row.
constexpr int kItemRows = 16;           // rows 4 to 19
constexpr int kPageStep = 15;           // paging keeps one row of the old page
constexpr int kCountsRow = 20;
constexpr int kMenuRow = 21;
constexpr int kStatusRow = 24;
constexpr int kPollSize = 60;           // a packet header and its terminator only
// Upper bound of the zone accepted by Readdress and ChangeZone.
constexpr int kMaxZone = 4095;
// Recycle stops looking for a free inbound name at this number; the name is the number in eight
// hex digits.
constexpr long kLastInboundNumber = 0x0FFFFFFF;
// Size of the buffer Recycle copies a bundle through.
constexpr size_t kRecycleBlock = 512;
// Given to FieldEdit as the extra allowed characters of the zone prompt.
constexpr const char* kDigits = "0123456789";

// --- colours ------------------------------------------------------------

enum class Role {
  // The order of these names must match the rows of kRoles, which is indexed by the enum's value.
  kPicture, kSniffing, kLabel, kValue, kHeading, kBundle, kList, kEntry, kRequest,
  kNoConnect, kArcmail, kPacket, kOrphan, kBadXfer, kOther, kMissing, kPlain, kHighlight,
};
// Indexed by Role.
constexpr ColourRole kRoles[] = {
    {{7, 0}, {14, 0}},   // the picture
    {{15, 0}, {15, 0}},  // "Sniffing the OutHouse!"
    {{7, 0}, {3, 0}},    // labels of row 2
    {{15, 0}, {15, 0}},  // values of row 2
    {{15, 0}, {14, 1}},  // heading of row 3 (as the packet viewer's)
    {{15, 0}, {15, 0}},  // bundles (colour by flavour below)
    {{7, 0}, {7, 0}},    // attach lists (colour by flavour below)
    {{7, 0}, {3, 0}},    // attached files
    {{15, 0}, {11, 0}},  // request lists
    {{7, 0}, {12, 0}},   // try-count files
    {{7, 0}, {10, 0}},   // ARCmail
    {{7, 0}, {13, 0}},   // loose packets
    {{7, 0}, {4, 0}},    // orphans
    {{7, 0}, {6, 0}},    // partial transfers
    {{7, 0}, {8, 0}},    // other files
    {{7, 0}, {12, 0}},   // missing files
    {{7, 0}, {3, 0}},    // plain text of the counts line and the menu
    {{15, 0}, {14, 0}},  // highlighted letters and filter words
};
// Bundles and attach lists in the colour of their flavour: Norm, Crsh, Hold,
// Drec, none, Leav.
constexpr ColourPair kBundleColours[] = {{15, 0}, {12, 0}, {14, 0}, {13, 0}, {15, 0}, {10, 0}};
// Both flavour tables are indexed by the flavour value that ItemColour has clamped.
constexpr ColourPair kListColours[] = {{7, 0}, {4, 0}, {6, 0}, {5, 0}, {7, 0}, {2, 0}};

// Passes the role's pair of colours to ConColorRole.
void Colour(Console& con, Role role) {
  const ColourRole& r = kRoles[static_cast<int>(role)];
  ConColorRole(con, r);
}

void ItemColour(Console& con, const MailItem& item) {
  // A flavour outside the range up to kFlavourLeave is drawn as kFlavourNone, so an unexpected
  // flavour can never index past the ends of the tables.
  int f = item.flavour >= 0 && item.flavour <= kFlavourLeave ? int{item.flavour} : int{kFlavourNone};
  switch (item.kind) {
    // Bundles and attach lists keep the mono colour of their role but take their colour from their
    // flavour; an attached file whose file is missing gets its own colour.
    case kKindBundle: ConColorPick(con, kRoles[int(Role::kBundle)].mono, kBundleColours[f]); return;
    case kKindFileAttach: ConColorPick(con, kRoles[int(Role::kList)].mono, kListColours[f]); return;
    case kKindAttachedFile: Colour(con, item.missing ? Role::kMissing : Role::kEntry); return;
    case kKindRequestList:
    case kKindRequestedFile: Colour(con, Role::kRequest); return;
    case kKindFail: Colour(con, Role::kNoConnect); return;
    case kKindArcmail: Colour(con, Role::kArcmail); return;
    case kKindPacket: Colour(con, Role::kPacket); return;
    case kKindOrphan: Colour(con, Role::kOrphan); return;
    case kKindBadXfer: Colour(con, Role::kBadXfer); return;
    default: Colour(con, Role::kOther); return;
  }
}

// Writes a template, the character before each ')' highlighted. The colour
// is sent only where it changes: on a remote line every colour sequence
// costs a dozen bytes.
void PutTemplate(Console& con, std::string_view text) {
  bool hot_now = false;
  for (size_t i = 0; i < text.size(); ++i) {
    // A character is hot only when the next one is ')': in "H)old" only the H is highlighted, and
    // the ')' and "old" are plain.
    bool hot = i + 1 < text.size() && text[i + 1] == ')';
    // The first character always sets the colour, because the colour left by earlier output is
    // unknown.
    if (i == 0 || hot != hot_now) Colour(con, hot ? Role::kHighlight : Role::kPlain);
    hot_now = hot;
    ConPutc(con, static_cast<unsigned char>(text[i]));
  }
}

// Seven lines drawn by DrawPicture from row 5, column 30.
constexpr const char* kPicture[] = {
    "   .------.   ", "  /  @  @  \\  ", " / \\ (OO) / \\ ", "(_/ `----' \\_)",
    "  | _    _ |  ", "  | |`--'| |  ", "  \"\"\"    \"\"\"  ",
};

// Drawn on rows 21 to 23 through PutTemplate, so the letter before each ')' is highlighted, as in
// "d(I)r".
constexpr const char* kMenu[] = {
    " UseKeyPad \xB3 H)old   D)irect  A)ddr   S)ndFil  d(I)r     %)ReCycle  ?)Help     ",
    " to adjust \xB3 N)orm   L)eave   E)rase  R)eqFil  !)Regen   =)Macro    \\)End/DOS  ",
    " disp page \xB3 C)rash  X)pand   P)oll   Z)one    $)Clean   *)DOS-Cmd  Q)End/Menu ",
};

// The columns here follow the layout that ItemRowText builds for each row.
constexpr const char* kHeading =
    "Ref   Address   Type Stat  Date  Time ObjSize File Name/Path                   ";

// One filter bit of ohm_filter with the word shown on the counts line when the bit is set and when
// it is clear.
struct FilterWord {
  uint32_t bit;
  const char* on;
  const char* off;
};
// Drawn in this order from column 30; each "on" word has the length of its "off" word, so the
// counts line stays aligned whatever the bits are.
constexpr FilterWord kFilterWords[] = {
    {kOhmFiles, "ATTREQ ", "attreq "}, {kOhmNoCalls, "NOCON ", "nocon "},
    {kOhmZarcs, "0-ARC ", "o-arc "},   {kOhmZmods, "BADXFR ", "badxfr "},
    {kOhmOthers, "OTHER", "other"},
};

// What a command leaves for the screen to do.
enum class Next {
  kStay,   // nothing to redraw
  kRows,   // the counts line and the item rows
  kFull,   // the whole screen
  kEnd,    // the hold area could not be scanned: the manager ends
  kLeave,  // Q or Escape: back to the main menu
  kExit,   // backslash: end the program
};

// Holds the session, its console, the hold area and a nodelist database for the length of one Run.
class OutboundScreen {
 public:
  // The nodelist database works through the session's index engine.
  OutboundScreen(Session& s, HoldArea& hold)
      : s_(s), con_(s.con), hold_(hold), db_(s.index_engine) {}
  int Run();

 private:
  // Drawing.
  void DrawPicture();
  void DrawScreen();
  void DrawZoneLine();
  void DrawCounts();
  void DrawItemRows();
  // Paging.
  bool IsVisible(int ref) const { return Visible(hold_.Item(ref), filter()); }
  void SettleTop();
  bool Page(int key);
  // Prompts.
  int AskItem(const char* verb);
  // The format attribute lets the compiler check the arguments against the printf-style format.
  int AskKey(const char* allowed, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void Message(const char* format, ...) __attribute__((format(printf, 2, 3)));
  bool AskText(const char* prompt, char* buffer, int size, const char* classes, const char* extra);
  // Scans again with the progress mark in columns 1-4 of the status line.
  bool Rescan();
  Next AfterChange(const char* failure);
  // Commands.
  Next Dispatch(int key);
  Next ChangeHandle(int flavour);
  Next Readdress();
  Next Erase();
  void MergeShown(const std::string& target, const std::string& source, int kind);
  Next Recycle();
  Next Clean();
  Next Filter();
  Next FileListing();
  Next ChangeZone();
  Next DosCommand();
  Next Expand();
  Next Poll();
  Next TransferManifest(bool requests);

  bool OpenNodelist();
  // The filter lives in the session's config, not in this object, so a change made with F outlives
  // the screen.
  uint32_t filter() const { return s_.settings.config.ohm_filter; }
  uint32_t& filter() { return s_.settings.config.ohm_filter; }
  const DosDrives& drives() const { return s_.settings.drives; }

  Session& s_;
  Console& con_;
  HoldArea& hold_;
  NodelistDb db_;
  // One-based ref of the item on the first item row; SettleTop moves it onto a visible item before
  // each drawing.
  int top_ = 1;
};

// --- start and the command loop ------------------------------------------

bool ZoneDirNeedsCheck(const std::string& dir) {
  // An empty directory, a lone backslash and a drive root such as "C:\" are never checked; any
  // other directory, such as "C:\OUT\", is checked by Run with its last character dropped, as
  // "C:\OUT".
  if (dir.empty() || dir == "\\") return false;
  return !(dir.size() == 3 && std::isalpha(static_cast<unsigned char>(dir[0])) && dir[1] == ':' &&
           dir[2] == '\\');
}

bool OutboundScreen::OpenNodelist() {
  const std::string& dir = s_.settings.paths.nodelist_dir;
  std::string base = dir;
  // A separator is appended only when the directory lacks one, so "C:\NL" and "C:\NL\" give the
  // same file paths.
  if (!base.empty() && base.back() != '\\' && base.back() != '/') base += '\\';
  auto data = drives().ToLinux(base + kNlDataName);
  auto address = drives().ToLinux(base + kNlAddressIndexName);
  auto sysop = drives().ToLinux(base + kNlOperatorIndexName);
  // Any of the three files whose path the drive map cannot translate makes the open fail.
  if (!data || !address || !sysop) return false;
  // Only a return of 1 from NlOpen counts as success.
  return db_.NlOpen(NodelistPaths{*data, *address, *sysop}) == 1;
}

int OutboundScreen::Run() {
  // The status row is set first, because Message writes on it.
  con_.status_row = kStatusRow;
  con_.status_col = 1;
  hold_.Reset();
  s_.settings.startup.direct_entry = 0;  // whatever happens, the main menu is next
  const std::string dir = hold_.ZoneDir();
  // The early returns here leave before the nodelist opens, so only the paths after a successful
  // open reach NlClose.
  if (ZoneDirNeedsCheck(dir) && !DirExists(drives(), dir.substr(0, dir.size() - 1))) {
    Message("DOS can't find outbound dir [%s]", dir.c_str());
    return 0;
  }
  if (!OpenNodelist()) {
    Message("OUTB: Can't open NL DB in [%s]", s_.settings.paths.nodelist_dir.c_str());
    return 0;
  }
  // A note from the index engine is shown once, before the picture covers the screen.
  const std::string recovered = db_.engine().TakeRecoveryNote();
  if (!recovered.empty()) Message("%s", recovered.c_str());
  // DrawPicture leaves the cursor where ScanShown draws its progress mark.
  DrawPicture();
  // A failed first scan gives kEnd, so the loop is skipped and the manager ends.
  Next next = ScanShown(con_, hold_) == kScanOk ? Next::kFull : Next::kEnd;
  // The outer loop redraws the whole screen; the inner loop stays on the drawn screen as long as
  // commands ask for nothing or for the rows only.
  while (next == Next::kFull) {
    DrawScreen();
    DrawItemRows();
    next = Next::kStay;
    while (next == Next::kStay || next == Next::kRows) {
      ConGoto(con_, kStatusRow, 1);
      int key = KeyGet(con_);
      // Lower-case letters are folded to upper case, so Dispatch needs only the upper-case
      // letters.
      if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
      next = Dispatch(key);
      if (next == Next::kRows) {
        DrawCounts();
        DrawItemRows();
      }
    }
  }
  // Reached for every ending of the loop: kEnd, kLeave and kExit.
  db_.NlClose();
  hold_.Release();
  // Only a backslash leaves 'O' in direct_entry; every other ending keeps the 0 set at the start.
  if (next == Next::kExit) s_.settings.startup.direct_entry = 'O';
  return 0;
}

Next OutboundScreen::Dispatch(int key) {
  switch (key) {
    case key::kPgDn: case key::kRight: case '+':
    case key::kPgUp: case key::kLeft: case '-':
    case key::kDown: case key::kUp:
    case key::kHome: case '1':
    case key::kEnd: case '2':
      // Paging asks for a redraw of the rows only when the top item moved.
      return Page(key) ? Next::kRows : Next::kStay;
    case 'H': return ChangeHandle(kFlavourHold);
    case 'N': return ChangeHandle(kFlavourNorm);
    case 'C': return ChangeHandle(kFlavourCrash);
    case 'D': return ChangeHandle(kFlavourDirect);
    case 'L': return ChangeHandle(kFlavourLeave);
    case 'A': return Readdress();
    case 'E': return Erase();
    case '%': return Recycle();
    case 'X': return Expand();
    case '$': return Clean();
    case 'F': return Filter();
    case 'I': return FileListing();
    case 'Z': return ChangeZone();
    case 'P': return Poll();
    case 'R': return TransferManifest(true);
    case 'S': return TransferManifest(false);
    // A full redraw of the screen from the current item table, with no rescan.
    case '!': return Next::kFull;
    case '*': return DosCommand();
    case '=':
      SessionMacroPlay(s_, 0);
      return Next::kStay;
    case '?':
      // The help window covers the item rows; a result of 0 has them drawn again.
      return SessionHelp(s_, "OhmHlp", "OHM", kFirstItemRow, 1, kFirstItemRow + kItemRows - 1, 80) == 0
                 ? Next::kRows
                 : Next::kStay;
    case 'Q': case key::kEscape: return Next::kLeave;
    case '\\': return Next::kExit;
    default: return Next::kStay;  // U and every other key
  }
}

// --- drawing -----------------------------------------------------------

void OutboundScreen::DrawPicture() {
  ConColor(con_, 7, 0);
  ConClear(con_);
  Colour(con_, Role::kPicture);
  // Rows 5 to 11 from column 30.
  for (int i = 0; i < 7; ++i) {
    ConGoto(con_, 5 + i, 30);
    ConPuts(con_, kPicture[i]);
  }
  ConGoto(con_, 13, 26);
  Colour(con_, Role::kSniffing);
  ConPuts(con_, "Sniffing the OutHouse!");
  Colour(con_, Role::kPicture);
  ConGoto(con_, 7, 39);  // just right of the eyes, where the progress mark goes
}

void OutboundScreen::DrawScreen() {
  ConColor(con_, 7, 0);
  ConClear(con_);
  TitleBar(con_, "OutboundMgr");
  DrawZoneLine();
  ConGoto(con_, kHeadingRow, 1);
  Colour(con_, Role::kHeading);
  ConPuts(con_, kHeading);
  DrawCounts();
  for (int i = 0; i < 3; ++i) {
    ConGoto(con_, kMenuRow + i, 1);
    PutTemplate(con_, kMenu[i]);
  }
  ConColor(con_, 7, 0);
}

void OutboundScreen::DrawZoneLine() {
  ConGoto(con_, kZoneRow, 1);
  Colour(con_, Role::kLabel);
  // The labels are drawn first and the values overwrite the gaps at columns 7, 18 and 44.
  ConPuts(con_, "Zone:       Aka:                      Dir: ");
  ConClearEol(con_);
  Colour(con_, Role::kValue);
  ConGoto(con_, kZoneRow, 7);
  // Values are padded and cut to fixed widths, so a shorter value covers the one shown before it.
  ConPrintf(con_, "%-5d ", hold_.zone());
  ConGoto(con_, kZoneRow, 18);
  ConPrintf(con_, "%-20.20s", FormatAddr4D(hold_.AkaAddress()).c_str());
  ConGoto(con_, kZoneRow, 44);
  // Cut to 36 characters, so the directory ends at column 79.
  ConPrintf(con_, "%-36.36s", hold_.ZoneDir().c_str());
  ConColor(con_, 7, 0);
}

void OutboundScreen::DrawCounts() {
  ConGoto(con_, kCountsRow, 1);
  // The template draws dots where the numbers go and highlights the F of "(F)iles".
  PutTemplate(con_, "    ... Items   Misc(F)iles: ...... ...... ...... ......      ....... Bytes    ");
  Colour(con_, Role::kHighlight);
  ConGoto(con_, kCountsRow, 5);
  ConPrintf(con_, "%3d", hold_.count());
  ConGoto(con_, kCountsRow, 30);
  // True because the colour just set is the highlight; a colour is sent only when a word's state
  // differs from the one before it.
  bool highlighted = true;
  // The words take 7+6+6+7+5 = 31 columns, from column 30 to column 60, next to the byte total at
  // column 61.
  for (const FilterWord& w : kFilterWords) {
    bool on = filter() & w.bit;
    if (on != highlighted) Colour(con_, on ? Role::kHighlight : Role::kPlain);
    highlighted = on;
    ConPuts(con_, on ? w.on : w.off);
  }
  // The byte total is always highlighted, even when the last filter word was drawn plain.
  if (!highlighted) Colour(con_, Role::kHighlight);
  ConGoto(con_, kCountsRow, 61);
  ConPrintf(con_, "%9ld", static_cast<long>(hold_.byte_total()));
  ConColor(con_, 7, 0);
}

void OutboundScreen::DrawItemRows() {
  // Settles top_ first, so the first row never shows an item the filter hides.
  SettleTop();
  int ref = top_;
  const MailItem* above = nullptr;
  for (int row = kFirstItemRow; row < kFirstItemRow + kItemRows; ++row) {
    while (ref <= hold_.count() && !IsVisible(ref)) ++ref;
    ConGoto(con_, row, 1);
    // Once the items run out, each remaining row is cleared to its end so no stale text remains.
    if (ref > hold_.count()) {
      ConColor(con_, 7, 0);
      ConClearEol(con_);
      continue;
    }
    const MailItem& item = hold_.Item(ref);
    // An item with the net and node of the row above is shown with a ditto mark instead of its
    // address.
    bool same = above != nullptr && above->net == item.net && above->node == item.node;
    ItemColour(con_, item);
    std::string text = ItemRowText(ref, item, same);
    ConPuts(con_, text.c_str());
    ConClearEol(con_);
    // Points into the hold area's table, which no rescan changes during the drawing.
    above = &item;
    ++ref;
  }
  ConColor(con_, 7, 0);
}

// --- paging ------------------------------------------------------------

// The top item is the item the first row shows, so paging counts from what
// the operator sees: a hidden item there (after the start, a rescan or a
// change of the filter) gives way to the first visible item after it, or,
// when none follows, to the last visible one before it.
void OutboundScreen::SettleTop() {
  const int count = hold_.count();
  // The clamp keeps top_ within the table: when an erase shrinks the table from 40 items to 10
  // with top_ at 30, top_ becomes 10; an empty table gives 1.
  top_ = std::clamp(top_, 1, std::max(count, 1));
  if (count == 0 || IsVisible(top_)) return;
  for (int r = top_ + 1; r <= count; ++r)
    if (IsVisible(r)) {
      top_ = r;
      return;
    }
  for (int r = top_ - 1; r >= 1; --r)
    if (IsVisible(r)) {
      top_ = r;
      return;
    }
}

bool OutboundScreen::Page(int key) {
  const int count = hold_.count();
  // An empty table never pages.
  if (count == 0) return false;
  int top = top_;
  switch (key) {
    case key::kPgDn: case key::kRight: case '+': {
      // Page down moves only when 15 visible items follow the top. With 40 visible items and top 1
      // the new top is 16, so row 16 repeats. With 20 items and top 16 only four follow, and the
      // page stays.
      int seen = 0, ref = top_;
      for (int r = top_ + 1; r <= count && seen < kPageStep; ++r)
        if (IsVisible(r)) ++seen, ref = r;
      if (seen == kPageStep) top = ref;
      break;
    }
    case key::kPgUp: case key::kLeft: case '-': {
      int seen = 0;
      // Page up moves back by as many visible items as it finds, up to 15, so from top 10 it stops
      // at the first visible item.
      for (int r = top_ - 1; r >= 1 && seen < kPageStep; --r)
        if (IsVisible(r)) ++seen, top = r;
      break;
    }
    case key::kDown:
      for (int r = top_ + 1; r <= count; ++r)
        if (IsVisible(r)) {
          top = r;
          break;
        }
      break;
    case key::kUp:
      for (int r = top_ - 1; r >= 1; --r)
        if (IsVisible(r)) {
          top = r;
          break;
        }
      break;
    // Home goes to the first visible item, or to 1 when none is visible.
    case key::kHome: case '1':
      top = 1;
      for (int r = 1; r <= count; ++r)
        if (IsVisible(r)) {
          top = r;
          break;
        }
      break;
    case key::kEnd: case '2': {
      top = 1;
      int seen = 0;
      // End counts back from the item before the last, so the last page shows up to 16 items
      // ending with the last one: with 40 visible items the top becomes 25.
      for (int r = count - 1; r >= 1 && seen < kPageStep; --r)
        if (IsVisible(r)) ++seen, top = r;
      break;
    }
  }
  // An unchanged top reports false, and the rows are not redrawn.
  if (top == top_) return false;
  top_ = top;
  return true;
}

// --- prompts -----------------------------------------------------------

void OutboundScreen::Message(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // With an empty set of allowed keys the message is shown and no key is chosen.
  StatusPromptV(con_, 1, "", format, args);
  va_end(args);
}

int OutboundScreen::AskKey(const char* allowed, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Returns what StatusPromptV gives back for the allowed keys; callers compare it with the key
  // they wanted.
  int key = StatusPromptV(con_, 1, allowed, format, args);
  va_end(args);
  return key;
}

// Shows `prompt` on the status line and edits a field right after it. False
// when the operator left it with Escape; the buffer holds the trimmed answer.
bool OutboundScreen::AskText(const char* prompt, char* buffer, int size, const char* classes,
                             const char* extra) {
  StatusPrompt(con_, 0, "", "%s", prompt);
  Colour(con_, Role::kValue);
  int result = FieldEdit(con_, buffer, size, 0, classes, extra);
  StatusClear(con_);
  // FieldEdit returns the negated key that ended the edit, so only Escape counts as leaving.
  if (result == -key::kEscape) return false;
  Trim(buffer);
  return true;
}

int OutboundScreen::AskItem(const char* verb) {
  char prompt[64];
  std::snprintf(prompt, sizeof prompt, "%s what item: ", verb);
  char answer[4] = "";
  // The four-byte buffer holds a short number and its terminator.
  if (!AskText(prompt, answer, sizeof answer, "9!", "")) return 0;
  long ref = LeadingNumber(answer);
  // Zero stands for no item: after Escape, an empty answer or a number outside the table, such as
  // 45 when the table has 30 items.
  return ref >= 1 && ref <= hold_.count() ? static_cast<int>(ref) : 0;
}

bool OutboundScreen::Rescan() {
  ConGoto(con_, kStatusRow, 5);
  bool ok = ScanShown(con_, hold_) == kScanOk;
  // The status line is cleared whether the scan succeeded or not.
  StatusClear(con_);
  return ok;
}

Next OutboundScreen::AfterChange(const char* failure) {
  // A rescan is needed after any change to files, because refs and counts come from the item
  // table.
  if (Rescan()) return Next::kRows;
  // A failed rescan ends the manager, with the failure message if one was given.
  if (failure) Message("%s", failure);
  return Next::kEnd;
}

// --- commands ----------------------------------------------------------

Next OutboundScreen::ChangeHandle(int flavour) {
  int ref = AskItem(FlavourOf(flavour).verb);
  if (ref == 0) return Next::kStay;
  // Taken by value, because the merge, rename and rescan that follow may change the table.
  const MailItem item = hold_.Item(ref);
  // Only bundles and attach lists carry their flavour in their extension.
  if (item.kind != kKindBundle && item.kind != kKindFileAttach) {
    Message("[ChgHnd] Only Bundles & File Lists");
    return Next::kStay;
  }
  if (item.flavour == flavour) {
    Message("[ChgHnd]  Type already is that");
    return Next::kStay;
  }
  const FlavourInfo& f = FlavourOf(flavour);
  const std::string old_path = hold_.ItemPath(item);
  // The new name is the node's base name with the extension that the new flavour uses for the
  // item's kind.
  const std::string new_path = hold_.ZoneDir() + NodeBaseName(item.net, item.node) + "." +
                               (item.kind == kKindBundle ? f.bundle_ext : f.list_ext);
  // A file that already exists under the new name is merged into only after the operator confirms;
  // otherwise the item is renamed.
  if (FileExists(drives(), new_path)) {
    if (AskKey("YN\r", "[%s] is same type. Merge into it? [y/N] ", new_path.c_str()) != 'Y')
      return Next::kStay;
    MergeShown(new_path, old_path, item.kind);
  } else if (!DosRename(drives(), old_path, new_path)) {
    Message("Couldn't Ren [%-.20s] to [%-.20s]", old_path.c_str(), new_path.c_str());
  }
  // The rescan follows a failed rename too, so the screen shows what is on disk.
  return AfterChange("Object scan failed after handling change");
}


Next OutboundScreen::Readdress() {
  int ref = AskItem("ReAddr");
  if (ref == 0) return Next::kStay;
  const MailItem item = hold_.Item(ref);
  if (item.kind != kKindBundle && item.kind != kKindFileAttach && item.kind != kKindArcmail &&
      item.kind != kKindRequestList) {
    Message("Can't re-address that type");
    return Next::kStay;
  }
  // ARCmail is named from the difference between the own aka and the target node, not from the
  // target alone.
  const bool arc = item.kind == kKindArcmail;
  // An ARCmail item asks first, and any answer but Y leaves it.
  if (arc && AskKey("YN\r\x1b", "Arc ReAddr will unsync parent ATTACH list. Ok? [N/y]: ") != 'Y')
    return Next::kStay;
  char prompt[80];
  std::snprintf(prompt, sizeof prompt, "ReAddress item %d from %d:%d/%d => ", ref, hold_.zone(),
                item.net, item.node);
  char answer[12] = "";
  // Escape or an empty answer leaves the item unchanged.
  if (!AskText(prompt, answer, sizeof answer, "9!", ":/") || answer[0] == 0) return Next::kStay;
  const ZoneNetNode old{hold_.zone(), item.net, item.node};
  // The parser clamps each number at 32767, so the fit check reads the raw answer for numbers over
  // that limit.
  const ZoneNetNode to = ParseReaddress(answer, old);
  if (!ReaddressNumbersFit(answer)) {
    Message("Net and node must be 0-32767");
    return Next::kStay;
  }
  // Checked after parsing, since a zone not given keeps the current one.
  if (to.zone < 1 || to.zone > kMaxZone) {
    Message("Zone must be 1-4095");
    return Next::kStay;
  }
  if (to.zone == old.zone && to.net == old.net && to.node == old.node) {
    Message("Same Address!  No Change");
    return Next::kStay;
  }
  const NetAddress& aka = hold_.AkaAddress();
  // With an own aka of net 100 node 5 and a target of 100/7, an ARCmail name is built from 0 and
  // -2.
  const std::string base = arc ? NodeBaseName(aka.net - to.net, aka.node - to.node)
                               : NodeBaseName(to.net, to.node);
  std::string extension = item.extension;
  UpperCase(extension);
  // The new file goes into the target zone's directory with its extension in upper case.
  const std::string new_path = ZoneDirectory(s_.settings.paths, to.zone) + base + "." + extension;
  const std::string old_path = hold_.ItemPath(item);
  if (FileExists(drives(), new_path)) {
    // Two ARCmail files are never merged, so an existing one stops the move.
    if (arc) {
      Message("Duplicate ARC exists. Can't merge Arcs.");
      return Next::kStay;
    }
    if (AskKey("YN\r", "Same bundle type exists.  Merge into it? [y/N] ") != 'Y') return Next::kStay;
    MergeShown(new_path, old_path, item.kind);
  } else if (!DosRename(drives(), old_path, new_path)) {
    Message("BEWARE: Rename to \"%-.45s\" Failed.", new_path.c_str());
  }
  return AfterChange("BEWARE: Scan Failed after ReAddress!");
}

// A merge whose outcome has no message of its own names what was not merged.
void OutboundScreen::MergeShown(const std::string& target, const std::string& source, int kind) {
  HoldOutcome merged = hold_.Merge(target, source, kind);
  // The merge code is put in the message, so a bare failure can still be told apart.
  if (merged.code != kMergeOk && merged.message.empty())
    merged.message = StringPrintf("[Mrg] Can't merge [%-.20s] into [%-.20s] (%d)", source.c_str(),
                                  target.c_str(), merged.code);
  ShowOutcome(con_, merged);
}

Next OutboundScreen::Erase() {
  int ref = AskItem("ERASE");
  if (ref == 0) return Next::kStay;
  const MailItem item = hold_.Item(ref);
  const char* verb = "ERASE";
  const char* what = "FILE";
  // An entry inside an attach or request list is cancelled rather than erased.
  if (item.kind == kKindAttachedFile) verb = "Cancel", what = "FiAtt of";
  if (item.kind == kKindRequestedFile) verb = "Cancel", what = "FiReq for ";
  // A long entry is cut at its front, where its path begins, so that the
  // whole question with its "[y/N]" fits the status line.
  constexpr size_t kStatusWidth = 80;
  // Counts the fixed part of the question. For ERASE FILE it is 5+1+4+11 = 21 characters, leaving
  // 59 for the text, which is then shown as "..." and its last 56 characters.
  const size_t fixed = std::strlen(verb) + 1 + std::strlen(what) + std::strlen(" \"\"? [y/N] ");
  std::string shown = ShownText(item.text);
  if (shown.size() > kStatusWidth - fixed) shown = "..." + shown.substr(shown.size() - (kStatusWidth - fixed - 3));
  if (AskKey("YN\r", "%s %s \"%s\"? [y/N] ", verb, what, shown.c_str()) != 'Y') return Next::kStay;
  // An entry is removed from its list through the hold area; a nonzero outcome leaves the screen
  // as it is.
  if (item.IsEntry()) {
    if (ShowOutcome(con_, hold_.RemoveEntry(ref)) != 0) return Next::kStay;
  } else {
    const std::string path = hold_.ItemPath(item);
    if (!DosRemove(drives(), path)) {
      Message("Couldn't Del [%s]", path.c_str());
      return Next::kStay;
    }
  }
  DrawCounts();
  return AfterChange(nullptr);
}

Next OutboundScreen::Recycle() {
  int ref = AskItem("Recycle");
  if (ref == 0) return Next::kStay;
  const MailItem item = hold_.Item(ref);
  // Only plain bundles are copied to the inbound path as packets.
  if (item.kind != kKindBundle) {
    Message("Can only recycle plain bundles.");
    return Next::kStay;
  }
  std::string inbound = s_.settings.paths.inbound_files;
  if (inbound.empty()) {
    Message("No Inbound File Path defined.");
    return Next::kStay;
  }
  // The host's parameter file may name the directory without its closing
  // backslash; the packet must still land inside it, not beside it.
  if (inbound.back() != '\\' && inbound.back() != ':') inbound += '\\';
  std::string target;
  // The first free name wins: with 00000000.pkt and 00000001.pkt present, the packet becomes
  // 00000002.pkt.
  for (long n = 0; n < kLastInboundNumber; ++n) {
    std::string name = inbound + StringPrintf("%08lX.pkt", n);
    if (!FileExists(drives(), name)) {
      target = name;
      break;
    }
  }
  if (target.empty()) {
    Message("Can't form a unique inbound name.");
    return Next::kStay;
  }
  // Only M, C or Escape are accepted.
  int how = AskKey("MC\x1b", "M)ove or C)opy packet, ESC=Quit: ");
  if (how == key::kEscape) return Next::kStay;
  const std::string bundle = hold_.ItemPath(item);
  std::FILE* in = DosOpen(drives(), bundle, "rb");
  if (in == nullptr) {
    Message("Can't open bundle [%s]", bundle.c_str());
    return Next::kStay;
  }
  // "x": a file that appeared under that name meanwhile is never overwritten.
  std::FILE* out = DosOpen(drives(), target, "wbx");
  if (out == nullptr) {
    std::fclose(in);
    Message("Can't create inbound pkt [%s]", target.c_str());
    return Next::kStay;
  }
  char block[kRecycleBlock];
  bool copied = true;
  // A failed write marks the copy bad, and reading goes on to the end of the bundle.
  for (size_t n; (n = std::fread(block, 1, sizeof block, in)) > 0;)
    if (std::fwrite(block, 1, n, out) != n) copied = false;
  if (std::ferror(in)) copied = false;
  std::fclose(in);
  if (std::fclose(out) != 0) copied = false;
  if (!copied) {
    // A short copy must not stand for the bundle, and the bundle stays.
    DosRemove(drives(), target);
    Message("Can't create inbound pkt [%s]", target.c_str());
    return Next::kStay;
  }
  Message("%-.34s created. Run mail prog to extract msgs.", target.c_str());
  // Move deletes the bundle only after the copy is complete.
  if (how == 'M' && !DosRemove(drives(), bundle)) Message("Recycled but can't delete [%s].", bundle.c_str());
  return AfterChange("BEWARE: Scan Failed after ReAddress!");
}

Next OutboundScreen::Clean() {
  int what = AskKey("ENPA\r", "Clean:  E)mptyArcs N)oCalls P)artialXfers A)ll  CR=Quit: ");
  // CR at either prompt leaves without deleting anything.
  if (what == key::kEnter) return Next::kStay;
  int confirm = AskKey("CN\r", "Clean:  C)onfirm each kill or N)ot, CR=Quit: ");
  if (confirm == key::kEnter) return Next::kStay;
  StatusPrompt(con_, 0, "", "Cleaning Up ...");
  const bool all = what == 'A';
  int deleted = 0;
  // The table is read to the end as it was; the files go one by one.
  const std::vector<MailItem> items = hold_.items();
  for (const MailItem& item : items) {
    // N chooses no-connect files, E ARCmail of size zero, P bad transfers, and A all three.
    bool chosen = (item.kind == kKindFail && (what == 'N' || all)) ||
                  (item.kind == kKindArcmail && item.size == 0 && (what == 'E' || all)) ||
                  (item.kind == kKindBadXfer && (what == 'P' || all));
    if (!chosen) continue;
    // With confirmation, any key but E skips the file.
    if (confirm == 'C' &&
        AskKey("EN\r", "E)rase %s.%s for %d/%d, N)o: ", item.name.c_str(), item.extension.c_str(),
               item.net, item.node) != 'E')
      continue;
    const std::string path = hold_.ItemPath(item);
    if (!DosRemove(drives(), path)) {
      Message("Couldn't Del [%s]", path.c_str());
      // The first delete that fails stops the clean.
      break;
    }
    ++deleted;
  }
  StatusClear(con_);
  // Nothing deleted means the table is unchanged, so no rescan is done.
  if (deleted == 0) return Next::kStay;
  return AfterChange(nullptr);
}

Next OutboundScreen::Filter() {
  StatusPrompt(con_, 0, "", "Misc files shown: A)ttRqs 0)Arcs N)oCon B)adXfr O)ther +)All -)None CR=Ok");
  for (;;) {
    // Enter and Escape both keep the bits changed so far.
    int key = KeyWait(con_, "A0NBO+-\r\x1b");
    if (key == key::kEnter || key == key::kEscape) break;
    switch (key) {
      case 'A': filter() ^= kOhmFiles; break;
      case '0': filter() ^= kOhmZarcs; break;
      case 'N': filter() ^= kOhmNoCalls; break;
      case 'B': filter() ^= kOhmZmods; break;
      case 'O': filter() ^= kOhmOthers; break;
      case '+': filter() = kOhmFiles | kOhmNoCalls | kOhmZarcs | kOhmZmods | kOhmOthers; break;
      case '-': filter() = 0; break;
    }
    // The counts line is redrawn after each key, so its words show the current bits.
    DrawCounts();
  }
  StatusClear(con_);
  // The visible set may have changed, so the list starts again from the first item.
  top_ = 1;
  return Next::kRows;
}

Next OutboundScreen::FileListing() {
  char answer[32] = "";
  if (!AskText("FileSpec (CR=*.*, DefDir=OutBnd): ", answer, sizeof answer, "P!", "*?"))
    return Next::kStay;
  std::string mask = answer;
  for (char& c : mask) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // An empty answer lists everything; a mask without a dot, such as "pkt", becomes "pkt.*".
  if (mask.empty()) mask = "*.*";
  if (mask.find('.') == std::string::npos) mask += ".*";
  // A mask with no drive or directory is looked up in the current zone directory.
  if (mask.find_first_of("\\:") == std::string::npos) mask = hold_.ZoneDir() + mask;

  ConGoto(con_, kHeadingRow, 1);
  Colour(con_, Role::kHeading);
  ConClearEol(con_);
  ConGoto(con_, kHeadingRow, 5);
  ConPrintf(con_, "Files matching [%s]", mask.c_str());
  DosFind find;
  bool more = find.First(drives(), mask, 0);
  // No page follows when nothing matches; the items must not stand under
  // the heading as if they matched.
  if (!more) ClearRows(con_, kFirstItemRow, 1, kItemRows);
  int number = 0;
  bool quit = false;
  while (more && !quit) {
    // Each page after the first waits for CR or Escape.
    if (number > 0 && AskKey("\r\x1b", "CR=More  ESC=Quit") == key::kEscape) break;
    ClearRows(con_, kFirstItemRow, 1, kItemRows);
    // Numbers are drawn on all 16 rows first, so a short last page still shows them.
    for (int i = 0; i < kItemRows; ++i) {
      ConGoto(con_, kFirstItemRow + i, 1);
      Colour(con_, Role::kLabel);
      ConPrintf(con_, "%3d", number + i + 1);
    }
    for (int i = 0; i < kItemRows && more; ++i, more = find.Next()) {
      const DosFindEntry& e = find.Entry();
      DosCalendar when = UnpackDosDateTime(e.stamp);
      ConGoto(con_, kFirstItemRow + i, 5);
      Colour(con_, Role::kValue);
      ConPrintf(con_, "%-12.12s ", ShownText(e.name).c_str());
      ConPrintf(con_, "%7ld %2d-%02d-%02d %2d:%02d:%02d", static_cast<long>(e.size),
                TwoDigitYear(when.year), when.month, when.day, when.hour, when.minute,
                when.second);
      // Escape pressed while a page fills stops the listing at once.
      if (KeyReady(con_) && KeyGet(con_) == key::kEscape) {
        quit = true;
        break;
      }
    }
    number += kItemRows;
  }
  ConColor(con_, 7, 0);
  Message("No more files");
  // The listing drew over the heading and the item rows, so the whole screen is redrawn.
  return Next::kFull;
}

Next OutboundScreen::ChangeZone() {
  // A bad zone or the current zone asks again; Escape, an empty answer or a missing directory
  // leave the prompt.
  for (;;) {
    char answer[6] = "";
    if (!AskText("Zone to display: ", answer, sizeof answer, "!", kDigits) || answer[0] == 0) break;
    long zone = LeadingNumber(answer);
    if (zone < 1 || zone > kMaxZone) {
      Message("Zone must be 1-4095");
      continue;
    }
    if (zone == hold_.zone()) {
      Message("Already there!");
      continue;
    }
    std::string dir = ZoneDirectory(s_.settings.paths, static_cast<int>(zone));
    if (!DirExists(drives(), dir)) {
      Message("Zoned dir, \"%s\", not found.", dir.c_str());
      break;
    }
    // The zone line is drawn with the new zone before the rescan and again after it.
    hold_.SetZone(static_cast<int>(zone));
    DrawZoneLine();
    // A failed rescan of the new zone ends the manager.
    if (!Rescan()) return Next::kEnd;
    top_ = 1;
    DrawZoneLine();
    return Next::kRows;
  }
  DrawZoneLine();
  return Next::kStay;
}

Next OutboundScreen::DosCommand() {
  char answer[55] = "";
  if (!AskText("DOS Cmd: ", answer, sizeof answer, "X!", "") || answer[0] == 0) return Next::kStay;
  ConColor(con_, 7, 0);
  ConClear(con_);
  // The console is cleared and flushed before the command writes to the terminal.
  ConFlush(con_);
  RunShellCommand(*con_.term, answer);
  ConGoto(con_, kStatusRow, 70);
  ConPuts(con_, "[AnyKey]");
  KeyGet(con_);
  return Next::kFull;
}

Next OutboundScreen::Expand() {
  int ref = AskItem("eXpand");
  if (ref == 0) return Next::kStay;
  // Qualified, so that the namespace function is called rather than this member; 0 asks for a full
  // redraw.
  return ktal::Expand(s_, hold_, ref) == 0 ? Next::kFull : Next::kStay;
}

Next OutboundScreen::Poll() {
  int result = PollCommand(s_, hold_, db_);
  // A negative result ends the manager, 0 redraws the rows, and anything else keeps the screen.
  if (result < 0) return Next::kEnd;
  return result == 0 ? Next::kRows : Next::kStay;
}

// The manifest draws over the item rows; they are drawn again in any case.
Next OutboundScreen::TransferManifest(bool requests) {
  int result = Manifest(s_, hold_, db_, requests ? ManifestKind::kRequests : ManifestKind::kShipment);
  return result < 0 ? Next::kEnd : Next::kRows;
}

}  // namespace

// --- outside interfaces -------------------------------------------------

std::string ItemRowText(int ref, const MailItem& item, bool same_address_as_above) {
  // The ref takes three columns and the address thirteen: net 123 node 45 gives " " + "  123" +
  // "/" + "45   " + " ", and the ditto mark is six spaces, a quote and six spaces.
  std::string row = StringPrintf("%3d", ref);
  if (same_address_as_above) row += "      \"      ";
  // A net below -9999 would not fit " %5d/%-5d "; the word stands in its
  // place and keeps the column 13 wide, so Type stays under its heading.
  else if (item.net < -9999) row += " WeirdAddr   ";
  else row += StringPrintf(" %5d/%-5d ", item.net, item.node);

  if (item.kind == kKindFail) {
    row += "NoConnect ";
  } else if (item.kind == kKindOrphan) {
    row += "NoAddress ";
  } else if (item.kind == kKindOther) {
    row += "Other     ";
  } else {
    // A 60-byte bundle, or an empty bundle or attach list, is shown as POLL instead of its kind.
    bool poll = (item.kind == kKindBundle && item.size == kPollSize) ||
                ((item.kind == kKindBundle || item.kind == kKindFileAttach) && item.size == 0);
    row += StringPrintf("%-4.4s ", poll ? "POLL" : KindWord(item.kind));
    row += StringPrintf("%-4.4s ", FlavourOf(item.flavour).stat_word);
  }

  if (item.missing) {
    row += "...... .... missing ";
  } else if (item.date != 0) {
    DosCalendar when = UnpackDosDateTime({item.date, item.time});
    row += StringPrintf("%02d%02d%02d %02d%02d %7ld ", TwoDigitYear(when.year), when.month,
                        when.day, when.hour, when.minute, static_cast<long>(item.size));
  } else {
    row += "...... .... ....... ";
  }
  // The file text is cut to 30 characters before it is made showable.
  row += ShownText(std::string_view(item.text).substr(0, 30));
  return row;
}

// Fields missing from the answer keep their old values. With an old address of 1:100/5, "7" gives
// 1:100/7, "200/" gives 1:200/5 and "2:300" gives 2:300/5. The zone changes only when the answer
// has a colon and starts with a digit, so ":300" keeps zone 1. Each number is clamped at 32767.
ZoneNetNode ParseReaddress(const std::string& answer, ZoneNetNode old) {
  auto digit_at = [&](size_t i) {
    return i < answer.size() && answer[i] >= '0' && answer[i] <= '9';
  };
  auto number_at = [&](size_t i) {
    long n = LeadingNumber(std::string_view(answer).substr(i));
    return static_cast<int>(n > 32767 ? 32767 : n);
  };
  ZoneNetNode to = old;
  size_t colon = answer.find(':');
  size_t slash = answer.find('/');
  if (colon != std::string::npos && digit_at(0)) to.zone = number_at(0);
  if (slash != std::string::npos) {
    size_t net_at = colon != std::string::npos ? colon + 1 : 0;
    if (digit_at(net_at)) to.net = number_at(net_at);
    if (digit_at(slash + 1)) to.node = number_at(slash + 1);
  } else if (colon != std::string::npos) {
    if (digit_at(colon + 1)) to.net = number_at(colon + 1);
  } else if (digit_at(0)) {
    to.node = number_at(0);
  }
  return to;
}

bool ReaddressNumbersFit(std::string_view answer) {
  // Each run of digits is read once as a number; "1:40000/1" fails on 40000.
  for (size_t i = 0; i < answer.size(); ++i) {
    if (answer[i] < '0' || answer[i] > '9') continue;
    if (LeadingNumber(answer.substr(i)) > 32767) return false;
    while (i + 1 < answer.size() && answer[i + 1] >= '0' && answer[i + 1] <= '9') ++i;
  }
  return true;
}

// Builds a hold area from the session's settings for this one run.
int OutboundManager(Session& session) {
  HoldArea hold(session.settings);
  return RunOutboundManager(session, hold);
}

// Runs the screen on a hold area the caller supplies.
int RunOutboundManager(Session& session, HoldArea& hold) {
  OutboundScreen screen(session, hold);
  return screen.Run();
}

}  // namespace ktal
