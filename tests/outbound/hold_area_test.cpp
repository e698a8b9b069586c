// The hold area: naming, classification, the scan into the mail item table,
// Merge and the removal of one list entry, on real files under a temporary
// drive C:.
#include "outbound/hold_area.h"
#include "outbound/hold_area_view.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fixtures/hold_area_fixture.h"
#include "support/manager_host.h"
#include "platform/dos_path.h"

namespace ktal {
namespace {

using fixtures::BundleBytes;
using fixtures::ListText;
using fixtures::RequestLine;

// The extension alone decides kind and flavour, and case is ignored, so "hut" and "clo" classify
// like their capitals. For bundles and attach lists the first letter picks the flavour: O normal,
// C crash, H hold, D direct, N leave. "$$" plus a digit, "$" plus two digits, and "$$$" are failed
// sends, while "$A1" is not. Two-letter "SU", four-letter "OUTX" and the mailer's bsy, try and hld
// files all fall to Other.
TEST(HoldAreaNames, ExtensionTable) {
  const struct {
    const char* ext;
    int kind, flavour;
  } cases[] = {
      {"OUT", kKindBundle, kFlavourNorm},      {"CUT", kKindBundle, kFlavourCrash},
      {"hut", kKindBundle, kFlavourHold},      {"DUT", kKindBundle, kFlavourDirect},
      {"NOT", kKindBundle, kFlavourLeave},     {"FLO", kKindFileAttach, kFlavourNorm},
      {"clo", kKindFileAttach, kFlavourCrash}, {"HLO", kKindFileAttach, kFlavourHold},
      {"DLO", kKindFileAttach, kFlavourDirect},{"NFO", kKindFileAttach, kFlavourLeave},
      {"$$X", kKindOrphan, kFlavourNone},      {"$$1", kKindFail, kFlavourNone},
      {"$12", kKindFail, kFlavourNone},        {"$$$", kKindFail, kFlavourNone},
      {"$A1", kKindOther, kFlavourNone},       {"SU0", kKindArcmail, kFlavourNone},
      {"mo9", kKindArcmail, kFlavourNone},     {"SAZ", kKindArcmail, kFlavourNone},
      {"SU", kKindOther, kFlavourNone},        {"REQ", kKindRequestList, kFlavourNone},
      {"PKT", kKindPacket, kFlavourNone},      {"Z", kKindBadXfer, kFlavourNone},
      {"z", kKindBadXfer, kFlavourNone},       {"bsy", kKindOther, kFlavourNone},
      {"try", kKindOther, kFlavourNone},       {"hld", kKindOther, kFlavourNone},
      {"", kKindOther, kFlavourNone},          {"OUTX", kKindOther, kFlavourNone},
  };
  // Streaming the extension into each expectation names the row that failed, which matters in a
  // table this long.
  for (const auto& c : cases) {
    KindFlavour kf = ClassifyExtension(c.ext);
    EXPECT_EQ(kf.kind, c.kind) << c.ext;
    EXPECT_EQ(kf.flavour, c.flavour) << c.ext;
  }
  // The labels come from fixed tables. FlavourOf with an index outside them, here 99, still
  // returns an entry, and its stat word is four dots.
  EXPECT_STREQ(KindWord(kKindAttachedFile), "|...");
  EXPECT_STREQ(KindWord(kKindOther), "Other");
  EXPECT_STREQ(FlavourOf(kFlavourDirect).verb, "DIRECT");
  EXPECT_STREQ(FlavourOf(kFlavourLeave).list_ext, "NFO");
  EXPECT_STREQ(FlavourOf(99).stat_word, "....");
}

// Address 0 is in zone 1, so zone 1 uses the outbound directory itself. Every other zone gets its
// number as a three-digit hex extension: zone 2 gives OUT.002 and zone 0xABC gives OUT.ABC. Any
// extension on the last directory is replaced (OUT.DIR becomes OUT), while earlier components keep
// theirs (VORN.X). A missing trailing backslash is added, and the root stays as it is.
TEST(HoldAreaNames, ZoneDirectories) {
  SystemPaths paths;
  paths.addresses[0] = NetAddress{1, 234, 56, 0};
  const struct {
    const char* outbound;
    int zone;
    const char* dir;
  } cases[] = {
      {"C:\\OUT\\", 1, "C:\\OUT\\"},          {"C:\\OUT\\", 2, "C:\\OUT.002\\"},
      {"C:\\OUT", 1, "C:\\OUT\\"},            {"C:\\OUT\\", 0xABC, "C:\\OUT.ABC\\"},
      {"C:\\VORN\\OUT.DIR\\", 1, "C:\\VORN\\OUT\\"},
      {"C:\\VORN.X\\OUT\\", 3, "C:\\VORN.X\\OUT.003\\"},
      {"\\", 1, "\\"},
  };
  for (const auto& c : cases) {
    // One paths object serves every row, so only outbound changes between rows.
    paths.outbound = c.outbound;
    EXPECT_EQ(ZoneDirectory(paths, c.zone), c.dir) << c.outbound << " zone " << c.zone;
  }
  // A base name is eight hex digits: four for the net and four for the node, each read as a signed
  // 16-bit value. FFFF becomes -1, and 0x139C and 0x0669 become 5020 and 1641.
  int16_t net, node;
  EXPECT_TRUE(AddressOfName("0000FFFF", &net, &node));
  EXPECT_EQ(net, 0);
  EXPECT_EQ(node, -1);
  EXPECT_TRUE(AddressOfName("139c0669", &net, &node));  // binkd writes lower case
  EXPECT_EQ(net, 5020);
  EXPECT_EQ(node, 1641);
  // A name that is not eight hex digits yields false, which is how files without an address are
  // told apart.
  EXPECT_FALSE(AddressOfName("README", &net, &node));
  // The reverse direction writes capitals, and node -1 comes back as FFFF.
  EXPECT_EQ(NodeBaseName(5020, -1), "139CFFFF");
}

// A stamp is a "+" or "-" followed by exactly eight hex digits, and both signs count. Seven
// digits, a trailing letter, a missing sign or non-hex digits give no stamp.
TEST(HoldAreaNames, RequestStamps) {
  const struct {
    const char* line;
    bool has;
    int32_t stamp;
  } cases[] = {
      {"nodelist.zip !pw +6a1b2c00", true, 0x6A1B2C00},
      {"nodelist.zip +6a1b2c00", true, 0x6A1B2C00},
      {"nodelist.zip -0000ffff", true, 0xFFFF},
      {"nodelist.zip +6a1b2c0", false, 0},     // seven digits
      {"nodelist.zip !pw", false, 0},
      {"nodelist.zip !pw 6a1b2c00x", false, 0},
      {"nodelist.zip", false, 0},
      {"nodelist.zip +6a1b2cxz", false, 0},    // not hexadecimal
  };
  for (const auto& c : cases) {
    int32_t stamp = 0;
    EXPECT_EQ(RequestStamp(c.line, &stamp), c.has) << c.line;
    // The stamp value is compared only for rows where one was found.
    if (c.has) {
      EXPECT_EQ(stamp, c.stamp) << c.line;
    }
  }
}

// Visible weighs kind, size and filter bits. Bundles and orphans show with no filter, and attached
// and requested files need kOhmFiles. Failed sends need kOhmNoCalls, not kOhmFiles. Empty arcmail
// needs kOhmZarcs, but arcmail of five bytes shows with no filter. Bad transfers need kOhmZmods,
// and Other needs kOhmOthers, which 0x0F does not include.
TEST(HoldAreaNames, Visibility) {
  MailItem item;
  const struct {
    int kind;
    int64_t size;
    uint32_t filter;
    bool visible;
  } cases[] = {
      {kKindBundle, 10, 0, true},           {kKindAttachedFile, 0, 0, false},
      {kKindAttachedFile, 0, kOhmFiles, true},{kKindRequestedFile, 0, kOhmFiles, true},
      {kKindFail, 2, kOhmFiles, false},     {kKindFail, 2, kOhmNoCalls, true},
      {kKindArcmail, 0, 0, false},          {kKindArcmail, 0, kOhmZarcs, true},
      {kKindArcmail, 5, 0, true},           {kKindBadXfer, 5, kOhmZarcs, false},
      {kKindBadXfer, 5, kOhmZmods, true},   {kKindOther, 5, 0x0F, false},
      {kKindOther, 5, kOhmOthers, true},    {kKindOrphan, 5, 0, true},
  };
  for (const auto& c : cases) {
    // One item is reused for every row and only kind and size are set, so the expected results
    // depend on nothing else in MailItem.
    item.kind = static_cast<int16_t>(c.kind);
    item.size = c.size;
    EXPECT_EQ(Visible(item, c.filter), c.visible) << c.kind << " " << c.filter;
  }
}

// Each test gets a fresh host with its own temporary drive C: and a HoldArea built on
// host.settings. Several tests change those settings after construction (addresses, time zone,
// outbound path) and expect hold to act on the change.
class HoldAreaTest : public ::testing::Test {
 protected:
  HoldAreaTest() : hold(host.settings) {}

