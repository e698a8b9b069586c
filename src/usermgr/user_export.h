// E)xport: every user record as one line of quoted, comma-separated fields
// chosen by a string of field letters (A-Z but R and V).
#pragma once
#include <cstdint>
#include <string>

#include "base/util_time.h"
#include "users/user_record.h"

namespace ktal {

struct ExportSlot {
  char letter;
  const char* name;  // null for an empty slot
  const char* help;
};
// The 27 slots: 'A' + s, and '[' for slot 26; R, V and [ are empty.
const ExportSlot& ExportSlotAt(int slot);

// The line of record n for the field string (other characters than used
// slot letters are ignored), ended by "\n". A double quote inside a text
// field is written twice, as comma-separated readers expect.
std::string ExportLine(const std::string& fields, int n, const UserRecord& record, int32_t today,
                       const TimeZone& zone);

}  // namespace ktal
