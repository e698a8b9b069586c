/*
 * Writes authorization records to syslog and opens the log on the first call only. The message
 * goes through %.*s and is never used as the format.
 */
#include "platform/system_log.h"

#include <syslog.h>

namespace ktal {

void Syslog::Auth(bool failure, std::string_view message) {
  static bool opened = false;
  if (!opened) {
    ::openlog("ktal", LOG_PID, LOG_AUTH);
    opened = true;
  }
  ::syslog(LOG_AUTH | (failure ? LOG_WARNING : LOG_NOTICE), "%.*s", static_cast<int>(message.size()),
           message.data());
}

}  // namespace ktal
