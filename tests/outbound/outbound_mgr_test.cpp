// The Outbound Manager as the operator sees it: the screen rendered by a
// terminal emulator, every command driven by keys, and the hold-area files
// checked after each command.
#include "outbound/outbound_mgr.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/main_menu.h"
#include "fixtures/hold_area_fixture.h"
#include "fixtures/nodelist_fixture.h"
#include "outbound/hold_area.h"
#include "support/manager_host.h"

namespace ktal {
namespace {

namespace fs = std::filesystem;
using fixtures::BundleBytes;
using fixtures::ListText;
using test::RowOf;

constexpr NetAddress kHome{1, 234, 56, 0};

class OutboundMgrTest : public ::testing::Test {
 protected:
  OutboundMgrTest() : hold(host.settings) {
    std::string error;
    EXPECT_TRUE(WriteNodelistFixture(host.Linux("C:\\NL"), &error)) << error;
    host.settings.drives.Map('D', KTAL_SOURCE_DIR "/data");
    host.settings.startup.help_path = "D:\\";
  }

  // Writes a hold-area file dated 14 Mar 2026 09:30.
  void Put(const std::string& dos_path, const std::string& bytes) {
    host.Write(dos_path, bytes);
    fixtures::SetFileTime(host.Linux(dos_path), 2026, 3, 14, 9, 30);
  }
  // Runs the manager with keys typed step by step (see ManagerHost::Script).
  int Run(const std::vector<std::string>& steps) {
    host.Script(steps);
    return RunOutboundManager(host.session, hold);
  }
  std::string Row(size_t shot, int r) const { return RowOf(host.shots.at(shot), r); }
  // Every message the status line showed, in the raw output.
  bool Said(std::string_view text) const { return host.t.term.output().find(text) != std::string::npos; }
  std::vector<std::string> Out() const { return host.List("C:\\OUT"); }

