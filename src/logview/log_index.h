// The line index of the host's log file: one 6-byte entry per non-empty line
// (the line's file offset, its group and its mark), built in one pass over
// the file without keeping any line text. A session that is recognised only
// a few lines after it began (a ring, then a connect, then the caller's
// name) is moved back to its first line as soon as its group is known.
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
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>

#include "platform/large_block.h"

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
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Bytes held for entries (capacity, not only those in use).
  size_t allocated() const { return capacity_ * kEntrySize; }
  LogEntry At(size_t i) const;
  char GroupAt(size_t i) const;
  // Appends an entry; throws std::bad_alloc when the memory runs out.
  void Add(const LogEntry& entry);
  void SetGroup(size_t i, char group);
  void SetMark(size_t i, char mark);
  // Room for `entries` in all; throws std::bad_alloc.
  void Reserve(size_t entries);
  void Clear();
  static constexpr size_t kEntrySize = 6;

  // Appending many entries at once (the compile): Room(n) makes room for n
  // more and returns where the next one goes, Put writes one there and
  // returns where the one after it goes, Appended(end) takes the entries
  // written up to `end` into the index. Room throws std::bad_alloc.
  uint8_t* Room(size_t count);
  static uint8_t* Put(uint8_t* at, int64_t offset, uint8_t group_and_mark);
  void Appended(const uint8_t* end) { size_ = static_cast<size_t>(end - bytes_.data()) / kEntrySize; }

 private:
  // Each entry: five bytes of offset (little-endian), then the group in
  // bits 0-1 and the mark in bits 2-4 of the sixth byte. Put writes eight
  // bytes at once, so two spare bytes follow the last entry's room.
  uint8_t* EntryAt(size_t i) const { return bytes_.data() + i * kEntrySize; }
  LargeBlock bytes_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

inline uint8_t* LogIndex::Put(uint8_t* at, int64_t offset, uint8_t group_and_mark) {
  const uint64_t word = static_cast<uint64_t>(offset) | uint64_t{group_and_mark} << 40;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(at, &word, sizeof word);
  } else {
    for (size_t b = 0; b < sizeof word; ++b) at[b] = static_cast<uint8_t>(word >> (8 * b));
  }
  return at + kEntrySize;
}

// What a compile is told and asks while it runs.
struct LogCompileHooks {
  // Reads up to `size` bytes of the log at the current position; the count
  // read, 0 at its end, -1 on a read error.
  std::function<long(char* buffer, size_t size)> read;
  // Used instead of `read` when set: the next piece of the log where it
  // already lies in memory (a mapped file), so nothing is copied; an empty
  // piece at its end, false on a read error. A piece must stay valid until
  // the next one is asked for.
  std::function<bool(std::string_view* piece)> next_piece;
  // Called before each block of the file: true ends the compile (Escape).
  std::function<bool()> abort;
  // Called as reading advances, with the bytes read so far.
  std::function<void(int64_t done)> progress;
  // Bytes read at a time through `read`; 0 for the usual megabyte (tests
  // and fuzzing read small logs and take less).
  size_t block_size = 0;
};

// A `next_piece` that hands out `bytes` (a mapped log) a megabyte at a
// time, so that the compile looks at the keyboard and shows its progress
// between pieces.
std::function<bool(std::string_view* piece)> PiecesOf(std::string_view bytes);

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
