// ktal-idxcheck: checks index files (the nodelist's nodex.ndx and sysop.ndx,
// the user index) for every structural fault, read only.
//
//   ktal-idxcheck [-c default|name|address] [-m MAX] FILE...
//   ktal-idxcheck -d [-m MAX] DIR...
//
// With -d each DIR holds a nodelist database: both indexes are checked alone
// and against nodex.dat (every entry's record carries the entry's key); a
// replacement of the files left pending by an interrupted compile is taken as
// done (the next open completes it), but nothing is changed.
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
#include "nodelist/nodelist_check.h"
#include "nodelist/nodelist_replace.h"
#include "platform/file_ops.h"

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
  std::fprintf(stderr,
               "usage: ktal-idxcheck [-c default|name|address] [-m MAX] FILE...\n"
               "       ktal-idxcheck -d [-m MAX] DIR...   (nodelist databases)\n");
  return 2;
}

void PrintIndexSummary(const std::string& path, const ktal::IdxCheckResult& r) {
  std::printf("%s: %s, %lld entries, %d levels, %lld leaves, %lld branches, %lld free blocks",
              path.c_str(), r.ok ? "sound" : "DAMAGED", static_cast<long long>(r.entries),
              r.levels, static_cast<long long>(r.leaves), static_cast<long long>(r.branches),
              static_cast<long long>(r.free_blocks));
  if (!r.ok) std::printf(", %lld faults", static_cast<long long>(r.faults));
  if (r.stale_separators) {
    std::printf(", %lld stale separators", static_cast<long long>(r.stale_separators));
  }
  std::printf("\n");
}

// Checks the nodelist database in `directory`; true when it is sound.
bool CheckDatabase(const std::string& directory, size_t max_messages) {
  ktal::PosixFileOps files;
  ktal::NodelistPaths paths;
  std::string why;
  if (!ktal::NlPathsInDirectory(files, directory, &paths, &why)) {
    std::printf("%s: %s\n", directory.c_str(), why.c_str());
    return false;
  }
  const ktal::NlDbCheckResult r = ktal::NlCheckDatabase(files, paths, max_messages);
  if (r.replacement_pending) {
    std::printf("%s: a replacement of the files is pending (completed at the next open); "
                "checked as it will be\n",
                directory.c_str());
  }
  if (r.change_rolled_back) {
    std::printf("%s: an unfinished change is rolled back at the next open; checked as it will be\n",
                directory.c_str());
  }
  for (const std::string& m : r.messages) std::printf("%s: %s\n", directory.c_str(), m.c_str());
  if (r.faults > static_cast<int64_t>(r.messages.size())) {
    std::printf("%s: ... and more\n", directory.c_str());
  }
  PrintIndexSummary(paths.address_index, r.address);
  if (r.has_operator_index) PrintIndexSummary(paths.operator_index, r.operators);
  std::printf("%s: database %s, %lld bytes of records, %lld address and %lld operator entries "
              "checked against their records",
              directory.c_str(), r.ok ? "sound" : "DAMAGED", static_cast<long long>(r.data_length),
              static_cast<long long>(r.address_entries_checked),
              static_cast<long long>(r.operator_entries_checked));
  if (!r.ok) std::printf(", %lld faults", static_cast<long long>(r.faults));
  if (!r.has_operator_index) std::printf(", no %s", ktal::kNlOperatorIndexName);
  std::printf("\n");
  return r.ok;
}

}  // namespace

int main(int argc, char** argv) {
  IdxCompareFn forced = nullptr;
  bool databases = false;
  size_t max_messages = 50;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-c" && i + 1 < argc) {
      forced = ByName(argv[++i]);
      if (!forced) return Usage();
    } else if (arg == "-d") {
      databases = true;
    } else if (arg == "-m" && i + 1 < argc) {
      max_messages = static_cast<size_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (arg == "-h" || arg == "--help" || (!arg.empty() && arg[0] == '-')) {
      return Usage();
    } else {
      paths.push_back(arg);
    }
  }
  if (paths.empty() || (databases && forced)) return Usage();
  bool all_ok = true;
  if (databases) {
    for (const std::string& directory : paths) {
      all_ok = CheckDatabase(directory, max_messages) && all_ok;
    }
    return all_ok ? 0 : 1;
  }
  for (const std::string& path : paths) {
    ktal::IdxCheckResult r = ktal::IdxCheckFile(path, forced ? forced : ForFile(path), max_messages);
    for (const std::string& m : r.messages) std::printf("%s: %s\n", path.c_str(), m.c_str());
    if (r.faults > static_cast<int64_t>(r.messages.size())) {
      std::printf("%s: ... and more\n", path.c_str());
    }
    PrintIndexSummary(path, r);
    all_ok = all_ok && r.ok;
  }
  return all_ok ? 0 : 1;
}
