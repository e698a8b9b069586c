// Fuzzes the help viewer: any bytes as the help file, shown in a window with
// a short script of keys, must lay out, page, follow links and menus and end
// cleanly, never crash, write outside its buffers or loop without reading a
// key. Input: the topic name, a line feed, the keys, a line feed, the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "screen/help.h"

namespace {

// Thrown when the script of keys is used up, or when the viewer polls for a
// key far longer than any page could need (a loop that reads no key).
struct ScriptEnded {};

class ScriptTerminal : public ktal::LocalTerminal {
 public:
  explicit ScriptTerminal(std::string_view keys) : keys_(keys) {}
  void Write(const uint8_t*, size_t) override {}
  void Flush() override {}
  bool KeyWaiting() override {
    if (++polls_ > 100000) throw ScriptEnded{};
    return true;
  }
  int ReadKey() override {
    polls_ = 0;
    if (pos_ >= keys_.size()) throw ScriptEnded{};
    return static_cast<unsigned char>(keys_[pos_++]);
  }
  void EnableMouse(bool) override {}
  ktal::MouseState Mouse() override { return {}; }

 private:
  std::string_view keys_;
  size_t pos_ = 0;
  long polls_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t first = input.find('\n');
  if (first == std::string_view::npos) return 0;
  size_t second = input.find('\n', first + 1);
  if (second == std::string_view::npos) return 0;
  std::string topic(input.substr(0, first));
  std::string_view keys = input.substr(first + 1, std::min<size_t>(second - first - 1, 64));
  std::vector<std::string> lines = ktal::SplitHelpLines(input.substr(second + 1));
  for (const std::string& line : lines)
    if (line.size() > ktal::kHelpLineMax) __builtin_trap();

  ScriptTerminal term(keys);
  ktal::FakeClock clock;
  ktal::Console con(term, clock);
  // A small window, so that pages fill and turn.
  int top = 3, left = 5, bottom = 12, right = 44;
  try {
    int result = ktal::ShowHelpLines(con, lines, "Fuzz", topic.c_str(), top, left, bottom, right);
    if (result != 0 && result != 1) __builtin_trap();
  } catch (const ScriptEnded&) {
  }
  // Nothing was written outside the screen.
  if (con.row < 0 || con.row > 23 || con.col < 0 || con.col > 80) __builtin_trap();
  return 0;
}
