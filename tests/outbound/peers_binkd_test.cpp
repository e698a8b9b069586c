// binkd reads what kTal writes into the hold area: a second binkd on
// 127.0.0.1 answers the calls. The attach lists hold DOS paths as the
// operator typed them; binkd maps them with ftrans, as the README tells a
// binkd user to do. Skipped when binkd is not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "outbound/hold_area.h"
#include "outbound/hold_area_view.h"
#include "outbound/manifest.h"
#include "outbound/poll.h"
#include "support/manager_host.h"
#include "peers_support.h"

namespace ktal {
namespace {

namespace fs = std::filesystem;

constexpr int kSessionTimeoutMs = 20000;
constexpr NetAddress kPeer{1, 102, 101, 0};

class BinkdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    binkd_ = test::FindProgram("binkd");
    if (binkd_.empty()) GTEST_SKIP() << "binkd is not installed";
    ASSERT_TRUE(listener_.ok());
    hold_.Reset();
    for (const char* d : {"peer/in", "peer/out", "binkd/in"}) fs::create_directories(Under(d));
    host_.Write("C:\\FILES\\NEWFILES.ZIP", "PK\x03\x04 new files of the week");
    host_.Write("C:\\FILES\\REPORT.TXT", "Weekly report.\r\n");
    WriteConfigs(listener_.port());
  }

  std::string Under(const std::string& rel) const { return host_.dir.path() + "/" + rel; }

  // The host's binkd (1:234/56) on kTal's hold area, calling the peer
  // (1:102/101) at `port`, with `extra` lines; and the peer's binkd.
  void WriteConfigs(int port, const std::string& extra = "") {
    const std::string root = host_.dir.path();
    std::ofstream client(Under("binkd/binkd.cfg"));
    client << "domain fidonet " << host_.Linux("C:\\OUT") << " 1\n"
           << "address 1:234/56@fidonet\n"
           << "sysname \"kTal test host\"\nsysop \"Sam Sysop\"\nlocation \"Test\"\n"
           << "nodeinfo 115200,TCP,BINKP\n"
           << "log " << Under("binkd/binkd.log") << "\nloglevel 4\nconlog 0\n"
           << "inbound " << Under("binkd/in") << "\ninbound-nonsecure " << Under("binkd/in") << "\n"
           << "node 1:102/101@fidonet 127.0.0.1:" << port << " -\n"
           // The attach lists' DOS paths: the drive's directory, then slashes.
           << "ftrans \"C:\\\\FILES\\\\\" \"" << root << "/FILES/\"\n"
           << "ftrans \"\\\\\" \"/\"\n"
           << extra;
    std::ofstream server(Under("peer/binkd.cfg"));
    server << "domain fidonet " << Under("peer/out") << " 1\n"
           << "address 1:102/101@fidonet\n"
           << "sysname \"Techware BBS\"\nsysop \"Lee Green\"\nlocation \"Test\"\n"
           << "nodeinfo 115200,TCP,BINKP\n"
           << "log " << Under("peer/binkd.log") << "\nloglevel 4\nconlog 0\n"
           << "inbound " << Under("peer/in") << "\ninbound-nonsecure " << Under("peer/in") << "\n"
           << "node 1:234/56@fidonet - -\n";
  }

  test::BinkdSession Poll() {
    test::BinkdSession s = test::RunBinkdPoll(binkd_, Under("binkd/binkd.cfg"),
                                              Under("peer/binkd.cfg"), listener_, kSessionTimeoutMs);
    EXPECT_TRUE(s.client_ended) << test::FileText(Under("binkd/binkd.log"));
    EXPECT_TRUE(s.answer_ended) << test::FileText(Under("peer/binkd.log"));
    return s;
  }

  // A shipment to the peer, written the way E)xec of the manifest writes it.
  void Ship(char priority, std::vector<std::string> files) {
    ManifestData m;
    m.kind = ManifestKind::kShipment;
    m.addresses[0] = kPeer;
    for (size_t i = 0; i < files.size(); ++i) m.files[i].name = files[i];
    ASSERT_EQ(WriteOrders(host_.session, hold_, m, priority), 1);
  }

