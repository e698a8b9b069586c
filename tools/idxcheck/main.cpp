// ktal-idxcheck: checks index files (the nodelist's nodex.ndx and sysop.ndx,
// the user index) for every structural fault, read only.
//
//   ktal-idxcheck [-c default|name|address] [-m MAX] FILE...
//
// The compare function must be the one the file was built with; without -c it
// is chosen by the file name: nodex.ndx by address, sysop.ndx and anything
// else by name. Exit code 0 when every file is sound, 1 when one is not, 2 on
// a usage error.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "index/check.h"
#include "nodelist/node_record.h"

namespace {

using ktal::IdxCompareFn;

IdxCompareFn ByName(const std::string& which) {
  if (which == "default") return ktal::IdxDefaultCompare;
  if (which == "name") return ktal::NlNameCompare;
  if (which == "address") return ktal::NlAddressCompare;
  return nullptr;
}

IdxCompareFn ForFile(const std::string& path) {
  std::string base = path.substr(path.find_last_of("/\\") + 1);
  for (char& ch : base) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return base == "nodex.ndx" ? ktal::NlAddressCompare : ktal::NlNameCompare;
}

int Usage() {
  std::fprintf(stderr, "usage: ktal-idxcheck [-c default|name|address] [-m MAX] FILE...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  IdxCompareFn forced = nullptr;
  size_t max_messages = 50;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-c" && i + 1 < argc) {
      forced = ByName(argv[++i]);
      if (!forced) return Usage();
    } else if (arg == "-m" && i + 1 < argc) {
      max_messages = static_cast<size_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (arg == "-h" || arg == "--help" || (!arg.empty() && arg[0] == '-')) {
      return Usage();
    } else {
      paths.push_back(arg);
    }
  }
  if (paths.empty()) return Usage();
  bool all_ok = true;
  for (const std::string& path : paths) {
    ktal::IdxCheckResult r = ktal::IdxCheckFile(path, forced ? forced : ForFile(path), max_messages);
    for (const std::string& m : r.messages) std::printf("%s: %s\n", path.c_str(), m.c_str());
    if (r.faults > static_cast<int64_t>(r.messages.size())) {
      std::printf("%s: ... and more\n", path.c_str());
    }
    std::printf("%s: %s, %lld entries, %d levels, %lld leaves, %lld branches, %lld free blocks",
                path.c_str(), r.ok ? "sound" : "DAMAGED", static_cast<long long>(r.entries),
                r.levels, static_cast<long long>(r.leaves), static_cast<long long>(r.branches),
                static_cast<long long>(r.free_blocks));
    if (!r.ok) std::printf(", %lld faults", static_cast<long long>(r.faults));
    if (r.stale_separators) {
      std::printf(", %lld stale separators", static_cast<long long>(r.stale_separators));
    }
    std::printf("\n");
    all_ok = all_ok && r.ok;
  }
  return all_ok ? 0 : 1;
}
