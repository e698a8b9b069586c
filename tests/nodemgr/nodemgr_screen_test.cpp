// The Nodelist Manager as the operator sees it: the edit screen rendered by a
// terminal emulator, every command driven by keys, and the database checked
// after each change (index checker, every entry's record carries its key,
// exact record bytes).
#include "nodemgr/nodemgr.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "base/bytes.h"
#include "fixtures/nodelist_fixture.h"
#include "index/block_file.h"
#include "nodelist/node_record.h"
#include "nodelist/nodelist_compiler.h"
#include <fstream>
#include <sstream>
#include "support/manager_host.h"
#include "nodelist_check.h"

namespace ktal {
namespace {

namespace fs = std::filesystem;
using test::RowOf;

// Keys of the key code set, as the scripts type them.
constexpr char kPgDn[] = "\x03", kPgUp[] = "\x12", kRight[] = "\x04", kLeft[] = "\x13",
               kUp[] = "\x05", kDown[] = "\x18", kHome[] = "\x17", kEnd[] = "\x1a",
               kEsc[] = "\x1b", kClear[] = "\x19";  // Ctrl-Y clears a field to its end

// Each test starts from the nodelist fixture written into the host's C:\NL directory. It scripts
// keys, runs the manager, then reads the screens the host kept. As the tests index them, shot n is
// the screen after the script's first n+1 steps: in the navigation test, step 0 ("") gives shot 0
// at 1:1/0.0 and step 1 (PgDn) gives shot 1 at 1:10/0.0.
class NodeMgrTest : public ::testing::Test {
 protected:
  NodeMgrTest() {
    std::string error;
    EXPECT_TRUE(WriteNodelistFixture(host.Linux("C:\\NL"), &error)) << error;
  }

  // Returns the manager's result code: 0 after Q in these tests, 1 when the database cannot be
  // opened.
  int Run(const std::vector<std::string>& steps) {
    host.Script(steps);
    return NodelistManager(host.session);
  }
  // host.shots.at throws for a shot that was never taken, so a script that ends early fails the
  // test instead of reading past the end.
  std::string Row(size_t shot, int r) const { return RowOf(host.shots.at(shot), r); }
  // The address field of a shot, trimmed.
  std::string AddressIn(size_t shot) const {
    // Row 6 holds the address field in 20 columns from column 14; a row shorter than 35 characters
    // counts as no address and gives "".
    const std::string row = Row(shot, 6);
    return row.size() < 35 ? "" : std::string(TrimBlanks(row.substr(14, 20)));
  }
  // Row 24 is the status line where prompts and refusals appear.
  std::string StatusIn(size_t shot) const { return Row(shot, 24); }
  // Searches all terminal output so far, so a message that a later screen overwrote still counts.
  bool Said(std::string_view text) const {
    return host.t.term.output().find(text) != std::string::npos;
  }
  std::string NlDir() const { return host.Linux("C:\\NL"); }
  // The raw record file, compared before and after a run to show whether a command appended or
  // left records.
  std::string DataBytes() const { return host.Read("C:\\NL\\nodex.dat"); }
  // Runs the independent index check, which adds a test failure when it disagrees, and returns the
  // records keyed by address text such as "1:1/0.0".
  test::NodesByAddress Nodes() {
    test::NodesByAddress nodes;
    EXPECT_TRUE(test::NodelistAgreesIn(NlDir(), &nodes));
    return nodes;
  }

