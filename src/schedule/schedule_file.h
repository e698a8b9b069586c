// The host's event schedule file: a 32-byte header, one 16-byte note per
// event, then one 16-byte record per event. The Event Manager loads it whole,
// edits it in memory and writes it back whole; the Global Data Editor reads
// and rewrites only the header's two counters. Nothing here prompts: results
// and messages go back to the screen that asked.
//
// File layout (all numbers little-endian, coded byte by byte):
//   OFFSET          SIZE  DESCRIPTION
//        0            32  header
//       32        16 * n  the notes, one per event, in event order
//   (n + 2) * 16  16 * n  the event records, in event order
// so a file of n events is 32 + 32 * n bytes.
//
// Header:
//   OFFSET SIZE DESCRIPTION
//        0    2 version       u16  must be 2
//        2    2 count         u16  events, at most 255
//        4    2 event_offset  u16  file offset of the first event record;
//                                  written as (count + 2) * 16
//        6   10 (kept as read)
//       16    4 calls         i32  calls made to the system
//       20    4 anecdote      i32  anecdote (quotes) pointer
//       24    8 (kept as read)
//
// Note: a text of up to 15 characters, zero-terminated, the rest zero (16
// characters, unterminated, are shown as they are).
//
// Event record:
//   OFFSET SIZE DESCRIPTION
//        0    2 flags      u16  EventFlag bits
//        2    2 begin      u16  minutes after midnight, 0-1439
//        4    2 end        u16  minutes after midnight, 0-1439
//        6    1 days       u8   scheduled days, bit 0 Sunday .. bit 6 Saturday
//        7    1 type       u8   one EventType bit
//        8    1 behavior   u8   BehaviorBit: NoSend, LocOnly, CmCalls, LdOnly
//        9    1 behavior2  u8   Behavior2Bit: NoExits, MailOnly, FileReqs
//       10    1 value      u8   Exit errorlevel 6-254; Behavior errorlevel
//                               offset 0-254; Yell paging seconds; Mailer 0
//                               own mailer, 1 external loader; else 0
//       11    1 cost       u8   Behavior: highest local cost in cents;
//                               UserLim: download percentage / 5
//       12    1 delay      u8   Behavior: outbound call delay 5-40;
//                               UserLim: session percentage / 5
//       13    1 pending    u8   Exit, Hold_tidy, Scan: days not yet run
//                               (same bits as days)
//       14    1 fr_limit   u8   Behavior: file-request time limit, 0 = none
//       15    1 spare      u8   kept as read
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/util_time.h"
#include "platform/dos_path.h"

namespace ktal {

inline constexpr int kScheduleVersion = 2;
inline constexpr int kMaxEvents = 255;
inline constexpr size_t kScheduleHeaderSize = 32;
inline constexpr size_t kNoteSize = 16;
inline constexpr size_t kEventSize = 16;
inline constexpr int kMinutesPerDay = 1440;
inline constexpr int kMinCallDelay = 5, kMaxCallDelay = 40;
inline constexpr uint8_t kAllDays = 0x7F;

namespace sched_header {
inline constexpr size_t kVersion = 0, kCount = 2, kEventOffset = 4, kCalls = 16, kAnecdote = 20;
}  // namespace sched_header

namespace event_field {
inline constexpr size_t kFlags = 0, kBegin = 2, kEnd = 4, kDays = 6, kType = 7, kBehavior = 8,
                        kBehavior2 = 9, kValue = 10, kCost = 11, kDelay = 12, kPending = 13,
                        kFrLimit = 14, kSpare = 15;
}  // namespace event_field

enum EventFlag : uint16_t {
  kEventActive = 0x01,
  kEventEndLocal = 0x02,
  kEventBeginLocal = 0x04,
  kEventForced = 0x10,
  kEventInformal = 0x20,
  kEventExecNow = 0x80,
};

enum EventType : uint8_t {
  kTypeExit = 0x01,
  kTypeBehavior = 0x02,
  kTypeHoldTidy = 0x04,
  kTypeScan = 0x08,
  kTypeYell = 0x10,
  kTypeMailer = 0x20,
  kTypeUserLim = 0x40,
};

enum BehaviorBit : uint8_t { kNoSend = 0x01, kLocOnly = 0x02, kCmCalls = 0x04, kLdOnly = 0x08 };
enum Behavior2Bit : uint8_t { kNoExits = 0x20, kMailOnly = 0x40, kFileReqs = 0x80 };

// One event with its note, as the table keeps it: inserting, copying,
// deleting and sorting carry the note along.
struct Event {
  uint16_t flags = 0;
  uint16_t begin = 0, end = 0;
  uint8_t days = 0, type = 0, behavior = 0, behavior2 = 0, value = 0, cost = 0, delay = 0,
          pending = 0, fr_limit = 0, spare = 0;
  std::array<uint8_t, kNoteSize> note{};  // as stored

  bool Is(uint8_t t) const { return type == t; }
  bool Active() const { return flags & kEventActive; }
  // The days that keep a pending set (Exit, Hold_tidy, Scan).
  bool HasPendingDays() const { return type == kTypeExit || type == kTypeHoldTidy || type == kTypeScan; }
  // The note's text: up to the first zero, at most 16 characters.
  std::string NoteText() const;
  // Stores a note of at most 15 characters, zero-filled.
  void SetNote(std::string_view text);

