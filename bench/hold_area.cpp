// The Outbound Manager on a full hold area: 799 files (bundles of every
// flavour, try-count files, ARCmail and attach lists whose long lines point
// into one files directory of 3000 files), scanned into the mail item table
// and drawn; and one attach list of 5000 long lines that fills the table.
// Every change in the manager is followed by a full scan and a redraw, so
// both must stay within a few milliseconds.
//   bench-hold_area
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "console/console.h"
#include "core/session.h"
#include "fixtures/hold_area_fixture.h"
#include "fixtures/nodelist_fixture.h"
#include "outbound/hold_area.h"
#include "outbound/outbound_mgr.h"
#include "platform/clock.h"
#include "platform/terminal.h"

namespace {

using namespace ktal;
using Steady = std::chrono::steady_clock;
namespace fs = std::filesystem;

double Milliseconds(Steady::time_point since) {
  return std::chrono::duration<double, std::milli>(Steady::now() - since).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A terminal that swallows the screen (counting its bytes) and types the
// keys it was given, then Enter for any further question.
class BenchTerminal : public LocalTerminal {
 public:
  void Write(const uint8_t*, size_t count) override { written += count; }
  void Flush() override {}
  bool KeyWaiting() override { return true; }
  int ReadKey() override {
    if (keys.empty()) return '\r';
    int k = keys.front();
    keys.pop_front();
    return k;
  }
  void EnableMouse(bool) override {}
  MouseState Mouse() override { return {}; }
  std::deque<int> keys;
  size_t written = 0;
};

void Write(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    std::perror(path.c_str());
    std::exit(1);
  }
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// A long attach-list line naming file `i` of the files directory.
std::string LongLine(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "F%07d.ZIP", i);
  return "C:\\FILES\\ARCHIVE\\BY_YEAR\\2026\\MARCH\\WEEK_11\\NODELIST_AND_DIFFS\\"
         "DISTRIBUTION\\" + std::string(name);
}

void MakeFullHoldArea(const std::string& root) {
  fs::create_directories(root + "/OUT");
  fs::create_directories(root + "/FILES/ARCHIVE/BY_YEAR/2026/MARCH/WEEK_11/NODELIST_AND_DIFFS/DISTRIBUTION");
  const std::string files = root + "/FILES/ARCHIVE/BY_YEAR/2026/MARCH/WEEK_11/NODELIST_AND_DIFFS/DISTRIBUTION/";
  for (int i = 0; i < 3000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%07d.ZIP", i);
    Write(files + name, std::string(static_cast<size_t>(i % 50), 'z'));
  }
  const NetAddress home{1, 234, 56, 0};
  const std::string bundle = fixtures::BundleBytes(home, {1, 102, 101, 0}, 3);
  const char* bundle_ext[] = {"OUT", "CUT", "HUT", "DUT", "NOT"};
  int files_written = 0;
  for (int n = 0; files_written < 799; ++n) {
    char base[16];
    std::snprintf(base, sizeof base, "%04X%04X", 100 + n / 50, n % 50);
    const std::string out = root + "/OUT/" + base;
    Write(out + "." + bundle_ext[n % 5], bundle);
    ++files_written;
    if (files_written < 799 && n % 4 == 0) {
      Write(out + ".$$2", std::string("\x02\x00", 2));
      ++files_written;
    }
    if (files_written < 799 && n % 25 == 0) {
      // Seven long lines each: the table holds about 950 items.
      std::vector<std::string> lines;
      for (int l = 0; l < 7; ++l) lines.push_back(LongLine((n * 8 + l) % 3000));
      Write(out + ".FLO", fixtures::ListText(lines));
      ++files_written;
    }
    if (files_written < 799 && n % 10 == 0) {
      Write(out + ".MO0", "");
      ++files_written;
    }
  }
}

struct Host {
  explicit Host(const std::string& root) : settings(), term(), clock(), con(term, clock),
                                            session(settings, con, clock) {
    settings.drives.Map('C', root);
    settings.paths.outbound = "C:\\OUT\\";
    settings.paths.nodelist_dir = "C:\\NL\\";
    settings.paths.inbound_files = "C:\\IN\\";
    settings.paths.addresses[0] = NetAddress{1, 234, 56, 0};
    settings.config.ohm_filter = 31;
  }
  Settings settings;
  BenchTerminal term;
  SystemClock clock;
  Console con;
  Session session;
};

// The 1, 5 and 15 minute load averages: other work on the machine shows in
// the medians, so they are printed with them.
std::string LoadAverage() {
  std::FILE* f = std::fopen("/proc/loadavg", "r");
  if (f == nullptr) return "unknown";
  char text[64] = {};
  double one, five, fifteen;
  std::string load = "unknown";
  if (std::fgets(text, sizeof text, f) && std::sscanf(text, "%lf %lf %lf", &one, &five, &fifteen) == 3) {
    char out[64];
    std::snprintf(out, sizeof out, "%.2f %.2f %.2f", one, five, fifteen);
    load = out;
  }
  std::fclose(f);
  return load;
}

void Report(const char* what, const std::vector<double>& ms) {
  std::printf("  %-44s median %7.3f ms   best %7.3f ms\n", what, Median(ms),
              *std::min_element(ms.begin(), ms.end()));
}

}  // namespace

