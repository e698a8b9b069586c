/*
 * Converts the schedule file to and from a Schedule, and orders and checks its events. The file is
 * a fixed header, then (in the standard layout) one note per event, then fixed-size event records
 * at the offset the header gives. ParseSchedule reads any offset and keeps what it can, with
 * notices. BuildScheduleBytes always writes the standard layout from the events themselves. Event
 * times are minutes of the day; each begin and end is kept in local time or UTC according to its
 * flag and is compared after conversion with a ZoneRule.
 */
#include "schedule/schedule_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/bytes.h"
#include "base/util_file.h"
#include "base/util_text.h"
#include "platform/dos_file.h"

namespace ktal {

// --- records ---------------------------------------------------------------

std::string Event::NoteText() const {
  // The note is a zero-padded field. Its text ends at the first zero byte, or fills the whole
  // field when there is none.
  size_t n = 0;
  while (n < note.size() && note[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(note.data()), n);
}

void Event::SetNote(std::string_view text) {
  // Clearing the field first and copying at most kNoteSize - 1 bytes leaves a zero after the text.
  // Longer text is cut.
  note.fill(0);
  std::copy_n(text.begin(), std::min(text.size(), kNoteSize - 1), note.begin());
}

uint16_t ScheduleHeader::version() const { return GetU16(&bytes[sched_header::kVersion]); }
uint16_t ScheduleHeader::count() const { return GetU16(&bytes[sched_header::kCount]); }
uint16_t ScheduleHeader::event_offset() const { return GetU16(&bytes[sched_header::kEventOffset]); }
int32_t ScheduleHeader::calls() const { return GetI32(&bytes[sched_header::kCalls]); }
int32_t ScheduleHeader::anecdote() const { return GetI32(&bytes[sched_header::kAnecdote]); }
void ScheduleHeader::set_version(uint16_t v) { PutU16(&bytes[sched_header::kVersion], v); }
void ScheduleHeader::set_count(uint16_t n) { PutU16(&bytes[sched_header::kCount], n); }
void ScheduleHeader::set_event_offset(uint16_t o) { PutU16(&bytes[sched_header::kEventOffset], o); }
void ScheduleHeader::set_calls(int32_t n) { PutI32(&bytes[sched_header::kCalls], n); }
void ScheduleHeader::set_anecdote(int32_t n) { PutI32(&bytes[sched_header::kAnecdote], n); }

std::array<uint8_t, kEventSize> EncodeEvent(const Event& e) {
  namespace f = event_field;
  // Fields land at fixed offsets in a zeroed record, so bytes that no field names stay zero.
  std::array<uint8_t, kEventSize> r{};
  PutU16(&r[f::kFlags], e.flags);
  PutU16(&r[f::kBegin], e.begin);
  PutU16(&r[f::kEnd], e.end);
  r[f::kDays] = e.days;
  r[f::kType] = e.type;
  r[f::kBehavior] = e.behavior;
  r[f::kBehavior2] = e.behavior2;
  r[f::kValue] = e.value;
  r[f::kCost] = e.cost;
  r[f::kDelay] = e.delay;
  r[f::kPending] = e.pending;
  r[f::kFrLimit] = e.fr_limit;
  r[f::kSpare] = e.spare;
  return r;
}

Event DecodeEvent(const uint8_t* r) {
  namespace f = event_field;
  Event e;
  e.flags = GetU16(&r[f::kFlags]);
  e.begin = GetU16(&r[f::kBegin]);
  e.end = GetU16(&r[f::kEnd]);
  e.days = r[f::kDays];
  e.type = r[f::kType];
  e.behavior = r[f::kBehavior];
  e.behavior2 = r[f::kBehavior2];
  e.value = r[f::kValue];
  e.cost = r[f::kCost];
  e.delay = r[f::kDelay];
  e.pending = r[f::kPending];
  e.fr_limit = r[f::kFrLimit];
  e.spare = r[f::kSpare];
  return e;
}

namespace {

// Gives where event records start when the notes come first: count + 2 note-sized slots in, so 8
// slots for 6 events. A header offset equal to this tells ParseSchedule that the notes are
// present.
uint16_t StandardEventOffset(size_t count) { return static_cast<uint16_t>((count + 2) * kNoteSize); }

const uint8_t* Bytes(std::string_view s, size_t at) { return reinterpret_cast<const uint8_t*>(s.data()) + at; }

ScheduleLoad Failed(std::string message) {
  ScheduleLoad r;
  r.status = LoadStatus::kFailed;
  r.message = std::move(message);
  return r;
}

}  // namespace

// --- loading -------------------------------------------------------------

ScheduleLoad ParseSchedule(std::string_view bytes, std::string_view path, Schedule* schedule) {
  if (bytes.size() < kScheduleHeaderSize) return Failed("Can't read event header");
  ScheduleHeader header;
  std::copy_n(Bytes(bytes, 0), kScheduleHeaderSize, header.bytes.begin());
  if (header.version() != kScheduleVersion)
    return Failed(StringPrintf("%.*s is ver %d. Need ver %d!", static_cast<int>(path.size()), path.data(),
                               header.version(), kScheduleVersion));
  const int count = header.count();
  // count comes from an unsigned 16-bit field, so it is never negative. It is checked before any
  // vector is sized from it.
  if (count > kMaxEvents) return Failed(StringPrintf("%d Events, Max=%d", count, kMaxEvents));

  ScheduleLoad result;
  result.status = LoadStatus::kOk;
  result.announced = count;
  std::vector<Event> events(count);
  const size_t offset = header.event_offset();
  // Notes are read only when the offset matches the standard layout and every note fits. Otherwise
  // all notes stay empty, but the events still load.
  if (offset == StandardEventOffset(count)) {
    if (bytes.size() < kScheduleHeaderSize + count * kNoteSize) {
      result.notices.push_back("Remark load err. Ignoring.");
    } else {
      for (int i = 0; i < count; ++i)
        std::copy_n(Bytes(bytes, kScheduleHeaderSize + i * kNoteSize), kNoteSize, events[i].note.begin());
    }
  }
  int read = 0;
  for (; read < count; ++read) {
    size_t at = offset + read * kEventSize;
    // Records are taken in order until one would run past the data. With 6 announced and room for
    // 4, events 0 to 3 are kept and the notice names evt# 4.
    if (at + kEventSize > bytes.size()) break;
    // DecodeEvent returns an empty note, so the note read above is kept aside and put back.
    std::array<uint8_t, kNoteSize> note = events[read].note;
    events[read] = DecodeEvent(Bytes(bytes, at));
    events[read].note = note;
  }
  if (read < count) {
    result.notices.push_back(StringPrintf("Can't load evt# %d.  Truncating.", read));
    events.resize(read);
  }
  result.events_read = read;
  // Whatever the file holds, a behavior event's call delay is brought into the range kMinCallDelay
  // to kMaxCallDelay.
  for (Event& e : events)
    if (e.Is(kTypeBehavior)) e.delay = std::clamp<uint8_t>(e.delay, kMinCallDelay, kMaxCallDelay);
  // The header is kept as read. Its count and offset may no longer match the events, and
  // BuildScheduleBytes recomputes both.
  schedule->header = header;
  schedule->events = std::move(events);
  return result;
}

ScheduleLoad LoadSchedule(const DosDrives& drives, std::string_view dos_path, Schedule* schedule) {
  std::string bytes;
  if (!ReadWholeFile(drives, dos_path, &bytes)) {
    auto linux_path = drives.ToLinux(dos_path);
    // A failed read counts as missing only when the path has no Linux form or nothing exists
    // there. An existing file that cannot be read is a failure.
    if (!linux_path || !PathExists(*linux_path)) {
      ScheduleLoad missing;
      missing.status = LoadStatus::kMissing;
      return missing;
    }
    return Failed(StringPrintf("Can't read sched \"%.*s\".", static_cast<int>(dos_path.size()), dos_path.data()));
  }
  return ParseSchedule(bytes, dos_path, schedule);
}

Schedule DefaultSchedule(uint8_t call_delay) {
  struct Row {
    uint8_t type;
    uint16_t flags;
    int begin, end;
    const char* note;
  };
  constexpr uint16_t kA = kEventActive, kB = kEventBeginLocal, kE = kEventEndLocal;
  // Times are minutes of the day, so 8 * 60 + 59 is 08:59. kB and kE mark a begin or end kept in
  // local time; the rest are in UTC.
  const Row rows[] = {
      {kTypeBehavior, kA | kB, 0, 8 * 60 + 59, "First LD Window"},
      {kTypeHoldTidy, kA | kB | kE | kEventInformal, 0, 0, "Clear Bad Dials"},
      {kTypeBehavior, kA, 9 * 60, 9 * 60 + 59, "Zone Mail Hour"},
      {kTypeBehavior, kA | kE, 10 * 60, 6 * 60 + 59, "Last LD Window"},
      {kTypeBehavior, kA | kB | kE, 7 * 60, 23 * 60 + 59, "DayTime LocOnly"},
      {kTypeYell, kA | kB | kE, 12 * 60, 18 * 60 + 59, "Sysop Paging"},
  };
  Schedule s;
  s.header.set_version(kScheduleVersion);
  s.header.set_count(6);
  s.header.set_event_offset(StandardEventOffset(6));
  for (const Row& row : rows) {
    Event e;
    e.type = row.type;
    e.flags = row.flags;
    e.begin = static_cast<uint16_t>(row.begin);
    e.end = static_cast<uint16_t>(row.end);
    e.days = kAllDays;
    if (row.type == kTypeBehavior) e.delay = call_delay;
    e.SetNote(row.note);
    s.events.push_back(e);
  }
  s.events[0].behavior2 = kFileReqs;
  s.events[1].behavior2 = kFileReqs;  // as the host's own default has it
  s.events[1].pending = kAllDays;
  s.events[2].behavior2 = kMailOnly;
  s.events[3].behavior2 = kFileReqs;
  s.events[4].behavior = kLocOnly;
  s.events[5].value = 15;
  return s;
}

// --- saving --------------------------------------------------------------

std::string BuildScheduleBytes(const Schedule& schedule) {
  const size_t count = schedule.events.size();
  ScheduleHeader header = schedule.header;
  // Count and event offset always come from the events, so the bytes use the standard layout
  // whatever the loaded header said.
  header.set_count(static_cast<uint16_t>(count));
  header.set_event_offset(StandardEventOffset(count));
  std::string out(kScheduleHeaderSize + 2 * kNoteSize * count, '\0');
  auto put = [&out](size_t at, const uint8_t* p, size_t n) {
    std::copy_n(reinterpret_cast<const char*>(p), n, out.begin() + at);
  };
  put(0, header.bytes.data(), kScheduleHeaderSize);
  for (size_t i = 0; i < count; ++i) {
    const Event& e = schedule.events[i];
    put(kScheduleHeaderSize + i * kNoteSize, e.note.data(), kNoteSize);
    put(StandardEventOffset(count) + i * kEventSize, EncodeEvent(e).data(), kEventSize);
  }
  return out;
}

bool SaveSchedule(const DosDrives& drives, std::string_view dos_path, const Schedule& schedule,
                  std::string* error) {
  // A larger schedule is refused before anything is written, since ParseSchedule would refuse the
  // file it produced.
  if (schedule.events.size() > static_cast<size_t>(kMaxEvents)) {
    *error = StringPrintf("%zu Events, Max=%d", schedule.events.size(), kMaxEvents);
    return false;
  }
  if (WriteWholeFile(drives, dos_path, BuildScheduleBytes(schedule))) return true;
  *error = StringPrintf("Sched \"%.*s\" not saved (%s).  Old file kept.", static_cast<int>(dos_path.size()),
                        dos_path.data(), std::strerror(errno));
  return false;
}

bool ReadScheduleHeader(const DosDrives& drives, std::string_view dos_path, ScheduleHeader* header,
                        std::string* error) {
  const int n = static_cast<int>(dos_path.size());
  std::string bytes;
  if (!ReadWholeFile(drives, dos_path, &bytes)) {
    *error = StringPrintf("Can't open \"%.*s\".", n, dos_path.data());
    return false;
  }
  if (bytes.size() < kScheduleHeaderSize) {
    *error = StringPrintf("Err reading schedule file \"%.*s\"", n, dos_path.data());
    return false;
  }
  // Only the header is taken. Unlike ParseSchedule, its version is not checked here.
  std::copy_n(Bytes(bytes, 0), kScheduleHeaderSize, header->bytes.begin());
  return true;
}

bool WriteScheduleHeader(const DosDrives& drives, std::string_view dos_path,
                         const ScheduleHeader& header, std::string* error) {
  const int n = static_cast<int>(dos_path.size());
  std::string bytes;
  // The whole file is read and written back with only its first kScheduleHeaderSize bytes
  // replaced. A file shorter than a header is reported as not opened.
  if (!ReadWholeFile(drives, dos_path, &bytes) || bytes.size() < kScheduleHeaderSize) {
    *error = StringPrintf("Can't open sched \"%.*s\"", n, dos_path.data());
    return false;
  }
  std::copy_n(reinterpret_cast<const char*>(header.bytes.data()), kScheduleHeaderSize, bytes.begin());
  if (WriteWholeFile(drives, dos_path, bytes)) return true;
  *error = StringPrintf("Err writing schedule file \"%.*s\" (%s).  Old file kept.", n, dos_path.data(),
                        std::strerror(errno));
  return false;
}

// --- times, order and checks ----------------------------------------------

ZoneRule ZoneRuleOf(const TimeZone& zone) { return {zone.west_seconds / 60, zone.HasDaylight() ? 1 : 0}; }

namespace {
// Brings any minute count into the day, negatives included: -30 becomes kMinutesPerDay - 30.
int Wrap(int minutes) { return ((minutes % kMinutesPerDay) + kMinutesPerDay) % kMinutesPerDay; }
}  // namespace

// For a zone 300 minutes west with daylight, 12:00 UTC (720) becomes 720 + 60 - 300 = 480, which
// is 08:00 local. LocalToUtc takes the same steps in reverse.
int UtcToLocal(int t, const ZoneRule& z) { return Wrap(t + 60 * z.daylight - z.west_minutes); }
int LocalToUtc(int t, const ZoneRule& z) { return Wrap(t + z.west_minutes - 60 * z.daylight); }

int LocalBegin(const Event& e, const ZoneRule& z) {
  // A begin flagged as local is used as stored; a UTC begin is converted.
  return (e.flags & kEventBeginLocal) ? e.begin : UtcToLocal(e.begin, z);
}
int LocalEnd(const Event& e, const ZoneRule& z) {
  return (e.flags & kEventEndLocal) ? e.end : UtcToLocal(e.end, z);
}

namespace {
int TypeRank(uint8_t type) {
  // At equal begins, different types follow this list rather than their numeric values.
  constexpr uint8_t kOrder[] = {kTypeBehavior, kTypeScan, kTypeHoldTidy, kTypeExit,
                                kTypeYell,     kTypeMailer, kTypeUserLim};
  for (int i = 0; i < 7; ++i)
    if (kOrder[i] == type) return i;
  return 7 + type;  // damaged types sort after every known one, each by itself
}
}  // namespace

bool OperationalBefore(const Event& a, const Event& b, const ZoneRule& zone) {
  unsigned begin_a = static_cast<unsigned>(LocalBegin(a, zone));
  unsigned begin_b = static_cast<unsigned>(LocalBegin(b, zone));
  // The earlier local begin comes first. At the same begin, of two events of one type, the one
  // with the later local end comes first.
  if (begin_a != begin_b) return begin_a < begin_b;
  if (a.type == b.type) return LocalEnd(a, zone) > LocalEnd(b, zone);
  return TypeRank(a.type) < TypeRank(b.type);
}

void SortSchedule(std::vector<Event>& events, const ZoneRule& zone) {
  // stable_sort keeps file order among events that none of the rules separates.
  std::stable_sort(events.begin(), events.end(),
                   [&zone](const Event& a, const Event& b) { return OperationalBefore(a, b, zone); });
}

std::optional<std::string> CheckSchedule(const std::vector<Event>& events) {
  if (events.empty()) return "No events in schedule.";
  for (size_t i = 0; i < events.size(); ++i) {
    const Event& e = events[i];
    // Inactive events are skipped, whatever their values.
    if (!e.Active()) continue;
    // Behavior values must be 0 to 254 and exit values 6 to 254. The message gives the event's
    // index in the vector passed in.
    if (e.Is(kTypeBehavior) && e.value == 255)
      return StringPrintf("Offset of %d in event %zu not (%d-%d).", e.value, i, 0, 254);
    if (e.Is(kTypeExit) && (e.value < 6 || e.value == 255))
      return StringPrintf("ErrLev %d in event %zu not (%d-%d).", e.value, i, 6, 254);
  }
  return std::nullopt;
}

}  // namespace ktal
