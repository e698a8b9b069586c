// The packet viewer as the operator sees it: header and text mode, word wrap,
// paging, damaged packets, and real packets written by other tossers.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fixtures/packet_fixture.h"
#include "outbound/hold_area.h"
#include "outbound/hold_area_view.h"
#include "outbound/packet_viewer.h"
#include "support/manager_host.h"

namespace ktal {
namespace {

using test::RowOf;

using fixtures::MakeMessage;
using fixtures::MakePacketHeader;
using fixtures::PacketBytes;

constexpr NetAddress kFrom{1, 234, 56, 0};
constexpr NetAddress kTo{1, 102, 101, 0};

std::string RealPacket(const char* name) {
  std::ifstream in(std::string(KTAL_TEST_DATA) + "/packets/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Packet(const std::vector<PackedMessage>& messages) {
  return PacketBytes(MakePacketHeader(kFrom, kTo, 2026, 3, 14, 19, 31, 2), messages);
}

// Notes differ only by the subject "Note n", which the tests read to tell pages apart; the default
// text is one line ended by a carriage return.
PackedMessage Note(int n, std::string text = "Hello.\r") {
  return MakeMessage(kFrom, kTo, "Sam Sysop", "Lee Green", "Note " + std::to_string(n),
                     "14 Mar 26  19:30:45", text);
}

class PacketViewerTest : public ::testing::Test {
 protected:
  // Writes the packet as C:\OUT\00660065.CUT and views it.
  int View(const std::string& bytes, const std::vector<std::string>& keys) {
    // Writes the bytes under the name the item gives, then scripts the keys before the viewer
    // starts reading them; the result is ViewPacket's return value.
    host_.Write("C:\\OUT\\00660065.CUT", bytes);
    PacketItem item;
    item.path = "C:\\OUT\\00660065.CUT";
    // The flavour, name, net and node appear as they stand in the heading row, as in "Contents of
    // Crsh Packet (00660065.CUT) to 102/101".
    item.flavour = "Crsh";
    item.name = "00660065.CUT";
    item.net = 102;
    item.node = 101;
    item.size = static_cast<long>(bytes.size());
    host_.Script(keys);
    return ViewPacket(host_.session, item);
  }
  const std::vector<std::string>& shots() const { return host_.shots; }

  test::ManagerHost host_;
};

TEST_F(PacketViewerTest, APollBundleShowsTheHeadingAndAtOnceTheEnd) {
  // With no messages the end prompt follows the heading at once. Its Enter is the only later step,
  // so exactly one screen is captured.
  EXPECT_EQ(View(Packet({}), {"H", "\r"}), 0);
  ASSERT_EQ(shots().size(), 1u);
  EXPECT_EQ(RowOf(shots()[0], 3), "    Contents of Crsh Packet (00660065.CUT) to 102/101 (60 bytes)");
  EXPECT_EQ(RowOf(shots()[0], 4), "");
  EXPECT_EQ(RowOf(shots()[0], 24), "[ExpPkt]  No more messages in packet  {Cr}");
}

TEST_F(PacketViewerTest, TheHeadingIsInTheHeadingColourAcrossTheRow) {
  View(Packet({}), {"H", "\r"});
  const auto& s = host_.Shown();
  // Column 5 carries the heading text; column 80 lies past it, so its background shows how far the
  // colour reaches.
  EXPECT_EQ(s.Foreground(3, 5), 14);
  EXPECT_EQ(s.Background(3, 5), 1);
  EXPECT_EQ(s.Background(3, 80), 1);  // the row was cleared in that colour
}

TEST_F(PacketViewerTest, TheQuestionTakesHTEscapeAndEnter) {
  // Escape and Enter both decline the question: ViewPacket returns 1 and no heading reaches row 3.
  for (const char* key : {"\x1b", "\r"}) {
    test::ManagerHost host;
    host.Write("C:\\OUT\\X.PKT", Packet({Note(1)}));
    host.t.term.Type(key);
    PacketItem item;
    item.path = "C:\\OUT\\X.PKT";
    EXPECT_EQ(ViewPacket(host.session, item), 1) << "key " << int(key[0]);
    EXPECT_EQ(host.Shown().Row(3), "");
    EXPECT_TRUE(host.t.term.output().find("Expand (H)eaders_only or (T)ext ") != std::string::npos);
  }
}

TEST_F(PacketViewerTest, AFileThatCannotBeOpenedIsReported) {
  PacketItem item;
  item.path = "C:\\OUT\\NOTTHERE.PKT";
  // The space answers the error prompt; a file that can't be opened makes ViewPacket return 1.
  host_.Script({" "});
  EXPECT_EQ(ViewPacket(host_.session, item), 1);
  EXPECT_NE(host_.t.term.output().find("[ExpPkt]  Can't open \"C:\\OUT\\NOTTHERE.PKT\"  {Cr}"),
            std::string::npos);
}

TEST_F(PacketViewerTest, HeaderModeShowsARealHptPacket) {
  std::string pkt = RealPacket("hpt-2011-netmail-139c0669.cut.pkt");
  EXPECT_EQ(View(pkt, {"h", "\r"}), 0);
  ASSERT_EQ(shots().size(), 1u);
  const std::string& s = shots()[0];
  EXPECT_EQ(RowOf(s, 3), "    Contents of Crsh Packet (00660065.CUT) to 102/101 (629 bytes)");
  // Each message takes two rows. The first is the address line, where the sender name is cut to 15
  // characters and the date to minutes; the second is the subject line.
  EXPECT_EQ(RowOf(s, 4),
            "    5020/9696  Alexander N. Sk ->  5020/1641  areafix         07 Aug 11  19:03");
  EXPECT_EQ(RowOf(s, 5), "    Subj: 96961641");
  EXPECT_EQ(RowOf(s, 6),
            "    5020/9696  Alexander N. Sk ->  5020/1641  areafix         09 Aug 11  16:45");
  EXPECT_EQ(RowOf(s, 7), "    Subj: 96961641");
  EXPECT_EQ(RowOf(s, 8), "");
}

// The first message of each real packet in text mode: kludge lines start
// with ~ (^A), lines end at carriage returns, nothing is run together.
TEST_F(PacketViewerTest, TextModeShowsTheRealPacketsLineByLine) {
  struct Case {
    const char* file;
    std::vector<std::string> rows;  // rows 4 to 4 + n
  } cases[] = {
      {"hpt-2011-netmail-139c0669.cut.pkt",
       {"    5020/9696  Alexander N. Sk ->  5020/1641  areafix         07 Aug 11  19:03",
        "    Subj: 96961641", "    ~INTL 2:5020/1641 2:5020/9696", "    ~MSGID: 2:5020/9696 4e3ea95c",
        "    ~PID: hpt/lnx 1.9.0-cur 06-01-11", "    -mo.echo", "", "    --- hpt/lnx 1.9.0-cur 06-01-11 areafix",
        "    ~Via 2:5020/9696 @20110807.150410.UTC RNtrack 1.32/LNX", ""}},
      {"python-ftn-sample.pkt",
       {"     322/761   Lars            ->    99/99    Someone Else    25 Feb 11  21:57",
        "    Subj: This is a sample message.", "    ~INTL 99:99/99 1:322/761", "    ~PID: fidonet.makemsg",
        "    ~MSGID: 1:322/761 ea6ec1dd", "    This is a sample message.", ""}},
  };
  for (const Case& c : cases) {
    test::ManagerHost host;
    host.Write("C:\\IN\\REAL.PKT", RealPacket(c.file));
    PacketItem item;
    item.path = "C:\\IN\\REAL.PKT";
    // At the end-of-text prompt of the first message, Escape skips the rest. So two screens are
    // captured: the first message, then the final prompt.
    host.Script({"T", "\x1b", "\r"});
    EXPECT_EQ(ViewPacket(host.session, item), 0);
    ASSERT_EQ(host.shots.size(), 2u) << c.file;
    for (size_t i = 0; i < c.rows.size(); ++i)
      EXPECT_EQ(RowOf(host.shots[0], 4 + static_cast<int>(i)), c.rows[i]) << c.file << " row " << 4 + i;
  }
}

TEST_F(PacketViewerTest, HeaderModePagesEightMessagesAtATime) {
  std::vector<PackedMessage> msgs;
  for (int i = 1; i <= 9; ++i) msgs.push_back(Note(i));
  // At two rows a message, rows 4 to 19 hold eight messages. The ninth goes on a second page,
  // reached by Enter at the CR=More prompt.
  EXPECT_EQ(View(Packet(msgs), {"H", "\r", "\r"}), 0);
  ASSERT_EQ(shots().size(), 2u);
  EXPECT_EQ(RowOf(shots()[0], 5), "    Subj: Note 1");
  EXPECT_EQ(RowOf(shots()[0], 19), "    Subj: Note 8");
  // In header mode the prompt has one space between CR=More and ESC=Quit; text mode uses two.
  EXPECT_EQ(RowOf(shots()[0], 24), "[ExpPkt]  CR=More ESC=Quit");
  EXPECT_EQ(RowOf(shots()[1], 5), "    Subj: Note 9");
  EXPECT_EQ(RowOf(shots()[1], 6), "");
  EXPECT_EQ(RowOf(shots()[1], 19), "");
  EXPECT_EQ(RowOf(shots()[1], 24), "[ExpPkt]  No more messages in packet  {Cr}");
}

TEST_F(PacketViewerTest, EscapeAtTheHeaderPagePromptEndsTheViewer) {
  std::vector<PackedMessage> msgs;
  for (int i = 1; i <= 20; ++i) msgs.push_back(Note(i));
  // Other keys are not taken at that prompt.
  EXPECT_EQ(View(Packet(msgs), {"H", "x\x1b", "\r"}), 0);
  ASSERT_EQ(shots().size(), 2u);
  EXPECT_EQ(RowOf(shots()[1], 19), "    Subj: Note 8");
  EXPECT_EQ(RowOf(shots()[1], 24), "[ExpPkt]  No more messages in packet  {Cr}");
}

TEST_F(PacketViewerTest, TextModeShowsEachMessageOnAPageOfItsOwn) {
  std::string pkt = RealPacket("crashwrite-2013-echomail-15bba400.pkt");
  // The packet holds one message that fits on one page, so the only screens are its text and the
  // final prompt.
  EXPECT_EQ(View(pkt, {"T", "\r", "\r"}), 0);
  ASSERT_EQ(shots().size(), 2u);
  const std::string& s = shots()[0];

  EXPECT_EQ(RowOf(s, 4),
            "      99/99    Test User       ->    99/1     Test Sysop      08 Feb 13  21:59");
  EXPECT_EQ(RowOf(s, 5), "    Subj: Dupe check");
  // Lines end in carriage returns, kludge lines start with ^A (shown as ~).
  EXPECT_EQ(RowOf(s, 6), "    AREA:testarea");
  EXPECT_EQ(RowOf(s, 7), "    ~MSGID: 99:99/99.0 15bba400");
  EXPECT_EQ(RowOf(s, 8), "    This is for checking dupe handling");
  EXPECT_EQ(RowOf(s, 9), "    --- CrashWrite II/Linux 1.1");
  EXPECT_EQ(RowOf(s, 10), "     * Origin: Another user of CrashMail II (99:99/99.0)");
  EXPECT_EQ(RowOf(s, 11), "");
  EXPECT_EQ(RowOf(s, 24), "[ExpPkt]  End of current message text  {Cr}");
  EXPECT_EQ(RowOf(shots()[1], 24), "[ExpPkt]  No more messages in packet  {Cr}");
}

TEST_F(PacketViewerTest, TextModeWrapsAndPagesALongText) {
  std::string text;
  // Twenty lines ended by CR LF, then 70 equal signs and " overflow" with no line end.
  for (int i = 1; i <= 20; ++i) text += "Line " + std::to_string(i) + "\r\n";
  text += std::string(70, '=') + " overflow";
  // Note 1 needs two pages and note 2 one, so the four prompts are CR=More, end of text, end of
  // text and no more messages.
  EXPECT_EQ(View(Packet({Note(1, text), Note(2)}), {"T", "\r", "\r", "\r", "\r"}), 0);
  ASSERT_EQ(shots().size(), 4u);
  // Page 1: rows 6 to 19 hold lines 1 to 14.
  EXPECT_EQ(RowOf(shots()[0], 6), "    Line 1");
  EXPECT_EQ(RowOf(shots()[0], 19), "    Line 14");
  EXPECT_EQ(RowOf(shots()[0], 24), "[ExpPkt]  CR=More  ESC=Quit");
  // Page 2: the header stays, the text goes on at row 6.
  EXPECT_EQ(RowOf(shots()[1], 5), "    Subj: Note 1");
  EXPECT_EQ(RowOf(shots()[1], 6), "    Line 15");
  EXPECT_EQ(RowOf(shots()[1], 11), "    Line 20");
  // "=" ends a word, so " overflow" is a word of its own that moves whole.
  EXPECT_EQ(RowOf(shots()[1], 12), "    " + std::string(70, '='));
  EXPECT_EQ(RowOf(shots()[1], 13), "    overflow");
  EXPECT_EQ(RowOf(shots()[1], 14), "");
  EXPECT_EQ(RowOf(shots()[1], 24), "[ExpPkt]  End of current message text  {Cr}");
  // The next message starts on a cleared page.
  EXPECT_EQ(RowOf(shots()[2], 5), "    Subj: Note 2");
  EXPECT_EQ(RowOf(shots()[2], 6), "    Hello.");
  EXPECT_EQ(RowOf(shots()[2], 7), "");
  EXPECT_EQ(RowOf(shots()[3], 24), "[ExpPkt]  No more messages in packet  {Cr}");
}

TEST_F(PacketViewerTest, AnyOtherKeyAtTheTextPromptEndsTheTextAndEscapeTheViewer) {
  std::string text;
  for (int i = 1; i <= 30; ++i) text += "Line " + std::to_string(i) + "\r";
  {
    test::ManagerHost host;
    host.Write("C:\\OUT\\X.PKT", Packet({Note(1, text), Note(2)}));
    PacketItem item;
    item.path = "C:\\OUT\\X.PKT";
    host.Script({"T", " ", "\r", "\r", "\r"});
    EXPECT_EQ(ViewPacket(host.session, item), 0);
    ASSERT_EQ(host.shots.size(), 4u);
    EXPECT_EQ(RowOf(host.shots[1], 19), "    Line 14");
    EXPECT_EQ(RowOf(host.shots[1], 24), "[ExpPkt]  End of current message text  {Cr}");
    EXPECT_EQ(RowOf(host.shots[2], 5), "    Subj: Note 2");  // the next message follows
  }
  // Escape at the CR=More prompt ends the text and then the viewer, with the end-of-text prompt
  // and the final prompt in turn.
  EXPECT_EQ(View(Packet({Note(1, text), Note(2)}), {"T", "\x1b", "\r", "\r"}), 0);
  ASSERT_EQ(shots().size(), 3u);
  EXPECT_EQ(RowOf(shots()[0], 24), "[ExpPkt]  CR=More  ESC=Quit");
  EXPECT_EQ(RowOf(shots()[1], 24), "[ExpPkt]  End of current message text  {Cr}");
  EXPECT_EQ(RowOf(shots()[2], 24), "[ExpPkt]  No more messages in packet  {Cr}");
  // The whole terminal output is searched, so note 2 was never drawn at all, not merely drawn and
  // then covered.
  EXPECT_EQ(host_.t.term.output().find("Note 2"), std::string::npos);
}

TEST_F(PacketViewerTest, ATruncatedPacketShowsTheMessagesBeforeTheDamage) {
  std::string pkt = Packet({Note(1), Note(2), Note(3)});
  pkt.resize(pkt.size() - 12);  // into the text of message 3
  EXPECT_EQ(View(pkt, {"H", "\r"}), 0);
  ASSERT_EQ(shots().size(), 1u);
  EXPECT_EQ(RowOf(shots()[0], 5), "    Subj: Note 1");
  EXPECT_EQ(RowOf(shots()[0], 7), "    Subj: Note 2");
  EXPECT_EQ(RowOf(shots()[0], 8), "");
  EXPECT_EQ(RowOf(shots()[0], 24), "[ExpPkt]  No more messages in packet  {Cr}");
}

TEST_F(PacketViewerTest, GarbageAndShortFilesEndAtOnce) {
  // The three files are one shorter than a header, 200 bytes of 0xFF, and a header with a lone
  // byte 2 after it.
  for (std::string bytes : {std::string("garbage"), std::string(200, '\xff'),
                            std::string(kPacketHeaderLength, '\0') + "\x02"}) {
    test::ManagerHost host;
    host.Write("C:\\OUT\\X.PKT", bytes);
    PacketItem item;
    item.path = "C:\\OUT\\X.PKT";
    host.Script({"T", "\r"});
    EXPECT_EQ(ViewPacket(host.session, item), 0);
    ASSERT_EQ(host.shots.size(), 1u);
    EXPECT_EQ(RowOf(host.shots[0], 24), "[ExpPkt]  No more messages in packet  {Cr}");
  }
}

TEST_F(PacketViewerTest, ControlCharactersInHeaderFieldsShowAsTildes) {
  PackedMessage m = Note(1);
  // An escape sequence in the sender, and a bell and a DEL in the subject; each control byte shows
  // as a tilde.
  m.from = "Evil\x1b[2J";
  m.subject = "Bell\a and del\x7f";
  View(Packet({m}), {"H", "\r"});
  ASSERT_EQ(shots().size(), 1u);
  EXPECT_NE(RowOf(shots()[0], 4).find("Evil~[2J"), std::string::npos);
  // DEL, which terminals swallow, would shift the rest of a row by a column.
  EXPECT_EQ(RowOf(shots()[0], 5), "    Subj: Bell~ and del~");
  // The raw escape byte never reaches the terminal output, so the sequence is not sent to the
  // terminal.
  EXPECT_EQ(host_.t.term.output().find("Evil\x1b"), std::string::npos);
}

TEST_F(PacketViewerTest, ExpandRefusesItemsThatAreNotPackets) {
  // An attach list naming one file, and a bundle with one note, both under the same node's base
  // name.
  host_.Write("C:\\OUT\\00660065.FLO", "c:\\files\\x.zip\r\n");
  host_.Write("C:\\OUT\\00660065.OUT", Packet({Note(1)}));
  HoldArea hold(host_.settings);
  hold.Reset();
  // Fills the hold area from C:\OUT; its items are then numbered from 1.
  ASSERT_EQ(ScanShown(host_.t.con, hold), 0);
  int list = 0, bundle = 0;
  for (int i = 1; i <= hold.count(); ++i) {
    if (hold.Item(i).kind == kKindFileAttach) list = i;
    if (hold.Item(i).kind == kKindBundle) bundle = i;
  }
  ASSERT_NE(list, 0);
  ASSERT_NE(bundle, 0);
  // The space answers the "Not packet" error; H and Enter go to the viewer of the bundle.
  host_.Script({" ", "H", "\r"});
  EXPECT_EQ(Expand(host_.session, hold, list), 1);
  EXPECT_NE(host_.t.term.output().find("[ExpPkt]  Not packet. Can't expand!  {Cr}"),
            std::string::npos);
  EXPECT_EQ(Expand(host_.session, hold, bundle), 0);
  ASSERT_EQ(shots().size(), 2u);
  EXPECT_EQ(RowOf(shots()[1], 3), "    Contents of Norm Packet (00660065.OUT) to 102/101 (" +
                                      std::to_string(Packet({Note(1)}).size()) + " bytes)");
  EXPECT_EQ(RowOf(shots()[1], 5), "    Subj: Note 1");
}

TEST(MessageHeaderLineTest, WideNumbersOfADamagedPacketStillEndAtColumn80) {
  PackedMessage m;
  m.orig_net = -20991;
  m.orig_node = -1;
  m.dest_net = -32768;
  m.dest_node = -2;
  m.from = "From";
  m.to = "To";
  m.date = "14 Mar 26  19:30:45";
  const std::string line = MessageHeaderLine(m);
  EXPECT_EQ(line.size(), 77u);
  // The nine characters of -20991/-1 are padded with blanks to 13.
  EXPECT_EQ(line.substr(0, 13), "-20991/-1    ");
  m.orig_net = m.dest_net = 5020;
  m.orig_node = m.dest_node = 1641;
  // Ordinary four-digit numbers give 75 characters, so the wide ones lengthen the line by only
  // two.
  EXPECT_EQ(MessageHeaderLine(m).size(), 75u);
}

// --- the layout of a text, without the screen

TEST(TextLayoutTest, LinesEndAtCarriageReturnsAndLineFeeds) {
  struct Case {
    const char* text;
    std::vector<std::string> rows;
  } cases[] = {
      {"", {}},
      {"one\rtwo\r", {"one", "two"}},
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"one\ntwo", {"one", "two"}},
      {"one\r\rtwo", {"one", "", "two"}},
      {"one\r\r\r", {"one"}},  // line ends after the last character take no row
      {"a\x8d" "b", {"a b"}},     // soft carriage return: a blank
      {"a\fb\tc\x01" "d\x7f", {"a~b~c~d~"}},
      {"\xb0\xb1\xdb", {"\xb0\xb1\xdb"}},  // code page 437 graphics stay
  };
  // CR, LF and CR LF each end a line, and a CR between two lines gives an empty row. Form feed,
  // tab, ^A and DEL turn into tildes, while the graphics bytes 0xB0, 0xB1 and 0xDB stay as they
  // are.
  for (const Case& c : cases) EXPECT_EQ(WrapMessageText(c.text), c.rows) << c.text;
}

TEST(TextLayoutTest, AShortWordAtTheEndOfALineMovesWhole) {
  // The 67 x's and a blank take 68 of the 74 columns, too few for the ten letters. So the word
  // moves whole and the blank ends row 1.
  std::string text = std::string(67, 'x') + " abcdefghij end";
  auto rows = WrapMessageText(text);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], std::string(67, 'x') + " ");
  EXPECT_EQ(rows[1], "abcdefghij end");
}

