// The Nodelist Manager's changes against a model: thousands of random
// writes, address changes, deletions and insertions through NodeEdits, the
// database checked independently after each (index checker, every entry's
// record carries its key, both indexes agree) and compared with a std::map of
// the nodes that should be reachable. Then the same with an I/O failure
// injected at a random point of each change: a change that fails leaves the
// database as it was before it.
#include "nodemgr/node_edits.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>

#include "fixtures/nodelist_fixture.h"
#include "index/block_file.h"
#include "nodelist_check.h"

namespace ktal {
namespace {

constexpr char kDir[] = "/nl";

// What the model keeps of a node: the texts a change may set.
struct Shown {
  std::string system, sysop, locale, phone;
  uint16_t user_cost = 0;
  bool operator==(const Shown&) const = default;
};
using Model = std::map<std::string, Shown>;

Shown ShownOf(const NodeImage& m) {
  return {std::string(FieldText(m.system)), std::string(FieldText(m.sysop)),
          std::string(FieldText(m.locale)), std::string(FieldText(m.phone)), m.user_cost};
}

Model ModelOf(const test::NodesByAddress& nodes) {
  Model model;
  for (const auto& [address, m] : nodes) model[address] = ShownOf(m);
  return model;
}

uint32_t Seed() {
  if (const char* s = std::getenv("KTAL_SEED")) return static_cast<uint32_t>(std::strtoul(s, nullptr, 10));
  return 20261213;  // fixed, so that every run takes the same steps; KTAL_SEED tries others
}

class NodeEditsModel : public ::testing::Test {
 protected:
  void SetUp() override {
    seed_ = Seed();
    rng_.seed(seed_);
    paths_ = NodelistPathsIn(kDir);
    std::string error;
    ASSERT_TRUE(WriteNodelistFixture(engine_, memory_, paths_, &error)) << error;
    ASSERT_EQ(db_.NlOpen(paths_), 1);
    // More nodes, so that the trees have several levels and the small pool
    // evicts (and writes) in the middle of changes.
    for (int i = 0; i < 120; ++i) {
      NodeImage m = RandomNode();
      edits_.Insert(&m);
    }
    test::NodesByAddress nodes;
    ASSERT_TRUE(test::NodelistAgrees(engine_, db_, &nodes));
    model_ = ModelOf(nodes);
  }

  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }

  std::string Name() {
    static const char* first[] = {"Ann", "Bo", "Carl", "Dora", "Erik", "Fia", "Gus", "Hedda"};
    static const char* last[] = {"Berg", "Holm", "Strand", "Lund", "Dahl", "Ek", "Sjo", "Nyberg"};
    return std::string(first[Pick(0, 7)]) + " " + last[Pick(0, 7)];
  }

  NetAddress RandomAddress() {
    return NetAddress{static_cast<int16_t>(Pick(1, 3)), static_cast<int16_t>(Pick(1, 40)),
                      static_cast<int16_t>(Pick(0, 60)),
                      static_cast<int16_t>(Pick(0, 3) == 0 ? Pick(1, 4) : 0)};
  }

  NodeImage RandomNode() {
    NodeImage m;
    const NetAddress a = RandomAddress();
    m.zone = a.zone, m.net = a.net, m.node = a.node;
    if (a.point != 0) m.hub_node = a.point, m.node_flags = kNodePoint;
    SetField(m.system, "SYSTEM " + std::to_string(Pick(0, 999)));
    SetField(m.sysop, Name());
    SetField(m.locale, "TOWN " + std::to_string(Pick(0, 99)));
    SetField(m.phone, "46-8-555-" + std::to_string(Pick(1000, 9999)));
    m.baud_code = static_cast<uint8_t>(Pick(0, 255));
    return m;
  }

  // A listed node, its record read and the address cursor on it.
  bool PickNode(NodeImage* m) {
    if (model_.empty()) return false;
    auto it = model_.begin();
    std::advance(it, Pick(0, static_cast<int>(model_.size()) - 1));
    int zone, net, node, point;  // the model's key is the address text
    std::sscanf(it->first.c_str(), "%d:%d/%d.%d", &zone, &net, &node, &point);
    const NetAddress a{static_cast<int16_t>(zone), static_cast<int16_t>(net),
                       static_cast<int16_t>(node), static_cast<int16_t>(point)};
    if (db_.NlFindAddr(a, point != 0) != IDX_FOUND) return false;
    if (db_.NlRead(m, db_.address_position()) != 1) return false;
    if (db_.operator_cursor()) db_.NlSync(false);
    return true;
  }

  // The record a change left under the address cursor as it reads back
  // (names in capitals), read with no fault pending.
  Shown ReadBack() {
    faulty_.fail_read_countdown = -1;
    NodeImage m;
    EXPECT_EQ(db_.NlRead(&m, db_.address_position()), 1);
    return ShownOf(m);
  }

