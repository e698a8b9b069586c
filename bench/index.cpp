// bench-index: the index engine against SQLite on the same keys.
//
// For 10,000, 100,000 and 1,000,000 keys of two kinds (name keys of up to 31
// characters and 6-byte address keys, from a fixed seed) it times a bulk
// insert, random point lookups, a full ordered scan and the deletion of every
// key (at most 200,000 lookups and deletions per run), on real files in a
// temporary directory:
//   engine/5     the pool the host's callers use: five 512-byte buffers
//   engine/big   a larger pool, as kTal's own tools may ask for (-b COUNT)
//   sqlite/def   SQLite with its defaults
//   sqlite/512   SQLite held to the engine's constraints: page_size 512, cache_size 5
// SQLite keeps the pairs in a WITHOUT ROWID table keyed on (key COLLATE NOCASE,
// data); each phase runs in one transaction. Prints ops/s and the ratios
// engine/5 : sqlite/512 and engine/big : sqlite/def.
//
// On a busy machine single runs scatter: each configuration runs -r times
// (default 3 up to 100,000 keys, once above) and the best rate of each
// operation counts.
//
//   bench-index [-n 10000,100000] [-b BUFFERS] [-d DIR] [-r RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "index/index.h"

#ifdef KTAL_HAVE_SQLITE
#include <sqlite3.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

struct Workload {
  std::string kind;
  std::vector<std::string> keys;  // keys[i] has data i
  std::vector<int32_t> lookups;   // indexes into keys
  std::vector<int32_t> deletions; // distinct indexes in random order
};

std::string RandomWord(std::mt19937& rng, int min, int max) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz";
  int len = std::uniform_int_distribution<int>(min, max)(rng);
  std::string w;
  for (int i = 0; i < len; ++i) w += kLetters[rng() % 26];
  w[0] = static_cast<char>(w[0] - 32);
  return w;
}

Workload MakeWorkload(const std::string& kind, int n, uint32_t seed) {
  Workload w;
  w.kind = kind;
  std::mt19937 rng(seed);
  w.keys.reserve(n);
  for (int i = 0; i < n; ++i) {
    if (kind == "name") {
      std::string k = RandomWord(rng, 3, 12);
      k.append(", ").append(RandomWord(rng, 3, 10));
      if (rng() % 3 == 0) k.append(1, ' ').append(RandomWord(rng, 1, 1));
      w.keys.push_back(k.substr(0, 31));
    } else {
      uint8_t b[6];
      int16_t zone = static_cast<int16_t>(1 + rng() % 6), net = static_cast<int16_t>(1 + rng() % 5000),
              node = static_cast<int16_t>(rng() % 10000);
      ktal::PutI16(b, zone);
      ktal::PutI16(b + 2, net);
      ktal::PutI16(b + 4, node);
      w.keys.emplace_back(reinterpret_cast<char*>(b), 6);
    }
  }
  int lookups = std::min(n, 200000);
  for (int i = 0; i < lookups; ++i) w.lookups.push_back(static_cast<int32_t>(rng() % n));
  for (int i = 0; i < n; ++i) w.deletions.push_back(i);
  std::shuffle(w.deletions.begin(), w.deletions.end(), rng);
  w.deletions.resize(std::min(n, 200000));  // SQLite at 512-byte pages deletes slowly
  return w;
}

struct Rates {
  double insert = 0, lookup = 0, scan = 0, erase = 0;
  bool ok = true;
  std::string note;
};

double PerSecond(int64_t ops, Clock::time_point start) {
  double s = std::chrono::duration<double>(Clock::now() - start).count();
  return s > 0 ? ops / s : 0;
}

// ---- The engine ------------------------------------------------------------------