int main() {
  char pattern[] = "/tmp/ktal-bench-hold-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::string root = pattern;
  MakeFullHoldArea(root);
  fs::create_directories(root + "/NL");
  std::string error;
  if (!WriteNodelistFixture(root + "/NL", &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }

  std::printf("load average before: %s\n", LoadAverage().c_str());
  Host host(root);
  HoldArea hold(host.settings);
  std::vector<double> scans;
  for (int i = 0; i < 50; ++i) {
    auto start = Steady::now();
    if (hold.Scan().code != kScanOk) return 1;
    scans.push_back(Milliseconds(start));
  }
  std::printf("hold area of 799 files (items loaded up to the limit of 799): %d items, %lld bytes\n", hold.count(),
              static_cast<long long>(hold.byte_total()));
  Report("scan", scans);

  // The manager: a visit that only starts (picture, nodelist, scan, screen)
  // and leaves, and one that also pages 400 times, for the cost of a page.
  auto visit = [&](int pages) {
    host.term.keys = {'\r'};  // the scan's "Too much mail." warning
    for (int p = 0; p < pages; ++p) host.term.keys.push_back(p % 2 ? key::kPgUp : key::kPgDn);
    host.term.keys.push_back('Q');
    auto start = Steady::now();
    RunOutboundManager(host.session, hold);
    return Milliseconds(start);
  };
  std::vector<double> starts, paged;
  for (int i = 0; i < 20; ++i) {
    starts.push_back(visit(0));
    paged.push_back(visit(400));
  }
  std::vector<double> pages;
  for (double ms : paged) pages.push_back((ms - Median(starts)) / 400);
  Report("manager start: scan and full screen", starts);
  Report("one page of item rows drawn", pages);

  // One attach list of 5000 long lines: the table fills, the scan warns.
  fs::remove_all(root + "/OUT");
  fs::create_directories(root + "/OUT");
  std::vector<std::string> lines;
  for (int l = 0; l < 5000; ++l) lines.push_back(LongLine(l % 3000));
  Write(root + "/OUT/0066006D.FLO", fixtures::ListText(lines));
  std::vector<double> long_scans;
  for (int i = 0; i < 50; ++i) {
    auto start = Steady::now();
    hold.Scan();
    long_scans.push_back(Milliseconds(start));
  }
  std::printf("one attach list of 5000 lines: %d items loaded\n", hold.count());
  Report("scan", long_scans);
  std::printf("load average after: %s\n", LoadAverage().c_str());
  fs::remove_all(root);
  return 0;
}
