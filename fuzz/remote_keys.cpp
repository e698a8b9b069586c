// Fuzzes the keys a remote caller sends: any bytes on the line, read by the
// prompts' key calls (a key, a choice among letters, a line of text) with
// the caller's cursor sequences mapped to the key code set, must give keys
// of that set and whole lines, and end when the caller hangs up, never hang
// or write outside the line buffer.
// Input: one byte choosing the calls, then the caller's bytes; 0xFF n is a
// pause of n hundredths on the line (0xFF 0xFF the byte 0xFF itself).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "console/console.h"
#include "platform/clock.h"
#include "platform/serial_port.h"
#include "platform/terminal.h"

namespace {

constexpr uint8_t kPauseMark = 0xFF;

// The caller's line: bytes arrive as the input gives them, pauses let fake
// time pass, and the carrier drops once every byte is taken.
class FuzzPort : public ktal::SerialPort {
 public:
  FuzzPort(const uint8_t* data, size_t size, ktal::FakeClock& clock)
      : data_(data), size_(size), clock_(clock) {}
  bool Init() override { return true; }
  void Deinit() override {}
  bool SetSpeed(unsigned) override { return true; }
  void Send(uint8_t) override {}
  int Receive() override {
    if (!DataReady()) return -1;
    if (data_[pos_] == kPauseMark) ++pos_;  // the doubled mark
    return data_[pos_++];
  }
  unsigned Status() override {
    unsigned status = DataReady() ? ktal::kPortDataReady : 0;
    return pos_ < size_ ? status | ktal::kPortCarrier : status;
  }

 private:
  bool DataReady() {
    if (clock_.Hundredths() < quiet_until_) return false;
    while (pos_ + 1 < size_ && data_[pos_] == kPauseMark && data_[pos_ + 1] != kPauseMark) {
      quiet_until_ = clock_.Hundredths() + data_[pos_ + 1];
      pos_ += 2;
      if (data_[pos_ - 1] != 0) return false;
    }
    if (pos_ + 1 == size_ && data_[pos_] == kPauseMark) ++pos_;  // a mark cut off by the end
    return pos_ < size_;
  }

  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  int64_t quiet_until_ = 0;
  ktal::FakeClock& clock_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t calls = data[0];
  ktal::NullTerminal term;
  ktal::FakeClock clock;
  FuzzPort port(data + 1, size - 1, clock);
  ktal::Console con(term, clock);
  con.port = &port;
  con.mode = ktal::kDrvFossil | ktal::kRemI | ktal::kRemO;
  con.watch_armed = true;
  const int64_t start = clock.Hundredths();
  try {
    for (unsigned round = 0;; ++round) {
      // Every call takes at least one byte or a pause, so the rounds end.
      if (round > 2 * size + 8) __builtin_trap();
      switch ((calls >> (2 * (round % 4))) & 3) {
        case 0:
        case 1: {
          int k = ktal::KeyGet(con);
          if (k < 0 || k > 255) __builtin_trap();
          break;
        }
        case 2: {
          int k = ktal::KeyWait(con, "YNQ\x1b\r");
          if (k < 0 || std::strchr("YNQ\x1b\r", k) == nullptr) __builtin_trap();
          break;
        }
        case 3: {
          char line[9];
          std::memset(line, 'x', sizeof line);
          const int n = ktal::LineInput(con, line, 8, 0, calls & 1 ? '.' : 0);
          if (n == -27) {
            if (line[0] != 0) __builtin_trap();
          } else if (n < 0 || n > 7 || line[n] != 0 || std::strlen(line) != static_cast<size_t>(n)) {
            __builtin_trap();
          }
          if (line[8] != 'x') __builtin_trap();
          break;
        }
      }
    }
  } catch (const ktal::SessionEnded& e) {
    if (e.reason != ktal::kCarrierLost) __builtin_trap();
  }
  // Waiting went by the pauses and the escape wait, never on and on.
  if (clock.Hundredths() - start > 300 * static_cast<int64_t>(size) + 100) __builtin_trap();
  return 0;
}
