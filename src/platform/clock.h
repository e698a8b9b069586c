// The clock: wall time, time of day in hundredths, and sleeping. Everything
// that waits or measures time goes through a Clock so tests can move time.
#pragma once
#include <cstdint>
#include <vector>

namespace ktal {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since 1970-01-01 00:00 UTC.
  virtual int64_t NowSeconds() = 0;
  // Hundredths of a second since local midnight (0 .. 8 639 999).
  virtual int32_t HundredthsOfDay() = 0;
  // Waits about `hundredths` hundredths of a second (or lets fake time pass).
  virtual void SleepHundredths(int hundredths) = 0;
  // Waits until one of the descriptors `fds` has input (or has hung up), or
  // at most `hundredths` hundredths of a second (-1: no limit). The input
  // layer blocks here instead of waking up to look. A clock that cannot
  // watch descriptors lets one hundredth pass, and so does a fake one.
  virtual void WaitForInput(const std::vector<int>& fds, int hundredths) {
    (void)fds;
    SleepHundredths(hundredths < 0 || hundredths > 1 ? 1 : hundredths);
  }
};

// The real clock of the machine.
class SystemClock : public Clock {
 public:
  int64_t NowSeconds() override;
  int32_t HundredthsOfDay() override;
  void SleepHundredths(int hundredths) override;
  void WaitForInput(const std::vector<int>& fds, int hundredths) override;
};

// A clock for tests: time only moves when told to, or when something sleeps.
class FakeClock : public Clock {
 public:
  explicit FakeClock(int64_t start_seconds = 1'700'000'000) : hundredths_(start_seconds * 100) {}
  int64_t NowSeconds() override { return hundredths_ / 100; }
  int32_t HundredthsOfDay() override { return static_cast<int32_t>(hundredths_ % 8'640'000); }
  void SleepHundredths(int hundredths) override { Advance(hundredths > 0 ? hundredths : 1); }
  void Advance(int64_t hundredths) { hundredths_ += hundredths; }
  void AdvanceSeconds(int64_t seconds) { hundredths_ += seconds * 100; }
  // Hundredths of a second since 1970 (the whole fake time line).
  int64_t Hundredths() const { return hundredths_; }

 private:
  int64_t hundredths_;  // since 1970, UTC; the fake day starts at UTC midnight
};

}  // namespace ktal
