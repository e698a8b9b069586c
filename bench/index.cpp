// bench-index: the index engine against SQLite on the same keys.
//
// For 10,000, 100,000 and 1,000,000 keys of two kinds (name keys of up to 31
// characters and 6-byte address keys, from a fixed seed; every engine gets
// the same keys) it times a bulk insert, random point lookups (of name keys,
// every fifth in another letter case), a full ordered scan and the deletion
// of keys in random order (at most 200,000 lookups and deletions per run), on
// real files in a temporary directory:
//   engine/5      the pool the host's callers use: five 512-byte buffers, no journal
//   sqlite/512    SQLite held to the same: page_size 512, cache_size 5, and like
//                 the engine no rollback journal and no sync
//                 (journal_mode=OFF, synchronous=OFF)
//   engine/big    a larger pool, as kTal's own tools may ask for (-b COUNT), no journal
//   sqlite/def    SQLite with its defaults (rollback journal, full sync)
// and the cost of making each change all or nothing, each insertion and
// deletion its own change (its own transaction), neither syncing:
//   engine/5+j    engine/5 with its rollback journal on
//   sqlite/512+j  sqlite/512 with its rollback journal (journal_mode=DELETE,
//                 synchronous=OFF), each statement committed on its own
// The journal rows build the index first (untimed) and then time 10,000
// insertions of further keys and 10,000 deletions (fewer below 10,000 keys).
// SQLite keeps the pairs in a WITHOUT ROWID table keyed on (key COLLATE
// NOCASE, data); the other phases run in one transaction each.
//
// The configurations take turns for -r rounds (default 5), so that a busy
// spell of the machine does not fall on one of them only; each figure is the
// median of the rounds, with the spread of the rounds ((max - min) / median)
// beside it. Then the ratios engine/5 : sqlite/512, engine/big : sqlite/def
// and engine/5+j : sqlite/512+j of the medians, and the block reads and
// writes per operation (the engine's pool counts; for SQLite its pager's
// cache misses and pages written to the database file), which unlike the
// rates do not depend on the load of the machine.
//
//   bench-index [-n 10000,100000] [-k name,address] [-c engine/5,sqlite/512]
//               [-b BUFFERS] [-d DIR] [-r ROUNDS] [-t wall|cpu]
//
// -t cpu times by the processor time of the process (user and kernel) instead
// of the wall clock: on a machine shared with other work the wall clock also
// counts waiting for a processor. Processor time leaves out waiting for the
// disk too, which only sqlite/def does here (its syncs at each commit).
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

#include <unistd.h>

#include "index/index.h"

#ifdef KTAL_HAVE_SQLITE
#include <sqlite3.h>
#endif

namespace {

// Seconds on the wall clock, or (with -t cpu) of processor time used by this
// process in user and kernel mode.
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

constexpr int kMaxLookups = 200000;
constexpr int kMaxDeletions = 200000;
constexpr int kJournalOps = 10000;

struct Workload {
  std::string kind;
  int n = 0;                          // keys in the index
  std::vector<std::string> keys;      // keys[i] has data i; n of them, then the journal rows' extra keys
  std::vector<std::string> lookups;   // keys to look up (some in another letter case)
  std::vector<int32_t> deletions;     // distinct indexes below n in random order
  std::vector<int32_t> extra;         // indexes of the keys the journal rows insert
  std::vector<int32_t> journal_deletions;  // what the journal rows delete
};

std::string RandomWord(std::mt19937& rng, int min, int max) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz";
  int len = std::uniform_int_distribution<int>(min, max)(rng);
  std::string w;
  for (int i = 0; i < len; ++i) w += kLetters[rng() % 26];
  w[0] = static_cast<char>(w[0] - 32);
  return w;
}

std::string OtherCase(std::string k) {
  for (char& ch : k) {
    if (ch >= 'a' && ch <= 'z') {
      ch = static_cast<char>(ch - 32);
    } else if (ch >= 'A' && ch <= 'Z') {
      ch = static_cast<char>(ch + 32);
    }
  }
  return k;
}

