// The console: every character the program shows, local and remote, and
// every key it reads. One Console object exists per run; start-up owns it and
// hands it to every screen. Output goes through ConPutc; input through KeyGet.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/serial_port.h"
#include "platform/terminal.h"

namespace ktal {

// ConsMode: the active output driver in bits 0-1 and the input/output flags.
enum ConsModeBits : uint8_t {
  kDriverMask = 0x03,
  kDrvIbmVram = 0,  // IBMvRAM
  kDrvIbmBios = 1,  // IBM_BIOS
  kDrvDosAnsi = 2,  // DOS+ANSI
  kDrvFossil = 3,   // FOSSIL
  kLocI = 0x04,     // local keyboard input on
  kLocO = 0x08,     // local output on
  kRemO = 0x20,     // remote output on
  kRemI = 0x40,     // remote input on
};

// The key code set every screen tests.
namespace key {
constexpr int kWordLeft = 1, kPgDn = 3, kRight = 4, kUp = 5, kWordRight = 6, kDel = 7,
              kBackspace = 8, kTab = 9, kEnter = 13, kBackTab = 15, kPgUp = 18, kLeft = 19,
              kDelToStart = 20, kIns = 22, kHome = 23, kDown = 24, kDelToEnd = 25, kEnd = 26,
              kEscape = 27;
}  // namespace key

// Why a session ended early; thrown by the console layer and caught only at
// the session-end point of start-up.
enum SessionEndReason { kCarrierLost = 1, kTimeLimit = 2 };
struct SessionEnded {
  SessionEndReason reason;
};

// Keystroke macro state, shared by the input path and the macro files.
struct MacroState {
  enum Mode { kNone, kRecord, kPlay };
  Mode mode = kNone;
  char label = 0;                 // the letter or digit of MACRO.x
  bool playing = false;           // a loaded macro is being played
  std::vector<uint8_t> play;      // bytes being played (pause markers included)
  size_t play_pos = 0;
  bool recording = false;
  std::vector<int> recorded;      // keys recorded so far (at most 1024)
};

struct Console;
void ResetTranslation(Console& con);

struct Console {
  Console(LocalTerminal& local_terminal, Clock& clk) : term(&local_terminal), clock(&clk) {
    ResetTranslation(*this);
  }

  // Platform.
  LocalTerminal* term;
  Clock* clock;
  SerialPort* port = nullptr;       // the caller's line, when there is one
  SerialPort* ring_port = nullptr;  // the line watched for rings (may equal port)

  // Output.
  uint8_t mode = kDrvDosAnsi | kLocI | kLocO;  // ConsMode
  uint8_t attr = 7;                 // current PC text attribute
  int row = 0, col = 0;             // tracked cursor, 0-based (row 0..23, col 0..80)
  bool in_escape = false;           // an escape sequence is being written
  bool colour = true;               // colour rendering setting
  bool ascii_symbols = false;       // translate through xlt
  uint8_t xlt[256];                 // translation table (0 = unchanged)
  // What the local terminal shows when a PC-video driver (IBMvRAM, IBM_BIOS)
  // is emulated on it: its cursor (0-based) and colour as last set, -1 when
  // not known. Only the local side; the remote stream never carries these.
  int term_row = -1, term_col = -1;
  int term_attr = -1;

  // Input and session watch.
  int pending_scan = -1;            // scan code held for the next raw read
  bool watch_armed = false;
  int64_t deadline = 0;             // seconds since 1970, 0 = none
  bool warned = false;              // two-minute warning given
  int mouse_buttons = 0;            // 0 = no mouse
  int ring_mode = 0;                // 0 none, 1 beep, 2 exit
  bool ring_seen = false;           // the ring indicator is up (beeped already)
  int32_t stopwatch[16] = {};
  MacroState macro;

  // The status line (1-based), where StatusPrompt writes; each screen sets it
  // before it prompts.
  int status_row = 24, status_col = 1;
};

// Fills the translation table with its default content.
void ResetTranslation(Console& con);

// Video start: colour rendering is on when the local console is a real
// terminal, off for plain streams.
void VideoStart(Console& con);
// Mouse reset: switches mouse reporting on when the local console can give
// it and stores the number of buttons in con.mouse_buttons (0 = no mouse).
int MouseReset(Console& con);

// Output (every operation ends in ConPutc). ConPutc and everything above it
// throws SessionEnded{kCarrierLost} when the watch is armed, remote output is
// on and the caller's carrier is gone.
void ConPutc(Console& con, int ch);
void ConPuts(Console& con, const char* text);
void ConPrintf(Console& con, const char* format, ...) __attribute__((format(printf, 2, 3)));
void ConRepeat(Console& con, int ch, int count);
void ConColor(Console& con, int fg, int bg);
void ConGoto(Console& con, int row, int col);  // 1-based
void ConClear(Console& con);
void ConClearEol(Console& con);
inline int ConRow(const Console& con) { return con.row; }  // 0-based
inline int ConCol(const Console& con) { return con.col; }  // 0-based
void ConFlush(Console& con);

// Input and the session watch. SessionWatch, KeyReady, KeyPoll and everything
// that waits may throw SessionEnded while the watch is armed.
void SessionWatch(Console& con);
bool KeyReady(Console& con);
int KeyPoll(Console& con);   // next key byte or -1; never waits
int KeyRaw(Console& con);
int KeyGet(Console& con);
int KeyWait(Console& con, const char* allowed);
int LineInput(Console& con, char* buffer, int size, int echo, int fill);
void Delay(Console& con, int hundredths);
int32_t StopwatchStart(Console& con, int slot);
int32_t StopwatchRead(Console& con, int slot);

}  // namespace ktal