  test::ManagerHost host;
  HoldArea hold;
};

// --- the screen ---------------------------------------------------------

class ScreenTest : public OutboundMgrTest {
 protected:
  ScreenTest() {
    host.Write("C:\\FILES\\A.ZIP", std::string(1000, 'a'));
    fixtures::SetFileTime(host.Linux("C:\\FILES\\A.ZIP"), 2026, 3, 10, 8, 0);
    Put("C:\\OUT\\00660065.CUT", bundle);
    Put("C:\\OUT\\00660065.HUT", BundleBytes(kHome, {1, 102, 101, 0}, 0));
    Put("C:\\OUT\\00660065.FLO", ListText({"C:\\FILES\\A.ZIP", "C:\\FILES\\GONE.ZIP"}));
    Put("C:\\OUT\\0066006D.$$3", std::string("\x03\x00", 2));
    Put("C:\\OUT\\README.TXT", "hidden by the filter");
  }
  const std::string bundle = BundleBytes(kHome, {1, 102, 101, 0}, 2);
};

TEST_F(ScreenTest, StartShowsThePictureThenTheTable) {
  EXPECT_EQ(Run({"", "Q"}), 0);
  ASSERT_EQ(host.shots.size(), 1u);
  // The picture was drawn before the scan, the eyes redrawn by the progress mark.
  const std::string& out = host.t.term.output();
  EXPECT_NE(out.find("Sniffing the OutHouse!"), std::string::npos);
  EXPECT_NE(out.find(" / \\ (OO) / \\ "), std::string::npos);
  EXPECT_NE(out.find("\b\b\b\b`oo'\b\b\b\b(OO)"), std::string::npos);

  const std::string size = std::to_string(bundle.size());
  EXPECT_EQ(Row(0, 1).substr(1, 11), "OutboundMgr");
  EXPECT_EQ(Row(0, 2), "Zone: 1     Aka: 1:234/56.0" + std::string(11, ' ') + "Dir: C:\\OUT\\");
  EXPECT_EQ(Row(0, 3), "Ref   Address   Type Stat  Date  Time ObjSize File Name/Path");
  EXPECT_EQ(Row(0, 4), "  2   102/101   BUND Crsh 260314 0930     " + size + " 00660065.CUT");
  EXPECT_EQ(Row(0, 5), "  3      \"      POLL Hold 260314 0930      60 00660065.HUT");
  EXPECT_EQ(Row(0, 6), "  4      \"      FiAt Norm 260314 0930      35 00660065.FLO");
  EXPECT_EQ(Row(0, 7), "  5      \"      |... .... 260310 0800    1000 c:\\files\\a.zip");
  EXPECT_EQ(Row(0, 8), "  6      \"      |... .... ...... .... missing c:\\files\\gone.zip");
  EXPECT_EQ(Row(0, 9), "  7   102/109   NoConnect 260314 0930       2 0066006D.$$3 (3 Tries)");
  EXPECT_EQ(Row(0, 10), "");
  const std::string total = std::to_string(bundle.size() + 60 + 1000);
  EXPECT_EQ(Row(0, 20), "      7 Items   Misc(F)iles: ATTREQ NOCON o-arc badxfr other" +
                            std::string(9 - total.size(), ' ') + total + " Bytes");
  EXPECT_EQ(Row(0, 21),
            " UseKeyPad \xE2\x94\x82 H)old   D)irect  A)ddr   S)ndFil  d(I)r     %)ReCycle  ?)Help");
  EXPECT_EQ(Row(0, 22),
            " to adjust \xE2\x94\x82 N)orm   L)eave   E)rase  R)eqFil  !)Regen   =)Macro    \\)End/DOS");
  EXPECT_EQ(Row(0, 23),
            " disp page \xE2\x94\x82 C)rash  X)pand   P)oll   Z)one    $)Clean   *)DOS-Cmd  Q)End/Menu");
}

TEST_F(ScreenTest, RowsAreColouredByKindAndFlavour) {
  Run({"", "Q"});
  const test::Screen& again = host.Shown();  // the manager leaves its screen as it was
  EXPECT_EQ(again.Foreground(4, 20), 12);  // crash bundle
  EXPECT_EQ(again.Foreground(5, 20), 14);  // hold bundle
  EXPECT_EQ(again.Foreground(9, 20), 12);  // no-connect
  EXPECT_EQ(again.Foreground(21, 14), 14); // H of H)old highlighted
  EXPECT_EQ(again.Foreground(21, 15), 3);
  EXPECT_EQ(again.Foreground(20, 30), 14); // ATTREQ on
  EXPECT_EQ(again.Foreground(20, 43), 3);  // o-arc off
}

// The caller pays for every byte of the line: the templates send a colour
// sequence only where the colour changes, not one before every character.
TEST_F(ScreenTest, TemplatesSendColoursOnlyWhereTheyChange) {
  host.t.MakeRemote();
  Run({"", "Q"});
  const std::string& line = host.t.port.sent();
  auto colours_between = [&](const std::string& from, const std::string& to) {
    size_t begin = line.find(from), end = line.find(to, begin);
    EXPECT_NE(begin, std::string::npos) << from;
    EXPECT_NE(end, std::string::npos) << to;
    if (begin == std::string::npos || end == std::string::npos) return size_t{0};
    size_t count = 0;
    for (size_t at = line.find("\x1b[0;", begin); at < end; at = line.find("\x1b[0;", at + 1)) ++count;
    return count;
  };
  // Row 21: the plain text, then each of the seven highlighted letters and
  // the plain text after it.
  EXPECT_EQ(colours_between("\x1b[21;1H", "\x1b[22;1H"), 15u);
  // The counts line's template (plain, the F of Misc(F)iles, plain again),
  // then the highlight of the item count.
  EXPECT_EQ(colours_between("\x1b[20;1H", "\x1b[20;5H"), 4u);
  // The caller still sees the menu as the operator does.
  const test::Screen& caller = host.t.RemoteScreen();
  EXPECT_EQ(caller.Foreground(21, 14), 14);  // H of H)old highlighted
  EXPECT_EQ(caller.Foreground(21, 15), 3);
  EXPECT_EQ(caller.Foreground(20, 30), 14);  // ATTREQ on
  EXPECT_EQ(caller.Foreground(20, 43), 3);   // o-arc off
  EXPECT_EQ(caller.Foreground(20, 69), 14);  // the byte total
}

TEST_F(ScreenTest, FilterShowsAndHidesMinorItems) {
  EXPECT_EQ(Run({"F", "A", "N", "O", "\r", "F", "-", "+", "\r", "Q"}), 0);
  // A, N and O toggled: files and no-connects gone, others shown.
  EXPECT_EQ(Row(1, 20).substr(29, 31), "attreq NOCON o-arc badxfr other");
  EXPECT_EQ(Row(3, 20).substr(29, 31), "attreq nocon o-arc badxfr OTHER");
  EXPECT_EQ(Row(4, 4).substr(0, 26), "  1     0/0     Other     ");
  EXPECT_EQ(Row(4, 4).substr(46), "README.TXT");
  EXPECT_EQ(Row(4, 5).substr(0, 4), "  2 ");
  EXPECT_EQ(Row(4, 7), "  4      \"      FiAt Norm 260314 0930      35 00660065.FLO");
  EXPECT_EQ(Row(4, 8), "");
  EXPECT_EQ(Row(6, 20).substr(29, 31), "attreq nocon o-arc badxfr other");
  EXPECT_EQ(Row(8, 20).substr(29, 31), "ATTREQ NOCON 0-ARC BADXFR OTHER");
  // The filter lives on for the next visit.
  EXPECT_EQ(host.settings.config.ohm_filter, 31u);
}

TEST_F(ScreenTest, QuitEscapeAndBackslashSetDirectEntry) {
  host.settings.startup.direct_entry = 'O';
  Run({"Q"});
  EXPECT_EQ(host.settings.startup.direct_entry, 0);
  Run({"\x1b"});
  EXPECT_EQ(host.settings.startup.direct_entry, 0);
  Run({"\\"});
  EXPECT_EQ(host.settings.startup.direct_entry, 'O');
}

TEST_F(ScreenTest, TheMainMenuCallsTheManager) {
  host.Script({"", "Q"});
  ManagerEntry entry = nullptr;
  for (int i = 0; i < kManagerCount; ++i)
    if (kManagers[i].letter == 'O') entry = kManagers[i].entry;
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry(host.session), 0);
  ASSERT_EQ(host.shots.size(), 1u);
  EXPECT_EQ(Row(0, 3), "Ref   Address   Type Stat  Date  Time ObjSize File Name/Path");
}

TEST_F(ScreenTest, HelpAndRedraw) {
  Run({"?", "\x1b", "!", "Q"});
  EXPECT_NE(host.shots[0].find("Outbound Manager: the hold area"), std::string::npos);
  // After help the item rows are back.
  EXPECT_EQ(Row(1, 5), "  3      \"      POLL Hold 260314 0930      60 00660065.HUT");
  EXPECT_EQ(Row(2, 5), "  3      \"      POLL Hold 260314 0930      60 00660065.HUT");
}

TEST_F(ScreenTest, MacroKeysDriveTheScreen) {
  host.Write("C:\\KTAL\\MACRO.M", "F-{CR}");
  host.settings.startup.ktal_root = "C:\\KTAL\\";
  Run({"=M", "Q"});
  EXPECT_EQ(Row(0, 20).substr(29, 31), "attreq nocon o-arc badxfr other");
}

// --- start failures -----------------------------------------------------

TEST_F(OutboundMgrTest, MissingOutboundDirectory) {
  host.settings.paths.outbound = "C:\\NOWHERE\\";
  host.settings.startup.direct_entry = 'O';
  EXPECT_EQ(Run({"\r"}), 0);
  EXPECT_TRUE(Said("DOS can't find outbound dir [C:\\NOWHERE\\]"));
  EXPECT_EQ(host.settings.startup.direct_entry, 0);
}

TEST_F(OutboundMgrTest, MissingNodelistDatabase) {
  host.settings.paths.nodelist_dir = "C:\\OUT\\";
  EXPECT_EQ(Run({"\r"}), 0);
  EXPECT_TRUE(Said("OUTB: Can't open NL DB in [C:\\OUT\\]"));
}

TEST_F(OutboundMgrTest, NoTableAtTheStart) {
  hold.set_capacity(0);
  EXPECT_EQ(Run({"\r"}), 0);
  EXPECT_TRUE(Said("MemErr: Can't fit mail item table"));
}

// A scan that cannot start leaves the picture standing under its message:
// the seven lines from row 5 at column 30, the caption in bright white, and
// the eyes redrawn by the progress mark at the cursor left right of them.
TEST_F(OutboundMgrTest, ThePictureStandsWhileTheHoldAreaIsSniffed) {
  hold.set_capacity(0);
  EXPECT_EQ(Run({"", "\r"}), 0);
  ASSERT_EQ(host.shots.size(), 1u);
  const std::string margin(29, ' ');
  const std::vector<std::string> picture = {
      "   .------.", "  /  @  @  \\", " / \\ `oo' / \\", "(_/ `----' \\_)",
      "  | _    _ |", "  | |`--'| |", "  \"\"\"    \"\"\"",
  };
  for (size_t i = 0; i < picture.size(); ++i)
    EXPECT_EQ(Row(0, 5 + static_cast<int>(i)), margin + picture[i]) << "row " << 5 + i;
  EXPECT_EQ(Row(0, 4), "");
  EXPECT_EQ(Row(0, 12), "");
  EXPECT_EQ(Row(0, 13), std::string(25, ' ') + "Sniffing the OutHouse!");
  EXPECT_EQ(host.Shown().Foreground(13, 26), 15);
  EXPECT_EQ(Row(0, 24), "MemErr: Can't fit mail item table  {Cr}");
}

// --- paging --------------------------------------------------------------

TEST_F(OutboundMgrTest, PagingOverVisibleItems) {
  // 40 bundles, each followed by a hidden try-count file.
  for (int i = 1; i <= 40; ++i) {
    Put("C:\\OUT\\" + NodeBaseName(1, i) + ".OUT", "b");
    Put("C:\\OUT\\" + NodeBaseName(1, i) + ".$$1", std::string("\x01\x00", 2));
  }
  host.settings.config.ohm_filter = 0;
  EXPECT_EQ(Run({"", "\x03", "\x03", "\x03", "\x18", "\x05", "\x1a", "\x17", "2", "1", "Q"}), 0);
  // Kind 0 sorts before kind 1: item 2k-1 is the try-count file, 2k the bundle.
  // The first row shows bundle 1, and paging counts from there.
  EXPECT_EQ(Row(0, 4).substr(0, 16), "  2     1/1     ");
  EXPECT_EQ(Row(0, 19).substr(0, 3), " 32");  // bundle 16 on the last row
  EXPECT_EQ(Row(1, 4).substr(0, 3), " 32");  // 15 visible items on: bundle 16
  EXPECT_EQ(Row(1, 4).substr(3, 13), "     1/16    ");  // the first row in full
  EXPECT_EQ(Row(2, 4).substr(0, 3), " 62");  // bundle 31
  // Bundle 31 is the top: only 9 visible items follow it, PgDn does nothing.
  EXPECT_EQ(Row(3, 4).substr(0, 3), " 62");
  EXPECT_EQ(Row(4, 4).substr(0, 3), " 64");  // Down
  EXPECT_EQ(Row(5, 4).substr(0, 3), " 62");  // Up
  // End: counting back from item 79, the 15th visible item is bundle 25.
  EXPECT_EQ(Row(6, 4).substr(0, 3), " 50");
  EXPECT_EQ(Row(6, 19).substr(0, 3), " 80");
  EXPECT_EQ(Row(7, 4).substr(0, 3), "  2");  // Home
  EXPECT_EQ(Row(8, 4).substr(0, 3), " 50");  // 2
  EXPECT_EQ(Row(9, 4).substr(0, 3), "  2");  // 1
}

// A hidden first item (the mailer's busy flag sorts first, at net 0) is not
// the top of the page: the first Down moves the rows at once, and PgDn
// keeps exactly one row of the page shown.
TEST_F(OutboundMgrTest, PagingCountsFromTheFirstRowShown) {
  Put("C:\\OUT\\00010001.BSY", "");
  for (int i = 1; i <= 20; ++i) Put("C:\\OUT\\" + NodeBaseName(1, i) + ".OUT", "b");
  host.settings.config.ohm_filter = 0;
  EXPECT_EQ(Run({"", "\x18", "\x03", "\x05", "Q"}), 0);
  EXPECT_EQ(Row(0, 4).substr(0, 3), "  2");
  EXPECT_EQ(Row(1, 4).substr(0, 3), "  3");   // Down
  EXPECT_EQ(Row(1, 19).substr(0, 3), " 18");
  EXPECT_EQ(Row(2, 4).substr(0, 3), " 18");  // PgDn: the last row shown before is the first
  EXPECT_EQ(Row(3, 4).substr(0, 3), " 17");  // Up
  // The filter set back to the start: the first row again shows item 2.
  EXPECT_EQ(Run({"F\r", "\x05", "Q"}), 0);
  EXPECT_EQ(Row(4, 4).substr(0, 3), "  2");
  EXPECT_EQ(Row(5, 4).substr(0, 3), "  2");  // Up: nothing visible above it
}

TEST_F(OutboundMgrTest, NoPagingOnAnEmptyTable) {
  EXPECT_EQ(Run({"", "\x03", "\x1a", "Q"}), 0);
  EXPECT_EQ(Row(0, 20).substr(0, 13), "      0 Items");
  EXPECT_EQ(Row(2, 4), "");
}

// --- change of handle ----------------------------------------------------

TEST_F(OutboundMgrTest, HoldOverAnExistingHoldBundleAsksToMerge) {
  const std::string crash = BundleBytes(kHome, {1, 1, 10, 0}, 2, "Crash");
  const std::string held = BundleBytes(kHome, {1, 1, 10, 0}, 1, "Held");
  Put("C:\\OUT\\0001000A.CUT", crash);
  Put("C:\\OUT\\0001000a.hut", held);  // binkd's lower-case name
  // Item 1 is the CUT bundle. N leaves both files as they were.
  EXPECT_EQ(Run({"H1\r", "N", "Q"}), 0);
  EXPECT_EQ(Row(0, 24), "[C:\\OUT\\0001000A.HUT] is same type. Merge into it? [y/N]");
  EXPECT_EQ(Out(), (std::vector<std::string>{"0001000A.CUT", "0001000a.hut"}));
  EXPECT_EQ(host.Read("C:\\OUT\\0001000A.CUT"), crash);
  EXPECT_EQ(host.Read("C:\\OUT\\0001000a.hut"), held);
  // Y merges the crash bundle into the held one.
  EXPECT_EQ(Run({"H1\r", "Y", "Q"}), 0);
  EXPECT_EQ(Out(), std::vector<std::string>{"0001000A.HUT"});
  EXPECT_EQ(host.Read("C:\\OUT\\0001000A.HUT"),
            held.substr(0, held.size() - 2) + crash.substr(kPacketHeaderLength));
  EXPECT_NE(host.shots.back().find("  1     1/10    BUND Hold"), std::string::npos);
}

TEST_F(OutboundMgrTest, ChangeHandleRenamesAndRefusesOtherKinds) {
  Put("C:\\OUT\\0001000A.FLO", ListText({"C:\\X"}));
  Put("C:\\OUT\\0001000A.$$1", "\x01");
  host.settings.config.ohm_filter = 31;
  // Items: 1 $$1, 2 FLO, 3 its entry.
  EXPECT_EQ(Run({"C1\r", "\r", "N2\r", "\r", "D2\r", "L2\r", "Q"}), 0);
  EXPECT_TRUE(Said("[ChgHnd] Only Bundles & File Lists"));
  EXPECT_TRUE(Said("[ChgHnd]  Type already is that"));
  EXPECT_EQ(Out(), (std::vector<std::string>{"0001000A.$$1", "0001000A.NFO"}));
  EXPECT_NE(host.shots.back().find("  2      \"      FiAt Leav"), std::string::npos);
  EXPECT_EQ(host.Read("C:\\OUT\\0001000A.NFO"), "C:\\X\r\n");
}

TEST_F(OutboundMgrTest, ItemNumbersOutsideTheTableDoNothing) {
  Put("C:\\OUT\\0001000A.CUT", "b");
  EXPECT_EQ(Run({"H0\r", "H9\r", "H\r", "E\x1b", "Q"}), 0);
  EXPECT_EQ(Out(), std::vector<std::string>{"0001000A.CUT"});
  EXPECT_TRUE(Said("HOLD what item: "));
  EXPECT_TRUE(Said("ERASE what item: "));
}

// --- readdress -------------------------------------------------------------

TEST_F(OutboundMgrTest, ReaddressByNodeNetAndZone) {
  fs::create_directories(host.Linux("C:\\OUT.002"));
  Put("C:\\OUT\\0001000A.OUT", "bundle");
  EXPECT_EQ(Run({"A1\r", "5\r", "Q"}), 0);
  EXPECT_EQ(Row(0, 24), "ReAddress item 1 from 1:1/10 =>");
  EXPECT_EQ(Out(), std::vector<std::string>{"00010005.OUT"});
  Run({"A1\r/7\r", "Q"});
  EXPECT_EQ(Out(), std::vector<std::string>{"00010007.OUT"});
  Run({"A1\r1:1/7\r", "\r", "Q"});
  EXPECT_TRUE(Said("Same Address!  No Change"));
  Run({"A1\r2:5\r", "Q"});
  EXPECT_EQ(Out(), std::vector<std::string>{});
  EXPECT_EQ(host.List("C:\\OUT.002"), std::vector<std::string>{"00050007.OUT"});
}

// A number too large for an address part, or a zone no hold area can have,
// is refused with a message instead of moving the bundle somewhere else.
TEST_F(OutboundMgrTest, ReaddressRefusesNumbersOutOfRange) {
  Put("C:\\OUT\\0001000A.OUT", "bundle");
  EXPECT_EQ(Run({"A1\r99999\r", "\r", "A1\r1:70000/5\r", "\r", "A1\r0:5/5\r", "\r",
                 "A1\r5000:5/5\r", "\r", "Q"}),
            0);
  EXPECT_EQ(Row(0, 24), "Net and node must be 0-32767  {Cr}");
  EXPECT_EQ(Row(2, 24), "Net and node must be 0-32767  {Cr}");
  EXPECT_EQ(Row(4, 24), "Zone must be 1-4095  {Cr}");
  EXPECT_EQ(Row(6, 24), "Zone must be 1-4095  {Cr}");
  EXPECT_EQ(Out(), std::vector<std::string>{"0001000A.OUT"});
  EXPECT_EQ(host.Read("C:\\OUT\\0001000A.OUT"), "bundle");
  EXPECT_TRUE(ReaddressNumbersFit("32767:32767/32767"));
  EXPECT_FALSE(ReaddressNumbersFit("1:1/32768"));
}

TEST_F(OutboundMgrTest, ReaddressMergesBundlesAndRefusesDuplicateArcmail) {
  const std::string a = BundleBytes(kHome, {1, 1, 10, 0}, 1, "A");
  const std::string b = BundleBytes(kHome, {1, 1, 11, 0}, 1, "B");
  Put("C:\\OUT\\0001000A.OUT", a);
  Put("C:\\OUT\\0001000B.OUT", b);
  // ARCmail for 1:1/10 and 1:1/11 seen from 1:234/56.
  const std::string arc10 = fixtures::ArcmailBaseName(kHome, 1, 10) + ".MO0";
  const std::string arc11 = fixtures::ArcmailBaseName(kHome, 1, 11) + ".MO0";
  Put("C:\\OUT\\" + arc10, "arc10");
  Put("C:\\OUT\\" + arc11, "arc11");
  // Items: 1 OUT 1/10, 2 ARCM 1/10, 3 OUT 1/11, 4 ARCM 1/11.
  EXPECT_EQ(Run({"A2\r", "Y", "11\r", "\r", "A4\r", "N", "A1\r11\r", "Y", "Q"}), 0);
  EXPECT_TRUE(Said("Arc ReAddr will unsync parent ATTACH list. Ok? [N/y]:"));
  EXPECT_TRUE(Said("Duplicate ARC exists. Can't merge Arcs."));
  EXPECT_TRUE(Said("Same bundle type exists.  Merge into it? [y/N]"));
  EXPECT_EQ(Out(), (std::vector<std::string>{"0001000B.OUT", arc11, arc10}));
  EXPECT_EQ(host.Read("C:\\OUT\\0001000B.OUT"), b.substr(0, b.size() - 2) + a.substr(58));
  EXPECT_EQ(host.Read("C:\\OUT\\" + arc10), "arc10");
}

TEST_F(OutboundMgrTest, ReaddressAnswers) {
  const ZoneNetNode old{1, 1, 10};
  const struct {
    const char* answer;
    ZoneNetNode to;
  } cases[] = {
      {"5", {1, 1, 5}},       {"/7", {1, 1, 7}},        {"2:5", {2, 5, 10}},
      {"300/5", {1, 300, 5}}, {"2:300/5", {2, 300, 5}}, {"300/", {1, 300, 10}},
      {":5", {1, 5, 10}},     {"2:", {2, 1, 10}},       {"99999", {1, 1, 32767}},
  };
  for (const auto& c : cases) {
    ZoneNetNode to = ParseReaddress(c.answer, old);
    EXPECT_EQ(to.zone, c.to.zone) << c.answer;
    EXPECT_EQ(to.net, c.to.net) << c.answer;
    EXPECT_EQ(to.node, c.to.node) << c.answer;
  }
}

// --- erase and clean --------------------------------------------------------

TEST_F(OutboundMgrTest, EraseTryCountFileByItsName) {
  Put("C:\\OUT\\0001000A.$$1", std::string("\x03\x00", 2));
  Put("C:\\OUT\\0001000A.OUT", "b");
  EXPECT_EQ(Run({"E1\r", "Y", "Q"}), 0);
  EXPECT_EQ(Row(0, 24), "ERASE FILE \"0001000A.$$1 (3 Tries)\"? [y/N]");
  EXPECT_EQ(Out(), std::vector<std::string>{"0001000A.OUT"});
  EXPECT_EQ(Row(1, 4).substr(0, 26), "  1     1/10    BUND Norm ");
  EXPECT_EQ(Row(1, 20).substr(0, 13), "      1 Items");
}

TEST_F(OutboundMgrTest, EraseEntriesOfBadLists) {
  const std::string junk = std::string("\x01\x1b[2Jjunk\x7f", 10);
  const std::string long_line = "C:\\FILES\\" + std::string(150, 'L');
  Put("C:\\OUT\\0001000A.FLO",
      ListText({"C:\\FILES\\A.ZIP", junk, long_line, "~C:\\FILES\\SENT.ZIP", "C:\\FILES\\B.ZIP"}));
  // Items: 1 FLO, 2 a.zip, 3 junk, 4 long, 5 b.zip.
  EXPECT_EQ(Run({"", "E3\r", "Y", "E3\r", "Y", "Q"}), 0);
  // Junk shows with its control characters as '~', and no escape reached the screen.
  EXPECT_EQ(Row(0, 6), "  3      \"      |... .... ...... .... missing ~~[2jjunk~");
  EXPECT_EQ(Row(1, 24), "Cancel FiAtt of \"~~[2jjunk~\"? [y/N]");
  EXPECT_EQ(Row(2, 6).substr(46), "c:\\files\\" + std::string(21, 'l'));
  // The long entry is cut at its front so the whole question, its [y/N]
  // included, fits the 80 columns of the status line.
  EXPECT_EQ(Row(3, 24), "Cancel FiAtt of \"..." + std::string(51, 'l') + "\"? [y/N]");
  EXPECT_EQ(host.Read("C:\\OUT\\0001000A.FLO"),
            "C:\\FILES\\A.ZIP\r\n~C:\\FILES\\SENT.ZIP\r\nC:\\FILES\\B.ZIP\r\n");
  EXPECT_EQ(Row(4, 20).substr(0, 13), "      3 Items");
  EXPECT_EQ(Out(), std::vector<std::string>{"0001000A.FLO"});
}

TEST_F(OutboundMgrTest, EraseRequestEntry) {
  Put("C:\\OUT\\0001000A.REQ", ListText({"FILES !pw +6A1B2C00", "NODELIST.ZIP"}));
  EXPECT_EQ(Run({"E2\r", "Y", "Q"}), 0);
  EXPECT_EQ(Row(0, 24), "Cancel FiReq for  \"files !pw +6a1b2c00\"? [y/N]");
  EXPECT_EQ(host.Read("C:\\OUT\\0001000A.REQ"), "NODELIST.ZIP\r\n");
}

TEST_F(OutboundMgrTest, CleanWithoutConfirmationStopsAtTheFirstFailure) {
  // Two empty ARCmail bundles, then one with contents, a try-count file and a partial transfer.
  Put("C:\\OUT\\" + fixtures::ArcmailBaseName(kHome, 1, 1) + ".SU0", "");
  Put("C:\\OUT\\" + fixtures::ArcmailBaseName(kHome, 1, 2) + ".SU0", "");
  Put("C:\\OUT\\" + fixtures::ArcmailBaseName(kHome, 1, 3) + ".SU0", "full");
  Put("C:\\OUT\\00010004.$$1", "\x01");
  Put("C:\\OUT\\00010005.Z", "partial");
  // The first empty ARCmail bundle goes away behind the manager's back: its
  // delete fails and the cleaning stops before the second one.
  host.t.term.After(1, [&] { fs::remove(host.Linux("C:\\OUT\\" + fixtures::ArcmailBaseName(kHome, 1, 1) + ".SU0")); });
  EXPECT_EQ(Run({"", "$", "E", "N", "\r", "Q"}), 0);
  EXPECT_TRUE(Said("Couldn't Del [C:\\OUT\\"));
  EXPECT_EQ(Out().size(), 4u);  // nothing deleted, nothing scanned again
  // Now E with confirmation for each: the empty ARCmail bundle, hidden by the
  // filter, is found all the same.
  EXPECT_EQ(Run({"$EC", "E", "Q"}), 0);
  EXPECT_TRUE(Said("E)rase " + fixtures::ArcmailBaseName(kHome, 1, 2) + ".SU0 for 1/2, N)o:"));
  EXPECT_EQ(Out().size(), 3u);
  // A: every try-count file and partial transfer, without asking.
  EXPECT_EQ(Run({"$AN", "Q"}), 0);
  EXPECT_EQ(Out(), std::vector<std::string>{fixtures::ArcmailBaseName(kHome, 1, 3) + ".SU0"});
}

// The second of two empty ARCmail bundles goes away behind the manager's
// back: the first is deleted, the cleaning stops at the second, and the hold
// area is scanned again because something was deleted.
TEST_F(OutboundMgrTest, CleanThatDeletedSomethingBeforeAFailureScansAgain) {
  const std::string first = fixtures::ArcmailBaseName(kHome, 1, 1) + ".SU0";
  const std::string second = fixtures::ArcmailBaseName(kHome, 1, 2) + ".SU0";
  const std::string full = fixtures::ArcmailBaseName(kHome, 1, 3) + ".SU0";
  Put("C:\\OUT\\" + first, "");
  Put("C:\\OUT\\" + second, "");
  Put("C:\\OUT\\" + full, "full");
  host.t.term.After(1, [&] { fs::remove(host.Linux("C:\\OUT\\" + second)); });
  EXPECT_EQ(Run({"", "$", "E", "N", "\r", "Q"}), 0);
  EXPECT_EQ(Row(0, 20).substr(0, 13), "      3 Items");
  EXPECT_EQ(Row(3, 24), "Couldn't Del [C:\\OUT\\" + second + "]  {Cr}");
  EXPECT_EQ(Out(), std::vector<std::string>{full});
  EXPECT_EQ(Row(4, 20).substr(0, 13), "      1 Items");
  EXPECT_EQ(Row(4, 4).substr(0, 26), "  1     1/3     ARCM .... ");
}

// --- recycle ---------------------------------------------------------------

TEST_F(OutboundMgrTest, RecycleCopiesAndMovesBundlesToInbound) {
  const std::string bundle = BundleBytes(kHome, {1, 1, 10, 0}, 2);
  Put("C:\\OUT\\0001000A.CUT", bundle);
  Put("C:\\OUT\\0001000A.FLO", "");
  EXPECT_EQ(Run({"%2\r", "\r", "%1\r", "C", "\r", "%1\rM", "\r", "Q"}), 0);
  EXPECT_TRUE(Said("Can only recycle plain bundles."));
  EXPECT_TRUE(Said("C:\\IN\\00000000.pkt created. Run mail prog to extract msgs."));
  EXPECT_TRUE(Said("C:\\IN\\00000001.pkt created. Run mail prog to extract msgs."));
  EXPECT_EQ(host.List("C:\\IN"), (std::vector<std::string>{"00000000.pkt", "00000001.pkt"}));
  EXPECT_EQ(host.Read("C:\\IN\\00000000.pkt"), bundle);
  EXPECT_EQ(host.Read("C:\\IN\\00000001.pkt"), bundle);
  EXPECT_EQ(Out(), std::vector<std::string>{"0001000A.FLO"});
}

// A parameter file may name the inbound directory without its closing
// backslash; the packet goes into that directory all the same.
TEST_F(OutboundMgrTest, RecycleIntoAnInboundPathWithoutItsBackslash) {
  const std::string bundle = BundleBytes(kHome, {1, 1, 10, 0}, 1);
  Put("C:\\OUT\\0001000A.OUT", bundle);
  host.settings.paths.inbound_files = "C:\\IN";
  EXPECT_EQ(Run({"%1\r", "C", "\r", "Q"}), 0);
  EXPECT_TRUE(Said("C:\\IN\\00000000.pkt created. Run mail prog to extract msgs."));
  EXPECT_EQ(host.List("C:\\IN"), std::vector<std::string>{"00000000.pkt"});
  EXPECT_EQ(host.Read("C:\\IN\\00000000.pkt"), bundle);
  EXPECT_FALSE(host.Exists("C:\\IN00000000.pkt"));
}

TEST_F(OutboundMgrTest, RecycleWithoutInboundDirectory) {
  Put("C:\\OUT\\0001000A.CUT", "b");
  host.settings.paths.inbound_files.clear();
  EXPECT_EQ(Run({"%1\r", "\r", "Q"}), 0);
  EXPECT_TRUE(Said("No Inbound File Path defined."));
  EXPECT_EQ(Out(), std::vector<std::string>{"0001000A.CUT"});
}

// --- listing, zones and the shell -------------------------------------------

TEST_F(OutboundMgrTest, FileListingPagesThroughMatchingFiles) {
  for (int i = 0; i < 20; ++i) Put("C:\\OUT\\" + NodeBaseName(1, i) + ".OUT", std::string(i, 'x'));
  EXPECT_EQ(Run({"I\r", "\r", "\r", "Q"}), 0);
  EXPECT_EQ(Row(0, 3), "    Files matching [C:\\OUT\\*.*]");
  EXPECT_EQ(Row(0, 4), "  1 00010000.OUT       0 26-03-14  9:30:00");
  EXPECT_EQ(Row(0, 19).substr(0, 16), " 16 0001000F.OUT");
  EXPECT_EQ(Row(0, 24), "CR=More  ESC=Quit");
  EXPECT_EQ(Row(1, 4), " 17 00010010.OUT      16 26-03-14  9:30:00");
  EXPECT_EQ(Row(1, 8), " 21");
  EXPECT_EQ(Row(1, 24), "No more files  {Cr}");
  // A layout without a dot gets ".*"; with a colon it is used as it is.
  host.Write("C:\\FILES\\NEWS.TXT", "n");
  EXPECT_EQ(Run({"Ic:\\files\\news\r", "\r", "Q"}), 0);
  EXPECT_EQ(Row(3, 3), "    Files matching [c:\\files\\news.*]");
  EXPECT_EQ(Row(3, 4).substr(0, 16), "  1 NEWS.TXT    ");
  // Nothing matches: the items do not stand under the heading as if they did.
  EXPECT_EQ(Run({"INOSUCH\r", "\r", "Q"}), 0);
  EXPECT_EQ(Row(5, 3), "    Files matching [C:\\OUT\\nosuch.*]");
  EXPECT_EQ(Row(5, 4), "");
  EXPECT_EQ(Row(5, 24), "No more files  {Cr}");
}

TEST_F(OutboundMgrTest, ZoneChangeFindsBinkdDirectory) {
  host.Write("C:\\out.002\\139c0669.cut", BundleBytes({2, 201, 56, 0}, {2, 5020, 1641, 0}, 1));
  EXPECT_EQ(Run({"Z0\r", "\r", "1\r", "\r", "3\r", "\r", "Z2\r", "Q"}), 0);
  EXPECT_TRUE(Said("Zone must be 1-4095"));
  EXPECT_TRUE(Said("Already there!"));
  EXPECT_TRUE(Said("Zoned dir, \"C:\\OUT.003\\\", not found."));
  EXPECT_EQ(Row(6, 2), "Zone: 2     Aka: 2:201/56.0" + std::string(11, ' ') + "Dir: C:\\OUT.002\\");
  EXPECT_EQ(Row(6, 4).substr(0, 26), "  1  5020/1641  BUND Crsh ");
}

// The zone field takes digits only: a blank typed between them is refused,
// so "1 2" is zone 12, not zone 1.
TEST_F(OutboundMgrTest, TheZoneFieldTakesDigitsOnly) {
  EXPECT_EQ(Run({"", "Z1 2\r", "\r", "\x1b", "Q"}), 0);
  EXPECT_TRUE(Said("Zoned dir, \"C:\\OUT.00C\\\", not found."));
  EXPECT_FALSE(Said("Already there!"));
}

TEST_F(OutboundMgrTest, DosCommandRunsThroughTheShell) {
  const std::string marker = host.Linux("C:\\OUT\\made-by-shell");
  EXPECT_EQ(Run({"*echo hello > " + marker + "\r", " ", "Q"}), 0);
  EXPECT_EQ(Row(0, 24).substr(69), "[AnyKey]");
  EXPECT_EQ(host.Read("C:\\OUT\\made-by-shell"), "hello\n");
  // The shell changed the hold area, but only a change by kTal scans again.
  EXPECT_EQ(Row(1, 20).substr(0, 13), "      0 Items");
}

// --- a failed rescan ends the manager -----------------------------------------

TEST_F(OutboundMgrTest, FailedRescanEndsTheManager) {
  Put("C:\\OUT\\0001000A.CUT", "b");
  Put("C:\\OUT\\0001000A.REQ", ListText({"A", "B"}));
  hold.set_capacity(4);
  // A new file appears; the rescan after the change of handle finds no room.
  EXPECT_EQ(Run({"*echo x > " + host.Linux("C:\\OUT\\0001000B.OUT") + "\r", " ", "H1\r", "\r", "\r"}), 0);
  EXPECT_TRUE(Said("MemErr: No room for new entries"));
  EXPECT_TRUE(Said("Object scan failed after handling change"));
  EXPECT_FALSE(hold.loaded());
  EXPECT_EQ(Out(), (std::vector<std::string>{"0001000A.HUT", "0001000A.REQ", "0001000B.OUT"}));
}

// --- one row of the table ----------------------------------------------------

MailItem RowItem(int kind, int flavour, int net, int node, int64_t size, std::string text) {
  MailItem item;
  item.kind = item.group_kind = static_cast<int16_t>(kind);
  item.flavour = static_cast<int16_t>(flavour);
  item.net = static_cast<int16_t>(net);
  item.node = static_cast<int16_t>(node);
  item.size = size;
  item.text = std::move(text);
  return item;
}
MailItem Dated(MailItem item, int year, int month, int day, int hour, int minute) {
  item.date = static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day);
  item.time = static_cast<uint16_t>(hour << 11 | minute << 5);
  return item;
}
MailItem Missing(MailItem item) {
  item.missing = true;
  return item;
}

