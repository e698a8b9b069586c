// The host's task files, as Call Status reads them. Each task (node) t of
// the host keeps in its system-files directory:
//   LASTUS<tt>.DAT  its last (or current) caller, <tt> the task number in two
//                   upper-case hexadecimal digits;
//   ACTIVE<tt>.DAT  there while a caller is on line (its contents unread).
//
// LASTUS<tt>.DAT (1083 bytes; all numbers little-endian):
//   OFFSET SIZE DESCRIPTION
//        0 1024 the caller's user record (users/user_record.h)
//     1024    2 speed     u16  bits per second; 0 = local console
//     1026    4 (not used here)
//     1030    2 given     u16  minutes given for the session
//     1032    4 (not used here)
//     1036    4 ends      i32  time stamp the session ends (logon + given * 60)
//     1040   43 (not used here)
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "users/user_record.h"

namespace ktal {

inline constexpr size_t kTaskFileSize = 1083;

namespace task_field {
inline constexpr size_t kSpeed = 1024, kGiven = 1030, kEnds = 1036;
}  // namespace task_field

struct TaskCaller {
  UserRecord user;
  uint16_t speed = 0;
  uint16_t given = 0;
  int32_t ends = 0;
};

// The caller of a task file's bytes; false when there are fewer than 1083.
bool ParseTaskFile(std::string_view bytes, TaskCaller* caller);

// The names of a task's files ("LASTUS0A.DAT", "ACTIVE0A.DAT").
std::string LastCallerFileName(int task);
std::string ActiveFileName(int task);
// The task number of a LASTUS file name: the two hexadecimal digits after
// "LASTUS" (any case); -1 when the name has no such digits.
int TaskOfFileName(std::string_view name);

}  // namespace ktal