Workload MakeWorkload(const std::string& kind, int n, uint32_t seed) {
  Workload w;
  w.kind = kind;
  w.n = n;
  std::mt19937 rng(seed);
  int extra = std::min(n, kJournalOps);
  w.keys.reserve(n + extra);
  for (int i = 0; i < n + extra; ++i) {
    if (kind == "name") {
      std::string k = RandomWord(rng, 3, 12);
      k.append(", ").append(RandomWord(rng, 3, 10));
      if (rng() % 3 == 0) k.append(1, ' ').append(RandomWord(rng, 1, 1));
      w.keys.push_back(k.substr(0, 31));
    } else {
      uint8_t b[6];
      ktal::PutI16(b, static_cast<int16_t>(1 + rng() % 6));
      ktal::PutI16(b + 2, static_cast<int16_t>(1 + rng() % 5000));
      ktal::PutI16(b + 4, static_cast<int16_t>(rng() % 10000));
      w.keys.emplace_back(reinterpret_cast<char*>(b), 6);
    }
  }
  int lookups = std::min(n, kMaxLookups);
  for (int i = 0; i < lookups; ++i) {
    const std::string& k = w.keys[rng() % n];
    // Name keys are looked up as an operator types them: every fifth in
    // another letter case. Address keys are bytes, not letters.
    w.lookups.push_back(kind == "name" && i % 5 == 0 ? OtherCase(k) : k);
  }
  for (int i = 0; i < n; ++i) w.deletions.push_back(i);
  std::shuffle(w.deletions.begin(), w.deletions.end(), rng);
  w.journal_deletions.assign(w.deletions.begin(), w.deletions.begin() + extra);
  w.deletions.resize(std::min(n, kMaxDeletions));
  for (int i = 0; i < extra; ++i) w.extra.push_back(n + i);
  return w;
}

// Block reads and writes per operation, counted by the engine's pool or by
// SQLite's pager (cache misses and pages written).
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

struct EngineRun {
  ktal::IdxEngine engine;
  int64_t reads = 0, writes = 0;
  Io Take(int64_t ops) {
    Io x = PerOp(engine.BlockReads() - reads, engine.BlockWrites() - writes, ops);
    reads = engine.BlockReads();
    writes = engine.BlockWrites();
    return x;
  }
};

bool EngineInsert(ktal::IdxEngine& e, ktal::IdxCursor* c, const Workload& w, int i) {
  const std::string& k = w.keys[i];
  return e.IdxInsert(c, k.data(), static_cast<int>(k.size()), i, true) == ktal::IDX_OK;
}

bool EngineDelete(ktal::IdxEngine& e, ktal::IdxCursor* c, const Workload& w, int i) {
  const std::string& k = w.keys[i];
  return e.IdxDelete(c, k.data(), static_cast<int>(k.size()), i) == ktal::IDX_OK;
}

Rates RunEngine(const Workload& w, int buffers, const std::string& path, const Timer& clock) {
  Rates r;
  std::filesystem::remove(path);
  EngineRun run;
  ktal::IdxEngine& engine = run.engine;
  if (engine.IdxInit(buffers, 512) != ktal::IDX_OK) return Failed("init failed");
  engine.SetJournal(false);
  ktal::IdxCursor* c = engine.IdxCreate(path, nullptr, 512);
  if (!c) return Failed("create failed");

  double t = clock.Now();
  for (int i = 0; i < w.n; ++i) r.ok &= EngineInsert(engine, c, w, i);
  engine.IdxFlush(c);
  r.insert = clock.PerSecond(w.n, t);
  r.io_insert = run.Take(w.n);

  t = clock.Now();
  int32_t d = 0;
  for (const std::string& k : w.lookups) {
    if (engine.IdxFind(c, k.data(), static_cast<int>(k.size()), &d) != ktal::IDX_FOUND) r.ok = false;
  }
  r.lookup = clock.PerSecond(static_cast<int64_t>(w.lookups.size()), t);
  r.io_lookup = run.Take(static_cast<int64_t>(w.lookups.size()));

  t = clock.Now();
  int64_t seen = 0;
  for (int s = engine.IdxFirst(c, &d); s == ktal::IDX_OK; s = engine.IdxNext(c, &d)) ++seen;
  r.scan = clock.PerSecond(seen, t);
  r.io_scan = run.Take(seen);
  if (seen != w.n) r.ok = false;

  t = clock.Now();
  for (int32_t i : w.deletions) r.ok &= EngineDelete(engine, c, w, i);
  engine.IdxFlush(c);
  r.erase = clock.PerSecond(static_cast<int64_t>(w.deletions.size()), t);
  r.io_erase = run.Take(static_cast<int64_t>(w.deletions.size()));
  if (!r.ok) r.note = "engine gave a wrong result";
  engine.IdxClose(c);
  engine.IdxTerm();
  std::filesystem::remove(path);
  return r;
}

