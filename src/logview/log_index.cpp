#include "logview/log_index.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "base/ascii.h"

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ktal {

namespace {

constexpr char kGroups[4] = {0, 'U', 'N', 'R'};
constexpr char kMarks[5] = {' ', 'S', 'X', '<', '>'};

// The codes of groups and marks by character, for the packed entry byte.
constexpr std::array<uint8_t, 256> CodeTable(const char* letters, size_t count) {
  std::array<uint8_t, 256> table{};
  for (size_t i = 1; i < count; ++i) table[static_cast<unsigned char>(letters[i])] = static_cast<uint8_t>(i);
  return table;
}
constexpr auto kGroupCodes = CodeTable(kGroups, 4);
constexpr auto kMarkCodes = CodeTable(kMarks, 5);
uint8_t GroupCode(char group) { return kGroupCodes[static_cast<unsigned char>(group)]; }
uint8_t MarkCode(char mark) { return kMarkCodes[static_cast<unsigned char>(mark)]; }

constexpr size_t kMessageAt = 23;

// A literal the rules look for, as a template argument.
template <size_t N>
struct Literal {
  constexpr Literal(const char (&text)[N]) { std::copy_n(text, N, chars); }
  static constexpr size_t size = N - 1;
  char chars[N];
};

// A line's message (from position 23), with its first eight bytes in one
// word, so that most tests of how it begins are one compare: this runs for
// every line of logs of millions of lines.
class Message {
 public:
  // Bytes from the start of a line that may be read for a fast look at its
  // message.
  static constexpr ptrdiff_t kRoom = kMessageAt + 8;

  // `room`: the line's kRoom bytes may be read even when it is shorter; the
  // first byte after a short message is then its line end, which no prefix
  // holds, so what follows it cannot make a match.
  Message(const char* line, size_t size, bool room) {
    if (size <= kMessageAt) return;
    text_ = line + kMessageAt;
    size_ = size - kMessageAt;
    if (room || size_ >= sizeof head_) [[likely]] {
      std::memcpy(&head_, text_, sizeof head_);
    } else {
      for (size_t i = 0; i < size_; ++i) head_ |= uint64_t{static_cast<unsigned char>(text_[i])} << Shift(i);
    }
  }
  // Whether the message begins with `prefix`, letter case significant. The
  // bytes of the word past a short message are zero or its line end, and
  // no prefix holds either, so a short message never matches a longer
  // prefix.
  template <Literal prefix>
  bool Begins() const {
    // The first four bytes first: most tests fail there, with a compare of
    // a 32-bit word.
    constexpr size_t n4 = std::min<size_t>(prefix.size, 4);
    if ((First4(head_) & First4(WordOf<prefix, n4>(true))) != First4(WordOf<prefix, n4>(false))) return false;
    if constexpr (prefix.size <= 4) return true;
    constexpr size_t n = std::min<size_t>(prefix.size, sizeof head_);
    constexpr uint64_t mask = WordOf<prefix, n>(true);
    constexpr uint64_t word = WordOf<prefix, n>(false);
    if ((head_ & mask) != word) return false;
    if constexpr (prefix.size <= sizeof head_) {
      return true;
    } else {
      return size_ >= prefix.size &&
             std::memcmp(text_ + sizeof head_, prefix.chars + sizeof head_, prefix.size - sizeof head_) == 0;
    }
  }

 private:
  // The first four bytes of a word filled by memcpy.
  static constexpr uint32_t First4(uint64_t word) {
    return static_cast<uint32_t>(std::endian::native == std::endian::little ? word : word >> 32);
  }
  // Where a memcpy into a word puts byte i.
  static constexpr size_t Shift(size_t i) {
    return std::endian::native == std::endian::little ? 8 * i : 8 * (7 - i);
  }
  // The first n bytes of `prefix` (or 0xFF bytes, for a mask) placed as a
  // memcpy of them into a word places them.
  template <Literal prefix, size_t n>
  static constexpr uint64_t WordOf(bool mask) {
    uint64_t word = 0;
    for (size_t i = 0; i < n; ++i)
      word |= uint64_t{mask ? 0xFFu : static_cast<unsigned char>(prefix.chars[i])} << Shift(i);
    return word;
  }

  // Kept as plain words, not a string_view, so that the compiler keeps
  // them in registers.
  uint64_t head_ = 0;
  const char* text_ = nullptr;
  size_t size_ = 0;
};

template <size_t N>
bool EndsWith(std::string_view line, const char (&suffix)[N]) {
  return line.size() >= N - 1 && std::memcmp(line.data() + line.size() - (N - 1), suffix, N - 1) == 0;
}

// The first CR or LF in [p, end), or end.
#if defined(__x86_64__)
__attribute__((target("avx2"))) const char* FindLineEndAvx2(const char* p, const char* end) {
  const __m256i cr = _mm256_set1_epi8('\r'), lf = _mm256_set1_epi8('\n');
  while (end - p >= 32) {
    __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    unsigned hits = static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(block, cr), _mm256_cmpeq_epi8(block, lf))));
    if (hits != 0) return p + __builtin_ctz(hits);
    p += 32;
  }
  while (p < end && *p != '\r' && *p != '\n') ++p;
  return p;
}
const bool kHaveAvx2 = __builtin_cpu_supports("avx2");
#endif

