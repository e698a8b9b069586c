// Views: the 242-byte record and the view file, byte for byte; matching of
// every kind of condition; loading a missing, short or unreadable file.
#include "users/user_view.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "base/bytes.h"
#include "base/util_file.h"
#include "fixtures/view_fixture.h"
#include "platform/dos_file.h"
#include "support/manager_host.h"

namespace ktal {
namespace {

using test::TempDir;

// A zone with no offset, so calendar days in the matching cases line up with whole multiples of
// 86400 seconds.
const TimeZone kUtc = ParseTimeZone("UTC0");
constexpr int32_t kToday = 20526;  // 2026-03-14
// Seconds since the epoch at 12:00 on kToday; Base sets its last call from this, three days
// earlier.
constexpr int32_t kNoon = kToday * 86400 + 12 * 3600;

// The layout written down independently of UserView: offsets as the host's
// view file has them.
std::string ExpectedNewView(const std::string& title) {
  // A view is exactly 242 bytes; everything not written below stays zero, and the title takes the
  // first bytes up to the 32-byte field.
  std::string b(242, '\0');
  // Writes a signed 16-bit word at a byte offset of the buffer, in the order PutI16 uses.
  auto word = [&](size_t at, int16_t v) { PutI16(reinterpret_cast<uint8_t*>(&b[at]), v); };
  b.replace(0, title.size(), title);
  // Words at 32, 34, 36 and 38 start at -1; the 32-bit key mask at 40..43 stays zero.
  word(32, -1), word(34, -1), word(36, -1), word(38, -1);  // privilege, keys (mask 0)
  // Six range triples at 44, 50, 56, 62, 68 and 74, each with state -1, low -32001 and high 32001.
  for (size_t at = 44; at <= 74; at += 6) word(at, -1), word(at + 2, -32001), word(at + 4, 32001);
  // Four pattern conditions 18 bytes apart: a state word followed by a 16-byte pattern, e.g. 80
  // then the pattern at 82..97, with the next state at 98.
  for (size_t at : {80, 98, 116, 134}) word(at, -1);
  // Eleven words from 152 to 172, each -1.
  for (size_t at = 152; at <= 172; at += 2) word(at, -1);  // flags, reserved, group tags
  // The word at 174 (the tag mask in sample view 6) stays zero; bytes 178..241 stay zero too.
  word(176, -1);
  return b;
}

TEST(ViewRecord, NewViewHasTheStartValues) {
  const UserView v = UserView::New();
  // Compared as strings so a failure shows which bytes differ.
  EXPECT_EQ(std::string(v.bytes.begin(), v.bytes.end()), ExpectedNewView(""));
}

TEST(ViewFile, DefaultViewsAreTitledByOrdinal) {
  const ViewSet views = DefaultViews(UserView::New());
  // The ordinal suffix follows the number: 0th, 1st, 2nd, 3rd and, for the rest up to 9, th.
  EXPECT_EQ(views[0].Title(), "The 0th View");
  EXPECT_EQ(views[1].Title(), "The 1st View");
  EXPECT_EQ(views[2].Title(), "The 2nd View");
  EXPECT_EQ(views[3].Title(), "The 3rd View");
  EXPECT_EQ(views[9].Title(), "The 9th View");
  const std::string bytes = ViewFileBytes(views);
  // Ten views of 242 bytes laid end to end with no header: 2420 bytes.
  ASSERT_EQ(bytes.size(), 2420u);
  // View 2 starts at byte 484.
  EXPECT_EQ(bytes.substr(242 * 2, 242), ExpectedNewView("The 2nd View"));
}

TEST(ViewFile, SampleViewsAreByteExact) {
  std::string expected;
  // Each title here is later overwritten by text(), so the suffix used for the start values does
  // not matter.
  for (int i = 0; i < 10; ++i) expected += ExpectedNewView("The " + std::to_string(i) + "th View");
  // Start of the ith 242-byte slot inside expected.
  auto view = [&](int i) { return &expected[static_cast<size_t>(i) * 242]; };
  auto word = [&](int i, size_t at, int16_t v) { PutI16(reinterpret_cast<uint8_t*>(view(i) + at), v); };
  // The field is zero-padded to its full size, so a shorter title also clears the start title's
  // leftover bytes.
  auto text = [&](int i, size_t at, size_t size, const std::string& t) {
    std::string field(size, '\0');
    field.replace(0, t.size(), t);
    std::copy(field.begin(), field.end(), view(i) + at);
  };
  text(0, 0, 32, "Co-sysops and up");
  // View 0: state 1 at 32 and lower bound 176 at 34.
  word(0, 32, 1), word(0, 34, 176);
  text(1, 0, 32, "Regulars of this month");
  // View 1: range at 50 set to 0..30, plus the range at 44 with low bound 10 and the default high
  // bound.
  word(1, 50, 1), word(1, 52, 0), word(1, 54, 30);
  word(1, 44, 1), word(1, 46, 10);
  text(2, 0, 32, "Marked KILL");
  word(2, 168, 1);
  text(3, 0, 32, "Names with J, no twits");
  // State at 80, with the pattern at 82 inside the 16-byte field that follows it.
  word(3, 80, 1), text(3, 82, 16, "j*");
  // State 0 at 32 with upper bound 16 at 36, paired in the title with excluding twits (value 16 in
  // the privilege table).
  word(3, 32, 0), word(3, 36, 16);
  text(4, 0, 32, "Expiring within a year");
  word(4, 154, 1), word(4, 62, 1), word(4, 64, 0), word(4, 66, 365);
  text(5, 0, 32, "Keys A and B");
  // Key mask 3 sets bits 0 and 1, written as 32 bits at 40.
  word(5, 38, 1), PutU32(reinterpret_cast<uint8_t*>(view(5) + 40), 3);
  text(6, 0, 32, "Group A, not Portland");
  // Tag state at 172 and mask 1 at 174; the pattern at 100 belongs to the state at 98, set to 0.
  word(6, 172, 1), word(6, 174, 1), word(6, 98, 0), text(6, 100, 16, "portland*");
  text(7, 0, 32, "The 7th View"), text(8, 0, 32, "The 8th View"), text(9, 0, 32, "The 9th View");

  TempDir dir;
  DosDrives drives;
  // Drive C resolves into the temporary directory, so the DOS path names a file there.
  drives.Map('C', dir.path());
  ASSERT_TRUE(fixtures::WriteSampleViews(drives, "C:\\kTal.vue"));
  std::string written;
  ASSERT_TRUE(ReadWholeFile(drives, "C:\\kTal.vue", &written));
  // The fixture's file must equal the bytes built independently above, byte for byte.
  EXPECT_EQ(written, expected);

  ViewSet loaded;
  // Reading the same file back gives the fixture's views, so writing and loading agree.
  EXPECT_EQ(LoadViewFile(drives, "C:\\kTal.vue", UserView::New(), &loaded), ViewLoad::kLoaded);
  EXPECT_EQ(loaded, fixtures::SampleViews());
  EXPECT_EQ(loaded[3].Pattern(vo::kName), "j*");
  EXPECT_EQ(loaded[5].KeyMask(), 3u);
}

TEST(ViewFile, MissingShortOrUnreadableFilesGiveDefaults) {
  TempDir dir;
  DosDrives drives;
  drives.Map('C', dir.path());
  UserView current = UserView::New();
  // Defaults are copies of the current view, so a condition set here must show up in every default
  // view.
  current.SetWord(vo::kKill, kMust);
  ViewSet views;
  // A missing file yields kDefaults and ten copies of current titled by ordinal; view 4 still
  // carries the KILL condition.
  EXPECT_EQ(LoadViewFile(drives, "C:\\kTal.vue", current, &views), ViewLoad::kDefaults);
  EXPECT_EQ(views, DefaultViews(current));
  EXPECT_EQ(views[4].Word(vo::kKill), kMust);

  // 2419 bytes: one short of ten views.
  ASSERT_TRUE(WriteWholeFile(drives, "C:\\kTal.vue", ViewFileBytes(fixtures::SampleViews()).substr(0, 2419)));
  // 2419 bytes cannot hold ten full views, so the whole file is rejected as if missing, not partly
  // loaded.
  EXPECT_EQ(LoadViewFile(drives, "C:\\kTal.vue", current, &views), ViewLoad::kDefaults);
  EXPECT_EQ(views, DefaultViews(current));

  // A longer file: its first 2420 bytes are the views.
  ASSERT_TRUE(WriteWholeFile(drives, "C:\\kTal.vue", ViewFileBytes(fixtures::SampleViews()) + "junk"));
  // Bytes past 2420 are ignored.
  EXPECT_EQ(LoadViewFile(drives, "C:\\kTal.vue", current, &views), ViewLoad::kLoaded);
  EXPECT_EQ(views, fixtures::SampleViews());

  if (geteuid() != 0) {  // root reads whatever the mode says
    // Mode 0 removes read permission, so opening fails.
    ASSERT_EQ(chmod((dir.path() + "/kTal.vue").c_str(), 0), 0);
    // An unreadable file reports kError, unlike a missing one, but still leaves default views in
    // place.
    EXPECT_EQ(LoadViewFile(drives, "C:\\kTal.vue", current, &views), ViewLoad::kError);
    EXPECT_EQ(views, DefaultViews(current));
  }
}

TEST(ViewFile, SaveReplacesTheWholeFile) {
  TempDir dir;
  DosDrives drives;
  drives.Map('C', dir.path());
  // The old file is larger than 2420 bytes, so the later comparison also proves the save truncates
  // rather than overwrites in place.
  ASSERT_TRUE(WriteWholeFile(drives, "C:\\kTal.vue", std::string(5000, 'x')));
  ViewSet views = DefaultViews(UserView::New());
  views[7].SetTitle("Seventh heaven");
  ASSERT_EQ(SaveViewFile(drives, "C:\\kTal.vue", views), ViewSave::kSaved);
  std::string written;
  ASSERT_TRUE(ReadWholeFile(drives, "C:\\kTal.vue", &written));
  EXPECT_EQ(written, ViewFileBytes(views));
  // Saving goes through a work file named with .$$$ appended, which must be gone after success.
  EXPECT_FALSE(FileExists(drives, "C:\\kTal.vue.$$$"));
  // A failing write or rename leaves the old file whole and no work file.
  for (FileChange failing : {FileChange::kWrite, FileChange::kRename}) {
    // The hook vetoes only the change kind under test by returning false for it; every other
    // change proceeds.
    SetFileChangeHook([failing](FileChange change, const std::string&, size_t*) { return change != failing; });
    ViewSet other = views;
    other[0].SetTitle("Never written");
    // A vetoed write and a vetoed rename are both reported as kWriteFailed.
    EXPECT_EQ(SaveViewFile(drives, "C:\\kTal.vue", other), ViewSave::kWriteFailed);
    // Clears the hook so the reads below and later tests run with no veto.
    SetFileChangeHook(nullptr);
    ASSERT_TRUE(ReadWholeFile(drives, "C:\\kTal.vue", &written));
    EXPECT_EQ(written, ViewFileBytes(views));
    EXPECT_FALSE(FileExists(drives, "C:\\kTal.vue.$$$"));
  }
  // A directory that cannot take the file.
  EXPECT_EQ(SaveViewFile(drives, "C:\\NODIR\\kTal.vue", views), ViewSave::kCannotCreate);
}

// ---- Matching ------------------------------------------------------------------

UserRecord Base() {
  // Starts from the zap defaults, so the fields set here are the only other nonzero values; Priv
  // 80 is Normal, and the keys are A and B.
  UserRecord r = ZapDefaults();
  r.SetText(uf::kName, "John Smith");
  r.SetText(uf::kCity, "Eugene, OR");
  r.SetText(uf::kTrueName, "John Smith");
  r.SetText(uf::kModemTel, "503-555-1234");
  r.SetNumber(uf::kPriv, 80);
  r.SetNumber(uf::kCalls, 100);
  r.SetNumber(uf::kKeys, 0x3);  // A and B
  // Three days before noon today, which the last-call cases treat as an age of 3 days.
  r.SetNumber(uf::kLastCall, static_cast<uint32_t>(kNoon - 3 * 86400));
  return r;
}

// One matching case: changes applied to a new view and to Base(), and the expected result;
// record_number and cwf go into ViewFacts.
struct MatchCase {
  const char* what;
  std::function<void(UserView&)> view;
  std::function<void(UserRecord&)> record;
  bool matches;
  int record_number = 5;
  int cwf = 0;
};

// A range condition is three words: state, low bound at +2, high bound at +4.
void Range(UserView& v, size_t at, int16_t state, int16_t lo, int16_t hi) {
  v.SetWord(at, state);
  v.SetWord(at + 2, lo);
  v.SetWord(at + 4, hi);
}
void Text(UserView& v, size_t at, int16_t state, const char* pattern) {
  v.SetWord(at, state);
  v.SetPattern(at, pattern);
}
// Captures only the pointer, so it must be given a string that outlives the case, as the literals
// below do.
auto Name(const char* name) {
  return [name](UserRecord& r) { r.SetText(uf::kName, name); };
}
// Leaves Base() unchanged.
const auto kSame = [](UserRecord&) {};

TEST(ViewMatching, EveryKindOfCondition) {
  // Worked cases: Calls 100 is outside 10..50; 40000 read as signed 16 bits is -25536, inside "up
  // to 0"; 0x80000000 - 0x7FFFFFFF leaves a 16-bit difference of 1 minute; credit 500 less debit
  // 299 is 201, rounded up to 3 dollars; with no expiry the days left count as 32767; tag flags
  // 0x0700 set bits 8..10, so mask 0x05 (A and C) holds and 0x09, which needs D, fails.
  const MatchCase cases[] = {
      {"a new view matches everyone", [](UserView&) {}, kSame, true},
      // Wild patterns, letters without regard to case.
      {"sm?th: Smith", [](UserView& v) { Text(v, vo::kName, kMust, "*sm?th"); }, kSame, true},
      {"sm?th: SMYTH", [](UserView& v) { Text(v, vo::kName, kMust, "sm?th"); }, Name("SMYTH"), true},
      {"sm?th: Smith", [](UserView& v) { Text(v, vo::kName, kMust, "sm?th"); }, Name("Smith"), true},
      {"sm?th: not Smithson", [](UserView& v) { Text(v, vo::kName, kMust, "sm?th"); }, Name("Smithson"), false},
      {"j*: John", [](UserView& v) { Text(v, vo::kName, kMust, "j*"); }, Name("John"), true},
      {"j*: JIM", [](UserView& v) { Text(v, vo::kName, kMust, "j*"); }, Name("JIM"), true},
      {"j*: not J alone", [](UserView& v) { Text(v, vo::kName, kMust, "j*"); }, Name("J"), false},
      {"! j*: not John", [](UserView& v) { Text(v, vo::kName, kMustNot, "j*"); }, Name("John"), false},
      {"= empty pattern: empty city only", [](UserView& v) { Text(v, vo::kCity, kMust, ""); }, kSame, false},
      {"= empty pattern: empty city", [](UserView& v) { Text(v, vo::kCity, kMust, ""); },
       [](UserRecord& r) { r.SetText(uf::kCity, ""); }, true},
      {"! empty pattern: a city", [](UserView& v) { Text(v, vo::kCity, kMustNot, ""); }, kSame, true},
      {"true name", [](UserView& v) { Text(v, vo::kTrueName, kMust, "*smith"); }, kSame, true},
      {"modem tel", [](UserView& v) { Text(v, vo::kModemTel, kMust, "503*"); }, kSame, true},
      {"modem tel not", [](UserView& v) { Text(v, vo::kModemTel, kMust, "206*"); }, kSame, false},
      // Privilege bounds.
      {"priv >= Normal", [](UserView& v) { v.SetWord(vo::kPriv, kMust), v.SetWord(vo::kPriv + 2, 80); }, kSame, true},
      {"priv >= Worthy", [](UserView& v) { v.SetWord(vo::kPriv, kMust), v.SetWord(vo::kPriv + 2, 96); }, kSame, false},
      {"priv not <= Limited",
       [](UserView& v) { v.SetWord(vo::kPriv, kMustNot), v.SetWord(vo::kPriv + 4, 64); }, kSame, true},
      // Keys.
      {"keys A", [](UserView& v) { v.SetWord(vo::kKeys, kMust), v.SetKeyMask(1); }, kSame, true},
      {"keys A and C", [](UserView& v) { v.SetWord(vo::kKeys, kMust), v.SetKeyMask(5); }, kSame, false},
      {"keys = empty mask: a user with keys", [](UserView& v) { v.SetWord(vo::kKeys, kMust); }, kSame, false},
      {"keys = empty mask: no keys", [](UserView& v) { v.SetWord(vo::kKeys, kMust); },
       [](UserRecord& r) { r.SetNumber(uf::kKeys, 0); }, true},
      {"keys ! empty mask: a user with keys", [](UserView& v) { v.SetWord(vo::kKeys, kMustNot); }, kSame, true},
      {"keys ! empty mask: no keys", [](UserView& v) { v.SetWord(vo::kKeys, kMustNot); },
       [](UserRecord& r) { r.SetNumber(uf::kKeys, 0); }, false},
      // Ranges.
      {"calls 10 to 50 (stored so)", [](UserView& v) { Range(v, vo::kCalls, kMust, 10, 50); }, kSame, false},
      {"calls 100 to 100", [](UserView& v) { Range(v, vo::kCalls, kMust, 100, 100); }, kSame, true},
      {"calls open below", [](UserView& v) { Range(v, vo::kCalls, kMust, kViewNoMin, 100); }, kSame, true},
      {"calls as signed 16 bits", [](UserView& v) { Range(v, vo::kCalls, kMust, kViewNoMin, 0); },
       [](UserRecord& r) { r.SetNumber(uf::kCalls, 40000); }, true},
      {"calls ! 0 to 99", [](UserView& v) { Range(v, vo::kCalls, kMustNot, 0, 99); }, kSame, true},
      {"last call 0..0: called today", [](UserView& v) { Range(v, vo::kLastCallAge, kMust, 0, 0); },
       [](UserRecord& r) { r.SetNumber(uf::kLastCall, kToday * 86400 + 60); }, true},
      {"last call 0..0: yesterday late", [](UserView& v) { Range(v, vo::kLastCallAge, kMust, 0, 0); },
       [](UserRecord& r) { r.SetNumber(uf::kLastCall, kToday * 86400 - 60); }, false},
      {"last call 0..0: never", [](UserView& v) { Range(v, vo::kLastCallAge, kMust, 0, 0); },
       [](UserRecord& r) { r.SetNumber(uf::kLastCall, 0); }, false},
      {"last call -1..-1: never", [](UserView& v) { Range(v, vo::kLastCallAge, kMust, -1, -1); },
       [](UserRecord& r) { r.SetNumber(uf::kLastCall, 0); }, true},
      {"last call -1..-1: called", [](UserView& v) { Range(v, vo::kLastCallAge, kMust, -1, -1); }, kSame, false},
      {"last call 3 days", [](UserView& v) { Range(v, vo::kLastCallAge, kMust, 2, 3); }, kSame, true},
      {"record number", [](UserView& v) { Range(v, vo::kRecordNumber, kMust, 1, 4); }, kSame, false},
      {"record number 5", [](UserView& v) { Range(v, vo::kRecordNumber, kMust, 5, 9); }, kSame, true},
      {"days to expiry: none is 32767", [](UserView& v) { Range(v, vo::kDaysToExpiry, kMust, 32000, kViewNoMax); },
       kSame, true},
      {"days to expiry 10", [](UserView& v) { Range(v, vo::kDaysToExpiry, kMust, 0, 30); },
       [](UserRecord& r) { r.SetNumber(uf::kExpDate, (kToday + 10) * 86400); }, true},
      {"days to expiry: expired five days ago", [](UserView& v) { Range(v, vo::kDaysToExpiry, kMust, -30, -1); },
       [](UserRecord& r) { r.SetNumber(uf::kExpDate, (kToday - 5) * 86400); }, true},
      {"minutes to expiry", [](UserView& v) { Range(v, vo::kMinsToExpiry, kMust, 100, 200); },
       [](UserRecord& r) { r.SetNumber(uf::kMinsCredit, 300), r.SetNumber(uf::kMinsDebit, 150); }, true},
      {"minutes to expiry: fields far apart give their 16-bit difference",
       [](UserView& v) { Range(v, vo::kMinsToExpiry, kMust, 1, 1); },
       [](UserRecord& r) { r.SetNumber(uf::kMinsCredit, 0x80000000u), r.SetNumber(uf::kMinsDebit, 0x7FFFFFFF); }, true},
      {"dollars left rounded up", [](UserView& v) { Range(v, vo::kDollarsLeft, kMust, 3, 3); },
       [](UserRecord& r) { r.SetNumber(uf::kNetCredit, 500), r.SetNumber(uf::kNetDebit, 299); }, true},
      {"dollars left: a debit above the credit is below zero",
       [](UserView& v) { Range(v, vo::kDollarsLeft, kMust, kViewNoMin, -1); },
       [](UserRecord& r) { r.SetNumber(uf::kNetCredit, 100), r.SetNumber(uf::kNetDebit, 350); }, true},
      // Flags.
      {"expired by date today", [](UserView& v) { v.SetWord(vo::kExpired, kMust); },
       [](UserRecord& r) { r.SetNumber(uf::kExpFlags, kExpByDate), r.SetNumber(uf::kExpDate, kToday * 86400); }, true},
      {"not expired tomorrow", [](UserView& v) { v.SetWord(vo::kExpired, kMust); },
       [](UserRecord& r) { r.SetNumber(uf::kExpFlags, kExpByDate), r.SetNumber(uf::kExpDate, (kToday + 1) * 86400); },
       false},
      {"expired by minutes", [](UserView& v) { v.SetWord(vo::kExpired, kMust); },
       [](UserRecord& r) { r.SetNumber(uf::kExpFlags, kExpByMins), r.SetNumber(uf::kMinsDebit, 0); }, true},
      {"ExpByDate bit", [](UserView& v) { v.SetWord(vo::kExpByDate, kMust); }, kSame, false},
      {"AxeOnExp bit", [](UserView& v) { v.SetWord(vo::kAxeOnExp, kMust); },
       [](UserRecord& r) { r.SetNumber(uf::kExpFlags, kAxeOnExp); }, true},
      {"DemoteOnExp not", [](UserView& v) { v.SetWord(vo::kDemoteOnExp, kMustNot); }, kSame, true},
      {"ExpByMins not", [](UserView& v) { v.SetWord(vo::kExpByMins, kMustNot); },
       [](UserRecord& r) { r.SetNumber(uf::kExpFlags, kExpByMins); }, false},
      {"has CWF", [](UserView& v) { v.SetWord(vo::kHasCwf, kMust); }, kSame, true, 5, 2},
      {"has no CWF", [](UserView& v) { v.SetWord(vo::kHasCwf, kMust); }, kSame, false},
      {"special welcome", [](UserView& v) { v.SetWord(vo::kHasSpclWelc, kMust); },
       [](UserRecord& r) { r.SetText(uf::kSpclWelcFile, "Hello"); }, true},
      {"announcements", [](UserView& v) { v.SetWord(vo::kHasAnnounce, kMust); },
       [](UserRecord& r) { r.bytes[uf::kAnnCounts.offset + 4] = 1; }, true},
      {"no announcements", [](UserView& v) { v.SetWord(vo::kHasAnnounce, kMust); }, kSame, false},
      {"KILL", [](UserView& v) { v.SetWord(vo::kKill, kMust); },
       [](UserRecord& r) { r.SetBits(uf::kUserFlags, kUserKill, true); }, true},
      {"not KILL", [](UserView& v) { v.SetWord(vo::kKill, kMustNot); },
       [](UserRecord& r) { r.SetBits(uf::kUserFlags, kUserKill, true); }, false},
      // Group tags.
      {"tags A and C", [](UserView& v) { v.SetWord(vo::kTags, kMust), v.SetTagMask(0x05); },
       [](UserRecord& r) { r.SetNumber(uf::kUserFlags, 0x0700); }, true},
      {"tags A and D", [](UserView& v) { v.SetWord(vo::kTags, kMust), v.SetTagMask(0x09); },
       [](UserRecord& r) { r.SetNumber(uf::kUserFlags, 0x0700); }, false},
      {"tags = none", [](UserView& v) { v.SetWord(vo::kTags, kMust); }, kSame, true},
      {"tags ! none", [](UserView& v) { v.SetWord(vo::kTags, kMustNot); },
       [](UserRecord& r) { r.SetNumber(uf::kUserFlags, 0x8000); }, true},
      // Everything together must hold.
      {"two conditions, one fails",
       [](UserView& v) { Text(v, vo::kName, kMust, "j*"), v.SetWord(vo::kKill, kMust); }, kSame, false},
  };
  // Each case starts from a new view and a fresh Base() record, so no case sees another's changes.
  for (const MatchCase& c : cases) {
    UserView v = UserView::New();
    c.view(v);
    UserRecord r = Base();
    c.record(r);
    // Record number, count of CWF, today's day number and the zone, in that order.
    const ViewFacts facts{c.record_number, c.cwf, kToday, kUtc};
    // The description labels the failing case.
    EXPECT_EQ(ViewMatches(v, r, facts), c.matches) << c.what;
  }
}

TEST(ViewMatching, LastCallAgeCountsLocalCalendarDays) {
  // 23:30 local in a zone 5 hours west is 04:30 UTC the next day.
  const TimeZone est = ParseTimeZone("EST5");
  UserRecord r = Base();
  // 23:30 on the day before kToday, plus 5 hours of offset, is 04:30 UTC on kToday.
  r.SetNumber(uf::kLastCall, static_cast<uint32_t>((kToday - 1) * 86400 + 23 * 3600 + 1800 + 5 * 3600));
  // In EST the call falls on the previous local day, an age of 1; read in UTC the same instant is
  // today, an age of 0.
  EXPECT_EQ(LastCallAge(r, {1, 0, kToday, est}), 1);
  EXPECT_EQ(LastCallAge(r, {1, 0, kToday, kUtc}), 0);
}

}  // namespace
}  // namespace ktal
