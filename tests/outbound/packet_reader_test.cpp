// Reading packed messages: real packets of other tossers, packets the fixture
// writes, and damaged ones.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fixtures/packet_fixture.h"
#include "outbound/packet_reader.h"

namespace ktal {
namespace {

// Reads the file as raw bytes; a file that can't be opened gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string RealPacket(const char* name) {
  return ReadFile(std::string(KTAL_TEST_DATA) + "/packets/" + name);
}

// Hands PacketReader only the bytes after the packet header and collects every message its Next
// yields. A packet shorter than the header gets an empty view instead, which keeps substr from
// throwing. The reader's damaged flag is copied out when a pointer is given.
std::vector<PackedMessage> ReadAll(std::string_view packet, bool* damaged = nullptr) {
  std::vector<PackedMessage> out;
  PacketReader reader(packet.size() >= kPacketHeaderLength ? packet.substr(kPacketHeaderLength)
                                                           : std::string_view());
  PackedMessage m;
  while (reader.Next(&m)) out.push_back(m);
  if (damaged) *damaged = reader.damaged();
  EXPECT_FALSE(reader.Next(&m)) << "the reader stays at the end";
  return out;
}

TEST(PacketReader, ReadsTheTwoAreafixRepliesOfARealHptPacket) {
  std::string pkt = RealPacket("hpt-2011-netmail-139c0669.cut.pkt");
  ASSERT_EQ(pkt.size(), 629u);
  // Starts true so that the check below shows the reader cleared it.
  bool damaged = true;
  auto msgs = ReadAll(pkt, &damaged);
  EXPECT_FALSE(damaged);
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[0].orig_net, 5020);
  EXPECT_EQ(msgs[0].orig_node, 9696);
  EXPECT_EQ(msgs[0].dest_net, 5020);
  EXPECT_EQ(msgs[0].dest_node, 1641);
  EXPECT_EQ(msgs[0].date, "07 Aug 11  19:03:56");
  EXPECT_EQ(msgs[0].to, "areafix");
  EXPECT_EQ(msgs[0].from, "Alexander N. Skovpen");
  EXPECT_EQ(msgs[0].subject, "96961641");
  // The message text begins with the INTL kludge line; 0x01 is the ^A that starts each kludge.
  EXPECT_EQ(msgs[0].text.substr(0, 10), "\x01INTL 2:50");
  EXPECT_EQ(msgs[1].date, "09 Aug 11  16:45:24");
  EXPECT_NE(msgs[1].text.find("-ru.bbsnews.talk\r"), std::string::npos);
}

TEST(PacketReader, ReadsTheEchomailOfCrashWriteAndThePythonSample) {
  auto echo = ReadAll(RealPacket("crashwrite-2013-echomail-15bba400.pkt"));
  ASSERT_EQ(echo.size(), 1u);
  EXPECT_EQ(echo[0].to, "Test Sysop");
  EXPECT_EQ(echo[0].from, "Test User");
  EXPECT_EQ(echo[0].subject, "Dupe check");
  EXPECT_EQ(echo[0].text.substr(0, 14), "AREA:testarea\r");

  // python-ftn pads its packet with zero bytes after the terminating word;
  // the terminator ends the packet, so the padding is no message.
  bool damaged = true;
  auto sample = ReadAll(RealPacket("python-ftn-sample.pkt"), &damaged);
  EXPECT_FALSE(damaged);
  ASSERT_EQ(sample.size(), 1u);
  EXPECT_EQ(sample[0].from, "Lars");
  EXPECT_EQ(sample[0].to, "Someone Else");
  EXPECT_EQ(sample[0].orig_net, 322);
  EXPECT_EQ(sample[0].orig_node, 761);
}

TEST(PacketReader, APollBundleHoldsNoMessages) {
  // A header followed only by the two zero bytes that end the message list: no messages, and no
  // damage either.
  std::string poll(kPacketHeaderLength + 2, '\0');
  bool damaged = true;
  EXPECT_TRUE(ReadAll(poll, &damaged).empty());
  EXPECT_FALSE(damaged);
}

TEST(PacketReader, TextFieldsAreCutToTheirSizeAndTheNextMessageIsStillFound) {
  PackedMessage first;
  first.date = std::string(25, 'd');
  first.to = std::string(40, 't');
  first.from = std::string(36, 'f');
  first.subject = std::string(100, 's');
  first.text = "one";
  // The encoder cuts fields; write the long fields by hand.
  std::string bytes = EncodePackedMessage(PackedMessage{});
  bytes.resize(kPackedFixedSize);
  // Every packed message opens with type 2, as the five-byte tail in the short-message test below
  // does too.
  bytes[0] = 2;
  // Each field goes in at full length with its NUL, longer than the reader keeps.
  for (const std::string* field : {&first.date, &first.to, &first.from, &first.subject, &first.text})
    bytes += *field + '\0';
  PackedMessage second;
  second.subject = "second";
  std::string pkt = std::string(kPacketHeaderLength, '\0') + bytes + EncodePackedMessage(second) +
                    std::string(2, '\0');
  auto msgs = ReadAll(pkt);
  ASSERT_EQ(msgs.size(), 2u);
  // Date, to, from and subject come back cut to 19, 35, 35 and 71 characters. The second message
  // is still found, so the reader must skip the rest of each overlong field up to its NUL.
  EXPECT_EQ(msgs[0].date, std::string(19, 'd'));
  EXPECT_EQ(msgs[0].to, std::string(35, 't'));
  EXPECT_EQ(msgs[0].from, std::string(35, 'f'));
  EXPECT_EQ(msgs[0].subject, std::string(71, 's'));
  EXPECT_EQ(msgs[0].text, "one");
  EXPECT_EQ(msgs[1].subject, "second");
}