  // Twenty carriage returns are queued before scanning, so any message the scan shows, such as the
  // too-much-mail warning, is answered at once instead of waiting on the terminal.
  int Scan() {
    host.t.term.Type(std::string(20, '\r'));  // answers for any message
    return ScanShown(host.t.con, hold);
  }
  // Collects the display text of every loaded item in table order, so a whole ordering can be
  // compared in one expectation.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const MailItem& item : hold.items()) texts.push_back(item.text);
    return texts;
  }
  // The returned pointer points into hold's table and is only meaningful until the next scan
  // rebuilds it. It is nullptr when no item has exactly that text.
  const MailItem* Find(std::string_view text) const {
    for (const MailItem& item : hold.items())
      if (item.text == text) return &item;
    return nullptr;
  }

  test::ManagerHost host;
  HoldArea hold;
};

// A directory with no files still counts as loaded, with zero items and zero bytes.
TEST_F(HoldAreaTest, EmptyDirectoryScansToNothing) {
  EXPECT_EQ(Scan(), kScanOk);
  EXPECT_EQ(hold.count(), 0);
  EXPECT_EQ(hold.byte_total(), 0);
  EXPECT_TRUE(hold.loaded());
}

TEST_F(HoldAreaTest, TableOrderAndAddresses) {
  // Our address 1:100/5 matters only for the arcmail name, whose hex digits are differences from
  // it rather than an address.
  host.settings.paths.addresses[0] = NetAddress{1, 100, 5, 0};
  host.Write("C:\\OUT\\00000000.OUT", BundleBytes({1, 100, 5, 0}, {1, 0, 0, 0}, 1));
  host.Write("C:\\OUT\\0000FFFF.OUT", BundleBytes({1, 100, 5, 0}, {1, 0, -1, 0}, 1));
  host.Write("C:\\OUT\\0001FFFE.MO0", "arc");
  host.Write("C:\\OUT\\00630007.CUT", BundleBytes({1, 100, 5, 0}, {1, 99, 7, 0}, 2));
  host.Write("C:\\OUT\\00630007.$$2", std::string("\x02\x00", 2));
  host.Write("C:\\OUT\\00630007.$$X", "x");
  host.Write("C:\\OUT\\00630007.HLO", "");
  host.Write("C:\\OUT\\README.OUT", "not a bundle name");
  host.Write("C:\\OUT\\notes.txt", "other");
  ASSERT_EQ(Scan(), kScanOk);
  // Rows sort by signed net, then signed node, then kind, and ties keep scan order. 0000FFFF (node
  // -1) comes before 00000000. Names without an address sit at net 0, node 0. At 99/7 the failed
  // send comes first, then the bundle, the attach list, the arcmail and last the orphan. The empty
  // HLO adds no entries.
  EXPECT_EQ(Texts(), (std::vector<std::string>{"0000FFFF.OUT", "00000000.OUT", "README.OUT",
                                               "notes.txt", "00630007.$$2 (2 Tries)",
                                               "00630007.CUT", "00630007.HLO", "0001FFFE.MO0",
                                               "00630007.$$X"}));
  // Item takes a 1-based index.
  const MailItem& first = hold.Item(1);
  EXPECT_EQ(first.net, 0);
  EXPECT_EQ(first.node, -1);
  const MailItem* arc = Find("0001FFFE.MO0");
  ASSERT_NE(arc, nullptr);
  EXPECT_EQ(arc->net, 99);  // 100 - 1
  // 0xFFFE read as a signed 16-bit value is -2, so the node is 5 - (-2) = 7. That is the same 99/7
  // as the 00630007 files.
  EXPECT_EQ(arc->node, 7);  // 5 - 0xFFFE in 16 bits
  EXPECT_EQ(arc->kind, kKindArcmail);
  // The first two bytes of a failed send, low byte first, give the try count shown after the name.
  // file_name keeps the bare name, and ItemPath joins it to the zone directory.
  const MailItem* fail = Find("00630007.$$2 (2 Tries)");
  ASSERT_NE(fail, nullptr);
  EXPECT_EQ(fail->file_name, "00630007.$$2");
  EXPECT_EQ(hold.ItemPath(*fail), "C:\\OUT\\00630007.$$2");
  // Bundles count into the byte total, other files do not.
  int64_t bundles = 0;
  for (const MailItem& item : hold.items())
    if (item.kind == kKindBundle) bundles += item.size;
  EXPECT_EQ(hold.byte_total(), bundles);
  // Three real bundles must sum to more than 180 bytes, which shows their sizes were added rather
  // than left at zero.
  EXPECT_GT(bundles, 3 * 60);
}

TEST_F(HoldAreaTest, AttachListEntries) {
  host.Write("C:\\FILES\\X.ZIP", std::string(1000, 'x'));
  host.Write("C:\\FILES\\Mixed.Txt", std::string(20, 'm'));
  const std::string long_line = "C:\\FILES\\" + std::string(200, 'L') + ".ZIP";
  // The list mixes what an attach list can hold: padding spaces, a blank line, a "~" line, "^" and
  // "#" prefixes, a name that does not exist, a line longer than kListLineMax, an embedded NUL, a
  // wildcard, and text after a ^Z that ends the list.
  host.Write("C:\\OUT\\0001000A.FLO",
             ListText({"  ^C:\\FILES\\X.ZIP  ", "", "~C:\\FILES\\SENT.ZIP", "#c:\\files\\mixed.txt",
                       "C:\\FILES\\GONE.ZIP", long_line, std::string("C:\\FILES\\X.ZIP\0junk", 19),
                       "C:\\FILES\\*.ZIP"}) +
                 "\x1a" "C:\\FILES\\AFTER.EOF\r\n");
  ASSERT_EQ(Scan(), kScanOk);
  // There are seven items: the list itself plus six entries. The blank line, the "~" line and
  // everything after ^Z give none.
  ASSERT_EQ(hold.count(), 7);
  EXPECT_EQ(hold.Item(1).kind, kKindFileAttach);
  EXPECT_FALSE(hold.Item(1).missing);
  // Entry texts are trimmed and lower-cased with "^" and "#" kept, but the file is looked up
  // without the prefix. The long line is cut and found missing, and the NUL line stays whole and
  // matches nothing. The wildcard takes the size of its one match, X.ZIP.
  const struct {
    std::string text;
    bool missing;
    int64_t size;
  } expected[] = {
      {"^c:\\files\\x.zip", false, 1000},
      {"#c:\\files\\mixed.txt", false, 20},
      {"c:\\files\\gone.zip", true, 0},
      {ListLineForm(long_line), true, 0},
      {std::string("c:\\files\\x.zip\0junk", 19), true, 0},
      {"c:\\files\\*.zip", false, 1000},
  };
  for (int i = 0; i < 6; ++i) {
    const MailItem& e = hold.Item(i + 2);
    EXPECT_EQ(e.text, expected[i].text) << i;
    EXPECT_EQ(e.missing, expected[i].missing) << i;
    EXPECT_EQ(e.size, expected[i].size) << i;
    EXPECT_EQ(e.kind, kKindAttachedFile);
    EXPECT_EQ(e.net, 1);
    EXPECT_EQ(e.node, 10);
    EXPECT_EQ(e.file_name, "0001000A.FLO");
    // Only a file that was found gets a date, so a nonzero date must go with missing being false.
    EXPECT_EQ(e.date != 0, !expected[i].missing) << i;
  }
  // Item 5 is the over-long line, cut to exactly kListLineMax characters.
  EXPECT_EQ(hold.Item(5).text.size(), kListLineMax);
  // Found attached files count into the total, and the list file does not. 1000 for ^X.ZIP, 20 for
  // mixed.txt and 1000 again for the wildcard give 2020.
  EXPECT_EQ(hold.byte_total(), 2020);
}

TEST_F(HoldAreaTest, OrderIsBySignedNetNodeKindAndScanOrder) {
  // Names read as signed 16-bit halves. 80000000 is net -32768, FFFF8000 is -1/-32768, 00008000 is
  // 0/-32768, and 7FFF7FFF is the largest of all, so an unsigned sort would give a different
  // order.
  const char* names[] = {"7FFF7FFF.OUT", "00000000.OUT", "80000000.OUT", "FFFFFFFF.OUT",
                         "FFFF8000.OUT", "00007FFF.$$1", "00007FFF.OUT", "00008000.REQ",
                         "00008000.FLO", "00008000.$$X", "FFFF0001.Z"};
  // All files start empty, and the REQ and FLO are then rewritten with two lines each. The empty
  // $$1 has no try count to show.
  for (const char* name : names) host.Write(std::string("C:\\OUT\\") + name, "");
  host.Write("C:\\OUT\\00008000.REQ", ListText({"b.zip", "a.zip"}));
  host.Write("C:\\OUT\\00008000.FLO", ListText({"C:\\NONE\\2", "C:\\NONE\\1"}));
  ASSERT_EQ(Scan(), kScanOk);
  // Within 0/-32768 the attach list comes before the request list, with the orphan after both.
  // Each list is followed by its entries in file order, not sorted by name.
  EXPECT_EQ(Texts(), (std::vector<std::string>{
                         "80000000.OUT", "FFFF8000.OUT", "FFFFFFFF.OUT", "FFFF0001.Z",
                         "00008000.FLO", "c:\\none\\2", "c:\\none\\1", "00008000.REQ", "b.zip",
                         "a.zip", "00008000.$$X", "00000000.OUT", "00007FFF.$$1", "00007FFF.OUT",
                         "7FFF7FFF.OUT"}));
}

TEST_F(HoldAreaTest, AttachedFilesOfEverySpelling) {
  // Several spellings of one name: the exact one first, else the first in
  // name order that is a file (the capitals here name a directory).
  host.Write("C:\\FILES\\Report.Txt", std::string(20, 'r'));
  // Report.Txt sorts before report.TXT because capitals come first, so it is the one counted for
  // REPORT.TXT.
  host.Write("C:\\FILES\\report.TXT", std::string(30, 'r'));
  // Writing a file inside makes REPORT.TXT a directory, which the exact-spelling rule must pass
  // over.
  host.Write("C:\\FILES\\REPORT.TXT\\INSIDE", "a directory");
  host.Write("C:\\FILES\\exact.zip", std::string(3, 'e'));
  host.Write("C:\\FILES\\EXACT.ZIP", std::string(4, 'E'));
  host.Write("C:\\FILES\\CAPS.ZIP", std::string(5, 'c'));
  host.Write("C:\\FILES\\caps.Zip", std::string(6, 'c'));
  host.Write("C:\\OUT\\0001000A.FLO",
             ListText({"C:\\FILES\\REPORT.TXT", "c:\\files\\exact.zip", "C:\\Files\\Caps.zip",
                       "c:\\files\\report.txt\\inside", "c:\\files\\report.txt\\"}));
  ASSERT_EQ(Scan(), kScanOk);
  ASSERT_EQ(hold.count(), 6);
  // Sizes are in list order. 20 comes from Report.Txt and 3 from the exact exact.zip. 5 comes from
  // CAPS.ZIP, which precedes caps.Zip in name order. 11 comes from INSIDE, reached through the
  // directory, and 0 from the path ending in a backslash, which names no file.
  const int64_t sizes[] = {20, 3, 5, 11, 0};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(hold.Item(i + 2).size, sizes[i]) << hold.Item(i + 2).text;
    EXPECT_EQ(hold.Item(i + 2).missing, sizes[i] == 0) << hold.Item(i + 2).text;
  }
  // The missing entry adds nothing, so the total is 39.
  EXPECT_EQ(hold.byte_total(), 20 + 3 + 5 + 11);
}

