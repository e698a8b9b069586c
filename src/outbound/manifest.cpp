/*
 * Runs the multi-file manifest form for requests or shipments over the item rows, with prompts and
 * answers on the status line. ManifestForm keeps the session, console, hold area and nodelist,
 * plus one ManifestData that every entry loop, command and draw routine reads or changes. Run
 * draws the form, takes address entry and then file entry, and after that loops on the command
 * prompt until Q, Escape or a confirmed E)xec. Execute hands the data to WriteOrders, which
 * appends one order file per address and may add a POLL bundle, and then rescans the hold area.
 * The priority is read from the session's settings each time, so a P)rio change also reaches later
 * forms.
 */
#include "outbound/manifest.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "screen/bar_menu.h"
#include "screen/field_edit.h"
#include "base/util_file.h"
#include "base/util_text.h"
#include "outbound/hold_area_view.h"
#include "screen/session_keys.h"
#include "screen/title_bar.h"
#include "outbound/poll.h"
#include "platform/dos_file.h"

namespace ktal {
namespace {

constexpr int kFormTop = 4;
constexpr int kFormBottom = 19;
// Entry i sits on row 6 + i, so the 14 entries fill rows 6 to 19, the bottom of the cleared form.
constexpr int kFirstEntryRow = 6;
constexpr int kNumberCol = 4;
constexpr int kAddressCol = 8;
constexpr int kAddressWidth = 14;
// The address field spans columns 8 to 21, so the file or system name starts after a gap at column
// 27.
constexpr int kRightCol = 27;
constexpr int kPasswordCol = 68;
// DrawForm puts "    Priority:" at column 4, which ends at column 16, so the value starts one
// blank later at 18.
constexpr int kPriorityCol = 18;
constexpr int kStatusRow = 24;
constexpr int kPathFieldMax = 39;

constexpr ColourPair kFrameMono{7, 0}, kFrameColour{11, 0};
constexpr ColourPair kValueMono{15, 0}, kValueColour{14, 0};
constexpr ColourPair kNumberMono{7, 0}, kNumberColour{3, 0};
constexpr ColourPair kAddressMono{15, 0}, kAddressColour{15, 0};
constexpr ColourPair kRightMono{7, 0}, kRightColour{10, 0};
constexpr ColourPair kPasswordMono{7, 0}, kPasswordColour{12, 0};

// The letters here match the key list Run passes to StatusPrompt, apart from Escape, which acts
// like Q.
constexpr const char* kCommandPrompt =
    "A)ddr's  F)ile's  P)rio  L)oad  S)ave  E)xec  Q)uit  ?=Help: ";

// The priority as row 4 shows it.
const char* PriorityWord(char priority, bool naked) {
  // With naked requests on, the configured flavour is not shown at all, whatever it is.
  if (naked) return "By-Mailer";
  switch (priority) {
    case 'N': return "Normal   ";
    case 'H': return "On Hold  ";
    case 'D': return "Direct   ";
    case 'C': return "Cont-Mail";
    default: return "?        ";
  }
}

// The priority as shown right after P)rio changed it.
const char* ChosenPriorityWord(char priority) {
  // The spelling differs from PriorityWord ("On-Hold"), and an unknown letter shows as Normal
  // instead of "?".
  switch (priority) {
    case 'H': return "On-Hold  ";
    case 'D': return "Direct   ";
    case 'C': return "Cont-Mail";
    default: return "Normal   ";
  }
}

// Editor endings come back as negated key codes, while zero or more means Enter or a similar key.
bool IsUpKey(int ending) { return ending == -key::kUp || ending == -key::kPgUp; }
bool IsDownKey(int ending) { return ending == -key::kDown || ending == -key::kPgDn; }

// Zone 0 marks an empty entry, which shows as blanks; otherwise only zone, net and node are shown,
// e.g. "2:250/12".
std::string AddressText(const NetAddress& a) {
  return a.zone == 0 ? std::string() : StringPrintf("%d:%d/%d", a.zone, a.net, a.node);
}

std::string FieldText(const ManifestFile& f) {
  if (f.empty()) return std::string();
  // A prefixed update request is offered for editing as "> path", the way DrawRight shows it, so
  // an untouched field compares equal to its start text.
  return f.prefix != 0 ? std::string(1, f.prefix) + " " + f.name : f.name;
}

// Edits `text` in a field of `width` characters at the cursor; returns what
// FieldEdit returns and leaves the edited text in `text`.
int EditText(Console& con, std::string& text, int width, const char* classes, const char* extra) {
  // The buffer is one byte longer than the field and zero-filled, and at most `width` bytes are
  // copied, so it always keeps a terminating zero.
  std::string buffer(static_cast<size_t>(width) + 1, '\0');
  std::memcpy(buffer.data(), text.data(), std::min(text.size(), static_cast<size_t>(width)));
  int result = FieldEdit(con, buffer.data(), width + 1, 0, classes, extra);
  // Reading through c_str stops at the first zero, so anything left after what the editor wrote is
  // dropped.
  text = buffer.c_str();
  return result;
}

// Owns the form's data for one run; the references to session, console, hold area and nodelist
// must outlive it.
class ManifestForm {
 public:
  ManifestForm(Session& session, HoldArea& hold, NodelistDb& db, ManifestKind kind)
      : s_(session), con_(session.con), hold_(hold), db_(db) {
    m_.kind = kind;
  }

