/*
 * A screen is turned into text that can be compared with a stored file. Picture writes each row
 * behind a two-digit number and a bar, then a colour section with one line of runs per row.
 * MatchesGolden either rewrites the file when update mode is on, or reads it; on any difference it
 * writes the new picture beside it as .new and lists the lines that differ.
 */
#include "golden.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace ktal::test {

namespace {

std::string GoldenPath(std::string_view name) {
  return std::string(KTAL_SOURCE_DIR) + "/tests/golden/" + std::string(name) + ".txt";
}

// Adjacent columns with the same code are merged into runs "first-last:code". The loop goes one
// column past the last so the final run is written out. For example, 80 columns all grey on black
// give " 1-80:70".
std::string ColourRuns(const Screen& screen, int row) {
  std::string out;
  auto code = [&](int col) {
    char text[4];
    // The code is two hex digits, foreground then background, with '*' added for blink. Colour 7
    // on 1 gives "71".
    std::snprintf(text, sizeof text, "%X%X", screen.Foreground(row, col), screen.Background(row, col));
    return std::string(text) + (screen.Blink(row, col) ? "*" : "");
  };
  int first = 1;
  for (int col = 2; col <= screen.cols() + 1; ++col) {
    if (col <= screen.cols() && code(col) == code(first)) continue;
    char run[32];
    std::snprintf(run, sizeof run, " %d-%d:%s", first, col - 1, code(first).c_str());
    out += run;
    first = col;
  }
  return out;
}

// getline drops each newline, so a trailing newline does not add an empty last line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

}  // namespace

std::string Picture(const Screen& screen) {
  std::string out;
  char head[16];
  for (int row = 1; row <= screen.rows(); ++row) {
    std::snprintf(head, sizeof head, "%02d|", row);
    out += head + screen.Row(row) + "\n";
  }
  out += "-- colours (first-last:FB) --\n";
  for (int row = 1; row <= screen.rows(); ++row) {
    std::snprintf(head, sizeof head, "%02d", row);
    out += head + ColourRuns(screen, row) + "\n";
  }
  return out;
}

::testing::AssertionResult MatchesGolden(const std::string& picture, std::string_view name) {
  const std::string path = GoldenPath(name);
  const char* update = std::getenv("KTAL_UPDATE_GOLDEN");
  // Any non-empty value whose first character is not '0' turns on update mode. "0" keeps compare
  // mode; "1" or "yes" writes.
  if (update != nullptr && *update != 0 && *update != '0') {
    if (!WriteText(path, picture)) return ::testing::AssertionFailure() << "cannot write " << path;
    return ::testing::AssertionSuccess();
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // The picture is written beside the missing file so it can be looked over and renamed into
    // place.
    WriteText(path + ".new", picture);
    return ::testing::AssertionFailure()
           << "no golden picture " << path << " (run with KTAL_UPDATE_GOLDEN=1; the picture is in "
           << path << ".new)";
  }
  const std::string expected{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (expected == picture) return ::testing::AssertionSuccess();
  WriteText(path + ".new", picture);
  auto want = Lines(expected), got = Lines(picture);
  auto failure = ::testing::AssertionFailure();
  failure << "screen differs from " << path << " (new picture in " << path << ".new)\n";
  // Lines are compared up to the longer of the two lists, and a missing line counts as empty. An
  // extra or absent row therefore shows with one side blank.
  for (size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
    const std::string w = i < want.size() ? want[i] : "", g = i < got.size() ? got[i] : "";
    if (w != g) failure << "  want " << w << "\n  got  " << g << "\n";
  }
  return failure;
}

}  // namespace ktal::test