  test::ManagerHost host;
};

// --- the screen ---------------------------------------------------------

TEST_F(NodeMgrTest, StartShowsTheFirstNodeInAddressOrder) {
  // Q from the command prompt ends the manager with result 0.
  EXPECT_EQ(Run({"", "Q"}), 0);
  EXPECT_GOLDEN(host.pictures.at(0), "nodemgr_edit_start");
  EXPECT_EQ(Row(0, 1).substr(1, 7), "NodeMgr");
  EXPECT_EQ(Row(0, 3), "       N)ode-Order..: ByAddr      Nodelist EDitor");
  EXPECT_EQ(AddressIn(0), "1:1/0.0");
  EXPECT_EQ(Row(0, 8), "       S)ystem Title: NORTH AMERICA");
  // The index key turns the operator name round: "ZOE COORDINATOR" gives "COORDINATOR, ZOE".
  EXPECT_EQ(Row(0, 10), "       \xE2\x94\x94\xE2\x94\x80index key..: COORDINATOR, ZOE");
  EXPECT_EQ(Row(0, 24), "Command:");
  // Leaving by Q sets no direct-entry key.
  EXPECT_EQ(host.settings.startup.direct_entry, 0);
  // The manager clears the screen when it leaves.
  EXPECT_EQ(host.Shown().Dump(), "");
}

TEST_F(NodeMgrTest, TheBackslashEndsTheProgramThroughDirectEntry) {
  // The backslash also ends the program, but it leaves 'N' as the direct-entry key.
  EXPECT_EQ(Run({"", "\\"}), 0);
  EXPECT_EQ(host.settings.startup.direct_entry, 'N');
}

TEST_F(NodeMgrTest, NavigationKeysWalkTheAddressOrder) {
  // PgDn, Right, + and Down each step one node forward. End jumps to the last node, and Left, -
  // and Up step back. PgUp then steps back once more from 2:2401/1.0 to 2:2401/0.0, and Home
  // returns to the first node.
  Run({"", kPgDn, kRight, "+", kDown, kEnd, kLeft, "-", kUp, kPgUp, kHome, "Q"});
  // Points sort after their own node and by point number: 2:2401/1.0, 1.10, 1.11, then 2:2401/2.0.
  const char* expected[] = {"1:1/0.0",       "1:10/0.0",      "1:102/0.0",  "1:102/100.0",
                            "1:102/101.0",   "2:2401/2.0",    "2:2401/1.11", "2:2401/1.10",
                            "2:2401/1.0",    "2:2401/0.0",    "1:1/0.0"};
  // The streamed index names the failing step.
  for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(AddressIn(i), expected[i]) << i;
}

TEST_F(NodeMgrTest, StepsPastEitherEndStayOnTheEndNode) {
  // PgUp on the first node and PgDn on the last leave the screen on that node (shots 1 and 3).
  Run({"", kPgUp, kEnd, kPgDn, "Q"});
  EXPECT_EQ(AddressIn(1), "1:1/0.0");
  EXPECT_EQ(AddressIn(3), "2:2401/2.0");
}

TEST_F(NodeMgrTest, OperatorOrderWalksByNameKeys) {
  Run({"", "N", kPgDn, kPgDn, "N", "Q"});
  // Columns 22 to 27 of row 3 name the order in force.
  EXPECT_EQ(Row(1, 3).substr(22, 6), "BySops");
  // The same node, then its neighbours by name key.
  EXPECT_EQ(Row(1, 9), "       O)perator....: ZOE COORDINATOR");
  EXPECT_EQ(Row(2, 9), "       O)perator....: DAN DOWNEY");
  EXPECT_EQ(Row(3, 9), "       O)perator....: LEE GREEN");
  EXPECT_EQ(Row(4, 3).substr(22, 6), "ByAddr");
  // Leaving operator order keeps LEE GREEN's node, 1:102/101.0, instead of going back to the node
  // shown first.
  EXPECT_EQ(AddressIn(4), "1:102/101.0");  // the node stays
}



// A real node of the 1996 FidoNet list: its first 400 lines compiled into
// the host's database.
TEST(NodeMgrRealList, ShowsANodeOfThe1996List) {
  test::ManagerHost host;
  std::ifstream in(KTAL_TEST_DATA "/nodelists/NODELIST.362", std::ios::binary);
  std::string text, line;
  // getline drops each newline and the loop adds "\n" back; a shorter file simply gives fewer
  // lines.
  for (int i = 0; i < 400 && std::getline(in, line); ++i) text += line + "\n";
  {
    // The scope closes the compiler's engine and database before the manager opens the same files
    // on its own.
    PosixBlockFileSystem files;
    IdxEngine engine(files);
    const NodelistPaths paths = NodelistPathsIn(host.Linux("C:\\NL"));
    ASSERT_EQ(NlCreate(engine, files, paths), 1);
    NodelistDb db(engine, files);
    ASSERT_EQ(db.NlOpen(paths), 1);
    NlCompileOptions options;
    NodelistCompiler compiler(db, options);
    ASSERT_TRUE(compiler.CompileText("NODELIST.362", text));
    // More than 100 compiled nodes ensure the four PgDn steps below land inside the list.
    ASSERT_GT(compiler.report().compiled, 100);
    ASSERT_EQ(db.NlClose(), 0);
  }
  // Shot 4, the golden picture, is the node after four PgDn steps.
  host.Script({"", kPgDn, kPgDn, kPgDn, kPgDn, "Q"});
  ASSERT_EQ(NodelistManager(host.session), 0);
  EXPECT_GOLDEN(host.pictures.at(4), "nodemgr_edit_1996");
  // Even a read-only session must leave both indexes in agreement.
  EXPECT_TRUE(test::NodelistAgreesIn(host.Linux("C:\\NL")));
}

// --- field edits --------------------------------------------------------

std::string Typed(std::string_view text) { return std::string(kClear) + std::string(text) + "\r"; }

// The bytes of a record, put together field by field here.
std::string RecordBytes(int zone, int net, int node, int hub, int call_cost, int user_cost,
                        int flags, int modem, std::string_view phone, std::string_view password,
                        std::string_view system, std::string_view sysop, std::string_view locale,
                        int baud_code) {
  // The record is laid out as seven little-endian 16-bit words (14 bytes), then eight single
  // bytes, then the phone, the password and the packed text. That places the phone at byte 22, the
  // same offset the damaged-record test adds.
  std::string r;
  // Writes the low byte first.
  const auto word = [&r](int v) {
    r += static_cast<char>(v & 0xFF);
    r += static_cast<char>((v >> 8) & 0xFF);
  };
  word(zone), word(net), word(node), word(hub), word(call_cost), word(user_cost), word(flags);
  // System, sysop and locale are packed as one text; only their separate lengths tell them apart.
  const std::string joined = std::string(system) + std::string(sysop) + std::string(locale);
  const std::vector<uint8_t> packed = PackText(joined);
  // Each count keeps only its low 8 bits, so every text here must be shorter than 256 bytes.
  for (size_t n : {size_t(modem), phone.size(), password.size(), system.size(), sysop.size(),
                   locale.size(), packed.size(), size_t(baud_code)}) {
    r += static_cast<char>(n);
  }
  r.append(phone).append(password);
  r.append(packed.begin(), packed.end());
  return r;
}

TEST_F(NodeMgrTest, CostEditsMarkChangesAndWriteWritesTheExactRecord) {
  const std::string before = DataBytes();
  // Typing "2.5" stores 250 hundredths. "655.36" is refused because a cost is a 16-bit word of
  // hundredths, at most 65535 (655.35). The space dismisses the refusal and reopens the call-cost
  // field, so "1.07" is typed without pressing C again.
  Run({"", "U", Typed("2.5"), "C", Typed("655.36"), " ", Typed("1.07"), "W", "Q"});
  EXPECT_EQ(Row(2, 14).substr(0, 28), "       U)ser cost...:   2.50");
  EXPECT_EQ(Row(2, 4).substr(59, 7), "CHANGES");
  EXPECT_EQ(StatusIn(4), "Bad Call Cost.  Must be (0-655.35)  {Cr}");
  // After W the CHANGES mark in row 4 is gone.
  EXPECT_EQ(Row(7, 4).size(), 0u);  // written: no CHANGES
  EXPECT_EQ(Row(7, 15).substr(0, 28), "       C)all cost...:   1.07");
  // The record appended at the end of nodex.dat, byte for byte; the old one
  // stays where it was.
  const std::string after = DataBytes();
  ASSERT_GT(after.size(), before.size());
  EXPECT_EQ(after.substr(0, before.size()), before);
  // Call 107 and user 250 are hundredths. Baud code 32 is 9600/300. CM stays set from the fixture.
  EXPECT_EQ(after.substr(before.size()),
            RecordBytes(1, 1, 0, 0, 107, 250, kNodeZone | kNodeCM, 0, "1-416-555-0100", "",
                        "NORTH AMERICA", "ZOE COORDINATOR", "TORONTO ON", 32));
  EXPECT_EQ(Nodes().at("1:1/0.0").user_cost, 250);
}

TEST_F(NodeMgrTest, UserCostAboveTheLimitIsRefused) {
  // The space reopens the field and Esc abandons it, so no CHANGES mark appears.
  Run({"", "U", Typed("655.36"), " ", kEsc, "Q"});
  EXPECT_EQ(StatusIn(2), "Bad User Cost.  Must be (0-655.35).  {Cr}");
  EXPECT_EQ(Row(4, 4).size(), 0u);  // nothing accepted, nothing changed
}

TEST_F(NodeMgrTest, MaxBaudIsStoredAsRateOver300) {
  // "2000" is stored as 2000/300 = 6 in integer division and shown as 6*300 = 1800; "9600" is
  // stored as 32.
  Run({"", "@", Typed("2000"), "@", Typed("9600"), "W", "Q"});
  EXPECT_EQ(Row(2, 18).substr(0, 27), "       @)BaudRate...:  1800");
  EXPECT_EQ(Row(4, 18).substr(0, 27), "       @)BaudRate...:  9600");
  EXPECT_EQ(Nodes().at("1:1/0.0").baud_code, 32);
}

TEST_F(NodeMgrTest, TextFieldsAreTrimmedAndWritten) {
  // G with an empty entry clears the locale; the sysop is untouched.
  Run({"", "S", Typed("  Polar Station  "), "P", Typed("SECRET"), "G", Typed(""), "W", "Q"});
  // Before the write the screen keeps the typed case, trimmed; the stored record is upper case.
  EXPECT_EQ(Row(2, 8), "       S)ystem Title: Polar Station");
  const NodeImage m = Nodes().at("1:1/0.0");
  EXPECT_STREQ(m.system, "POLAR STATION");
  EXPECT_STREQ(m.password, "SECRET");
  EXPECT_STREQ(m.locale, "");
  EXPECT_STREQ(m.sysop, "ZOE COORDINATOR");
}

TEST_F(NodeMgrTest, FlagBitsFlipInTheBitEditor) {
  // Bit 4 (CM) is set on 1:1/0; flipping it twice changes nothing.
  Run({"", "B", " ", " ", "\r", "B", std::string(kRight) + kRight + kRight + kRight, " ", "\r",
       "W", "Q"});
  EXPECT_EQ(Row(1, 24), "Right/Left=Select  Space=Flip  CR=Accept");
  EXPECT_EQ(Row(4, 4).size(), 0u);  // twice flipped: no CHANGES
  EXPECT_EQ(Row(8, 4).substr(59, 7), "CHANGES");
  // Only CM is cleared; the zone flag remains.
  EXPECT_EQ(Nodes().at("1:1/0.0").node_flags, kNodeZone);
}

TEST_F(NodeMgrTest, UnwrittenChangesMustBeWrittenOrRestoredFirst) {
  // U changes the record, so PgDn is refused (shot 3). The space returns to the prompt, PgDn is
  // refused again, and R restores the record.
  Run({"", "U", Typed("1"), kPgDn, " ", kPgDn, "R", "Q"});
  EXPECT_EQ(StatusIn(3), "Must W)rite or R)estore, first!");
  EXPECT_EQ(AddressIn(4), "1:1/0.0");  // any other key: back to the command prompt
  EXPECT_EQ(Row(6, 14).substr(0, 28), "       U)ser cost...:   0.00");
  EXPECT_EQ(AddressIn(6), "1:1/0.0");  // R restored and stayed
  EXPECT_EQ(Row(6, 4).size(), 0u);
}

TEST_F(NodeMgrTest, PointsHaveNoHub) {
  // End then Left reaches the point 2:2401/1.11.
  Run({"", kEnd, kLeft, "H", " ", "Q"});
  EXPECT_EQ(AddressIn(2), "2:2401/1.11");
  // The hub column of a point shows " n/a ".
  EXPECT_EQ(Row(2, 6).substr(41, 5), " n/a ");
  EXPECT_EQ(StatusIn(3), "Can't edit. Point's don't have hubs.  {Cr}");
}

// --- address and operator changes -----------------------------------------

TEST_F(NodeMgrTest, AnAddressInUseIsRefusedAndEditedAgain) {
  // The typed "2:201/1" is shown with point 0 as "2:201/1.0". The space reopens the address field
  // and Esc abandons it.
  Run({"", "A", Typed("2:201/1"), " ", kEsc, "Q"});
  EXPECT_EQ(StatusIn(2), "Address 2:201/1.0 is already used.  {Cr}");
  EXPECT_EQ(Nodes().count("1:1/0.0"), 1u);
}

TEST_F(NodeMgrTest, ReenteringTheOwnAddressChangesNothing) {
  const std::string before = DataBytes();
  // Three PgDn steps from 1:1/0 reach 1:102/100; typing its own address asks no confirmation and
  // writes nothing.
  Run({"", kPgDn, kPgDn, kPgDn, "A", Typed("1:102/100"), "Q"});  // a hub node
  EXPECT_EQ(AddressIn(5), "1:102/100.0");
  EXPECT_EQ(DataBytes(), before);
}

TEST_F(NodeMgrTest, AddressChangeMovesTheNodeAfterConfirmation) {
  // The address changes only after Y at the CONFIRM prompt; the record's other fields go with it.
  Run({"", "A", Typed("1:1/5"), "Y", "Q"});
  EXPECT_EQ(StatusIn(2), "CONFIRM: Change 1:1/0.0 to 1:1/5.0? Y/N:");
  EXPECT_EQ(AddressIn(3), "1:1/5.0");
  const test::NodesByAddress nodes = Nodes();
  EXPECT_EQ(nodes.count("1:1/0.0"), 0u);
  EXPECT_STREQ(nodes.at("1:1/5.0").system, "NORTH AMERICA");
}

TEST_F(NodeMgrTest, AnAddressWithAPointMakesAPointFoundByItsLongKey) {
  // The point number of 1:1/0.7 is held in hub_node (7), which is why the hub column shows n/a.
  Run({"", "A", Typed("1:1/0.7"), "Y", "Q"});
  EXPECT_EQ(AddressIn(3), "1:1/0.7");
  EXPECT_EQ(Row(3, 6).substr(41, 5), " n/a ");
  const NodeImage m = Nodes().at("1:1/0.7");
  EXPECT_TRUE(m.IsPoint());
  EXPECT_EQ(m.hub_node, 7);
}

TEST_F(NodeMgrTest, AnAddressChangeNotConfirmedChangesNothing) {
  const std::string before = DataBytes();
  // N at the CONFIRM prompt leaves the node where it was and the record file byte for byte the
  // same.
  Run({"", "A", Typed("1:1/5"), "N", "Q"});
  EXPECT_EQ(AddressIn(3), "1:1/0.0");
  EXPECT_EQ(DataBytes(), before);
}

TEST_F(NodeMgrTest, OperatorChangeMovesTheNameEntry) {
  // The typed name is stored upper case and its index key reversed; Nodes() confirms that the
  // operator index entry moved with it.
  Run({"", "O", Typed("Zelda Zonk"), "Y", "Q"});
  EXPECT_EQ(StatusIn(2), "CONFIRM: Change [ZOE COORDINATOR] to [ZELDA ZONK]? Y/N:");
  EXPECT_EQ(Row(3, 9), "       O)perator....: ZELDA ZONK");
  EXPECT_EQ(Row(3, 10), "       \xE2\x94\x94\xE2\x94\x80index key..: ZONK, ZELDA");
  EXPECT_STREQ(Nodes().at("1:1/0.0").sysop, "ZELDA ZONK");
}

TEST_F(NodeMgrTest, AnOperatorNameChangedInEditAllMovesItsEntryOnWrite) {
  // E starts at the hub: hub, password, system, then the operator name.
  Run({"", "E", "\r", "\r", "\r", Typed("Zelda Zonk"), kEsc, "W", "Q"});
  EXPECT_EQ(Row(5, 20).substr(7, 16), "ESC to End Edit.");
  EXPECT_STREQ(Nodes().at("1:1/0.0").sysop, "ZELDA ZONK");
}

TEST_F(NodeMgrTest, RestoreAfterANameChangeInEditAllKeepsTheIndexWhole) {
  // R after an edit-all name change brings the old name back on screen (shot 7). The check shows
  // the operator index still matches the record.
  Run({"", "E", "\r", "\r", "\r", Typed("Zelda Zonk"), kEsc, "R", "Q"});
  EXPECT_EQ(Row(7, 9), "       O)perator....: ZOE COORDINATOR");
  EXPECT_STREQ(Nodes().at("1:1/0.0").sysop, "ZOE COORDINATOR");
}

// --- delete and insert ------------------------------------------------------

TEST_F(NodeMgrTest, DeleteTakesTheNodeOutOfBothIndexesAndShowsTheNext) {
  const std::string before = DataBytes();
  // Delete asks at shot 1 and, on Y, shows the next node by address.
  Run({"", "D", "Y", "Q"});
  EXPECT_EQ(StatusIn(1), "DELETE 1:1/0.0 [ZOE COORDINATOR]? y/N:");
  EXPECT_EQ(AddressIn(2), "1:10/0.0");
  // Delete takes only the index entries; the record bytes stay in nodex.dat, so the fixture's 35
  // nodes become 34 reachable ones.
  EXPECT_EQ(DataBytes(), before);  // the record stays in nodex.dat
  const test::NodesByAddress nodes = Nodes();
  EXPECT_EQ(nodes.count("1:1/0.0"), 0u);
  EXPECT_EQ(nodes.size(), 34u);
}

TEST_F(NodeMgrTest, DeleteAnsweredNoKeepsTheNode) {
  // CR takes the prompt's default answer, No.
  Run({"", "D", "\r", "Q"});
  EXPECT_EQ(AddressIn(2), "1:1/0.0");
  EXPECT_EQ(Nodes().size(), 35u);
}

TEST_F(NodeMgrTest, InsertAddsANodeAndShowsIt) {
  // After the address, the CR passes the hub field. Esc ends the edit and opens the Action prompt
  // (shot 7), and A accepts; shot 8 shows the new node.
  Run({"", "I", Typed("1:1/5"), "\r", Typed("PASS"), Typed("New System"), Typed("New Sysop"),
       kEsc, "A", "Q"});
  EXPECT_EQ(Row(1, 20).substr(7, 16), "ESC to End Edit.");
  EXPECT_EQ(StatusIn(7), "[Action] A=Accept E=Edit ESC=Cancel:");
  EXPECT_EQ(AddressIn(8), "1:1/5.0");
  EXPECT_EQ(Row(8, 8), "       S)ystem Title: NEW SYSTEM");
  const NodeImage m = Nodes().at("1:1/5.0");
  EXPECT_STREQ(m.sysop, "NEW SYSOP");
  EXPECT_STREQ(m.password, "PASS");
}

TEST_F(NodeMgrTest, ANodeBeingInsertedShowsNoIndexKeyOfAnother) {
  // While the new node awaits acceptance, the key row shows "{not in index}" instead of the key of
  // the node shown before.
  Run({"", "I", Typed("1:1/5"), "\r", "\r", "\r", Typed("New Sysop"), kEsc, "A", "Q"});
  const std::string label = "       \xE2\x94\x94\xE2\x94\x80index key..: ";
  EXPECT_EQ(Row(0, 10), label + "COORDINATOR, ZOE");
  EXPECT_EQ(StatusIn(7), "[Action] A=Accept E=Edit ESC=Cancel:");
  EXPECT_EQ(Row(7, 10), label + "{not in index}");
  EXPECT_EQ(AddressIn(8), "1:1/5.0");
  EXPECT_EQ(Row(8, 10), label + "SYSOP, NEW");
}

TEST_F(NodeMgrTest, InsertingAListedAddressIsOfferedForEditing) {
  // Accepting an address already listed is refused with the in-use prompt; Esc cancels the insert
  // and returns to the node shown before.
  Run({"", "I", Typed("2:201/5"), kEsc, "A", kEsc, "Q"});
  EXPECT_EQ(StatusIn(4), "Address (2:201/5.0) in use.  E=Edit ESC=Cancel:");
  EXPECT_EQ(AddressIn(5), "1:1/0.0");  // cancelled: back where it was
  EXPECT_EQ(Nodes().size(), 35u);
}

TEST_F(NodeMgrTest, InsertWithoutAnAddressIsIncomplete) {
  // Esc with no address typed gives the Incomplete prompt; a second Esc cancels.
  Run({"", "I", kEsc, kEsc, "Q"});
  EXPECT_EQ(StatusIn(2), "[Incomplete] E=Edit ESC=Cancel:");
  EXPECT_EQ(AddressIn(3), "1:1/0.0");
}

// --- find -------------------------------------------------------------------

TEST_F(NodeMgrTest, FindPromptsAndJumpsByAddress) {
  // Picture 1 is the find menu after F. The address prompt has an input field of 23 underscores.
  Run({"", "F", "A", "2:201/5\r", "F", "A", "2:201/6\r", "Q"});
  EXPECT_GOLDEN(host.pictures.at(1), "nodemgr_find_prompt");
  EXPECT_EQ(StatusIn(2), "Address to find as 'zone:net/node': " + std::string(23, '_'));
  EXPECT_EQ(AddressIn(3), "2:201/5.0");
  // 2:201/6 is not listed, so the search lands on the next higher address, 2:201/7.0.
  EXPECT_EQ(AddressIn(6), "2:201/7.0");  // not listed: the next higher node
}

TEST_F(NodeMgrTest, FindByOperatorSwitchesToOperatorOrder) {
  // The lower-case "larsson" finds the upper-case name, and finding by operator leaves the manager
  // in operator order.
  Run({"", "F", "O", "larsson\r", "Q"});
  EXPECT_EQ(Row(3, 9), "       O)perator....: LARS LARSSON");
  EXPECT_EQ(Row(3, 3).substr(22, 6), "BySops");
}

TEST_F(NodeMgrTest, AScanThatFindsNothingEndsOnTheNodeShownBefore) {
  // A scan with no match ends at EOF. Esc returns to 1:10/0.0, the node shown before the scan, not
  // to the first node.
  Run({"", kPgDn, "F", "S", "nothing like this\r", kEsc, "Q"});
  EXPECT_EQ(StatusIn(4), "[EOF] PgDn=Next  PgUp=Prev  ESC=Quit");
  EXPECT_EQ(AddressIn(5), "1:10/0.0");
}

TEST_F(NodeMgrTest, AScanShowsMatchesForwardAndBackward) {
  // PgDn goes to the next match and PgUp to the one before. A second PgUp from the first match
  // gives BOF, and Esc returns to 1:1/0.0.
  Run({"", "F", "S", "bbs\r", kPgDn, kPgUp, kPgUp, kEsc, "Q"});
  EXPECT_EQ(StatusIn(3), "[FOUND] PgDn=Next  PgUp=Prev  ESC=Quit");
  EXPECT_EQ(AddressIn(3), "1:102/101.0");  // TECHWARE BBS
  EXPECT_EQ(AddressIn(4), "1:102/109.0");  // BROKEN MODEM BBS
  EXPECT_EQ(AddressIn(5), "1:102/101.0");
  EXPECT_EQ(StatusIn(6), "[BOF] PgDn=Next  PgUp=Prev  ESC=Quit");
  EXPECT_EQ(AddressIn(7), "1:1/0.0");
}

TEST_F(NodeMgrTest, AScanByBaudMatchesTheRateOver300) {
  // 2400 matches the stored baud code 2400/300 = 8.
  Run({"", "F", "B", "2400\r", kEsc, "Q"});
  EXPECT_EQ(AddressIn(3), "1:102/105.0");  // the first 2400 node
}

TEST_F(NodeMgrTest, AScanByPhoneMatchesPartOfTheNumber) {
  // The typed text only needs to occur within the stored phone number.
  Run({"", "F", "P", "555-0229\r", kEsc, "Q"});
  EXPECT_EQ(AddressIn(3), "2:201/9.0");
}

// --- list -------------------------------------------------------------------

TEST_F(NodeMgrTest, ListShowsTenNodesAPage) {
  // The first CR shows page one (shot 2) and the second shows page two (shot 3). Each node takes
  // two rows from row 4, so ten nodes fill a page.
  Run({"", "L", "\r", "\r", kEsc, "Q"});
  EXPECT_GOLDEN(host.pictures.at(2), "nodemgr_list_page");
  EXPECT_EQ(Row(2, 2),
            " Zone NetNo/Node# System-Name / Sysop....... Locale / Tel-No............. Spd C");
  EXPECT_EQ(Row(2, 4), "Z 1:1/0.0         NORTH AMERICA              TORONTO ON                    96 C");
  EXPECT_EQ(Row(2, 5), "_________________ ZOE COORDINATOR___________ 1-416-555-0100______________");
  EXPECT_EQ(StatusIn(2), "[Page]  CR,Pgn=Next  ESC=Quit:");
  // The second page starts at 1:103/1.0, the eleventh node.
  EXPECT_EQ(Row(3, 4).substr(0, 20), "  1:103/1.0       OR");  // the second page
  EXPECT_EQ(AddressIn(4), "1:1/0.0");  // the node shown before L comes back
}

TEST_F(NodeMgrTest, ListOfContinuousMailNodesStartsAtTheNodeShown) {
  // Four PgDn steps reach 1:102/101; L then C lists only continuous-mail nodes from there.
  Run({"", kPgDn, kPgDn, kPgDn, kPgDn, "L", "C", kEsc, "Q"});
  EXPECT_EQ(Row(6, 4).substr(0, 18), "  1:102/101.0     ");
  EXPECT_EQ(Row(6, 6).substr(0, 18), "N 1:103/0.0       ");  // 105..111 have no CM
}

TEST_F(NodeMgrTest, ListFromANetAddress) {
  // L then A lists from the typed net address, 2:201/0.
  Run({"", "L", "A", "2:201/0\r", kEsc, "Q"});
  EXPECT_EQ(Row(3, 4).substr(0, 18), "N 2:201/0.0       ");
}

TEST_F(NodeMgrTest, ListMarksPasswordsWithoutShowingThem) {
  // After the password is written, the list shows *PWD* in column 74, and the password text
  // appears nowhere in that page's shot.
  Run({"", "P", Typed("SECRET"), "W", "L", "\r", kEsc, "Q"});
  EXPECT_EQ(Row(5, 5).substr(74), "*PWD*");
  EXPECT_EQ(host.shots.at(5).find("SECRET"), std::string::npos);
}

// --- without sysop.ndx, damaged files ---------------------------------------

TEST_F(NodeMgrTest, WithoutTheSysopIndexTheManagerWorksByAddress) {
  // Without sysop.ndx the N key is refused (shot 1) and find by operator is refused too (shot 4).
  fs::remove(NlDir() + "/sysop.ndx");
  Run({"", "N", " ", "F", "O", " ", "Q"});
  EXPECT_EQ(Row(0, 10), "       \xE2\x94\x94\xE2\x94\x80index key..: {no sysop index}");
  EXPECT_EQ(StatusIn(1), "No Sysop Index == No Change.  {Cr}");
  EXPECT_EQ(StatusIn(4), "No Sysop index active.  {Cr}");
}

TEST_F(NodeMgrTest, AnUnreadableRecordIsNamedAndSkipped) {
  // Damage the packed text of 1:10/0 (the second node): a word no packing makes.
  IdxEngine engine;
  int32_t offset;
  NodeImage m;
  {
    NodelistDb db(engine);
    ASSERT_EQ(db.NlOpen(NlDir()), 1);
    ASSERT_EQ(db.NlFindAddr({1, 10, 0, 0}, false, &offset), 2);
    ASSERT_EQ(db.NlRead(&m, offset), 1);
  }
  std::string bytes = DataBytes();
  // The packed text begins after the 22-byte fixed part, the phone and the password.
  const size_t text = static_cast<size_t>(offset) + 22 + m.phone_length + m.password_length;
  bytes[text] = bytes[text + 1] = '\xFF';
  host.Write("C:\\NL\\nodex.dat", bytes);
  // PgDn to the damaged node names the error and stays on 1:1/0.0. After the space, the next PgDn
  // skips it and reaches 1:102/0.0.
  Run({"", kPgDn, " ", kPgDn, "Q"});
  EXPECT_EQ(StatusIn(1), "Err: Can't read NL rec. Node not shown.  {Cr}");
  EXPECT_EQ(AddressIn(2), "1:1/0.0");
  EXPECT_EQ(AddressIn(3), "1:102/0.0");
}

// A damaged index is named as such, never taken for a node that is not listed.
TEST_F(NodeMgrTest, ADamagedIndexIsNamedWhenALookUpFails) {
  std::string bytes = host.Read("C:\\NL\\nodex.ndx");
  ASSERT_GE(bytes.size(), 3u * 512);
  // Overwrites the third 512-byte block of nodex.ndx.
  std::fill(bytes.begin() + 2 * 512, bytes.begin() + 3 * 512, '\xFF');  // a leaf of the address index
  host.Write("C:\\NL\\nodex.ndx", bytes);
  // The address look-up while checking 2:201/5 must report the damaged index with its file path,
  // not treat the address as unlisted.
  Run({"", "A", "2:201/5\r", "\r", "Q"});
  EXPECT_TRUE(Said("Err: Addr look-up failed. damaged index " + NlDir() + "/nodex.ndx"));
}

// A change cut short by a kill is rolled back when the manager opens the
// database, and the operator is told.
TEST_F(NodeMgrTest, AnUnfinishedChangeIsRolledBackAtStartAndReported) {
  const std::string before = host.Read("C:\\NL\\nodex.ndx");
  const std::string dir = NlDir();
  {
    // The change's first writes reach the files; then the process "dies":
    // every later change call fails, as after a kill.
    PosixBlockFileSystem disk;
    // kill_countdown 2 lets the first change calls reach the disk; every later one fails, and
    // NlAppend returns -1.
    FaultyBlockFileSystem faulty(disk);
    IdxEngine engine(faulty);
    NodelistDb db(engine, faulty);
    ASSERT_EQ(db.NlOpen(dir), 1);
    faulty.kill_countdown = 2;
    NodeImage image;
    image.zone = 3;
    image.net = 33;
    image.node = 3;
    EXPECT_EQ(db.NlAppend(&image), -1);
    ASSERT_TRUE(faulty.killed);
  }
  // The interrupted append leaves its journal behind for the next open.
  ASSERT_TRUE(fs::exists(dir + "/KtalJrnl.$$$"));
  Run({"", "Q", "Q"});
  // Opening the database rolls the change back, restores nodex.ndx byte for byte and deletes the
  // journal; Nodes() then checks the indexes.
  EXPECT_EQ(StatusIn(0).substr(0, 34), "IdxErr: unfinished change rolled b");
  EXPECT_EQ(host.Read("C:\\NL\\nodex.ndx"), before);
  EXPECT_FALSE(fs::exists(dir + "/KtalJrnl.$$$"));
  Nodes();
}

TEST_F(NodeMgrTest, ADatabaseThatCannotBeOpenedReturnsToTheMenu) {
  fs::remove(NlDir() + "/nodex.ndx");
  // With nodex.ndx gone the manager returns 1, and the status line names the directory in DOS
  // form.
  EXPECT_EQ(Run({"", " "}), 1);
  EXPECT_EQ(StatusIn(0), "VNOD: Can't open V7 NL in [C:\\NL\\]  {Cr}");
}

TEST_F(NodeMgrTest, ADamagedIndexShowsItsMessage) {
  std::string index = host.Read("C:\\NL\\nodex.ndx");
  // Everything after the first 512-byte block is overwritten, so failure may come at open (result
  // 1) or at the first seek (result 3).
  for (size_t i = 512; i < index.size(); ++i) index[i] = '\x5A';
  host.Write("C:\\NL\\nodex.ndx", index);
  const int result = Run({"", " ", "Q"});
  EXPECT_TRUE(result == 1 || result == 3) << result;
  EXPECT_TRUE(Said("VNOD: Can't open V7 NL") || Said("Can't seek 1st NL recs"));
}

}  // namespace
}  // namespace ktal
