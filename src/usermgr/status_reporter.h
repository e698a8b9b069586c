// What the user file layer has to say, on the User Manager's status line:
// progress lines stand, problems wait for a key.
#pragma once
#include <string>

#include "screen/bar_menu.h"
#include "users/user_file.h"

namespace ktal {

class StatusReporter : public UserIndexReporter {
 public:
  explicit StatusReporter(Console& con) : con_(con) {}
  void Progress(const std::string& line) override { StatusPrompt(con_, 0, "", "~%s", line.c_str()); }
  void Problem(const std::string& message) override { StatusPrompt(con_, 1, "", "%s", message.c_str()); }

 private:
  Console& con_;
};

}  // namespace ktal
