// The host every manager's screen tests run on: a temporary directory mapped
// as drive C: with the host's directories made, the run's settings pointing
// into it, a session on a test console whose screen is rendered by a
// terminal emulator, and keys scripted prompt by prompt with a picture of
// the screen taken before each later step.
//
// The host:  C:\OUT\ outbound for the home zone 1 (address 1:234/56, akas
// 1:234/57 and 2:201/56), C:\NL\ nodelist, C:\IN\ inbound files,
// C:\FILES\, C:\VORN\ system files (user file USERS.DAT, index
// USERS.IDX, schedule SCHEDULE.DAT, common data COMMON.DAT, log VORN.LOG),
// C:\MENUS\ menu files; drive H: is the source tree's data/ folder, the
// help path. The time zone is UTC and the clock starts at 2026-03-14 12:00.
//
//   ManagerHost host;
//   host.Script({"", "W", "Q"});
//   RunSomeManager(host.session);
//   EXPECT_GOLDEN(host.pictures.at(0), "some_manager_start");
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/session.h"
#include "core/settings.h"
#include "support/golden.h"
#include "support/test_console.h"

namespace ktal::test {

// Row r (1-based) of a screen dump (Screen::Dump), trailing blanks removed;
// empty past the last row.
std::string RowOf(const std::string& dump, int r);

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// 2026-03-14 12:00 UTC, where the host's clock starts.
constexpr int64_t kHostStart = 1773489600;

struct ManagerHost {
  ManagerHost();

  // Linux path of a DOS path under C:.
  std::string Linux(std::string_view dos_path) const;
  // Writes a file under C: (DOS path), creating its directory.
  void Write(std::string_view dos_path, std::string_view bytes) const;
  // The bytes of a file under C:; empty when it does not exist.
  std::string Read(std::string_view dos_path) const;
  bool Exists(std::string_view dos_path) const;
  // Names in a directory under C:, sorted.
  std::vector<std::string> List(std::string_view dos_dir) const;

  // Keys typed prompt by prompt: `steps[0]` at once; each later step when the
  // program waits for a key after the previous one was used up. Before each
  // later step the local screen is captured into shots (shots[i] is the
  // screen before steps[i + 1]), as text (Screen::Dump) and as a golden
  // picture with colours (pictures[i]).
  void Script(const std::vector<std::string>& steps);
  const Screen& Shown() { return t.LocalScreen(); }

  TempDir dir;
  Settings settings;
  TestConsole t;
  Session session{settings, t.con, t.clock};
  std::vector<std::string> shots;
  std::vector<std::string> pictures;

 private:
  void ScheduleStep(size_t i);
  std::vector<std::string> script_;
};

}  // namespace ktal::test
