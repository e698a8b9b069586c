// Decoding of what a terminal sends when keys are pressed into DOS key events
// (an ordinary character, or 0 followed by a PC scan code), and of xterm mouse
// reports into button state and position.
//
// Decoding is pure: bytes go in, events come out, and nothing here reads a
// clock. A sequence still incomplete (a lone Escape, or the start of a cursor
// key sequence) stays pending until more bytes come or the caller, whose wait
// has run out, decodes with `expired` set. The sequences themselves are
// parsed by libtermkey.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "platform/terminal.h"

typedef struct TermKey TermKey;

namespace ktal {

// PC scan codes of the extended keys a terminal can send.
namespace scan {
constexpr int kShiftTab = 15, kF1 = 59, kF10 = 68, kHome = 71, kUp = 72, kPgUp = 73,
              kLeft = 75, kRight = 77, kEnd = 79, kDown = 80, kPgDn = 81, kIns = 82, kDel = 83,
              kShiftF1 = 84, kCtrlF1 = 94, kCtrlLeft = 115, kCtrlRight = 116, kCtrlEnd = 117,
              kCtrlPgDn = 118, kCtrlHome = 119, kCtrlPgUp = 132, kF11 = 133, kF12 = 134,
              kShiftF11 = 135, kShiftF12 = 136, kCtrlF11 = 137, kCtrlF12 = 138, kCtrlUp = 141,
              kCtrlDown = 145;
}  // namespace scan

class KeyDecoder {
 public:
  // `erase` is the terminal's erase character (termios VERASE): it reads as
  // Backspace (8). `line_feed_is_enter` suits plain streams, where lines end
  // in LF rather than the CR a terminal's Enter key sends.
  explicit KeyDecoder(uint8_t erase = 0x7F, bool line_feed_is_enter = false);
  ~KeyDecoder();
  KeyDecoder(const KeyDecoder&) = delete;
  KeyDecoder& operator=(const KeyDecoder&) = delete;

  // Adds bytes read from the terminal.
  void Push(const uint8_t* bytes, size_t count);
  // Decodes every complete key and mouse report pushed so far. With
  // `expired`, an incomplete sequence is taken as the keys it holds (a lone
  // ESC becomes Escape). Returns true when an incomplete sequence remains.
  bool Decode(bool expired);
  // The next DOS key byte, or -1.
  int NextKey();
  bool HasKey() const { return !keys_.empty(); }
  // Buttons (bit 0 left, bit 1 right, bit 2 middle) and position from the
  // latest mouse report.
  const MouseState& mouse() const { return mouse_; }

 private:
  void Filter(uint8_t byte, std::string* out);
  void PushToTermkey(const char* bytes, size_t count);
  bool DecodeBuffered(bool expired);
  void Emit(int byte) { keys_.push_back(byte); }
  void EmitScan(int code) { Emit(0), Emit(code); }
  void HandleKey(const void* key);
  void HandleUnicode(long codepoint, int modifiers);
  void HandleSpecial(int sym, int modifiers);
  void HandleFunction(int number, int modifiers);
  void HandleMouse(const void* key);

  TermKey* tk_;
  uint8_t erase_;
  bool line_feed_is_enter_;
  bool linux_function_key_ = false;  // "ESC [ [" seen: a letter A-E follows
  // A control sequence held back until its final byte (see Filter), or a
  // lone ESC that may start one.
  std::string held_;
  bool last_passed_esc_ = false;  // the last byte given to libtermkey was ESC
  bool discarding_ = false;  // the rest of an overlong sequence is dropped
  int utf8_left_ = 0;        // continuation bytes still due for a UTF-8 character
  int raw_left_ = 0;         // bytes of an X10 mouse report still due
  std::deque<int> keys_;
  MouseState mouse_;
};

}  // namespace ktal
