// The suspicions of the F)ind command's suspect search: tests of a user
// record's fields against the values the host can hold.
#pragma once
#include "base/util_time.h"
#include "users/user_record.h"

namespace ktal {

// The first failing test's suspicion ("Name", "Total Calls", "DbMin > CrMin",
// ...), or null when the record passes every test.
const char* SuspicionOf(const UserRecord& record, const TimeZone& zone);

// Whether a last-call stamp is a real local calendar time in 1980-2037.
bool ValidCallDate(int32_t stamp, const TimeZone& zone);

}  // namespace ktal
