// A serial port held in memory for tests: it records the bytes sent to the
// caller, hands out bytes the test queues as the caller's typing, and reports
// carrier and ring as the test sets them. Input and actions can be scheduled
// on a FakeClock's time line.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/serial_port.h"
#include "schedule.h"

namespace ktal::test {

class FakePort : public SerialPort {
 public:
  explicit FakePort(FakeClock* clock = nullptr) : schedule_(clock, "FakePort") {}

  // --- SerialPort
  bool Init() override;
  void Deinit() override { ++deinit_count_, open_ = false; }
  // Takes the speeds of the FOSSIL speed table (300 to 38400), refuses others.
  bool SetSpeed(unsigned baud) override;
  void Send(uint8_t byte) override { sent_ += static_cast<char>(byte); }
  int Receive() override;
  unsigned Status() override;
  void Flush() override { ++flush_count_, flushed_size_ = sent_.size(); }

  // --- the caller's side
  // Bytes the caller types, available at once.
  void QueueInput(std::string_view bytes);
  // Bytes that arrive `hundredths` after now on the clock.
  void QueueInputAfter(int hundredths, std::string_view bytes);
  // Runs `action` the first time the port is used `hundredths` after now.
  void After(int hundredths, std::function<void()> action);
  void set_carrier(bool on) { carrier_ = on; }
  void HangUp() { carrier_ = false; }
  void set_ring(bool on) { ring_ = on; }
  // Whether Init answers (false: the device does not respond).
  void set_answers(bool on) { answers_ = on; }
  size_t input_left() const { return schedule_.bytes_left(); }

  // --- what the program did
  // Every byte sent so far, exactly as it went down the line.
  const std::string& sent() const { return sent_; }
  // The bytes sent since the last call.
  std::string TakeSent();
  size_t flushed_size() const { return flushed_size_; }
  int flush_count() const { return flush_count_; }
  int init_count() const { return init_count_; }
  int deinit_count() const { return deinit_count_; }
  bool open() const { return open_; }
  unsigned speed() const { return speed_; }  // 0 until set
  int status_count() const { return status_count_; }

 private:
  bool ByteReadyNow();

  Schedule schedule_;
  std::string sent_;
  size_t taken_ = 0;
  size_t flushed_size_ = 0;
  int flush_count_ = 0;
  int init_count_ = 0;
  int deinit_count_ = 0;
  int status_count_ = 0;
  bool open_ = false;
  bool answers_ = true;
  bool carrier_ = true;
  bool ring_ = false;
  unsigned speed_ = 0;
};

}  // namespace ktal::test