  int Run() {
    // The status line is placed before anything is drawn, because every prompt below writes there.
    con_.status_row = kStatusRow;
    con_.status_col = 1;
    DrawForm();
    // A new form starts straight in address entry and then file entry, before the first command
    // prompt.
    AddressEntry();
    FileEntry();
    for (;;) {
      int k = StatusPrompt(con_, 1, "AFPLSE?Q\x1b", "%s", kCommandPrompt);
      switch (k) {
        case 'A':
          AddressEntry();
          FileEntry();
          break;
        case 'F':
          FileEntry();
          break;
        case 'P':
          ChangePriority();
          break;
        case 'L':
          LoadAddresses();
          break;
        case 'S':
          SaveAddresses();
          break;
        case 'E':
          // The form closes only when Execute reports that the order was confirmed; a refused or
          // incomplete order stays in the loop.
          if (int result; Execute(&result)) return result;
          break;
        case '?':
          SessionHelp(s_, "OHM:XFER", "OHMXFR", kFirstEntryRow, 1, kFormBottom, 80);
          // The help screen overwrites the entry rows, so the whole form is drawn again.
          DrawForm();
          break;
        default:  // Q, Escape
          // With nothing entered, Q leaves at once; otherwise only a 'Y' answer abandons the form.
          if (!m_.AnyEntry()) return 1;
          if (StatusPrompt(con_, 1, "", "~Abandon work?  [y/N]: ") == 'Y') return 1;
          break;
      }
    }
  }

 private:
  // The priority lives in the run's configuration, not in the form, so P)rio changes it for the
  // whole run.
  char priority() const { return s_.settings.config.fileattach_flavour; }
  bool naked() const { return s_.settings.startup.naked_requests; }
  bool requests() const { return m_.kind == ManifestKind::kRequests; }
  static int RowOf(int entry) { return kFirstEntryRow + entry; }

  // --- drawing

  void DrawForm() {
    // Clears rows 4 to 19 inclusive, 16 rows.
    ClearRows(con_, kFormTop, 1, kFormBottom - kFormTop + 1);
    ConGoto(con_, kFormTop, 4);
    ConColorPick(con_, kFrameMono, kFrameColour);
    ConPuts(con_, "    Priority:                  ");
    ConPrintf(con_, "    Multi-File %s Manifest             ",
              requests() ? "REQUESTS" : "SHIPMENT");
    // The priority label and value are drawn before the row-5 captions because both share the
    // frame colours set just above.
    ShowPriority(PriorityWord(priority(), naked()));
    ConGoto(con_, kFormTop + 1, 4);
    ConColorPick(con_, kFrameMono, kFrameColour);
    ConPuts(con_,
            "    Address List                                                Password    ");
    ShowCaption();
    // Each of the 14 entries is drawn from the data, so a redraw after help shows what was
    // entered.
    for (int i = 0; i < kManifestEntries; ++i) DrawEntry(i);
  }

  void ShowPriority(const char* word) {
    ConGoto(con_, kFormTop, kPriorityCol);
    ConColorPick(con_, kValueMono, kValueColour);
    ConPuts(con_, word);
  }

  void ShowCaption() {
    ConGoto(con_, kFormTop + 1, kRightCol);
    ConColorPick(con_, kValueMono, kValueColour);
    if (names_shown_)
      ConPuts(con_, "SYSTEM NAMES of the addresses at left");
    else
      ConPuts(con_, requests() ? "FILES to REQUEST from address at left"
                               : "FILES to SEND to each address at left");
  }

