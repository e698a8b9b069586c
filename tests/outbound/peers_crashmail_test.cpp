// crashmail agrees with kTal about packets: packets its crashwrite makes show
// in the packet viewer, and a bundle kTal merged and recycled into the
// inbound directory tosses with every message of both parts. Skipped when
// crashmail is not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/nodelist_fixture.h"
#include "fixtures/packet_fixture.h"
#include "outbound/hold_area.h"
#include "outbound/hold_area_view.h"
#include "outbound/outbound_mgr.h"
#include "outbound/packet_reader.h"
#include "outbound/packet_viewer.h"
#include "support/manager_host.h"
#include "peers_support.h"

namespace ktal {
namespace {

using test::RowOf;

namespace fs = std::filesystem;

// Each external tool gets 20 seconds; a run that overstays reports exit code -1, so the exit-code
// checks fail instead of the test hanging.
constexpr int kToolTimeoutMs = 20000;
// kHome matches the AKA in the prefs file, and kPeer is the sender; the bundle names below are
// their net and node in hex (0x66 = 102, 0x65 = 101).
constexpr NetAddress kHome{1, 234, 56, 0};
constexpr NetAddress kPeer{1, 102, 101, 0};

// SetUp finds both tools, creates crashmail's directories under the host's temporary directory and
// writes a prefs file, which some tests then append to or rewrite.
class CrashmailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    crashmail_ = test::FindProgram("crashmail");
    crashwrite_ = test::FindProgram("crashwrite");
    if (crashmail_.empty() || crashwrite_.empty()) GTEST_SKIP() << "crashmail is not installed";
    for (const char* d : {"cm/out", "cm/tmp", "cm/netmail", "cm/bad", "cm/written"})
      fs::create_directories(Under(d));
    // INBOUND names the Linux directory behind C:\IN, so packets the tests write at C:\IN are what
    // TOSS reads; NETMAIL stores into cm/netmail, which Imported reads, and BAD into cm/bad.
    std::ofstream prefs(Under("cm/crashmail.prefs"));
    prefs << "SYSOP \"Sam Sysop\"\n"
          << "LOGFILE \"" << Under("cm/crashmail.log") << "\"\nLOGLEVEL 5\n"
          << "DUPEFILE \"" << Under("cm/dupes") << "\" 200\nDUPEMODE BAD\n"
          << "DEFAULTZONE 1\n"
          << "INBOUND \"" << host_.Linux("C:\\IN") << "\"\n"
          << "OUTBOUND \"" << Under("cm/out") << "\"\n"
          << "TEMPDIR \"" << Under("cm/tmp") << "\"\n"
          << "CREATEPKTDIR \"" << Under("cm/tmp") << "\"\n"
          << "PACKETDIR \"" << Under("cm/out") << "\"\n"
          << "STATSFILE \"" << Under("cm/stats") << "\"\n"
          << "AKA 1:234/56.0\nDOMAIN \"FidoNet\"\n"
          << "NETMAIL \"NETMAIL\" 1:234/56.0 MSG \"" << Under("cm/netmail") << "\"\n"
          << "AREA \"BAD\" 1:234/56.0 MSG \"" << Under("cm/bad") << "\"\n";
  }

  std::string Under(const std::string& rel) const { return host_.dir.path() + "/" + rel; }

  // A packet made by crashwrite; its bytes.
  std::string CrashWrite(const std::vector<std::string>& args, const std::string& text) {
    // The directory is emptied first, so the loop below can take the first file it finds as the
    // packet just written.
    const std::string dir = Under("cm/written");
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(Under("cm/text.txt")) << text;
    // DIR and TEXT come first, and the caller's keyword and value pairs are appended after them.
    std::vector<std::string> argv{crashwrite_, "DIR", dir, "TEXT", Under("cm/text.txt")};
    argv.insert(argv.end(), args.begin(), args.end());
    test::ProgramRun run = test::RunProgram(argv, kToolTimeoutMs);
    // EXPECT rather than ASSERT because the helper returns a value; the directory is still
    // searched after a bad exit code.
    EXPECT_EQ(run.exit_code, 0) << run.output;
    for (const auto& e : fs::directory_iterator(dir)) return test::FileText(e.path());
    ADD_FAILURE() << "crashwrite made no packet: " << run.output;
    return std::string();
  }

