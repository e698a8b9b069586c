// Compile time of a full historic FidoNet nodelist (NODELIST.362, December
// 1996: 33,699 entries of which about 29,000 plain nodes) into the nodelist
// database, as ktal-nlcomp does it, and the time to look every node up again;
// then the whole weekly update as the tool runs it (NODEDIFF.003 applied to
// NODELIST.362, both CRCs checked, the new list written, compiled and put in
// place), and the diff with its CRC check alone.
//   bench-nlcomp [NODELIST]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "index/block_file.h"
#include "index/index.h"
#include "nodelist/nodelist_compiler.h"
#include "nodelist/nodelist_db.h"
#include "nodelist/nodelist_text.h"
#include "nodelist/nodelist_update.h"
#include "platform/file_ops.h"

namespace {

using namespace ktal;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Compiles the list once with the tool's pool; returns the seconds taken from
// creating the files to closing them, or -1 on a failure.
double CompileOnce(BlockFileSystem& files, const NodelistPaths& paths, const std::string& text,
                   int64_t* compiled) {
  const auto start = Clock::now();
  IdxEngine engine(files);
  if (engine.IdxInit(512, 512) != IDX_OK || !engine.SetJournal(false) ||
      NlCreate(engine, files, paths) != 1) {
    return -1;
  }
  NodelistDb db(engine, files);
  if (db.NlOpen(paths) != 1) return -1;
  NlCompileOptions options;
  NodelistCompiler compiler(db, options);
  if (!compiler.CompileText("list", text)) return -1;
  if (db.NlClose() != 0 || engine.IdxTerm() != IDX_OK) return -1;
  *compiled = compiler.report().compiled;
  return Seconds(start);
}

// Steps through the address index with the program's five-buffer pool,
// finding and reading every node again; returns the seconds taken.
double LookUpAll(BlockFileSystem& files, const NodelistPaths& paths, int64_t* found) {
  IdxEngine engine(files);
  NodelistDb db(engine, files);
  if (db.NlOpen(paths) != 1) return -1;
  std::vector<NetAddress> all;
  int32_t offset;
  for (int step = db.NlStep(db.address_cursor(), &offset, kNlFirst); step == IDX_OK;
       step = db.NlStep(db.address_cursor(), &offset, kNlNext)) {
    NodeImage m;
    if (db.NlRead(&m, offset) == 1) all.push_back(m.Address());
  }
  const auto start = Clock::now();
  *found = 0;
  for (const NetAddress& a : all) {
    NodeImage m;
    if (db.NlFindAddr(a, a.point != 0, &offset) == 2 && db.NlRead(&m, offset) == 1) ++*found;
  }
  const double seconds = Seconds(start);
  db.NlClose();
  return seconds;
}

// The weekly update in `dir`: NODEDIFF.003 applied to NODELIST.362 there.
// Seconds for the whole run, -1 when it did not replace the database.
double WeeklyUpdate(const std::filesystem::path& dir, const std::string& old_list,
                    const std::string& diff) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::ofstream((dir / "NODELIST.362").string(), std::ios::binary) << old_list;
  std::ofstream((dir / "NODEDIFF.003").string(), std::ios::binary) << diff;
  NlUpdateOptions options;
  options.diff = (dir / "NODEDIFF.003").string();
  options.lists = {dir.string()};
  options.directory = dir.string();
  PosixFileOps files;
  PosixBlockFileSystem blocks;
  const auto start = Clock::now();
  const bool replaced = NlUpdate(options, files, blocks).replaced;
  return replaced ? Seconds(start) : -1;
}

std::string ReadData(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string list =
      argc > 1 ? argv[1] : std::string(KTAL_TEST_DATA) + "/nodelists/NODELIST.362";
  const std::string text = ReadData(list);
  if (text.empty()) {
    std::fprintf(stderr, "cannot read %s\n", list.c_str());
    return 1;
  }
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("ktal-bench-nlcomp-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const NodelistPaths disk_paths = NodelistPathsIn(dir.string());
  const NodelistPaths memory_paths = NodelistPathsIn("/mem");

  constexpr int kRuns = 5;
  std::vector<double> disk, memory;
  int64_t compiled = 0;
  PosixBlockFileSystem posix;
  for (int i = 0; i < kRuns; ++i) {
    MemoryBlockFileSystem mem;
    const double m = CompileOnce(mem, memory_paths, text, &compiled);
    const double d = CompileOnce(posix, disk_paths, text, &compiled);
    if (m < 0 || d < 0) {
      std::fprintf(stderr, "compiling failed\n");
      return 1;
    }
    memory.push_back(m);
    disk.push_back(d);
  }
  int64_t found = 0;
  const double lookups = LookUpAll(posix, disk_paths, &found);
  const auto data_size = std::filesystem::file_size(disk_paths.data);
  const auto ndx_size = std::filesystem::file_size(disk_paths.address_index);
  const auto sop_size = std::filesystem::file_size(disk_paths.operator_index);
  std::filesystem::remove_all(dir);

  std::printf("list            %s (%zu bytes)\n", list.c_str(), text.size());
  std::printf("records         %lld\n", static_cast<long long>(compiled));
  std::printf("compile, disk   %.3f s median of %d (%.0f records/s)\n", Median(disk), kRuns,
              compiled / Median(disk));
  std::printf("compile, memory %.3f s median of %d\n", Median(memory), kRuns);
  std::printf("files           nodex.dat %ju, nodex.ndx %ju, sysop.ndx %ju bytes\n",
              static_cast<uintmax_t>(data_size), static_cast<uintmax_t>(ndx_size),
              static_cast<uintmax_t>(sop_size));
  std::printf("find+read all   %.3f s for %lld records, five-buffer pool (%.1f us each)\n",
              lookups, static_cast<long long>(found), lookups * 1e6 / std::max<int64_t>(found, 1));

  const std::string old_list = ReadData(std::string(KTAL_TEST_DATA) + "/nodelists/NODELIST.362");
  const std::string diff = ReadData(std::string(KTAL_TEST_DATA) + "/nodelists/NODEDIFF.003");
  std::vector<double> apply, weekly;
  for (int i = 0; i < kRuns; ++i) {
    const auto start = Clock::now();
    std::string result, why;
    if (!ApplyNodeDiff(old_list, diff, &result, &why) || !CheckListCrc(result).ok() ||
        !CheckListCrc(old_list).ok()) {
      std::fprintf(stderr, "the diff does not apply: %s\n", why.c_str());
      return 1;
    }
    apply.push_back(Seconds(start));
    const double w = WeeklyUpdate(dir, old_list, diff);
    if (w < 0) {
      std::fprintf(stderr, "the weekly update failed\n");
      return 1;
    }
    weekly.push_back(w);
  }
  std::filesystem::remove_all(dir);
  std::printf("diff + CRCs     %.3f s median of %d (NODEDIFF.003 on NODELIST.362)\n",
              Median(apply), kRuns);
  std::printf("weekly update   %.3f s median of %d (diff, CRCs, new list, compile, replace)\n",
              Median(weekly), kRuns);
  return 0;
}