// The journal's cost: the index of n keys is built without it (untimed),
// then each insertion and deletion is a change of its own with the journal on.
Rates RunEngineJournal(const Workload& w, int buffers, const std::string& path,
                       const Timer& clock) {
  Rates r;
  std::filesystem::remove(path);
  {
    ktal::IdxEngine build;
    if (build.IdxInit(buffers, 512) != ktal::IDX_OK) return Failed("init failed");
    build.SetJournal(false);
    ktal::IdxCursor* c = build.IdxCreate(path, nullptr, 512);
    if (!c) return Failed("create failed");
    for (int i = 0; i < w.n; ++i) r.ok &= EngineInsert(build, c, w, i);
    if (build.IdxClose(c) != ktal::IDX_OK) return Failed("build failed");
  }
  EngineRun run;
  ktal::IdxEngine& engine = run.engine;
  if (engine.IdxInit(buffers, 512) != ktal::IDX_OK) return Failed("init failed");
  ktal::IdxCursor* c = engine.IdxOpen(path, nullptr);
  if (!c) return Failed("open failed");
  run.Take(0);
  double t = clock.Now();
  for (int32_t i : w.extra) r.ok &= EngineInsert(engine, c, w, i);
  r.insert = clock.PerSecond(static_cast<int64_t>(w.extra.size()), t);
  r.io_insert = run.Take(static_cast<int64_t>(w.extra.size()));
  t = clock.Now();
  for (int32_t i : w.journal_deletions) r.ok &= EngineDelete(engine, c, w, i);
  r.erase = clock.PerSecond(static_cast<int64_t>(w.journal_deletions.size()), t);
  r.io_erase = run.Take(static_cast<int64_t>(w.journal_deletions.size()));
  if (!r.ok) r.note = "engine gave a wrong result";
  engine.IdxClose(c);
  engine.IdxTerm();
  std::filesystem::remove(path);
  return r;
}

// ---- SQLite -------------------------------------------------------------------------

#ifdef KTAL_HAVE_SQLITE
enum class SqliteMode { kDefaults, kConstrained, kConstrainedJournal };

struct Sqlite {
  sqlite3* db = nullptr;
  bool text = true;
  sqlite3_stmt* ins = nullptr;
  sqlite3_stmt* get = nullptr;
  sqlite3_stmt* all = nullptr;
  sqlite3_stmt* del = nullptr;