  std::vector<std::string> Received() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Under("peer/in"))) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  test::ManagerHost host_;
  HoldArea hold_{host_.settings};
  test::LoopbackListener listener_;
  std::string binkd_;
};

TEST_F(BinkdTest, DeliversTheFilesOfAnAttachListTheManifestWrote) {
  // As typed: one plain, one sent-then-deleted ("^"), in lower case.
  Ship('C', {"C:\\FILES\\NEWFILES.ZIP", "^c:\\files\\REPORT.TXT"});
  ASSERT_EQ(host_.List("C:\\OUT"), std::vector<std::string>{"00660065.CLO"});
  test::BinkdSession s = Poll();
  EXPECT_TRUE(s.called);
  EXPECT_EQ(Received(), (std::vector<std::string>{"NEWFILES.ZIP", "REPORT.TXT"}));
  EXPECT_EQ(test::FileText(Under("peer/in/NEWFILES.ZIP")), "PK\x03\x04 new files of the week");
  EXPECT_EQ(test::FileText(Under("peer/in/REPORT.TXT")), "Weekly report.\r\n");
  // binkd took the list and deleted the "^" file; the other one stays.
  EXPECT_EQ(host_.List("C:\\OUT"), std::vector<std::string>{});
  EXPECT_TRUE(host_.Exists("C:\\FILES\\NEWFILES.ZIP"));
  EXPECT_FALSE(host_.Exists("C:\\FILES\\REPORT.TXT"));
  EXPECT_NE(test::FileText(Under("peer/binkd.log")).find("done (from 1:234/56@fidonet, OK"),
            std::string::npos);
}

// binkd matches names exactly: paths typed in the wrong case reach it with
// the case the directories and files have on disk, and are delivered.
TEST_F(BinkdTest, DeliversFilesWhosePathsWereTypedInTheWrongCase) {
  host_.Write("C:\\FILES\\Week\\NewFiles.Zip", "mixed case on disk");
  host_.Write("C:\\FILES\\Week\\notes.txt", "lower case on disk");
  Ship('C', {"c:\\files\\WEEK\\NEWFILES.ZIP", "^C:\\Files\\week\\NOTES.TXT"});
  EXPECT_EQ(host_.Read("C:\\OUT\\00660065.CLO"), "c:\\FILES\\Week\\NewFiles.Zip\n^C:\\FILES\\Week\\notes.txt\n");
  test::BinkdSession s = Poll();
  EXPECT_TRUE(s.called);
  EXPECT_EQ(Received(), (std::vector<std::string>{"NewFiles.Zip", "notes.txt"}))
      << test::FileText(Under("binkd/binkd.log"));
  EXPECT_EQ(test::FileText(Under("peer/in/NewFiles.Zip")), "mixed case on disk");
  EXPECT_FALSE(host_.Exists("C:\\FILES\\Week\\notes.txt"));
}

TEST_F(BinkdTest, HoldMailWaitsUntilAPollMakesTheCall) {
  Ship('H', {"C:\\FILES\\NEWFILES.ZIP"});
  ASSERT_EQ(host_.List("C:\\OUT"), std::vector<std::string>{"00660065.HLO"});
  // A hold list alone makes no call.
  test::BinkdSession s = Poll();
  EXPECT_FALSE(s.called);
  EXPECT_EQ(Received(), std::vector<std::string>{});
  EXPECT_EQ(host_.List("C:\\OUT"), std::vector<std::string>{"00660065.HLO"});

  // kTal's crash POLL bundle makes binkd call the node; the held file goes
  // in that session.
  ASSERT_EQ(ScanShown(host_.t.con, hold_), kScanOk);
  ASSERT_EQ(MakePoll(host_.session, hold_, false, 1, kPeer.net, kPeer.node, 'C'), kPollMade);
  s = Poll();
  EXPECT_TRUE(s.called);
  EXPECT_EQ(Received(), std::vector<std::string>{"NEWFILES.ZIP"});
  EXPECT_EQ(host_.List("C:\\OUT"), std::vector<std::string>{});
}