// Ref, the 13-column address, the 10-column type and flavour, the 20-column
// date, time and size, and 30 characters of text, for every kind.
TEST(ItemRowTextTest, EveryKindAndColumn) {
  const std::string name = "00660065.CUT";
  struct Case {
    int ref;
    MailItem item;
    bool same;
    std::string row;
  } cases[] = {
      {1, Dated(RowItem(kKindBundle, kFlavourCrash, 102, 101, 1234, name), 2026, 3, 14, 9, 30), false,
       "  1   102/101   BUND Crsh 260314 0930    1234 00660065.CUT"},
      // Years after 1999 show as the year modulo 100, in the same two digits.
      {12, Dated(RowItem(kKindBundle, kFlavourNorm, 1, 2, 9, "a"), 2005, 1, 2, 3, 4), false,
       " 12     1/2     BUND Norm 050102 0304       9 a"},
      {123, Dated(RowItem(kKindBundle, kFlavourNorm, 1, 2, 9, "a"), 1999, 12, 31, 23, 59), false,
       "123     1/2     BUND Norm 991231 2359       9 a"},
      // POLL: a bundle of exactly 60 bytes, a bundle or attach list of none.
      {2, Dated(RowItem(kKindBundle, kFlavourHold, 1, 2, 60, "b"), 2026, 3, 14, 9, 30), false,
       "  2     1/2     POLL Hold 260314 0930      60 b"},
      {2, Dated(RowItem(kKindBundle, kFlavourLeave, 1, 2, 0, "b"), 2026, 3, 14, 9, 30), false,
       "  2     1/2     POLL Leav 260314 0930       0 b"},
      {2, Dated(RowItem(kKindFileAttach, kFlavourDirect, 1, 2, 0, "b"), 2026, 3, 14, 9, 30), false,
       "  2     1/2     POLL Drec 260314 0930       0 b"},
      {2, Dated(RowItem(kKindFileAttach, kFlavourNorm, 1, 2, 60, "b"), 2026, 3, 14, 9, 30), false,
       "  2     1/2     FiAt Norm 260314 0930      60 b"},
      {2, Dated(RowItem(kKindArcmail, kFlavourNone, 1, 2, 0, "b"), 2026, 3, 14, 9, 30), false,
       "  2     1/2     ARCM .... 260314 0930       0 b"},
      {2, Dated(RowItem(kKindPacket, kFlavourNone, 1, 2, 60, "b"), 2026, 3, 14, 9, 30), false,
       "  2     1/2     PKT? .... 260314 0930      60 b"},
      {2, Dated(RowItem(kKindRequestList, kFlavourNone, 1, 2, 7, "b"), 2026, 3, 14, 9, 30), false,
       "  2     1/2     FiRq .... 260314 0930       7 b"},
      {2, Dated(RowItem(kKindBadXfer, kFlavourNone, 1, 2, 7, "b"), 2026, 3, 14, 9, 30), false,
       "  2     1/2     BadZ .... 260314 0930       7 b"},
      // Kinds shown by one word across Type and Stat.
      {3, Dated(RowItem(kKindFail, kFlavourNone, 1, 2, 2, "0001000A.$$1 (3 Tries)"), 2026, 3, 14, 9, 30),
       false, "  3     1/2     NoConnect 260314 0930       2 0001000A.$$1 (3 Tries)"},
      {3, Dated(RowItem(kKindOrphan, kFlavourNone, 1, 2, 2, "b"), 2026, 3, 14, 9, 30), false,
       "  3     1/2     NoAddress 260314 0930       2 b"},
      {3, Dated(RowItem(kKindOther, kFlavourNone, 0, 0, 2, "README.TXT"), 2026, 3, 14, 9, 30), false,
       "  3     0/0     Other     260314 0930       2 README.TXT"},
      // Entries, missing and undated items, the ditto mark.
      {4, Dated(RowItem(kKindAttachedFile, kFlavourNone, 1, 2, 1000, "c:\\a.zip"), 2026, 3, 10, 8, 0),
       true, "  4      \"      |... .... 260310 0800    1000 c:\\a.zip"},
      {5, Missing(RowItem(kKindAttachedFile, kFlavourNone, 1, 2, 0, "c:\\gone.zip")), true,
       "  5      \"      |... .... ...... .... missing c:\\gone.zip"},
      {6, RowItem(kKindRequestedFile, kFlavourNone, 1, 2, 0, "files !pw"), true,
       "  6      \"      |... .... ...... .... ....... files !pw"},
      {7, Missing(RowItem(kKindFileAttach, kFlavourCrash, 1, 2, 0, "0001000A.CLO")), false,
       "  7     1/2     POLL Crsh ...... .... missing 0001000A.CLO"},
      // Addresses: negative numbers, and a net too wide for its column.
      {8, RowItem(kKindBundle, kFlavourNorm, 0, -1, 5, "b"), false,
       "  8     0/-1    BUND Norm ...... .... ....... b"},
      {8, RowItem(kKindBundle, kFlavourNorm, -9999, 5, 5, "b"), false,
       "  8 -9999/5     BUND Norm ...... .... ....... b"},
      {8, RowItem(kKindBundle, kFlavourNorm, -10000, 5, 5, "b"), false,
       "  8 WeirdAddr   BUND Norm ...... .... ....... b"},
      // At most 30 characters of text, control characters shown as '~'.
      {9, RowItem(kKindAttachedFile, kFlavourNone, 1, 2, 0, std::string(40, 'x')), true,
       "  9      \"      |... .... ...... .... ....... " + std::string(30, 'x')},
      {9, RowItem(kKindAttachedFile, kFlavourNone, 1, 2, 0, "a\x1b[2Jb"), true,
       "  9      \"      |... .... ...... .... ....... a~[2Jb"},
  };
  for (const Case& c : cases) EXPECT_EQ(ItemRowText(c.ref, c.item, c.same), c.row) << c.row;
}

