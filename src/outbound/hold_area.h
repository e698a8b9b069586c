// The hold area: the outbound directories where the mailer that runs beside
// Vorn finds mail bundles, file-attach lists and request lists, one directory
// per zone. kTal never talks to the network; it reads a zone directory into
// the mail item table, shows it, and renames, merges, rewrites, copies and
// deletes its files. Every change is followed by a full rescan; the table is
// never patched in place.
//
// Naming. A destination file is named by the destination's net and node as
// eight hexadecimal digits ("%04X%04X") and an extension that tells its kind
// and flavour (ClassifyExtension). ARCmail names hold the differences between
// the current aka and the destination instead. The zone directory of the home
// zone is the outbound path itself; other zones add ".%03X" (ZoneDirectory).
//
// The mailer (binkd on this platform) writes its own files in lower case
// (0001000a.bsy, 0001000a.try, out.00a); every path goes through the
// case-insensitive DOS path layer, and extensions are classified without
// regard to case, so such files show like the host's own.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings.h"
#include "nodelist/net_address.h"
#include "outbound/packet_format.h"

namespace ktal {

struct DosFindEntry;
class DosDirCache;

// Files of a zone directory loaded by one scan.
constexpr int kMaxLoadedFiles = 799;
// Items of the table, files and list entries together: the operator names an
// item by its number in a three-digit field, so no more than 999 are loaded.
constexpr int kMaxMailItems = 999;
// Characters of a list line the scan reads (longer lines are cut for display
// and matching; the list rewrite copies them whole).
constexpr size_t kListLineMax = 132;

// The work files of the list rewrite and of Merge, in the zone directory, and
// the journal of a merge whose merged file is complete: its target, its
// source and its work file, so that an interrupted merge is finished by the
// next scan (Recover).
inline constexpr char kListWorkName[] = "ListWork.$$$";
inline constexpr char kMergeWorkName[] = "KtalTemp.$$$";
inline constexpr char kMergeJournalName[] = "KtalMrg.$$$";

// Kinds of mail items. The value is also the sort key of the group a file's
// entries belong to.
enum MailKind : int16_t {
  kKindFail = 0,            // try-count file: first two bytes a 16-bit count of failed calls
  kKindBundle = 1,          // mail bundle for the node
  kKindFileAttach = 2,      // file-attach list, one path per line
  kKindAttachedFile = 3,    // one line of a file-attach list
  kKindArcmail = 4,         // ARCmail bundle
  kKindRequestList = 5,     // request list, one request per line
  kKindRequestedFile = 6,   // one line of a request list
  kKindPacket = 7,          // loose packet
  kKindOrphan = 8,          // orphan
  kKindBadXfer = 9,         // partial transfer
  kKindOther = 22,          // any file that matches no pattern
};

// Flavours ("handle types") of bundles and lists.
enum Flavour : int16_t {
  kFlavourNorm = 0,
  kFlavourCrash = 1,
  kFlavourHold = 2,
  kFlavourDirect = 3,
  kFlavourNone = 4,  // every kind other than bundles and attach lists
  kFlavourLeave = 5,
};

struct KindFlavour {
  int16_t kind;
  int16_t flavour;
};

// The kind and flavour of an extension (any case), by the extension table:
//   OUT CUT HUT DUT NOT   bundle   Norm Crsh Hold Drec Leav
//   FLO CLO HLO DLO NFO   attach   Norm Crsh Hold Drec Leav
//   $$X orphan, $## try-count ('#' a digit or '$'), SU? MO? TU? WE? TH? FR?
//   SA? ARCmail, REQ request list, PKT packet, Z partial transfer; the first
//   row that matches decides, and an extension matching none is Other.
KindFlavour ClassifyExtension(std::string_view extension);

// The word of the Type column: "FAIL", "BUND", "FiAt", "ARCM", "FiRq",
// "PKT?", "ORPH", "BadZ", "Other"; "|..." for list entries.
const char* KindWord(int kind);

struct FlavourInfo {
  const char* stat_word;   // Stat column: "Norm", "Crsh", "Hold", "Drec", "....", "Leav"
  const char* verb;        // command verb: "NORM", "CRASH", ... (null for none)
  const char* bundle_ext;  // "OUT", "CUT", ... (empty for none)
  const char* list_ext;    // "FLO", "CLO", ... (empty for none)
  char letter;             // 'N', 'C', 'H', 'D' (0 for none)
};
// The row of a flavour code; codes outside 0..5 give the row of kFlavourNone.
const FlavourInfo& FlavourOf(int flavour);

// One file of the zone directory, or one entry of a list file.
struct MailItem {
  bool missing = false;     // an attached file that does not exist, or a list that could not be opened
  int16_t net = 0;          // destination
  int16_t node = 0;
  uint16_t order = 0;       // position in scan order (entries: their list's plus one)
  int16_t group_kind = 0;   // the kind of the file the item comes from
  // Files: the name as found; entries: the whole list line (up to
  // kListLineMax characters), trimmed and lower-cased; try-count files: the
  // name followed by " (%d Tries)", cut at 39 characters.
  std::string text;
  std::string name;         // base name, at most 8 characters (entries: their list's)
  std::string extension;    // extension, at most 3 characters (entries: their list's)
  std::string file_name;    // the name as the scan found it (entries: their list's)
  int16_t kind = kKindOther;
  int16_t flavour = kFlavourNone;
  uint16_t date = 0;        // DOS packed date, 0 = none
  uint16_t time = 0;        // DOS packed time
  int64_t size = 0;         // bytes; 0 for request entries and missing files

