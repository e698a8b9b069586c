/*
 * Loads and stores the 64-byte shared-counters record as a raw byte array. Its accessors decode
 * and encode fields in place at fixed offsets, so bytes no accessor names keep their read value.
 * ReadCommonData takes the first 64 bytes of the whole file. WriteCommonData reads the current
 * file again and overlays those bytes before it writes the whole file back.
 */
#include "commondata/common_data.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/bytes.h"
#include "base/util_file.h"
#include "base/util_text.h"

namespace ktal {

int32_t CommonData::anecdote() const { return GetI32(&bytes[common_field::kAnecdote]); }
int32_t CommonData::calls() const { return GetI32(&bytes[common_field::kCalls]); }
uint16_t CommonData::max_task() const { return GetU16(&bytes[common_field::kMaxTask]); }
void CommonData::set_anecdote(int32_t n) { PutI32(&bytes[common_field::kAnecdote], n); }
void CommonData::set_calls(int32_t n) { PutI32(&bytes[common_field::kCalls], n); }
void CommonData::set_max_task(uint16_t n) { PutU16(&bytes[common_field::kMaxTask], n); }

bool ParseCommonData(std::string_view file, CommonData* data) {
  if (file.size() < kCommonDataSize) return false;
  // Bytes past the record are not copied; only WriteCommonData keeps them, by rereading the file.
  std::copy_n(reinterpret_cast<const uint8_t*>(file.data()), kCommonDataSize, data->bytes.begin());
  return true;
}

bool ReadCommonData(const DosDrives& drives, std::string_view dos_path, CommonData* data,
                    std::string* error) {
  // The path view need not end in a null, so the messages print it with %.*s and this length.
  const int n = static_cast<int>(dos_path.size());
  std::string file;
  if (!ReadWholeFile(drives, dos_path, &file)) {
    *error = StringPrintf("Can't open global file \"%.*s\".", n, dos_path.data());
    return false;
  }
  if (!ParseCommonData(file, data)) {
    *error = StringPrintf("Can't read global file \"%.*s\"", n, dos_path.data());
    return false;
  }
  return true;
}

bool WriteCommonData(const DosDrives& drives, std::string_view dos_path, const CommonData& data,
                     std::string* error) {
  const int n = static_cast<int>(dos_path.size());
  std::string file;
  // A file shorter than 64 bytes gets the open message too, since there is no record to overlay.
  if (!ReadWholeFile(drives, dos_path, &file) || file.size() < kCommonDataSize) {
    *error = StringPrintf("Can't open global file \"%.*s\"", n, dos_path.data());
    return false;
  }
  // The overlay keeps whatever the file now holds after byte 64.
  std::copy_n(reinterpret_cast<const char*>(data.bytes.data()), kCommonDataSize, file.begin());
  if (WriteWholeFile(drives, dos_path, file)) return true;
  *error = StringPrintf("Can't write global file \"%.*s\" (%s).  Old file kept.", n, dos_path.data(),
                        std::strerror(errno));
  return false;
}

}  // namespace ktal
