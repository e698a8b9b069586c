#include "logview/log_index.h"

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

// Whether `message` begins with the literal `prefix` (compared inline: this
// runs for every line of logs of millions of lines).
template <size_t N>
bool Begins(std::string_view message, const char (&prefix)[N]) {
  return message.size() >= N - 1 && std::memcmp(message.data(), prefix, N - 1) == 0;
}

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

constexpr size_t kBlock = 1 << 20;

}  // namespace

LogEntry LogIndex::At(size_t i) const {
  const uint8_t* p = entries_[i].b;
  LogEntry e;
  e.offset = 0;
  for (int b = 4; b >= 0; --b) e.offset = (e.offset << 8) | p[b];
  e.group = kGroups[p[5] & 3];
  const int mark = (p[5] >> 2) & 7;
  e.mark = mark < 5 ? kMarks[mark] : ' ';
  return e;
}

void LogIndex::Add(const LogEntry& entry) {
  const uint64_t word = static_cast<uint64_t>(entry.offset) |
                        static_cast<uint64_t>(GroupCode(entry.group) | MarkCode(entry.mark) << 2) << 40;
  Packed e;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(e.b, &word, kEntrySize);
  } else {
    for (size_t b = 0; b < kEntrySize; ++b) e.b[b] = static_cast<uint8_t>(word >> (8 * b));
  }
  entries_.push_back(e);
}

char LogIndex::GroupAt(size_t i) const { return kGroups[entries_[i].b[5] & 3]; }

void LogIndex::SetGroup(size_t i, char group) {
  uint8_t& b = entries_[i].b[5];
  b = static_cast<uint8_t>((b & ~3) | GroupCode(group));
}

void LogIndex::SetMark(size_t i, char mark) {
  uint8_t& b = entries_[i].b[5];
  b = static_cast<uint8_t>((b & 3) | MarkCode(mark) << 2);
}

LogEntry LogClassifier::Classify(int64_t offset, std::string_view line) {
  const char kind = line.empty() ? 0 : line[0];
  if (kind != '*' && kind != '+' && kind != ':' && kind != '#' && kind != '=') {
    LogEntry entry{offset, group_, mark_};  // the common case: a line that changes nothing
    mark_ = ' ';
    return entry;
  }
  const std::string_view msg = line.size() > kMessageAt ? line.substr(kMessageAt) : std::string_view();
  auto start = [&](char group) {
    group_ = group;
    mark_ = 'S';
  };
  switch (kind) {
    case '*':
      if (Begins(msg, "End of WaZOO")) {
        group_ = 'N';
        mark_ = ' ';
      } else if (Begins(msg, "Processing") || group_ != 'N') {
        start('N');
      }
      break;
    case '+':
      if (Begins(msg, "Begin, ") || Begins(msg, "End (") || Begins(msg, "end, ")) {
        if (group_ != 'R') start('R');
      } else if (EndsWith(line, "calling")) {
        start('U');
      } else if (Begins(msg, "CPS:")) {
        mark_ = 'X';
      } else if (Begins(msg, "Received-")) {
        mark_ = '<';
      } else if (Begins(msg, "Sent-")) {
        mark_ = '>';
      }
      break;
    case ':':
      if (Begins(msg, "End (")) {
        if (group_ != 'R') start('R');
      } else if (Begins(msg, "Throughput =")) {
        mark_ = 'X';
      } else if (!Begins(msg, "Exit after rec")) {
        if (Begins(msg, "Calling") || (Begins(msg, "Dialing") && group_ != 'N')) start('N');
      } else if (group_ != 'R') {
        start('R');
      }
      [[fallthrough]];  // a ':' line is also read as a '#' line
    case '#':
      if (Begins(msg, "Ring") || (Begins(msg, "Connect") && group_ != 'U' && group_ != 'N')) start(0);
      break;
    case '=':
      if (Begins(msg, "DL-")) mark_ = '>';
      else if (Begins(msg, "UL-")) mark_ = '<';
      break;
    default:
      break;
  }
  LogEntry entry{offset, group_, mark_};
  if (kind == '*' && Begins(msg, "Connect:")) {
    start('R');
  } else {
    mark_ = ' ';
  }
  return entry;
}

void SettleGroups(LogIndex& index) {
  char following = 'R';
  for (size_t i = index.size(); i-- > 0;) {
    const char group = index.GroupAt(i);
    if (group == 0) {
      index.SetGroup(i, following);
      if (i + 1 < index.size()) index.SetMark(i + 1, ' ');
    } else {
      following = group;
    }
  }
}

LogCompileResult CompileLog(int64_t start, LogCompileHooks& hooks, LogIndex* index) {
  LogClassifier classifier;
  std::string buffer(hooks.block_size != 0 ? hooks.block_size : kBlock, '\0');
  std::string head;         // the first characters of a line that spans blocks
  bool in_line = false;     // a line began in an earlier block
  int64_t line_offset = 0;  // where it began
  int64_t pos = start;      // file offset of buffer[0]
  auto finish_line = [&](std::string_view text) {
    if (line_offset >= kLogOffsetLimit) return false;
    index->Add(classifier.Classify(line_offset, text.substr(0, kLogLineMax)));
    return true;
  };
  try {
    for (;;) {
      if (hooks.abort && hooks.abort()) return LogCompileResult::kAborted;
      const long got = hooks.read(buffer.data(), buffer.size());
      if (got < 0) return LogCompileResult::kReadError;
      if (got == 0) break;
      const char* p = buffer.data();
      const char* end = p + got;
      while (p < end) {
        if (!in_line) {
          if (*p == '\r' || *p == '\n') {  // an empty line (or the LF of a CR LF)
            ++p;
            continue;
          }
          line_offset = pos + (p - buffer.data());
        }
        const char* stop = FindLineEnd(p, end);
        if (stop == end) {  // the line goes on in the next block
          if (!in_line) head.clear();
          if (head.size() < kLogLineMax)
            head.append(p, std::min<size_t>(stop - p, kLogLineMax - head.size()));
          in_line = true;
          p = stop;
          break;
        }
        bool ok;
        if (in_line) {
          if (head.size() < kLogLineMax)
            head.append(p, std::min<size_t>(stop - p, kLogLineMax - head.size()));
          ok = finish_line(head);
          in_line = false;
        } else {
          ok = finish_line(std::string_view(p, stop - p));
        }
        if (!ok) return LogCompileResult::kTooBig;
        p = stop + 1;
      }
      pos += got;
      if (hooks.progress) hooks.progress(pos - start);
    }
    if (in_line && !finish_line(head)) return LogCompileResult::kTooBig;
  } catch (const std::bad_alloc&) {
    index->Clear();
    return LogCompileResult::kNoMemory;
  }
  SettleGroups(*index);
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
