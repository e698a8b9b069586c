// Long random sequences of changes, searches and cursor steps run against the
// engine and against a std::multimap model side by side; the structural
// checker runs after every operation. KTAL_MODEL_OPS sets the number of
// operations per run (a few thousand by default), KTAL_MODEL_SEED the seed.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <string>

#include "index_fixture.h"

namespace ktal::testing {
namespace {

// Random inserts, deletes, replaces, finds and cursor moves run on three cursors over one index,
// while a std::multimap model ordered by the engine's default compare predicts every result. Step
// picks one operation, updates the expected position (exp_) and saved position (saved_) of the
// cursor it used, and then checks IdxCurrent on all three cursors. When a pair leaves the index,
// FollowRemoval moves every cursor and saved position that stood on it. FollowRemoval must run
// before the model erases the pair, because it looks up the pair's successor in the model. After
// each Step the test loop runs the structural checker and compares its entry count with the
// model's size.
struct KeyLess {
  bool operator()(const std::string& a, const std::string& b) const {
    return IdxDefaultCompare(reinterpret_cast<const uint8_t*>(a.data()), static_cast<int>(a.size()),
                             reinterpret_cast<const uint8_t*>(b.data()),
                             static_cast<int>(b.size())) < 0;
  }
};

struct Pair {
  std::string key;
  int32_t data;
};

int KeyCmp(const std::string& a, const std::string& b) {
  return IdxDefaultCompare(reinterpret_cast<const uint8_t*>(a.data()), static_cast<int>(a.size()),
                           reinterpret_cast<const uint8_t*>(b.data()), static_cast<int>(b.size()));
}

// Data are compared with < and > rather than subtracted, so the extreme values RandomData produces
// (INT32_MIN against INT32_MAX) cannot overflow.
int PairCmp(const Pair& a, const Pair& b) {
  int c = KeyCmp(a.key, b.key);
  if (c != 0) return c;
  return a.data < b.data ? -1 : (a.data > b.data ? 1 : 0);
}

// The model: keys ordered by the default compare function, data by value
// within a key (std::multimap keeps equal keys in insertion order, so the
// data of one key are kept sorted by inserting each at its place).
class Model {
 public:
  bool Has(const Pair& p) const { return Find(p) != map_.end(); }
  bool HasKey(const std::string& key) const { return map_.count(key) != 0; }
  size_t size() const { return map_.size(); }
  void Insert(const Pair& p) {
    auto [lo, hi] = map_.equal_range(p.key);
    auto at = lo;
    while (at != hi && at->second < p.data) ++at;
    map_.emplace_hint(at, p.key, p.data);
  }
  // Callers erase only pairs that Has has confirmed; Find gives end() for an absent pair.
  void Erase(const Pair& p) { map_.erase(Find(p)); }
  // The first pair not lower than p, if any.
  std::optional<Pair> LowerBound(const Pair& p) const {
    // Starts at the first pair whose key is not lower, then skips pairs of that key with lower
    // data. Example: key "b" holding data 1 and 5, probe ("b", 3) skips ("b", 1) and returns ("b",
    // 5).
    for (auto it = map_.lower_bound(p.key); it != map_.end(); ++it) {
      Pair q{it->first, it->second};
      if (PairCmp(q, p) >= 0) return q;
    }
    return std::nullopt;
  }
  // p must be present. It is the position of a tracked cursor, or a pair about to be removed.
  std::optional<Pair> After(const Pair& p) const {
    auto it = Find(p);
    if (++it == map_.end()) return std::nullopt;
    return Pair{it->first, it->second};
  }
  std::optional<Pair> Before(const Pair& p) const {
    auto it = Find(p);
    if (it == map_.begin()) return std::nullopt;
    --it;
    return Pair{it->first, it->second};
  }
  std::optional<Pair> First() const {
    if (map_.empty()) return std::nullopt;
    return Pair{map_.begin()->first, map_.begin()->second};
  }
  std::optional<Pair> Last() const {
    if (map_.empty()) return std::nullopt;
    return Pair{map_.rbegin()->first, map_.rbegin()->second};
  }
  // Linear walk, so the replace branch's scan over every index costs quadratic time in the model's
  // size.
  std::optional<Pair> Nth(size_t n) const {
    if (n >= map_.size()) return std::nullopt;
    auto it = map_.begin();
    std::advance(it, n);
    return Pair{it->first, it->second};
  }