// Nothing is kept between scans: each one re-reads the directory, the lists and the attached
// files' sizes.
TEST_F(HoldAreaTest, EveryScanSeesTheFilesAsTheyAreNow) {
  host.Write("C:\\OUT\\0001000A.FLO", ListText({"C:\\FILES\\LATE.ZIP", "C:\\FILES\\Grows.Txt"}));
  host.Write("C:\\FILES\\Grows.Txt", "1");
  ASSERT_EQ(Scan(), kScanOk);
  ASSERT_EQ(hold.count(), 3);
  EXPECT_TRUE(hold.Item(2).missing);
  EXPECT_EQ(hold.Item(3).size, 1);
  // The lower-case late.zip satisfies the list's LATE.ZIP, since the lookup ignores case.
  host.Write("C:\\FILES\\late.zip", "here");
  host.Write("C:\\FILES\\Grows.Txt", "longer");
  host.Write("C:\\OUT\\0001000A.$$1", std::string("\x04\x00", 2));
  ASSERT_EQ(Scan(), kScanOk);
  ASSERT_EQ(hold.count(), 4);
  // The new failed send sorts before the list at the same address, which moves the entries to
  // items 3 and 4.
  EXPECT_EQ(hold.Item(1).text, "0001000A.$$1 (4 Tries)");
  EXPECT_FALSE(hold.Item(3).missing);
  EXPECT_EQ(hold.Item(3).size, 4);
  EXPECT_EQ(hold.Item(4).size, 6);
  // 4 bytes of late.zip plus 6 of Grows.Txt make 10; the failed send does not count.
  EXPECT_EQ(hold.byte_total(), 10);
  std::remove(host.Linux("C:\\FILES\\late.zip").c_str());
  ASSERT_EQ(Scan(), kScanOk);
  // Once the file is gone the entry is missing again, and only Grows.Txt's 6 bytes remain.
  EXPECT_TRUE(hold.Item(3).missing);
  EXPECT_EQ(hold.byte_total(), 6);
}