  ~Sqlite() {
    for (sqlite3_stmt* st : {ins, get, all, del}) sqlite3_finalize(st);
    if (db) sqlite3_close(db);
  }
  void Exec(const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
  bool Open(const std::string& path, SqliteMode mode, bool name_keys) {
    text = name_keys;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return false;
    if (mode != SqliteMode::kDefaults) {
      Exec("PRAGMA page_size=512");
      Exec("PRAGMA cache_size=5");
      Exec("PRAGMA synchronous=OFF");
      Exec(mode == SqliteMode::kConstrained ? "PRAGMA journal_mode=OFF"
                                            : "PRAGMA journal_mode=DELETE");
    }
    Exec(text ? "CREATE TABLE t (key TEXT COLLATE NOCASE, data INTEGER, PRIMARY KEY (key, data)) "
                "WITHOUT ROWID"
              : "CREATE TABLE t (key BLOB COLLATE NOCASE, data INTEGER, PRIMARY KEY (key, data)) "
                "WITHOUT ROWID");
    sqlite3_prepare_v2(db, "INSERT INTO t (key, data) VALUES (?, ?)", -1, &ins, nullptr);
    sqlite3_prepare_v2(db, "SELECT data FROM t WHERE key = ? ORDER BY data LIMIT 1", -1, &get,
                       nullptr);
    sqlite3_prepare_v2(db, "SELECT key, data FROM t ORDER BY key, data", -1, &all, nullptr);
    sqlite3_prepare_v2(db, "DELETE FROM t WHERE key = ? AND data = ?", -1, &del, nullptr);
    return ins && get && all && del;
  }
  void BindKey(sqlite3_stmt* st, const std::string& k) {
    if (text) {
      sqlite3_bind_text(st, 1, k.data(), static_cast<int>(k.size()), SQLITE_STATIC);
    } else {
      sqlite3_bind_blob(st, 1, k.data(), static_cast<int>(k.size()), SQLITE_STATIC);
    }
  }
  bool Insert(const std::string& k, int i) {
    BindKey(ins, k);
    sqlite3_bind_int(ins, 2, i);
    bool ok = sqlite3_step(ins) == SQLITE_DONE;
    sqlite3_reset(ins);
    return ok;
  }
  bool Delete(const std::string& k, int i) {
    BindKey(del, k);
    sqlite3_bind_int(del, 2, i);
    bool ok = sqlite3_step(del) == SQLITE_DONE && sqlite3_changes(db) == 1;
    sqlite3_reset(del);
    return ok;
  }
  // Pages read from and written to the database file since the last call
  // (the rollback journal is not counted).
  Io Take(int64_t ops) {
    int misses = 0, written = 0, high = 0;
    sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_MISS, &misses, &high, 1);
    sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_WRITE, &written, &high, 1);
    return PerOp(misses, written, ops);
  }
};

void RemoveDb(const std::string& path) {
  std::filesystem::remove(path);
  std::filesystem::remove(path + "-journal");
}

Rates RunSqlite(const Workload& w, SqliteMode mode, const std::string& path, const Timer& clock) {
  Rates r;
  RemoveDb(path);
  {
    Sqlite q;
    if (!q.Open(path, mode, w.kind == "name")) return Failed("open failed");
    q.Take(1);

    double t = clock.Now();
    q.Exec("BEGIN");
    for (int i = 0; i < w.n; ++i) r.ok &= q.Insert(w.keys[i], i);
    q.Exec("COMMIT");
    r.insert = clock.PerSecond(w.n, t);
    r.io_insert = q.Take(w.n);

    t = clock.Now();
    q.Exec("BEGIN");
    for (const std::string& k : w.lookups) {
      q.BindKey(q.get, k);
      if (sqlite3_step(q.get) != SQLITE_ROW) r.ok = false;
      sqlite3_reset(q.get);
    }
    q.Exec("COMMIT");
    r.lookup = clock.PerSecond(static_cast<int64_t>(w.lookups.size()), t);
    r.io_lookup = q.Take(static_cast<int64_t>(w.lookups.size()));

    t = clock.Now();
    q.Exec("BEGIN");
    int64_t seen = 0;
    while (sqlite3_step(q.all) == SQLITE_ROW) {
      sqlite3_column_blob(q.all, 0);
      sqlite3_column_int(q.all, 1);
      ++seen;
    }
    sqlite3_reset(q.all);
    q.Exec("COMMIT");
    r.scan = clock.PerSecond(seen, t);
    r.io_scan = q.Take(seen);
    if (seen != w.n) r.ok = false;

    t = clock.Now();
    q.Exec("BEGIN");
    for (int32_t i : w.deletions) r.ok &= q.Delete(w.keys[i], i);
    q.Exec("COMMIT");
    r.erase = clock.PerSecond(static_cast<int64_t>(w.deletions.size()), t);
    r.io_erase = q.Take(static_cast<int64_t>(w.deletions.size()));
  }
  RemoveDb(path);
  if (!r.ok) r.note = "sqlite gave a wrong result";
  return r;
}

