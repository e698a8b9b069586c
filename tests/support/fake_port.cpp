#include "fake_port.h"

#include <stdexcept>

namespace ktal::test {

bool FakePort::Init() {
  ++init_count_;
  open_ = answers_;
  return answers_;
}

bool FakePort::SetSpeed(unsigned baud) {
  switch (baud) {
    case 300: case 600: case 1200: case 2400: case 4800: case 9600: case 19200: case 38400:
      speed_ = baud;
      return true;
    default:
      return false;
  }
}

int64_t FakePort::Due(int hundredths) const {
  if (hundredths > 0 && !clock_) throw std::logic_error("FakePort: delayed input needs a clock");
  return hundredths > 0 ? Now() + hundredths : 0;
}

void FakePort::QueueInput(std::string_view bytes) {
  for (unsigned char c : bytes) input_.push_back({0, c, nullptr});
}

void FakePort::QueueInputAfter(int hundredths, std::string_view bytes) {
  int64_t due = Due(hundredths);
  for (unsigned char c : bytes) input_.push_back({due, c, nullptr});
}

void FakePort::After(int hundredths, std::function<void()> action) {
  actions_.push_back({Due(hundredths), -1, std::move(action)});
}

void FakePort::RunDueActions() {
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

bool FakePort::ByteReadyNow() {
  RunDueActions();
  return !input_.empty() && input_.front().due <= Now();
}

int FakePort::Receive() {
  if (!ByteReadyNow()) return -1;
  int b = input_.front().byte;
  input_.pop_front();
  return b;
}

unsigned FakePort::Status() {
  ++status_count_;
  unsigned status = 0;
  if (ByteReadyNow()) status |= kPortDataReady;
  if (carrier_) status |= kPortCarrier;
  if (ring_) status |= kPortRing;
  return status;
}

std::string FakePort::TakeSent() {
  std::string out = sent_.substr(taken_);
  taken_ = sent_.size();
  return out;
}

}  // namespace ktal::test
