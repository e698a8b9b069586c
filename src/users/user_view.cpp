/*
 * Works on the view and user records in place: New and the accessors build and edit a 242-byte
 * view, the load and save functions move all ten views between memory and the view file as one
 * block, and a few helpers derive the numbers the range conditions compare. ViewMatches applies a
 * view to one user record. It checks privilege, keys, the six ranges, the five text patterns, the
 * yes/no flags and the group tags in that order, and returns false at the first condition that
 * fails. A condition whose state is don't care never fails.
 */
#include "users/user_view.h"

#include <cstring>

#include "base/bytes.h"
#include "base/util_file.h"
#include "base/util_text.h"
#include "platform/dos_file.h"

namespace ktal {

namespace {

// Each range condition is three words: the state, the minimum at +2 and the maximum at +4.
constexpr size_t kRangeConditions[] = {vo::kCalls,         vo::kLastCallAge,   vo::kRecordNumber,
                                       vo::kDaysToExpiry,  vo::kMinsToExpiry,  vo::kDollarsLeft};
// Each text condition is a state word followed at +2 by its pattern: 16 bytes, or 64 for the
// answers.
constexpr size_t kTextConditions[] = {vo::kName, vo::kCity, vo::kModemTel, vo::kTrueName, vo::kAnswers};

size_t PatternSize(size_t condition) { return condition == vo::kAnswers ? vo::kAnswersSize : vo::kPatternSize; }

// Text of a field of `size` bytes: up to its first NUL, or all of it.
std::string FieldText(const uint8_t* p, size_t size) {
  // The search stops at `size`, so a value that fills the whole field is returned whole, with no
  // terminator.
  const void* nul = std::memchr(p, 0, size);
  const size_t n = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - p) : size;
  return std::string(reinterpret_cast<const char*>(p), n);
}

// The whole field is cleared before the copy, so a shorter value leaves NULs after it and no old
// bytes behind. A longer value is cut to `size`.
void SetFieldText(uint8_t* p, size_t size, std::string_view text) {
  std::memset(p, 0, size);
  std::memcpy(p, text.data(), std::min(text.size(), size));
}

// Each bound is checked on its own. With a minimum of -32001 and a maximum of 10, the value 5
// gives true and 11 gives false.
bool InRange(int32_t value, int16_t minimum, int16_t maximum) {
  return (minimum <= kViewNoMin || value >= minimum) && (maximum >= kViewNoMax || value <= maximum);
}

// The condition's state is met by the truth value t (don't care always is).
bool Met(int16_t state, bool t) { return state == kDontCare || (state == kMust) == t; }

// An empty pattern means "field is empty". It is never passed to WildMatch.
bool TextTruth(const std::string& field, const std::string& pattern) {
  if (pattern.empty()) return field.empty();
  return WildMatch(false, field.c_str(), pattern.c_str());
}

}  // namespace

// The bytes start at zero, which makes the title, the masks and the patterns empty. Only state
// words and bounds need setting. The second loop covers the nine yes/no states from 152 to 168.
UserView UserView::New() {
  UserView v;
  for (size_t state : {vo::kPriv, vo::kKeys, vo::kTags, vo::kReserved}) v.SetWord(state, kDontCare);
  for (size_t state = vo::kExpired; state <= vo::kKill; state += 2) v.SetWord(state, kDontCare);
  v.SetWord(vo::kPriv + 2, -1);
  v.SetWord(vo::kPriv + 4, -1);
  for (size_t range : kRangeConditions) {
    v.SetWord(range, kDontCare);
    v.SetWord(range + 2, kViewNoMin);
    v.SetWord(range + 4, kViewNoMax);
  }
  for (size_t text : kTextConditions) v.SetWord(text, kDontCare);
  return v;
}

// Copies exactly 242 bytes, so `data` must hold at least that many.
UserView UserView::FromBytes(const uint8_t* data) {
  UserView v;
  std::memcpy(v.bytes.data(), data, kViewRecordSize);
  return v;
}

// Reads at most 31 of the 32 bytes, so the last byte is never part of the title.
std::string UserView::Title() const { return FieldText(bytes.data() + vo::kTitle, 31); }

void UserView::SetTitle(std::string_view title) {
  // The cut to 31 leaves at least one NUL in the 32-byte field.
  SetFieldText(bytes.data() + vo::kTitle, vo::kTitleSize, title.substr(0, 31));
}

int16_t UserView::Word(size_t offset) const { return GetI16(bytes.data() + offset); }
void UserView::SetWord(size_t offset, int16_t value) { PutI16(bytes.data() + offset, value); }
// The mask is the 4 bytes after the keys state word, at offset 40.
uint32_t UserView::KeyMask() const { return GetU32(bytes.data() + vo::kKeys + 2); }
void UserView::SetKeyMask(uint32_t mask) { PutU32(bytes.data() + vo::kKeys + 2, mask); }