// The rollback journal's cost: built in one transaction (untimed), then each
// insertion and deletion committed on its own.
Rates RunSqliteJournal(const Workload& w, const std::string& path, const Timer& clock) {
  Rates r;
  RemoveDb(path);
  {
    Sqlite q;
    if (!q.Open(path, SqliteMode::kConstrainedJournal, w.kind == "name")) {
      return Failed("open failed");
    }
    q.Exec("BEGIN");
    for (int i = 0; i < w.n; ++i) r.ok &= q.Insert(w.keys[i], i);
    q.Exec("COMMIT");
    q.Take(1);
    double t = clock.Now();
    for (int32_t i : w.extra) r.ok &= q.Insert(w.keys[i], i);
    r.insert = clock.PerSecond(static_cast<int64_t>(w.extra.size()), t);
    r.io_insert = q.Take(static_cast<int64_t>(w.extra.size()));
    t = clock.Now();
    for (int32_t i : w.journal_deletions) r.ok &= q.Delete(w.keys[i], i);
    r.erase = clock.PerSecond(static_cast<int64_t>(w.journal_deletions.size()), t);
    r.io_erase = q.Take(static_cast<int64_t>(w.journal_deletions.size()));
  }
  RemoveDb(path);
  if (!r.ok) r.note = "sqlite gave a wrong result";
  return r;
}
#endif

// ---- Figures ----------------------------------------------------------------------

// One figure over the rounds: the median and the spread.
struct Figure {
  double median = 0, spread = 0;
};

Figure Summarise(std::vector<double> v) {
  if (v.empty()) return {};
  std::sort(v.begin(), v.end());
  size_t m = v.size() / 2;
  double median = v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
  double spread = median > 0 ? (v.back() - v.front()) / median : 0;
  return {median, spread};
}

struct Row {
  std::string config;
  std::vector<Rates> rounds;
  Figure insert, lookup, scan, erase;
  Rates last;  // block counts do not change from round to round
  bool ok = true;
  std::string note;

  void Summarise() {
    std::vector<double> in, lo, sc, er;
    for (const Rates& r : rounds) {
      if (!r.ok) {
        ok = false;
        note = r.note;
      }
      in.push_back(r.insert);
      lo.push_back(r.lookup);
      sc.push_back(r.scan);
      er.push_back(r.erase);
    }
    insert = ::Summarise(in);
    lookup = ::Summarise(lo);
    scan = ::Summarise(sc);
    erase = ::Summarise(er);
    if (!rounds.empty()) last = rounds.back();
  }
};

std::string Cell(const Figure& f) {
  char buf[40];
  if (f.median <= 0) return "           -";
  std::snprintf(buf, sizeof buf, "%9.0f %3.0f%%", f.median, f.spread * 100);
  return buf;
}

void PrintRow(const Row& r) {
  std::printf("  %-13s %s %s %s %s  %s\n", r.config.c_str(), Cell(r.insert).c_str(),
              Cell(r.lookup).c_str(), Cell(r.scan).c_str(), Cell(r.erase).c_str(),
              r.note.c_str());
}

void PrintIoRow(const Row& row) {
  const Rates& r = row.last;
  auto cell = [](const Io& x, double rate) {
    char buf[32];
    if (rate <= 0) return std::string("-");
    std::snprintf(buf, sizeof buf, "%.2f/%.2f", x.reads, x.writes);
    return std::string(buf);
  };
  std::printf("  %-13s %14s %14s %14s %14s\n", row.config.c_str(),
              cell(r.io_insert, r.insert).c_str(), cell(r.io_lookup, r.lookup).c_str(),
              cell(r.io_scan, r.scan).c_str(), cell(r.io_erase, r.erase).c_str());
}

