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

std::string MemoryTerminal::TakeOutput() {
  std::string out = output_.substr(taken_);
  taken_ = output_.size();
  return out;
}

int64_t MemoryTerminal::Now() const { return clock_ ? clock_->Hundredths() : 0; }

int64_t MemoryTerminal::Due(int hundredths) const {
  if (hundredths > 0 && !clock_) throw std::logic_error("MemoryTerminal: delayed keys need a clock");
  return hundredths > 0 ? Now() + hundredths : 0;
}

void MemoryTerminal::Type(std::string_view text) {
  for (unsigned char c : text) Key(c);
}

void MemoryTerminal::Key(int dos_key) { keys_.push_back({0, dos_key & 0xFF, nullptr}); }

void MemoryTerminal::Extended(int scan_code) {
  Key(0);
  Key(scan_code);
}

void MemoryTerminal::TypeAfter(int hundredths, std::string_view text) {
  int64_t due = Due(hundredths);
  for (unsigned char c : text) keys_.push_back({due, c, nullptr});
}

void MemoryTerminal::KeyAfter(int hundredths, int dos_key) {
  keys_.push_back({Due(hundredths), dos_key & 0xFF, nullptr});
}

void MemoryTerminal::After(int hundredths, std::function<void()> action) {
  actions_.push_back({Due(hundredths), -1, std::move(action)});
}

void MemoryTerminal::RunDueActions() {
  int64_t now = Now();
  for (size_t i = 0; i < actions_.size();) {
    if (actions_[i].due <= now) {
      auto action = std::move(actions_[i].action);
      actions_.erase(actions_.begin() + i);
      action();
    } else {
      ++i;
    }
  }
}

bool MemoryTerminal::KeyReadyNow() {
  if (!keys_.empty() && keys_.front().due <= Now()) return true;
  RunDueActions();  // the program is waiting: scheduled actions take place
  return !keys_.empty() && keys_.front().due <= Now();
}

void MemoryTerminal::CountIdlePoll() {
  if (!keys_.empty() || !actions_.empty() || input_ended_) return;  // something is still to come
  if (++idle_polls_ > idle_limit_) throw KeysExhausted();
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
  int key = keys_.front().key;
  keys_.pop_front();
  return key;
}

void MemoryTerminal::SetMouse(int buttons, int row, int col) {
  mouse_queue_.clear();
  mouse_ = MouseState{buttons, row, col};
}

void MemoryTerminal::QueueMouse(int buttons, int row, int col) {
  mouse_queue_.push_back(MouseState{buttons, row, col});
}

MouseState MemoryTerminal::Mouse() {
  KeyReadyNow();
  if (!mouse_queue_.empty()) {
    mouse_ = mouse_queue_.front();
    mouse_queue_.pop_front();
  }
  return mouse_;
}

}  // namespace ktal::test
