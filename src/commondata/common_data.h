// The host's common data file: the counters every task of the host shares.
// Its path is optional (the parameter file may name none). The Global Data
// Editor reads the first 64 bytes and writes them back; nothing prompts here.
//
// Record (at the start of the file; all numbers little-endian):
//   OFFSET SIZE DESCRIPTION
//        0   16 (kept as read)
//       16    4 anecdote   i32  anecdote (quotes) pointer
//       20    4 calls      i32  calls made to the system
//       24   38 (kept as read)
//       62    2 max_task   u16  highest task number, 0-255
// The two counters stand in the opposite order from the schedule header.
// Bytes after the record, if the file has any, are kept too.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos_path.h"

namespace ktal {

inline constexpr size_t kCommonDataSize = 64;

namespace common_field {
inline constexpr size_t kAnecdote = 16, kCalls = 20, kMaxTask = 62;
}  // namespace common_field

struct CommonData {
  std::array<uint8_t, kCommonDataSize> bytes{};

  int32_t anecdote() const;
  int32_t calls() const;
  uint16_t max_task() const;
  void set_anecdote(int32_t n);
  void set_calls(int32_t n);
  void set_max_task(uint16_t n);
};

// The record of the first 64 bytes of `file`; false when it is shorter.
bool ParseCommonData(std::string_view file, CommonData* data);

// Reads the record: "Can't open global file \"%s\"." when the file cannot be
// read, "Can't read global file \"%s\"" when it holds fewer than 64 bytes.
bool ReadCommonData(const DosDrives& drives, std::string_view dos_path, CommonData* data,
                    std::string* error);

// Puts the record over the first 64 bytes of the file, the rest kept, through
// a whole new file and an atomic rename: "Can't open global file \"%s\"" when
// the file cannot be read, "Can't write global file \"%s\" (...)" when the new
// one cannot be written (the old file is then untouched).
bool WriteCommonData(const DosDrives& drives, std::string_view dos_path, const CommonData& data,
                     std::string* error);

}  // namespace ktal