  bool IsEntry() const { return kind == kKindAttachedFile || kind == kKindRequestedFile; }
};

// The misc-files filter (OhmFilter bits of settings.h): attached and
// requested files, try-count files, ARCmail of size 0, partial transfers and
// Other items are listed only when their bit is set; everything else always.
bool Visible(const MailItem& item, uint32_t filter);

// The zone directory of `zone` (DOS form, ending in a backslash): the outbound
// path without a trailing backslash and without the extension of its last
// component; for the zone of host address slot 0 that path with a backslash,
// for other zones ".%03X" of the zone and a backslash.
std::string ZoneDirectory(const SystemPaths& paths, int zone);

// Hold-area names of a destination: "%04X%04X" of net and node.
std::string NodeBaseName(int net, int node);
// The net and node a hold-area base name stands for: the first four
// hexadecimal digits and the next four. False (and 0, 0) when the name is not
// eight hexadecimal digits.
bool AddressOfName(std::string_view base_name, int16_t* net, int16_t* node);

// --- list files ---------------------------------------------------------

// The lines of a list file: split at line feeds, each line kept whole with
// any carriage return it ends with. `to_ctrl_z` ends the list at a Ctrl-Z, as
// the scan and DOS readers do; without it the lines after one are kept too
// (binkd and Linux tossers read on past it) and the Ctrl-Z bytes are dropped;
// a Ctrl-Z inside a line ends that line, where the scan ends it.
std::vector<std::string> SplitListLines(std::string_view bytes, bool to_ctrl_z);
// The line as the scan sees it: cut at kListLineMax characters, carriage
// returns dropped, blanks trimmed at both ends, letters lower-cased.
std::string ListLineForm(std::string_view raw);
// The same without lower-casing: the line as the list spells it.
std::string ListLineAsWritten(std::string_view raw);
// The file an attach-list line names: the line, or the rest of it after a
// leading '#' or '^'.
std::string_view AttachedPath(std::string_view line_form);
// The update stamp of a request line ("name [!password] [+|-]XXXXXXXX"): the
// stamp word is the second word, or the third when the second begins with
// '!'; it counts when it is a sign and exactly eight hexadecimal digits.
bool RequestStamp(std::string_view line_form, int32_t* stamp);
// The list rewrite of RemoveEntry: every line of `list` (also those after a
// Ctrl-Z) that has a word (the first word ends at a blank or ';'; a line
// whose first non-blank character is ';' has none) and does not stand for
// the entry whose text is `entry_text`, unchanged (a carriage return it
// ended with kept) and followed by a newline. A line stands for the entry
// when its first word, or its scan form (ListLineForm), equals the entry's
// text without regard to case: an entry's text is its whole line, so lines
// with a password, a stamp or more than 132 characters are matched as well
// as plain paths. *removed counts the lines removed.
std::string ListWithout(std::string_view list, std::string_view entry_text, int* removed);

// The same on open files, for callers that read lists as streams: the next
// line up to a Ctrl-Z (false when none is left), and the rewrite of `in`
// into `out` (*write_failed tells whether a write failed).
bool ReadListLine(std::FILE* file, std::string* raw, bool keep_cr = false);
int CopyListWithout(std::FILE* in, std::FILE* out, std::string_view entry_text, bool* write_failed);

// --- the table ----------------------------------------------------------

// Scan results.
enum ScanResult {
  kScanOk = 0,
  kScanNoTable = 1,       // "MemErr: Can't fit mail item table"
  kScanNoFileRoom = 2,    // "MemErr: No room for new entries"
  kScanNoAttachRoom = 3,  // "MemErr: No room for FileList entries"
  kScanNoRequestRoom = 4, // "MemErr: No room for ReqList entries"
};

// Merge results: 0 done; 1 target not read (or a kind that is not merged);
// 2 work file not created; 3 the target is a packet whose messages cannot be
// walked to their end; 4 source not read; 5 source has no whole packet
// header or its messages cannot be walked; 7 the merged file could not be
// written whole; 8 the merged file could not take the target's name. On any
// failure the target and the source are as they were.
enum MergeResult { kMergeOk = 0, kMergeRenameFailed = 8 };

// What a change of the hold area came to: a result code (0 success) and,
// when there is something to tell the operator, the message to show.
struct HoldOutcome {
  int code = 0;
  std::string message;
};

// Called by the scan at its start and after each item added, with the
// number of items loaded so far (the screen shows its progress mark).
using ScanProgress = std::function<void(int count)>;

// The item of a zone directory's file as its name tells it: kind, flavour,
// destination (ARCmail names count from `aka`), texts and names. The scan
// adds date, time, size and order from the listing.
MailItem FileItem(std::string_view file_name, const NetAddress& aka);
// A try-count item's text with the count of failed calls held in the first
// two bytes of its file (`head`); unchanged when the file is shorter.
void AddTryCount(MailItem& item, std::string_view head);

// Names of the hold area's own work files: a scan never lists them.
bool IsWorkFileName(std::string_view name);

// The hold area as the Outbound Manager sees it: the current zone and aka,
// and the mail item table of the current zone. Owned by the manager for one
// visit.
class HoldArea {
 public:
  explicit HoldArea(const Settings& settings);