std::string UserView::Pattern(size_t condition) const {
  return FieldText(bytes.data() + condition + 2, PatternSize(condition));
}

void UserView::SetPattern(size_t condition, std::string_view pattern) {
  SetFieldText(bytes.data() + condition + 2, PatternSize(condition), pattern);
}

// Every view is a full copy of `current`, conditions included. Only the title differs, for example
// i = 1 gives "The 1st View".
ViewSet DefaultViews(const UserView& current) {
  ViewSet views;
  for (int i = 0; i < kViewCount; ++i) {
    views[static_cast<size_t>(i)] = current;
    views[static_cast<size_t>(i)].SetTitle(StringPrintf("The %d%s View", i, OrdinalSuffix(i)));
  }
  return views;
}

// `ktal_root` is joined as it is, so it must already end in a backslash.
std::string ViewFilePath(const std::string& ktal_root) { return ktal_root + "kTal.vue"; }

// The defaults go in first, so every result except kLoaded leaves them in *views. A missing file
// and a short file both give kDefaults, and an unreadable one gives kError. Bytes beyond 2420 are
// ignored.
ViewLoad LoadViewFile(const DosDrives& drives, const std::string& path, const UserView& current,
                      ViewSet* views) {
  *views = DefaultViews(current);
  if (!FileExists(drives, path)) return ViewLoad::kDefaults;
  std::string bytes;
  if (!ReadWholeFile(drives, path, &bytes)) return ViewLoad::kError;
  if (bytes.size() < kViewFileSize) return ViewLoad::kDefaults;
  for (size_t i = 0; i < views->size(); ++i)
    (*views)[i] = UserView::FromBytes(reinterpret_cast<const uint8_t*>(bytes.data()) + i * kViewRecordSize);
  return ViewLoad::kLoaded;
}

// The views are written in order, view 0 first: 10 x 242 = 2420 bytes.
std::string ViewFileBytes(const ViewSet& views) {
  std::string bytes;
  bytes.reserve(kViewFileSize);
  for (const UserView& v : views) bytes.append(reinterpret_cast<const char*>(v.bytes.data()), v.bytes.size());
  return bytes;
}

// Write, Sync and Close stop at the first failure. Only after all three succeed is the work file
// renamed over `path`. Otherwise, or if the rename fails, the work file is removed and the old
// file is never touched.
ViewSave SaveViewFile(const DosDrives& drives, const std::string& path, const ViewSet& views) {
  const std::string work = path + ".$$$";
  auto file = DosWriteFile(drives, work, WriteFile::kReplace);
  if (!file) return ViewSave::kCannotCreate;
  const bool written = file->Write(ViewFileBytes(views)) && file->Sync() && file->Close();
  if (written && DosReplace(drives, work, path)) return ViewSave::kSaved;
  DosRemove(drives, work);
  return ViewSave::kWriteFailed;
}

// Counts local days, not 24-hour periods. A last call on local day 18997 with today 19000 gives 3.
int32_t LastCallAge(const UserRecord& r, const ViewFacts& facts) {
  if (r.LastCall() == 0) return -1;
  return facts.today - LocalDayNumber(r.LastCall(), facts.zone);
}

// The 64-bit arithmetic keeps today * 86400 from overflowing. The division truncates toward zero:
// ExpDate = today * 86400 + 10 * 86400 gives 10, and one hour before today's start gives 0.
int32_t DaysToExpiry(const UserRecord& r, int32_t today) {
  if (r.ExpDate() == 0) return 32767;
  return static_cast<int32_t>((static_cast<int64_t>(r.ExpDate()) - int64_t{today} * 86400) / 86400);
}

// The result wraps to 16 bits. Credit 100 with debit 30 gives 70, while credit 70000 with debit 0
// gives 4464.
int16_t MinutesToExpiry(const UserRecord& r) {
  // The difference as a 16-bit number, taken without overflow for any fields.
  return static_cast<int16_t>(static_cast<uint32_t>(r.Signed(uf::kMinsCredit)) -
                              static_cast<uint32_t>(r.Signed(uf::kMinsDebit)));
}

int32_t DollarsLeft(const UserRecord& r) {
  // The net balance in cents as the editor shows it (16-bit), in whole
  // dollars rounded up; a debit above the credit is a negative balance.
  const int32_t cents =
      static_cast<int16_t>(static_cast<uint16_t>(r.Unsigned(uf::kNetCredit) - r.Unsigned(uf::kNetDebit)));
  // Positive balances round up and negative ones round toward zero. 250 cents gives 3, and credit
  // 100 with debit 400 wraps to -300 cents and gives -3.
  return cents >= 0 ? (cents + 99) / 100 : -(-cents / 100);
}