void PrintRatio(const char* name, const Row& a, const Row& b) {
  auto q = [](const Figure& x, const Figure& y) {
    char buf[32];
    if (x.median <= 0 || y.median <= 0) return std::string("-");
    std::snprintf(buf, sizeof buf, "%.2fx", x.median / y.median);
    return std::string(buf);
  };
  std::printf("  %-13s %14s %14s %14s %14s\n", name, q(a.insert, b.insert).c_str(),
              q(a.lookup, b.lookup).c_str(), q(a.scan, b.scan).c_str(),
              q(a.erase, b.erase).c_str());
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
  std::vector<std::string> configs = {"engine/5",   "sqlite/512",  "engine/big",
                                      "sqlite/def", "engine/5+j", "sqlite/512+j"};
  int big = 65536;
  int rounds = 5;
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
    if (opt == "-r") rounds = std::max(1, std::atoi(argv[i + 1]));
    if (opt == "-t") clock.cpu = std::string(argv[i + 1]) == "cpu";
  }
  std::string base = dir + "/bench-index-" + std::to_string(::getpid());
  std::printf("index engine vs SQLite %s; ops/s of %s time (higher is better), median of %d "
              "rounds and their spread; big pool %d x 512 bytes\n"
              "engine/5 and sqlite/512: no journal, no sync; engine/5+j and sqlite/512+j: "
              "rollback journal, each change its own, no sync; sqlite/def: defaults\n",
#ifdef KTAL_HAVE_SQLITE
              SQLITE_VERSION,
#else
              "(not built in)",
#endif
              clock.cpu ? "processor" : "wall-clock", rounds, big);
  for (int n : sizes) {
    for (const std::string& kind : kinds) {
      Workload w = MakeWorkload(kind, n, 1993);
      std::printf("\n%d %s keys%*s insert         lookup           scan         delete\n", n,
                  kind.c_str(), static_cast<int>(std::max<size_t>(1, 26 - kind.size())), "");
      std::vector<std::pair<std::string, std::function<Rates()>>> runners;
      for (const std::string& config : configs) {
        std::function<Rates()> run;
        std::string ndx = base + ".ndx", db = base + ".db";
        if (config == "engine/5") run = [&w, ndx, &clock] { return RunEngine(w, 5, ndx, clock); };
        if (config == "engine/big") {
          run = [&w, ndx, &clock, big] { return RunEngine(w, big, ndx, clock); };
        }
        if (config == "engine/5+j") {
          run = [&w, ndx, &clock] { return RunEngineJournal(w, 5, ndx, clock); };
        }
#ifdef KTAL_HAVE_SQLITE
        if (config == "sqlite/def") {
          run = [&w, db, &clock] { return RunSqlite(w, SqliteMode::kDefaults, db, clock); };
        }
        if (config == "sqlite/512") {
          run = [&w, db, &clock] { return RunSqlite(w, SqliteMode::kConstrained, db, clock); };
        }
        if (config == "sqlite/512+j") {
          run = [&w, db, &clock] { return RunSqliteJournal(w, db, clock); };
        }
#endif
        if (run) runners.emplace_back(config, run);
      }
      // The configurations take turns, so that a busy spell of the machine
      // does not fall on one of them only.
      std::vector<Row> rows(runners.size());
      for (int i = 0; i < rounds; ++i) {
        for (size_t k = 0; k < runners.size(); ++k) {
          rows[k].config = runners[k].first;
          rows[k].rounds.push_back(runners[k].second());
        }
      }
      for (Row& row : rows) row.Summarise();
      for (const Row& row : rows) PrintRow(row);
      auto find = [&](const char* name) -> const Row* {
        for (const Row& row : rows) {
          if (row.config == name) return &row;
        }
        return nullptr;
      };
      const std::pair<const char*, const char*> ratios[] = {
          {"engine/5", "sqlite/512"}, {"engine/big", "sqlite/def"}, {"engine/5+j", "sqlite/512+j"}};
      std::printf("  ratios of the medians\n");
      for (const auto& [a, b] : ratios) {
        if (find(a) && find(b)) {
          std::string name = std::string(a).substr(7) + " : " + std::string(b).substr(7);
          PrintRatio(name.c_str(), *find(a), *find(b));
        }
      }
      std::printf("  block reads/writes per operation\n");
      for (const Row& row : rows) PrintIoRow(row);
      std::fflush(stdout);
    }
  }
  return 0;
}
