// ktal-nlcomp: compiles a network's text nodelist (and point lists) into the
// nodelist database the host and kTal use: nodex.dat, nodex.ndx, sysop.ndx.
//
//   ktal-nlcomp [options] [--diff NODEDIFF] NODELIST... DIR
//
// The database is built under work names in DIR and put in place all at once
// only when everything was written and the lists passed their checks, so a
// failed or refused run leaves the old database as it was. Exit code 0 when
// the database was replaced, 1 when it was left as it was, 2 on a usage
// error.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "index/block_file.h"
#include "nodelist/nodelist_compiler.h"
#include "nodelist/nodelist_update.h"
#include "platform/file_ops.h"

namespace {

using namespace ktal;

// Printed to stdout with exit code 0 for -h, and to stderr after every usage error, so it must
// list exactly the options ParseArguments accepts.
constexpr char kUsage[] =
    "usage: ktal-nlcomp [options] [--diff NODEDIFF] NODELIST... DIR\n"
    "Compiles FidoNet text nodelists and point lists (FTS-5000 format) into the\n"
    "nodelist database nodex.dat, nodex.ndx and sysop.ndx in the directory DIR.\n"
    "A NODELIST may be a text file, a ZIP archive (NODELIST.Z62, NODELIST.362.zip)\n"
    "or a directory, which gives its newest NODELIST.nnn, .Znn or .nnn.zip.\n"
    "The database is left as it was (exit code 1) when a list's CRC does not\n"
    "match, nothing compiles, or more lines are rejected than the limit.\n"
    "Options:\n"
    "  --diff FILE  apply the NODEDIFF FILE (text, ZIP archive, or a directory:\n"
    "               its newest NODEDIFF) to the first NODELIST, write the new\n"
    "               list beside it (NODELIST.nnn) and compile that; given a\n"
    "               directory, the list there that the diff was made for is used\n"
    "  -r N         most rejected lines allowed (default 100)\n"
    "  -f, --force  compile and replace the database even when a check fails\n"
    "  -n NAME      name of the lists looked for in directories (default NODELIST)\n"
    "  -z ZONE      zone of the nodes before any Zone line (nodelist segments)\n"
    "  -c FILE      cost table: lines \"zone:net/node call-cost [user-cost]\", parts\n"
    "               may be *, first match wins; costs per minute such as 0.25\n"
    "  -d           leave Down nodes out\n"
    "  -q           no progress display\n"
    "  -h           this help\n";

// Run copies cost_file and quiet into update.compile (the cost table pointer and the progress
// callback) before calling NlUpdate; update also holds everything ParseArguments reads.
struct Options {
  NlUpdateOptions update;
  std::string cost_file;
  bool quiet = false;
};

// Returns 2 so callers can pass the result straight back as the exit code; an empty message prints
// only the usage text.
int Usage(const std::string& message) {
  if (!message.empty()) std::fprintf(stderr, "ktal-nlcomp: %s\n", message.c_str());
  std::fputs(kUsage, stderr);
  return 2;
}

// A whole decimal number from `low` to `high`, or -1.
long NumberArgument(const std::string& value, long low, long high) {
  // strtol skips leading spaces and takes a sign, so " 5" and "+5" pass, while "" and "12x" fail
  // on the checks below; -1 only works as the failure value because every caller's low is at least
  // 0.
  char* end = nullptr;
  const long n = std::strtol(value.c_str(), &end, 10);
  return value.empty() || *end != '\0' || n < low || n > high ? -1 : n;
}

// Returns -1 when the arguments are fine, else the exit code.
int ParseArguments(int argc, char** argv, Options* o) {
  NlUpdateOptions& u = o->update;
  std::vector<std::string> rest;
  int i = 1;
  // Options end at the first argument that does not start with '-', or at a lone "-", which is
  // taken as a list or directory name; "--" ends them explicitly so a name may begin with '-'.
  for (; i < argc && argv[i][0] == '-' && argv[i][1] != '\0'; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    // Returns at once, so arguments after -h are never checked.
    if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "-d") {
      u.compile.skip_down = true;
    } else if (arg == "-q") {
      o->quiet = true;
    } else if (arg == "-f" || arg == "--force") {
      u.force = true;
    } else if (arg == "-z" || arg == "-c" || arg == "-r" || arg == "-n" || arg == "--diff") {
      // Each of these five options takes the next argument, so a trailing option without a value
      // is a usage error rather than a read past argv.
      if (i + 1 >= argc) return Usage("option " + arg + " needs a value");
      const std::string value = argv[++i];
      if (arg == "-c") {
        o->cost_file = value;
      } else if (arg == "--diff") {
        u.diff = value;
      } else if (arg == "-n") {
        // Keeps the name bare, with no extension or directory part.
        if (value.empty() || value.find_first_of("./") != std::string::npos) {
          return Usage("-n needs a list name such as NODELIST");
        }
        u.list_base = value;
      } else if (arg == "-r") {
        // 0 is allowed and means no rejected line is tolerated.
        const long n = NumberArgument(value, 0, 1000000000);
        if (n < 0) return Usage("-r needs a number of lines");
        u.max_rejected = n;
      } else {
        const long zone = NumberArgument(value, 1, 32767);
        if (zone < 0) return Usage("-z needs a zone of 1 to 32767");
        // The range 1 to 32767 was checked, so the narrowing cast cannot overflow.
        u.compile.default_zone = static_cast<int16_t>(zone);
      }
    } else {
      return Usage("unknown option " + arg);
    }
  }
  // The last argument is the directory and all the others are lists: "a b DIR" gives lists {a, b}
  // and directory DIR.
  for (; i < argc; ++i) rest.push_back(argv[i]);
  if (rest.size() < 2) return Usage("give at least one nodelist and the directory");
  u.directory = rest.back();
  rest.pop_back();
  u.lists = rest;
  return -1;
}

