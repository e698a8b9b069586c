// The in-block search: with the default compare function it takes a faster
// road than with any other; both must give the answers of the file format's
// binary search, spelt out here step by step.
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

// The search of the file format, step by step: binary search stopping at an
// equal entry; where it ends, one more comparison.
IdxSearch FormatSearch(const IdxBlock& b, const uint8_t* key, int len, int32_t data) {
  int n = b.key_count();
  if (n <= 0) return {1, 0};
  auto compare = [&](int i) {
    int c = ReferenceCompare(key, len, b.key(i), b.key_length(i));
    if (c != 0) return c;
    return data < b.data(i) ? -1 : (data > b.data(i) ? 1 : 0);
  };
  int lo = 0, hi = n - 1, mid = 0, last = 0;
  while (lo <= hi) {
    mid = (lo + hi) / 2;
    int c = compare(mid);
    if (c == 0) return {0, mid};
    if (c < 0) {
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
    last = c;
  }
  if (last > 0) ++mid;
  if (mid < n) return {compare(mid), mid};
  return {1, n};
}

std::string RandomKey(std::mt19937& rng, const std::string& stem, int max_extra) {
  static const char kBytes[] = "aAbByYzZ@[`{\x00\x7F\x80\xE9\xFF";
  std::string k = stem.substr(0, rng() % (stem.size() + 1));
  int extra = static_cast<int>(rng() % (max_extra + 1));
  for (int i = 0; i < extra; ++i) k += kBytes[rng() % (sizeof kBytes - 1)];
  return k;
}

TEST(IdxSearchTest, SearchGivesTheFormatsAnswers) {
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
    for (int probe = 0; probe < 50; ++probe) {
      std::string k = RandomKey(rng, stem, long_keys ? 40 : 12);
      int32_t data = static_cast<int32_t>(rng() % 5) - 2;
      const uint8_t* key = reinterpret_cast<const uint8_t*>(k.data());
      int len = static_cast<int>(k.size());
      IdxSearch want = FormatSearch(b, key, len, data);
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
