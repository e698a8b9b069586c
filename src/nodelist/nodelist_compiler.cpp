/*
 * Compiles text nodelists into database records and reads cost tables. CostTable::Parse turns
 * "pattern call-cost [user-cost]" lines into an ordered rule list, which For searches front to
 * back. NodelistCompiler::CompileText hands each line, up to a ^Z, to CompileLine. CompileLine
 * tracks the current zone, net, hub and point owner in a ListState, builds a NodeImage and passes
 * it to Append, which writes it through NodelistDb::NlAppend. Bad lines are counted and noted in
 * the report, and the list goes on; only a database write failure sets report_.failed, which stops
 * the line loop.
 */
#include "nodelist/nodelist_compiler.h"

#include "base/ascii.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

namespace ktal {

namespace {

// Strips blanks and tabs from both ends, and a carriage return from the end only.
std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// A whole field of decimal digits up to `limit`; -1 when it is anything else.
int64_t ParseCount(std::string_view s, int64_t limit) {
  // The limit is checked after each digit, so the running value cannot overflow: with limit 655,
  // "656" fails at its last digit and "0007" gives 7.
  if (s.empty()) return -1;
  int64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
    if (value > limit) return -1;
  }
  return value;
}

// Keeps empty fields, so "a,,b" gives three fields and an empty line gives one empty field;
// CompileLine relies on fields[0] always existing.
std::vector<std::string_view> SplitFields(std::string_view line, char separator) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    const size_t end = line.find(separator, start);
    fields.push_back(line.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return fields;
    start = end + 1;
  }
}

// Splits on runs of blanks.
std::vector<std::string_view> SplitWords(std::string_view line) {
  // Leading, trailing and repeated blanks produce no empty words, so "  2:*   0.25 " gives two
  // words.
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// Calls `each(line_number, line)` for every line up to a ^Z, without line ends.
template <typename Fn>
void ForEachLine(std::string_view text, Fn each) {
  // Everything from the first ^Z on is ignored. Line numbers count every line from 1, blank and
  // comment lines included.
  const size_t eof = text.find('\x1a');
  if (eof != std::string_view::npos) text = text.substr(0, eof);
  int64_t number = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A false return from each stops the walk at that line.
    if (!each(++number, line)) return;
    // A last line without a newline is still passed on, and a trailing newline adds no extra empty
    // line.
    start = end + 1;
  }
}

// A money amount with up to two decimals, in hundredths; -1 when malformed or
// above 655.35.
int ParseMoney(std::string_view s) {
  // With no dot, the whole text is the whole part, and a single decimal is tenths: "0.5" gives 50
  // and "1.05" gives 105. "655.36" gives 65536, which is over the limit, so -1; ".5" fails because
  // its whole part is empty.
  const size_t dot = s.find('.');
  const int64_t whole = ParseCount(s.substr(0, dot), 655);
  if (whole < 0) return -1;
  int64_t cents = 0;
  if (dot != std::string_view::npos) {
    const std::string_view frac = s.substr(dot + 1);
    if (frac.empty() || frac.size() > 2) return -1;
    cents = ParseCount(frac, 99);
    if (cents < 0) return -1;
    if (frac.size() == 1) cents *= 10;
  }
  const int64_t value = whole * 100 + cents;
  return value > 65535 ? -1 : static_cast<int>(value);
}

// One part of a cost pattern: a number, or * for anything (-1).
bool ParsePatternPart(std::string_view s, int* out) {
  // Otherwise a number from 0 to 32767; anything else returns false and leaves -1 in *out.
  if (s == "*") {
    *out = -1;
    return true;
  }
  const int64_t value = ParseCount(s, 32767);
  *out = static_cast<int>(value);
  return value >= 0;
}

}  // namespace

