// Fuzzes reading node records from a damaged nodex.dat: the input is the
// file's bytes; its records are walked from the start and read at offsets
// near the end and taken from the input, and each read must succeed or fail
// cleanly, never crash or read outside the record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "index/block_file.h"
#include "index/index.h"
#include "nodelist/nodelist_db.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ktal;
  MemoryBlockFileSystem files;
  IdxEngine engine(files);
  const NodelistPaths paths = NodelistPathsIn("/fuzz");
  if (NlCreate(engine, files, paths) != 1) std::abort();
  files.Bytes(paths.data).assign(data, data + size);
  NodelistDb db(engine, files);
  if (db.NlOpen(paths) != 1) std::abort();
  if (db.DataLength() != static_cast<int64_t>(size)) std::abort();
  // The records one after another from the start, as a walk of the file
  // reads them, then offsets an index could hold: near the end, and a few
  // taken from the input's last bytes.
  std::vector<int32_t> offsets;
  int32_t next = 0;
  for (int walked = 0; walked < 64 && next < static_cast<int32_t>(size); ++walked) {
    offsets.push_back(next);
    NodeImage m;
    if (db.NlRead(&m, next) != 1) break;
    next += static_cast<int32_t>(kNodeFixedSize + m.phone_length + m.password_length + m.packed_length);
  }
  for (size_t back = 1; back <= 8 && back <= size; ++back) offsets.push_back(static_cast<int32_t>(size - back));
  offsets.push_back(static_cast<int32_t>(size > kNodeFixedSize ? size - kNodeFixedSize : 0));
  for (size_t i = 0; i + 2 <= size && i < 16; i += 2)
    offsets.push_back(static_cast<int32_t>(data[size - 1 - i] | data[size - 2 - i] << 8) % static_cast<int32_t>(size + 1));
  offsets.push_back(-1);
  offsets.push_back(static_cast<int32_t>(size));
  for (int32_t offset : offsets) {
    NodeImage m;
    if (db.NlRead(&m, offset) == 1) {
      // A record that reads must be a whole record inside the file, with
      // terminated texts.
      const size_t length = kNodeFixedSize + m.phone_length + m.password_length + m.packed_length;
      if (offset < 0 || static_cast<size_t>(offset) + length > size) std::abort();
      if (std::strlen(m.system) > 39 || std::strlen(m.sysop) > 39 || std::strlen(m.locale) > 39 ||
          std::strlen(m.phone) > 39 || std::strlen(m.password) > 15) {
        std::abort();
      }
    }
  }
  return 0;
}