TEST_F(BinkdTest, APollBundleAloneMakesTheCall) {
  ASSERT_EQ(MakePoll(host_.session, hold_, false, 1, kPeer.net, kPeer.node, 'C'), kPollMade);
  test::BinkdSession s = Poll();
  EXPECT_TRUE(s.called);
  const std::string log = test::FileText(Under("binkd/binkd.log"));
  EXPECT_NE(log.find("call to 1:102/101@fidonet"), std::string::npos) << log;
  EXPECT_NE(log.find("done (to 1:102/101@fidonet, OK"), std::string::npos) << log;
  // The empty bundle itself is not sent; binkd removes it after the session.
  EXPECT_EQ(Received(), std::vector<std::string>{});
  EXPECT_EQ(host_.List("C:\\OUT"), std::vector<std::string>{});
}

// A request list alone does not make binkd call; the POLL bundle that E)xec
// makes for a new request list does, and the list goes in that session.
TEST_F(BinkdTest, ARequestListGoesWithItsPoll) {
  ManifestData m;
  m.kind = ManifestKind::kRequests;
  m.addresses[0] = kPeer;
  m.files[0].name = "NODELIST.ZIP";
  m.files[1].name = "FILES";
  m.files[1].password = "secret";
  host_.settings.startup.naked_requests = true;
  ASSERT_EQ(WriteOrders(host_.session, hold_, m, 'C'), 1);
  ASSERT_EQ(host_.List("C:\\OUT"), std::vector<std::string>{"00660065.REQ"});
  EXPECT_FALSE(Poll().called);

  fs::remove(host_.Linux("C:\\OUT\\00660065.REQ"));
  host_.settings.startup.naked_requests = false;
  ASSERT_EQ(WriteOrders(host_.session, hold_, m, 'C'), 1);
  ASSERT_EQ(host_.List("C:\\OUT"), (std::vector<std::string>{"00660065.CUT", "00660065.REQ"}));
  EXPECT_TRUE(Poll().called);
  std::vector<std::string> got = Received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(test::FileText(Under("peer/in/" + got[0])), "NODELIST.ZIP\nFILES !secret\n");
  EXPECT_EQ(host_.List("C:\\OUT"), std::vector<std::string>{});
}

// After a failed call binkd leaves its own lower-case files beside the
// host's; the scan finds them through the case-insensitive path layer.
TEST_F(BinkdTest, BinkdsOwnFilesAfterAFailedCallAreScanned) {
  int refused_port;
  {
    test::LoopbackListener gone;  // a port that refuses once this is closed
    refused_port = gone.port();
  }
  WriteConfigs(refused_port, "try 1\nhold 10m\n");
  Ship('C', {"C:\\FILES\\NEWFILES.ZIP"});
  test::BinkdSession s = test::RunBinkdPoll(binkd_, Under("binkd/binkd.cfg"),
                                            Under("peer/binkd.cfg"), listener_, kSessionTimeoutMs);
  EXPECT_TRUE(s.client_ended);
  EXPECT_FALSE(s.called);
  std::vector<std::string> names = host_.List("C:\\OUT");
  ASSERT_NE(std::find(names.begin(), names.end(), "00660065.hld"), names.end())
      << test::FileText(Under("binkd/binkd.log"));
  ASSERT_EQ(ScanShown(host_.t.con, hold_), kScanOk);
  bool list = false, held = false;
  for (const MailItem& item : hold_.items()) {
    if (item.file_name == "00660065.CLO" && item.kind == kKindFileAttach) list = true;
    if (item.file_name == "00660065.hld" && item.kind == kKindOther) held = true;
  }
  EXPECT_TRUE(list);
  EXPECT_TRUE(held);
}

}  // namespace
}  // namespace ktal