Rates RunEngine(const Workload& w, int buffers, const std::string& path) {
  Rates r;
  std::filesystem::remove(path);
  ktal::IdxEngine engine;
  if (engine.IdxInit(buffers, 512) != ktal::IDX_OK) return {0, 0, 0, 0, false, "init failed"};
  ktal::IdxCursor* c = engine.IdxCreate(path, nullptr, 512);
  if (!c) return {0, 0, 0, 0, false, "create failed"};
  int n = static_cast<int>(w.keys.size());

  auto t = Clock::now();
  for (int i = 0; i < n; ++i) {
    const std::string& k = w.keys[i];
    if (engine.IdxInsert(c, k.data(), static_cast<int>(k.size()), i, true) != ktal::IDX_OK) {
      r.ok = false;
    }
  }
  engine.IdxFlush(c);
  r.insert = PerSecond(n, t);

  t = Clock::now();
  int32_t d = 0;
  for (int32_t i : w.lookups) {
    const std::string& k = w.keys[i];
    if (engine.IdxFind(c, k.data(), static_cast<int>(k.size()), &d) != ktal::IDX_FOUND) r.ok = false;
  }
  r.lookup = PerSecond(static_cast<int64_t>(w.lookups.size()), t);

  t = Clock::now();
  int64_t seen = 0;
  for (int s = engine.IdxFirst(c, &d); s == ktal::IDX_OK; s = engine.IdxNext(c, &d)) ++seen;
  r.scan = PerSecond(seen, t);
  if (seen != n) r.ok = false;

  t = Clock::now();
  for (int32_t i : w.deletions) {
    const std::string& k = w.keys[i];
    if (engine.IdxDelete(c, k.data(), static_cast<int>(k.size()), i) != ktal::IDX_OK) r.ok = false;
  }
  engine.IdxFlush(c);
  r.erase = PerSecond(static_cast<int64_t>(w.deletions.size()), t);
  if (!r.ok) r.note = "engine gave a wrong result";
  engine.IdxClose(c);
  engine.IdxTerm();
  std::filesystem::remove(path);
  return r;
}

// ---- SQLite -------------------------------------------------------------------------

#ifdef KTAL_HAVE_SQLITE
Rates RunSqlite(const Workload& w, bool constrained, const std::string& path) {
  Rates r;
  std::filesystem::remove(path);
  std::filesystem::remove(path + "-journal");
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return {0, 0, 0, 0, false, "open failed"};
  auto exec = [&](const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); };
  if (constrained) {
    exec("PRAGMA page_size=512");
    exec("PRAGMA cache_size=5");
  }
  bool text = w.kind == "name";
  exec(text ? "CREATE TABLE t (key TEXT COLLATE NOCASE, data INTEGER, PRIMARY KEY (key, data)) "
              "WITHOUT ROWID"
            : "CREATE TABLE t (key BLOB COLLATE NOCASE, data INTEGER, PRIMARY KEY (key, data)) "
              "WITHOUT ROWID");
  auto bind_key = [&](sqlite3_stmt* st, const std::string& k) {
    if (text) {
      sqlite3_bind_text(st, 1, k.data(), static_cast<int>(k.size()), SQLITE_STATIC);
    } else {
      sqlite3_bind_blob(st, 1, k.data(), static_cast<int>(k.size()), SQLITE_STATIC);
    }
  };
  int n = static_cast<int>(w.keys.size());
  sqlite3_stmt* ins = nullptr;
  sqlite3_stmt* get = nullptr;
  sqlite3_stmt* all = nullptr;
  sqlite3_stmt* del = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t (key, data) VALUES (?, ?)", -1, &ins, nullptr);
  sqlite3_prepare_v2(db, "SELECT data FROM t WHERE key = ? ORDER BY data LIMIT 1", -1, &get,
                     nullptr);
  sqlite3_prepare_v2(db, "SELECT key, data FROM t ORDER BY key, data", -1, &all, nullptr);
  sqlite3_prepare_v2(db, "DELETE FROM t WHERE key = ? AND data = ?", -1, &del, nullptr);

  auto t = Clock::now();
  exec("BEGIN");
  for (int i = 0; i < n; ++i) {
    bind_key(ins, w.keys[i]);
    sqlite3_bind_int(ins, 2, i);
    if (sqlite3_step(ins) != SQLITE_DONE) r.ok = false;
    sqlite3_reset(ins);
  }
  exec("COMMIT");
  r.insert = PerSecond(n, t);

  t = Clock::now();
  exec("BEGIN");
  for (int32_t i : w.lookups) {
    bind_key(get, w.keys[i]);
    if (sqlite3_step(get) != SQLITE_ROW) r.ok = false;
    sqlite3_reset(get);
  }
  exec("COMMIT");
  r.lookup = PerSecond(static_cast<int64_t>(w.lookups.size()), t);

  t = Clock::now();
  exec("BEGIN");
  int64_t seen = 0;
  while (sqlite3_step(all) == SQLITE_ROW) {
    sqlite3_column_blob(all, 0);
    sqlite3_column_int(all, 1);
    ++seen;
  }
  sqlite3_reset(all);
  exec("COMMIT");
  r.scan = PerSecond(seen, t);
  if (seen != n) r.ok = false;

  t = Clock::now();
  exec("BEGIN");
  for (int32_t i : w.deletions) {
    bind_key(del, w.keys[i]);
    sqlite3_bind_int(del, 2, i);
    if (sqlite3_step(del) != SQLITE_DONE) r.ok = false;
    sqlite3_reset(del);
  }
  exec("COMMIT");
  r.erase = PerSecond(static_cast<int64_t>(w.deletions.size()), t);

  for (sqlite3_stmt* st : {ins, get, all, del}) sqlite3_finalize(st);
  sqlite3_close(db);
  std::filesystem::remove(path);
  if (!r.ok) r.note = "sqlite gave a wrong result";
  return r;
}
#endif

