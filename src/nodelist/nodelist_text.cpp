/*
 * Splits a distributed nodelist into lines and reads what its first line states: the CRC-16/XMODEM
 * of the lines after it, the date and the day number. It also rebuilds a list from last week's
 * list and a NODEDIFF. Every routine first cuts the text at its first ^Z. It then reads lines
 * through LineReader, which accepts CR LF or LF ends and still returns a last line that has no
 * end. CheckListCrc puts CR LF back on each ended line before hashing, and ApplyNodeDiff writes CR
 * LF ends and a closing ^Z, so a rebuilt list can be checked the same way.
 */
#include "nodelist/nodelist_text.h"

#include <array>

#include "base/ascii.h"
#include "base/util_text.h"

namespace ktal {

namespace {

// Bytes after the first of these are ignored by every reader in this file.
constexpr char kEndOfText = '\x1a';

// The text up to its ^Z.
std::string_view UpToEndOfText(std::string_view text) {
  // A text with no ^Z is taken whole.
  const size_t eof = text.find(kEndOfText);
  return eof == std::string_view::npos ? text : text.substr(0, eof);
}

// Reads lines one at a time: the line without its end, and whether it had an
// end (a CR LF or LF).
class LineReader {
 public:
  explicit LineReader(std::string_view text) : rest_(text) {}
  // Returns false only once nothing is left, so a text that ends with a line end gives no extra
  // empty line. "A\r\nB\r\n" gives "A" and "B", both ended; "A\r\nB" gives "B" with ended false.
  bool Next(std::string_view* line, bool* ended = nullptr) {
    if (rest_.empty()) return false;
    const size_t lf = rest_.find('\n');
    *line = rest_.substr(0, lf);
    // With no LF left, the whole rest is the last line and the reader is then empty.
    rest_ = lf == std::string_view::npos ? std::string_view() : rest_.substr(lf + 1);
    if (ended) *ended = lf != std::string_view::npos;
    // A CR is stripped only from a line that had an LF after it, so a CR at the very end of an
    // unended line stays part of that line.
    if (lf != std::string_view::npos && !line->empty() && line->back() == '\r') {
      line->remove_suffix(1);
    }
    return true;
  }
  std::string_view rest() const { return rest_; }

