// The process time zone (the TZ environment string) set for one test and
// restored afterwards; the local clock of NowSeconds and localtime follow it.
#pragma once
#include <stdlib.h>
#include <time.h>

#include <string>

namespace ktal::test {

class ProcessTz {
 public:
  explicit ProcessTz(const char* tz) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~ProcessTz() {
    if (had_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  ProcessTz(const ProcessTz&) = delete;
  ProcessTz& operator=(const ProcessTz&) = delete;

 private:
  bool had_;
  std::string old_;
};

}  // namespace ktal::test
