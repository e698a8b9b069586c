/*
 * Tests get a DOS-style machine on a temporary directory. TempDir creates a unique directory and
 * removes it on destruction. ManagerHost maps drive C to it, fills the settings with paths under
 * C, creates those directories, and offers Write, Read, Exists and List on DOS paths through
 * Linux. Script types a list of key steps, each later step queued on the terminal so it is typed
 * only once the program waits, and a screen dump and picture are taken just before each of them.
 */
#include "manager_host.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace ktal::test {

namespace fs = std::filesystem;

// Returns row r, counted from 1, of a newline-separated dump. A row past the last gives "", and
// the last row needs no newline.
std::string RowOf(const std::string& dump, int r) {
  size_t start = 0;
  for (int i = 1; i < r; ++i) {
    start = dump.find('\n', start);
    if (start == std::string::npos) return "";
    ++start;
  }
  size_t end = dump.find('\n', start);
  return dump.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "ktal-host-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place, so pattern becomes the created path.
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form keeps remove_all from throwing in the destructor.
  fs::remove_all(path_, ec);
}

ManagerHost::ManagerHost() {
  settings.drives.Map('C', dir.path());
  settings.paths.outbound = "C:\\OUT\\";
  settings.paths.nodelist_dir = "C:\\NL\\";
  settings.paths.inbound_files = "C:\\IN\\";
  settings.paths.system_dir = "C:\\VORN\\";
  settings.paths.vorn_root = "C:\\VORN\\";
  settings.paths.menu_dir = "C:\\MENUS\\";
  settings.paths.user_file = "C:\\VORN\\USERS.DAT";
  settings.paths.user_index = "C:\\VORN\\USERS.IDX";
  settings.paths.schedule = "C:\\VORN\\SCHEDULE.DAT";
  settings.paths.global_data = "C:\\VORN\\COMMON.DAT";
  settings.paths.log_file = "C:\\VORN\\VORN.LOG";
  settings.paths.sysop_index = "C:\\NL\\SYSOP.NDX";
  settings.paths.system_name = "The Test Board";
  settings.paths.sysop_name = "Sam Sysop";
  // Drive H points at the source tree's data directory, so help files are read from there and not
  // from the temporary directory.
  settings.drives.Map('H', KTAL_SOURCE_DIR "/data");
  settings.startup.help_path = "H:\\";
  settings.startup.ktal_root = "C:\\KTAL\\";
  settings.startup.cfg_path = "C:\\KTAL\\";
  settings.paths.addresses[0] = NetAddress{1, 234, 56, 0};
  settings.paths.addresses[1] = NetAddress{1, 234, 57, 0};
  settings.paths.addresses[2] = NetAddress{2, 201, 56, 0};
  settings.zone = ParseTimeZone("UTC0");
  // The clock is advanced by the difference so that it reads kHostStart when each test begins.
  t.clock.AdvanceSeconds(kHostStart - t.clock.NowSeconds());
  for (const char* d : {"OUT", "NL", "IN", "FILES", "VORN", "MENUS", "KTAL"}) fs::create_directories(fs::path(dir.path()) / d);
}

std::string ManagerHost::Linux(std::string_view dos_path) const {
  std::string p(dos_path);
  // The drive letter and colon are dropped and backslashes become slashes. "C:\\KTAL\\MACRO.A"
  // becomes <dir>/KTAL/MACRO.A.
  if (p.size() >= 2 && p[1] == ':') p = p.substr(2);
  std::replace(p.begin(), p.end(), '\\', '/');
  return dir.path() + (p.empty() || p[0] != '/' ? "/" : "") + p;
}

void ManagerHost::Write(std::string_view dos_path, std::string_view bytes) const {
  fs::path p = Linux(dos_path);
  // Missing parent directories are created, so a test can write any path under the root.
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ManagerHost::Read(std::string_view dos_path) const {
  std::ifstream in(Linux(dos_path), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool ManagerHost::Exists(std::string_view dos_path) const { return fs::exists(Linux(dos_path)); }

std::vector<std::string> ManagerHost::List(std::string_view dos_dir) const {
  std::vector<std::string> names;
  std::error_code ec;
  // A missing directory sets ec and yields an empty list instead of throwing. Names are sorted
  // because directory order is unspecified.
  for (const auto& e : fs::directory_iterator(Linux(dos_dir), ec)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

void ManagerHost::Script(const std::vector<std::string>& steps) {
  // The first step is typed at once; each later step waits for the program to wait.
  if (steps.empty()) return;
  script_ = steps;
  t.term.Type(script_[0]);
  ScheduleStep(1);
}

void ManagerHost::ScheduleStep(size_t i) {
  if (i >= script_.size()) return;
  // Due a hundredth later: it runs once the program waits again.
  t.term.After(1, [this, i] {
    // The screen is captured before this step's keys are typed, so shots[k] shows the screen left
    // by step k.
    shots.push_back(t.LocalScreen().Dump());
    pictures.push_back(Picture(t.LocalScreen()));
    t.term.Type(script_[i]);
    // The next step is queued only from inside this action, which keeps the steps in order, one
    // per wait of the program.
    ScheduleStep(i + 1);
  });
}

}  // namespace ktal::test
