// A small host for the packet viewer, manifest and peer tests: a temporary
// directory mapped as drive C:, with an outbound directory C:\OUT\ for the
// home zone 1 (address 1:234/56, akas 1:234/57 and 2:201/56), a session on
// a test console, and a way to script keys prompt by prompt.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/session.h"
#include "core/settings.h"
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

struct PacketTestHost {
  PacketTestHost();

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
  // screen before steps[i + 1]).
  void Script(const std::vector<std::string>& steps);
  const Screen& Shown() { return t.LocalScreen(); }

  TempDir dir;
  Settings settings;
  TestConsole t;
  Session session{settings, t.con, t.clock};
  std::vector<std::string> shots;

 private:
  void ScheduleStep(size_t i);
  std::vector<std::string> script_;
};

}  // namespace ktal::test
