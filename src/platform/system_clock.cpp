/*
 * Provides time and waiting for kTal: epoch seconds, the local time of day in hundredths, sleeps,
 * and one poll on input descriptors.
 */
#include <poll.h>
#include <sys/time.h>
#include <time.h>

#include <cerrno>
#include <vector>

#include "platform/clock.h"

namespace ktal {

int64_t SystemClock::NowSeconds() { return static_cast<int64_t>(::time(nullptr)); }

int32_t SystemClock::HundredthsOfDay() {
  struct timeval tv;
  ::gettimeofday(&tv, nullptr);
  time_t secs = tv.tv_sec;
  struct tm local;
  ::localtime_r(&secs, &local);
  // Local 13:05:07.456 gives 47107 * 100 + 45 = 4710745.
  return static_cast<int32_t>((local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * 100 +
                              tv.tv_usec / 10'000);
}

void SystemClock::SleepHundredths(int hundredths) {
  if (hundredths <= 0) return;
  struct timespec left = {hundredths / 100, (hundredths % 100) * 10'000'000L};
  // nanosleep leaves the unslept time in left, so after a signal the loop sleeps only what
  // remains.
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void SystemClock::WaitForInput(const std::vector<int>& fds, int hundredths) {
  if (fds.empty()) {
    // With no descriptors to watch, an endless (negative) wait becomes a one-second sleep.
    SleepHundredths(hundredths < 0 ? 100 : hundredths);
    return;
  }
  std::vector<struct pollfd> watched;
  for (int fd : fds) watched.push_back({fd, POLLIN, 0});
  // One wait: a signal that cuts it short only makes the caller look again.
  ::poll(watched.data(), watched.size(), hundredths < 0 ? -1 : hundredths * 10);
}

}  // namespace ktal
