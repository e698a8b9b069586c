// The log's line index: how lines are grouped and marked, including the
// backward pass, and how a compile copes with what real logs hold.
#include "logview/log_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/log_fixture.h"

namespace ktal {
namespace {

using fixtures::LogLine;

// Each line from L carries the same timestamp and name (the layout "+ 14 Mar 09:30:15 VORN ", as
// in long_line below), so only the kind character and the message differ between test lines.
std::string L(char kind, const std::string& message) {
  return LogLine(kind, 14, 3, 9, 30, 15, "VORN", message);
}

// Compiles `text` from `start` with reads of at most `chunk` bytes.
LogCompileResult Compile(const std::string& text, LogIndex* index, size_t chunk = 1 << 20,
                         int64_t start = 0) {
  // The read hook serves the text from `start`, the same offset passed to CompileLog; with start
  // 10, the first read copies from byte 10.
  size_t pos = static_cast<size_t>(start);
  LogCompileHooks hooks;
  hooks.read = [&](char* buffer, size_t size) -> long {
    // Each read is capped by the caller's buffer, by `chunk` and by what is left; once every byte
    // has been served it returns 0.
    size_t n = std::min({size, chunk, text.size() - pos});
    std::copy_n(text.data() + pos, n, buffer);
    pos += n;
    return static_cast<long>(n);
  };
  // Passing `start` makes the recorded offsets file offsets, not offsets into the first read, as
  // AStartInsideALineIndexesThePartialLine checks.
  return CompileLog(start, hooks, index);
}

// "G:M" of every entry: group letter (0 shown as '?') and mark.
std::string GroupsAndMarks(const LogIndex& index) {
  // Two characters per entry, space-separated; marks are often spaces, so "US U  U " is the
  // entries U+S, U+space, U+space and trailing spaces matter.
  std::string out;
  for (size_t i = 0; i < index.size(); ++i) {
    LogEntry e = index.At(i);
    if (!out.empty()) out += ' ';
    out += e.group ? e.group : '?';
    out += e.mark;
  }
  return out;
}

// `expected` is compared with GroupsAndMarks output for the joined lines.
struct ClassCase {
  const char* name;
  std::vector<std::string> lines;
  const char* expected;  // group and mark of every line
};

// Groups seen here are U, N and R; marks are S at a start, '<' and '>' for transfers (Received/UL
// and Sent/DL), X for a summary or end, space otherwise. The last two cases rely on the backward
// pass giving lines without a group the group that follows.
const ClassCase kClassCases[] = {
    {"ring, connect and a caller end as one user session started at the ring",
     {L('#', "Ring"), L('#', "Connect 2400"), L('+', "Joe Bloggs calling")}, "US U  U "},
    {"a ':' Ring starts an unknown session, settled by what follows",
     {L(':', "Ring"), L('+', "Anna Berg calling")}, "US U "},
    {"Connect inside a mail session changes nothing",
     {L(':', "Calling 1:234/5"), L(':', "Connect 9600")}, "NS N "},
    {"Dialing starts a mail session only outside one",
     {L(':', "Dialing 1:234/5"), L(':', "Dialing 1:234/5")}, "NS N "},
    {"mail session with transfers and its end",
     {L('*', "Processing node 1:234/5"), L('+', "Received-Z 00660065.PKT"), L('+', "Sent-Z A.PKT"),
      L(':', "Throughput = 1800 cps"), L('*', "End of WaZOO session"), L('*', "Something else")},
     "NS N< N> NX N  N "},
    {"a '*' line outside a mail session starts one", {L('+', "Begin, Vorn"), L('*', "Hello")},
     "RS NS"},
    {"host run begins and ends; the start mark only when the group changes",
     {L('+', "Begin, Vorn v2"), L('+', "end, all done"), L(':', "End (exit 0)")}, "RS R  R "},
    {"Exit after rec starts a run", {L('+', "Joe calling"), L(':', "Exit after receiving mail")},
     "US RS"},
    {"downloads, uploads and the transfer summary of a caller",
     {L('+', "Lee calling"), L('=', "DL-Z A.ZIP"), L('=', "UL-Z B.ZIP"), L('+', "CPS: 200 (1 bytes)")},
     "US U> U< UX"},
    {"'*' Connect: makes the next line start a run",
     {L('*', "Processing"), L('*', "Connect: 2400"), L(' ', "plain")}, "NS N  RS"},
    {"letter case of the words matters", {L('+', "Lee CALLING"), L('#', "ring")}, "R  R "},
    {"lines before any session take the run group of the end", {L(' ', "a"), L(' ', "b")}, "R  R "},
    {"a short line has no message; an unknown line takes the next group and its mark", {"+ 14 Mar 09:30\r\n", L('+', "x calling")}, "U  U "},
};

// Each case's lines are joined into one text and compiled in a single read of the default 1 MB
// chunk.
TEST(LogClassify, Table) {
  for (const ClassCase& c : kClassCases) {
    std::string text;
    for (const std::string& line : c.lines) text += line;
    LogIndex index;
    ASSERT_EQ(Compile(text, &index), LogCompileResult::kOk) << c.name;
    EXPECT_EQ(GroupsAndMarks(index), c.expected) << c.name;
  }
}

// Six bytes per entry must still hold offsets beyond 32 bits: far is 8,589,934,592 + 12,345 =
// 8,589,946,937, and kLogOffsetLimit - 1 is the largest offset tried; SetMark and SetGroup must
// change only their own field.
TEST(LogIndex, EntriesAreSixBytesAndHoldLargeOffsets) {
  LogIndex index;
  const int64_t far = (int64_t{1} << 33) + 12345;  // past 4 GB
  index.Add({far, 'N', '<'});
  index.Add({0, 0, ' '});
  index.Add({kLogOffsetLimit - 1, 'R', 'X'});
  EXPECT_EQ(index.size(), 3u);
  EXPECT_EQ(index.At(0).offset, far);
  EXPECT_EQ(index.At(0).group, 'N');
  EXPECT_EQ(index.At(0).mark, '<');
  EXPECT_EQ(index.At(1).group, 0);
  EXPECT_EQ(index.At(2).offset, kLogOffsetLimit - 1);
  index.SetMark(0, 'S');
  index.SetGroup(1, 'U');
  EXPECT_EQ(index.At(0).mark, 'S');
  EXPECT_EQ(index.At(0).group, 'N');
  EXPECT_EQ(index.At(1).group, 'U');
  EXPECT_EQ(LogIndex::kEntrySize, 6u);
}

// L lines end in CR LF, so "\r\n\n" adds two empty lines; they get no entry, and the second
// entry's offset is the first line's size plus those 3 bytes. Reads of 7 bytes make lines span
// reads.
TEST(LogCompile, OffsetsOfLinesAndEmptyLinesSkipped) {
  const std::string text = L('+', "a calling") + "\r\n\n" + L('=', "DL-Z X");
  LogIndex index;
  ASSERT_EQ(Compile(text, &index, 7), LogCompileResult::kOk);  // small reads: lines span them
  ASSERT_EQ(index.size(), 2u);
  EXPECT_EQ(index.At(0).offset, 0);
  EXPECT_EQ(index.At(1).offset, static_cast<int64_t>(L('+', "a calling").size() + 3));
  EXPECT_EQ(GroupsAndMarks(index), "US U>");
}

// Line ends may be CR, LF or CR LF, and any other byte is text: the junk case splits at its CR and
// LF into three lines, and "only line ends" yields no entry. Each case runs with 3-byte and 1 MB
// reads, so counts must not depend on read size.
TEST(LogCompile, WhatRealLogsHold) {
  struct Case {
    const char* name;
    std::string text;
    size_t lines;
  };
  // Its "calling" sits after 10,000 x's, far past the first 132 characters.
  const std::string long_line = "+ 14 Mar 09:30:15 VORN " + std::string(10'000, 'x') + " calling";
  const Case cases[] = {
      {"no final newline", L(' ', "a") + "+ 14 Mar 09:30:15 VORN b calling", 2},
      {"CR-only line ends", "a\rb\rc\r", 3},
      {"LF-only line ends", "a\nb\n", 2},
      {"NUL bytes are text", std::string("a\0b\r\nc", 6), 2},
      {"binary junk", std::string("\xff\xfe\x01\x02\r\x80\n\x00", 8), 3},
      {"a line of 10,000 characters is one line", long_line + "\r\n" + L(' ', "z"), 2},
      {"nothing at all", "", 0},
      {"only line ends", "\r\n\r\n\n\r", 0},
  };
  for (const Case& c : cases) {
    for (size_t chunk : {size_t{3}, size_t{1} << 20}) {
      LogIndex index;
      ASSERT_EQ(Compile(c.text, &index, chunk), LogCompileResult::kOk) << c.name;
      EXPECT_EQ(index.size(), c.lines) << c.name << ", reads of " << chunk;
    }
  }
  // The rules look at the line's first 132 characters only: a long line
  // that ends in "calling" does not start a user session.
  LogIndex index;
  // Its one entry is a run line with no start mark, like lines before any session.
  Compile(long_line, &index);
  EXPECT_EQ(GroupsAndMarks(index), "R ");
}

// Offset 10 falls inside the first line; its remainder is indexed at offset 10, then the second
// line follows, two entries in all.
TEST(LogCompile, AStartInsideALineIndexesThePartialLine) {
  const std::string text = L('+', "Joe calling") + L('=', "DL-Z A");
  LogIndex index;
  ASSERT_EQ(Compile(text, &index, 1 << 20, 10), LogCompileResult::kOk);
  ASSERT_EQ(index.size(), 2u);
  EXPECT_EQ(index.At(0).offset, 10);
}

// The 10,000-byte text reserves 250 entries but yields 5,000, so Add must grow the index past any
// Reserve.
TEST(LogCompile, ShortLinesGrowTheIndexPastTheEstimate) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "a\n";  // 2 bytes a line, 20 times the estimate
  LogIndex index;
  index.Reserve(text.size() / 40);
  ASSERT_EQ(Compile(text, &index), LogCompileResult::kOk);
  EXPECT_EQ(index.size(), 5000u);
}

// With abort returning true the result is kAborted even though read still fails, so the abort hook
// is honoured before the failing read is reported.
TEST(LogCompile, EscapeAndReadErrorsEndIt) {
  LogIndex index;
  LogCompileHooks hooks;
  hooks.read = [](char*, size_t) -> long { return -1; };
  EXPECT_EQ(CompileLog(0, hooks, &index), LogCompileResult::kReadError);
  hooks.abort = [] { return true; };
  EXPECT_EQ(CompileLog(0, hooks, &index), LogCompileResult::kAborted);
}

// Reads are capped at 4,096 bytes; only the last progress value is checked, and it must equal the
// full text size.
TEST(LogCompile, ProgressReportsEveryByteRead) {
  const std::string text = fixtures::HostLogText(10'000);
  std::vector<int64_t> seen;
  size_t pos = 0;
  LogCompileHooks hooks;
  hooks.read = [&](char* buffer, size_t size) -> long {
    size_t n = std::min<size_t>({size, 4096, text.size() - pos});
    std::copy_n(text.data() + pos, n, buffer);
    pos += n;
    return static_cast<long>(n);
  };
  hooks.progress = [&](int64_t done) { seen.push_back(done); };
  LogIndex index;
  ASSERT_EQ(CompileLog(0, hooks, &index), LogCompileResult::kOk);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), static_cast<int64_t>(text.size()));
}

// FNV-1a over the offset, group and mark of every entry.
uint64_t Digest(const LogIndex& index) {
  uint64_t h = 14695981039346656037ull;
  auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
  for (size_t i = 0; i < index.size(); ++i) {
    const LogEntry e = index.At(i);
    mix(static_cast<uint64_t>(e.offset));
    mix(static_cast<unsigned char>(e.group));
    mix(static_cast<unsigned char>(e.mark));
  }
  return h;
}

// Deterministic lines that stress the rules: every class character, every
// word the rules look for (in and out of place), short and empty lines,
// lines past 132 characters, CR, LF and CR LF ends, NUL and high bytes.
std::string RuleMix(size_t lines, uint32_t seed) {
  static const char* const kWords[] = {
      "End of WaZOO", "Processing", "Connect:", "Begin, ", "End (", "end, ", "CPS:", "Received-",
      "Sent-", "Throughput =", "Exit after rec", "Calling", "Dialing", "Ring", "Connect", "DL-",
      "UL-", "calling", "x", ""};
  // sizeof - 1 leaves out the terminating NUL, so ' ' and '?' are the last kinds drawn.
  static const char kKinds[] = "*+:#= ?";
  static const char* const kEnds[] = {"\r\n", "\n", "\r", "\r\n\r\n", "\n\n"};
  uint32_t state = seed;
  // A linear congruential generator using the bits above the lowest 8; the same seed always gives
  // the same text, which the stored digests need.
  auto next = [&state](uint32_t range) {
    state = state * 1103515245u + 12345u;
    return (state >> 8) % range;
  };
  std::string text;
  for (size_t i = 0; i < lines; ++i) {
    std::string line(1, kKinds[next(sizeof kKinds - 1)]);
    const uint32_t shape = next(16);
    // One line in 16 is a kind character plus 0 to 29 spaces, with no message.
    if (shape == 0) {
      line += std::string(next(30), ' ');  // no message, or part of one
    } else {
      line += " 14 Mar 09:30:15 VORN ";
      // Shape 1 cuts 1 to 3 characters off the header, so the word starts before the usual message
      // column.
      if (shape == 1) line.resize(line.size() - 1 - next(3));  // the message in the wrong place
      line += kWords[next(std::size(kWords))];
      // A run of up to 199 'a', NUL or 0xFF bytes pushes lines past 132 characters and puts NULs
      // and high bytes inside them.
      if (next(4) == 0) line += std::string(next(200), static_cast<char>("a\0\xff"[next(3)]));
      if (next(3) == 0) line += " calling";
    }
    text += line;
    // The doubled ends make empty lines, which get no entry.
    text += kEnds[next(std::size(kEnds))];
  }
  return text;
}

// Every case must give its stored digest at 1 MB, 4,093-byte and 61-byte reads and when read in
// place; a change to the rules or offsets changes the digests.
TEST(LogCompile, IndexOfKnownLogsIsUnchanged) {
  struct Case {
    const char* name;
    std::string text;
    int64_t start;
    uint64_t digest;
  };
  // 3 << 20 is 3,145,728 bytes, the 3 MB of the case name.
  const std::string host_log = fixtures::HostLogText(3 << 20, 7);
  const Case cases[] = {
      {"a generated host log of 3 MB", host_log, 0, 10018146132689723435ull},
      {"the same from inside a line", host_log, 1'000'005, 3212100211153834105ull},
      {"a mix of every rule's words, odd line ends and junk", RuleMix(60'000, 5), 0, 711747594764407444ull},
  };
  for (const Case& c : cases) {
    for (size_t chunk : {size_t{1} << 20, size_t{4093}, size_t{61}}) {
      LogIndex index;
      ASSERT_EQ(Compile(c.text, &index, chunk, c.start), LogCompileResult::kOk) << c.name;
      EXPECT_EQ(Digest(index), c.digest) << c.name << ", reads of " << chunk << ", " << index.size() << " lines";
    }
    // In place, as from a mapped log: in pieces of a megabyte.
    LogCompileHooks hooks;
    // The pieces cover the text from c.start on, and CompileLog still gets c.start, so offsets
    // match those of the buffered reads.
    hooks.next_piece = PiecesOf(std::string_view(c.text).substr(static_cast<size_t>(c.start)));
    LogIndex index;
    ASSERT_EQ(CompileLog(c.start, hooks, &index), LogCompileResult::kOk) << c.name;
    EXPECT_EQ(Digest(index), c.digest) << c.name << ", in place";
  }
}

// ShownPart stops at the line end and keeps at most 80 characters; "aaB" with "AB" checks that a
// partial match at the first 'a' restarts at the next one.
TEST(LogText, ShownPartAndSearch) {
  EXPECT_EQ(ShownPart("abc\r\ndef"), "abc");
  EXPECT_EQ(ShownPart(std::string(100, 'x')).size(), 80u);
  EXPECT_TRUE(ContainsNoCase("Joe Bloggs calling", "BLOGGS"));
  EXPECT_TRUE(ContainsNoCase("anything", ""));
  EXPECT_FALSE(ContainsNoCase("Joe", "Joey"));
  EXPECT_TRUE(ContainsNoCase("aaB", "AB")) << "after a false start";
  EXPECT_TRUE(ContainsNoCase("abc", "C")) << "at the very end";
  EXPECT_TRUE(ContainsNoCase("x-Ray", "-RAY")) << "from a character that is no letter";
  EXPECT_FALSE(ContainsNoCase("abc", "BD"));
}

// In "+ 14 Mar 09:30:15 VORN " position 1 is a space, 11 and 14 are the time's colons and 22 the
// space before the message, so a line longer than 23 characters has at least one message
// character.
TEST(LogFixture, EveryLineKeepsTheHostLayout) {
  const std::string text = fixtures::HostLogText(50'000, 3);
  size_t start = 0, lines = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    const std::string line = text.substr(start, end - start);
    ASSERT_GT(line.size(), 23u) << line;
    EXPECT_EQ(line[1], ' ') << line;
    EXPECT_EQ(line.substr(11, 1) + line.substr(14, 1), "::") << line;
    EXPECT_EQ(line[22], ' ') << line;
    start = end + 2;
    ++lines;
  }
  // 50,000 bytes must come out as more than 500 lines, one per CR LF.
  EXPECT_GT(lines, 500u);
}

}  // namespace
}  // namespace ktal