 private:
  std::multimap<std::string, int32_t, KeyLess>::const_iterator Find(const Pair& p) const {
    auto [lo, hi] = map_.equal_range(p.key);
    for (auto it = lo; it != hi; ++it) {
      if (it->second == p.data) return it;
    }
    return map_.end();
  }
  std::multimap<std::string, int32_t, KeyLess> map_;
};

// Where a cursor should stand: on a pair, or before the first / after the last.
struct Expect {
  // A newly opened cursor stands before the first pair, and Reopen resets each expectation to this
  // default.
  int state = IDX_BOF;
  Pair pair;
};

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  // An unset or empty variable gives the fallback; atoi turns non-numeric text into 0.
  return v && *v ? std::atoi(v) : fallback;
}

struct ModelParams {
  int buffers;
  int block_size;
  int max_key;  // longest key generated
  const char* name;
};

class IndexModel : public MemIndex, public ::testing::WithParamInterface<ModelParams> {
 protected:
  static constexpr int kCursors = 3;

  void SetUp() override {
    StartEngine(GetParam().buffers, 0);
    // The seed is also put into the test's trace, so a failing run can be repeated with
    // KTAL_MODEL_SEED.
    seed_ = static_cast<uint32_t>(EnvInt("KTAL_MODEL_SEED", 20240611));
    rng_.seed(seed_);
    ops_ = EnvInt("KTAL_MODEL_OPS", 3000);
    // Cursor 0 creates the file with the chosen block size, and the others open it, so all three
    // share one index.
    cur_[0] = Create("m.ndx", nullptr, GetParam().block_size);
    ASSERT_NE(cur_[0], nullptr);
    for (int i = 1; i < kCursors; ++i) {
      cur_[i] = engine.IdxOpen("m.ndx", nullptr);
      ASSERT_NE(cur_[i], nullptr);
    }
  }

