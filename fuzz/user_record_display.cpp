// Fuzzes the user record display: any 1024 bytes as a user record, shown
// through every item of both editor pages (and its index key and name CRC),
// must give texts that fit their places and no control bytes, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "users/user_index.h"
#include "usermgr/user_items.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ktal;
  UserRecord record;
  std::memcpy(record.bytes.data(), data, size < kUserRecordSize ? size : kUserRecordSize);
  ShowContext context;
  context.today = size > kUserRecordSize ? static_cast<int32_t>(data[kUserRecordSize]) * 1000 : 20526;
  context.show_password = size % 2;
  context.cwf_state = static_cast<int>(size % 3);
  context.zone = ParseTimeZone("EST5EDT");
  for (int page = 1; page <= 2; ++page)
    for (const UserItem& item : PageItems(page)) {
      const ItemShown shown = ShowItem(item, record, context);
      const size_t room = std::strcmp(item.code, "UK") == 0 ? 32 : static_cast<size_t>(item.width);
      if (shown.text.size() != room) __builtin_trap();
      for (char c : shown.text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) __builtin_trap();
    }
  if (UserIndexKey(record.Name()).size() > static_cast<size_t>(kUserKeyMax)) __builtin_trap();
  (void)NameCrc(record);
  return 0;
}
