// The User Manager on a generated user file of 10,000 users (or the count
// given): what opening the manager costs (open the user file and index,
// check that they agree, build the welcome-file table), stepping through
// every record (read it and build every item of page 1 and page 2 as shown),
// rebuilding the index, the list's scan of every record and a find that
// matches nothing (both through the manager's screen, keys scripted), and a
// pack and a sort of the whole file (through the user file layer: the screen
// sorts at most 1001 users), and a global update in autorun with its test
// count, a scan matching every record against a view (through the screens).
// Times are the median of five runs.
//   bench-users [COUNT]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/session.h"
#include "fixtures/user_fixture.h"
#include "platform/clock.h"
#include "platform/terminal.h"
#include "users/user_file.h"
#include "users/user_pack_sort.h"
#include "users/user_view.h"
#include "usermgr/user_items.h"
#include "usermgr/user_mgr.h"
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

// A keyboard that gives the keys of one step at a time: the next step only
// when the program waits for a key, so that nothing typed ahead is taken
// during a scan. Output is dropped. Each release of a step is timed until
// the program waits again.
class ScriptedKeys : public LocalTerminal, public Clock {
 public:
  explicit ScriptedKeys(std::vector<std::string> steps) : steps_(std::move(steps)) {}
  // Seconds each step took until the program waited again.
  const std::vector<double>& step_seconds() const { return seconds_; }

  void Write(const uint8_t*, size_t) override {}
  void Flush() override {}
  bool KeyWaiting() override { return !typed_.empty(); }
  int ReadKey() override {
    if (typed_.empty()) return -1;
    const int k = static_cast<unsigned char>(typed_.front());
    typed_.erase(0, 1);
    return k;
  }
  void EnableMouse(bool) override {}
  MouseState Mouse() override { return {}; }

  int64_t NowSeconds() override { return 1773489600; }
  int32_t HundredthsOfDay() override { return 43200 * 100; }
  void SleepHundredths(int) override {}
  void WaitForInput(const std::vector<int>&, int) override {
    if (!typed_.empty()) return;
    if (next_ > 0) seconds_.push_back(Seconds(released_));
    if (next_ >= steps_.size()) throw std::runtime_error("the script ended before the manager");
    typed_ = steps_[next_++];
    released_ = WallClock::now();
  }

 private:
  std::vector<std::string> steps_;
  size_t next_ = 0;
  std::string typed_;
  WallClock::time_point released_;
  std::vector<double> seconds_;
};

// Runs the User Manager on the file with `steps` and returns how long step
// `timed` took (the scan it starts, until the manager waits again), or each
// step's time in *all. `prepare` sets up the session first.
double TimeManagerStep(const DosDrives& drives, const std::string& users, const std::string& index,
                       const std::vector<std::string>& steps, size_t timed,
                       const std::function<void(Session&)>& prepare = nullptr,
                       std::vector<double>* all = nullptr) {
  Settings settings;
  settings.drives = drives;
  settings.paths.user_file = users;
  settings.paths.user_index = index;
  settings.paths.vorn_root = "C:\\";
  settings.startup.ktal_root = "C:\\";
  settings.zone = ParseTimeZone("UTC0");
  ScriptedKeys keys(steps);
  Console con(keys, keys);
  Session session(settings, con, keys);
  if (prepare) prepare(session);
  UserManager(session);
  if (all) *all = keys.step_seconds();
  return keys.step_seconds().at(timed);
}

// The list and the find, each scanning every record and finding nothing.
void BenchScans(const DosDrives& drives, const std::string& users, const std::string& index) {
  std::vector<double> list_times, find_times;
  for (int run = 0; run < 5; ++run) {
    // L)ist N)ame with a fragment no name holds: every record is looked at.
    list_times.push_back(TimeManagerStep(drives, users, index, {"", "L", "N", "zq#\r", "\r", "Q"}, 3));
    // F)ind N)ame the same way, from record 1 round to it.
    find_times.push_back(TimeManagerStep(drives, users, index, {"", "F", "N", "zq#\r", "\r", "Q"}, 3));
  }
  std::printf("list: scan every record, none eligible (L N):       %8.2f ms\n", Median(list_times) * 1e3);
  std::printf("find: a name no record holds (F N):                 %8.2f ms\n", Median(find_times) * 1e3);
}