 private:
  // The unread part of the text, advanced past each line and its LF.
  std::string_view rest_;
};

// Entry i is the CRC of the byte i, shifted into the high byte and worked bit by bit, most
// significant bit first, with polynomial 0x1021. Crc16Xmodem can then take a whole byte per step.
std::array<uint16_t, 256> MakeCrcTable() {
  std::array<uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    uint16_t crc = static_cast<uint16_t>(i << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    table[i] = crc;
  }
  return table;
}

// A run of decimal digits that is the whole of `s` and at most `limit`; -1
// otherwise.
long WholeNumber(std::string_view s, long limit) {
  // More than nine digits is refused before conversion, so the value fits a long. With limit 366,
  // "0366" gives 366, while "367", "" and "3a" give -1.
  if (s.empty() || s.size() > 9 || !AllDigits(s)) return -1;
  const long value = LeadingNumber(s);
  return value <= limit ? value : -1;
}

}  // namespace

// The byte is XORed with the CRC's high byte to pick a table entry, and the low byte moves up.
// Passing an earlier result as `crc` continues over several calls, as CheckListCrc does line by
// line.
uint16_t Crc16Xmodem(std::string_view bytes, uint16_t crc) {
  // Built on the first call and kept for every later one.
  static const std::array<uint16_t, 256> table = MakeCrcTable();
  for (const char c : bytes) {
    crc = static_cast<uint16_t>((crc << 8) ^ table[((crc >> 8) ^ static_cast<uint8_t>(c)) & 0xFF]);
  }
  return crc;
}

// Empty when the text is empty or begins with ^Z.
std::string_view FirstLine(std::string_view text) {
  std::string_view line;
  LineReader(UpToEndOfText(text)).Next(&line);
  return line;
}

// A CRC counts as stated only when the first line begins with ';' and at most five digits, no more
// than 65535, follow its last colon. Otherwise stated stays false and ok() holds. For "... Day
// number 362 : 21696", expected is 21696.
NlListCrc CheckListCrc(std::string_view text) {
  NlListCrc result;
  LineReader lines(UpToEndOfText(text));
  std::string_view first;
  if (!lines.Next(&first) || first.empty() || first.front() != ';') return result;
  // The last colon is taken, so colons earlier on the line do not matter.
  const size_t colon = first.rfind(':');
  if (colon == std::string_view::npos) return result;
  const std::string_view digits = TrimBlanks(first.substr(colon + 1));
  const long stated = digits.size() <= 5 ? WholeNumber(digits, 65535) : -1;
  if (stated < 0) return result;
  result.stated = true;
  result.expected = static_cast<uint16_t>(stated);

  uint16_t crc = 0;
  std::string_view line;
  bool ended = false;
  // Each line is hashed without its end and followed by CR LF only if it had one. An LF-only file
  // therefore checks the same as a CR LF file, while an unended last line adds no CR LF.
  while (lines.Next(&line, &ended)) {
    crc = Crc16Xmodem(line, crc);
    if (ended) crc = Crc16Xmodem("\r\n", crc);
  }
  result.computed = crc;
  return result;
}

// Months are tried in calendar order, and only the first place a month's name appears is examined.
// The first month followed by "d, yyyy", with d from 1 to 31 and a four-digit year from 1980 on,
// wins. "December 27, 1996" gives 1996*10000 + 12*100 + 27 = 19961227.
int32_t ListDate(std::string_view first_line) {
  static constexpr std::array<std::string_view, 12> kMonths = {
      "January", "February", "March",     "April",   "May",      "June",
      "July",    "August",   "September", "October", "November", "December"};
  for (size_t m = 0; m < kMonths.size(); ++m) {
    const int at = FindNoCase(first_line, kMonths[m]);
    if (at < 0) continue;
    // "December 27, 1996"
    std::string_view rest = first_line.substr(static_cast<size_t>(at) + kMonths[m].size());
    rest = TrimBlanks(rest);
    const size_t comma = rest.find(',');
    if (comma == std::string_view::npos) continue;
    const long day = WholeNumber(TrimBlanks(rest.substr(0, comma)), 31);
    rest = TrimBlanks(rest.substr(comma + 1));
    size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    const long year = digits == 4 ? WholeNumber(rest.substr(0, 4), 9999) : -1;
    if (day < 1 || year < 1980) continue;
    return static_cast<int32_t>(year * 10000 + static_cast<long>(m + 1) * 100 + day);
  }
  return 0;
}

// 10 is the length of "Day number". "Day number 362 : 21696" gives 362, while "Day number 0" or no
// digits at all gives -1.
int ListDayNumber(std::string_view first_line) {
  const int at = FindNoCase(first_line, "Day number");
  if (at < 0) return -1;
  std::string_view rest = TrimBlanks(first_line.substr(static_cast<size_t>(at) + 10));
  size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  const long day = WholeNumber(rest.substr(0, digits), 366);
  return day >= 1 ? static_cast<int>(day) : -1;
}

// The old list's reader starts at its own first line, which is not skipped, so the diff's commands
// must account for that line too. Only the diff's first line is consumed before the commands.
bool ApplyNodeDiff(std::string_view old_list, std::string_view diff, std::string* result,
                   std::string* why) {
  result->clear();
  LineReader old_lines(UpToEndOfText(old_list));
  LineReader diff_lines(UpToEndOfText(diff));
  std::string_view diff_first;
  if (!diff_lines.Next(&diff_first)) {
    *why = "the diff is empty";
    return false;
  }
  // FirstLine cuts the old list at its ^Z itself, so both sides compare without line ends.
  if (diff_first != FirstLine(old_list)) {
    *why = "the diff is for the list \"" + std::string(diff_first) + "\", not for \"" +
           std::string(FirstLine(old_list)) + "\"";
    return false;
  }
  // Only a capacity hint: the result may still grow past it.
  result->reserve(old_list.size() + diff.size());
  int64_t diff_line_number = 1;
  std::string_view command;
  while (diff_lines.Next(&command)) {
    ++diff_line_number;
    const std::string where = "diff line " + std::to_string(diff_line_number);
    // Blank lines between commands are skipped but still counted.
    if (command.empty()) continue;
    const char verb = command.front();
    // Everything after the letter must be digits. "C12" copies 12 lines, while "C 12" and a bare
    // "C" are refused. A count of 0 is accepted and does nothing.
    const long count = WholeNumber(command.substr(1), 999999999);
    if ((verb != 'A' && verb != 'C' && verb != 'D') || count < 0) {
      *why = where + ": \"" + std::string(command.substr(0, 40)) + "\" is no diff command";
      return false;
    }
    // A takes its lines from the diff; C and D take theirs from the old list, and D reads its
    // lines only to drop them.
    for (long i = 0; i < count; ++i) {
      std::string_view line;
      if (verb == 'A') {
        if (!diff_lines.Next(&line)) {
          *why = where + ": the diff ends inside the lines to add";
          return false;
        }
        ++diff_line_number;
      } else if (!old_lines.Next(&line)) {
        *why = where + ": the old list ends before the lines to " +
               (verb == 'C' ? "copy" : "delete");
        return false;
      }
      if (verb == 'D') continue;
      // Every output line gets CR LF, whatever its end was in the input.
      result->append(line);
      result->append("\r\n");
    }
  }
  // Old lines left after the last command are not copied; the result ends here.
  result->push_back(kEndOfText);
  return true;
}

}  // namespace ktal
