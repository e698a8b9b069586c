/*
 * Reads the caller fields of a task's LASTUS file at their fixed offsets and maps task numbers to
 * and from the file names. Names carry the task number's low byte as two upper-case hexadecimal
 * digits.
 */
#include "callstatus/task_file.h"

#include "base/ascii.h"
#include "base/bytes.h"
#include "base/util_text.h"

namespace ktal {

bool ParseTaskFile(std::string_view bytes, TaskCaller* caller) {
  if (bytes.size() < kTaskFileSize) return false;
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  caller->user = UserRecord::FromBytes(p);
  caller->speed = GetU16(p + task_field::kSpeed);
  caller->given = GetU16(p + task_field::kGiven);
  caller->ends = GetI32(p + task_field::kEnds);
  return true;
}

// Only the low byte is named: task 266 (0x10A) gives "LASTUS0A.DAT", the same as task 10.
std::string LastCallerFileName(int task) { return StringPrintf("LASTUS%02X.DAT", task & 0xFF); }
std::string ActiveFileName(int task) { return StringPrintf("ACTIVE%02X.DAT", task & 0xFF); }

int TaskOfFileName(std::string_view name) {
  constexpr std::string_view kPrefix = "LASTUS";
  // Only "LASTUS" and the two digits are checked, so "lastus1f.dat" gives 31 and any suffix is
  // accepted.
  if (name.size() < kPrefix.size() + 2 || !EqualNoCase(name.substr(0, kPrefix.size()), kPrefix)) return -1;
  std::string_view digits = name.substr(kPrefix.size(), 2);
  if (!AllHex(digits)) return -1;
  return static_cast<int>(HexValue(digits));
}

}  // namespace ktal
