#include "screen/help.h"

#include <algorithm>
#include <cctype>

#include "screen/bar_menu.h"
#include "base/util_file.h"
#include "base/ascii.h"

namespace ktal {
namespace {

constexpr size_t kMenuKeysMax = 64;
// Links followed one after the other without a key read in between; more
// means the topics link in a circle.
constexpr int kLinkChainMax = 16;

constexpr const char* kHelpOnHelp[] = {
    " Help keys are listed in the lower command line menu",
    " ---------------------------------------------------",
    "            Next Page: N, [PgDn],[Down],{cr},{spc}  ",
    "        Previous Page: P, [PgUp], [Up]              ",
    "  Top (or as in menu): T, [Home]                    ",
    "            Quit Help: Q, {esc}                     ",
    "         Help on Help: ?                            ",
    " ---------------------------------------------------",
    " Some Help pages may use their own menu & commands. ",
    " 'TOP' meaning varies. Lower menu will give meaning.",
};

// Control codes of a help line.
enum : unsigned char {
  kCodeColour = 0x01,
  kCodePrevious = 0x02,
  kCodeMenu = 0x0B,
  kCodeFormFeed = 0x0C,
  kCodePageBreak = 0x10,
  kCodeLeave = 0x11,
  kCodeJump = 0x13,
  kCodeTop = 0x14,
  kCodeCondition = 0x18,
};


// The key a character of a menu key list or a condition stands for.
int SpecialKey(char c) {
  switch (c) {
    case '|': return key::kEnter;
    case '[': return key::kEscape;
    case '_': return ' ';
    case '^': return key::kUp;
    case '.': return key::kDown;
    case '{': return key::kPgUp;
    case '}': return key::kPgDn;
    default: return -1;
  }
}

// The key list of a menu line: the first occurrence of each special
// character stands for its key; letters are upper-cased.
std::string MenuKeys(std::string_view word) {
  std::string keys(word.substr(0, kMenuKeysMax));
  for (char special : std::string_view("|[_^.{}")) {
    size_t at = keys.find(special);
    if (at != std::string::npos) keys[at] = static_cast<char>(SpecialKey(special));
  }
  for (char& c : keys) c = static_cast<char>(UpperAscii(static_cast<unsigned char>(c)));
  return keys;
}

int ConditionKey(char c) {
  int k = SpecialKey(c);
  return k >= 0 ? k : UpperAscii(static_cast<unsigned char>(c));
}

// The word that starts at `at` (up to a blank or the end of the line).
std::string_view WordAt(std::string_view line, size_t at) {
  if (at >= line.size()) return {};
  std::string_view rest = line.substr(at);
  return rest.substr(0, rest.find(' '));
}

bool IsTopicEnd(const std::string& line) {
  return line.size() >= 2 && line[0] == '\\' && line[1] == '\\';
}

class HelpViewer {
 public:
  HelpViewer(Console& con, const std::vector<std::string>& lines, const char* label, int top,
             int left, int bottom, int right)
      : con_(con), lines_(lines), label_(label ? label : ""), top_(top), left_(left),
        bottom_(bottom), right_(right) {
    int last_row = bottom;
    if (con.status_row >= top && con.status_row <= bottom) last_row = con.status_row - 1;
    height_ = std::max(1, last_row - top + 1);
    width_ = std::max(1, right - left + 1);
  }

  int Run(const std::string& topic, size_t start) {
    top_target_ = topic;
    top_label_ = "Restart";
    topic_start_ = start;
    stack_.assign(1, start);
    for (;;) {
      Page page = Layout(stack_.back());
      if (page.ending == Ending::kLeave) break;
      if (page.ending == Ending::kPrevious) {
        stack_.pop_back();
        continue;
      }
      if (page.ending == Ending::kJump) {
        Push(page.next);
        topic_start_ = page.next;
        continue;
      }
      if (!Prompt(page)) break;
    }
    StatusClear(con_);
    return 0;
  }

 private:
  enum class Ending { kFull, kLast, kLeave, kPrevious, kJump };
  struct Page {
    Ending ending;
    size_t next;  // kFull: the line that did not fit; kJump: the target topic's start
  };
  enum class Act { kNone, kMenu, kPageBreak, kLeave, kPrevious, kJump };
  struct LineResult {
    Act act = Act::kNone;
    std::string word;  // menu keys or jump target
  };

  void Push(size_t pos) {
    if (stack_.size() >= kHelpPageStack) stack_.erase(stack_.begin());
    stack_.push_back(pos);
  }

  void ClearWindow() { ClearRows(con_, top_, left_, height_); }

