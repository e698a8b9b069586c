// The Log Surveyor's compile, page and search on a generated host log
// (200 MB, about four million lines, by default; the first argument sets the
// size in megabytes), side by side with `wc -l` and with lnav opening the
// same file and going to its end, all from the page cache. The compile runs
// as the Surveyor runs it (the log mapped and read in place) and through
// its fallback (read into a buffer). lnav runs headless and is asked, after
// going to the end, how many lines its view holds: the figure counts only
// when it has indexed every line. Times are the median of five runs (lnav:
// three), with the spread.
#include <sys/resource.h>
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
#include "platform/mapped_file.h"

namespace {

using Clock = std::chrono::steady_clock;

// Processor time (user and system) of this process and of the children it
// has waited for, in seconds.
double ProcessorSeconds() {
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  rusage self {}, children {};
  getrusage(RUSAGE_SELF, &self);
  getrusage(RUSAGE_CHILDREN, &children);
  return seconds(self.ru_utime) + seconds(self.ru_stime) + seconds(children.ru_utime) +
         seconds(children.ru_stime);
}

// The median, shortest and longest of several runs, in elapsed time and
// in processor time (on a busy machine the processor time says more).
struct Figure {
  double median, low, high, processor;
};

Figure Measure(int runs, const std::function<void()>& run) {
  std::vector<double> wall, processor;
  for (int i = 0; i < runs; ++i) {
    const double cpu_start = ProcessorSeconds();
    const auto start = Clock::now();
    run();
    wall.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    processor.push_back(ProcessorSeconds() - cpu_start);
  }
  std::sort(wall.begin(), wall.end());
  std::sort(processor.begin(), processor.end());
  return {wall[wall.size() / 2], wall.front(), wall.back(), processor[processor.size() / 2]};
}

void Report(const char* what, const Figure& f) {
  std::printf("  %-46s %7.3f s  (%.3f .. %.3f)  cpu %.3f s\n", what, f.median, f.low, f.high,
              f.processor);
}

bool Have(const char* program) {
  std::string probe = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(probe.c_str()) == 0;
}

// Compiles the whole file as the Surveyor does: mapped where it can be,
// else (or when `mapped` is false) read into a buffer.
ktal::LogCompileResult CompileFile(const std::string& path, bool mapped, ktal::LogIndex* index) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return ktal::LogCompileResult::kReadError;
  fseeko(f, 0, SEEK_END);
  const int64_t size = ftello(f);
  fseeko(f, 0, SEEK_SET);
  index->Reserve(static_cast<size_t>(size / 40));  // the Surveyor's estimate
  ktal::LogCompileHooks hooks;
  const auto mapping = mapped ? ktal::MappedRange::Map(f, 0, size) : nullptr;
  if (mapping != nullptr) {
    hooks.next_piece = ktal::PiecesOf(mapping->bytes());
  } else {
    hooks.read = [f](char* buffer, size_t size) -> long {
      size_t got = std::fread(buffer, 1, size, f);
      return got == 0 && std::ferror(f) ? -1 : static_cast<long>(got);
    };
  }
  auto result = ktal::CompileLog(0, hooks, index);
  std::fclose(f);
  return result;
}

// lnav opening the log headless, going to its end, then saying where its
// view stands and how many lines it holds; false unless it holds `lines`
// and stands at the last.
bool LnavIndexesAll(const std::string& path, size_t lines) {
  const std::string command =
      "TERM=dumb lnav -n -c ':goto 100%' -c \";SELECT top, inner_height FROM lnav_views "
      "WHERE name IN ('log', 'text') AND inner_height > 0\" " + path + " 2>/dev/null";
  std::FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return false;
  char row[256];
  long top = -1, height = -1;
  while (std::fgets(row, sizeof row, p) != nullptr) std::sscanf(row, "%ld %ld", &top, &height);
  pclose(p);
  return height == static_cast<long>(lines) && top == height - 1;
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
  auto compile_with = [&](bool mapped) {
    return Measure(5, [&] {
      index = ktal::LogIndex();
      if (CompileFile(path, mapped, &index) != ktal::LogCompileResult::kOk) std::exit(1);
    });
  };
  // One compile first, as wc -l ran once above: the first pass over a file
  // just written meets the system still writing it back.
  if (CompileFile(path, true, &index) != ktal::LogCompileResult::kOk) return 1;
  const Figure compile = compile_with(true);
  const Figure compile_read = compile_with(false);
  const Figure wc_time = Measure(5, [&] {
    if (std::system(wc.c_str()) != 0) std::exit(1);
  });
  std::printf("Log Surveyor on a generated host log of %zu MB, %zu lines\n", megabytes,
              index.size());
  Report("compile, log mapped (as the Surveyor runs)", compile);
  Report("compile, log read into a buffer (fallback)", compile_read);
  Report("wc -l", wc_time);
  std::printf("  compile / wc -l: %.2fx (cpu %.2fx)\n", compile.median / wc_time.median,
              compile.processor / wc_time.processor);
  std::printf("  index: %zu bytes an entry, %.2f bytes a line reserved from the size estimate\n"
              "  (pages never written take no memory), no line text kept\n",
              ktal::LogIndex::kEntrySize,
              static_cast<double>(index.allocated()) / static_cast<double>(index.size()));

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
    bool all = true;
    const Figure lnav_time = Measure(3, [&] { all = LnavIndexesAll(path, index.size()) && all; });
    if (!all) {
      std::printf("  lnav did not index every line: no comparison\n");
      return 1;
    }
    Report("lnav -n, open, index every line, go to the end", lnav_time);
    std::printf("  lnav / compile: %.1fx (cpu %.1fx)\n", lnav_time.median / compile.median,
                lnav_time.processor / compile.processor);
  } else {
    std::printf("  lnav is not installed: no comparison\n");
  }
  std::remove(path.c_str());
  rmdir(dir_template);
  return hits == 0 ? 0 : 1;
}