  // The subjects of the messages crashmail imported into NETMAIL (*.msg:
  // from-name 36, to-name 36, subject 72 bytes, ...), sorted.
  std::vector<std::string> Imported() const {
    std::vector<std::string> subjects;
    for (const auto& e : fs::directory_iterator(Under("cm/netmail"))) {
      std::string msg = test::FileText(e.path());
      // A *.msg file needs at least 36 + 36 + 72 = 144 bytes to hold a subject; shorter files are
      // skipped.
      if (msg.size() < 144) continue;
      // The subject sits at offset 72 and ends at its first NUL; for example, "Part two" followed
      // by NULs yields "Part two".
      std::string subject = msg.substr(72, 72);
      subjects.push_back(subject.substr(0, subject.find('\0')));
    }
    // Sorting makes the comparison independent of directory order.
    std::sort(subjects.begin(), subjects.end());
    return subjects;
  }

  // Builds a PacketItem for dos_path, queues the scripted keys and returns ViewPacket's result;
  // each screen the viewer shows is captured in host_.shots.
  int ViewText(const std::string& dos_path, const std::vector<std::string>& keys) {
    PacketItem item;
    item.path = dos_path;
    item.flavour = "....";
    item.name = fs::path(host_.Linux(dos_path)).filename();
    host_.Script(keys);
    return ViewPacket(host_.session, item);
  }

  // host_ is declared before hold_ and so is constructed first, which hold_ needs because it reads
  // host_.settings.
  test::ManagerHost host_;
  HoldArea hold_{host_.settings};
  std::string crashmail_, crashwrite_;
};

TEST_F(CrashmailTest, ANetmailWrittenByCrashwriteShowsInTheViewer) {
  const std::string long_line(30, 'x');
  std::string pkt = CrashWrite({"FROMNAME", "Lee Green", "FROMADDR", "1:102/101", "TONAME",
                                "Sam Sysop", "TOADDR", "1:234/56", "SUBJECT", "Your new node number"},
                               "Hi Sam,\n\n" + long_line + " " + long_line + " " + long_line +
                                   " wrapped\nBye.\n");
  ASSERT_FALSE(pkt.empty());
  host_.Write("C:\\IN\\WRITTEN.PKT", pkt);
  EXPECT_EQ(ViewText("C:\\IN\\WRITTEN.PKT", {"T", "\r", "\r"}), 0);
  // The three scripted keys yield two captured screens; the checks use the first.
  ASSERT_EQ(host_.shots.size(), 2u);
  const std::string& s = host_.shots[0];
  EXPECT_EQ(RowOf(s, 4).substr(0, 62),
            "     102/101   Lee Green       ->   234/56    Sam Sysop       ");
  EXPECT_EQ(RowOf(s, 5), "    Subj: Your new node number");
  EXPECT_EQ(RowOf(s, 6), "    ~INTL 1:234/56 1:102/101");
  // Only the first 23 characters, up to the sender's address, are compared; the rest of the line
  // is not checked.
  EXPECT_EQ(RowOf(s, 7).substr(0, 23), "    ~MSGID: 1:102/101.0");
  EXPECT_EQ(RowOf(s, 8), "    Hi Sam,");
  EXPECT_EQ(RowOf(s, 9), "");
  // The third word reached the end of the line and moved whole.
  EXPECT_EQ(RowOf(s, 10), "    " + long_line + " " + long_line);
  EXPECT_EQ(RowOf(s, 11), "    " + long_line + " wrapped");
  EXPECT_EQ(RowOf(s, 12), "    Bye.");
  // Row 24 is the status line shown at the end of the message.
  EXPECT_EQ(RowOf(s, 24), "[ExpPkt]  End of current message text  {Cr}");
}