  // The page prompt and its keys. Returns false when help is to be left;
  // true after the stack was changed for the next page to show.
  bool Prompt(const Page& page) {
    bool last = page.ending == Ending::kLast;
    std::string allowed = "\x1bQPT1?-";
    allowed += static_cast<char>(key::kPgUp);
    allowed += static_cast<char>(key::kUp);
    allowed += static_cast<char>(key::kHome);
    if (!last) {
      allowed += "N+ \r";
      allowed += static_cast<char>(key::kPgDn);
      allowed += static_cast<char>(key::kDown);
      allowed += static_cast<char>(key::kEnd);
    }
    for (;;) {
      int k = StatusPrompt(con_, 1, allowed.c_str(),
                           "[%s:%d]  %-11.11s  P=PgUp=Prv  T=Home=%s  ESC/Q=Quit  ?=Help: ",
                           label_.c_str(), static_cast<int>(stack_.size()),
                           last ? "" : "N=PgDn=Nxt", top_label_.c_str());
      links_ = 0;
      switch (k) {
        case key::kEscape:
        case 'Q':
          return false;
        case 'N': case key::kPgDn: case key::kDown: case key::kEnd: case '+': case ' ':
        case key::kEnter:
          Push(page.next);
          return true;
        case 'P': case key::kPgUp: case key::kUp: case '-':
          if (stack_.size() <= 1) continue;  // already on the first page
          stack_.pop_back();
          return true;
        case 'T': case key::kHome: case '1':
          if (GoTop()) return true;
          continue;
        case '?':
          HelpOnHelp();
          return true;  // the current page is shown again
        default:
          continue;
      }
    }
  }

  bool GoTop() {
    if (top_target_.empty()) {
      stack_.assign(1, topic_start_);
      return true;
    }
    long start = FindHelpTopic(lines_, top_target_);
    if (start < 0) {
      StatusPrompt(con_, 1, "", "Requested topic unavailable");
      return false;
    }
    topic_start_ = static_cast<size_t>(start);
    stack_.assign(1, topic_start_);
    return true;
  }

  void HelpOnHelp() {
    ClearWindow();
    int row = top_ + std::max(0, (bottom_ - top_ - 9) / 2 - 1);
    int col = left_ + std::max(0, (right_ - left_ - 54) / 2 - 1);
    for (const char* text : kHelpOnHelp) {
      ConGoto(con_, row++, col);
      ConPuts(con_, text);
    }
    StatusPrompt(con_, 1, "", "End of Help on Help");
  }

  // Lays out one page from line `pos`.
  Page Layout(size_t pos) {
    ClearWindow();
    int row = 0;
    for (;;) {
      if (pos >= lines_.size() || IsTopicEnd(lines_[pos])) return {Ending::kLast, pos};
      const std::string& line = lines_[pos];
      unsigned char first = line.empty() ? 0 : static_cast<unsigned char>(line[0]);
      if (first == ';') {
        ++pos;
        continue;
      }
      if (first == kCodeFormFeed || first == '\\') {  // page end, or another topic's header
        ++pos;
        // On a page that shows nothing yet the line is only skipped: the
        // operator never gets an empty page to turn.
        if (row > 0) return {Ending::kFull, pos};
        continue;
      }
      bool takes_row = first < 0x0E || first > 0x1F;
      size_t from = 0;
      if (first == kCodeCondition) {
        if (line.size() < 2 || ConditionKey(line[1]) != menu_key_) {
          ++pos;
          continue;
        }
        takes_row = true;  // its text is shown
        from = 2;
      }
      if (takes_row && row >= height_) return {Ending::kFull, pos};
      LineResult result = WriteLine(line, from, row);
      ++pos;
      switch (result.act) {
        case Act::kNone:
          if (takes_row) ++row;
          break;
        case Act::kMenu:
          menu_key_ = KeyWait(con_, result.word.c_str());
          links_ = 0;
          ClearWindow();
          row = 0;
          break;
        case Act::kPageBreak:
          ClearWindow();
          row = 0;
          break;
        case Act::kLeave:
          return {Ending::kLeave, pos};
        case Act::kPrevious:
          return {Ending::kPrevious, pos};
        case Act::kJump: {
          long target = FollowLink(result.word);
          if (target >= 0) return {Ending::kJump, static_cast<size_t>(target)};
          if (takes_row) ++row;
          break;
        }
      }
    }
  }

  // The start of a linked topic, or -1 after telling the operator why the
  // link is not followed (the page then goes on after the link).
  long FollowLink(const std::string& topic) {
    if (++links_ > kLinkChainMax) {
      StatusPrompt(con_, 1, "", "Help links loop at topic [%.20s]", topic.c_str());
      links_ = 0;
      return -1;
    }
    long start = FindHelpTopic(lines_, topic);
    if (start < 0) {
      StatusPrompt(con_, 1, "", "Requested topic unavailable");
      links_ = 0;
    }
    return start;
  }

