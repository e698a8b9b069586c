// What a test double hands out over time: bytes (keys typed, a caller's
// input) and actions, each due at a moment on a FakeClock's time line
// (at once when no delay is given).
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/clock.h"

namespace ktal::test {

class Schedule {
 public:
  // `clock` is needed only for delays; `owner` names the double in errors.
  Schedule(FakeClock* clock, const char* owner) : clock_(clock), owner_(owner) {}

  // Bytes that become available `hundredths` after now (0: at once).
  void AddBytes(int hundredths, std::string_view bytes);
  void AddByte(int hundredths, int byte);
  // Runs `action` once, at the first RunDueActions at or after its time.
  void After(int hundredths, std::function<void()> action);
  void RunDueActions();

  bool ByteReady() const { return !bytes_.empty() && bytes_.front().due <= Now(); }
  // The next byte that is due, or -1.
  int PopByte();
  size_t bytes_left() const { return bytes_.size(); }
  bool actions_left() const { return !actions_.empty(); }

 private:
  struct Byte {
    int64_t due;
    int value;
  };
  struct Action {
    int64_t due;
    std::function<void()> run;
  };
  int64_t Now() const { return clock_ ? clock_->Hundredths() : 0; }
  int64_t Due(int hundredths) const;

  FakeClock* clock_;
  const char* owner_;
  std::deque<Byte> bytes_;
  std::vector<Action> actions_;
};

}  // namespace ktal::test
