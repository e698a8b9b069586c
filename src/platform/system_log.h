// The system log: security events go to the machine's log (syslog), where
// the operator of the machine watches log-ins, not to kTal's own screens.
#pragma once
#include <string>
#include <string_view>

namespace ktal {

class SystemLog {
 public:
  virtual ~SystemLog() = default;
  // One record of the authorization facility (LOG_AUTH), under the program
  // name: at warning level for a failure, notice otherwise. Never given a
  // password.
  virtual void Auth(bool failure, std::string_view message) = 0;
};

// syslog(3) with the identity "ktal" and the process id.
class Syslog : public SystemLog {
 public:
  void Auth(bool failure, std::string_view message) override;
};

}  // namespace ktal