const char* FindLineEnd(const char* p, const char* end) {
#if defined(__x86_64__)
  if (kHaveAvx2) return FindLineEndAvx2(p, end);
#endif
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
  while (end - p >= 16) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf)));
    if (hits != 0) return p + __builtin_ctz(static_cast<unsigned>(hits));
    p += 16;
  }
#endif
  while (p < end && *p != '\r' && *p != '\n') ++p;
  return p;
}

// The bits of the CR and LF bytes of p[0, n), 64 bytes to a word of
// `masks` (n at most kScanBlock; the bits past n are clear).
constexpr size_t kScanBlock = 16 * 1024;
using LineEndMasks = void (*)(const char* p, size_t n, uint64_t* masks);

void TailMask(const char* p, size_t n, uint64_t* mask) {
  uint64_t bits = 0;
  for (size_t i = 0; i < n; ++i)
    if (p[i] == '\r' || p[i] == '\n') bits |= uint64_t{1} << i;
  *mask = bits;
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) inline uint64_t LineEnds32(const char* at) {
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  const __m256i hits =
      _mm256_or_si256(_mm256_cmpeq_epi8(b, _mm256_set1_epi8('\r')), _mm256_cmpeq_epi8(b, _mm256_set1_epi8('\n')));
  return static_cast<uint32_t>(_mm256_movemask_epi8(hits));
}

__attribute__((target("avx2"))) void LineEndMasksAvx2(const char* p, size_t n, uint64_t* masks) {
  size_t i = 0;
  for (; i + 64 <= n; i += 64) *masks++ = LineEnds32(p + i) | LineEnds32(p + i + 32) << 32;
  if (i < n) TailMask(p + i, n - i, masks);
}
#endif

#if defined(__SSE2__)
inline uint64_t LineEnds16(const char* at) {
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(b, _mm_set1_epi8('\n')));
  return static_cast<uint16_t>(_mm_movemask_epi8(hits));
}

void LineEndMasksSse2(const char* p, size_t n, uint64_t* masks) {
  size_t i = 0;
  for (; i + 64 <= n; i += 64)
    *masks++ = LineEnds16(p + i) | LineEnds16(p + i + 16) << 16 | LineEnds16(p + i + 32) << 32 |
               LineEnds16(p + i + 48) << 48;
  if (i < n) TailMask(p + i, n - i, masks);
}
#else
void LineEndMasksPlain(const char* p, size_t n, uint64_t* masks) {
  for (size_t i = 0; i < n; i += 64) TailMask(p + i, std::min<size_t>(64, n - i), masks++);
}
#endif

LineEndMasks ChooseLineEndMasks() {
#if defined(__x86_64__)
  if (kHaveAvx2) return LineEndMasksAvx2;
#endif
#if defined(__SSE2__)
  return LineEndMasksSse2;
#else
  return LineEndMasksPlain;
#endif
}
const LineEndMasks kLineEndMasks = ChooseLineEndMasks();

// The group (bits 0-1) and mark (bits 2-4) of an entry byte.
constexpr uint8_t kUser = 1, kNet = 2, kRun = 3, kGroupBits = 3;
constexpr uint8_t kBlank = 0, kStart = 1 << 2, kSummary = 2 << 2, kReceived = 3 << 2, kSent = 4 << 2;

// The group and mark carried from line to line.
struct LineState {
  uint8_t group = 0;
  uint8_t mark = kBlank;
};