  void ShowNames(bool names) {
    // Redraws the right-hand column only on a real switch between names and files, since each
    // switch costs a nodelist lookup per entry.
    if (names == names_shown_) return;
    names_shown_ = names;
    ShowCaption();
    for (int i = 0; i < kManifestEntries; ++i) DrawRight(i);
  }

  void DrawEntry(int i) {
    ConGoto(con_, RowOf(i), kNumberCol);
    ConColorPick(con_, kNumberMono, kNumberColour);
    // Numbers are 1-based and right-aligned in three columns, e.g. "  7" for entry 6.
    ConPrintf(con_, "%3d", i + 1);
    DrawAddress(i);
    DrawRight(i);
  }

  void DrawAddress(int i) {
    ConGoto(con_, RowOf(i), kAddressCol);
    ConColorPick(con_, kAddressMono, kAddressColour);
    // Padded and cut to exactly 14 columns, so a shorter new address overwrites the old one.
    ConPrintf(con_, "%-14.14s", AddressText(m_.addresses[i]).c_str());
  }

  void DrawRight(int i) {
    ConGoto(con_, RowOf(i), kRightCol);
    ConColorPick(con_, kRightMono, kRightColour);
    const ManifestFile& f = m_.files[i];
    if (names_shown_) {
      ConPrintf(con_, "%-40.40s", SystemName(m_.addresses[i]).c_str());
    } else if (f.prefix != 0) {
      // The prefix, a blank and 38 name characters fill the same 40 columns as a plain name.
      ConPrintf(con_, "%c %-38.38s", f.prefix, f.name.c_str());
    } else {
      ConPrintf(con_, "%-40.40s", f.name.c_str());
    }
    ConGoto(con_, RowOf(i), kPasswordCol);
    ConColorPick(con_, kPasswordMono, kPasswordColour);
    // In names mode the password column is blanked, so a name never sits beside a stale password.
    ConPrintf(con_, "%-8.8s", names_shown_ ? "" : f.password.c_str());
  }

  // --- the nodelist

  enum Lookup { kListed, kUnlisted, kRecordError };
  // Point is forced to 0 for the lookup, so the node's own record is found.
  Lookup FindNode(const NetAddress& a, NodeImage* image) {
    int32_t offset = 0;
    NetAddress node{a.zone, a.net, a.node, 0};
    // A result of 3 is treated as unlisted and 2 as found; any other result, or a read that does
    // not return 1, is a record error.
    int found = db_.NlFindAddr(node, false, &offset);
    if (found == 3) return kUnlisted;
    if (found != 2 || db_.NlRead(image, offset) != 1) return kRecordError;
    return kListed;
  }

  std::string SystemName(const NetAddress& a) {
    // Empty entries skip the nodelist and show blank.
    if (a.zone == 0) return std::string();
    NodeImage image;
    switch (FindNode(a, &image)) {
      case kListed: return std::string(ktal::FieldText(image.system));
      case kUnlisted: return "(NotFound)";
      default: return "(NLrecErr)";
    }
  }

  // --- address entry

  std::string AddressFieldStart(int i) const {
    const NetAddress& a = m_.addresses[i];
    if (a.zone != 0) return AddressText(a);
    // An empty entry starts blank when the hold area's zone is the first configured address's
    // zone; otherwise the zone is filled in, e.g. "2:" for zone 2.
    if (hold_.zone() == s_.settings.paths.addresses[0].zone) return std::string();
    return StringPrintf("%d:", hold_.zone());
  }

  // Reads the answer as an address and checks it with the nodelist; false
  // when the entry must be asked again.
  bool AcceptAddress(std::string_view answer, NetAddress* out) {
    // Parts left out of the answer are taken from the hold area's aka, and the point is dropped
    // because orders go to the node.
    NetAddress a = ParseAddr(answer, hold_.AkaAddress());
    a.point = 0;
    NodeImage image;
    switch (FindNode(a, &image)) {
      case kListed:
        // Enter or Y accepts the listed node; only N sends the operator back to the same entry.
        if (StatusPrompt(con_, 1, "YN\r", "\"%s\"?  [Y/n]: ", image.system) == 'N') return false;
        break;
      case kRecordError:
        StatusPrompt(con_, 1, "", "Can't read node's rec.");
        return false;
      case kUnlisted:
        // An unlisted address is kept only on an explicit 'Y'.
        if (StatusPrompt(con_, 1, "", "~Address unlisted. Keep? y/N: ") != 'Y') return false;
        break;
    }
    *out = a;
    return true;
  }

