// A memory terminal that keeps what the screen showed each time a key was
// read: screens that wait for keys (help pages, menus, prompts) can be
// checked at every step of a scripted session.
#pragma once
#include <string>
#include <vector>

#include "console/console.h"
#include "support/memory_terminal.h"
#include "support/screen.h"

namespace ktal::test {

class SnapshotTerminal : public MemoryTerminal {
 public:
  using MemoryTerminal::MemoryTerminal;

  int ReadKey() override {
    int key = MemoryTerminal::ReadKey();
    if (key >= 0 && !in_extended_) Snap();
    in_extended_ = key == 0 && !in_extended_;
    return key;
  }

  // The screen as it was when key `i` (0-based) was read.
  const std::vector<std::string>& At(size_t i) const { return shots_.at(i); }
  size_t count() const { return shots_.size(); }
  // Row `row` (1-based) of the screen when key `i` was read.
  const std::string& Row(size_t i, int row) const { return shots_.at(i).at(row - 1); }

 private:
  void Snap() {
    Screen screen;
    screen.FeedCp437(output());
    std::vector<std::string> rows;
    for (int r = 1; r <= screen.rows(); ++r) rows.push_back(screen.Row(r));
    shots_.push_back(std::move(rows));
  }

  std::vector<std::vector<std::string>> shots_;
  bool in_extended_ = false;
};

// A console on a SnapshotTerminal.
struct SnapshotConsole {
  FakeClock clock;
  SnapshotTerminal term{&clock};
  Console con{term, clock};
};

}  // namespace ktal::test