  // Current zone = the zone of host address slot 0, current aka = 0.
  void Reset();
  int zone() const { return zone_; }
  int aka() const { return aka_; }
  // Makes `zone` current; the current aka becomes the lowest slot of that
  // zone, or 0 when no slot has it. The table is left as it is.
  void SetZone(int zone);
  const NetAddress& AkaAddress() const { return settings_.paths.addresses[aka_]; }
  // The zone directory of the current zone.
  std::string ZoneDir() const { return ZoneDirectory(settings_.paths, zone_); }
  // The file an item stands for: the zone directory and the name the scan found.
  std::string ItemPath(const MailItem& item) const { return ZoneDir() + item.file_name; }

  // Fills the table from the current zone directory (see ScanResult), after
  // finishing or undoing a change that an earlier run left half done
  // (Recover). The message, when there is one, is a failure or the warning
  // that not every item could be loaded. On every failure but kScanNoTable
  // the table is released.
  HoldOutcome Scan(const ScanProgress& progress = {});
  // Finishes a merge whose merged file was complete when the run that made
  // it ended, and removes every other work file: after it the zone directory
  // holds the old or the new state of every change, and no work file.
  void Recover();
  // Releases the table.
  void Release();
  bool loaded() const { return loaded_; }

  int count() const { return static_cast<int>(items_.size()); }
  // Item `ref`, counted from 1. REQUIRES: 1 <= ref <= count().
  const MailItem& Item(int ref) const { return items_[static_cast<size_t>(ref - 1)]; }
  const std::vector<MailItem>& items() const { return items_; }
  // Sizes of every bundle and every attached file that exists.
  int64_t byte_total() const { return byte_total_; }

  // Merges `source` into `target` (full DOS paths): bundles as packets (the
  // source's messages after the target's last message, however much padding
  // followed its terminator), attach and request lists as text (see
  // MergeResult). On success the target holds both and the source is gone;
  // the two steps are made all or nothing through a small journal
  // (kMergeJournalName) that Recover completes after an interruption.
  HoldOutcome Merge(const std::string& target, const std::string& source, int kind);

  // Removes the line of entry `ref` from its list file: the new list is
  // written to the work file kListWorkName and put in the list's place with
  // one atomic rename. Code 0 when the list was rewritten, 1 when nothing
  // changed (with the message).
  HoldOutcome RemoveEntry(int ref);

  const Settings& settings() const { return settings_; }

  // The most items the table can take; a scan that needs more fails as it
  // does when memory runs out (0: not even an empty table). Tests lower it
  // to see those failures; by default only memory limits the table.
  void set_capacity(size_t items) { capacity_ = items; }

 private:
  bool AddItem(MailItem item);
  bool TableFull(HoldOutcome* outcome);
  int ReadList(size_t list_index, const std::string& linux_dir, DosDirCache& files,
               const ScanProgress& progress, HoldOutcome* outcome);
  void ReadTryCount(MailItem& item, const std::string& linux_dir);
  void SortTable();
  void KeepFormedName(const std::string& dos_path);
  std::string ZoneFile(const char* name) const { return ZoneDir() + name; }

  const Settings& settings_;
  int zone_ = 0;
  int aka_ = 0;
  std::vector<MailItem> items_;
  int64_t byte_total_ = 0;
  bool loaded_ = false;
  bool full_ = false;  // the item limit was reached during the current scan
  size_t capacity_ = static_cast<size_t>(-1);
};

}  // namespace ktal