// The rule of '#' lines: a ring, or a connect outside a session, starts a
// session whose group is not yet known.
[[gnu::always_inline]] inline void StartUnknown(LineState& s, const Message& msg) {
  if (msg.Begins<"Ring">() || (msg.Begins<"Connect">() && s.group != kUser && s.group != kNet)) {
    s.group = 0;
    s.mark = kStart;
  }
}

// The entry byte of a line (1 to kLogLineMax characters, no line end) and
// the group and mark the next line starts with ("begins" compares the
// message at position 23, letter case significant). `room`: the eight
// bytes from position 23 may be read, whatever the size of the line.
[[gnu::always_inline]] inline uint8_t Classify(LineState& s, const char* line, size_t size, bool room) {
  auto start = [&s](uint8_t group) {
    s.group = group;
    s.mark = kStart;
  };
  bool run_follows = false;
  switch (line[0]) {
    case '*': {
      const Message msg(line, size, room);
      if (msg.Begins<"End of WaZOO">()) {
        s.group = kNet;
        s.mark = kBlank;
      } else if (msg.Begins<"Processing">() || s.group != kNet) {
        start(kNet);
      }
      run_follows = msg.Begins<"Connect:">();
      break;
    }
    case '+': {
      const Message msg(line, size, room);
      if (msg.Begins<"Begin, ">() || msg.Begins<"End (">() || msg.Begins<"end, ">()) {
        if (s.group != kRun) start(kRun);
      } else if (EndsWith(std::string_view(line, size), "calling")) {
        start(kUser);
      } else if (msg.Begins<"CPS:">()) {
        s.mark = kSummary;
      } else if (msg.Begins<"Received-">()) {
        s.mark = kReceived;
      } else if (msg.Begins<"Sent-">()) {
        s.mark = kSent;
      }
      break;
    }
    case ':': {
      const Message msg(line, size, room);
      if (msg.Begins<"End (">()) {
        if (s.group != kRun) start(kRun);
      } else if (msg.Begins<"Throughput =">()) {
        s.mark = kSummary;
      } else if (!msg.Begins<"Exit after rec">()) {
        if (msg.Begins<"Calling">() || (msg.Begins<"Dialing">() && s.group != kNet)) start(kNet);
      } else if (s.group != kRun) {
        start(kRun);
      }
      StartUnknown(s, msg);  // a ':' line is also read as a '#' line
      break;
    }
    case '#':
      StartUnknown(s, Message(line, size, room));
      break;
    case '=': {
      const Message msg(line, size, room);
      if (msg.Begins<"DL-">()) s.mark = kSent;
      else if (msg.Begins<"UL-">()) s.mark = kReceived;
      break;
    }
    default:  // a line of any other class changes nothing
      break;
  }
  const uint8_t entry = s.group | s.mark;
  if (run_follows) {
    start(kRun);
  } else {
    s.mark = kBlank;
  }
  return entry;
}

// Reads the lines of a log in file order into an index: classifies each
// line, carrying the current group and mark from line to line, and moves a
// session whose group was not known at its first lines back to them.
class LineScanner {
 public:
  explicit LineScanner(LogIndex* index) : index_(index) {}

  // Indexes the lines that end in [p, end), p being file offset `offset`
  // and the start of a line (or of line ends). *rest gets the start of the
  // unfinished line after them, `end` when there is none. False when a line
  // starts at an offset an entry cannot hold.
  bool Lines(const char* p, const char* end, int64_t offset, const char** rest);
  // One line given whole (one that went on from one piece to the next).
  bool Line(int64_t offset, std::string_view text);
  // After the last line: a session still of unknown group is a host run.
  void Finish();

 private:
  bool Unsettled() const { return unsettled_ != kNone; }
  void Settle(uint8_t* out, uint8_t* entry);

  static constexpr size_t kNone = SIZE_MAX;
  LogIndex* index_;
  LineState state_;
  size_t unsettled_ = kNone;  // the first entry of a session of unknown group
};

