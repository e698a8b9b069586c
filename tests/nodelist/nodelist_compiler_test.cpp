/*
 * Tests the nodelist compiler against an in-memory database created and opened at "/nl" before
 * each test. Compile builds a fresh NodelistCompiler from the current options_ on every call,
 * feeds it one text named "LIST", and returns that compiler's report. At and Has then look records
 * up by address. The report counts lines, compiled records, points, rejects and cuts, and each
 * reject or cut carries its source and line number.
 */
#include "nodelist/nodelist_compiler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "index/block_file.h"
#include "index/index.h"

namespace ktal {
namespace {

class CompilerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(NlCreate(engine_, fs_, NodelistPathsIn("/nl")), 1);
    ASSERT_EQ(db_.NlOpen("/nl"), 1);
  }

  // The compiler is rebuilt on each call, so options_ changed between two calls applies to the
  // second. The returned report belongs to compiler_ and is replaced by the next Compile.
  const NlCompileReport& Compile(std::string_view text) {
    compiler_ = std::make_unique<NodelistCompiler>(db_, options_);
    compiler_->CompileText("LIST", text);
    return compiler_->report();
  }

  // The record at an address; fails the test when it is not there.
  NodeImage At(NetAddress a, bool is_point = false) {
    NodeImage m;
    int32_t offset;
    EXPECT_EQ(db_.NlFindAddr(a, is_point, &offset), 2) << FormatAddr4D(a);
    EXPECT_EQ(db_.NlRead(&m, offset), 1);
    return m;
  }
  bool Has(NetAddress a, bool is_point = false) {
    int32_t offset;
    return db_.NlFindAddr(a, is_point, &offset) == 2;
  }
  static std::vector<int64_t> Lines(const std::vector<NlLineNote>& notes) {
    std::vector<int64_t> lines;
    for (const NlLineNote& n : notes) lines.push_back(n.line);
    return lines;
  }

  MemoryBlockFileSystem fs_;
  IdxEngine engine_{fs_};
  NodelistDb db_{engine_, fs_};
  NlCompileOptions options_;
  std::unique_ptr<NodelistCompiler> compiler_;
};

// Fifteen lines: one comment and fourteen entries, including one Point line under the Pvt node 3.
// Each Host line starts a new net, and the Hub line sets a hub for the nodes after it.
constexpr char kList[] =
    ";A test nodelist\r\n"
    "Zone,2,Europe,Brussels,Zeno_Zweig,32-2-555-0200,9600,CM,XA\r\n"
    ",5,Zone_Node,Brussels,Ida_Independent,32-2-555-0205,2400\r\n"
    "Region,20,Sweden,Stockholm,Sven_Regner,46-8-555-0020,9600,XA\r\n"
    ",3,Regional_Node,Kiruna,Rut_Norr,46-980-555-0003,300\r\n"
    "Host,201,Stockholm_Net,Stockholm,Erik_Host,46-8-555-0201,9600,CM\r\n"
    ",1,Before_Hub,Stockholm,Bo_Fore,46-8-555-0001,9600\r\n"
    "Hub,100,North_Hub,Solna,Karin_Hubner,46-8-555-0210,9600,CM,XA\r\n"
    ",2,Under_Hub,Uppsala,Anna_Berg,46-18-555-0212,33600,V34,CM\r\n"
    "Pvt,3,Private,Solna,Pat_Privett,-Unpublished-,9600\r\n"
    "Point,1,Its_Point,Solna,Paula_Point,-Unpublished-,9600\r\n"
    "Hold,4,Holding,Solna,Hal_Held,46-8-555-0004,9600\r\n"
    "Down,5,Broken,Solna,Dan_Downey,46-8-555-0005,2400\r\n"
    "Host,203,West_Net,Goteborg,Maja_Westin,46-31-555-0203,9600\r\n"
    ",1,Reset_Hub,Goteborg,Ingrid_Havsson,46-31-555-0231,115200\r\n";