bool IsExpired(const UserRecord& r, int32_t today) {
  // A negative ExpDate uses floor division, so a stamp of -1 falls on day -1 and not on day 0. The
  // record is expired by date on that day and on every later day.
  const int64_t exp_day = r.ExpDate() >= 0 ? r.ExpDate() / 86400 : (int64_t{r.ExpDate()} - 86399) / 86400;
  const bool by_date = (r.ExpFlags() & kExpByDate) && exp_day <= today;
  // With kExpByMins set, equal credit and debit, both zero included, count as expired.
  const bool by_mins = (r.ExpFlags() & kExpByMins) && r.Signed(uf::kMinsDebit) >= r.Signed(uf::kMinsCredit);
  return by_date || by_mins;
}

bool ViewMatches(const UserView& v, const UserRecord& r, const ViewFacts& facts) {
  if (v.Word(vo::kPriv) != kDontCare) {
    const int low = v.Word(vo::kPriv + 2), high = v.Word(vo::kPriv + 4);
    // A bound of -1 is open and both bounds are inclusive. For example, low 80 and high -1 accept
    // privilege 112.
    const bool t = (low == -1 || r.Priv() >= low) && (high == -1 || r.Priv() <= high);
    if (!Met(v.Word(vo::kPriv), t)) return false;
  }
  if (v.Word(vo::kKeys) != kDontCare) {
    const uint32_t mask = v.KeyMask();
    // A nonzero mask needs every key in it to be set. A zero mask means the record has no keys at
    // all.
    const bool t = mask != 0 ? (r.Keys() & mask) == mask : r.Keys() == 0;
    if (!Met(v.Word(vo::kKeys), t)) return false;
  }
  // The calls count is read as 16-bit signed, so a count above 32767 compares as negative.
  const auto range = [&](size_t at, int32_t value) {
    return v.Word(at) == kDontCare || Met(v.Word(at), InRange(value, v.Word(at + 2), v.Word(at + 4)));
  };
  if (!range(vo::kCalls, static_cast<int16_t>(r.Unsigned(uf::kCalls))) ||
      !range(vo::kLastCallAge, LastCallAge(r, facts)) || !range(vo::kRecordNumber, facts.record_number) ||
      !range(vo::kDaysToExpiry, DaysToExpiry(r, facts.today)) ||
      !range(vo::kMinsToExpiry, MinutesToExpiry(r)) || !range(vo::kDollarsLeft, DollarsLeft(r)))
    return false;
  const auto text = [&](size_t at, UserField field) {
    return v.Word(at) == kDontCare || Met(v.Word(at), TextTruth(r.Text(field), v.Pattern(at)));
  };
  if (!text(vo::kName, uf::kName) || !text(vo::kCity, uf::kCity) || !text(vo::kModemTel, uf::kModemTel) ||
      !text(vo::kTrueName, uf::kTrueName) || !text(vo::kAnswers, uf::kAnswers))
    return false;
  // True when any of the five announcement counters is nonzero.
  bool announcements = false;
  for (int i = 0; i < 5; ++i) announcements = announcements || r.AnnCount(i) != 0;
  // The yes/no states are not checked for don't care first, because Met already treats -1 as met.
  const std::pair<size_t, bool> flags[] = {
      {vo::kExpired, IsExpired(r, facts.today)},
      {vo::kExpByDate, (r.ExpFlags() & kExpByDate) != 0},
      {vo::kExpByMins, (r.ExpFlags() & kExpByMins) != 0},
      {vo::kAxeOnExp, (r.ExpFlags() & kAxeOnExp) != 0},
      {vo::kDemoteOnExp, (r.ExpFlags() & kDemoteOnExp) != 0},
      {vo::kHasCwf, facts.cwf_state != 0},
      {vo::kHasSpclWelc, !r.Text(uf::kSpclWelcFile).empty()},
      {vo::kHasAnnounce, announcements},
      {vo::kKill, (r.UserFlags() & kUserKill) != 0},
  };
  for (const auto& [at, t] : flags)
    if (!Met(v.Word(at), t)) return false;
  if (v.Word(vo::kTags) != kDontCare) {
    // The tags are the high byte of UserFlags shifted down, so bit 0 is tag A, the same layout as
    // the view's mask. The rule for a zero mask is the same as for keys.
    const unsigned mask = v.TagMask(), tags = r.UserFlags() >> 8;
    const bool t = mask != 0 ? (tags & mask) == mask : tags == 0;
    if (!Met(v.Word(vo::kTags), t)) return false;
  }
  return true;
}

}  // namespace ktal