  friend bool operator==(const Event&, const Event&) = default;
};

struct ScheduleHeader {
  std::array<uint8_t, kScheduleHeaderSize> bytes{};

  uint16_t version() const;
  uint16_t count() const;
  uint16_t event_offset() const;
  int32_t calls() const;
  int32_t anecdote() const;
  void set_version(uint16_t v);
  void set_count(uint16_t n);
  void set_event_offset(uint16_t offset);
  void set_calls(int32_t n);
  void set_anecdote(int32_t n);
};

struct Schedule {
  ScheduleHeader header;
  std::vector<Event> events;  // at most kMaxEvents
};

// Codes one event record (without its note) and back.
std::array<uint8_t, kEventSize> EncodeEvent(const Event& e);
Event DecodeEvent(const uint8_t* record);

// --- loading -------------------------------------------------------------

enum class LoadStatus {
  kOk,       // the table is filled (notices may say what was survived)
  kMissing,  // no file of that name: the caller may offer a default schedule
  kFailed,   // unusable; `message` says why and nothing was loaded
};

struct ScheduleLoad {
  LoadStatus status = LoadStatus::kFailed;
  std::string message;               // why it failed
  std::vector<std::string> notices;  // survived problems, to show one by one
  int announced = 0;                 // events the header announces
  // The file held fewer events than announced: saving it drops the rest, so
  // the editor asks before it saves.
  bool short_read() const { return status == LoadStatus::kOk && events_read < announced; }
  int events_read = 0;
};

// Parses the bytes of a whole schedule file (`path` names it in messages):
//   - fewer than 32 bytes: "Can't read event header";
//   - version other than 2: "%s is ver %d. Need ver %d!";
//   - more than 255 events: "%d Events, Max=%d";
//   - notes are read only when the event offset is the standard one; notes
//     cut short give "Remark load err. Ignoring." and empty notes;
//   - events cut short give "Can't load evt# %d.  Truncating." and the table
//     holds the events read;
//   - Behavior call delays are forced into 5-40.
// The table is left in file order.
ScheduleLoad ParseSchedule(std::string_view bytes, std::string_view path, Schedule* schedule);

// Reads and parses the schedule file at `dos_path`. A file that is there but
// cannot be read fails with "Can't read sched \"%s\"."; only a file that is
// not there at all is kMissing.
ScheduleLoad LoadSchedule(const DosDrives& drives, std::string_view dos_path, Schedule* schedule);

// The default schedule of six events (call delays `call_delay`), as offered
// when no schedule file exists.
Schedule DefaultSchedule(uint8_t call_delay);

// --- saving --------------------------------------------------------------

// The bytes of the whole file in the standard layout (the header's count and
// event offset set from the table; the rest of the header kept).
std::string BuildScheduleBytes(const Schedule& schedule);

// Writes the whole file beside the old one and puts it in its place with
// one atomic rename, so that the old file stays complete until the new one
// is. True on success; else false with the message in *error (the old file,
// if any, is then untouched).
bool SaveSchedule(const DosDrives& drives, std::string_view dos_path, const Schedule& schedule,
                  std::string* error);

// Reads only the 32-byte header ("Can't open \"%s\"." when the file cannot
// be opened, "Err reading schedule file \"%s\"" when it is shorter).
bool ReadScheduleHeader(const DosDrives& drives, std::string_view dos_path, ScheduleHeader* header,
                        std::string* error);
// Puts `header` over the first 32 bytes of the file, the rest kept, through
// a whole new file and an atomic rename ("Can't open sched \"%s\"" when the
// file cannot be read, "Err writing schedule file \"%s\"" when the new file
// cannot be written; the old file is then untouched).
bool WriteScheduleHeader(const DosDrives& drives, std::string_view dos_path,
                         const ScheduleHeader& header, std::string* error);

// --- times, order and checks ----------------------------------------------

// The two values of the time-zone setting the schedule's times use: the
// zone's offset in minutes west of UTC, and whether it names a
// daylight-saving zone (whatever the date).
struct ZoneRule {
  int west_minutes = 480;
  int daylight = 1;  // 0 or 1
};
ZoneRule ZoneRuleOf(const TimeZone& zone);
int UtcToLocal(int minutes, const ZoneRule& zone);
int LocalToUtc(int minutes, const ZoneRule& zone);
// An event's begin and end in local time (a time flagged local as it is).
int LocalBegin(const Event& e, const ZoneRule& zone);
int LocalEnd(const Event& e, const ZoneRule& zone);

// Puts the events into operational order: by local begin; equal begins of
// one type by local end, the later end first; of different types by type
// rank (Behavior, Scan, Hold_tidy, Exit, Yell, Mailer, UserLim).
void SortSchedule(std::vector<Event>& events, const ZoneRule& zone);
// Whether `a` comes before `b` in operational order.
bool OperationalBefore(const Event& a, const Event& b, const ZoneRule& zone);

// The first reason the schedule cannot be saved, or nothing when every
// active event is valid: "No events in schedule.", "Offset of %d in event %d
// not (%d-%d).", "ErrLev %d in event %d not (%d-%d).".
std::optional<std::string> CheckSchedule(const std::vector<Event>& events);

}  // namespace ktal