// notes may hold fewer entries than count; with count 120 and 100 notes it prints 100 lines and
// then "... and 20 more".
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

void PrintReport(const NlUpdateResult& result) {
  const NlCompileReport& r = result.report;
  PrintNotes("Rejected lines", r.rejects, r.rejected);
  PrintNotes("Shortened texts", r.cuts, r.shortened);
  // Nodes are derived as compiled minus points: 500 compiled with 40 points prints 460 nodes and
  // 40 points.
  std::printf("%lld lines read: %lld compiled (%lld nodes, %lld points), %lld rejected",
              static_cast<long long>(r.lines), static_cast<long long>(r.compiled),
              static_cast<long long>(r.compiled - r.points), static_cast<long long>(r.points),
              static_cast<long long>(r.rejected));
  if (r.skipped_down) std::printf(", %lld Down left out", static_cast<long long>(r.skipped_down));
  std::printf(".\n");
}

// Fails both when the file cannot be read and when it does not parse; each parse error is printed
// prefixed by the path.
bool LoadCosts(FileOps& files, const std::string& path, CostTable* costs) {
  std::string text, why;
  if (!files.ReadAll(path, &text, &why)) {
    std::fprintf(stderr, "ktal-nlcomp: cannot read %s\n", why.c_str());
    return false;
  }
  std::vector<std::string> errors;
  if (costs->Parse(text, &errors)) return true;
  for (const std::string& e : errors) {
    std::fprintf(stderr, "ktal-nlcomp: %s %s\n", path.c_str(), e.c_str());
  }
  return false;
}

// o is not const because it receives a pointer to the local costs, which only stays valid for the
// call to NlUpdate below.
int Run(Options& o) {
  PosixFileOps files;
  CostTable costs;
  if (!o.cost_file.empty()) {
    if (!LoadCosts(files, o.cost_file, &costs)) return 1;
    o.update.compile.costs = &costs;
  }
  // On a terminal, progress is redrawn in place with '\r' every 1000 lines; otherwise a full line
  // is written every 10000 lines, so logs stay short.
  const bool on_terminal = !o.quiet && isatty(STDERR_FILENO);
  if (!o.quiet) {
    o.update.compile.progress_every = on_terminal ? 1000 : 10000;
    o.update.compile.progress = [on_terminal](std::string_view source, int64_t line,
                                              int64_t compiled) {
      std::fprintf(stderr, "%s%.*s: line %lld, %lld compiled%s", on_terminal ? "\r" : "",
                   static_cast<int>(source.size()), source.data(), static_cast<long long>(line),
                   static_cast<long long>(compiled), on_terminal ? "" : "\n");
    };
  }
  PosixBlockFileSystem block_files;
  const NlUpdateResult result = NlUpdate(o.update, files, block_files);
  // Ends the line that the '\r' progress display left open.
  if (on_terminal) std::fputc('\n', stderr);
  if (!result.new_list.empty()) std::printf("New list written: %s\n", result.new_list.c_str());
  // The report is skipped when no line was read.
  if (result.report.lines > 0) PrintReport(result);
  for (const std::string& w : result.warnings) {
    std::fprintf(stderr, "ktal-nlcomp: warning: %s (compiled anyway: --force)\n", w.c_str());
  }
  // The exit code follows only result.replaced; kept_reason says why the old database stayed.
  if (!result.replaced) {
    std::fprintf(stderr, "ktal-nlcomp: the nodelist database in %s was left as it was: %s\n",
                 o.update.directory.c_str(), result.kept_reason.c_str());
    return 1;
  }
  std::printf("Written to %s: %s (%lld bytes), %s, %s.\n", o.update.directory.c_str(),
              BaseNameOf(result.paths.data).c_str(), static_cast<long long>(result.data_length),
              BaseNameOf(result.paths.address_index).c_str(),
              BaseNameOf(result.paths.operator_index).c_str());
  return 0;
}

}  // namespace

// ParseArguments returns -1 to go on, 0 after -h, and 2 on a usage error.
int main(int argc, char** argv) {
  Options options;
  const int code = ParseArguments(argc, argv, &options);
  if (code >= 0) return code;
  return Run(options);
}