  void AddressEntry() {
    ShowNames(true);
    // The index starts at the first entry each time; the loop ends only on Escape.
    for (int i = 0;;) {
      StatusPrompt(con_, 0, "", "Net Address as [z:][dist/][node], ESC=End");
      const std::string start = AddressFieldStart(i);
      std::string typed = start;
      ConGoto(con_, RowOf(i), kAddressCol);
      ConColorPick(con_, kAddressMono, kAddressColour);
      int ending = EditText(con_, typed, kAddressWidth, ">", "0123456789/:");
      // Escape leaves the stored address unchanged, and redrawing the entry wipes out whatever was
      // typed.
      if (ending == -key::kEscape) {
        DrawEntry(i);
        break;
      }
      Trim(typed);
      // A cleared field empties the entry without asking the nodelist.
      if (typed.empty()) {
        m_.addresses[i] = NetAddress{};
      } else if (typed != start) {
        NetAddress accepted;
        if (!AcceptAddress(typed, &accepted)) {
          DrawAddress(i);
          continue;
        }
        m_.addresses[i] = accepted;
      }
      DrawEntry(i);
      // Up or PgUp moves back one entry and stops at 0; any other ending moves forward and stops
      // at the last entry, 13.
      i = IsUpKey(ending) ? std::max(i - 1, 0) : std::min(i + 1, kManifestEntries - 1);
    }
    StatusClear(con_);
  }

  // --- file entry

  // Checks an answer and stores it in *f; false when the entry must be
  // asked again.
  bool AcceptFile(const std::string& answer, ManifestFile* f) {
    // `answer` is trimmed and non-empty here, so its first character can be read.
    if (requests() && (answer[0] == '<' || answer[0] == '>')) {
      std::string path = answer.substr(1);
      Trim(path);
      uint32_t stamp = 0;
      // A bare prefix, or a pattern that matches no file, is refused, since an update request
      // needs a stamp.
      if (path.empty() || !NewestMatchStamp(s_.settings, path, &stamp)) {
        StatusPrompt(con_, 1, "", "No files match UPD REQ");
        return false;
      }
      // The prefix is stored apart from the trimmed path, e.g. ">C:\NEWS\*.TXT" gives prefix '>'
      // and name "C:\NEWS\*.TXT".
      f->prefix = answer[0];
      f->name = path;
      f->stamp = stamp;
      return true;
    }
    if (requests()) {
      // A plain request must be a bare name: more than 13 characters, a drive colon or a backslash
      // refuses it.
      if (answer.size() > kPlainRequestMax || answer.find_first_of(":\\") != std::string::npos) {
        StatusPrompt(con_, 1, "", "No path allowed for plain REQUESTs");
        return false;
      }
    } else {
      std::string_view file = answer;
      // A leading '#' or '^' is a mark, not part of the path, so it is dropped for the existence
      // check but kept in the stored name.
      if (file[0] == '#' || file[0] == '^') file.remove_prefix(1);
      // A missing file refuses the entry only when the operator does not answer 'Y', so a file
      // that will exist later can still be kept.
      if (!FileExists(s_.settings.drives, file) &&
          StatusPrompt(con_, 1, "", "~File not found. Keep? y/N: ") != 'Y') {
        return false;
      }
    }
    // Stored without a prefix or stamp, so an entry that once was an update request becomes a
    // plain one.
    f->prefix = 0;
    f->name = answer;
    f->stamp = 0;
    return true;
  }

  void FileEntry() {
    ShowNames(false);
    const char* prompt =
        requests()
            ? "REQuest as \"name\",  UPD-New as \">path\",  UPD-Old as \"<path\",  ESC=End"
            : "File to SEND as \"path\", ESC=End";
    // '#' and '^' can be typed only for shipments; both kinds accept wildcards and the update
    // prefixes.
    const char* extra = requests() ? " *?<>" : " *?<>#^";
    for (int i = 0;;) {
      StatusPrompt(con_, 0, "", "%s", prompt);
      ManifestFile& f = m_.files[i];
      const std::string start = FieldText(f);
      std::string typed = start;
      ConGoto(con_, RowOf(i), kRightCol);
      ConColorPick(con_, kRightMono, kRightColour);
      int ending = EditText(con_, typed, kManifestNameMax, "P", extra);
      if (ending == -key::kEscape) {
        DrawRight(i);
        break;
      }
      Trim(typed);
      // A cleared field resets the whole entry, its password and stamp included.
      if (typed.empty()) {
        f = ManifestFile{};
      } else if (typed != start && !AcceptFile(typed, &f)) {
        DrawRight(i);
        continue;
      }
      DrawRight(i);
      // Enter in a request entry goes on to its password, whatever the
      // entry holds; Escape there returns to the command prompt.
      if (requests() && ending >= 0) {
        int next = PasswordEntry(i);
        // Escape in the password field ends file entry altogether, not just password entry.
        if (next < 0) break;
        i = next;
        continue;
      }
      // Shipments have no passwords, so they move like address entry: Up or PgUp goes back,
      // anything else goes forward, kept within 0 to 13.
      i = IsUpKey(ending) ? std::max(i - 1, 0) : std::min(i + 1, kManifestEntries - 1);
    }
    StatusClear(con_);
  }