TEST_F(CrashmailTest, AnEchomailWrittenByCrashwriteShowsItsAreaAndOrigin) {
  // No TONAME is given for this echomail; only the area, subject, body and origin are checked.
  std::string pkt = CrashWrite({"FROMNAME", "Lee Green", "FROMADDR", "1:102/101", "TOADDR",
                                "1:234/56", "SUBJECT", "Hello all", "AREA", "SAMPLE.ECHO",
                                "ORIGIN", "Techware BBS"},
                               "Hello, echo.\n");
  host_.Write("C:\\IN\\ECHO.PKT", pkt);
  EXPECT_EQ(ViewText("C:\\IN\\ECHO.PKT", {"T", "\r", "\r"}), 0);
  ASSERT_EQ(host_.shots.size(), 2u);
  const std::string& s = host_.shots[0];
  EXPECT_EQ(RowOf(s, 5), "    Subj: Hello all");
  EXPECT_EQ(RowOf(s, 6), "    AREA:SAMPLE.ECHO");
  EXPECT_NE(s.find("    Hello, echo."), std::string::npos);
  // Only the origin text up to the opening parenthesis and the sender's address is matched.
  EXPECT_NE(s.find("     * Origin: Techware BBS (1:102/101"), std::string::npos);
}

TEST_F(CrashmailTest, AMergedAndRecycledBundleTossesEveryMessageOfBothParts) {
  // Part one: kTal's own writer, two netmails; part two: crashwrite's.
  const std::string intl = "\x01INTL 1:234/56 1:102/101\r";
  std::vector<PackedMessage> first = {
      fixtures::MakeMessage(kPeer, kHome, "Lee Green", "Sam Sysop", "Part one, first",
                            "14 Mar 26  09:30:00", intl + "\x01MSGID: 1:102/101 6a1b0001\rOne.\r"),
      fixtures::MakeMessage(kPeer, kHome, "Lee Green", "Sam Sysop", "Part one, second",
                            "14 Mar 26  09:31:00", intl + "\x01MSGID: 1:102/101 6a1b0002\rTwo.\r"),
  };
  // The hold bundle holds two messages from kPeer to kHome in kTal's own packet format.
  host_.Write("C:\\OUT\\00660065.HUT",
              fixtures::PacketBytes(fixtures::MakePacketHeader(kPeer, kHome, 2026, 3, 14, 9, 32, 0),
                                    first));
  host_.Write("C:\\OUT\\00660065.CUT",
              CrashWrite({"FROMNAME", "Lee Green", "FROMADDR", "1:102/101", "TONAME", "Sam Sysop",
                          "TOADDR", "1:234/56", "SUBJECT", "Part two"},
                         "Three.\n"));

  // Merge the hold bundle into the crash bundle, as C)rash on it would.
  hold_.Reset();
  // Merge keeps its first path and removes its second, as the listing that follows shows: only the
  // .CUT file remains.
  ASSERT_EQ(hold_.Merge("C:\\OUT\\00660065.CUT", "C:\\OUT\\00660065.HUT", kKindBundle).code,
            kMergeOk);
  ASSERT_EQ(host_.List("C:\\OUT"), std::vector<std::string>{"00660065.CUT"});
  const std::string merged = host_.Read("C:\\OUT\\00660065.CUT");
  // The reader skips the packet header; it must find 2 + 1 = 3 messages and report no damage.
  PacketReader reader(std::string_view(merged).substr(kPacketHeaderLength));
  PackedMessage m;
  int count = 0;
  while (reader.Next(&m)) ++count;
  EXPECT_EQ(count, 3);
  EXPECT_FALSE(reader.damaged());

  // Recycle it into the inbound directory with the Outbound Manager's %.
  std::string error;
  // The nodelist fixture at C:\NL is written before the Outbound Manager runs; if it fails, the
  // test stops.
  ASSERT_TRUE(WriteNodelistFixture(host_.Linux("C:\\NL"), &error)) << error;
  host_.Script({"%", "1\r", "c", " ", "q"});
  RunOutboundManager(host_.session, hold_);
  ASSERT_EQ(host_.List("C:\\IN"), std::vector<std::string>{"00000000.pkt"});
  // The recycled file in the inbound directory must be byte-for-byte the merged bundle.
  EXPECT_EQ(host_.Read("C:\\IN\\00000000.pkt"), merged);

  test::ProgramRun toss = test::RunProgram(
      {crashmail_, "SETTINGS", Under("cm/crashmail.prefs"), "TOSS", "NOSECURITY"}, kToolTimeoutMs);
  EXPECT_EQ(toss.exit_code, 0) << toss.output;
  // Subjects from both parts must arrive; on failure the tosser's output and log are printed.
  EXPECT_EQ(Imported(), (std::vector<std::string>{"Part one, first", "Part one, second", "Part two"}))
      << toss.output << test::FileText(Under("cm/crashmail.log"));
  // An empty BAD area means the toss rejected none of the messages.
  EXPECT_TRUE(fs::is_empty(Under("cm/bad")));
}