bool CostTable::Parse(std::string_view text, std::vector<std::string>* errors) {
  bool ok = true;
  ForEachLine(text, [&](int64_t number, std::string_view line) {
    line = TrimSpaces(line);
    // Comment and blank lines are skipped before words are counted. A bad line is recorded but
    // returns true, so later lines are still read.
    if (line.empty() || line.front() == ';') return true;
    const auto fail = [&](const char* why) {
      errors->push_back("line " + std::to_string(number) + ": " + why);
      ok = false;
      return true;
    };
    const std::vector<std::string_view> words = SplitWords(line);
    if (words.size() < 2 || words.size() > 3) return fail("expected: pattern call-cost [user-cost]");
    // All three parts start at -1, which matches anything, so parts left out at the end of the
    // pattern stay wildcards.
    Rule rule{-1, -1, -1, {}};
    std::string_view pattern = words[0];
    if (pattern != "*") {
      const size_t colon = pattern.find(':');
      const size_t slash = pattern.find('/');
      // The zone part ends at whichever of ':' or '/' comes first: "2" alone is zone 2, "2:201"
      // adds net 201 and "2:201/5" adds node 5.
      const std::string_view zone = pattern.substr(0, std::min(colon, slash));
      // Without this test, "201/5" would be read with 201 as its zone, so a net with no zone in
      // front is refused.
      if (slash != std::string_view::npos && colon == std::string_view::npos) {
        return fail("pattern must start with the zone (zone:net/node)");
      }
      bool good = ParsePatternPart(zone, &rule.zone);
      if (good && colon != std::string_view::npos) {
        const std::string_view net = pattern.substr(colon + 1, slash == std::string_view::npos
                                                                   ? std::string_view::npos
                                                                   : slash - colon - 1);
        good = ParsePatternPart(net, &rule.net);
        if (good && slash != std::string_view::npos) {
          good = ParsePatternPart(pattern.substr(slash + 1), &rule.node);
        }
      }
      if (!good) return fail("bad address pattern");
    }
    const int call = ParseMoney(words[1]);
    // A missing user cost is 0.
    const int user = words.size() == 3 ? ParseMoney(words[2]) : 0;
    if (call < 0 || user < 0) return fail("bad cost (0 to 655.35)");
    rule.costs.call_cost = static_cast<uint16_t>(call);
    rule.costs.user_cost = static_cast<uint16_t>(user);
    rules_.push_back(rule);
    return true;
  });
  return ok;
}

CostTable::Costs CostTable::For(const NetAddress& a) const {
  const auto matches = [](int part, int16_t value) { return part < 0 || part == value; };
  for (const Rule& r : rules_) {
    if (matches(r.zone, a.zone) && matches(r.net, a.net) && matches(r.node, a.node)) {
      return r.costs;
    }
  }
  return {};
}

// Where the list is: the zone, net and hub the lines so far have set, and the
// node or boss that point lines belong to.
struct NodelistCompiler::ListState {
  // The list's name for notes; it views the caller's string, which must stay alive through
  // CompileText.
  std::string_view source;
  int64_t line = 0;
  int16_t zone = 0;
  int16_t net = 0;
  int16_t hub = 0;
  bool in_boss_list = false;  // after a Boss line: the lines are its points
  bool has_boss = false;      // the last Boss line was valid
  NetAddress boss;
  bool has_node = false;  // a node line came before (for Point lines)
  NetAddress last_node;
};

NodelistCompiler::NodelistCompiler(NodelistDb& db, const NlCompileOptions& options)
    : db_(db), options_(options) {}

bool NodelistCompiler::CompileText(std::string_view source, std::string_view text) {
  // Each list gets a fresh ListState, so it never inherits the zone, hub or boss of the list
  // before it; net starts equal to the default zone, as a Zone line would set it.
  ListState state;
  state.source = source;
  state.zone = options_.default_zone;
  state.net = options_.default_zone;
  ForEachLine(text, [&](int64_t number, std::string_view line) {
    state.line = number;
    ++report_.lines;
    CompileLine(state, line);
    // Progress is reported every progress_every lines by line number, then once more after the
    // loop with the last line number read.
    if (options_.progress && options_.progress_every > 0 && number % options_.progress_every == 0) {
      options_.progress(source, number, report_.compiled);
    }
    // Returning false stops ForEachLine, so a write failure ends the list at that line.
    return !report_.failed;
  });
  if (options_.progress) options_.progress(source, state.line, report_.compiled);
  return !report_.failed;
}

void NodelistCompiler::Reject(const ListState& state, std::string message) {
  ++report_.rejected;
  // The rejected count always rises; only the first kMaxNotes notes are kept.
  if (report_.rejects.size() < NlCompileReport::kMaxNotes) {
    report_.rejects.push_back({std::string(state.source), state.line, std::move(message)});
  }
}

