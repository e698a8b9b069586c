// The manual pages: each renders without a warning (mandoc's lint and man's
// own formatter), and each lists the options its program says it takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "command.h"
#include "support/pty.h"

namespace ktal {
namespace {

namespace fs = std::filesystem;
using test::RunCommand;
using test::ShellQuote;

const char* const kPages[] = {"ktal.1", "ktal-mkhost.1", "ktal-nlcomp.1", "ktal-idxcheck.1"};

fs::path PagePath(const std::string& page) { return fs::path(KTAL_SOURCE_DIR) / "data" / "man" / page; }

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Unescape(std::string word) {
  for (auto [from, to] : {std::pair{"\\&", ""}, std::pair{"\\(ti", "~"}, std::pair{"\\-", "-"}}) {
    for (size_t at; (at = word.find(from)) != std::string::npos;) word.replace(at, std::string(from).size(), to);
  }
  return word;
}

// The options a page lists: every flag named on its list items (.It lines),
// "-x" for `Fl x`, "--word" for `Fl Fl word`, "--" for `Fl Fl` alone.
std::set<std::string> PageOptions(const std::string& page) {
  std::set<std::string> options;
  std::istringstream lines(ReadText(PagePath(page)));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(".It ", 0) != 0) continue;
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;) words.push_back(w);
    for (size_t i = 0; i + 1 < words.size(); ++i) {
      if (words[i] != "Fl") continue;
      if (words[i + 1] == "Fl") {
        bool word_follows = i + 2 < words.size() && std::isalpha(static_cast<unsigned char>(words[i + 2][0]));
        options.insert(word_follows ? "--" + words[i + 2] : "--");
        i += 2;
      } else {
        options.insert("-" + Unescape(words[i + 1]));
        ++i;
      }
    }
  }
  return options;
}

// The options a usage text names: words such as -z or --help.
std::set<std::string> UsageOptions(const std::string& usage) {
  std::set<std::string> options;
  static const std::regex option(R"((^|[\s\[|])(--?[A-Za-z][A-Za-z-]*))");
  for (std::sregex_iterator it(usage.begin(), usage.end(), option), end; it != end; ++it) {
    options.insert((*it)[2].str());
  }
  return options;
}

std::string Join(const std::set<std::string>& words) {
  std::string all;
  for (const std::string& w : words) all += w + " ";
  return all;
}

TEST(ManPages, EveryProgramHasOne) {
  for (const char* page : kPages) EXPECT_TRUE(fs::is_regular_file(PagePath(page))) << page;
}

TEST(ManPages, MandocLintIsClean) {
  if (!test::OnPath("mandoc")) GTEST_SKIP() << "mandoc is not installed (tools/install-deps.sh installs it)";
  for (const char* page : kPages) {
    SCOPED_TRACE(page);
    test::CommandResult r = RunCommand("mandoc -T lint -W warning " + ShellQuote(PagePath(page).string()));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "");
  }
}

TEST(ManPages, ManRendersWithoutWarnings) {
  if (!test::OnPath("man")) GTEST_SKIP() << "man is not installed (tools/install-deps.sh installs man-db)";
  for (const char* page : kPages) {
    SCOPED_TRACE(page);
    // Standard output is the rendered page; only the warnings are kept.
    test::CommandResult r = RunCommand("MANWIDTH=80 man --warnings -l " + ShellQuote(PagePath(page).string()) +
                                       " 2>&1 >/dev/null");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "");
    test::CommandResult shown = RunCommand("MANWIDTH=80 man -l " + ShellQuote(PagePath(page).string()) +
                                           " 2>/dev/null | grep -c .");
    EXPECT_GT(std::atoi(shown.output.c_str()), 20) << "the page renders to almost nothing";
  }
}

TEST(ManPages, KtalPageAndUsageTextAgreeOnTheOptions) {
  test::PtyProcess p({std::string(KTAL_BINARY_DIR) + "/ktal", "-H"}, {"KTAL="});
  ASSERT_TRUE(p.WaitForOutput("[AnyKey]"));
  p.Send(" ");
  ASSERT_EQ(p.WaitExit(), 0);
  std::set<std::string> usage;
  static const std::regex option_line(R"((^|\n)   -(\S))");
  const std::string& out = p.output();
  for (std::sregex_iterator it(out.begin(), out.end(), option_line), end; it != end; ++it) {
    usage.insert("-" + (*it)[2].str());
  }
  ASSERT_GE(usage.size(), 20u) << out;
  std::set<std::string> page;
  for (const std::string& o : PageOptions("ktal.1")) page.insert(o.substr(0, 2));  // -X of -Xm
  // Accepted by the option scanner, not listed by -H; the page says so.
  const std::set<std::string> unlisted = {"-T", "-$"};
  std::set<std::string> expected = usage;
  expected.insert(unlisted.begin(), unlisted.end());
  EXPECT_EQ(Join(page), Join(expected));
}

struct ToolCase {
  const char* program;
  const char* usage_arguments;  // what makes it print its usage text
};

TEST(ManPages, ToolPagesListTheOptionsOfTheirUsageText) {
  const ToolCase tools[] = {
      {"ktal-nlcomp", "--help"},
      {"ktal-idxcheck", "--help"},
      {"ktal-mkhost", ""},
  };
  for (const ToolCase& tool : tools) {
    SCOPED_TRACE(tool.program);
    test::CommandResult r =
        RunCommand(ShellQuote(std::string(KTAL_BINARY_DIR) + "/" + tool.program) + " " + tool.usage_arguments);
    ASSERT_NE(r.output.find("usage:"), std::string::npos) << r.output;
    std::set<std::string> usage = UsageOptions(r.output);
    std::set<std::string> page = PageOptions(std::string(tool.program) + ".1");
    // Asking for the usage text and ending the options: no usage text names
    // them all.
    for (const char* quiet : {"--", "-h", "--help"}) {
      if (!usage.count(quiet)) page.erase(quiet);
    }
    EXPECT_EQ(Join(page), Join(usage));
  }
}

}  // namespace
}  // namespace ktal