// Pack (every tenth user marked KILL) and sort (by calls then name, the
// sysop kept first) of the whole file, with a welcome file for every
// twentieth user; the files are put back before each run.
void BenchPackSort(const DosDrives& drives, const std::string& dir, const std::string& users,
                   const std::string& index, int count, int32_t now) {
  std::vector<UserRecord> records = fixtures::GeneratedUsers(count, now);
  for (int i = 9; i < count; i += 10) records[i].SetNumber(uf::kUserFlags, kUserKill);
  const auto restore = [&] {
    if (!fixtures::WriteUserFile(drives, users, index, records)) std::exit(1);
    for (int n = 1; n <= count && n <= 9999; n += 20)
      std::fclose(std::fopen((dir + "/" + std::to_string(n) + ".bbs").c_str(), "wb"));
  };
  std::vector<double> pack_times, sort_times;
  Quiet quiet;
  for (int run = 0; run < 5; ++run) {
    for (bool sort : {false, true}) {
      restore();
      IdxEngine engine;
      UserFile file(engine, drives);
      if (file.Open(users, index) != 0) std::exit(1);
      UserRewriter rewriter(file, drives, "C:\\", quiet);
      const auto start = WallClock::now();
      const int result = sort ? rewriter.Sort("CN", 1, now) : rewriter.Pack();
      (sort ? sort_times : pack_times).push_back(Seconds(start));
      if (result != 0) std::exit(1);
    }
  }
  std::printf("pack (a tenth marked KILL, index rebuilt):          %8.2f ms\n", Median(pack_times) * 1e3);
  std::printf("sort C)alls N)ame of all %d users (data layer):  %8.2f ms\n", count, Median(sort_times) * 1e3);
}

// A global update in autorun through the manager's screens (G, the view
// accepted, R)un, A)utorun, Y): the test count is a scan that matches every
// record against the view, the run writes every matching record whole with
// its index entry. The view takes the users with fewer than 1500 calls
// (about half); the run raises their privilege and sets a key and a group
// tag. The file is put back before each run.
void BenchViewsGlobal(const DosDrives& drives, const std::string& users, const std::string& index, int count,
                      int32_t now) {
  const std::vector<UserRecord> records = fixtures::GeneratedUsers(count, now);
  int matching = 0;
  for (const UserRecord& r : records) matching += r.Unsigned(uf::kCalls) < 1500;
  UserView view = UserView::New();
  view.SetWord(vo::kCalls, kMust);
  view.SetWord(vo::kCalls + 4, 1499);
  GlobalChanges changes;
  changes.priv = 96;
  changes.keys_action = 1;
  changes.key_mask = 0x4;
  changes.tags_action = 1;
  changes.tag_mask = 0x2;
  const auto prepare = [&](Session& s) {
    s.user_manager.views.current = view;
    s.user_manager.global = changes;
  };
  std::vector<double> match_times, count_times, run_times;
  for (int run = 0; run < 5; ++run) {
    if (!fixtures::WriteUserFile(drives, users, index, records)) std::exit(1);
    {
      // The matching alone, without the screen's progress output.
      IdxEngine engine;
      UserFile file(engine, drives);
      if (file.Open(users, index) != 0) std::exit(1);
      const auto start = WallClock::now();
      const ViewFacts facts{0, 0, now / 86400, ParseTimeZone("UTC0")};
      if (CountViewMatches(file, view, facts, nullptr, nullptr) != matching) std::exit(1);
      match_times.push_back(Seconds(start));
    }
    std::vector<double> steps;
    TimeManagerStep(drives, users, index, {"", "G", "A", "R", "A", "Y", "\r", "Q"}, 5, prepare, &steps);
    count_times.push_back(steps.at(4));
    run_times.push_back(steps.at(5));
  }
  std::printf("view match scan of every record (data layer):        %8.2f ms\n", Median(match_times) * 1e3);
  std::printf("the same with the screen's count shown (G ... A):    %8.2f ms\n", Median(count_times) * 1e3);
  std::printf("global autorun: %5d of %d users written (Y):    %8.2f ms  (%.2f us a record written)\n", matching,
              count, Median(run_times) * 1e3, Median(run_times) * 1e6 / std::max(matching, 1));
}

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
  BenchScans(drives, users, index);
  BenchPackSort(drives, dir, users, index, count, now);
  BenchViewsGlobal(drives, users, index, count, now);
  std::filesystem::remove_all(dir);
  return 0;
}