TEST_F(CompilerTest, CoordinatorsHubsAndNodesGetTheirAddressesAndBits) {
  const NlCompileReport& r = Compile(kList);
  EXPECT_EQ(r.rejected, 0) << (r.rejects.empty() ? "" : r.rejects[0].message);
  EXPECT_EQ(r.compiled, 14);
  EXPECT_EQ(r.points, 1);
  // lines counts the comment line as well. compiled counts the point with the nodes.
  EXPECT_EQ(r.lines, 15);

  // A Zone line becomes node 0 of the net numbered like the zone, here 2:2/0. Texts are stored
  // upper case, with underscores turned into spaces.
  const NodeImage zone = At({2, 2, 0, 0});
  EXPECT_EQ(zone.node_flags, kNodeZone | kNodeCM);
  EXPECT_STREQ(zone.system, "EUROPE");
  EXPECT_STREQ(zone.sysop, "ZENO ZWEIG");
  EXPECT_STREQ(zone.locale, "BRUSSELS");
  EXPECT_STREQ(zone.phone, "32-2-555-0200");
  // The baud code is the speed divided by 300: 9600 / 300 = 32.
  EXPECT_EQ(zone.baud_code, 32);
  EXPECT_EQ(At({2, 2, 5, 0}).node_flags, 0);  // the zone's own nodes are in net 2
  EXPECT_EQ(At({2, 2, 5, 0}).baud_code, 8);
  EXPECT_EQ(At({2, 20, 0, 0}).node_flags, kNodeRegion);
  EXPECT_EQ(At({2, 20, 3, 0}).baud_code, 1);
  EXPECT_EQ(At({2, 201, 0, 0}).node_flags, kNodeHost | kNodeCM);
  EXPECT_EQ(At({2, 201, 1, 0}).hub_node, 0);
  const NodeImage hub = At({2, 201, 100, 0});
  EXPECT_EQ(hub.node_flags, kNodeHub | kNodeCM);
  EXPECT_EQ(hub.hub_node, 100);
  const NodeImage under = At({2, 201, 2, 0});
  EXPECT_EQ(under.hub_node, 100);
  EXPECT_EQ(under.node_flags, kNodeCM);
  // 33600 / 300 = 112. V34 sets no flag checked here, while CM does.
  EXPECT_EQ(under.baud_code, 112);
  EXPECT_STREQ(At({2, 201, 3, 0}).phone, "-Unpublished-");
  EXPECT_EQ(At({2, 201, 4, 0}).hub_node, 100);
  EXPECT_EQ(At({2, 201, 5, 0}).hub_node, 100);  // Down nodes are kept
  const NodeImage reset = At({2, 203, 1, 0});
  EXPECT_EQ(reset.hub_node, 0);  // a Host line ends the hub
  // 115200 / 300 = 384 is above 255, so the code is held at 255.
  EXPECT_EQ(reset.baud_code, 255);  // 115200 / 300 does not fit

  // The point's number is kept in hub_node, here 1, and it lives under the Pvt node 2:201/3.
  const NodeImage point = At({2, 201, 3, 1}, true);
  EXPECT_EQ(point.node_flags, kNodePoint);
  EXPECT_EQ(point.hub_node, 1);
  EXPECT_STREQ(point.sysop, "PAULA POINT");
}

TEST_F(CompilerTest, MalformedLinesAreRejectedWithTheirLineNumbersAndTheRestCompiles) {
  const NlCompileReport& r = Compile(
      "Zone,2,Europe,Brussels,Zeno_Zweig,32-2-555-0200,9600\n"   // 1
      "Host,201,Net,Stockholm,Erik_Host,46-8-555-0201,9600\n"    // 2
      "Bogus,7,Name,Place,Some_One,1-2-3,9600\n"                 // 3 unknown keyword
      ",8,Name,Place,Some_One,1-2-3\n"                           // 4 too few fields
      ",abc,Name,Place,Some_One,1-2-3,9600\n"                    // 5 bad number
      ",0,Name,Place,Some_One,1-2-3,9600\n"                      // 6 node 0
      ",40000,Name,Place,Some_One,1-2-3,9600\n"                  // 7 beyond 16 bits
      ",9,Name,Place,Some_One,1-2-3,fast\n"                      // 8 bad speed
      ",10,Good,Place,Good_One,1-2-3,9600\n"                     // 9
      ",10,Again,Place,Some_One,1-2-3,9600\n"                    // 10 duplicate
      "\n"                                                       // 11 blank: ignored
      ";S comment\n"                                             // 12
      ",11,Also_Good,Place,Good_Two,1-2-3,2400,CM\n");           // 13
  EXPECT_EQ(r.compiled, 4);
  EXPECT_EQ(r.rejected, 7);
  EXPECT_EQ(Lines(r.rejects), (std::vector<int64_t>{3, 4, 5, 6, 7, 8, 10}));
  EXPECT_EQ(r.rejects[0].source, "LIST");
  EXPECT_EQ(r.rejects[0].message, "unknown keyword \"Bogus\"");
  EXPECT_EQ(r.rejects[6].message, "duplicate address 2:201/10");
  // The rejected duplicate does not replace the first 2:201/10: "Good" is still stored.
  EXPECT_STREQ(At({2, 201, 10, 0}).system, "GOOD");
  EXPECT_TRUE(Has({2, 201, 11, 0}));
  EXPECT_FALSE(r.failed);
}