// An entry of unknown group begins or goes on with an unsettled session;
// an entry of known group after one settles it: every entry of the session
// takes that group and all but its first lose their marks, this one too.
// `out`: where the entry goes (the entries before it are in the index).
void LineScanner::Settle(uint8_t* out, uint8_t* entry) {
  const uint8_t group = *entry & kGroupBits;
  if (group == 0) {
    if (unsettled_ != kNone) {
      *entry = 0;
    } else {
      index_->Appended(out);
      unsettled_ = index_->size();
    }
    return;
  }
  // The session's entries lie just before `out`, in the byte after each
  // offset their group and mark.
  index_->Appended(out);
  uint8_t* byte = out - (index_->size() - unsettled_) * LogIndex::kEntrySize + 5;
  *byte = static_cast<uint8_t>((*byte & ~kGroupBits) | group);
  for (byte += LogIndex::kEntrySize; byte < out; byte += LogIndex::kEntrySize) *byte = group;
  *entry = group;
  unsettled_ = kNone;
}

bool LineScanner::Lines(const char* p, const char* end, int64_t offset, const char** rest) {
  uint64_t masks[kScanBlock / 64];
  const char* const base = p;
  const char* line = p;
  LineState state = state_;  // kept in registers while the lines go by
  bool unsettled = Unsettled();
  while (p < end) {
    const size_t n = std::min<size_t>(kScanBlock, end - p);
    kLineEndMasks(p, n, masks);
    // At most one line ends at each second byte, and one that began before.
    uint8_t* out = index_->Room(n / 2 + 1);
    // While the lines of this block are read, the next block is fetched
    // into the cache: the two overlap instead of taking turns.
    const char* const next = p + n;
    const size_t next_n = std::min<size_t>(kScanBlock, end - next);
    for (size_t w = 0; w < (n + 63) / 64; ++w) {
      if (w * 64 < next_n) __builtin_prefetch(next + w * 64);
      for (uint64_t bits = masks[w]; bits != 0;) {
        const int at_bit = std::countr_zero(bits);
        const char* stop = p + w * 64 + at_bit;
        // A line end right after this one (the LF of a CR LF) ends an empty
        // line: it is passed over at once.
        const uint64_t next = uint64_t{2} << at_bit;
        bits &= bits - 1;
        const bool pair = (bits & next) != 0;
        bits &= ~next;
        if (stop != line) {
          const int64_t at = offset + (line - base);
          if (at >= kLogOffsetLimit) {
            index_->Appended(out);
            state_ = state;
            return false;
          }
          const size_t size = std::min<size_t>(stop - line, kLogLineMax);
          uint8_t entry = Classify(state, line, size, end - line >= Message::kRoom);
          if ((entry & kGroupBits) == 0 || unsettled) [[unlikely]] {
            Settle(out, &entry);
            unsettled = Unsettled();
          }
          out = LogIndex::Put(out, at, entry);
        }
        line = stop + 1 + pair;
      }
    }
    index_->Appended(out);
    p += n;
  }
  state_ = state;
  *rest = line;
  return true;
}

bool LineScanner::Line(int64_t offset, std::string_view text) {
  if (offset >= kLogOffsetLimit) return false;
  uint8_t* out = index_->Room(1);
  uint8_t entry = Classify(state_, text.data(), std::min<size_t>(text.size(), kLogLineMax), false);
  if ((entry & kGroupBits) == 0 || Unsettled()) Settle(out, &entry);
  index_->Appended(LogIndex::Put(out, offset, entry));
  return true;
}

void LineScanner::Finish() {
  if (!Unsettled()) return;
  uint8_t run = kRun;
  Settle(index_->Room(0), &run);
}

constexpr size_t kBlock = 1 << 20;

}  // namespace

uint8_t* LogIndex::Room(size_t count) {
  if (capacity_ - size_ < count) Reserve(std::max(size_ + count, capacity_ * 2));
  return EntryAt(size_);
}

void LogIndex::Reserve(size_t entries) {
  if (entries <= capacity_) return;
  if (entries > (SIZE_MAX - 2) / kEntrySize) throw std::bad_alloc();
  LargeBlock bytes(entries * kEntrySize + 2);
  if (size_ != 0) std::memcpy(bytes.data(), bytes_.data(), size_ * kEntrySize);
  bytes_ = std::move(bytes);
  capacity_ = (bytes_.size() - 2) / kEntrySize;
}

void LogIndex::Clear() {
  bytes_ = LargeBlock();
  size_ = capacity_ = 0;
}

LogEntry LogIndex::At(size_t i) const {
  const uint8_t* p = EntryAt(i);
  LogEntry e;
  e.offset = 0;
  for (int b = 4; b >= 0; --b) e.offset = (e.offset << 8) | p[b];
  e.group = kGroups[p[5] & 3];
  const int mark = (p[5] >> 2) & 7;
  e.mark = mark < 5 ? kMarks[mark] : ' ';
  return e;
}

