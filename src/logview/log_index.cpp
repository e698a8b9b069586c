#include "logview/log_index.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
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
  Message(const char* line, size_t size) {
    if (size <= kMessageAt) return;
    text_ = std::string_view(line + kMessageAt, size - kMessageAt);
    if (text_.size() >= sizeof head_) [[likely]]
      std::memcpy(&head_, text_.data(), sizeof head_);
    else
      std::memcpy(&head_, text_.data(), text_.size());
  }
  // Whether the message begins with `prefix`, letter case significant. The
  // bytes of the word past a short message are zero, and no prefix holds
  // a zero byte, so a short message never matches a longer prefix.
  template <Literal prefix>
  bool Begins() const {
    constexpr size_t n = std::min<size_t>(prefix.size, sizeof head_);
    constexpr uint64_t mask = WordOf<prefix, n>(true);
    constexpr uint64_t word = WordOf<prefix, n>(false);
    if ((head_ & mask) != word) return false;
    if constexpr (prefix.size <= sizeof head_) {
      return true;
    } else {
      return text_.size() >= prefix.size &&
             std::memcmp(text_.data() + sizeof head_, prefix.chars + sizeof head_, prefix.size - sizeof head_) == 0;
    }
  }

 private:
  // The first n bytes of `prefix` (or 0xFF bytes, for a mask) placed as a
  // memcpy of them into a word places them.
  template <Literal prefix, size_t n>
  static constexpr uint64_t WordOf(bool mask) {
    uint64_t word = 0;
    for (size_t i = 0; i < n; ++i) {
      const uint64_t byte = mask ? 0xFF : static_cast<unsigned char>(prefix.chars[i]);
      const size_t shift = std::endian::native == std::endian::little ? 8 * i : 8 * (7 - i);
      word |= byte << shift;
    }
    return word;
  }

  uint64_t head_ = 0;
  std::string_view text_;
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
constexpr size_t kScanBlock = 64 * 1024;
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
  uint8_t Classify(const char* line, size_t size);
  void StartUnknown(const Message& msg);
  uint8_t* Store(uint8_t* out, int64_t offset, uint8_t entry);
  void Settle(const uint8_t* out, uint8_t* entry);

  static constexpr size_t kNone = SIZE_MAX;
  LogIndex* index_;
  uint8_t group_ = 0;
  uint8_t mark_ = kBlank;
  size_t unsettled_ = kNone;  // the first entry of a session of unknown group
};

// The entry byte of a line (1 to kLogLineMax characters, no line end) and
// the group and mark the next line starts with ("begins" compares the
// message at position 23, letter case significant).
inline uint8_t LineScanner::Classify(const char* line, size_t size) {
  const char kind = line[0];
  auto start = [&](uint8_t group) {
    group_ = group;
    mark_ = kStart;
  };
  bool run_follows = false;
  switch (kind) {
    case '*': {
      const Message msg(line, size);
      if (msg.Begins<"End of WaZOO">()) {
        group_ = kNet;
        mark_ = kBlank;
      } else if (msg.Begins<"Processing">() || group_ != kNet) {
        start(kNet);
      }
      run_follows = msg.Begins<"Connect:">();
      break;
    }
    case '+': {
      const Message msg(line, size);
      if (msg.Begins<"Begin, ">() || msg.Begins<"End (">() || msg.Begins<"end, ">()) {
        if (group_ != kRun) start(kRun);
      } else if (EndsWith(std::string_view(line, size), "calling")) {
        start(kUser);
      } else if (msg.Begins<"CPS:">()) {
        mark_ = kSummary;
      } else if (msg.Begins<"Received-">()) {
        mark_ = kReceived;
      } else if (msg.Begins<"Sent-">()) {
        mark_ = kSent;
      }
      break;
    }
    case ':': {
      const Message msg(line, size);
      if (msg.Begins<"End (">()) {
        if (group_ != kRun) start(kRun);
      } else if (msg.Begins<"Throughput =">()) {
        mark_ = kSummary;
      } else if (!msg.Begins<"Exit after rec">()) {
        if (msg.Begins<"Calling">() || (msg.Begins<"Dialing">() && group_ != kNet)) start(kNet);
      } else if (group_ != kRun) {
        start(kRun);
      }
      StartUnknown(msg);  // a ':' line is also read as a '#' line
      break;
    }
    case '#':
      StartUnknown(Message(line, size));
      break;
    case '=': {
      const Message msg(line, size);
      if (msg.Begins<"DL-">()) mark_ = kSent;
      else if (msg.Begins<"UL-">()) mark_ = kReceived;
      break;
    }
    default:  // a line of any other class changes nothing
      break;
  }
  const uint8_t entry = group_ | mark_;
  if (run_follows) {
    start(kRun);
  } else {
    mark_ = kBlank;
  }
  return entry;
}