// --- the sample host -----------------------------------------------------

TEST_F(OutboundMgrTest, SampleOutboundShowsEveryKind) {
  fixtures::SampleOutboundLayout layout;
  layout.outbound = host.Linux("C:\\OUT");
  layout.files = host.Linux("C:\\FILES");
  layout.files_dos = "C:\\FILES\\";
  layout.home = kHome;
  std::string error;
  ASSERT_TRUE(fixtures::WriteSampleOutbound(layout, &error)) << error;
  host.settings.config.ohm_filter = 31;
  EXPECT_EQ(Run({"", "+", "+", "Q"}), 0);
  std::string all = host.shots[0] + host.shots[1] + host.shots[2];
  for (const char* word : {"BUND Norm", "BUND Crsh", "BUND Hold", "BUND Drec", "BUND Leav",
                           "POLL Crsh", "FiAt Norm", "FiAt Hold", "FiAt Crsh", "POLL Drec",
                           "FiAt Leav", "|... ....", "FiRq ....", "NoConnect", "NoAddress",
                           "ARCM ....", "PKT? ....", "BadZ ....", "Other", " missing ",
                           "00660065.bsy", "00660065.try", "00670001.hld", "(3 Tries)",
                           "^c:\\files\\report.txt", "nodediff.a* +6a1b2c00"})
    EXPECT_NE(all.find(word), std::string::npos) << word;
  EXPECT_EQ(all.find("sent.zip"), std::string::npos);
  // The second zone, in binkd's lower-case directory.
  EXPECT_EQ(Run({"Z2\r", "Q"}), 0);
  EXPECT_NE(host.shots.back().find(" 5020/1641  BUND Crsh"), std::string::npos);
  EXPECT_NE(host.shots.back().find("139c0669.hlo"), std::string::npos);
}

}  // namespace
}  // namespace ktal