namespace {

enum class LineKind { kZone, kRegion, kHost, kHub, kNode, kDown, kPoint, kBoss, kUnknown };

LineKind KindOf(std::string_view keyword) {
  // An empty keyword, as in ",5,...", is a plain node, like Pvt and Hold; keywords are compared
  // without regard to case.
  if (keyword.empty() || EqualNoCase(keyword, "Pvt") || EqualNoCase(keyword, "Hold")) {
    return LineKind::kNode;
  }
  if (EqualNoCase(keyword, "Down")) return LineKind::kDown;
  if (EqualNoCase(keyword, "Hub")) return LineKind::kHub;
  if (EqualNoCase(keyword, "Host")) return LineKind::kHost;
  if (EqualNoCase(keyword, "Region")) return LineKind::kRegion;
  if (EqualNoCase(keyword, "Zone")) return LineKind::kZone;
  if (EqualNoCase(keyword, "Point")) return LineKind::kPoint;
  if (EqualNoCase(keyword, "Boss")) return LineKind::kBoss;
  return LineKind::kUnknown;
}

// "Z:N/F" with every part given; the zone may be left out ("N/F") when the
// list has one.
bool ParseBossAddress(std::string_view text, int16_t zone, NetAddress* out) {
  // "2:201/5" gives 2:201/5, and "201/5" takes the list's zone, so it fails while that zone is
  // still 0. A missing slash, a colon after the slash, or a part that is empty or above 32767 also
  // fails.
  text = TrimSpaces(text);
  const size_t colon = text.find(':');
  const size_t slash = text.find('/');
  if (slash == std::string_view::npos) return false;
  int64_t z = zone;
  size_t net_start = 0;
  if (colon != std::string_view::npos) {
    if (colon > slash) return false;
    z = ParseCount(text.substr(0, colon), 32767);
    net_start = colon + 1;
  }
  const int64_t n = ParseCount(text.substr(net_start, slash - net_start), 32767);
  const int64_t f = ParseCount(text.substr(slash + 1), 32767);
  if (z <= 0 || n < 0 || f < 0) return false;
  *out = NetAddress{static_cast<int16_t>(z), static_cast<int16_t>(n), static_cast<int16_t>(f), 0};
  return true;
}

// Copies a list field into a record field: underscores become spaces when
// `spaces`; true when the text had to be cut.
template <size_t N>
bool CopyField(char (&field)[N], std::string_view text, bool spaces) {
  // Returns true when the text, after underscores have become spaces, is longer than N - 1
  // characters.
  std::string value(text);
  if (spaces) std::replace(value.begin(), value.end(), '_', ' ');
  SetField(field, value);
  return value.size() > N - 1;
}

}  // namespace