TEST(TextLayoutTest, ALongWordAtTheEndOfALineIsBrokenWhereItStands) {
  std::string word = "ABCDEFGHIJKLMNOPQRST";  // 20 characters
  // The 55 x's and a blank take 56 columns, leaving 18 for the 20-letter word. A word that long is
  // split where the line ends, and ST goes on with end.
  std::string text = std::string(55, 'x') + " " + word + " end";
  auto rows = WrapMessageText(text);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], std::string(55, 'x') + " " + word.substr(0, 18));
  EXPECT_EQ(rows[1], "ST end");
}

TEST(TextLayoutTest, EveryWordEndCharacterStartsANewWord) {
  // Seventy x's and the end character take 71 columns, and abcdefgh would reach 79, so it moves
  // whole each time.
  for (char end : std::string(" -=*^+|")) {
    std::string text = std::string(70, 'x') + end + "abcdefgh";
    auto rows = WrapMessageText(text);
    ASSERT_EQ(rows.size(), 2u) << end;
    EXPECT_EQ(rows[0], std::string(70, 'x') + end) << end;  // "abc" moved on
    EXPECT_EQ(rows[1], "abcdefgh") << end;
  }
  // A word of exactly 16 characters still moves; one of 17 does not.
  EXPECT_EQ(WrapMessageText(std::string(57, 'x') + " " + std::string(16, 'w') + "z")[1],
            std::string(16, 'w') + "z");
  // In both lines the w's reach column 74 exactly and only z overflows, since 58 + 16 and 57 + 17
  // are both 74. Sixteen w's move down with z; seventeen stay, and z starts row 2 alone.
  EXPECT_EQ(WrapMessageText(std::string(56, 'x') + " " + std::string(17, 'w') + "z")[1], "z");
}

TEST(TextLayoutTest, AWordWithoutEndFillsWholeLines) {
  // With no word end the text is cut every 74 characters: 74, 74, and the remaining 52 of 200.
  auto rows = WrapMessageText(std::string(200, 'y'));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].size(), 74u);
  EXPECT_EQ(rows[1].size(), 74u);
  EXPECT_EQ(rows[2].size(), 52u);
}

}  // namespace
}  // namespace ktal
