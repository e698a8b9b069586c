#include "core/startup.h"

#include <cstdio>

namespace ktal {

// Replaced by the real start-up sequence.
int KtalMain(int, char**) {
  std::printf("kTal\n");
  return 0;
}

}  // namespace ktal
