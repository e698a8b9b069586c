// Golden pictures of the Outbound Manager's screens: the hold-area table,
// a packet in the viewer, the empty request and shipment manifests, and the
// manifest's help.
#include <gtest/gtest.h>

#include "fixtures/hold_area_fixture.h"
#include "fixtures/nodelist_fixture.h"
#include "fixtures/packet_fixture.h"
#include "outbound/hold_area.h"
#include "outbound/outbound_mgr.h"
#include "outbound/packet_viewer.h"
#include "support/golden.h"
#include "support/manager_host.h"

namespace ktal {
namespace {

// The sending node of every fixture packet.
constexpr NetAddress kHome{1, 234, 56, 0};
// The receiving node; the hold-area names 00660065 are its net and node in hex, 0066 = 102 and
// 0065 = 101.
constexpr NetAddress kPeer{1, 102, 101, 0};

// Fills the hold area with one item of each kind for the peer: a crash bundle with two messages, a
// hold bundle with none, and a file list naming A.ZIP and a GONE.ZIP that does not exist. A
// request list is added as well.
class OutboundGolden : public ::testing::Test {
 protected:
  OutboundGolden() {
    std::string error;
    EXPECT_TRUE(WriteNodelistFixture(host.Linux("C:\\NL"), &error)) << error;
    Put("C:\\FILES\\A.ZIP", std::string(1000, 'a'));
    Put("C:\\OUT\\00660065.CUT", fixtures::BundleBytes(kHome, kPeer, 2));
    Put("C:\\OUT\\00660065.HUT", fixtures::BundleBytes(kHome, kPeer, 0));
    Put("C:\\OUT\\00660065.FLO", fixtures::ListText({"C:\\FILES\\A.ZIP", "C:\\FILES\\GONE.ZIP"}));
    Put("C:\\OUT\\00660065.REQ", "NODELIST.ZIP\r\n");
  }
  // Writes a hold-area file dated 14 Mar 2026 09:30.
  void Put(const std::string& dos_path, const std::string& bytes) {
    host.Write(dos_path, bytes);
    fixtures::SetFileTime(host.Linux(dos_path), 2026, 3, 14, 9, 30);
  }

  test::ManagerHost host;
  HoldArea hold{host.settings};
};

TEST_F(OutboundGolden, TheHoldAreaTable) {
  // The table is drawn once and Q ends the manager, so exactly one picture is kept.
  host.Script({"", "Q"});
  RunOutboundManager(host.session, hold);
  ASSERT_EQ(host.pictures.size(), 1u);
  EXPECT_GOLDEN(host.pictures[0], "outbound_table");
}

TEST_F(OutboundGolden, APacketInTheViewer) {
  const auto header = fixtures::MakePacketHeader(kHome, kPeer, 2026, 3, 14, 19, 31, 2);
  const auto message = fixtures::MakeMessage(kHome, kPeer, "Sam Sysop", "Lee Green", "Weekend",
                                             "14 Mar 26  19:30:45",
                                             "Lee,\rThe new nodelist is in the files area.\r\r-- Sam\r");
  const std::string packet = fixtures::PacketBytes(header, {message});
  // Overwrites the crash bundle with a packet holding one message.
  host.Write("C:\\OUT\\00660065.CUT", packet);
  // The item is filled by hand as a scan would, so the viewer opens this packet without the table.
  PacketItem item;
  item.path = "C:\\OUT\\00660065.CUT";
  item.flavour = "Crsh";
  item.name = "00660065.CUT";
  item.net = 102;
  item.node = 101;
  item.size = static_cast<long>(packet.size());
  host.Script({"T", "\x1b", "\r", "\r"});
  ViewPacket(host.session, item);
  ASSERT_GE(host.pictures.size(), 1u);
  EXPECT_GOLDEN(host.pictures[0], "outbound_packet_viewer");
}

TEST_F(OutboundGolden, TheEmptyRequestManifestOverTheTable) {
  // R opens the request manifest over the table; picture 1 is that manifest.
  host.Script({"", "R", "\x1b", "\x1b", "q", "Q"});
  RunOutboundManager(host.session, hold);
  ASSERT_GE(host.pictures.size(), 2u);
  EXPECT_GOLDEN(host.pictures[1], "outbound_manifest_requests");
}


TEST_F(OutboundGolden, TheShipmentManifestAndItsHelp) {
  // S opens the shipment manifest (picture 3) and ? its help (picture 4); the Escs close them
  // before Q.
  host.Script({"", "S", "\x1b", "\x1b", "?", "\x1b", "\x1b", "Q"});
  RunOutboundManager(host.session, hold);
  ASSERT_GE(host.pictures.size(), 5u);
  EXPECT_GOLDEN(host.pictures[3], "outbound_manifest_shipment");
  EXPECT_GOLDEN(host.pictures[4], "outbound_manifest_help");
}

}  // namespace
}  // namespace ktal