TEST_F(HoldAreaTest, RequestListEntries) {
  // With UTC0 a stamp turns into DOS date and time with no offset.
  host.settings.zone = ParseTimeZone("UTC0");
  host.Write("C:\\OUT\\0001000A.REQ",
             ListText({RequestLine("NODELIST.ZIP"), RequestLine("FILES", "Secret", '+', 0x6A1B2C00),
                       RequestLine("NODEDIFF.A*", "", '-', 0x3A000000), "ALLFILES +6A1B2C0",
                       "  ", "~TILDE.ZIP"}));
  ASSERT_EQ(Scan(), kScanOk);
  // The whitespace-only line gives no entry, so the six items are the list and five requests.
  ASSERT_EQ(hold.count(), 6);
  EXPECT_EQ(hold.Item(1).kind, kKindRequestList);
  // Request entries are lower-cased, and without a stamp their date is 0.
  EXPECT_EQ(hold.Item(2).text, "nodelist.zip");
  EXPECT_EQ(hold.Item(2).date, 0);
  // 0x6A1B2C00 is 2026-05-30 18:27:12 UTC.
  DosCalendar when = UnpackDosDateTime({hold.Item(3).date, hold.Item(3).time});
  EXPECT_EQ(when.year, 2026);
  EXPECT_EQ(when.month, 5);
  EXPECT_EQ(when.day, 30);
  EXPECT_EQ(when.hour, 18);
  EXPECT_EQ(when.minute, 27);
  // The password and stamp stay in the entry text, lower-cased like the name.
  EXPECT_EQ(hold.Item(3).text, "files !secret +6a1b2c00");
  EXPECT_EQ(UnpackDosDateTime({hold.Item(4).date, hold.Item(4).time}).year, 2000);
  EXPECT_EQ(hold.Item(5).date, 0);  // seven digits are no stamp
  EXPECT_EQ(hold.Item(6).text, "~tilde.zip");  // request lists keep "~" lines
  // Requested files are never looked up on disk, so each has size 0 and none is marked missing.
  for (int i = 2; i <= 6; ++i) {
    EXPECT_EQ(hold.Item(i).kind, kKindRequestedFile);
    EXPECT_EQ(hold.Item(i).size, 0);
    EXPECT_FALSE(hold.Item(i).missing);
  }
}

