// A local terminal held in memory for tests: it records every byte the console
// writes, hands out scripted DOS key bytes and reports a scripted mouse.
//
// Keys are DOS key events as the console reads them: an ordinary character, or
// 0 followed by a PC scan code (Extended). A key can be scripted to arrive
// later on a FakeClock's time line. When the script is used up and the
// program keeps polling, the terminal throws KeysExhausted after a limit of
// idle polls, so that a test fails instead of waiting forever.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/terminal.h"
#include "schedule.h"

namespace ktal::test {

// Thrown when the program waits for a key that the test never scripted.
struct KeysExhausted : std::runtime_error {
  KeysExhausted() : std::runtime_error("MemoryTerminal: the program waits for a key the test never scripted") {}
};

class MemoryTerminal : public LocalTerminal {
 public:
  // `clock` is needed only for keys and actions scheduled with a delay.
  explicit MemoryTerminal(FakeClock* clock = nullptr) : schedule_(clock, "MemoryTerminal") {}

  // --- LocalTerminal
  void Write(const uint8_t* bytes, size_t count) override;
  void Flush() override;
  bool KeyWaiting() override;
  int ReadKey() override;
  void EnableMouse(bool on) override { mouse_enabled_ = on; }
  MouseState Mouse() override;
  bool Interactive() override { return interactive_; }
  bool InputEnded() override { return input_ended_ && schedule_.bytes_left() == 0; }

  // --- keys
  // Each byte of `text` as one key (an ordinary character).
  void Type(std::string_view text);
  // One key byte (0..255), e.g. key::kEnter or 27.
  void Key(int dos_key);
  // An extended PC key: 0, then the scan code (72 Up, 59 F1, ...).
  void Extended(int scan_code);
  // Keys that become available `hundredths` after now on the clock.
  void TypeAfter(int hundredths, std::string_view text);
  void KeyAfter(int hundredths, int dos_key);
  // Runs `action` once, at the first poll `hundredths` or more after now that
  // finds no key ready, that is while the program waits for a key (a good
  // moment to look at the screen, or to change the mouse or the script).
  void After(int hundredths, std::function<void()> action);
  // Scripted keys not yet read, those still to arrive included.
  size_t keys_left() const { return schedule_.bytes_left(); }
  // The keyboard ends after the scripted keys, as a piped input stream does.
  void EndInput() { input_ended_ = true; }
  // Idle polls allowed once the script is empty (default 200 000).
  void set_idle_limit(long polls) { idle_limit_ = polls; }

  // --- mouse
  // The mouse state reported from now on.
  void SetMouse(int buttons, int row = 1, int col = 1);
  // States reported one per Mouse() call, the last one staying.
  void QueueMouse(int buttons, int row = 1, int col = 1);
  bool mouse_enabled() const { return mouse_enabled_; }

  // --- output
  // Every byte written so far (code page 437 and ANSI sequences).
  const std::string& output() const { return output_; }
  // The bytes written since the last call.
  std::string TakeOutput();
  // How many bytes had been written at the latest Flush.
  size_t flushed_size() const { return flushed_size_; }
  int flush_count() const { return flush_count_; }
  void ClearOutput() { output_.clear(), taken_ = 0, flushed_size_ = 0; }

  void set_interactive(bool on) { interactive_ = on; }

 private:
  bool KeyReadyNow();
  void CountIdlePoll();

  Schedule schedule_;
  std::deque<MouseState> mouse_queue_;
  MouseState mouse_;
  bool mouse_enabled_ = false;
  bool interactive_ = true;
  bool input_ended_ = false;
  long idle_polls_ = 0;
  long idle_limit_ = 200'000;
  std::string output_;
  size_t taken_ = 0;
  size_t flushed_size_ = 0;
  int flush_count_ = 0;
};

}  // namespace ktal::test
