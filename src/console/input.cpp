// Console input: one path for every key, merging the macro being played, the
// local keyboard and the caller's line, and watching the session (carrier,
// deadline, the two-minute warning) each time it polls.
//
// The wait for a key blocks in the Clock on the terminal and the caller's
// line until a key comes or the session watch is due (WaitForKeyEvent);
// shorter waits (an Escape's sequence, delays) sleep through the Clock. So
// nothing wakes the machine while it waits, and fake time runs in tests.
#include <algorithm>
#include <cstring>
#include <vector>

#include "console/console.h"
#include "console/macro.h"

namespace ktal {
namespace {

constexpr int kBel = 7, kBs = 8, kLf = 10, kCr = 13, kEsc = 27, kCtrlK = 11, kDel = 127;
constexpr int kKeySlot = 15;             // stopwatch slot for key timing and delays
constexpr int kRemoteEscapeWait = 26;    // hundredths to wait for the rest of ESC [ x
constexpr int kHundredthsPerDay = 8'640'000;
constexpr int kWarningSeconds = 120;

int Driver(const Console& con) { return con.mode & kDriverMask; }

bool RemoteInputOn(const Console& con) {
  return (con.mode & kRemI) && Driver(con) == kDrvFossil && con.port;
}

bool MacroHasKeys(const Console& con) {
  return con.macro.playing && con.macro.play_pos < con.macro.play.size();
}

// The next byte of the macro being played, or -1 when none is left. A pause
// marker and its length byte wait that many tenths of a second.
int NextMacroByte(Console& con) {
  MacroState& m = con.macro;
  // Pauses in a row are all waited for: a marker is never delivered as a key.
  while (m.play_pos < m.play.size() && m.play[m.play_pos] == kMacroPause) {
    ++m.play_pos;
    if (m.play_pos < m.play.size()) Delay(con, m.play[m.play_pos++] * 10);
  }
  if (m.play_pos + 1 >= m.play.size()) {  // the last byte: it is still delivered
    m.playing = false;
    if (m.mode == MacroState::kPlay) m.mode = MacroState::kNone;
  }
  if (m.play_pos < m.play.size()) return m.play[m.play_pos++];
  return -1;
}

// The local keyboard: a key with character code 0 is returned as 0 and its
// scan code held for the next read.
int ReadLocalKey(Console& con) {
  int k = con.term->ReadKey();
  if (k == 0) {
    int scan = con.term->ReadKey();
    con.pending_scan = scan < 0 ? 0 : scan;
  }
  return k;
}

// The local keyboard has gone for good (a plain input stream that ended) and
// no other source can give a key.
bool NoKeysCanCome(Console& con) {
  return (con.mode & kLocI) && con.term->InputEnded() && !RemoteInputOn(con) &&
         !MacroHasKeys(con) && con.pending_scan < 0;
}

// The buttons a click holds down (bit 0 left, bit 1 right), 0 without a mouse.
int MouseButtons(Console& con) {
  return con.mouse_buttons > 0 ? con.term->Mouse().buttons & 3 : 0;
}

// A click is a key once every button is up again: left Enter, right Escape.
int MouseKey(Console& con, int buttons) {
  while (con.term->Mouse().buttons != 0) {
    SessionWatch(con);
    con.clock->SleepHundredths(1);
  }
  return (buttons & 1) ? kCr : kEsc;
}

void WatchRing(Console& con) {
  if (con.ring_mode == 0 || !con.ring_port) return;
  bool ringing = con.ring_port->Status() & kPortRing;
  if (ringing && !con.ring_seen) {
    ConPutc(con, kBel);
    ConFlush(con);
  }
  con.ring_seen = ringing;
}

// How long the wait for a key may block: until a key arrives on the
// terminal or the caller's line, or until the next moment the session watch
// has something to do (the two-minute warning, the deadline), whichever
// comes first. Only what gives no event is looked at now and then: the ring
// line while it is watched, and a serial line's carrier. A source without a
// descriptor to block on is looked at every hundredth, as before.
void WaitForKeyEvent(Console& con, bool watch_ring) {
  constexpr int kRingLook = 10;       // hundredths between looks at the ring line
  constexpr int kCarrierLook = 100;   // hundredths between looks at a serial line's carrier
  std::vector<int> fds;
  int limit = -1;
  auto at_most = [&limit](int64_t hundredths) {
    int h = static_cast<int>(std::clamp<int64_t>(hundredths, 1, 1'000'000));
    if (limit < 0 || h < limit) limit = h;
  };
  bool can_block = true;
  if (con.mode & kLocI) {
    int fd = con.term->InputFd();
    if (fd < 0) can_block = false;
    else fds.push_back(fd);
    if (int pending = con.term->PendingKeyHundredths(); pending >= 0) at_most(pending);
  }
  if (RemoteInputOn(con)) {
    int fd = con.port->InputFd();
    if (fd < 0) can_block = false;
    else fds.push_back(fd);
    if (con.watch_armed && con.port->CarrierNeedsPolling()) at_most(kCarrierLook);
  }
  if (con.watch_armed && con.deadline != 0) {
    const int64_t now = con.clock->NowSeconds();
    const int64_t next = !con.warned && now < con.deadline - kWarningSeconds ? con.deadline - kWarningSeconds
                                                                           : con.deadline + 1;
    at_most((next - now) * 100);
  }
  if (watch_ring && con.ring_mode != 0 && con.ring_port) at_most(kRingLook);
  if (con.mouse_buttons > 0 && con.term->Mouse().buttons != 0) at_most(1);
  if (!can_block || fds.empty()) at_most(1);
  con.clock->WaitForInput(fds, limit);
}

// Waits for a key (KeyRaw), watching the ring line meanwhile when asked.
int WaitRawKey(Console& con, bool watch_ring) {
  for (;;) {
    int k = KeyPoll(con);
    if (k == kCtrlK) return kEsc;
    if (k == kDel) return kBs;
    if (k >= 0) return k;
    if (int buttons = MouseButtons(con)) return MouseKey(con, buttons);
    if (NoKeysCanCome(con)) {
      // Scripted input has run out: end the session rather than wait forever.
      if (con.watch_armed) throw SessionEnded{kCarrierLost};
      return kEsc;
    }
    if (watch_ring) WatchRing(con);
    WaitForKeyEvent(con, watch_ring);
  }
}

// Extended keys (after a 0) to the key code set; others stay their scan code.
int MapScanCode(int scan) {
  switch (scan) {
    case 15: return key::kBackTab;
    case 71: return key::kHome;
    case 72: return key::kUp;
    case 73: return key::kPgUp;
    case 75: return key::kLeft;
    case 77: return key::kRight;
    case 79: return key::kEnd;
    case 80: return key::kDown;
    case 81: return key::kPgDn;
    case 82: return key::kIns;
    case 83: return key::kDel;
    case 115: return key::kWordLeft;
    case 116: return key::kWordRight;
    case 117: return key::kDelToEnd;
    case 119: return key::kDelToStart;
    default: return scan;
  }
}

// The caller's ANSI cursor keys: ESC [ A .. ESC [ K.
int MapRemoteSequence(Console& con, int final_key) {
  switch (final_key) {
    case 'A': return key::kUp;
    case 'B': return key::kDown;
    case 'C': return key::kRight;
    case 'D': return key::kLeft;
    case 'H': return key::kHome;
    case 'K': return key::kEnd;
    case kEsc: return kEsc;
    default:
      ConPutc(con, kBel);
      return kEsc;
  }
}

// After an Escape with remote input on: waits up to 26 hundredths for the
// rest of a cursor sequence.
int ReadRemoteEscape(Console& con) {
  StopwatchStart(con, kKeySlot);
  while (!KeyReady(con)) {
    if (StopwatchRead(con, kKeySlot) >= kRemoteEscapeWait) return kEsc;
    con.clock->SleepHundredths(1);
  }
  int k = KeyRaw(con);
  if (k == '[') k = KeyRaw(con);
  return MapRemoteSequence(con, k);
}

void RecordKey(Console& con, int k) {
  MacroState& m = con.macro;
  if (!m.recording || m.recorded.size() >= kMacroBufferSize) return;
  m.recorded.push_back(k);
  // A full buffer ends the recording; the mode stays, so the keys are still
  // saved when the program ends.
  if (m.recorded.size() == kMacroBufferSize) m.recording = false;
}

// KeyGet, watching the ring line while it waits for the first key when asked.
int GetKey(Console& con, bool watch_ring) {
  int k = WaitRawKey(con, watch_ring);
  if (k == kEsc && (con.mode & kRemI)) {
    k = ReadRemoteEscape(con);
  } else if (k == 0) {
    k = MapScanCode(KeyRaw(con));
  }
  RecordKey(con, k);
  return k;
}

void ShowTwoMinuteWarning(Console& con) {
  int row = con.row, col = con.col;
  uint8_t attr = con.attr;
  con.warned = true;
  ConGoto(con, 24, 75);
  ConColor(con, 31, 0);
  ConPuts(con, "2 Min\a");
  Delay(con, 200);
  ConPuts(con, "\b\b\b\b\b     \b\b\b\b\b");
  ConColor(con, (attr & 0x0F) | ((attr & 0x80) ? 16 : 0), (attr >> 4) & 7);
  ConGoto(con, row + 1, col + 1);
}

bool InAllowed(const char* allowed, int k) {
  if (!allowed || !*allowed) return true;
  return k > 0 && k < 256 && std::strchr(allowed, k) != nullptr;
}

}  // namespace

void SessionWatch(Console& con) {
  if (!con.watch_armed) return;
  if ((con.mode & kRemI) && con.port && !(con.port->Status() & kPortCarrier)) {
    throw SessionEnded{kCarrierLost};
  }
  if (con.deadline == 0) return;
  int64_t now = con.clock->NowSeconds();
  if (now > con.deadline) throw SessionEnded{kTimeLimit};
  if (now >= con.deadline - kWarningSeconds && !con.warned) ShowTwoMinuteWarning(con);
}

bool KeyReady(Console& con) {
  SessionWatch(con);
  ConFlush(con);
  if (MacroHasKeys(con)) return true;
  if ((con.mode & kLocI) && (con.pending_scan >= 0 || con.term->KeyWaiting())) return true;
  return RemoteInputOn(con) && (con.port->Status() & kPortDataReady);
}

int KeyPoll(Console& con) {
  SessionWatch(con);
  ConFlush(con);
  if (con.pending_scan >= 0) {  // the second half of an extended local key
    int scan = con.pending_scan;
    con.pending_scan = -1;
    return scan;
  }
  if (MacroHasKeys(con)) {
    int k = NextMacroByte(con);
    if (k >= 0) return k;
  }
  if ((con.mode & kLocI) && con.term->KeyWaiting()) return ReadLocalKey(con);
  if (RemoteInputOn(con) && (con.port->Status() & kPortDataReady)) return con.port->Receive();
  return -1;
}

int KeyRaw(Console& con) { return WaitRawKey(con, false); }

int KeyGet(Console& con) { return GetKey(con, false); }

int KeyWait(Console& con, const char* allowed) {
  for (;;) {
    int k = GetKey(con, true);
    if (k >= 'a' && k <= 'z') k -= 'a' - 'A';
    if (InAllowed(allowed, k)) return k;
  }
}

int LineInput(Console& con, char* buffer, int size, int echo, int fill) {
  if (size <= 0) return 0;
  int len = 0;
  buffer[0] = 0;
  if (fill) {
    ConRepeat(con, fill, size - 1);
    ConRepeat(con, kBs, size - 1);
  }
  for (;;) {
    int k = KeyGet(con);
    if (k == kBs) {
      if (len == 0) {
        ConPutc(con, kBel);
        continue;
      }
      ConPutc(con, kBs);
      buffer[--len] = 0;
      if (fill) {
        ConPutc(con, fill);
        ConPutc(con, kBs);
      }
    } else if (k == kCr || k == kLf) {
      buffer[len] = 0;
      if (fill) ConRepeat(con, ' ', size - len);
      return len;
    } else if (k == kEsc) {
      ConRepeat(con, kBs, len);
      len = 0;
      buffer[0] = 0;
      if (fill) ConRepeat(con, ' ', size);
      return -27;
    } else if (k >= 32 && k < 256 && len < size - 1) {
      buffer[len++] = static_cast<char>(k);
      buffer[len] = 0;
      ConPutc(con, echo ? echo : k);
    } else {
      ConPutc(con, kBel);
    }
  }
}

void Delay(Console& con, int hundredths) {
  ConFlush(con);
  StopwatchStart(con, kKeySlot);
  for (int elapsed; (elapsed = StopwatchRead(con, kKeySlot)) < hundredths;) {
    con.clock->SleepHundredths(hundredths - elapsed);
  }
}

int32_t StopwatchStart(Console& con, int slot) {
  if (slot < 0 || slot > 15) return -1;
  con.stopwatch[slot] = con.clock->HundredthsOfDay();
  return con.stopwatch[slot];
}

int32_t StopwatchRead(Console& con, int slot) {
  if (slot < 0 || slot > 15) return -1;
  int32_t elapsed = con.clock->HundredthsOfDay() - con.stopwatch[slot];
  if (elapsed < 0) elapsed += kHundredthsPerDay;  // midnight has passed
  return elapsed;
}

}  // namespace ktal
