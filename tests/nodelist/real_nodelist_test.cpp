// Whole real FidoNet nodelists compiled into a database on disk, then every
// node looked up by address and by operator and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "index/block_file.h"
#include "index/check.h"
#include "index/index.h"
#include "nodelist/nodelist_compiler.h"
#include "nodelist/nodelist_db.h"

namespace ktal {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, which the
// test asserts against.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// What a list line should give, worked out here on its own terms.
struct Expected {
  NetAddress address;
  uint16_t flags = 0;
  int16_t hub = 0;
  uint8_t baud_code = 0;
  std::string system, locale, sysop, phone;
};

// Underscores in a list field stand for spaces. The field is cut to 39 characters and, for texts
// with spaces, passed through StoredText so it compares with the stored form. The phone keeps its
// underscores.
std::string ListText(std::string field, bool spaces) {
  if (spaces) std::replace(field.begin(), field.end(), '_', ' ');
  if (field.size() > 39) field.resize(39);
  return spaces ? StoredText(field) : field;
}

// Fields split on commas: keyword, number, system, locale, sysop, phone, speed, then flags. Zone,
// Region and Host start a new net, clear the hub and get node 0. Every other line is node <number>
// under the last Hub, so after "Hub,100" the following nodes, the hub itself included, get hub
// 100.
std::vector<Expected> ExpectedNodes(const std::string& text) {
  std::vector<Expected> nodes;
  int16_t zone = 0, net = 0, hub = 0;
  // Only the text before the first 0x1A end-of-file byte is parsed.
  std::istringstream in(text.substr(0, text.find('\x1a')));
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    std::vector<std::string> f;
    std::stringstream fields(line);
    for (std::string part; std::getline(fields, part, ',');) f.push_back(part);
    const auto number = static_cast<int16_t>(std::stoi(f[1]));
    Expected e;
    const std::string& k = f[0];
    if (k == "Zone") {
      // A zone line also sets the net to its own number, so Zone 2 is listed as 2:2/0.
      zone = net = number, hub = 0;
      e.flags = kNodeZone;
    } else if (k == "Region" || k == "Host") {
      net = number, hub = 0;
      e.flags = k == "Host" ? kNodeHost : kNodeRegion;
    } else if (k == "Hub") {
      hub = number;
      e.flags = kNodeHub;
    }
    const bool coordinator = k == "Zone" || k == "Region" || k == "Host";
    e.address = {zone, net, coordinator ? int16_t{0} : number, 0};
    e.hub = coordinator ? 0 : hub;
    // The speed field divided by 300 and capped at 255, so 9600 gives 32.
    e.baud_code = static_cast<uint8_t>(std::min(255, std::stoi(f[6]) / 300));
    // Flags are read as written by hand: " CM" and "cm" count too.
    for (size_t i = 7; i < f.size(); ++i) {
      std::string flag = f[i];
      std::erase(flag, ' ');
      std::transform(flag.begin(), flag.end(), flag.begin(), ::toupper);
      if (flag == "CM") e.flags |= kNodeCM;
    }
    e.system = ListText(f[2], true);
    e.locale = ListText(f[3], true);
    e.sysop = ListText(f[4], true);
    e.phone = ListText(f[5], false);
    nodes.push_back(e);
  }
  return nodes;
}

// Each list gets its own temporary directory, named with the process id and the list name, and
// removed after the test.
class RealNodelistTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("ktal-nl-" + std::to_string(::getpid()) + "-" + GetParam());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_P(RealNodelistTest, EveryNodeIsFoundByAddressAndOperatorAndReadsBack) {
  const std::string text = ReadAll(std::string(KTAL_TEST_DATA) + "/nodelists/" + GetParam());
  ASSERT_FALSE(text.empty());
  const std::vector<Expected> expected = ExpectedNodes(text);
  const NodelistPaths paths = NodelistPathsIn(dir_.string());
  PosixBlockFileSystem files;