  // Request passwords from entry i on: Up and Down move between the
  // passwords, Enter goes on with the next file entry. Returns that entry,
  // or -1 when Escape ends file entry.
  int PasswordEntry(int i) {
    for (;;) {
      StatusPrompt(con_, 0, "", "Enter File Request Password (if any), CR=None");
      // The field starts with the stored password, so Enter alone keeps it.
      std::string typed = m_.files[i].password;
      ConGoto(con_, RowOf(i), kPasswordCol);
      ConColorPick(con_, kPasswordMono, kPasswordColour);
      // The field is limited to 8 characters.
      int ending = EditText(con_, typed, kManifestPasswordMax, "P", "");
      if (ending == -key::kEscape) {
        DrawRight(i);
        return -1;
      }
      Trim(typed);
      m_.files[i].password = typed;
      DrawRight(i);
      // Down or PgDn moves to the next password and Up or PgUp to the previous one, both kept
      // within the entries.
      if (IsDownKey(ending)) {
        i = std::min(i + 1, kManifestEntries - 1);
      } else if (IsUpKey(ending)) {
        i = std::max(i - 1, 0);
      } else {
        // Any other ending resumes file entry on the next entry; from the last entry it stays on
        // entry 13.
        return std::min(i + 1, kManifestEntries - 1);
      }
    }
  }

  // --- commands

  void ChangePriority() {
    if (naked()) {
      // Shown without a line end after "Mailer.": on the status line it would
      // put the "{Cr}" mark on row 25, where nothing clears it again.
      StatusPrompt(con_, 1, "", "Naked REQ's enabled. Priority up to Mailer.");
      return;
    }
    int k = StatusPrompt(con_, 1, "NHCD\r\x1b", "New Priority: N)ormal H)old C)ont.Mail D)irect");
    // Enter, Escape or any other answer leaves the priority unchanged.
    if (k != 'N' && k != 'H' && k != 'C' && k != 'D') return;
    // The change is written into the run's configuration, so WriteOrders and later forms use it.
    s_.settings.config.fileattach_flavour = static_cast<char>(k);
    ShowPriority(ChosenPriorityWord(static_cast<char>(k)));
  }

  // Asks for a path on the status line; empty when none was given.
  std::string AskPath(const char* prompt) {
    StatusPrompt(con_, 0, "", "%s", prompt);
    std::string path;
    // The field always starts empty, so an earlier path is never offered again.
    int ending = EditText(con_, path, kPathFieldMax, "P", "");
    StatusClear(con_);
    // Escape and a blank answer both come back empty, and both callers treat empty as cancel.
    if (ending == -key::kEscape) return std::string();
    Trim(path);
    return path;
  }

  void LoadAddresses() {
    std::string path = AskPath("Address file to load: ");
    if (path.empty()) return;
    std::FILE* file = DosOpen(s_.settings.drives, path, "r");
    if (file == nullptr) {
      StatusPrompt(con_, 1, "", "Can't find/open \"%s\"", path.c_str());
      return;
    }
    // Up to 15 words come back, one more than the entries, so a file with too many addresses can
    // be caught.
    std::vector<std::string> words = ReadAddressWords(file, kManifestEntries);
    std::fclose(file);
    ShowNames(true);
    // Only the loaded positions are overwritten; entries after the last loaded word keep what they
    // held.
    for (size_t i = 0; i < words.size(); ++i) {
      // The 15th word triggers the warning; the first 14 addresses stay loaded.
      if (i == kManifestEntries) {
        StatusPrompt(con_, 1, "", "Too many addresses.");
        break;
      }
      // Each word is read like a typed address but not checked against the nodelist.
      NetAddress a = ParseAddr(words[i], hold_.AkaAddress());
      a.point = 0;
      m_.addresses[i] = a;
      DrawEntry(static_cast<int>(i));
    }
  }