// The Host line is rejected like the node below it. The point is rejected because its node line
// was rejected.
TEST_F(CompilerTest, NodesOutsideAZoneNeedADefaultZone) {
  constexpr char kSegment[] =
      "Host,201,Net,Stockholm,Erik_Host,46-8-555-0201,9600\n"
      ",1,Node,Place,Some_One,1-2-3,9600\n"
      "Point,1,Pt,Place,Some_One,1-2-3,9600\n";
  const NlCompileReport& r = Compile(kSegment);
  EXPECT_EQ(r.compiled, 0);
  EXPECT_EQ(Lines(r.rejects), (std::vector<int64_t>{1, 2, 3}));
  EXPECT_EQ(r.rejects[0].message, "node outside a zone (no Zone line before it)");
  EXPECT_EQ(r.rejects[2].message, "point without a node above it");

  // This compile writes into the same database. The first compile stored nothing, so no duplicates
  // arise, and the segment lands in zone 2.
  options_.default_zone = 2;
  const NlCompileReport& again = Compile(kSegment);
  EXPECT_EQ(again.compiled, 3);
  EXPECT_TRUE(Has({2, 201, 1, 1}, true));
}

TEST_F(CompilerTest, BossSectionsGivePointsUpToTheNextCoordinatorLine) {
  const NlCompileReport& r = Compile(
      "Boss,2:550/357\n"
      "Point,1,Valley,Dnipro,Serguei_T,-Unpublished-,300,MO\n"
      ",3,_,Dnipro,Sergey_B,-Unpublished-,300\n"
      "Pvt,4,_,Dnipro,Pvt_Point,-Unpublished-,300\n"
      "Boss,2:4800/42\n"
      "Down,1,Point1,Warsaw,Robert_J,-Unpublished-,300\n"
      "Boss,garbage\n"
      ",2,Lost,Nowhere,No_One,-Unpublished-,300\n"
      "Zone,2,Europe,Brussels,Zeno_Zweig,32-2-555-0200,9600\n"
      ",9,Node_Again,Brussels,Ned_Node,32-2-555-0209,9600\n");
  EXPECT_EQ(r.points, 4);
  EXPECT_EQ(r.compiled, 6);
  EXPECT_EQ(Lines(r.rejects), (std::vector<int64_t>{7, 8}));
  EXPECT_STREQ(At({2, 550, 357, 1}, true).sysop, "SERGUEI T");
  // A system name of "_" becomes one space.
  EXPECT_STREQ(At({2, 550, 357, 3}, true).system, " ");
  EXPECT_TRUE(Has({2, 550, 357, 4}, true));
  EXPECT_TRUE(Has({2, 4800, 42, 1}, true));
  EXPECT_TRUE(Has({2, 2, 9, 0}));  // the Zone line ended the point list
}

// With skip_down, the Down line is counted in skipped_down instead of being compiled: 14 - 1 = 13.
TEST_F(CompilerTest, DownNodesCanBeLeftOut) {
  options_.skip_down = true;
  const NlCompileReport& r = Compile(kList);
  EXPECT_EQ(r.skipped_down, 1);
  EXPECT_EQ(r.compiled, 13);
  EXPECT_FALSE(Has({2, 201, 5, 0}));
}