// The rule of '#' lines: a ring, or a connect outside a session, starts a
// session whose group is not yet known.
inline void LineScanner::StartUnknown(const Message& msg) {
  if (msg.Begins<"Ring">() || (msg.Begins<"Connect">() && group_ != kUser && group_ != kNet)) {
    group_ = 0;
    mark_ = kStart;
  }
}

// Writes the entry of a line at `out`; returns where the next one goes.
inline uint8_t* LineScanner::Store(uint8_t* out, int64_t offset, uint8_t entry) {
  if ((entry & kGroupBits) == 0 || unsettled_ != kNone) [[unlikely]]
    Settle(out, &entry);
  return LogIndex::Put(out, offset, entry);
}

// An entry of unknown group begins or goes on with an unsettled session;
// an entry of known group after one settles it: every entry of the session
// takes that group and all but its first lose their marks, this one too.
void LineScanner::Settle(const uint8_t* out, uint8_t* entry) {
  index_->Appended(out);
  if ((*entry & kGroupBits) == 0) {
    if (unsettled_ == kNone) unsettled_ = index_->size();
    else *entry &= kGroupBits;
    return;
  }
  static constexpr char kLetters[4] = {0, 'U', 'N', 'R'};
  for (size_t i = unsettled_; i < index_->size(); ++i) {
    index_->SetGroup(i, kLetters[*entry & kGroupBits]);
    if (i > unsettled_) index_->SetMark(i, ' ');
  }
  *entry &= kGroupBits;
  unsettled_ = kNone;
}

bool LineScanner::Lines(const char* p, const char* end, int64_t offset, const char** rest) {
  uint64_t masks[kScanBlock / 64];
  const char* const base = p;
  const char* line = p;
  while (p < end) {
    const size_t n = std::min<size_t>(kScanBlock, end - p);
    kLineEndMasks(p, n, masks);
    // At most one line ends at each second byte, and one that began before.
    uint8_t* out = index_->Room(n / 2 + 1);
    for (size_t w = 0; w < (n + 63) / 64; ++w) {
      for (uint64_t bits = masks[w]; bits != 0; bits &= bits - 1) {
        const char* stop = p + w * 64 + std::countr_zero(bits);
        if (stop != line) {
          const int64_t at = offset + (line - base);
          if (at >= kLogOffsetLimit) {
            index_->Appended(out);
            return false;
          }
          const size_t size = std::min<size_t>(stop - line, kLogLineMax);
          out = Store(out, at, Classify(line, size));
        }
        line = stop + 1;
      }
    }
    index_->Appended(out);
    p += n;
  }
  *rest = line;
  return true;
}

bool LineScanner::Line(int64_t offset, std::string_view text) {
  if (offset >= kLogOffsetLimit) return false;
  uint8_t* out = index_->Room(1);
  index_->Appended(Store(out, offset, Classify(text.data(), std::min<size_t>(text.size(), kLogLineMax))));
  return true;
}

void LineScanner::Finish() {
  if (unsettled_ == kNone) return;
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
  auto bytes = std::make_unique_for_overwrite<uint8_t[]>(entries * kEntrySize + 2);
  if (size_ != 0) std::memcpy(bytes.get(), bytes_.get(), size_ * kEntrySize);
  bytes_ = std::move(bytes);
  capacity_ = entries;
}

void LogIndex::Clear() {
  bytes_.reset();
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
  for (size_t i = 0; i + text.size() <= line.size(); ++i)
    if (EqualNoCase(line.substr(i, text.size()), text)) return true;
  return false;
}

}  // namespace ktal
