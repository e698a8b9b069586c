// The in-block search against an oracle that shares nothing with it: the
// pairs decoded from the block into plain strings, and std::lower_bound over
// them with a compare written out byte by byte. With the default compare
// function the search takes a faster road than with any other; both must
// give the oracle's answers.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "index_fixture.h"

namespace ktal::testing {
namespace {

// The default rule, spelt out byte by byte, behind a pointer the search does
// not know.
int ReferenceCompare(const uint8_t* a, int a_length, const uint8_t* b, int b_length) {
  auto fold = [](uint8_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  for (int i = 0; i < std::min(a_length, b_length); ++i) {
    if (fold(a[i]) != fold(b[i])) return fold(a[i]) < fold(b[i]) ? -1 : 1;
  }
  return a_length == b_length ? 0 : (a_length < b_length ? -1 : 1);
}

struct Decoded {
  std::string key;
  int32_t data;
};

// Every pair of a leaf, read from its slots into strings.
std::vector<Decoded> Decode(const std::vector<uint8_t>& block) {
  std::vector<Decoded> out;
  int n = GetI16(&block[12]);
  for (int i = 0; i < n; ++i) {
    const uint8_t* slot = &block[16 + 8 * i];
    int off = GetU16(slot), len = GetU16(slot + 2);
    out.push_back({std::string(reinterpret_cast<const char*>(&block[off]), len), GetI32(slot + 4)});
  }
  return out;
}

int ComparePair(const std::string& k, int32_t d, const Decoded& e) {
  int c = ReferenceCompare(reinterpret_cast<const uint8_t*>(k.data()), static_cast<int>(k.size()),
                           reinterpret_cast<const uint8_t*>(e.key.data()),
                           static_cast<int>(e.key.size()));
  if (c != 0) return c;
  return d < e.data ? -1 : (d > e.data ? 1 : 0);
}

// The answer the search must give: the first entry not lower than the pair,
// and how the pair compares with it (1 with the count when every entry is
// lower).
IdxSearch Oracle(const std::vector<Decoded>& pairs, const std::string& key, int32_t data) {
  auto at = std::lower_bound(pairs.begin(), pairs.end(), 0, [&](const Decoded& e, int) {
    return ComparePair(key, data, e) > 0;
  });
  int index = static_cast<int>(at - pairs.begin());
  if (at == pairs.end()) return {1, index};
  return {ComparePair(key, data, *at), index};
}

std::string RandomKey(std::mt19937& rng, const std::string& stem, int max_extra) {
  static const char kBytes[] = "aAbByYzZ@[`{\x00\x7F\x80\xE9\xFF";
  std::string k = stem.substr(0, rng() % (stem.size() + 1));
  int extra = static_cast<int>(rng() % (max_extra + 1));
  for (int i = 0; i < extra; ++i) k += kBytes[rng() % (sizeof kBytes - 1)];
  return k;
}

TEST(IdxSearchTest, SearchGivesTheOraclesAnswers) {
  std::mt19937 rng(11);
  for (int round = 0; round < 400; ++round) {
    // Keys sharing a stem, so that whole words compare equal; some blocks
    // hold a few long keys, whose last one ends at the block's end.
    bool long_keys = round % 5 == 0;
    std::string stem = RandomKey(rng, "", long_keys ? 300 : 20);
    IdxEntryList entries;
    int bytes = kIdxHeaderSize;
    while (true) {
      IdxPair e;
      std::string k = RandomKey(rng, stem, long_keys ? 40 : 12);
      e.key.assign(reinterpret_cast<const uint8_t*>(k.data()),
                   reinterpret_cast<const uint8_t*>(k.data()) + k.size());
      e.data = static_cast<int32_t>(rng() % 5) - 2;
      if (bytes + kIdxLeafSlot + e.len() > 512) break;
      bytes += kIdxLeafSlot + e.len();
      entries.push_back(e);
    }
    auto less = [](const IdxPair& a, const IdxPair& b) {
      int c = ReferenceCompare(a.k(), a.len(), b.k(), b.len());
      return c != 0 ? c < 0 : a.data < b.data;
    };
    std::sort(entries.begin(), entries.end(), less);
    entries.erase(std::unique(entries.begin(), entries.end(),
                              [&](const IdxPair& a, const IdxPair& b) {
                                return !less(a, b) && !less(b, a);
                              }),
                  entries.end());
    std::vector<uint8_t> block(512);
    IdxBlock b(block.data(), 512);
    IdxInitBlock(b, true, 0);
    IdxStoreEntries(b, entries, ReferenceCompare);
    ASSERT_TRUE(IdxLayoutValid(block.data(), 512));
    std::vector<Decoded> pairs = Decode(block);
    ASSERT_EQ(pairs.size(), entries.size());
    for (int probe = 0; probe < 50; ++probe) {
      std::string k = RandomKey(rng, stem, long_keys ? 40 : 12);
      int32_t data = static_cast<int32_t>(rng() % 5) - 2;
      const uint8_t* key = reinterpret_cast<const uint8_t*>(k.data());
      int len = static_cast<int>(k.size());
      IdxSearch want = Oracle(pairs, k, data);
      for (IdxCompareFn cmp : {IdxDefaultCompare, ReferenceCompare}) {
        IdxSearch got = IdxSearchBlock(b, cmp, key, len, data);
        ASSERT_EQ(got.cmp, want.cmp) << round << "/" << probe;
        ASSERT_EQ(got.index, want.index) << round << "/" << probe;
      }
    }
  }
}

}  // namespace
}  // namespace ktal::testing
