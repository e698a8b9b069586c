/*
 * Implements the in-memory local terminal. Output bytes build up in one string, and TakeOutput and
 * Flush only record positions in it. Keys and delayed actions share one Schedule. KeyWaiting,
 * ReadKey and Mouse all go through KeyReadyNow, so any poll of the terminal lets due actions run.
 * A poll that finds a key resets the idle counter.
 */
#include "memory_terminal.h"

#include <algorithm>

namespace ktal::test {

void MemoryTerminal::Write(const uint8_t* bytes, size_t count) {
  output_.append(reinterpret_cast<const char*>(bytes), count);
}

void MemoryTerminal::Flush() {
  flushed_size_ = output_.size();
  ++flush_count_;
}

// Returns only what came after the previous take: 10 bytes written and taken, then 4 more, gives
// those 4.
std::string MemoryTerminal::TakeOutput() {
  std::string out = output_.substr(taken_);
  taken_ = output_.size();
  return out;
}

void MemoryTerminal::Type(std::string_view text) { schedule_.AddBytes(0, text); }

void MemoryTerminal::Key(int dos_key) { schedule_.AddByte(0, dos_key); }

void MemoryTerminal::Extended(int scan_code) {
  Key(0);
  Key(scan_code);
}

void MemoryTerminal::TypeAfter(int hundredths, std::string_view text) {
  schedule_.AddBytes(hundredths, text);
}

void MemoryTerminal::KeyAfter(int hundredths, int dos_key) {
  schedule_.AddByte(hundredths, dos_key);
}

void MemoryTerminal::After(int hundredths, std::function<void()> action) {
  schedule_.After(hundredths, std::move(action));
}

bool MemoryTerminal::KeyReadyNow() {
  if (schedule_.ByteReady()) return true;
  schedule_.RunDueActions();  // the program is waiting: scheduled actions take place
  return schedule_.ByteReady();
}

// Counts only when nothing is still to come: no bytes queued (future ones included), no pending
// action and input not ended. With the default limit, the 200 001st empty poll in a row throws.
void MemoryTerminal::CountIdlePoll() {
  if (schedule_.bytes_left() > 0 || schedule_.actions_left() || input_ended_) return;
  if (++idle_polls_ > idle_limit_) throw KeysExhausted();  // nothing is still to come
}

bool MemoryTerminal::KeyWaiting() {
  if (KeyReadyNow()) {
    idle_polls_ = 0;
    return true;
  }
  CountIdlePoll();
  return false;
}

int MemoryTerminal::ReadKey() {
  if (!KeyReadyNow()) {
    CountIdlePoll();
    return -1;
  }
  idle_polls_ = 0;
  return schedule_.PopByte();
}

void MemoryTerminal::SetMouse(int buttons, int row, int col) {
  mouse_queue_.clear();
  mouse_ = MouseState{buttons, row, col};
}

void MemoryTerminal::QueueMouse(int buttons, int row, int col) {
  mouse_queue_.push_back(MouseState{buttons, row, col});
}

// KeyReadyNow runs first so a due action can change the mouse before this read; each call takes
// one queued state.
MouseState MemoryTerminal::Mouse() {
  KeyReadyNow();
  if (!mouse_queue_.empty()) {
    mouse_ = mouse_queue_.front();
    mouse_queue_.pop_front();
  }
  return mouse_;
}

}  // namespace ktal::test
