// Files for the nodelist tests: a temporary directory, whole files, the real
// lists of the test data, and running the built tools.
#pragma once
#include <string>
#include <vector>

#include "support/manager_host.h"

namespace ktal::nltest {

// The shared temporary directory, with `dir / name` for the paths in it.
class TempDir : public test::TempDir {
 public:
  std::string operator/(const std::string& name) const { return path() + "/" + name; }
};

std::string ReadFile(const std::string& path);  // empty when it cannot be read
void WriteFile(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);
// The names in a directory, sorted.
std::vector<std::string> Names(const std::string& directory);
// A file of the test data's nodelists folder.
std::string NodelistData(const std::string& name);
// The real NODELIST.003 as distributed: the test data's LF copy with CR LF.
std::string RealNodelist003();
// A ZIP archive holding one member.
std::string ZipOf(const std::string& member_name, const std::string& bytes);

// Runs a built tool (build/<tool>) with the arguments; waits for it.
struct ToolRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};
ToolRun RunTool(const std::string& tool, const std::vector<std::string>& args);
// Runs a program (argv[0] a path) with `extra_env` ("NAME=value") added to
// the environment; waits for it. A program ended by a signal gives 128 + it.
ToolRun RunProgram(std::vector<std::string> argv, const std::vector<std::string>& extra_env = {});

}  // namespace ktal::nltest
