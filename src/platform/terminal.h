// The local console: where the operator at the machine sees the screen and
// types. The console layer writes its byte stream (code page 437 text and ANSI
// sequences) here and reads DOS key events (a character, or 0 followed by a PC
// scan code on the next read).
#pragma once
#include <cstddef>
#include <cstdint>

namespace ktal {

struct MouseState {
  int buttons = 0;  // bit 0 left, bit 1 right
  int row = 1;      // 1-based screen position of the pointer
  int col = 1;
};

class LocalTerminal {
 public:
  virtual ~LocalTerminal() = default;
  // Writes console bytes (CP437 and ANSI sequences); a real terminal converts
  // the CP437 bytes to UTF-8. Output may be buffered until Flush.
  virtual void Write(const uint8_t* bytes, size_t count) = 0;
  virtual void Flush() = 0;
  // True when a key event is waiting (or a scan code is pending).
  virtual bool KeyWaiting() = 0;
  // The next DOS key byte, or -1 when none waits. An extended key reads as 0,
  // and its scan code is returned by the next call.
  virtual int ReadKey() = 0;
  // Mouse reporting on or off (xterm SGR reports on a real terminal).
  virtual void EnableMouse(bool on) = 0;
  // The latest mouse buttons and position.
  virtual MouseState Mouse() = 0;
  // The descriptor that turns readable when a key may be coming, for the
  // input layer to block on; -1 when there is none (it then looks again
  // every hundredth).
  virtual int InputFd() { return -1; }
  // Hundredths until KeyWaiting may change without new input (a lone
  // Escape waiting for the rest of a sequence); -1 when nothing is pending.
  virtual int PendingKeyHundredths() { return -1; }
  // True for a real screen and keyboard (a tty that takes colour, cursor
  // movement and mouse reports); false for plain streams such as pipes.
  virtual bool Interactive() { return false; }
  // True when the keyboard is gone for good (a plain input stream that has
  // ended) and every key it gave has been read.
  virtual bool InputEnded() { return false; }
  // Hands the terminal to a child program (the operator's shell command) and
  // takes it back: Suspend leaves raw mode as Restore does, Resume enters it
  // again with mouse reporting as it was. Nothing to do for other terminals.
  virtual void Suspend() {}
  virtual void Resume() {}
};

// A local console that shows nothing and has no keys, for runs whose only
// console is the remote side.
class NullTerminal : public LocalTerminal {
 public:
  void Write(const uint8_t*, size_t) override {}
  void Flush() override {}
  bool KeyWaiting() override { return false; }
  int ReadKey() override { return -1; }
  void EnableMouse(bool) override {}
  MouseState Mouse() override { return {}; }
};

}  // namespace ktal
