// The bytes the engine writes: fixed sequences of insertions, deletions and
// replacements give files whose checksums were taken from the engine as it was
// before its reads were reworked. Whatever changes in how blocks are read,
// cached or journalled, the files written for the same operations stay byte
// for byte the same, with every pool size and with the journal on or off. KTAL_PRINT_CHECKSUMS=1 prints the
// checksums found (to renew the table after a deliberate change of the format
// rules, never to make a failing test pass).
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "index_fixture.h"

namespace ktal::testing {
namespace {

uint64_t Fnv1a(const std::vector<uint8_t>& bytes) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (uint8_t b : bytes) {
    h ^= b;
    h *= 0x100000001b3ull;
  }
  return h;
}

std::string NameKey(std::mt19937& rng) {
  auto word = [&](int min, int max) {
    int len = min + static_cast<int>(rng() % (max - min + 1));
    std::string w;
    for (int i = 0; i < len; ++i) w += static_cast<char>('a' + rng() % 26);
    w[0] = static_cast<char>(w[0] - 32);
    return w;
  };
  std::string k = word(2, 12) + ", " + word(2, 10);
  if (rng() % 4 == 0) k = k.substr(0, 5);  // many equal keys: shared texts
  return k.substr(0, 31);
}

std::string AddressKey(std::mt19937& rng) {
  return Key6(static_cast<int16_t>(1 + rng() % 3), static_cast<int16_t>(1 + rng() % 400),
              static_cast<int16_t>(rng() % 50));
}

struct Workload {
  const char* name;
  bool names;
  int keys;
  uint64_t checksum;
  size_t size;
};

// Inserts `keys` pairs in random order, deletes two thirds of them, replaces
// a few hundred, inserts a quarter again; every result is checked against
// what the operation must give.
std::vector<uint8_t> WriteIndex(const Workload& w, int buffers, bool journal) {
  MemoryBlockFileSystem files;
  IdxEngine engine(files);
  EXPECT_EQ(engine.IdxInit(buffers, 512), IDX_OK);
  EXPECT_TRUE(engine.SetJournal(journal));
  IdxCursor* c = engine.IdxCreate("b.ndx", nullptr, 512);
  EXPECT_NE(c, nullptr);
  std::mt19937 rng(7);
  std::vector<std::string> keys;
  for (int i = 0; i < w.keys; ++i) keys.push_back(w.names ? NameKey(rng) : AddressKey(rng));
  auto insert = [&](int i) {
    EXPECT_EQ(engine.IdxInsert(c, keys[i].data(), static_cast<int>(keys[i].size()), i, true),
              IDX_OK);
  };
  auto erase = [&](int i) {
    EXPECT_EQ(engine.IdxDelete(c, keys[i].data(), static_cast<int>(keys[i].size()), i), IDX_OK);
  };
  std::vector<int> order(w.keys);
  for (int i = 0; i < w.keys; ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), rng);
  for (int i : order) insert(i);
  std::shuffle(order.begin(), order.end(), rng);
  int gone = w.keys * 2 / 3;
  for (int k = 0; k < gone; ++k) erase(order[k]);
  for (int k = gone; k < gone + 300 && k < w.keys; ++k) {
    int i = order[k];
    std::string fresh = w.names ? NameKey(rng) : AddressKey(rng);
    int32_t data = w.keys + k;
    EXPECT_EQ(engine.IdxReplace(c, keys[i].data(), static_cast<int>(keys[i].size()), i,
                                fresh.data(), static_cast<int>(fresh.size()), data, true),
              IDX_OK);
  }
  for (int k = 0; k < gone / 2; ++k) insert(order[k]);
  EXPECT_TRUE(IdxCheck(engine, c).ok);
  EXPECT_EQ(engine.IdxClose(c), IDX_OK);
  EXPECT_EQ(engine.IdxTerm(), IDX_OK);
  return files.Bytes("b.ndx");
}

constexpr Workload kWorkloads[] = {
    {"names", true, 6000, 0x5cb86b2ac118acb7ull, 169984},
    {"addresses", false, 9000, 0xd18ea7f0058c8b8full, 160256},
    {"few names", true, 400, 0xf0ab709990dfe089ull, 12800},
};

TEST(IdxBytesTest, FilesAreByteForByteThoseOfTheReferenceEngine) {
  bool print = std::getenv("KTAL_PRINT_CHECKSUMS") != nullptr;
  for (const Workload& w : kWorkloads) {
    for (int buffers : {4, 5, 9, 300}) {
     for (bool journal : {false, true}) {
      if (print && journal) continue;
      SCOPED_TRACE(std::string(w.name) + " with " + std::to_string(buffers) + " buffers" +
                   (journal ? ", journal on" : ""));
      std::vector<uint8_t> bytes = WriteIndex(w, buffers, journal);
      if (print) {
        std::printf("{\"%s\", %d buffers: 0x%016llxull, %zu}\n", w.name, buffers,
                    static_cast<unsigned long long>(Fnv1a(bytes)), bytes.size());
        continue;
      }
      EXPECT_EQ(Fnv1a(bytes), w.checksum);
      EXPECT_EQ(bytes.size(), w.size);
     }
    }
  }
}

}  // namespace
}  // namespace ktal::testing
