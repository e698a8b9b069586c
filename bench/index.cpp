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
// engine/5 : sqlite/512 and engine/big : sqlite/def, then the block reads and
// writes per operation of each configuration (the engine's pool counts; for
// SQLite its pager's cache misses and pages written), which unlike the rates
// do not depend on the load of the machine.
//
// On a busy machine single runs scatter: the configurations take turns -r
// times (default 3 up to 100,000 keys, once above) and the best rate of each
// operation counts. -k and -c pick key kinds and configurations (for
// profiling one of them).
//
//   bench-index [-n 10000,100000] [-k name,address] [-c engine/5,sqlite/512]
//               [-b BUFFERS] [-d DIR] [-r RUNS] [-t wall|cpu]
//
// -t cpu times by the processor time of the process (user and kernel) instead
// of the wall clock: on a machine shared with other work the wall clock also
// counts waiting for a processor. Processor time leaves out waiting for the
// disk too, which only SQLite does here (its syncs at each commit).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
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

// Seconds on the wall clock, or (with -t cpu) of processor time used by this
// process in user and kernel mode. On a machine shared with other work the
// wall clock also counts the time spent waiting for a processor; processor
// time does not (it does not count waiting for a disk either, such as
// SQLite's syncs at each commit, which are few here).
struct Timer {
  bool cpu = false;
  double Now() const {
    if (cpu) {
      timespec ts;
      clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
      return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
    }
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double>(since).count();
  }
  double PerSecond(int64_t ops, double start) const {
    double s = Now() - start;
    return s > 0 ? ops / s : 0;
  }
};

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

// Block reads and writes per operation, counted by the engine's pool or by
// SQLite's pager (cache misses and pages written): the same measure for both,
// and unlike the rates it does not depend on what else the machine is doing.
struct Io {
  double reads = 0, writes = 0;
};

struct Rates {
  double insert = 0, lookup = 0, scan = 0, erase = 0;
  bool ok = true;
  std::string note;
  Io io_insert, io_lookup, io_scan, io_erase;
};

Rates Failed(const char* why) {
  Rates r;
  r.ok = false;
  r.note = why;
  return r;
}

Io PerOp(int64_t reads, int64_t writes, int64_t ops) {
  if (ops <= 0) return {};
  return {static_cast<double>(reads) / ops, static_cast<double>(writes) / ops};
}

// ---- The engine ------------------------------------------------------------------

Rates RunEngine(const Workload& w, int buffers, const std::string& path, const Timer& clock) {
  Rates r;
  std::filesystem::remove(path);
  ktal::IdxEngine engine;
  if (engine.IdxInit(buffers, 512) != ktal::IDX_OK) return Failed("init failed");
  ktal::IdxCursor* c = engine.IdxCreate(path, nullptr, 512);
  if (!c) return Failed("create failed");
  int n = static_cast<int>(w.keys.size());

  int64_t reads = engine.BlockReads(), writes = engine.BlockWrites();
  auto io = [&](int64_t ops) {
    Io x = PerOp(engine.BlockReads() - reads, engine.BlockWrites() - writes, ops);
    reads = engine.BlockReads();
    writes = engine.BlockWrites();
    return x;
  };

  double t = clock.Now();
  for (int i = 0; i < n; ++i) {
    const std::string& k = w.keys[i];
    if (engine.IdxInsert(c, k.data(), static_cast<int>(k.size()), i, true) != ktal::IDX_OK) {
      r.ok = false;
    }
  }
  engine.IdxFlush(c);
  r.insert = clock.PerSecond(n, t);
  r.io_insert = io(n);

  t = clock.Now();
  int32_t d = 0;
  for (int32_t i : w.lookups) {
    const std::string& k = w.keys[i];
    if (engine.IdxFind(c, k.data(), static_cast<int>(k.size()), &d) != ktal::IDX_FOUND) r.ok = false;
  }
  r.lookup = clock.PerSecond(static_cast<int64_t>(w.lookups.size()), t);
  r.io_lookup = io(static_cast<int64_t>(w.lookups.size()));

  t = clock.Now();
  int64_t seen = 0;
  for (int s = engine.IdxFirst(c, &d); s == ktal::IDX_OK; s = engine.IdxNext(c, &d)) ++seen;
  r.scan = clock.PerSecond(seen, t);
  r.io_scan = io(seen);
  if (seen != n) r.ok = false;

  t = clock.Now();
  for (int32_t i : w.deletions) {
    const std::string& k = w.keys[i];
    if (engine.IdxDelete(c, k.data(), static_cast<int>(k.size()), i) != ktal::IDX_OK) r.ok = false;
  }
  engine.IdxFlush(c);
  r.erase = clock.PerSecond(static_cast<int64_t>(w.deletions.size()), t);
  r.io_erase = io(static_cast<int64_t>(w.deletions.size()));
  if (!r.ok) r.note = "engine gave a wrong result";
  engine.IdxClose(c);
  engine.IdxTerm();
  std::filesystem::remove(path);
  return r;
}