  int Rand(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  std::string RandomKey() {
    int max = GetParam().max_key;
    int roll = Rand(100);
    // 70% of keys are 0–4 bytes, 22% are 5–34 and 8% are 0..max; all are clipped to max. Example:
    // with max 12, a 5 + 29 = 34 roll becomes 12.
    int len = roll < 70 ? Rand(5) : roll < 92 ? 5 + Rand(30) : Rand(max + 1);
    len = std::min(len, max);
    static const char kLetters[] = "aAbBcd";
    std::string k;
    // Short keys draw only from "aAbB", so keys equal under the compare function turn up often.
    // Other keys also use c and d; Rand(6) never reaches the terminator.
    for (int i = 0; i < len; ++i) k += kLetters[Rand(roll < 70 ? 4 : 6)];
    return k;
  }
  int32_t RandomData() {
    int roll = Rand(10);
    // One roll in ten lands near INT32_MIN and one near INT32_MAX; the rest fall in -10..29.
    if (roll == 0) return INT32_MIN + Rand(3);
    if (roll == 1) return INT32_MAX - Rand(3);
    return Rand(40) - 10;
  }
  // Usually a pair that is present, sometimes a random one.
  Pair SomePair() {
    // Three times in four, when the model is non-empty, an existing pair is taken, so delete,
    // replace and findpair mostly hit present pairs.
    if (model_.size() > 0 && Rand(4) != 0) return *model_.Nth(Rand(static_cast<int>(model_.size())));
    return {RandomKey(), RandomData()};
  }

  void ExpectOn(int ci, const Expect& e, int result, int32_t data, const char* op) {
    SCOPED_TRACE(op);
    // Before-first and after-last must be reported exactly; data and key are not looked at.
    if (e.state != IDX_OK) {
      ASSERT_EQ(result, e.state);
      return;
    }
    // Standing on a pair may be reported as OK, FOUND or NEXT. The key is compared with KeyCmp, so
    // any spelling equal under the compare function passes.
    ASSERT_TRUE(result == IDX_OK || result == IDX_FOUND || result == IDX_NEXT) << result;
    ASSERT_EQ(data, e.pair.data);
    std::string key = KeyAt(cur_[ci]);
    ASSERT_EQ(KeyCmp(key, e.pair.key), 0);
  }

  // After the pair p left the index: cursors on it rest on the pair after it.
  void FollowRemoval(const Pair& p) {
    std::optional<Pair> after = model_.After(p);
    auto fix = [&](Expect& e) {
      if (e.state != IDX_OK || PairCmp(e.pair, p) != 0) return;
      // Example: a cursor on ("a", 2) with ("b", 0) next moves to ("b", 0); with no successor it
      // goes to EOF.
      if (after) e.pair = *after; else e = {IDX_EOF, {}};
    };
    for (int i = 0; i < kCursors; ++i) {
      fix(exp_[i]);
      if (saved_[i]) fix(*saved_[i]);
    }
  }

  void Step() {
    int ci = Rand(kCursors);
    IdxCursor* c = cur_[ci];
    int32_t data = 0;
    int op = Rand(100);
    if (op < 30) {
      Pair p{RandomKey(), RandomData()};
      bool dups = Rand(4) != 0;
      // Without duplicates, any equal key at all makes the insert fail, not only the same pair.
      bool ok = !model_.Has(p) && (dups || !model_.HasKey(p.key));
      ASSERT_EQ(Insert(c, p.key, p.data, dups), ok ? IDX_OK : IDX_ERROR) << "insert";
      if (ok) model_.Insert(p);
    } else if (op < 50) {
      Pair p = SomePair();
      bool ok = model_.Has(p);
      // The cursors move before the model loses p, because After needs p still present.
      if (ok) FollowRemoval(p);
      ASSERT_EQ(Delete(c, p.key, p.data), ok ? IDX_OK : IDX_ERROR) << "delete";
      if (ok) model_.Erase(p);
    } else if (op < 58) {
      Pair o = SomePair();
      // One time in three the key is kept and only the data change.
      Pair n = Rand(3) == 0 ? Pair{o.key, RandomData()} : Pair{RandomKey(), RandomData()};
      bool dups = Rand(3) != 0;
      bool same = PairCmp(o, n) == 0;
      bool other_key = false;
      if (!dups) {
        // Another entry (not the old pair) with the new key?
        for (size_t i = 0; i < model_.size() && !other_key; ++i) {
          Pair q = *model_.Nth(i);
          // The old pair is excluded, so replacing ("k", 7) by ("k", 8) without duplicates is not
          // refused by the pair it replaces.
          if (KeyCmp(q.key, n.key) == 0 && PairCmp(q, o) != 0) other_key = true;
        }
      }
      // Replacing a pair by itself is expected to succeed whether or not it is present. Otherwise
      // the old pair must exist, the new must not, and, without duplicates, no other entry may
      // hold the new key.
      bool ok = same || (model_.Has(o) && !model_.Has(n) && !other_key);
      // Cursors on the old pair go to its successor; none follow it to the new pair.
      if (ok && !same) FollowRemoval(o);
      ASSERT_EQ(engine.IdxReplace(c, o.key.data(), static_cast<int>(o.key.size()), o.data,
                                  n.key.data(), static_cast<int>(n.key.size()), n.data, dups),
                ok ? IDX_OK : IDX_ERROR)
          << "replace";
      if (ok && !same) {
        model_.Erase(o);
        model_.Insert(n);
      }
    } else if (op < 66) {
      std::string key = RandomKey();
      if (model_.size() > 0 && Rand(2)) key = model_.Nth(Rand(static_cast<int>(model_.size())))->key;
      // INT32_MIN as data makes this the first pair whose key is not lower: FOUND when that key is
      // equal, NEXT when it is greater, EOF when there is none.
      std::optional<Pair> at = model_.LowerBound({key, INT32_MIN});
      int r = Find(c, key, &data);
      if (!at) {
        ASSERT_EQ(r, IDX_EOF);
        exp_[ci] = {IDX_EOF, {}};
      } else {
        ASSERT_EQ(r, KeyCmp(at->key, key) == 0 ? IDX_FOUND : IDX_NEXT);
        exp_[ci] = {IDX_OK, *at};
        ExpectOn(ci, exp_[ci], r, data, "find");
      }
    } else if (op < 72) {
      Pair p = SomePair();
      std::optional<Pair> at = model_.LowerBound(p);
      // The data are passed in as the search pair and come back as the data found.
      data = p.data;
      int r = engine.IdxFindPair(c, p.key.data(), static_cast<int>(p.key.size()), &data);
      if (!at) {
        ASSERT_EQ(r, IDX_EOF);
        exp_[ci] = {IDX_EOF, {}};
      } else {
        ASSERT_EQ(r, PairCmp(*at, p) == 0 ? IDX_FOUND : IDX_NEXT);
        exp_[ci] = {IDX_OK, *at};
        ExpectOn(ci, exp_[ci], r, data, "findpair");
      }
    } else if (op < 80) {
      Expect& e = exp_[ci];
      // Next from before-first gives the first pair; from after-last it stays at EOF.
      std::optional<Pair> n = e.state == IDX_BOF ? model_.First()
                              : e.state == IDX_EOF ? std::nullopt
                                                   : model_.After(e.pair);
      int r = engine.IdxNext(c, &data);
      e = n ? Expect{IDX_OK, *n} : Expect{IDX_EOF, {}};
      ExpectOn(ci, e, r, data, "next");
    } else if (op < 88) {
      Expect& e = exp_[ci];
      // Prev mirrors Next: from after-last it gives the last pair; from before-first it stays at
      // BOF.
      std::optional<Pair> n = e.state == IDX_EOF ? model_.Last()
                              : e.state == IDX_BOF ? std::nullopt
                                                   : model_.Before(e.pair);
      int r = engine.IdxPrev(c, &data);
      e = n ? Expect{IDX_OK, *n} : Expect{IDX_BOF, {}};
      ExpectOn(ci, e, r, data, "prev");
    } else if (op < 90) {
      std::optional<Pair> f = model_.First();
      int r = engine.IdxFirst(c, &data);
      // On an empty index, First leaves the cursor after the last pair, and Last (below) leaves it
      // before the first.
      exp_[ci] = f ? Expect{IDX_OK, *f} : Expect{IDX_EOF, {}};
      ExpectOn(ci, exp_[ci], r, data, "first");
    } else if (op < 92) {
      std::optional<Pair> l = model_.Last();
      int r = engine.IdxLast(c, &data);
      exp_[ci] = l ? Expect{IDX_OK, *l} : Expect{IDX_BOF, {}};
      ExpectOn(ci, exp_[ci], r, data, "last");
    } else if (op < 95) {
      ASSERT_EQ(engine.IdxSavePos(c), IDX_OK);
      // The saved expectation is a copy, which FollowRemoval keeps moving along with the cursors.
      saved_[ci] = exp_[ci];
    } else if (op < 98) {
      int r = engine.IdxRestorePos(c, &data);
      if (!saved_[ci]) {
        // Restoring with nothing saved must fail.
        ASSERT_EQ(r, IDX_ERROR);
      } else {
        exp_[ci] = *saved_[ci];
        ExpectOn(ci, exp_[ci], r, data, "restore");
      }
    } else {
      Reopen();
    }
    // Every cursor still stands where the model says.
    for (int i = 0; i < kCursors; ++i) {
      int r = engine.IdxCurrent(cur_[i], &data);
      ExpectOn(i, exp_[i], r, data, "current");
    }
  }

  void Reopen() {
    for (int i = 0; i < kCursors; ++i) ASSERT_EQ(engine.IdxClose(cur_[i]), IDX_OK);
    // After all three closes, no file may remain open. The reopened cursors stand before the first
    // pair and have no saved position.
    ASSERT_EQ(engine.OpenFiles(), 0);
    for (int i = 0; i < kCursors; ++i) {
      cur_[i] = engine.IdxOpen("m.ndx", nullptr);
      ASSERT_NE(cur_[i], nullptr);
      exp_[i] = {};
      saved_[i].reset();
    }
  }

  uint32_t seed_ = 0;
  int ops_ = 0;
  std::mt19937 rng_;
  Model model_;
  IdxCursor* cur_[kCursors] = {};
  Expect exp_[kCursors];
  std::optional<Expect> saved_[kCursors];
};

TEST_P(IndexModel, MatchesMultimapAndStaysSound) {
  SCOPED_TRACE("seed " + std::to_string(seed_));
  for (int i = 0; i < ops_; ++i) {
    SCOPED_TRACE("operation " + std::to_string(i));
    ASSERT_NO_FATAL_FAILURE(Step());
    // Cursor 0 serves the checker. No buffer may stay pinned between operations.
    IdxCheckResult r = IdxCheck(engine, cur_[0]);
    ASSERT_TRUE(r.ok) << r.messages.front();
    ASSERT_EQ(r.stale_separators, 0) << r.messages.front();
    ASSERT_EQ(r.entries, static_cast<int64_t>(model_.size()));
    ASSERT_EQ(engine.PinnedBuffers(), 0);
  }
  // Everything reaches the disk and reads back sound.
  for (IdxCursor* c : cur_) ASSERT_EQ(engine.IdxClose(c), IDX_OK);
  // With every cursor closed, the file is opened again and checked, so the blocks written to disk
  // must agree with the model.
  IdxCursor* c = engine.IdxOpen("m.ndx", nullptr);
  ASSERT_NE(c, nullptr);
  IdxCheckResult r = IdxCheck(engine, c);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.entries, static_cast<int64_t>(model_.size()));
}

// Each case gives the pool's buffer count, the block size and the longest generated key; 484 is
// the longest key a 512-byte block accepts.
INSTANTIATE_TEST_SUITE_P(
    Pools, IndexModel,
    ::testing::Values(ModelParams{4, 512, 484, "FourBuffersLongKeys"},
                      ModelParams{5, 512, 31, "HostPoolNameKeys"},
                      ModelParams{8, 512, 12, "EightBuffersShortKeys"},
                      ModelParams{9, 512, 40, "NineBuffersShortKeys"},
                      ModelParams{64, 512, 40, "ManyBuffersShortKeys"},
                      ModelParams{300, 512, 200, "LargePool"},
                      ModelParams{4, 128, 100, "SmallBlocks"}),
    [](const ::testing::TestParamInfo<ModelParams>& info) { return info.param.name; });

}  // namespace
}  // namespace ktal::testing