  {  // Compile as the tool does, with a large pool.
    // The compile runs in its own scope, so the engine and database are closed before the index
    // files are checked from disk.
    IdxEngine engine(files);
    ASSERT_EQ(engine.IdxInit(512, 512), IDX_OK);
    ASSERT_EQ(NlCreate(engine, files, paths), 1);
    NodelistDb db(engine, files);
    ASSERT_EQ(db.NlOpen(paths), 1);
    NlCompileOptions options;
    NodelistCompiler compiler(db, options);
    ASSERT_TRUE(compiler.CompileText(GetParam(), text));
    const NlCompileReport& r = compiler.report();
    // gtest evaluates the streamed message only on failure, so rejects[0] is read only when some
    // line was rejected.
    EXPECT_EQ(r.rejected, 0) << r.rejects[0].line << ": " << r.rejects[0].message;
    EXPECT_EQ(r.compiled, static_cast<int64_t>(expected.size()));
    ASSERT_EQ(db.NlClose(), 0);
    ASSERT_EQ(engine.IdxTerm(), IDX_OK);
  }

  // Each index is checked with its own compare function and must hold exactly one entry per node,
  // so no node is lost or doubled.
  for (const auto& [path, compare] : {std::pair{paths.address_index, &NlAddressCompare},
                                      std::pair{paths.operator_index, &NlNameCompare}}) {
    const IdxCheckResult check = IdxCheckFile(path, compare);
    EXPECT_TRUE(check.ok) << path << ": " << (check.messages.empty() ? "" : check.messages[0]);
    EXPECT_EQ(check.entries, static_cast<int64_t>(expected.size())) << path;
  }

  // Look every node up as the program does: the default five-buffer pool.
  IdxEngine engine(files);
  NodelistDb db(engine, files);
  ASSERT_EQ(db.NlOpen(dir_.string()), 1);
  ASSERT_EQ(engine.BufferCount(), 5);
  int64_t wrong = 0;
  for (const Expected& e : expected) {
    const std::string where = FormatAddr3D(e.address);
    int32_t offset = -1;
    ASSERT_EQ(db.NlFindAddr(e.address, false, &offset), 2) << where;
    NodeImage m;
    ASSERT_EQ(db.NlRead(&m, offset), 1) << where;
    // Compiled lists carry no costs and no password, so those must read back as zero and empty.
    const bool same = m.Address() == e.address && m.node_flags == e.flags &&
                      m.hub_node == e.hub && m.baud_code == e.baud_code &&
                      m.system == e.system && m.locale == e.locale && m.sysop == e.sysop &&
                      m.phone == e.phone && m.call_cost == 0 && m.user_cost == 0 &&
                      m.password[0] == '\0';
    // Only the first five mismatches are printed, but all of them are counted, and the count must
    // be 0.
    if (!same && ++wrong <= 5) {
      ADD_FAILURE() << where << " reads back as " << FormatAddr4D(m.Address()) << " flags "
                    << m.node_flags << " hub " << m.hub_node << " [" << m.system << "] ["
                    << m.locale << "] [" << m.sysop << "] [" << m.phone << "]";
    }

    // By operator: the key's first entry, then its duplicates up to this record.
    const std::string key = MakeNameKey(e.sysop, kOperatorKeyBuffer);
    int32_t at = -1;
    ASSERT_EQ(db.NlFindSop(key, &at), 2) << where << " operator [" << key << "]";
    std::string found_key = key;
    // Several nodes can share an operator name, so the cursor steps over the key's duplicates
    // until it reaches this node's record. If the key changes first, the check below fails.
    while (at != offset && found_key == key) {
      ASSERT_EQ(db.NlStep(db.operator_cursor(), &at, kNlNext), IDX_OK) << where;
      ASSERT_EQ(engine.IdxGetKey(db.operator_cursor(), &found_key), IDX_OK);
    }
    ASSERT_EQ(at, offset) << where << " is not under its operator key [" << key << "]";
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(db.NlClose(), 0);
}

// Test names may hold only letters, digits and underscores, so NODELIST.362 becomes NODELIST_362.
INSTANTIATE_TEST_SUITE_P(Lists, RealNodelistTest,
                         ::testing::Values("NODELIST.362", "NODELIST.299"),
                         [](const auto& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '.', '_');
                           return name;
                         });

}  // namespace
}  // namespace ktal
