// Views: named sets of conditions on user records, ten of them kept in the
// view file kTal.vue in the program's own directory (2420 bytes: ten
// 242-byte records, view 0 first). While a view is on, the User Manager's
// next and previous skip the users outside it, the list and the report can
// select the users in it, and the global update changes only them.
//
// View record (integers 16-bit little-endian signed unless said otherwise).
// Every condition has a state word: -1 don't care, 1 the record must satisfy
// the condition, 0 it must not.
//
//   OFFSET SIZE  CONTENT
//      0    32   title text, at most 31 characters
//     32     2   privilege state
//     34     2   lowest privilege value, -1 = no lower bound
//     36     2   highest privilege value, -1 = no upper bound
//     38     2   keys state
//     40     4   key mask (32-bit, bits as the record's Keys)
//     44     6   calls: state, minimum, maximum
//     50     6   last call age in local days: state, minimum, maximum
//     56     6   record number: state, minimum, maximum
//     62     6   days to expiry: state, minimum, maximum
//     68     6   minutes to expiry: state, minimum, maximum
//     74     6   net-mail dollars left: state, minimum, maximum
//     80  2+16   name: state, pattern (at most 10 characters are entered)
//     98  2+16   city: state, pattern
//    116  2+16   modem telephone: state, pattern
//    134  2+16   true name: state, pattern
//    152     2   expired state
//    154     2   ExpByDate state
//    156     2   ExpByMins state
//    158     2   AxeOnExp state
//    160     2   DemoteOnExp state
//    162     2   has custom welcome file state
//    164     2   has special welcome file state
//    166     2   has special announcements state
//    168     2   KILL state
//    170     2   reserved; -1 in new views
//    172     2   group tags state
//    174     2   group tag mask (low 8 bits, bit 0 = tag A)
//    176  2+64   answers: state, pattern (no screen edits it)
//
// A range minimum of -32001 or lower is no lower bound, a maximum of 32001
// or higher no upper bound. Patterns are text fields as in the user record
// (NUL-terminated when shorter than the field). A UserView is the 242 bytes
// themselves, so a record read and written back keeps every byte.
//
// Nothing here prompts: loading and saving return what happened and the
// screens say it.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/util_time.h"
#include "platform/dos_path.h"
#include "users/user_record.h"

namespace ktal {

inline constexpr size_t kViewRecordSize = 242;
inline constexpr int kViewCount = 10;
inline constexpr size_t kViewFileSize = kViewRecordSize * kViewCount;

// Range bounds that mean "open".
inline constexpr int16_t kViewNoMin = -32001;
inline constexpr int16_t kViewNoMax = 32001;

// Condition states.
inline constexpr int16_t kDontCare = -1;
inline constexpr int16_t kMustNot = 0;
inline constexpr int16_t kMust = 1;

// Offsets of the conditions' state words (and of what follows them).
namespace vo {
inline constexpr size_t kTitle = 0, kTitleSize = 32;
inline constexpr size_t kPriv = 32;  // + 2 lowest, + 4 highest
inline constexpr size_t kKeys = 38;  // + 2 mask (4 bytes)
// Ranges: state, + 2 minimum, + 4 maximum.
inline constexpr size_t kCalls = 44, kLastCallAge = 50, kRecordNumber = 56, kDaysToExpiry = 62,
                        kMinsToExpiry = 68, kDollarsLeft = 74;
// Texts: state, + 2 pattern.
inline constexpr size_t kName = 80, kCity = 98, kModemTel = 116, kTrueName = 134, kAnswers = 176;
inline constexpr size_t kPatternSize = 16, kAnswersSize = 64;
// Yes/no conditions.
inline constexpr size_t kExpired = 152, kExpByDate = 154, kExpByMins = 156, kAxeOnExp = 158,
                        kDemoteOnExp = 160, kHasCwf = 162, kHasSpclWelc = 164, kHasAnnounce = 166,
                        kKill = 168, kReserved = 170;
inline constexpr size_t kTags = 172;  // + 2 mask
}  // namespace vo

struct UserView {
  std::array<uint8_t, kViewRecordSize> bytes{};

  // A new view: empty title, every state -1, privilege bounds -1, masks 0,
  // range minimums -32001 and maximums 32001, empty patterns.
  static UserView New();
  static UserView FromBytes(const uint8_t* data);

  std::string Title() const;
  void SetTitle(std::string_view title);  // cut to 31 characters

  // The 16-bit word at an offset (a state, a bound).
  int16_t Word(size_t offset) const;
  void SetWord(size_t offset, int16_t value);
  uint32_t KeyMask() const;
  void SetKeyMask(uint32_t mask);
  uint8_t TagMask() const { return static_cast<uint8_t>(Word(vo::kTags + 2)); }
  void SetTagMask(uint8_t mask) { SetWord(vo::kTags + 2, static_cast<int16_t>(mask)); }
  // The pattern of a text condition (kName ... kAnswers).
  std::string Pattern(size_t condition) const;
  void SetPattern(size_t condition, std::string_view pattern);

  bool operator==(const UserView&) const = default;
};
static_assert(sizeof(UserView) == kViewRecordSize);

using ViewSet = std::array<UserView, kViewCount>;

// The ten views a missing or short view file gives: copies of `current`
// titled "The 0th View", "The 1st View", ...
ViewSet DefaultViews(const UserView& current);

// The DOS path of the view file in the program's directory (ending in "\").
std::string ViewFilePath(const std::string& ktal_root);

enum class ViewLoad {
  kLoaded,    // the ten views of the file
  kDefaults,  // no file, or fewer than 2420 bytes: the ten default views
  kError,     // the file is there but cannot be read: the default views
};
// Reads the view file into *views (the defaults from `current` unless kLoaded).
ViewLoad LoadViewFile(const DosDrives& drives, const std::string& path, const UserView& current,
                      ViewSet* views);
// The 2420 bytes of the file.
std::string ViewFileBytes(const ViewSet& views);
enum class ViewSave { kSaved, kCannotCreate, kWriteFailed };
// Writes the whole file beside the old one (its name with ".$$$" added) and
// renames it into place. On failure the old file is as it was.
ViewSave SaveViewFile(const DosDrives& drives, const std::string& path, const ViewSet& views);

// What matching needs besides the record: its number, its custom welcome
// file state (0 none), and today's local day number in the zone.
struct ViewFacts {
  int record_number = 0;
  int cwf_state = 0;
  int32_t today = 0;
  TimeZone zone;
};

// The values the range conditions compare.
int32_t LastCallAge(const UserRecord& record, const ViewFacts& facts);  // -1 never called
int32_t DaysToExpiry(const UserRecord& record, int32_t today);          // 32767 no ExpDate
int16_t MinutesToExpiry(const UserRecord& record);
int32_t DollarsLeft(const UserRecord& record);
// Expired by date (ExpDate's date not later than today) or by minutes.
bool IsExpired(const UserRecord& record, int32_t today);

// The views of a run: the current view and its number (0 at start), whether
// a view is on, and the ten views when the view file could not be written
// (they then stay in memory for the rest of the run).
enum class ViewState { kNeverDefined, kOff, kOn };
struct ViewMemory {
  ViewState state = ViewState::kNeverDefined;
  int number = 0;
  UserView current = UserView::New();
  std::optional<ViewSet> unsaved;
};

// Whether the record satisfies every condition of the view that is not
// don't care.
bool ViewMatches(const UserView& view, const UserRecord& record, const ViewFacts& facts);

}  // namespace ktal
