// The text of a distributed nodelist (FidoNet FTS-5000) as a whole: the CRC
// its first line states, the date and day number it gives, and NODEDIFF files
// that turn last week's list into this week's.
//
// A list's first line reads, for example,
//   ;A FidoNet Nodelist for Friday, December 27, 1996 -- Day number 362 : 21696
// where 21696 is the CRC-16/XMODEM (polynomial 0x1021, initial value 0) of
// every line after the first, each with its CR LF, up to the ^Z that ends the
// file. A list whose first line has no ": nnnnn" at its end states no CRC.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace ktal {

// CRC-16/XMODEM of `bytes`, continuing from `crc`.
uint16_t Crc16Xmodem(std::string_view bytes, uint16_t crc = 0);

// The first line of a text, without its line end.
std::string_view FirstLine(std::string_view text);

struct NlListCrc {
  bool stated = false;    // the first line ends in ": nnnnn"
  uint16_t expected = 0;  // the number stated there
  uint16_t computed = 0;  // the CRC of the lines after the first line
  bool ok() const { return !stated || expected == computed; }
};
// The CRC the list states and the one its lines give. Lines are taken with
// CR LF ends whatever their ends in the file (a list moved through a tool
// that made them LF still checks); a last line without any end is taken as
// it is, so a list cut in the middle of a line does not check.
NlListCrc CheckListCrc(std::string_view text);

// The date in a list's first line ("for Friday, December 27, 1996") as
// year * 10000 + month * 100 + day, or 0 when it gives none.
int32_t ListDate(std::string_view first_line);
// The day number in a list's first line ("Day number 362"), or -1.
int ListDayNumber(std::string_view first_line);

// Applies a NODEDIFF to the list it was made from. The diff's first line is
// the first line of that list (so a diff for another week is refused); then
// come commands, one a line: "Ann" adds the nn lines that follow it, "Cnn"
// copies the next nn lines of the old list, "Dnn" skips them. Old lines are
// read up to a ^Z, with CR LF or LF ends. The result has CR LF line ends and
// ends with a ^Z, as lists are distributed; its CRC is for the caller to
// check (CheckListCrc). false with *why when the diff is not for this list, a
// command is not one of these or runs past the end of the old list or of the
// diff.
bool ApplyNodeDiff(std::string_view old_list, std::string_view diff, std::string* result,
                   std::string* why);

}  // namespace ktal
