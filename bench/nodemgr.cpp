// The Nodelist Manager on a full historic nodelist (NODELIST.362, December
// 1996: 33,699 entries), run through its screen as the operator runs it:
// a F)ind text scan that matches nothing (every node read and tested) in
// address and in operator order, and a L)ist of every node, page by page, in
// both orders. The screen goes to a terminal that only counts bytes; keys
// come when the screen asks for them.
//   bench-nodemgr [NODELIST]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/session.h"
#include "index/block_file.h"
#include "index/index.h"
#include "nodelist/nodelist_compiler.h"
#include "nodelist/nodelist_db.h"
#include "nodemgr/nodemgr.h"
#include "platform/clock.h"
#include "platform/terminal.h"

namespace {

using namespace ktal;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A terminal that swallows the screen and gives keys in answer to what the
// screen shows: each rule's keys are typed when its text appears.
class AnsweringTerminal : public LocalTerminal {
 public:
  struct Rule {
    std::string seen;
    std::string keys;
  };
  void Write(const uint8_t* bytes, size_t count) override {
    written += count;
    recent.append(reinterpret_cast<const char*>(bytes), count);
    for (const Rule& rule : rules) {
      if (recent.find(rule.seen) != std::string::npos) {
        keys.insert(keys.end(), rule.keys.begin(), rule.keys.end());
        recent.clear();
        break;
      }
    }
    if (recent.size() > 256) recent.erase(0, recent.size() - 64);
  }
  void Flush() override {}
  bool KeyWaiting() override { return !keys.empty(); }
  int ReadKey() override {
    if (keys.empty()) return 0x1b;  // never reached while the rules hold
    const int k = static_cast<unsigned char>(keys.front());
    keys.pop_front();
    return k;
  }
  void EnableMouse(bool) override {}
  MouseState Mouse() override { return {}; }

  std::vector<Rule> rules;
  std::deque<char> keys;
  std::string recent;
  size_t written = 0;
};

double RunManager(const std::string& root, const std::string& start,
                  const std::vector<AnsweringTerminal::Rule>& rules, size_t* bytes) {
  Settings settings;
  settings.drives.Map('C', root);
  settings.paths.nodelist_dir = "C:\\NL\\";
  settings.paths.addresses[0] = NetAddress{2, 201, 0, 0};
  AnsweringTerminal term;
  term.rules = rules;
  term.keys.assign(start.begin(), start.end());
  SystemClock clock;
  Console con(term, clock);
  Session session(settings, con, clock);
  const auto begin = Clock::now();
  if (NodelistManager(session) != 0) return -1;
  *bytes = term.written;
  return std::chrono::duration<double>(Clock::now() - begin).count();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string list_path = argc > 1 ? argv[1] : KTAL_TEST_DATA "/nodelists/NODELIST.362";
  std::ifstream in(list_path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (text.str().empty()) {
    std::fprintf(stderr, "cannot read %s\n", list_path.c_str());
    return 1;
  }
  const fs::path root = fs::temp_directory_path() / ("bench-nodemgr-" + std::to_string(getpid()));
  fs::create_directories(root / "NL");
  int64_t compiled = 0;
  {
    PosixBlockFileSystem files;
    IdxEngine engine(files);
    const NodelistPaths paths = NodelistPathsIn((root / "NL").string());
    if (engine.IdxInit(512, 512) != IDX_OK || !engine.SetJournal(false) ||
        NlCreate(engine, files, paths) != 1) {
      return 1;
    }
    NodelistDb db(engine, files);
    if (db.NlOpen(paths) != 1) return 1;
    NlCompileOptions options;
    NodelistCompiler compiler(db, options);
    if (!compiler.CompileText("NODELIST.362", text.str()) || db.NlClose() != 0) return 1;
    compiled = compiler.report().compiled;
  }
  std::printf("nodelist: %s, %lld records\n", list_path.c_str(), static_cast<long long>(compiled));
  std::fflush(stdout);

  struct Case {
    const char* name;
    std::string start;
    std::vector<AnsweringTerminal::Rule> rules;
  };
  const std::string nothing = "NO SUCH SYSTEM ANYWHERE\r";
  const Case cases[] = {
      {"find S, no match, by address", "FS" + nothing, {{"[EOF]", "\x1bQ"}}},
      {"find S, no match, by operator", "N" + std::string(1, 0x17) + "FS" + nothing, {{"[EOF]", "\x1bQ"}}},
      {"list all, by address", "L\r", {{"[Page]", "\r"}, {"End of List", " Q"}}},
      {"list all, by operator", "N" + std::string(1, 0x17) + "L\r", {{"[Page]", "\r"}, {"End of List", " Q"}}},
  };
  for (const Case& c : cases) {
    size_t bytes = 0;
    const double seconds = RunManager(root.string(), c.start, c.rules, &bytes);
    if (seconds < 0) {
      std::fprintf(stderr, "%s: the manager did not start\n", c.name);
      return 1;
    }
    std::printf("%-32s %8.3f s  %8.1f us/node  %10zu screen bytes\n", c.name, seconds,
                seconds * 1e6 / static_cast<double>(compiled), bytes);
    std::fflush(stdout);
  }
  fs::remove_all(root);
  return 0;
}
