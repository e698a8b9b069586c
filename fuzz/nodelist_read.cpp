// Fuzzes reading node records from a damaged nodex.dat: the input is the
// file's bytes; every offset is read, and each read must succeed or fail
// cleanly, never crash or read outside the record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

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
  for (size_t offset = 0; offset < size && offset < 4096; ++offset) {
    NodeImage m;
    if (db.NlRead(&m, static_cast<int32_t>(offset)) == 1) {
      // A record that reads must be a whole record inside the file, with
      // terminated texts.
      const size_t length = kNodeFixedSize + m.phone_length + m.password_length + m.packed_length;
      if (offset + length > size) std::abort();
      if (std::strlen(m.system) > 39 || std::strlen(m.sysop) > 39 || std::strlen(m.locale) > 39 ||
          std::strlen(m.phone) > 39 || std::strlen(m.password) > 15) {
        std::abort();
      }
    }
  }
  return 0;
}
