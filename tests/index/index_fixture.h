// Shared helpers of the index engine tests: an engine on in-memory files, key
// helpers and raw block access.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "index/block_ops.h"
#include "index/check.h"
#include "index/index.h"

namespace ktal::testing {

inline std::string Key6(int16_t zone, int16_t net, int16_t node) {
  std::string k(6, '\0');
  uint8_t* p = reinterpret_cast<uint8_t*>(k.data());
  PutI16(p, zone);
  PutI16(p + 2, net);
  PutI16(p + 4, node);
  return k;
}

// Ascending 6-byte keys: k00000, k00001, ... (for i below 100000).
inline std::string Num(int i) {
  char b[16];
  std::snprintf(b, sizeof b, "k%05d", i);
  return b;
}

inline IdxBlock ViewBlock(std::vector<uint8_t>& bytes, int32_t n, int size = 512) {
  return IdxBlock(bytes.data() + static_cast<size_t>(n) * size, size);
}

// An engine on in-memory files with one index open.
class MemIndex : public ::testing::Test {
 protected:
  void StartEngine(int buffers = 0, int size = 0) {
    ASSERT_EQ(engine.IdxInit(buffers, size), IDX_OK);
  }
  IdxCursor* Create(const std::string& name = "t.ndx", IdxCompareFn cmp = nullptr,
                    int block_size = 0) {
    if (!engine.Initialised()) engine.IdxInit(0, 0);
    return engine.IdxCreate(name, cmp, block_size);
  }
  int Insert(IdxCursor* c, const std::string& key, int32_t data, bool dups = true) {
    return engine.IdxInsert(c, key.data(), static_cast<int>(key.size()), data, dups);
  }
  // Ascending keys Num(0), Num(2), ... with data 0, 1, ...: 36 of them make
  // two leaves of 18 under a root branch.
  void FillEven(IdxCursor* c, int n) {
    for (int i = 0; i < n; ++i) ASSERT_EQ(Insert(c, Num(2 * i), i), IDX_OK);
  }
  int Delete(IdxCursor* c, const std::string& key, int32_t data) {
    return engine.IdxDelete(c, key.data(), static_cast<int>(key.size()), data);
  }
  int Find(IdxCursor* c, const std::string& key, int32_t* data) {
    return engine.IdxFind(c, key.data(), static_cast<int>(key.size()), data);
  }
  std::string KeyAt(IdxCursor* c) {
    std::string k;
    EXPECT_EQ(engine.IdxGetKey(c, &k), IDX_OK);
    return k;
  }
  IdxControlBlock Control(IdxCursor* c) {
    IdxControlBlock ctl;
    EXPECT_TRUE(engine.ControlOf(c, &ctl));
    return ctl;
  }
  // A copy of block n as the engine sees it.
  std::vector<uint8_t> Block(IdxCursor* c, int32_t n) {
    std::vector<uint8_t> b(Control(c).block_size);
    EXPECT_TRUE(engine.PeekBlock(c, n, b.data()));
    return b;
  }
  void ExpectSound(IdxCursor* c) {
    IdxCheckResult r = IdxCheck(engine, c);
    EXPECT_TRUE(r.ok) << (r.messages.empty() ? std::string() : r.messages.front());
    EXPECT_EQ(r.stale_separators, 0);
    EXPECT_EQ(engine.PinnedBuffers(), 0);
  }
  std::vector<uint8_t>& File(const std::string& name = "t.ndx") { return files.Bytes(name); }

  MemoryBlockFileSystem files;
  IdxEngine engine{files};
};

}  // namespace ktal::testing