  // One random change; the model follows when it succeeds. Returns the result.
  EditResult Change(Model* expected) {
    NodeImage m;
    switch (Pick(0, 3)) {
      case 0: {  // write with changed texts (the operator name too, at times)
        if (!PickNode(&m)) return EditResult::kDone;
        SetField(m.system, "CHANGED " + std::to_string(Pick(0, 999)));
        if (Pick(0, 1)) SetField(m.sysop, Name());
        m.user_cost = static_cast<uint16_t>(Pick(0, 65535));
        const EditResult r = edits_.Write(&m);
        if (r == EditResult::kDone) (*expected)[FormatAddr4D(m.Address())] = ReadBack();
        return r;
      }
      case 1: {  // address change
        if (!PickNode(&m)) return EditResult::kDone;
        const NetAddress to = RandomAddress();
        const std::string from = FormatAddr4D(m.Address());
        const int used = edits_.AddressInUse(to);
        if (used >= 0) {  // a read made to fail can stop the look-up itself
          EXPECT_EQ(used == IDX_FOUND, expected->count(FormatAddr4D(to)) == 1) << FormatAddr4D(to);
        }
        if (used != IDX_NEXT) return EditResult::kDone;
        const EditResult r = edits_.ChangeAddress(&m, to);
        if (r == EditResult::kDone) {
          EXPECT_EQ(FormatAddr4D(m.Address()), FormatAddr4D(to));
          expected->erase(from);
          (*expected)[FormatAddr4D(to)] = ReadBack();
        }
        return r;
      }
      case 2: {  // delete
        if (!PickNode(&m)) return EditResult::kDone;
        const EditResult r = edits_.Delete(m);
        if (r == EditResult::kDone) expected->erase(FormatAddr4D(m.Address()));
        return r;
      }
      default: {  // insert
        m = RandomNode();
        const bool listed = expected->count(FormatAddr4D(m.Address())) == 1;
        const EditResult r = edits_.Insert(&m);
        // A read made to fail can stop the look-up itself.
        if (listed && !(faults_armed_ && r == EditResult::kLookupFailed)) {
          EXPECT_EQ(r, EditResult::kAddressInUse);
        }
        if (r == EditResult::kDone) (*expected)[FormatAddr4D(m.Address())] = ReadBack();
        if (r == EditResult::kNewNodeNotFound) {
          // The node went in whole; only the look-up that puts the cursor
          // on it failed (a read made to fail). It is found once reads work.
          faulty_.fail_read_countdown = -1;
          EXPECT_EQ(db_.NlFindAddr(m.Address(), m.IsPoint()), IDX_FOUND);
          (*expected)[FormatAddr4D(m.Address())] = ReadBack();
          return EditResult::kDone;
        }
        return r;
      }
    }
  }

  ::testing::AssertionResult Agrees(const Model& expected) {
    test::NodesByAddress nodes;
    ::testing::AssertionResult ok = test::NodelistAgrees(engine_, db_, &nodes);
    if (!ok) return ok;
    const Model found = ModelOf(nodes);
    if (found != expected) {
      return ::testing::AssertionFailure() << found.size() << " nodes found, " << expected.size()
                                           << " expected";
    }
    return ::testing::AssertionSuccess();
  }