// ---- SQLite -------------------------------------------------------------------------

#ifdef KTAL_HAVE_SQLITE
Rates RunSqlite(const Workload& w, bool constrained, const std::string& path,
                const Timer& clock) {
  Rates r;
  std::filesystem::remove(path);
  std::filesystem::remove(path + "-journal");
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return Failed("open failed");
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
  // Pages read from and written to the database file since the last call
  // (the rollback journal is not counted).
  auto io = [&](int64_t ops) {
    int misses = 0, written = 0, high = 0;
    sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_MISS, &misses, &high, 1);
    sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_WRITE, &written, &high, 1);
    return PerOp(misses, written, ops);
  };
  io(1);

  double t = clock.Now();
  exec("BEGIN");
  for (int i = 0; i < n; ++i) {
    bind_key(ins, w.keys[i]);
    sqlite3_bind_int(ins, 2, i);
    if (sqlite3_step(ins) != SQLITE_DONE) r.ok = false;
    sqlite3_reset(ins);
  }
  exec("COMMIT");
  r.insert = clock.PerSecond(n, t);
  r.io_insert = io(n);

  t = clock.Now();
  exec("BEGIN");
  for (int32_t i : w.lookups) {
    bind_key(get, w.keys[i]);
    if (sqlite3_step(get) != SQLITE_ROW) r.ok = false;
    sqlite3_reset(get);
  }
  exec("COMMIT");
  r.lookup = clock.PerSecond(static_cast<int64_t>(w.lookups.size()), t);
  r.io_lookup = io(static_cast<int64_t>(w.lookups.size()));

  t = clock.Now();
  exec("BEGIN");
  int64_t seen = 0;
  while (sqlite3_step(all) == SQLITE_ROW) {
    sqlite3_column_blob(all, 0);
    sqlite3_column_int(all, 1);
    ++seen;
  }
  sqlite3_reset(all);
  exec("COMMIT");
  r.scan = clock.PerSecond(seen, t);
  r.io_scan = io(seen);
  if (seen != n) r.ok = false;

  t = clock.Now();
  exec("BEGIN");
  for (int32_t i : w.deletions) {
    bind_key(del, w.keys[i]);
    sqlite3_bind_int(del, 2, i);
    if (sqlite3_step(del) != SQLITE_DONE) r.ok = false;
    sqlite3_reset(del);
  }
  exec("COMMIT");
  r.erase = clock.PerSecond(static_cast<int64_t>(w.deletions.size()), t);
  r.io_erase = io(static_cast<int64_t>(w.deletions.size()));

  for (sqlite3_stmt* st : {ins, get, all, del}) sqlite3_finalize(st);
  sqlite3_close(db);
  std::filesystem::remove(path);
  if (!r.ok) r.note = "sqlite gave a wrong result";
  return r;
}
#endif

// Keeps the best rate of each operation over several runs.
void KeepBest(Rates* best, const Rates& r, bool first) {
  if (first || !r.ok) {
    *best = r;
    return;
  }
  if (!best->ok) return;
  best->insert = std::max(best->insert, r.insert);
  best->lookup = std::max(best->lookup, r.lookup);
  best->scan = std::max(best->scan, r.scan);
  best->erase = std::max(best->erase, r.erase);
}

void PrintRow(const char* name, const Rates& r) {
  std::printf("  %-11s %12.0f %12.0f %12.0f %12.0f  %s\n", name, r.insert, r.lookup, r.scan,
              r.erase, r.note.c_str());
}

void PrintIoRow(const char* name, const Rates& r) {
  auto cell = [](const Io& x) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f/%.2f", x.reads, x.writes);
    return std::string(buf);
  };
  std::printf("  %-11s %12s %12s %12s %12s\n", name, cell(r.io_insert).c_str(),
              cell(r.io_lookup).c_str(), cell(r.io_scan).c_str(), cell(r.io_erase).c_str());
}