TEST(PacketReader, FixtureMessagesRoundTrip) {
  std::string pkt = fixtures::SamplePacketBytes();
  auto msgs = ReadAll(pkt);
  auto want = fixtures::SampleMessages();
  ASSERT_EQ(msgs.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(msgs[i].from, want[i].from);
    EXPECT_EQ(msgs[i].subject, want[i].subject);
    EXPECT_EQ(msgs[i].text, want[i].text);
    EXPECT_EQ(msgs[i].orig_net, want[i].orig_net);
    EXPECT_EQ(msgs[i].dest_node, want[i].dest_node);
  }
}

// Every cut of a real packet gives exactly the messages that lie wholly
// before the cut, and reports the damage.
TEST(PacketReader, ATruncatedPacketGivesTheMessagesBeforeTheCut) {
  std::string pkt = RealPacket("hpt-2011-netmail-139c0669.cut.pkt");
  // RNtrack first appears on message 1's closing Via line, so the NUL after it ends that message.
  const size_t first_end = pkt.find('\0', pkt.find("RNtrack")) + 1;  // end of message 1
  // The last two bytes are the zero word that ends the list.
  const size_t second_end = pkt.size() - 2;
  // Every cut is shorter than the file, so the end word is never complete and every cut must
  // report damage.
  for (size_t cut = kPacketHeaderLength; cut < pkt.size(); ++cut) {
    bool damaged = false;
    auto msgs = ReadAll(std::string_view(pkt).substr(0, cut), &damaged);
    size_t want = cut >= second_end ? 2 : cut >= first_end ? 1 : 0;
    EXPECT_EQ(msgs.size(), want) << "cut at " << cut;
    EXPECT_TRUE(damaged) << "cut at " << cut;
  }
}

TEST(PacketReader, FewerThanFourteenBytesForAMessageEndTheListing) {
  // One whole message comes first, then five bytes opening a type 2 message. That is too few for
  // its fixed part, so reading stops there with damage.
  std::string pkt = std::string(kPacketHeaderLength, '\0') + EncodePackedMessage(PackedMessage{}) +
                    std::string("\x02\x00\x01\x02\x03", 5);
  bool damaged = false;
  EXPECT_EQ(ReadAll(pkt, &damaged).size(), 1u);
  EXPECT_TRUE(damaged);
}

TEST(PacketReader, HeaderFieldsRoundTripByteForByte) {
  PacketHeader h = fixtures::MakePacketHeader({2, 5020, 9696, 0}, {2, 5020, 1641, 0}, 2011, 8, 9,
                                              16, 45, 33);
  PacketHeaderBytes b = EncodePacketHeader(h);
  // Numbers are stored low byte first: 9696 is 0x25E0, so byte 0 holds E0 and byte 1 holds 25.
  EXPECT_EQ(b[0], 0xE0);  // 9696 = 25E0h
  EXPECT_EQ(b[1], 0x25);
  EXPECT_EQ(b[4], 0xDB);  // 2011 = 07DBh
  EXPECT_EQ(b[6], 7);     // August counts from 0
  EXPECT_EQ(b[18], 2);
  EXPECT_EQ(b[24], 0xFE);
  PacketHeader back = DecodePacketHeader(b);
  EXPECT_EQ(back.orig_node, 9696);
  EXPECT_EQ(back.dest_node, 1641);
  EXPECT_EQ(back.month, 7);
  EXPECT_EQ(back.orig_zone, 2);
  EXPECT_EQ(EncodePacketHeader(back), b);
}

TEST(PacketReader, NegativeNumbersAreSigned) {
  PackedMessage m;
  // The stored numbers are read back as signed, so -1 and -2 come back negative rather than as
  // large positive values.
  m.orig_net = -1;
  m.dest_node = -2;
  std::string pkt = std::string(kPacketHeaderLength, '\0') + EncodePackedMessage(m) +
                    std::string(2, '\0');
  auto msgs = ReadAll(pkt);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].orig_net, -1);
  EXPECT_EQ(msgs[0].dest_node, -2);
}

}  // namespace
}  // namespace ktal
