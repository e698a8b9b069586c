/*
 * Keeps bytes in a FIFO and actions in a list, each stamped with a due time in the clock's
 * hundredths. Bytes leave only from the front, so a due byte never overtakes an earlier one still
 * waiting.
 */
#include "schedule.h"

#include <stdexcept>
#include <string>

namespace ktal::test {

// A zero or negative delay is due at 0: ready whatever the clock reads, and no clock needed.
int64_t Schedule::Due(int hundredths) const {
  if (hundredths <= 0) return 0;
  if (!clock_) throw std::logic_error(std::string(owner_) + ": a delay needs a clock");
  return Now() + hundredths;
}

void Schedule::AddBytes(int hundredths, std::string_view bytes) {
  int64_t due = Due(hundredths);
  for (unsigned char c : bytes) bytes_.push_back({due, c});
}

void Schedule::AddByte(int hundredths, int byte) { bytes_.push_back({Due(hundredths), byte & 0xFF}); }

void Schedule::After(int hundredths, std::function<void()> action) {
  actions_.push_back({Due(hundredths), std::move(action)});
}

// The action is moved out and erased before it runs, and i stays put after the erase. Actions it
// adds without a delay are due at 0 and run in this same pass.
void Schedule::RunDueActions() {
  int64_t now = Now();
  for (size_t i = 0; i < actions_.size();) {
    if (actions_[i].due <= now) {
      auto run = std::move(actions_[i].run);
      actions_.erase(actions_.begin() + static_cast<long>(i));
      run();  // may add to the schedule
    } else {
      ++i;
    }
  }
}

int Schedule::PopByte() {
  if (!ByteReady()) return -1;
  int b = bytes_.front().value;
  bytes_.pop_front();
  return b;
}

}  // namespace ktal::test
