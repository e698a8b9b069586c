/*
 * Helpers for the nodelist tests: whole-file reads and writes, sorted directory listings,
 * test-data paths, a one-member ZIP built in memory with libarchive, and running built programs.
 * RunTool puts the build directory in front of the tool name and hands the argument list to
 * RunProgram. RunProgram sends the child's standard output and error to files in a fresh temporary
 * directory and reads them back once the child has ended.
 */
#include "nl_files.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace ktal::nltest {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

bool Exists(const std::string& path) { return fs::exists(path); }

std::vector<std::string> Names(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string NodelistData(const std::string& name) {
  return std::string(KTAL_TEST_DATA) + "/nodelists/" + name;
}

std::string RealNodelist003() {
  const std::string lf = ReadFile(NodelistData("NODELIST.003.lf"));
  std::string crlf;
  // Reserving an extra fortieth of the size allows for about one CR per 40-byte line; it only
  // saves reallocations and does not change the result.
  crlf.reserve(lf.size() + lf.size() / 40);
  for (const char c : lf) {
    // A CR goes before every LF, so "a\nb\n" becomes "a\r\nb\r\n".
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return crlf;
}

std::string ZipOf(const std::string& member_name, const std::string& bytes) {
  // The archive is written into this fixed buffer, the member's size plus 4096 bytes for the ZIP
  // headers; `used` receives the number of bytes written, and only those are returned.
  std::vector<char> buffer(bytes.size() + 4096);
  size_t used = 0;
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  archive_write_open_memory(a, buffer.data(), buffer.size(), &used);
  archive_entry* entry = archive_entry_new();
  archive_entry_set_pathname(entry, member_name.c_str());
  archive_entry_set_filetype(entry, AE_IFREG);
  archive_entry_set_perm(entry, 0644);
  archive_entry_set_size(entry, static_cast<la_int64_t>(bytes.size()));
  archive_write_header(a, entry);
  archive_write_data(a, bytes.data(), bytes.size());
  archive_entry_free(entry);
  archive_write_close(a);
  archive_write_free(a);
  return std::string(buffer.data(), used);
}

ToolRun RunTool(const std::string& tool, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {std::string(KTAL_BINARY_DIR) + "/" + tool};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv);
}

ToolRun RunProgram(std::vector<std::string> all, const std::vector<std::string>& extra_env) {
  ToolRun run;
  TempDir outputs;
  const std::string out_path = outputs / "out", err_path = outputs / "err";
  std::vector<char*> argv;
  // These pointers point into `all`, which is taken by value, so the strings stay alive until the
  // spawn.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The extra "NAME=value" entries come before the inherited environment in the list the child
  // gets.
  std::vector<std::string> env_strings(extra_env);
  for (char** e = environ; *e; ++e) env_strings.push_back(*e);
  std::vector<char*> env;
  for (std::string& e : env_strings) env.push_back(e.data());
  env.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output and error are opened onto these two files, created or truncated,
  // before the program starts.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid;
  // argv[0] is used as a path, with no PATH search; if the spawn fails, exit_code stays -1 and out
  // and err read back empty.
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data()) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  // The files are read only after waitpid, so they hold all the output the child wrote.
  run.out = ReadFile(out_path);
  run.err = ReadFile(err_path);
  return run;
}

}  // namespace ktal::nltest
