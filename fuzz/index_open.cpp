// Feeds arbitrary bytes as an index file to open, search, walk and change.
// Nothing may crash and no block may stay pinned, and a change that fails
// leaves the file as it was (the rollback journal undoes what it wrote).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "index/check.h"
#include "index/index.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ktal;
  MemoryBlockFileSystem files;
  files.max_file_size = 1 << 20;
  std::vector<uint8_t>& bytes = files.Bytes("f.ndx");
  bytes.assign(data, data + size);
  // Most random inputs fail the parity check; give the rest a fair chance.
  if (bytes.size() >= kIdxControlSize) PutU16(&bytes[24], IdxParityOf(bytes.data()));
  IdxEngine engine(files);
  engine.IdxInit(4, 512);
  IdxCursor* c = engine.IdxOpen("f.ndx", nullptr);
  if (!c) return 0;
  IdxCheck(engine, c);
  int32_t d = 0;
  const char* keys[] = {"", "a", "m", "zzzz", "\x01\x02\x03\x04\x05\x06"};
  for (const char* k : keys) {
    engine.IdxFind(c, k, static_cast<int>(std::char_traits<char>::length(k)), &d);
    d = 5;
    engine.IdxFindPair(c, k, 1, &d);
  }
  int steps = 0;
  if (engine.IdxFirst(c, &d) == IDX_OK) {
    std::string key;
    while (steps++ < 200 && engine.IdxNext(c, &d) == IDX_OK) engine.IdxGetKey(c, &key);
  }
  engine.IdxLast(c, &d);
  for (steps = 0; steps < 200 && engine.IdxPrev(c, &d) == IDX_OK; ++steps) {
  }
  // A failed change must leave the bytes of the file as they were.
  auto unchanged_unless_done = [&](int result, const std::vector<uint8_t>& before) {
    if (result == IDX_OK || engine.LastFault() == IdxFault::kJournal) return;
    if (files.Bytes("f.ndx") != before || files.Exists("KtalJrnl.$$$")) std::abort();
  };
  // Few changes, with keys growing long enough to split a block of a
  // nearly full index.
  for (int i = 0; i < 10; ++i) {
    std::string k = "k" + std::to_string(i * 7 % 23) + std::string(static_cast<size_t>(i) * 4, 'x');
    std::vector<uint8_t> before = files.Bytes("f.ndx");
    unchanged_unless_done(engine.IdxInsert(c, k.data(), static_cast<int>(k.size()), i, i % 2 == 0),
                          before);
    if (i % 3 == 0) {
      before = files.Bytes("f.ndx");
      unchanged_unless_done(engine.IdxDelete(c, keys[i % 5], 1, i), before);
    }
  }
  if (engine.PinnedBuffers() != 0) std::abort();
  engine.IdxClose(c);
  engine.IdxTerm();
  return 0;
}
