// Fuzzes views: any 242 bytes as a view record matched against any 1024
// bytes as a user record (with a record number, CWF state, day and zone from
// the bytes after them). Matching must never crash or read outside the
// records; a record read back keeps every byte; a view with every state
// "don't care" matches every record.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "users/user_view.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ktal;
  uint8_t view_bytes[kViewRecordSize] = {};
  std::memcpy(view_bytes, data, size < kViewRecordSize ? size : kViewRecordSize);
  const UserView view = UserView::FromBytes(view_bytes);
  if (std::memcmp(view.bytes.data(), view_bytes, kViewRecordSize) != 0) __builtin_trap();
  UserRecord record;
  if (size > kViewRecordSize) {
    const size_t n = size - kViewRecordSize;
    std::memcpy(record.bytes.data(), data + kViewRecordSize, n < kUserRecordSize ? n : kUserRecordSize);
  }
  const uint8_t* tail = size > kViewRecordSize + kUserRecordSize ? data + kViewRecordSize + kUserRecordSize : nullptr;
  const size_t tail_size = tail ? size - kViewRecordSize - kUserRecordSize : 0;
  ViewFacts facts;
  facts.record_number = tail_size > 0 ? tail[0] * 256 : 1;
  facts.cwf_state = tail_size > 1 ? tail[1] % 3 : 0;
  facts.today = tail_size > 2 ? 20526 + (tail[2] - 128) * 100 : 20526;
  facts.zone = ParseTimeZone(tail_size > 3 && tail[3] % 2 ? "EST5EDT" : "UTC0");
  (void)ViewMatches(view, record, facts);
  if (view.Title().size() > 31 || view.Pattern(vo::kName).size() > 16 || view.Pattern(vo::kAnswers).size() > 64)
    __builtin_trap();
  if (!ViewMatches(UserView::New(), record, facts)) __builtin_trap();
  return 0;
}