  uint32_t seed_ = 0;
  bool faults_armed_ = false;  // reads or writes may be made to fail
  std::mt19937 rng_;
  MemoryBlockFileSystem memory_;
  FaultyBlockFileSystem faulty_{memory_};
  IdxEngine engine_{faulty_};
  NodelistDb db_{engine_, faulty_};
  NodeEdits edits_{db_};
  NodelistPaths paths_;
  Model model_;
};

TEST_F(NodeEditsModel, RandomChangesKeepBothIndexesInStepWithTheRecords) {
  SCOPED_TRACE("KTAL_SEED=" + std::to_string(seed_));
  for (int step = 0; step < 1000; ++step) {
    Model expected = model_;
    const EditResult r = Change(&expected);
    ASSERT_TRUE(r == EditResult::kDone || r == EditResult::kAddressInUse)
        << "step " << step << ": " << static_cast<int>(r);
    model_ = expected;
    ASSERT_TRUE(Agrees(model_)) << "step " << step;
    ASSERT_EQ(engine_.PinnedBuffers(), 0);
  }
  // And the same after the files were closed and opened again.
  ASSERT_EQ(db_.NlClose(), 0);
  ASSERT_EQ(db_.NlOpen(paths_), 1);
  EXPECT_TRUE(Agrees(model_));
}

TEST_F(NodeEditsModel, AChangeFailingAtAnyReadOrWriteLeavesTheDatabaseAsItWas) {
  SCOPED_TRACE("KTAL_SEED=" + std::to_string(seed_));
  int failed = 0;
  faults_armed_ = true;
  for (int step = 0; step < 600; ++step) {
    Model expected = model_;
    if (Pick(0, 1)) {
      faulty_.fail_write_countdown = Pick(0, 6);
    } else {
      faulty_.fail_read_countdown = Pick(0, 30);
    }
    const EditResult r = Change(&expected);
    faulty_.fail_write_countdown = -1;
    faulty_.fail_read_countdown = -1;
    if (r == EditResult::kDone || r == EditResult::kAddressInUse) {
      model_ = expected;
    } else {
      ++failed;
    }
    ASSERT_TRUE(Agrees(model_)) << "step " << step << " result " << static_cast<int>(r);
    ASSERT_EQ(engine_.PinnedBuffers(), 0);
  }
  EXPECT_GT(failed, 0);
  ASSERT_EQ(db_.NlClose(), 0);
  ASSERT_EQ(db_.NlOpen(paths_), 1);
  EXPECT_TRUE(Agrees(model_));
}


// Each change failed in turn at every write it makes (journal, index blocks,
// nodex.dat) and at every read: the database is then as before the change, or,
// when the change reports success, as after it.
TEST_F(NodeEditsModel, EachChangeFailedAtEveryWriteAndReadIsWholeOrUndone) {
  const NetAddress kFirst{1, 1, 0, 0};
  // Where the address change moves the node: an address no node has.
  NetAddress to{1, 1, 9, 0};
  while (model_.count(FormatAddr4D(to)) == 1) ++to.node;
  const std::string to_text = FormatAddr4D(to);
  const auto run = [&](int kind, bool reads, int n, Model* expected, bool* hit) {
    NodeImage m;
    EXPECT_EQ(db_.NlFindAddr(kFirst, false), IDX_FOUND);
    if (db_.NlRead(&m, db_.address_position()) != 1) return EditResult::kLookupFailed;
    int& countdown = reads ? faulty_.fail_read_countdown : faulty_.fail_write_countdown;
    countdown = n;
    // Whether the fault was reached: the countdown ends at -1 once it hits.
    const auto reached = [&] { return *hit = countdown < 0; };
    switch (kind) {
      case 0: {
        SetField(m.sysop, "Renamed Sysop");
        const EditResult r = edits_.Write(&m);
        reached();
        if (r == EditResult::kDone) (*expected)["1:1/0.0"] = ReadBack();
        return r;
      }
      case 1: {
        const EditResult r = edits_.ChangeAddress(&m, to);
        reached();
        if (r == EditResult::kDone) {
          expected->erase("1:1/0.0");
          (*expected)[to_text] = ReadBack();
        }
        return r;
      }
      default: {
        const EditResult r = edits_.Delete(m);
        reached();
        if (r == EditResult::kDone) expected->erase("1:1/0.0");
        return r;
      }
    }
  };
  int failed_changes = 0;
  for (int kind = 0; kind < 3; ++kind) {
    for (bool reads : {false, true}) {
      for (int n = 0;; ++n) {
        SCOPED_TRACE("change " + std::to_string(kind) + (reads ? " read " : " write ") +
                     std::to_string(n));
        Model expected = model_;
        bool failure_reached = false;
        const EditResult r = run(kind, reads, n, &expected, &failure_reached);
        faulty_.fail_read_countdown = faulty_.fail_write_countdown = -1;
        if (r != EditResult::kDone) {
          ASSERT_TRUE(failure_reached) << static_cast<int>(r);
          ++failed_changes;
        }
        ASSERT_TRUE(Agrees(r == EditResult::kDone ? expected : model_));
        if (r == EditResult::kDone) {
          model_ = expected;
          // Put the node back as it was for the next round.
          NodeImage m;
          const NetAddress at = kind == 1 ? to : kFirst;
          if (kind == 2) {
            m = NodeImage{};
            m.zone = 1, m.net = 1, m.node = 0;
            SetField(m.sysop, "Zoe Coordinator");
            ASSERT_EQ(edits_.Insert(&m), EditResult::kDone);
          } else {
            ASSERT_EQ(db_.NlFindAddr(at, false), IDX_FOUND);
            ASSERT_EQ(db_.NlRead(&m, db_.address_position()), 1);
            if (kind == 1) {
              ASSERT_EQ(edits_.ChangeAddress(&m, kFirst), EditResult::kDone);
            }
          }
          test::NodesByAddress nodes;
          ASSERT_TRUE(test::NodelistAgrees(engine_, db_, &nodes));
          model_ = ModelOf(nodes);
          if (!failure_reached) break;  // the change ran through without the fault
        }
      }
    }
  }
  EXPECT_GT(failed_changes, 10);
}

}  // namespace
}  // namespace ktal