// A failed send needs two bytes for its count, and with only one it keeps its bare name.
TEST_F(HoldAreaTest, TryCountThatCannotBeReadKeepsItsName) {
  host.Write("C:\\OUT\\0001000A.$$1", "\x03");
  host.Write("C:\\OUT\\0001000B.$$1", std::string("\x03\x01", 2));
  host.Write("C:\\OUT\\" + std::string(30, 'A') + ".$$1", std::string("\x09\x00", 2));
  ASSERT_EQ(Scan(), kScanOk);
  // Thirty letters and ".$$1" make 34 characters, so only " (9 T" of the suffix fits.
  EXPECT_EQ(hold.Item(1).text, std::string(30, 'A') + ".$$1 (9 T");  // cut at 39 characters
  EXPECT_EQ(hold.Item(2).text, "0001000A.$$1");
  // The bytes 03 01, read low byte first, give 3 + 256 = 259.
  EXPECT_EQ(hold.Item(3).text, "0001000B.$$1 (259 Tries)");
}

// In this zone the mailer writes lower-case directory and file names.
TEST_F(HoldAreaTest, BinkdLowerCaseFilesAndZoneDirectory) {
  host.Write("C:\\out.002\\139c0669.cut", BundleBytes({2, 201, 56, 0}, {2, 5020, 1641, 0}, 1));
  host.Write("C:\\out.002\\139c0669.bsy", "");
  host.Write("C:\\out.002\\139c0669.try", "\x01\x00\x02\x00");
  host.Write("C:\\out.002\\139c0669.hlo", ListText({"c:\\files\\none.zip"}));
  // SetZone makes aka 2 here. The zone directory is named in capitals yet still finds the
  // lower-case out.002.
  hold.SetZone(2);
  EXPECT_EQ(hold.aka(), 2);
  EXPECT_EQ(hold.ZoneDir(), "C:\\OUT.002\\");
  ASSERT_EQ(Scan(), kScanOk);
  ASSERT_EQ(hold.count(), 5);
  // The mailer's own files are Other, with no address.
  EXPECT_EQ(Texts(), (std::vector<std::string>{"139c0669.bsy", "139c0669.try", "139c0669.cut",
                                               "139c0669.hlo", "c:\\files\\none.zip"}));
  EXPECT_EQ(hold.Item(1).kind, kKindOther);
  EXPECT_EQ(hold.Item(1).net, 0);
  EXPECT_EQ(hold.Item(3).kind, kKindBundle);
  EXPECT_EQ(hold.Item(3).flavour, kFlavourCrash);
  EXPECT_EQ(hold.Item(3).net, 5020);
  EXPECT_EQ(hold.Item(3).node, 1641);
  EXPECT_EQ(hold.Item(4).flavour, kFlavourHold);
  // The hold list's one entry is missing because c:\files\none.zip does not exist.
  EXPECT_TRUE(hold.Item(5).missing);
  // A zone with no address of its own scans from aka 0.
  hold.SetZone(3);
  EXPECT_EQ(hold.aka(), 0);
}

