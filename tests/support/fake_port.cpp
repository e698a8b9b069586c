/*
 * FakePort keeps its input in a Schedule, so every read first runs the actions that are due and
 * only then looks for a byte. Init copies the answers setting into the open flag, and Status
 * counts its calls and builds its bits from ready input, carrier and ring.
 */
#include "fake_port.h"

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

void FakePort::QueueInput(std::string_view bytes) { schedule_.AddBytes(0, bytes); }

void FakePort::QueueInputAfter(int hundredths, std::string_view bytes) {
  schedule_.AddBytes(hundredths, bytes);
}

void FakePort::After(int hundredths, std::function<void()> action) {
  schedule_.After(hundredths, std::move(action));
}

// Due actions run before the check, so input or a carrier change queued for this moment is seen by
// this same read or status.
bool FakePort::ByteReadyNow() {
  schedule_.RunDueActions();
  return schedule_.ByteReady();
}

// -1 means no byte is due yet.
int FakePort::Receive() { return ByteReadyNow() ? schedule_.PopByte() : -1; }

unsigned FakePort::Status() {
  ++status_count_;
  unsigned status = 0;
  if (ByteReadyNow()) status |= kPortDataReady;
  if (carrier_) status |= kPortCarrier;
  if (ring_) status |= kPortRing;
  return status;
}

// taken_ marks how much of sent_ earlier calls already returned. For example, after sending "AB"
// this returns "AB"; after a further "C" it returns only "C".
std::string FakePort::TakeSent() {
  std::string out = sent_.substr(taken_);
  taken_ = sent_.size();
  return out;
}

}  // namespace ktal::test