// The real python-ftn sample has 18 bytes of padding after its terminator;
// a bundle merged into it must still toss with every message of both parts.
TEST_F(CrashmailTest, AMergeIntoARealPaddedPacketTossesEveryMessage) {
  std::ifstream in(std::string(KTAL_TEST_DATA) + "/packets/python-ftn-sample.pkt", std::ios::binary);
  const std::string padded(std::istreambuf_iterator<char>(in), {});
  // The size check ensures this is the 257-byte sample the test relies on.
  ASSERT_EQ(padded.size(), 257u);
  // Its netmail is for 99:99/99: this crashmail answers to that address.
  std::ofstream prefs(Under("cm/crashmail.prefs"), std::ios::app);
  // With this AKA, crashmail accepts netmail addressed to 99:99/99, the destination of both
  // messages.
  prefs << "AKA 99:99/99.0\n";
  prefs.close();
  host_.Write("C:\\OUT\\00630063.HUT", padded);
  host_.Write("C:\\OUT\\00630063.CUT",
              CrashWrite({"FROMNAME", "Lee Green", "FROMADDR", "1:102/101", "TONAME", "Lars",
                          "TOADDR", "99:99/99", "SUBJECT", "Merged after the padding"},
                         "Appended.\n"));
  // Here the .HUT file is first and so is kept; 0x63 = 99 matches the 99/99 destination.
  HoldOutcome merged = hold_.Merge("C:\\OUT\\00630063.HUT", "C:\\OUT\\00630063.CUT", kKindBundle);
  ASSERT_EQ(merged.code, kMergeOk) << merged.message;
  ASSERT_EQ(host_.List("C:\\OUT"), std::vector<std::string>{"00630063.HUT"});
  // A copy of the merged bundle is placed in the inbound directory under a .pkt name for the toss.
  host_.Write("C:\\IN\\0000abcd.pkt", host_.Read("C:\\OUT\\00630063.HUT"));

  test::ProgramRun toss = test::RunProgram(
      {crashmail_, "SETTINGS", Under("cm/crashmail.prefs"), "TOSS", "NOSECURITY"}, kToolTimeoutMs);
  EXPECT_EQ(toss.exit_code, 0) << toss.output;
  // The subjects are expected in sorted order, and "Merged…" sorts before "This…".
  EXPECT_EQ(Imported(), (std::vector<std::string>{"Merged after the padding", "This is a sample message."}))
      << toss.output << test::FileText(Under("cm/crashmail.log"));
}