TEST_F(HoldAreaTest, FileLimitLoads799AndWarns) {
  // 801 bundles exceed the file limit. The scan loads 799, shows the warning, and still reports
  // kScanOk.
  for (int i = 0; i < 801; ++i) host.Write("C:\\OUT\\" + NodeBaseName(1, i) + ".OUT", "");
  ASSERT_EQ(Scan(), kScanOk);
  EXPECT_EQ(hold.count(), 799);
  EXPECT_NE(host.t.term.output().find("Too much mail.  Only 799 items loaded."), std::string::npos);
}

// 1500 entries would overflow the table. Loading stops at kMaxMailItems, 999 by the message, and
// the scan still returns kScanOk.
TEST_F(HoldAreaTest, EntriesStopAtTheTableSize) {
  std::vector<std::string> lines;
  for (int i = 0; i < 1500; ++i) lines.push_back("C:\\FILES\\F" + std::to_string(i));
  host.Write("C:\\OUT\\0001000A.FLO", ListText(lines));
  host.Write("C:\\OUT\\0001000B.OUT", "");
  ASSERT_EQ(Scan(), kScanOk);
  EXPECT_EQ(hold.count(), kMaxMailItems);
  EXPECT_NE(host.t.term.output().find("Too much mail.  Only 999 items loaded."), std::string::npos);
}

TEST_F(HoldAreaTest, ProgressMarkBlinksEveryEighthItem) {
  // Each step backs up four characters and redraws the mark. The mark drawn before the first item
  // and after every eighth item is `oo', and the others are (OO), so with nine items the ninth
  // goes back to (OO).
  for (int i = 0; i < 9; ++i) host.Write("C:\\OUT\\" + NodeBaseName(1, i) + ".OUT", "");
  // Earlier output is dropped so that only the scan's marks are searched.
  host.t.term.TakeOutput();
  ASSERT_EQ(Scan(), kScanOk);
  std::string out = host.t.term.TakeOutput();
  std::string expected = "\b\b\b\b`oo'";
  for (int i = 1; i <= 9; ++i) expected += i % 8 == 0 ? "\b\b\b\b`oo'" : "\b\b\b\b(OO)";
  EXPECT_NE(out.find(expected), std::string::npos);
}

// --- Merge -------------------------------------------------------------

TEST_F(HoldAreaTest, MergedPacketHoldsBothPartsAndOneTerminator) {
  // Both bundles run between the same two addresses, so they can be joined.
  const NetAddress from{1, 234, 56, 0}, to{1, 1, 10, 0};
  const std::string target = BundleBytes(from, to, 2, "Target");
  const std::string source = BundleBytes(from, to, 3, "Source");
  host.Write("C:\\OUT\\0001000A.HUT", target);
  host.Write("C:\\OUT\\0001000A.CUT", source);
  EXPECT_EQ(hold.Merge("C:\\OUT\\0001000A.HUT", "C:\\OUT\\0001000A.CUT", kKindBundle).code,
            kMergeOk);
  // The result is the target without its last two bytes, the packet's end, followed by the source
  // without its header, so only one terminator remains.
  EXPECT_EQ(host.Read("C:\\OUT\\0001000A.HUT"),
            target.substr(0, target.size() - 2) + source.substr(kPacketHeaderLength));
  EXPECT_FALSE(host.Exists("C:\\OUT\\0001000A.CUT"));
  EXPECT_EQ(host.List("C:\\OUT"), std::vector<std::string>{"0001000A.HUT"});
}