void PrintRatio(const char* name, const Rates& a, const Rates& b) {
  auto q = [](double x, double y) { return y > 0 ? x / y : 0.0; };
  std::printf("  %-11s %11.2fx %11.2fx %11.2fx %11.2fx\n", name, q(a.insert, b.insert),
              q(a.lookup, b.lookup), q(a.scan, b.scan), q(a.erase, b.erase));
}

std::vector<std::string> ParseList(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream in(s);
  std::string part;
  while (std::getline(in, part, ',')) out.push_back(part);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes = {10000, 100000, 1000000};
  std::vector<std::string> kinds = {"name", "address"};
  std::vector<std::string> configs = {"engine/5", "engine/big", "sqlite/def", "sqlite/512"};
  int big = 65536;
  int runs = 0;
  Timer clock;
  std::string dir = std::filesystem::temp_directory_path().string();
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string opt = argv[i];
    if (opt == "-n") {
      sizes.clear();
      for (const std::string& n : ParseList(argv[i + 1])) sizes.push_back(std::atoi(n.c_str()));
    }
    if (opt == "-k") kinds = ParseList(argv[i + 1]);
    if (opt == "-c") configs = ParseList(argv[i + 1]);
    if (opt == "-b") big = std::atoi(argv[i + 1]);
    if (opt == "-d") dir = argv[i + 1];
    if (opt == "-r") runs = std::atoi(argv[i + 1]);
    if (opt == "-t") clock.cpu = std::string(argv[i + 1]) == "cpu";
  }
  std::string base = dir + "/bench-index-" + std::to_string(::getpid());
  std::printf("index engine vs SQLite %s; ops/s of %s time (higher is better); big pool %d x 512 "
              "bytes\n",
#ifdef KTAL_HAVE_SQLITE
              SQLITE_VERSION,
#else
              "(not built in)",
#endif
              clock.cpu ? "processor" : "wall-clock", big);
  for (int n : sizes) {
    for (const std::string& kind : kinds) {
      Workload w = MakeWorkload(kind, n, 1993);
      std::printf("\n%d %s keys%*s insert       lookup         scan       delete\n", n,
                  kind.c_str(), static_cast<int>(std::max<size_t>(1, 22 - kind.size())), "");
      int r = runs > 0 ? runs : (n <= 100000 ? 3 : 1);
      std::vector<std::pair<std::string, std::function<Rates()>>> runners;
      for (const std::string& config : configs) {
        std::function<Rates()> run;
        if (config == "engine/5") run = [&] { return RunEngine(w, 5, base + ".ndx", clock); };
        if (config == "engine/big") run = [&] { return RunEngine(w, big, base + ".ndx", clock); };
#ifdef KTAL_HAVE_SQLITE
        if (config == "sqlite/def") run = [&] { return RunSqlite(w, false, base + ".db", clock); };
        if (config == "sqlite/512") run = [&] { return RunSqlite(w, true, base + ".db", clock); };
#endif
        if (run) runners.emplace_back(config, run);
      }
      // The configurations take turns, so that a busy spell of the machine
      // does not fall on one of them only.
      std::vector<std::pair<std::string, Rates>> rows(runners.size());
      for (int i = 0; i < r; ++i) {
        for (size_t k = 0; k < runners.size(); ++k) {
          rows[k].first = runners[k].first;
          KeepBest(&rows[k].second, runners[k].second(), i == 0);
        }
      }
      for (const auto& [config, rates] : rows) PrintRow(config.c_str(), rates);
      auto find = [&](const char* name) -> const Rates* {
        for (const auto& [config, rates] : rows) {
          if (config == name) return &rates;
        }
        return nullptr;
      };
      if (find("engine/5") && find("sqlite/512")) {
        PrintRatio("5 : 512", *find("engine/5"), *find("sqlite/512"));
      }
      if (find("engine/big") && find("sqlite/def")) {
        PrintRatio("big : def", *find("engine/big"), *find("sqlite/def"));
      }
      std::printf("  block reads/writes per operation\n");
      for (const auto& [config, rates] : rows) PrintIoRow(config.c_str(), rates);
      std::fflush(stdout);
    }
  }
  return 0;
}