// crashmail packs routed mail into ARCmail bundles in the host's outbound
// and lists each one by its Linux path in the node's attach list. With drive
// C: mapped to the host's directory those paths name the bundles: none shows
// as missing and the byte total holds their sizes.
TEST_F(CrashmailTest, TheListsCrashmailWritesNameFilesThatArePresent) {
  // The PACKER line below runs /usr/bin/zip, so the test is skipped without it.
  if (test::FindProgram("zip").empty()) GTEST_SKIP() << "zip is not installed";
  const std::string outbound = host_.Linux("C:\\OUT");
  fs::create_directories(outbound);
  std::ofstream prefs(Under("cm/crashmail.prefs"), std::ios::app);
  // All zone 1 mail is routed through 1:102/101, which is packed with ZIP.
  prefs << "PACKER \"ZIP\" \"/usr/bin/zip -j %a %f\" \"/usr/bin/unzip -j %a\" \"PK\"\n"
        << "NODE 1:102/101.0 \"ZIP\" \"\" PACKNETMAIL\n"
        << "ROUTE \"1:*/*.*\" \"1:102/101.0\" 1:234/56.0\n";
  prefs.close();
  // The prefs name their outbound once: point it at the host's.
  std::string text = test::FileText(Under("cm/crashmail.prefs"));
  // Replaces the text between the opening quote after each key and the next quote; both keys are
  // present because SetUp wrote them.
  for (const char* key : {"OUTBOUND \"", "PACKETDIR \""}) {
    const size_t at = text.find(key) + std::string(key).size();
    text.replace(at, text.find('"', at) - at, outbound);
  }
  std::ofstream(Under("cm/crashmail.prefs"), std::ios::trunc) << text;
  for (const char* subject : {"In transit", "Also in transit"}) {
    // Subjects starting with 'I' go into 0000aaa1.pkt and the other into 0000aaa2.pkt; both are
    // addressed to 1:105/7, which is not this system.
    host_.Write(std::string("C:\\IN\\") + (subject[0] == 'I' ? "0000aaa1.pkt" : "0000aaa2.pkt"),
                CrashWrite({"FROMNAME", "Lee Green", "FROMADDR", "1:102/102", "TONAME", "Joe",
                            "TOADDR", "1:105/7", "SUBJECT", subject},
                           "Passing through.\n"));
  }
  test::ProgramRun toss = test::RunProgram(
      {crashmail_, "SETTINGS", Under("cm/crashmail.prefs"), "TOSS", "NOSECURITY"}, kToolTimeoutMs);
  ASSERT_EQ(toss.exit_code, 0) << toss.output;

  // What crashmail wrote: an attach list of Linux paths, and the bundles.
  int64_t bundle_bytes = 0;
  int listed = 0;
  for (const auto& e : fs::directory_iterator(outbound)) {
    const std::string name = e.path().filename();
    // Only attach lists (.flo files) are read.
    if (name.size() < 4 || name.substr(name.size() - 4) != ".flo") continue;
    std::istringstream lines(test::FileText(e.path()));
    for (std::string line; std::getline(lines, line);) {
      // Each line must be '^' followed by an absolute path; substr(1) drops the '^', and file_size
      // throws if that file is absent.
      ASSERT_EQ(line.substr(0, 2), "^/") << line;
      bundle_bytes += static_cast<int64_t>(fs::file_size(line.substr(1)));
      ++listed;
    }
  }
  // At least one bundle must be listed, or there is nothing to compare.
  ASSERT_GT(listed, 0) << toss.output;

  ASSERT_EQ(hold_.Scan().code, kScanOk);
  int attached = 0;
  // Items are numbered from 1 to count().
  for (int i = 1; i <= hold_.count(); ++i) {
    if (hold_.Item(i).kind != kKindAttachedFile) continue;
    ++attached;
    EXPECT_FALSE(hold_.Item(i).missing) << hold_.Item(i).text;
  }
  EXPECT_EQ(attached, listed);
  // The hold area's byte total must equal the summed sizes of the listed bundles.
  EXPECT_EQ(hold_.byte_total(), bundle_bytes);
}

}  // namespace
}  // namespace ktal
