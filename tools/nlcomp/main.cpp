// ktal-nlcomp: compiles a network's text nodelist (and point lists) into the
// nodelist database the host and kTal use: nodex.dat, nodex.ndx, sysop.ndx.
//
//   ktal-nlcomp [options] NODELIST... DIR
//
// The database is built under temporary names in DIR and moved over the old
// files only when everything was written, so a failed run leaves the old
// database as it was.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "index/block_file.h"
#include "index/index.h"
#include "nodelist/nodelist_compiler.h"
#include "nodelist/nodelist_db.h"

namespace {

using namespace ktal;

constexpr char kUsage[] =
    "usage: ktal-nlcomp [options] NODELIST... DIR\n"
    "Compiles FidoNet text nodelists and point lists (FTS-5000 format) into the\n"
    "nodelist database nodex.dat, nodex.ndx and sysop.ndx in the directory DIR.\n"
    "Options:\n"
    "  -z ZONE  zone of the nodes before any Zone line (nodelist segments)\n"
    "  -c FILE  cost table: lines \"zone:net/node call-cost [user-cost]\", parts may\n"
    "           be *, first match wins; costs per minute such as 0.25 (default 0)\n"
    "  -d       leave Down nodes out\n"
    "  -q       no progress display\n"
    "  -h       this help\n";

// The block pool of the tool: far larger than the program's five buffers, so
// that the upper levels of both indexes stay in memory while a list compiles.
constexpr int kToolPoolBuffers = 512;

struct Options {
  int16_t default_zone = 0;
  std::string cost_file;
  bool skip_down = false;
  bool quiet = false;
  std::vector<std::string> lists;
  std::string directory;
};

int Usage(const char* message) {
  if (message) std::fprintf(stderr, "ktal-nlcomp: %s\n", message);
  std::fputs(kUsage, stderr);
  return 2;
}

bool ReadFile(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  *text = all.str();
  return !in.bad();
}

// Returns -1 when the arguments are fine, else the exit code.
int ParseArguments(int argc, char** argv, Options* o) {
  int i = 1;
  for (; i < argc && argv[i][0] == '-' && argv[i][1] != '\0'; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "-d") {
      o->skip_down = true;
    } else if (arg == "-q") {
      o->quiet = true;
    } else if (arg == "-z" || arg == "-c") {
      if (i + 1 >= argc) return Usage(("option " + arg + " needs a value").c_str());
      const std::string value = argv[++i];
      if (arg == "-c") {
        o->cost_file = value;
      } else {
        char* end = nullptr;
        const long zone = std::strtol(value.c_str(), &end, 10);
        if (*end != '\0' || zone < 1 || zone > 32767) return Usage("-z needs a zone of 1 to 32767");
        o->default_zone = static_cast<int16_t>(zone);
      }
    } else {
      return Usage(("unknown option " + arg).c_str());
    }
  }
  for (; i < argc; ++i) o->lists.push_back(argv[i]);
  if (o->lists.size() < 2) return Usage("give at least one nodelist and the directory");
  o->directory = o->lists.back();
  o->lists.pop_back();
  return -1;
}

void PrintNotes(const char* title, const std::vector<NlLineNote>& notes, int64_t count) {
  if (count == 0) return;
  std::printf("%s:\n", title);
  for (const NlLineNote& n : notes) {
    std::printf("  %s line %lld: %s\n", n.source.c_str(), static_cast<long long>(n.line),
                n.message.c_str());
  }
  if (count > static_cast<int64_t>(notes.size())) {
    std::printf("  ... and %lld more\n", static_cast<long long>(count - notes.size()));
  }
}

void RemoveAll(const NodelistPaths& paths) {
  std::error_code ignored;
  for (const std::string* p : {&paths.data, &paths.address_index, &paths.operator_index}) {
    std::filesystem::remove(*p, ignored);
  }
}

int Fail(const NodelistPaths& work, const std::string& message) {
  std::fprintf(stderr, "ktal-nlcomp: %s\n", message.c_str());
  RemoveAll(work);
  return 1;
}