  void SetColour(char letter) {
    switch (letter) {
      case 'F': ConColor(con_, 31, 0); break;
      case 'H': case 'h': ConColor(con_, 15, 0); break;
      case 'I': ConColorPick(con_, {24, 7}, {24, 3}); break;
      case 'L': case 'l': ConColorPick(con_, {7, 0}, {11, 0}); break;
      case 'f': ConColorPick(con_, {23, 0}, {27, 0}); break;
      case 'i': ConColorPick(con_, {8, 7}, {8, 3}); break;
      default: break;
    }
  }

  void SetTop(std::string_view rest) {
    size_t blank = rest.find(' ');
    top_target_ = std::string(rest.substr(0, blank));
    std::string_view label = blank == std::string_view::npos ? "" : WordAt(rest, blank + 1);
    top_label_ = label.empty() ? "TopPage" : std::string(label);
  }

  // Writes a line at the window row `row` from index `from`, acting on its
  // control codes; characters beyond the window's width are dropped.
  LineResult WriteLine(std::string_view line, size_t from, int row) {
    ConGoto(con_, top_ + row, left_);
    int col = 0;
    auto put = [&](int c) {
      if (col < width_) ConPutc(con_, c);
      ++col;
    };
    size_t j = from;
    while (j < line.size()) {
      unsigned char c = static_cast<unsigned char>(line[j]);
      switch (c) {
        case kCodeColour:
          if (j + 1 < line.size()) SetColour(line[j + 1]);
          j += 2;
          continue;
        case kCodePrevious:
          if (stack_.size() > 1) return {Act::kPrevious, {}};
          ++j;
          continue;
        case kCodeMenu:
          return {Act::kMenu, MenuKeys(WordAt(line, j + 1))};
        case kCodePageBreak:
          return {Act::kPageBreak, {}};
        case kCodeLeave:
          return {Act::kLeave, {}};
        case kCodeJump:
          return {Act::kJump, std::string(WordAt(line, j + 1))};
        case kCodeTop:
          SetTop(line.substr(j + 1));
          return {};
        case kCodeCondition:
          if (j + 1 >= line.size() || ConditionKey(line[j + 1]) != menu_key_) return {};
          j += 2;
          continue;
        case '\t':
          do put(' '); while (col % 8 != 0);
          ++j;
          continue;
        // Characters that would move the cursor or start a terminal
        // sequence are not shown.
        case 0x00: case 0x07: case 0x08: case 0x0A: case 0x0C: case 0x0D: case 0x1B:
          ++j;
          continue;
        default:
          put(c);
          ++j;
          continue;
      }
    }
    return {};
  }

  Console& con_;
  const std::vector<std::string>& lines_;
  std::string label_;
  int top_, left_, bottom_, right_;
  int height_, width_;           // rows and columns pages use
  std::vector<size_t> stack_;    // starts of the pages shown; back() is the current page
  std::string top_target_, top_label_;
  size_t topic_start_ = 0;
  int menu_key_ = -1;            // the key of the last menu line
  int links_ = 0;                // links followed since the last key
};

}  // namespace

std::vector<std::string> SplitHelpLines(std::string_view text) {
  size_t eof = text.find('\x1A');
  if (eof != std::string_view::npos) text = text.substr(0, eof);
  std::vector<std::string> lines;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line.substr(0, kHelpLineMax));
  }
  return lines;
}

long FindHelpTopic(const std::vector<std::string>& lines, std::string_view topic) {
  if (topic.empty()) return -1;
  std::string header = "\\" + std::string(topic.substr(0, 13)) + "\\";
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.size() < header.size()) continue;
    bool same = true;
    for (size_t k = 0; k < header.size() && same; ++k)
      same = UpperAscii(static_cast<unsigned char>(line[k])) ==
             UpperAscii(static_cast<unsigned char>(header[k]));
    if (same) return static_cast<long>(i + 1);
  }
  return -1;
}

int ShowHelpLines(Console& con, const std::vector<std::string>& lines, const char* label,
                  const char* topic, int top, int left, int bottom, int right) {
  std::string name = topic ? topic : "";
  long start = FindHelpTopic(lines, name);
  if (start < 0) {
    StatusPrompt(con, 1, "", "Requested topic unavailable");
    return 1;
  }
  HelpViewer viewer(con, lines, label, top, left, bottom, right);
  return viewer.Run(name, static_cast<size_t>(start));
}

int ShowHelp(Console& con, const DosDrives& drives, std::string_view help_path,
             const char* label, const char* topic, int top, int left, int bottom, int right) {
  StatusPrompt(con, 0, "", "Seeking Help ...");
  std::string path = std::string(help_path) + kHelpFileName;
  std::string text;
  if (!ReadWholeFile(drives, path, &text)) {
    StatusPrompt(con, 1, "", "Can't find help file \"%s\"", path.c_str());
    return 1;
  }
  return ShowHelpLines(con, SplitHelpLines(text), label, topic, top, left, bottom, right);
}

}  // namespace ktal