TEST_F(HoldAreaTest, MergedListsKeepEveryLine) {
  // The target exists only in lower case and lacks a final line end.
  host.Write("C:\\OUT\\0001000a.hlo", "c:\\a.zip\r\nc:\\b.zip");  // no final line end
  host.Write("C:\\OUT\\0001000A.FLO", "C:\\C.ZIP\r\n");
  EXPECT_EQ(hold.Merge("C:\\OUT\\0001000A.HLO", "C:\\OUT\\0001000A.FLO", kKindFileAttach).code,
            kMergeOk);
  // The merged list ends up under the spelling given to Merge, and the source is gone.
  EXPECT_EQ(host.List("C:\\OUT"), std::vector<std::string>{"0001000A.HLO"});
  // A newline goes after b.zip before the source's lines are appended, so the two names cannot run
  // together.
  EXPECT_EQ(host.Read("C:\\OUT\\0001000A.HLO"), "c:\\a.zip\r\nc:\\b.zip\nC:\\C.ZIP\r\n");
}

TEST_F(HoldAreaTest, MergeFailuresChangeNothing) {
  const std::string target = BundleBytes({1, 234, 56, 0}, {1, 1, 10, 0}, 1);
  host.Write("C:\\OUT\\0001000A.HUT", target);
  host.Write("C:\\OUT\\0001000A.CUT", "short");
  host.Write("C:\\OUT\\0001000A.DUT", "x");
  // Codes as the rows show: 1 for an orphan kind, a missing target, or the target named again in
  // another case; 4 for a missing source; 5 for the five-byte source; 3 for the one-byte target.
  // After each row, the directory and the target's bytes are checked unchanged.
  const struct {
    const char* target;
    const char* source;
    int kind;
    int result;
  } cases[] = {
      {"C:\\OUT\\0001000A.HUT", "C:\\OUT\\0001000A.CUT", kKindOrphan, 1},
      {"C:\\OUT\\MISSING.HUT", "C:\\OUT\\0001000A.CUT", kKindBundle, 1},
      {"C:\\OUT\\0001000A.HUT", "C:\\OUT\\0001000A.hut", kKindBundle, 1},  // the same file
      {"C:\\OUT\\0001000A.HUT", "C:\\OUT\\MISSING.CUT", kKindBundle, 4},
      {"C:\\OUT\\0001000A.HUT", "C:\\OUT\\0001000A.CUT", kKindBundle, 5},
      {"C:\\OUT\\0001000A.DUT", "C:\\OUT\\0001000A.HUT", kKindBundle, 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hold.Merge(c.target, c.source, c.kind).code, c.result) << c.target;
    EXPECT_EQ(host.List("C:\\OUT"),
              (std::vector<std::string>{"0001000A.CUT", "0001000A.DUT", "0001000A.HUT"}));
    EXPECT_EQ(host.Read("C:\\OUT\\0001000A.HUT"), target);
  }
  // The work file cannot be made: the zone directory is gone from under it.
  host.settings.paths.outbound = "C:\\NOWHERE\\";
  // Both files still exist, so code 2 comes from the work file alone, which Merge makes in the
  // directory derived from the changed outbound path.
  EXPECT_EQ(hold.Merge("C:\\OUT\\0001000A.HUT", "C:\\OUT\\0001000A.CUT", kKindBundle).code, 2);
}

// A work file without a journal is what an interrupted run left before it
// changed anything: never the only copy of anything, so it goes.
TEST_F(HoldAreaTest, LeftoverWorkFilesAreNeitherItemsNorKept) {
  const std::string target = BundleBytes({1, 234, 56, 0}, {1, 1, 10, 0}, 1);
  const std::string source = BundleBytes({1, 234, 56, 0}, {1, 1, 10, 0}, 2);
  host.Write("C:\\OUT\\0001000A.HUT", target);
  host.Write("C:\\OUT\\0001000A.CUT", source);
  // Work files of either name, in any case, are deleted by the scan and never shown as items.
  host.Write("C:\\OUT\\ktaltemp.$$$", "an earlier merge");
  host.Write("C:\\OUT\\LISTWORK.$$$", "an earlier erase");
  ASSERT_EQ(Scan(), kScanOk);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"0001000A.CUT", "0001000A.HUT"}));
  EXPECT_EQ(host.List("C:\\OUT"), (std::vector<std::string>{"0001000A.CUT", "0001000A.HUT"}));
  // A leftover in capitals does not stop the merge, and it is gone afterwards too.
  host.Write("C:\\OUT\\KTALTEMP.$$$", "another one");
  EXPECT_EQ(hold.Merge("C:\\OUT\\0001000A.HUT", "C:\\OUT\\0001000A.CUT", kKindBundle).code, kMergeOk);
  EXPECT_EQ(host.List("C:\\OUT"), std::vector<std::string>{"0001000A.HUT"});
  EXPECT_EQ(host.Read("C:\\OUT\\0001000A.HUT"),
            target.substr(0, target.size() - 2) + source.substr(kPacketHeaderLength));
}

