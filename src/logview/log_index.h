// The line index of the host's log file: one 6-byte entry per non-empty line
// (the line's file offset, its group and its mark), built in one pass over
// the file without keeping any line text, then walked backwards once so a
// session that was recognised late starts at its first line.
//
// A log line, by character position from 0:
//   0        class character: '*' '+' ':' '#' '=' or other
//   2-3      day of month        5-7   month ("Jan" .. "Dec")
//   9-10 12-13 15-16             hour, minute, second
//   23-      the message
//
// Groups: 'U' user session, 'N' network mail session, 'R' host run, 0 while
// unknown. Marks: 'S' a session starts here, 'X' end-of-transfer summary,
// '<' something received or uploaded, '>' something sent or downloaded,
// ' ' otherwise.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace ktal {

constexpr int kLogLineMax = 132;         // characters of a line the rules look at
constexpr int kLogShownMax = 80;         // characters of a line read for display
constexpr int64_t kLogOffsetLimit = int64_t{1} << 40;  // offsets an entry can hold

struct LogEntry {
  int64_t offset = 0;
  char group = 0;
  char mark = ' ';
};

class LogIndex {
 public:
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  LogEntry At(size_t i) const;
  char GroupAt(size_t i) const;
  // Appends an entry; throws std::bad_alloc when the memory runs out.
  void Add(const LogEntry& entry);
  void SetGroup(size_t i, char group);
  void SetMark(size_t i, char mark);
  void Reserve(size_t entries) { entries_.reserve(entries); }
  void Clear() { std::vector<Packed>().swap(entries_); }
  static constexpr size_t kEntrySize = 6;

 private:
  // Five bytes of offset (little-endian), then the group in bits 0-1 and the
  // mark in bits 2-4.
  struct Packed {
    uint8_t b[kEntrySize];
  };
  static_assert(sizeof(Packed) == kEntrySize);
  std::vector<Packed> entries_;
};

// Carries the group and mark from line to line while a log is compiled.
class LogClassifier {
 public:
  // The entry of `line` (at most kLogLineMax characters, no line end) and
  // the state for the next line.
  LogEntry Classify(int64_t offset, std::string_view line);

 private:
  char group_ = 0;
  char mark_ = ' ';
};

// The backward pass: an entry whose group is still unknown takes the group
// of the line after it (R after the last line), and that line loses its mark.
void SettleGroups(LogIndex& index);

// What a compile is told and asks while it runs.
struct LogCompileHooks {
  // Reads up to `size` bytes of the log at the current position; the count
  // read, 0 at its end, -1 on a read error.
  std::function<long(char* buffer, size_t size)> read;
  // Called before each block of the file: true ends the compile (Escape).
  std::function<bool()> abort;
  // Called as reading advances, with the bytes read so far.
  std::function<void(int64_t done)> progress;
  // Bytes read at a time; 0 for the usual megabyte (tests and fuzzing read
  // small logs and take less).
  size_t block_size = 0;
};

enum class LogCompileResult { kOk, kAborted, kReadError, kNoMemory, kTooBig };

// Compiles the lines of a log read through `hooks` from file offset `start`
// (the first line may be partial) into `index`, classified and settled. A
// line ends at LF or CR; empty lines get no entry; NUL bytes are text.
LogCompileResult CompileLog(int64_t start, LogCompileHooks& hooks, LogIndex* index);

// The text of a line as read for display: up to kLogShownMax characters,
// ending at CR, LF or `limit` bytes.
std::string_view ShownPart(std::string_view bytes);

// Whether `line` contains `text`, letters compared without case.
bool ContainsNoCase(std::string_view line, std::string_view text);

}  // namespace ktal
