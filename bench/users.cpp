// The User Manager on a generated user file of 10,000 users (or the count
// given): what opening the manager costs (open the user file and index,
// check that they agree, build the welcome-file table), stepping through
// every record (read it and build every item of page 1 and page 2 as shown),
// and rebuilding the index. Times are the median of five runs.
//   bench-users [COUNT]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/user_fixture.h"
#include "users/user_file.h"
#include "usermgr/user_items.h"
#include "usermgr/welcome_files.h"

namespace {

using namespace ktal;
using WallClock = std::chrono::steady_clock;

double Seconds(WallClock::time_point since) {
  return std::chrono::duration<double>(WallClock::now() - since).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

class Quiet : public UserIndexReporter {
  void Progress(const std::string&) override {}
  void Problem(const std::string&) override {}
};

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
  char dir[] = "/tmp/ktal-bench-users-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  DosDrives drives;
  drives.Map('C', dir);
  const std::string users = "C:\\USERS.DAT", index = "C:\\USERS.IDX";
  const int32_t now = 1773489600;
  if (!fixtures::WriteUserFile(drives, users, index, fixtures::GeneratedUsers(count, now))) {
    std::fprintf(stderr, "cannot write the user file\n");
    return 1;
  }
  std::vector<double> open_times, step_times, rebuild_times;
  size_t shown_bytes = 0;
  for (int run = 0; run < 5; ++run) {
    IdxEngine engine;
    UserFile file(engine, drives);
    auto start = WallClock::now();
    if (file.Open(users, index) != 0 || !file.IndexAgrees()) return 1;
    CwfTable cwf;
    cwf.Build(drives, "C:\\", ParseTimeZone("UTC0"));
    open_times.push_back(Seconds(start));

    start = WallClock::now();
    ShowContext context;
    context.today = now / 86400;
    context.zone = ParseTimeZone("UTC0");
    UserRecord record;
    for (int n = 1; n <= file.Count(); ++n) {
      if (file.Read(n - 1, &record) != 0) return 1;
      context.cwf_state = cwf.StateOf(n, record.LastCall());
      for (int page = 1; page <= 2; ++page)
        for (const UserItem& item : PageItems(page)) shown_bytes += ShowItem(item, record, context).text.size();
    }
    step_times.push_back(Seconds(start));

    Quiet quiet;
    start = WallClock::now();
    if (file.RebuildIndex(quiet, nullptr) != 0) return 1;
    rebuild_times.push_back(Seconds(start));
    file.Close(true);
  }
  std::printf("users: %d (%zu bytes of items shown per run)\n", count, shown_bytes / 5);
  std::printf("open the manager (open, agreement check, CWF table): %8.2f ms\n", Median(open_times) * 1e3);
  std::printf("step through every record (read, both pages):       %8.2f ms  (%.2f us a record)\n",
              Median(step_times) * 1e3, Median(step_times) * 1e6 / count);
  std::printf("rebuild the index:                                   %8.2f ms\n", Median(rebuild_times) * 1e3);
  std::filesystem::remove_all(dir);
  return 0;
}