int Run(const Options& o) {
  std::error_code ec;
  if (!std::filesystem::is_directory(o.directory, ec)) {
    std::fprintf(stderr, "ktal-nlcomp: %s is not a directory\n", o.directory.c_str());
    return 1;
  }
  CostTable costs;
  if (!o.cost_file.empty()) {
    std::string text;
    if (!ReadFile(o.cost_file, &text)) {
      std::fprintf(stderr, "ktal-nlcomp: cannot read %s: %s\n", o.cost_file.c_str(),
                   std::strerror(errno));
      return 1;
    }
    std::vector<std::string> errors;
    if (!costs.Parse(text, &errors)) {
      for (const std::string& e : errors) {
        std::fprintf(stderr, "ktal-nlcomp: %s %s\n", o.cost_file.c_str(), e.c_str());
      }
      return 1;
    }
  }

  const NodelistPaths final_paths = NodelistPathsIn(o.directory);
  NodelistPaths work = final_paths;
  work.data += ".new";
  work.address_index += ".new";
  work.operator_index += ".new";

  PosixBlockFileSystem files;
  IdxEngine engine(files);
  if (engine.IdxInit(kToolPoolBuffers, 512) != IDX_OK) return Fail(work, "no memory for the block pool");
  if (NlCreate(engine, files, work) != 1) {
    return Fail(work, "cannot create the database files in " + o.directory);
  }
  NodelistDb db(engine, files);
  if (db.NlOpen(work) != 1) return Fail(work, "cannot open the new database in " + o.directory);

  const bool on_terminal = !o.quiet && isatty(STDERR_FILENO);
  NlCompileOptions options;
  options.default_zone = o.default_zone;
  options.skip_down = o.skip_down;
  options.costs = o.cost_file.empty() ? nullptr : &costs;
  if (!o.quiet) {
    options.progress_every = on_terminal ? 1000 : 10000;
    options.progress = [on_terminal](std::string_view source, int64_t line, int64_t compiled) {
      std::fprintf(stderr, "%s%.*s: line %lld, %lld compiled%s", on_terminal ? "\r" : "",
                   static_cast<int>(source.size()), source.data(), static_cast<long long>(line),
                   static_cast<long long>(compiled), on_terminal ? "" : "\n");
    };
  }
  NodelistCompiler compiler(db, options);
  for (const std::string& list : o.lists) {
    std::string text;
    if (!ReadFile(list, &text)) {
      return Fail(work, "cannot read " + list + ": " + std::strerror(errno));
    }
    const std::string name = std::filesystem::path(list).filename().string();
    const bool written = compiler.CompileText(name, text);
    if (on_terminal) std::fputc('\n', stderr);
    if (!written) return Fail(work, compiler.report().failure);
  }
  const int64_t data_length = db.DataLength();
  if (db.NlClose() != 0) return Fail(work, "cannot finish writing the database");
  if (engine.IdxTerm() != IDX_OK) return Fail(work, "cannot finish writing the indexes");

  for (const auto& [from, to] : {std::pair{work.data, final_paths.data},
                                 std::pair{work.address_index, final_paths.address_index},
                                 std::pair{work.operator_index, final_paths.operator_index}}) {
    std::filesystem::rename(from, to, ec);
    if (ec) return Fail(work, "cannot replace " + to + ": " + ec.message());
  }

  const NlCompileReport& r = compiler.report();
  PrintNotes("Rejected lines", r.rejects, r.rejected);
  PrintNotes("Shortened texts", r.cuts, r.shortened);
  std::printf("%lld lines read: %lld compiled (%lld nodes, %lld points), %lld rejected",
              static_cast<long long>(r.lines), static_cast<long long>(r.compiled),
              static_cast<long long>(r.compiled - r.points), static_cast<long long>(r.points),
              static_cast<long long>(r.rejected));
  if (r.skipped_down) std::printf(", %lld Down left out", static_cast<long long>(r.skipped_down));
  std::printf(".\nWritten to %s: %s (%lld bytes), %s, %s.\n", o.directory.c_str(), kNlDataName,
              static_cast<long long>(data_length), kNlAddressIndexName, kNlOperatorIndexName);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  const int code = ParseArguments(argc, argv, &options);
  if (code >= 0) return code;
  return Run(options);
}
