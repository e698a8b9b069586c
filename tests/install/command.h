// Runs shell commands for the install tests and collects what they print.
#pragma once
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

namespace ktal::test {

struct CommandResult {
  int status = -1;     // the exit code; -1 when it did not end normally
  std::string output;  // standard output and standard error together
};

// Runs `command` through /bin/sh with standard error joined to standard output.
inline CommandResult RunCommand(const std::string& command) {
  CommandResult r;
  std::FILE* pipe = ::popen(("( " + command + " ) 2>&1").c_str(), "r");
  if (pipe == nullptr) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) r.output.append(buf, n);
  int raw = ::pclose(pipe);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

// Quotes a word for /bin/sh.
inline std::string ShellQuote(const std::string& word) {
  std::string q = "'";
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// True when a program of that name is on PATH.
inline bool OnPath(const std::string& program) {
  return RunCommand("command -v " + ShellQuote(program)).status == 0;
}

// Every file and directory under `root` with its size and modification time,
// to tell whether anything was written there.
inline std::map<std::string, std::string> TreeSnapshot(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    auto when = fs::last_write_time(it->path(), e2).time_since_epoch().count();
    auto size = it->is_regular_file(e2) ? fs::file_size(it->path(), e2) : 0;
    files[it->path().string()] = std::to_string(size) + "@" + std::to_string(when);
  }
  return files;
}

}  // namespace ktal::test
