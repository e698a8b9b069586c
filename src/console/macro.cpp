#include "console/macro.h"

#include <cctype>
#include <cstdio>

#include "base/util_file.h"

namespace ktal {
namespace {

// Names of the file, in the order they are tried. kRem and kStop are
// actions; kCtl takes the letter that follows.
constexpr int kRem = -1, kStop = -2, kCtl = -3;
struct MacroName {
  const char* text;
  int code;
};
constexpr MacroName kNames[] = {
    {"{ }", 32},        {"{Rem}", kRem},      {"{Stop}", kStop},  {"{Up}", 5},
    {"{Down}", 24},     {"{Left}", 19},       {"{LWord}", 1},     {"{Right}", 4},
    {"{RWord}", 6},     {"{PgUp}", 18},       {"{PgDn}", 3},      {"{Home}", 23},
    {"{End}", 26},      {"{ESC}", 27},        {"{CR}", 13},       {"{DelHom}", 20},
    {"{DelEnd}", 25},   {"{INS}", 22},        {"{DEL}", 7},       {"{TAB}", 9},
    {"{BS}", 8},        {"{Ctl-", kCtl},
};

// The names the writer uses for the keys up to 32 that have one.
const char* WrittenName(int k) {
  switch (k) {
    case 1: return "LWord";
    case 3: return "PgDn";
    case 4: return "Right";
    case 5: return "UP";
    case 6: return "RWord";
    case 7: return "DEL";
    case 8: return "BS";
    case 9: return "TAB";
    case 13: return "CR";
    case 18: return "PgUp";
    case 19: return "Left";
    case 20: return "DelHom";
    case 22: return "INS";
    case 23: return "Home";
    case 24: return "Down";
    case 25: return "DelEnd";
    case 26: return "End";
    case 27: return "ESC";
    case 32: return " ";
    default: return nullptr;
  }
}

bool StartsWithNoCase(std::string_view text, size_t at, std::string_view name) {
  if (text.size() - at < name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(text[at + i])) !=
        std::toupper(static_cast<unsigned char>(name[i])))
      return false;
  }
  return true;
}

class MacroReader {
 public:
  explicit MacroReader(size_t limit) : limit_(limit) {}

  // Reads one line; false when the file ends here ({Stop}).
  bool Line(std::string_view line) {
    size_t i = 0;
    while (i < line.size()) {
      char c = line[i];
      if (c == ' ') {
        ++i;
        continue;
      }
      if (c != '{') {
        Store(static_cast<uint8_t>(c));
        ++i;
        continue;
      }
      if (i + 1 < line.size() && std::isdigit(static_cast<unsigned char>(line[i + 1]))) {
        i = Pause(line, i + 1);
        continue;
      }
      const MacroName* name = Match(line, i);
      if (name == nullptr) {
        Store('{');
        ++i;
      } else if (name->code == kRem) {
        return true;
      } else if (name->code == kStop) {
        return false;
      } else if (name->code == kCtl) {
        size_t at = i + 5;
        int x = at < line.size() ? std::toupper(static_cast<unsigned char>(line[at])) : 0;
        if (x >= '@' && x <= '_' && at + 1 < line.size() && line[at + 1] == '}') {
          Store(static_cast<uint8_t>(x - 64));
          i = at + 2;
        } else {
          Store('{');
          ++i;
        }
      } else {
        Store(static_cast<uint8_t>(name->code));
        i += std::string_view(name->text).size();
      }
    }
    return true;
  }

  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  static const MacroName* Match(std::string_view line, size_t at) {
    for (const MacroName& n : kNames)
      if (StartsWithNoCase(line, at, n.text)) return &n;
    return nullptr;
  }

  // A pause {n}: stores the marker and the length, returns the index after
  // the closing brace (or the end of the line when there is none).
  size_t Pause(std::string_view line, size_t i) {
    int n = 0;
    while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) {
      n = n * 10 + (line[i] - '0');
      if (n > 255) n = 255;
      ++i;
    }
    if (!full_ && bytes_.size() + 2 <= limit_) {
      bytes_.push_back(kMacroPause);
      bytes_.push_back(static_cast<uint8_t>(n));
    } else {
      full_ = true;
    }
    size_t close = line.find('}', i);
    return close == std::string_view::npos ? line.size() : close + 1;
  }

  void Store(uint8_t b) {
    if (!full_ && bytes_.size() < limit_)
      bytes_.push_back(b);
    else
      full_ = true;  // what does not fit is dropped, and so is all that follows
  }

  size_t limit_;
  bool full_ = false;
  std::vector<uint8_t> bytes_;
};

}  // namespace

std::vector<uint8_t> ParseMacroText(std::string_view text, size_t limit) {
  size_t eof = text.find('\x1A');
  if (eof != std::string_view::npos) text = text.substr(0, eof);
  MacroReader reader(limit);
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!reader.Line(line)) break;
  }
  return reader.Take();
}

std::string FormatMacroText(const std::vector<int>& keys) {
  std::string out;
  size_t since_break = 0;
  for (int k : keys) {
    if (k < 0 || k > 255) continue;  // not a key of the key code set
    std::string piece;
    if (k > 32) {
      piece = static_cast<char>(k);
    } else if (const char* name = WrittenName(k)) {
      piece = std::string("{") + name + "}";
    } else {
      piece = std::string("{Ctl-") + static_cast<char>(k + 64) + "}";
    }
    out += piece;
    since_break += piece.size();
    // A '{' ends its line: at the end of a line it can start neither a
    // pause nor a key name, so it reads back as the '{' that was typed
    // whatever keys follow it.
    if (since_break >= 32 || k == '{') {
      out += '\n';
      since_break = 0;
    }
  }
  if (since_break > 0) out += '\n';
  return out;
}

std::string MacroPath(std::string_view ktal_root, char label) {
  return std::string(ktal_root) + "MACRO." + label;
}

void MacroRecordStart(Console& con, char label) {
  con.macro = MacroState{};
  con.macro.mode = MacroState::kRecord;
  con.macro.recording = true;
  con.macro.label = label;
}

}  // namespace ktal