// The best of several runs, operation by operation.
Rates Best(int runs, const std::function<Rates()>& run) {
  Rates best = run();
  for (int i = 1; i < runs; ++i) {
    Rates r = run();
    best.insert = std::max(best.insert, r.insert);
    best.lookup = std::max(best.lookup, r.lookup);
    best.scan = std::max(best.scan, r.scan);
    best.erase = std::max(best.erase, r.erase);
    if (!r.ok) best = r;
  }
  return best;
}

void PrintRow(const char* name, const Rates& r) {
  std::printf("  %-11s %12.0f %12.0f %12.0f %12.0f  %s\n", name, r.insert, r.lookup, r.scan,
              r.erase, r.note.c_str());
}

#ifdef KTAL_HAVE_SQLITE
void PrintRatio(const char* name, const Rates& a, const Rates& b) {
  auto q = [](double x, double y) { return y > 0 ? x / y : 0.0; };
  std::printf("  %-11s %11.2fx %11.2fx %11.2fx %11.2fx\n", name, q(a.insert, b.insert),
              q(a.lookup, b.lookup), q(a.scan, b.scan), q(a.erase, b.erase));
}
#endif

std::vector<int> ParseSizes(const std::string& s) {
  std::vector<int> out;
  std::stringstream in(s);
  std::string part;
  while (std::getline(in, part, ',')) out.push_back(std::atoi(part.c_str()));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes = {10000, 100000, 1000000};
  int big = 65536;
  int runs = 0;
  std::string dir = std::filesystem::temp_directory_path().string();
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string opt = argv[i];
    if (opt == "-n") sizes = ParseSizes(argv[i + 1]);
    if (opt == "-b") big = std::atoi(argv[i + 1]);
    if (opt == "-d") dir = argv[i + 1];
    if (opt == "-r") runs = std::atoi(argv[i + 1]);
  }
  std::string base = dir + "/bench-index-" + std::to_string(::getpid());
  std::printf("index engine vs SQLite %s; ops/s (higher is better); big pool %d x 512 bytes\n",
#ifdef KTAL_HAVE_SQLITE
              SQLITE_VERSION,
#else
              "(not built in)",
#endif
              big);
  for (int n : sizes) {
    for (const char* kind : {"name", "address"}) {
      Workload w = MakeWorkload(kind, n, 1993);
      std::printf("\n%d %s keys              insert       lookup         scan       delete\n", n,
                  kind);
      int r = runs > 0 ? runs : (n <= 100000 ? 3 : 1);
      Rates e5 = Best(r, [&] { return RunEngine(w, 5, base + ".ndx"); });
      PrintRow("engine/5", e5);
      Rates eb = Best(r, [&] { return RunEngine(w, big, base + ".ndx"); });
      PrintRow("engine/big", eb);
#ifdef KTAL_HAVE_SQLITE
      Rates sd = Best(r, [&] { return RunSqlite(w, false, base + ".db"); });
      PrintRow("sqlite/def", sd);
      Rates s5 = Best(r, [&] { return RunSqlite(w, true, base + ".db"); });
      PrintRow("sqlite/512", s5);
      PrintRatio("5 : 512", e5, s5);
      PrintRatio("big : def", eb, sd);
#endif
      std::fflush(stdout);
    }
  }
  return 0;
}
