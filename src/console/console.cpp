// Console output: every character, local and remote, goes through ConPutc.
//
// On Linux the four output drivers share the local terminal. DOS+ANSI and
// FOSSIL hand the console stream to it as it is (it understands the same ANSI
// sequences). IBMvRAM and IBM_BIOS wrote to PC video hardware; for them the
// local terminal gets equivalent ANSI positioning, colour and clearing
// sequences of its own. The remote stream never carries those: it is exactly
// the stream of the driver in use.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "console/console.h"
#include "base/ascii.h"

namespace ktal {
namespace {

constexpr uint8_t kBel = 0x07, kBs = 0x08, kTab = 0x09, kLf = 0x0A, kCr = 0x0D, kEsc = 0x1B;
constexpr int kLastRow = 23;  // tracked rows 0..23
constexpr int kLastCol = 80;  // tracked columns 0..80

// Default translation table for the ASCII symbol set (0 = sent unchanged).
constexpr uint8_t kDefaultXlt[256] = {
    0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x00, 0x00, 0x00, 0x00, 0x7E, 0x00, 0x00, 0x7E, 0x7E,
    0x3E, 0x3C, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 2_
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 3_
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 4_
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 5_
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 6_
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x7E,
    0x43, 0x75, 0x65, 0x61, 0x61, 0x61, 0x61, 0x63, 0x65, 0x65, 0x65, 0x69, 0x69, 0x69, 0x41, 0x41,
    0x45, 0x7E, 0x41, 0x6F, 0x6F, 0x6F, 0x75, 0x75, 0x79, 0x6F, 0x75, 0x63, 0x4C, 0x7E, 0x7E, 0x7E,
    0x61, 0x69, 0x6F, 0x75, 0x6E, 0x4E, 0x7E, 0x7E, 0x3F, 0x7E, 0x7E, 0x7E, 0x7E, 0x69, 0x22, 0x22,
    0x78, 0x2A, 0x23, 0x7C, 0x7C, 0x7C, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x2E,
    0x60, 0x2D, 0x2D, 0x7C, 0x2D, 0x2B, 0x7C, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40,
    0x2D, 0x40, 0x2D, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x27, 0x2E, 0x40, 0x40, 0x40, 0x40, 0x40,
    0x61, 0x62, 0x47, 0x70, 0x53, 0x73, 0x6D, 0x67, 0x46, 0x54, 0x4F, 0x64, 0x7E, 0x70, 0x65, 0x7E,
    0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x2E, 0x2E, 0x7E, 0x7E, 0x7E, 0x6F, 0x7E,
};

// PC colour order to ANSI colour order (red and blue trade places).
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int Driver(const Console& con) { return con.mode & kDriverMask; }
bool AnsiDriver(const Console& con) {
  return Driver(con) == kDrvDosAnsi || Driver(con) == kDrvFossil;
}

// The select-graphic-rendition sequence of ConColor.
std::string SgrSequence(int fg, int bg) {
  char buf[32];
  int n = std::snprintf(buf, sizeof buf, "\033[0;%d;%d", 30 + kPcToAnsi[fg % 8],
                        40 + kPcToAnsi[bg % 8]);
  std::string s(buf, n);
  if (fg & 8) s += ";1";
  if (fg & 16) s += ";5";
  s += 'm';
  return s;
}

// --- the local terminal standing in for PC video (IBMvRAM, IBM_BIOS)

void LocalWrite(Console& con, std::string_view bytes) {
  con.term->Write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void ForgetLocalState(Console& con) { con.term_row = con.term_col = con.term_attr = -1; }

void LocalCursorTo(Console& con, int row, int col) {
  if (con.term_row == row && con.term_col == col) return;
  char buf[24];
  int n = std::snprintf(buf, sizeof buf, "\033[%d;%dH", row + 1, col + 1);
  LocalWrite(con, std::string_view(buf, n));
  con.term_row = row;
  con.term_col = col;
}

void LocalColour(Console& con) {
  if (con.term_attr == con.attr) return;
  int fg = con.attr & 0x0F;
  if (con.attr & 0x80) fg |= 16;
  LocalWrite(con, SgrSequence(fg, (con.attr >> 4) & 7));
  con.term_attr = con.attr;
}

// IBMvRAM: the character is stored in the cell of the tracked cursor.
void VramStore(Console& con, uint8_t c) {
  if (c == kBel) {
    LocalWrite(con, "\a");
    return;
  }
  if (c >= kBs && c <= kCr) return;  // not stored
  if (c == kEsc) return;             // a terminal cannot show it as a cell
  // Column 80 lies past the row: in video memory it is the next row's first cell.
  int row = con.row, col = con.col;
  if (col >= 80) ++row, col = 0;
  LocalCursorTo(con, row, col);
  LocalColour(con);
  LocalWrite(con, std::string_view(reinterpret_cast<const char*>(&c), 1));
  if (col + 1 < 80) {
    con.term_col = col + 1;
  } else {
    con.term_row = con.term_col = -1;  // the terminal may wrap or not
  }
}

// IBM_BIOS: write with attribute, then teletype (which moves the cursor and
// acts on BEL, BS, LF and CR).
void BiosTeletype(Console& con, uint8_t c) {
  if (c == kEsc) return;
  if (c >= 0x20) LocalColour(con);
  LocalWrite(con, std::string_view(reinterpret_cast<const char*>(&c), 1));
  con.term_row = con.term_col = -1;
}

void LocalOutput(Console& con, uint8_t c) {
  switch (Driver(con)) {
    case kDrvDosAnsi:
    case kDrvFossil:
      LocalWrite(con, std::string_view(reinterpret_cast<const char*>(&c), 1));
      ForgetLocalState(con);
      break;
    case kDrvIbmBios:
      BiosTeletype(con, c);
      break;
    case kDrvIbmVram:
      VramStore(con, c);
      break;
  }
}

void CheckCarrier(Console& con) {
  if (con.watch_armed && (con.mode & kRemO) && con.port &&
      !(con.port->Status() & kPortCarrier)) {
    throw SessionEnded{kCarrierLost};
  }
}

void TrackCursor(Console& con, uint8_t c) {
  if (c == kCr) {
    con.col = 0;
  } else if (c == kLf) {
    if (con.row < kLastRow) ++con.row;
  } else if (c == kBs) {
    if (con.col > 0) --con.col;
  } else if (c == kEsc) {
    con.in_escape = !con.in_escape;
  } else if (con.in_escape) {
    if (IsAsciiLetter(c)) con.in_escape = false;
  } else if (c != kTab && c != kBel) {
    if (con.col < kLastCol) ++con.col;
  }
}

}  // namespace

void ResetTranslation(Console& con) { std::memcpy(con.xlt, kDefaultXlt, sizeof con.xlt); }

void VideoStart(Console& con) { con.colour = con.term->Interactive(); }

int MouseReset(Console& con) {
  if (con.term->Interactive()) {
    con.term->EnableMouse(true);
    con.mouse_buttons = 3;  // xterm reports left, middle and right
  } else {
    con.mouse_buttons = 0;
  }
  return con.mouse_buttons;
}

void ConPutc(Console& con, int ch) {
  auto c = static_cast<uint8_t>(ch);
  // The bytes of an escape sequence are never translated: the default table
  // turns ESC into '~', which would show every colour and cursor sequence as text.
  if (con.ascii_symbols && con.xlt[c] != 0 && c != kEsc && !con.in_escape) c = con.xlt[c];
  if (c == kLf) {
    ConPutc(con, kCr);
  } else if (c == kTab) {
    ConRepeat(con, ' ', 8 - con.col % 8);
    return;
  }
  if (con.mode & kLocO) LocalOutput(con, c);
  CheckCarrier(con);
  if ((con.mode & kRemO) && con.port) con.port->Send(c);
  TrackCursor(con, c);
  if (Driver(con) == kDrvIbmVram && (con.mode & kLocO)) LocalCursorTo(con, con.row, con.col);
}

void ConPuts(Console& con, const char* text) {
  while (*text) ConPutc(con, static_cast<unsigned char>(*text++));
}

void ConPrintf(Console& con, const char* format, ...) {
  char buffer[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);  // cut at 255 characters
  va_end(args);
  ConPuts(con, buffer);
}

void ConRepeat(Console& con, int ch, int count) {
  for (int i = 0; i < count; ++i) ConPutc(con, ch);
}

void ConColor(Console& con, int fg, int bg) {
  con.attr = static_cast<uint8_t>((fg & 0x0F) | (bg & 7) << 4 |
                                  ((fg & 16) || (bg & 8) ? 0x80 : 0));
  if (AnsiDriver(con)) ConPuts(con, SgrSequence(fg, bg).c_str());
}

void ConGoto(Console& con, int row, int col) {
  if (AnsiDriver(con)) {
    ConPrintf(con, "\033[%d;%dH", row, col);
  } else if (con.mode & kLocO) {
    LocalCursorTo(con, row - 1, col - 1);
  }
  con.row = row - 1;
  con.col = col - 1;
}

void ConClear(Console& con) {
  if (AnsiDriver(con)) {
    ConPuts(con, "\f\033[2J\033[1;1H");
  } else if (con.mode & kLocO) {
    LocalColour(con);  // the screen is cleared in the current attribute
    LocalWrite(con, "\033[2J");
  }
  ConGoto(con, 1, 1);
}

void ConClearEol(Console& con) {
  if (AnsiDriver(con)) {
    ConPuts(con, "\033[K");
  } else if (con.mode & kLocO) {
    if (Driver(con) == kDrvIbmVram) LocalCursorTo(con, con.row, con.col);
    LocalColour(con);
    LocalWrite(con, "\033[K");
  }
}

void ConFlush(Console& con) {
  con.term->Flush();
  if (con.port) con.port->Flush();
}

}  // namespace ktal