TEST_F(HoldAreaTest, RenameNeverReplacesAFile) {
  host.Write("C:\\OUT\\0001000a.hut", "binkd's");
  host.Write("C:\\OUT\\0001000A.CUT", "ours");
  // DosRename refuses when the new name already exists in any case, so the mailer's lower-case
  // file is not overwritten and the source keeps its name.
  EXPECT_FALSE(DosRename(host.settings.drives, "C:\\OUT\\0001000A.CUT", "C:\\OUT\\0001000A.HUT"));
  EXPECT_EQ(host.Read("C:\\OUT\\0001000a.hut"), "binkd's");
  EXPECT_EQ(host.Read("C:\\OUT\\0001000A.CUT"), "ours");
}

// --- removing one entry -------------------------------------------------

TEST_F(HoldAreaTest, RemoveEntryRewritesOnlyItsLine) {
  const std::string long_line = "C:\\FILES\\" + std::string(200, 'L') + ".ZIP";
  // The junk line holds control bytes, a NUL and 0xFF, so a line need not be text to be listed or
  // removed.
  const std::string junk = std::string("\x01\x02junk\0\xff", 8);
  host.Write("C:\\OUT\\0001000A.FLO",
             ListText({"C:\\FILES\\A.ZIP", "~C:\\FILES\\SENT.ZIP", long_line, "; a comment", junk,
                       "^C:\\FILES\\B.ZIP", "", "c:\\files\\a.zip"}));
  ASSERT_EQ(Scan(), kScanOk);
  // Entries: a.zip, long, the comment, junk, ^b.zip, a.zip again.
  ASSERT_EQ(hold.count(), 7);
  // Returns the 1-based index of the first item with that text, or 0 when no item has it.
  const auto item_of = [&](std::string_view text) {
    for (int i = 1; i <= hold.count(); ++i)
      if (hold.Item(i).text == text) return i;
    return 0;
  };
  // The over-long line goes whole.
  ASSERT_EQ(hold.RemoveEntry(item_of(ListLineForm(long_line))).code, 0);
  // The rewrite ends each written line with CRLF, and the blank line is not written back.
  EXPECT_EQ(host.Read("C:\\OUT\\0001000A.FLO"),
            "C:\\FILES\\A.ZIP\r\n~C:\\FILES\\SENT.ZIP\r\n" + junk + "\r\n^C:\\FILES\\B.ZIP\r\n"
            "c:\\files\\a.zip\r\n");
  // RemoveEntry works by item index and the file has just changed, so the table is rebuilt before
  // the next removal.
  ASSERT_EQ(Scan(), kScanOk);
  // The junk line goes whole, and the "~" line survives.
  ASSERT_EQ(hold.RemoveEntry(item_of(ListLineForm(junk))).code, 0);
  ASSERT_EQ(Scan(), kScanOk);
  // Both lines of a.zip go, in any case.
  ASSERT_EQ(hold.RemoveEntry(item_of("c:\\files\\a.zip")).code, 0);
  EXPECT_EQ(host.Read("C:\\OUT\\0001000A.FLO"), "~C:\\FILES\\SENT.ZIP\r\n^C:\\FILES\\B.ZIP\r\n");
  // The list still has lines, so it stays, and no work file is left behind.
  EXPECT_EQ(host.List("C:\\OUT"), std::vector<std::string>{"0001000A.FLO"});
}

TEST_F(HoldAreaTest, RemoveRequestEntryWithPasswordAndStamp) {
  host.Write("C:\\OUT\\0001000A.REQ",
             ListText({RequestLine("NODELIST.ZIP"), RequestLine("FILES", "pw", '+', 0x6A1B2C00)}));
  ASSERT_EQ(Scan(), kScanOk);
  // Item 3 is the second request.
  ASSERT_EQ(hold.Item(3).text, "files !pw +6a1b2c00");
  // The removal drops the whole original line, password and stamp included, and writes the
  // surviving line back in its own case.
  ASSERT_EQ(hold.RemoveEntry(3).code, 0);
  EXPECT_EQ(host.Read("C:\\OUT\\0001000A.REQ"), "NODELIST.ZIP\r\n");
}

TEST_F(HoldAreaTest, RemoveEntryFailures) {
  host.Write("C:\\OUT\\0001000A.FLO", ListText({"C:\\FILES\\A.ZIP"}));
  ASSERT_EQ(Scan(), kScanOk);
  // Answers the error message that the failing RemoveEntry shows.
  host.t.term.Type("\r");
  // The list went away after the scan.
  std::remove(host.Linux("C:\\OUT\\0001000A.FLO").c_str());
  // The failure is reported with the list's full path.
  EXPECT_EQ(hold.RemoveEntry(2).message, "Couldn't open [C:\\OUT\\0001000A.FLO] for update");
  EXPECT_EQ(host.List("C:\\OUT"), std::vector<std::string>{});
  // The first item is no entry of any list.
  host.t.term.Type("\r");
  // Item 1 is the list file itself, so there is no parent list to edit.
  EXPECT_EQ(hold.RemoveEntry(1).message, "Can't locate parent list file");
}

}  // namespace
}  // namespace ktal