// The 45-character system name is stored as its first 39 characters. The line still compiles and
// is listed in cuts, not rejects.
TEST_F(CompilerTest, LongTextsAreCutAndCounted) {
  const std::string name(45, 'N');
  const NlCompileReport& r = Compile("Zone,2,Europe,Brussels,Zeno,32-2,9600\n,1," + name +
                                     ",Place,Some_One,1-2-3,9600\n");
  EXPECT_EQ(r.compiled, 2);
  EXPECT_EQ(r.shortened, 1);
  EXPECT_EQ(Lines(r.cuts), (std::vector<int64_t>{2}));
  EXPECT_EQ(r.cuts[0].message, "system name cut to 39 characters");
  EXPECT_EQ(std::string(At({2, 2, 1, 0}).system), std::string(39, 'N'));
}

// Reading stops at 0x1A, so the line after it is neither counted nor compiled.
TEST_F(CompilerTest, TextEndsAtControlZ) {
  const NlCompileReport& r =
      Compile("Zone,2,Europe,Brussels,Zeno,32-2,9600\r\n\x1a,1,After,End,Some_One,1-2-3,9600\r\n");
  EXPECT_EQ(r.compiled, 1);
  EXPECT_EQ(r.lines, 1);
}

// Rules are tried in order, and the first that matches decides. Costs are given in units of 0.01:
// 0.05 becomes 5 and 1.25 becomes 125. A rule without a second figure sets user_cost to 0.
TEST_F(CompilerTest, CostsComeFromTheFirstMatchingRule) {
  CostTable costs;
  std::vector<std::string> errors;
  ASSERT_TRUE(costs.Parse("; costs\n"
                          "2:201/2  0.05\n"
                          "2:201/*  0.10  0.5\n"
                          "2:*      1.25  1\n"
                          "*        655.35 655.35\n",
                          &errors));
  options_.costs = &costs;
  Compile(kList);
  EXPECT_EQ(At({2, 201, 2, 0}).call_cost, 5);
  EXPECT_EQ(At({2, 201, 2, 0}).user_cost, 0);
  EXPECT_EQ(At({2, 201, 4, 0}).call_cost, 10);
  EXPECT_EQ(At({2, 201, 4, 0}).user_cost, 50);
  EXPECT_EQ(At({2, 201, 3, 1}, true).call_cost, 10);  // a point costs what its node costs
  EXPECT_EQ(At({2, 203, 1, 0}).call_cost, 125);
  EXPECT_EQ(At({2, 203, 1, 0}).user_cost, 100);
  // 655.35 is the largest cost, stored as 65535, and only the "*" rule matches zone 1.
  EXPECT_EQ(costs.For({1, 1, 1, 0}).call_cost, 65535);
  // An empty table gives every address a cost of 0.
  EXPECT_EQ(CostTable().For({2, 201, 2, 0}).call_cost, 0);
}

TEST(CostTableTest, BadLinesAreReportedWithTheirNumbers) {
  CostTable costs;
  std::vector<std::string> errors;
  EXPECT_FALSE(costs.Parse("2:201/* 0.10\n"
                           "201/5 0.10\n"
                           "2:x 0.10\n"
                           "2 1.234\n"
                           "2 655.36\n"
                           "2\n"
                           "1 0.5 0.5 0.5\n"
                           "1 .5\n",
                           &errors));
  ASSERT_EQ(errors.size(), 7u);
  EXPECT_EQ(errors[0], "line 2: pattern must start with the zone (zone:net/node)");
  EXPECT_EQ(errors[1], "line 3: bad address pattern");
  EXPECT_EQ(errors[2], "line 4: bad cost (0 to 655.35)");
  EXPECT_EQ(errors[6].substr(0, 7), "line 8:");
  EXPECT_EQ(costs.size(), 1u);
}

// 251 lines all compile, so the callback's compiled count equals its line number. It is called
// every 100 lines and once more at the end, at 251.
TEST_F(CompilerTest, ProgressIsReportedForLongLists) {
  std::string list = "Zone,2,Europe,Brussels,Zeno,32-2,9600\n";
  for (int i = 1; i <= 250; ++i) list += "," + std::to_string(i) + ",S,L,O_P,1,9600\n";
  std::vector<int64_t> seen;
  options_.progress_every = 100;
  options_.progress = [&](std::string_view source, int64_t line, int64_t compiled) {
    EXPECT_EQ(source, "LIST");
    seen.push_back(line);
    EXPECT_EQ(compiled, line);
  };
  Compile(list);
  EXPECT_EQ(seen, (std::vector<int64_t>{100, 200, 251}));
}

}  // namespace
}  // namespace ktal