void LogIndex::Add(const LogEntry& entry) {
  Appended(Put(Room(1), entry.offset, static_cast<uint8_t>(GroupCode(entry.group) | MarkCode(entry.mark) << 2)));
}

char LogIndex::GroupAt(size_t i) const { return kGroups[EntryAt(i)[5] & 3]; }

void LogIndex::SetGroup(size_t i, char group) {
  uint8_t& b = EntryAt(i)[5];
  b = static_cast<uint8_t>((b & ~3) | GroupCode(group));
}

void LogIndex::SetMark(size_t i, char mark) {
  uint8_t& b = EntryAt(i)[5];
  b = static_cast<uint8_t>((b & 3) | MarkCode(mark) << 2);
}

std::function<bool(std::string_view* piece)> PiecesOf(std::string_view bytes) {
  return [rest = bytes](std::string_view* piece) mutable {
    *piece = rest.substr(0, kBlock);
    rest.remove_prefix(piece->size());
    return true;
  };
}

LogCompileResult CompileLog(int64_t start, LogCompileHooks& hooks, LogIndex* index) {
  LineScanner scanner(index);
  std::unique_ptr<char[]> buffer;
  const size_t buffer_size = hooks.block_size != 0 ? hooks.block_size : kBlock;
  if (!hooks.next_piece) buffer = std::make_unique_for_overwrite<char[]>(buffer_size);
  std::string head;         // the first characters of a line that spans pieces
  bool in_line = false;     // a line began in an earlier piece
  int64_t line_offset = 0;  // where it began
  int64_t pos = start;      // file offset of the piece
  try {
    for (;;) {
      if (hooks.abort && hooks.abort()) return LogCompileResult::kAborted;
      std::string_view piece;
      if (hooks.next_piece) {
        if (!hooks.next_piece(&piece)) return LogCompileResult::kReadError;
      } else {
        const long got = hooks.read(buffer.get(), buffer_size);
        if (got < 0) return LogCompileResult::kReadError;
        piece = std::string_view(buffer.get(), static_cast<size_t>(got));
      }
      if (piece.empty()) break;
      const char* p = piece.data();
      const char* const end = p + piece.size();
      if (in_line) {
        const char* stop = FindLineEnd(p, end);
        if (head.size() < kLogLineMax) head.append(p, std::min<size_t>(stop - p, kLogLineMax - head.size()));
        if (stop != end) {
          if (!scanner.Line(line_offset, head)) return LogCompileResult::kTooBig;
          in_line = false;
          p = stop + 1;
        } else {
          p = end;
        }
      }
      if (!in_line) {
        const char* rest = end;
        if (!scanner.Lines(p, end, pos + (p - piece.data()), &rest)) return LogCompileResult::kTooBig;
        if (rest != end) {
          in_line = true;
          line_offset = pos + (rest - piece.data());
          head.assign(rest, std::min<size_t>(end - rest, kLogLineMax));
        }
      }
      pos += static_cast<int64_t>(piece.size());
      if (hooks.progress) hooks.progress(pos - start);
    }
    if (in_line && !scanner.Line(line_offset, head)) return LogCompileResult::kTooBig;
    scanner.Finish();
  } catch (const std::bad_alloc&) {
    index->Clear();
    return LogCompileResult::kNoMemory;
  }
  return LogCompileResult::kOk;
}

std::string_view ShownPart(std::string_view bytes) {
  bytes = bytes.substr(0, kLogShownMax);
  const char* stop = FindLineEnd(bytes.data(), bytes.data() + bytes.size());
  return bytes.substr(0, stop - bytes.data());
}

bool ContainsNoCase(std::string_view line, std::string_view text) {
  if (text.empty()) return true;
  if (text.size() > line.size()) return false;
  // The first letter in either case first: a search runs through every
  // line of the log.
  const char lower = LowerAscii(text[0]), upper = UpperAscii(text[0]);
  const std::string_view rest = text.substr(1);
  for (size_t i = 0; i + text.size() <= line.size(); ++i)
    if ((line[i] == lower || line[i] == upper) && EqualNoCase(line.substr(i + 1, rest.size()), rest)) return true;
  return false;
}

}  // namespace ktal