  void SaveAddresses() {
    std::string path = AskPath("Address file to save: ");
    if (path.empty()) return;
    // Written beside and renamed over the old file: never half a list.
    if (!DosWriteWhole(s_.settings.drives, path, AddressFileText(m_), true)) {
      // Error codes for a path that cannot be reached or opened get the open message; any other
      // failure gets the write message.
      if (errno == ENOENT || errno == EACCES || errno == EROFS || errno == ENOTDIR || errno == EISDIR)
        StatusPrompt(con_, 1, "", "Can't find/open \"%s\"", path.c_str());
      else
        StatusPrompt(con_, 1, "", "Err writing \"%s\".", path.c_str());
    }
  }

  // E)xec. True when the form closes, with the result in *result.
  bool Execute(int* result) {
    // Only non-empty entries count, e.g. 3 addresses and 0 files refuses E)xec.
    const int a = m_.AddressCount(), f = m_.FileCount();
    if (a == 0 || f == 0) {
      StatusPrompt(con_, 1, "", "Incomplete. Can't Exec.");
      return false;
    }
    if (StatusPrompt(con_, 1, "", "~%s %d files %s %d nodes. Ok? [y/N]: ",
                     requests() ? "Requesting" : "Sending", f, requests() ? "from" : "to",
                     a) != 'Y') {
      return false;
    }
    StatusPrompt(con_, 0, "", " - Preparing Order -");
    // The count of order files written is not used; a file that could not be written has already
    // had its message.
    WriteOrders(s_, hold_, m_, priority());
    StatusClear(con_);
    ConGoto(con_, kStatusRow, 5);  // the scan's progress mark shows left of it
    // Any scan result other than kScanOk closes the form with -1.
    if (ScanShown(con_, hold_) != kScanOk) {
      StatusPrompt(con_, 1, "", "ReScan Err after File Order");
      *result = -1;
    } else {
      StatusClear(con_);
      *result = 0;
    }
    // Once confirmed, the form closes whether or not the rescan succeeded.
    return true;
  }

  Session& s_;
  Console& con_;
  HoldArea& hold_;
  NodelistDb& db_;
  ManifestData m_;
  // Starts true, matching the first draw of a new form, so AddressEntry's switch to names does not
  // redraw again.
  bool names_shown_ = true;
};

}  // namespace

int WriteOrders(Session& session, const HoldArea& hold, const ManifestData& manifest,
                char priority) {
  Console& con = session.con;
  const Settings& settings = session.settings;
  // The order lines are built once and the same text goes to every address.
  const std::string lines = OrderLines(manifest, settings.drives);
  int written = 0;
  for (const NetAddress& a : manifest.addresses) {
    // Empty entries (zone 0) get no order file and are not counted.
    if (a.zone == 0) continue;
    const std::string path = ZoneDirectory(settings.paths, a.zone) +
                             OrderFileName(manifest.kind, priority, a.net, a.node);
    // Whether the file existed decides create versus append, which message a failure shows and
    // whether a poll is added.
    const bool existed = FileExists(settings.drives, path);
    // The file must not exist when creating it, so a file made in the meantime fails as not opened
    // instead of being overwritten.
    AppendResult result = AppendOrderLines(settings.drives, path, !existed, lines);
    if (result == AppendResult::kNotOpened) {
      StatusPrompt(con, 1, "", existed ? "Can't OPEN \"%s\". Skipping." : "Can't CREATE \"%s\". Skipping.",
                   path.c_str());
      continue;
    }
    if (result == AppendResult::kNotWritten) {
      StatusPrompt(con, 1, "", "Err writing \"%s\".", path.c_str());
      continue;
    }
    ++written;
    // A POLL bundle goes only with a request list created now; an existing list is assumed to have
    // its poll already, and naked requests get none.
    if (manifest.kind == ManifestKind::kRequests && !existed && !settings.startup.naked_requests)
      MakePoll(session, hold, true, a.zone, a.net, a.node, priority);
  }
  // Counts only the files where the append or create succeeded.
  return written;
}

int Manifest(Session& session, HoldArea& hold, NodelistDb& db, ManifestKind kind) {
  // Each call builds a new form with empty ManifestData, so nothing carries over from an earlier
  // manifest except the priority.
  return ManifestForm(session, hold, db, kind).Run();
}

}  // namespace ktal
