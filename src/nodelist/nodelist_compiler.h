// The nodelist compiler: turns a network's text nodelist (the FidoNet
// FTS-5000 format) and point lists into node records of the nodelist database,
// appended through NodelistDb::NlAppend like any other change.
//
// Each line of a list is "keyword,number,system,location,sysop,phone,speed"
// followed by flags; ';' starts a comment line and ^Z ends the text.
//   Zone,Z    zone coordinator Z:Z/0, zone bit; the zone's own nodes are in net Z
//   Region,R  regional coordinator zone:R/0, region bit; its nodes are in net R
//   Host,N    net coordinator zone:N/0, host bit; its nodes are in net N
//   Hub,H     hub zone:net/H, hub bit; the nodes that follow have hub H
//   Pvt, Hold, Down, or no keyword: a node zone:net/number
//   Point,P   a point of the last node above (P in hub_node, point bit)
//   Boss,Z:N/F  point-list form: the lines that follow (no keyword, Point, Pvt,
//             Hold or Down) are points of Z:N/F, up to the next
//             Zone/Region/Host/Hub line
// Underscores in the system, location and operator fields stand for spaces.
// The speed field gives the baud code (speed / 300, at most 255), the flag CM
// the continuous-mail bit. Call and user costs come from a cost table (0 when
// none matches). Every list starts without a zone; segments that have no Zone
// line need a default zone.
//
// A line that cannot be compiled (unknown keyword, too few fields, a bad
// number or speed, a node outside a zone, an address already present) is
// rejected and counted with its line number; the rest of the list compiles.
// Texts longer than a record's field (39 characters, phone included) are cut
// and counted as shortened.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "nodelist/net_address.h"
#include "nodelist/nodelist_db.h"

namespace ktal {

// Costs per minute by address. Text form, one rule a line, first match wins:
//   ; comment
//   2:201/*    0.10  0.05     zone:net/node, each part a number or *
//   2:*        0.25           (user cost 0 when left out)
//   *          1.00  0.50
// Parts left out at the end match anything ("2" is zone 2). Costs are money
// amounts with up to two decimals, 0 to 655.35, stored in hundredths.
class CostTable {
 public:
  struct Costs {
    uint16_t call_cost = 0;
    uint16_t user_cost = 0;
  };
  // Adds the rules of `text`; false with "line N: ..." messages in *errors
  // when a line cannot be read (the good lines are kept).
  bool Parse(std::string_view text, std::vector<std::string>* errors);
  // The costs of the first rule that matches the address (zone, net, node),
  // or zero costs.
  Costs For(const NetAddress& address) const;
  size_t size() const { return rules_.size(); }

 private:
  struct Rule {
    int zone, net, node;  // -1 matches anything
    Costs costs;
  };
  std::vector<Rule> rules_;
};

struct NlCompileOptions {
  int16_t default_zone = 0;        // zone of nodes before any Zone line; 0: none
  bool skip_down = false;          // leave Down nodes (and points) out
  const CostTable* costs = nullptr;
  // Called every `progress_every` lines and at the end of each list.
  std::function<void(std::string_view source, int64_t line, int64_t compiled)> progress;
  int64_t progress_every = 5000;
};

// One line the compiler noticed: a rejected line, or one whose texts were cut.
struct NlLineNote {
  std::string source;
  int64_t line = 0;
  std::string message;
};

struct NlCompileReport {
  int64_t lines = 0;       // lines read, comments included
  int64_t compiled = 0;    // records appended (nodes and points)
  int64_t points = 0;      // of which points
  int64_t rejected = 0;
  int64_t shortened = 0;   // compiled lines with a text cut to fit
  int64_t skipped_down = 0;
  // The first kMaxNotes of each kind; the counts above are complete.
  static constexpr size_t kMaxNotes = 1000;
  std::vector<NlLineNote> rejects;
  std::vector<NlLineNote> cuts;
  // A database write failed: compiling stopped there.
  bool failed = false;
  std::string failure;
};

class NodelistCompiler {
 public:
  // The database must be open; the options must outlive the compiler.
  NodelistCompiler(NodelistDb& db, const NlCompileOptions& options);

  // Compiles one list. false only when the database could not be written
  // (the report tells where); rejected lines are no failure.
  bool CompileText(std::string_view source, std::string_view text);
  const NlCompileReport& report() const { return report_; }

 private:
  struct ListState;
  void CompileLine(ListState& state, std::string_view line);
  void Reject(const ListState& state, std::string message);
  bool Append(ListState& state, NodeImage& image, const std::string& cut);

  NodelistDb& db_;
  const NlCompileOptions& options_;
  NlCompileReport report_;
};

}  // namespace ktal