void NodelistCompiler::CompileLine(ListState& state, std::string_view line) {
  // Blank lines and lines that start with ';' are skipped without counting as rejects.
  if (TrimSpaces(line).empty() || line.front() == ';') return;
  const std::vector<std::string_view> fields = SplitFields(line, ',');
  LineKind kind = KindOf(TrimSpaces(fields[0]));
  if (kind == LineKind::kUnknown) {
    return Reject(state, "unknown keyword \"" + std::string(TrimSpaces(fields[0])) + "\"");
  }
  // A Boss line makes the following lines points even when its address is bad. has_boss then stays
  // false, and those points are rejected until a structure line ends the boss list.
  if (kind == LineKind::kBoss) {
    state.in_boss_list = true;
    state.has_boss = fields.size() >= 2 && ParseBossAddress(fields[1], state.zone, &state.boss);
    if (!state.has_boss) Reject(state, "bad Boss address (zone:net/node)");
    return;
  }
  // Seven fields are needed before the number or speed is looked at; a Boss line needs only its
  // address.
  if (fields.size() < 7) {
    return Reject(state, "too few fields (" + std::to_string(fields.size()) + " of at least 7)");
  }
  const int64_t number = ParseCount(TrimSpaces(fields[1]), 32767);
  if (number <= 0) {
    return Reject(state, "bad number \"" + std::string(fields[1]) + "\" (1 to 32767)");
  }
  const int64_t speed = ParseCount(TrimSpaces(fields[6]), 99999999);
  if (speed < 0) return Reject(state, "bad speed \"" + std::string(fields[6]) + "\"");

  // Down is compiled as a plain node, but down is kept so that skip_down can drop the line once
  // its address has been worked out.
  const bool down = kind == LineKind::kDown;
  if (down) kind = LineKind::kNode;
  const bool is_structure = kind == LineKind::kZone || kind == LineKind::kRegion ||
                            kind == LineKind::kHost || kind == LineKind::kHub;
  // A Zone, Region, Host or Hub line ends a point list; until then any other line, whatever its
  // keyword, becomes a point of the boss.
  if (is_structure) state.in_boss_list = false;
  if (state.in_boss_list) kind = LineKind::kPoint;

  const auto n = static_cast<int16_t>(number);
  NodeImage image;
  switch (kind) {
    // "Zone,2" sets zone and net to 2, and its record is 2:2/0; a following "Host,201" sets net
    // 201, so a node line numbered 5 after it is 2:201/5. Each of these lines resets the hub,
    // while a Hub line sets it for the nodes that follow.
    case LineKind::kZone:
      state.zone = state.net = n;
      state.hub = 0;
      image.node_flags = kNodeZone;
      break;
    case LineKind::kRegion:
      state.net = n;
      state.hub = 0;
      image.node_flags = kNodeRegion;
      break;
    case LineKind::kHost:
      state.net = n;
      state.hub = 0;
      image.node_flags = kNodeHost;
      break;
    case LineKind::kHub:
      state.hub = n;
      image.node_flags = kNodeHub;
      break;
    default:
      break;
  }
  if (kind == LineKind::kPoint) {
    // The owner comes from last_node, which only non-point records set, so several Point lines
    // after node 2:201/5 are all its points, each with its point number in hub_node.
    const bool has_owner = state.in_boss_list ? state.has_boss : state.has_node;
    if (!has_owner) {
      return Reject(state, state.in_boss_list ? "point after a bad Boss line"
                                              : "point without a node above it");
    }
    const NetAddress& owner = state.in_boss_list ? state.boss : state.last_node;
    image.zone = owner.zone;
    image.net = owner.net;
    image.node = owner.node;
    image.hub_node = n;
    image.node_flags = kNodePoint;
  } else {
    // Only non-point lines need a zone here; a point gets its zone from its owner.
    if (state.zone == 0) return Reject(state, "node outside a zone (no Zone line before it)");
    image.zone = state.zone;
    image.net = state.net;
    // Coordinator records have node 0 and hub_node 0; a hub's hub_node is its own number, and a
    // node's hub_node is the current hub.
    image.node = kind == LineKind::kZone || kind == LineKind::kRegion || kind == LineKind::kHost
                     ? int16_t{0}
                     : n;
    image.hub_node = kind == LineKind::kHub ? n : kind == LineKind::kNode ? state.hub : int16_t{0};
    // last_node is set before the skip_down test, so points after a skipped Down node still find
    // their owner.
    state.has_node = true;
    state.last_node = NetAddress{image.zone, image.net, image.node, 0};
  }
  // A skipped Down line counts neither as compiled nor as rejected.
  if (down && options_.skip_down) {
    ++report_.skipped_down;
    return;
  }

  std::string cut;
  const auto note_cut = [&cut](bool was_cut, const char* what) {
    if (!was_cut) return;
    if (!cut.empty()) cut += ", ";
    cut += what;
  };
  // The four texts are copied in field order, and the names of any that were cut are joined into
  // one note, such as "system name, operator".
  note_cut(CopyField(image.system, fields[2], true), "system name");
  note_cut(CopyField(image.locale, fields[3], true), "location");
  note_cut(CopyField(image.sysop, fields[4], true), "operator");
  note_cut(CopyField(image.phone, TrimSpaces(fields[5]), false), "phone");
  // The speed in baud becomes speed / 300, capped at 255: 9600 gives 32 and 33600 gives 112.
  image.baud_code = static_cast<uint8_t>(std::min<int64_t>(speed / 300, 255));
  // Flags start at the eighth field; CM is the only one looked at.
  for (size_t i = 7; i < fields.size(); ++i) {
    if (EqualNoCase(TrimSpaces(fields[i]), "CM")) image.node_flags |= kNodeCM;
  }
  // Costs are looked up on the finished address, so a point matches rules by its owner's zone, net
  // and node.
  if (options_.costs) {
    const CostTable::Costs costs = options_.costs->For(image.Address());
    image.call_cost = costs.call_cost;
    image.user_cost = costs.user_cost;
  }
  Append(state, image, cut);
}

bool NodelistCompiler::Append(ListState& state, NodeImage& image, const std::string& cut) {
  // An appended record is counted, and when a text was cut it is noted, under the same kMaxNotes
  // cap.
  if (db_.NlAppend(&image) == 1) {
    ++report_.compiled;
    if (image.IsPoint()) ++report_.points;
    if (!cut.empty()) {
      ++report_.shortened;
      if (report_.cuts.size() < NlCompileReport::kMaxNotes) {
        report_.cuts.push_back({std::string(state.source), state.line,
                                cut + " cut to 39 characters"});
      }
    }
    return true;
  }
  const NetAddress address = image.Address();
  int32_t offset;
  // After a failed append the address is looked up, and a result of 2 from NlFindAddr is taken to
  // mean the address is already present, which rejects only this line.
  if (db_.NlFindAddr(address, image.IsPoint(), &offset) == 2) {
    Reject(state, "duplicate address " +
                      (image.IsPoint() ? FormatAddr4D(address) : FormatAddr3D(address)));
    return false;
  }
  // Any other failure marks the whole compile as failed, and CompileText stops after this line.
  report_.failed = true;
  report_.failure = std::string(state.source) + " line " + std::to_string(state.line) +
                    ": the nodelist database cannot be written";
  return false;
}

}  // namespace ktal
