// The Log Surveyor's compile, page and search on a generated host log
// (200 MB, about four million lines, by default; the first argument sets the
// size in megabytes), side by side with `wc -l` and with lnav opening the
// same file and going to its end, all from the page cache. Times are the
// median of five runs (lnav: three), with the spread.
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/log_fixture.h"
#include "logview/log_index.h"
#include "logview/log_reader.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(const std::function<void()>& run) {
  const auto start = Clock::now();
  run();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Figure {
  double median, low, high;
};

Figure Measure(int runs, const std::function<void()>& run) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) t.push_back(Seconds(run));
  std::sort(t.begin(), t.end());
  return {t[t.size() / 2], t.front(), t.back()};
}

void Report(const char* what, const Figure& f) {
  std::printf("  %-44s %8.3f s  (%.3f .. %.3f)\n", what, f.median, f.low, f.high);
}

bool Have(const char* program) {
  std::string probe = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(probe.c_str()) == 0;
}

ktal::LogCompileResult CompileFile(const std::string& path, ktal::LogIndex* index) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return ktal::LogCompileResult::kReadError;
  ktal::LogCompileHooks hooks;
  hooks.read = [f](char* buffer, size_t size) -> long {
    size_t got = std::fread(buffer, 1, size, f);
    return got == 0 && std::ferror(f) ? -1 : static_cast<long>(got);
  };
  auto result = ktal::CompileLog(0, hooks, index);
  std::fclose(f);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
  char dir_template[] = "/tmp/ktal-bench-log-XXXXXX";
  if (mkdtemp(dir_template) == nullptr) return 1;
  const std::string path = std::string(dir_template) + "/VORN.LOG";
  {
    const std::string text = ktal::fixtures::HostLogText(megabytes << 20, 11);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(text.data(), 1, text.size(), f) != text.size()) return 1;
    std::fclose(f);
  }
  const std::string wc = "wc -l " + path + " >/dev/null";
  if (std::system(wc.c_str()) != 0) return 1;  // also brings the file into the page cache

  ktal::LogIndex index;
  const Figure compile = Measure(5, [&] {
    index = ktal::LogIndex();
    index.Reserve((megabytes << 20) / 40);  // as the Surveyor does, from the file size
    if (CompileFile(path, &index) != ktal::LogCompileResult::kOk) std::exit(1);
  });
  const Figure wc_time = Measure(5, [&] {
    if (std::system(wc.c_str()) != 0) std::exit(1);
  });
  std::printf("Log Surveyor on a generated host log of %zu MB, %zu lines\n", megabytes,
              index.size());
  Report("compile (index every line, classify)", compile);
  Report("wc -l", wc_time);
  std::printf("  compile / wc -l: %.2fx   index: %zu bytes a line, no line text kept\n",
              compile.median / wc_time.median, ktal::LogIndex::kEntrySize);

  std::FILE* f = std::fopen(path.c_str(), "rb");
  fseeko(f, 0, SEEK_END);
  ktal::LogReader reader(f, ftello(f));
  std::string line;
  const Figure page = Measure(5, [&] {
    for (size_t i = index.size() - 19; i < index.size(); ++i) reader.Line(index.At(i).offset, false, &line);
  });
  Report("draw a page (read and condense 19 lines)", page);
  size_t hits = 0;
  const Figure search = Measure(5, [&] {
    for (size_t i = index.size(); i-- > 0;)
      if (reader.Line(index.At(i).offset, true, &line) && ktal::ContainsNoCase(line, "no such text"))
        ++hits;
  });
  Report("search the whole log backwards, no match", search);
  std::fclose(f);

  if (Have("lnav")) {
    const std::string lnav = "TERM=dumb lnav -n -c ':goto 100%' " + path + " >/dev/null 2>&1";
    const Figure lnav_time = Measure(3, [&] { (void)std::system(lnav.c_str()); });
    Report("lnav -n, open and go to the end", lnav_time);
    std::printf("  lnav / compile: %.1fx\n", lnav_time.median / compile.median);
  } else {
    std::printf("  lnav is not installed: no comparison\n");
  }
  std::remove(path.c_str());
  rmdir(dir_template);
  return hits == 0 ? 0 : 1;
}
