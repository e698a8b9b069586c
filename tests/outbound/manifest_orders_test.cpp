// The files the manifest and POLL write: order lines, order files, address
// files, update stamps and POLL bundles, byte for byte, and what the
// hold-area scan reads back from them.
#include <gtest/gtest.h>
#include <utime.h>

#include <cerrno>
#include <cstdio>

#include "base/util_time.h"
#include "outbound/hold_area.h"
#include "outbound/hold_area_view.h"
#include "outbound/manifest.h"
#include "outbound/manifest_orders.h"
#include "outbound/poll.h"
#include "platform/dos_file.h"
#include "support/manager_host.h"

namespace ktal {
namespace {

// A prefix of 0 makes a plain request, while '>' and '<' make update requests that carry the
// stamp.
ManifestFile File(std::string name, std::string password = "", char prefix = 0,
                  uint32_t stamp = 0) {
  ManifestFile f;
  f.name = std::move(name);
  f.password = std::move(password);
  f.prefix = prefix;
  f.stamp = stamp;
  return f;
}

TEST(OrderLine, FollowsTheListGrammar) {
  struct Case {
    ManifestFile file;
    const char* line;
  } cases[] = {
      {File("NODELIST.ZIP"), "NODELIST.ZIP\n"},
      {File("FILES", "secret"), "FILES !secret\n"},
      {File("C:\\FILES\\*.ZIP", "", '>', 0x6A0F11C2), "*.ZIP +6A0F11C2\n"},
      {File("\\FILES\\NEWS*.TXT", "pw", '>', 0x67CDC910), "NEWS*.TXT !pw +67CDC910\n"},
      {File("D:NEWS.TXT", "", '<', 1), "NEWS.TXT -00000001\n"},
      {File("OLD.TXT", "pw", '<', 0xABCD), "OLD.TXT !pw -0000ABCD\n"},
      {File("#c:\\out\\x.zip"), "#c:\\out\\x.zip\n"},
  };
  // Update entries lose their drive and directories, and "!password" comes before "+" or "-" and
  // the stamp. The stamp is eight upper-case hex digits, so 1 becomes 00000001. Entries without a
  // prefix are written as given, "#" path included.
  for (const Case& c : cases) EXPECT_EQ(OrderLine(c.file), c.line);
}

TEST(OrderFileName, NamesRequestAndAttachListsByPriority) {
  // Request lists are .REQ whatever the flavour. Shipments take F, H, C or D before "LO", with N
  // giving FLO. -1 prints as FFFF, so only the low 16 bits of the net appear.
  EXPECT_EQ(OrderFileName(ManifestKind::kRequests, 'H', 2, 3), "00020003.REQ");
  EXPECT_EQ(OrderFileName(ManifestKind::kShipment, 'N', 2, 3), "00020003.FLO");
  EXPECT_EQ(OrderFileName(ManifestKind::kShipment, 'H', 2, 3), "00020003.HLO");
  EXPECT_EQ(OrderFileName(ManifestKind::kShipment, 'C', 2, 3), "00020003.CLO");
  EXPECT_EQ(OrderFileName(ManifestKind::kShipment, 'D', 0x1234, 0xABC), "12340ABC.DLO");
  EXPECT_EQ(OrderFileName(ManifestKind::kRequests, 'N', -1, 5), "FFFF0005.REQ");
}

TEST(AddressFile, WritesOneAddressALineAndReadsFirstWords) {
  ManifestData m;
  m.addresses[0] = {1, 102, 101, 0};
  m.addresses[3] = {2, 201, 5, 0};
  // Slots 1 and 2 are empty, and only the filled slots 0 and 3 give lines.
  EXPECT_EQ(AddressFileText(m), "1:102/101\n2:201/5\n");

  std::string text =
      "1:102/101 Techware BBS\r\n\r\n; a comment\n   2:201/1\tViking\n103/1\n"
      "1234567890123456789 long\n";
  std::FILE* f = fmemopen(text.data(), text.size(), "r");
  ASSERT_NE(f, nullptr);
  // Blank lines and ';' lines are skipped, as are leading spaces and tabs. Only the first word of
  // each line is kept, and the 19-digit word is cut to 15 characters.
  auto words = ReadAddressWords(f, 14);
  std::fclose(f);
  ASSERT_EQ(words.size(), 4u);
  EXPECT_EQ(words[0], "1:102/101");
  EXPECT_EQ(words[1], "2:201/1");
  EXPECT_EQ(words[2], "103/1");
  EXPECT_EQ(words[3], "123456789012345");  // 15 characters at most
}

TEST(AddressFile, StopsReadingOneWordAfterTheLimit) {
  std::string text;
  for (int i = 1; i <= 40; ++i) text += std::to_string(i) + "\n";
  std::FILE* f = fmemopen(text.data(), text.size(), "r");
  // With a limit of 14, fifteen words come back. The extra word is how a caller can tell that the
  // file held too many addresses.
  auto words = ReadAddressWords(f, 14);
  std::fclose(f);
  EXPECT_EQ(words.size(), 15u);
}

class OrdersTest : public ::testing::Test {
 protected:
  void SetUp() override { hold_.Reset(); }
  std::string Shown() { return host_.t.term.output(); }
  // Sets a file's modification time (seconds since 1970).
  void Touch(std::string_view dos_path, time_t when) {
    host_.Write(dos_path, "x");
    utimbuf times{when, when};
    ASSERT_EQ(utime(host_.Linux(dos_path).c_str(), &times), 0);
  }

  test::ManagerHost host_;
  HoldArea hold_{host_.settings};
};

TEST_F(OrdersTest, TheUpdateStampIsTheNewestMatchingFileAndReadsBackAsItsDate) {
  // C.TXT is the newest file but does not match *.ZIP, so B.ZIP decides the stamp. The stamp is
  // read as local time in settings.zone and compared field by field with B's DOS date and time. A
  // pattern with no matches and a missing directory both return false.
  Touch("C:\\FILES\\A.ZIP", 1'700'000'000);
  Touch("C:\\FILES\\B.ZIP", 1'780'000'000);  // 2026
  Touch("C:\\FILES\\C.TXT", 1'790'000'000);
  uint32_t stamp = 0;
  ASSERT_TRUE(NewestMatchStamp(host_.settings, "C:\\FILES\\*.ZIP", &stamp));
  DosDateTime b = DosDateTimeOf(1'780'000'000);
  DosCalendar want = UnpackDosDateTime(b);
  CalendarTime got = LocalTime(static_cast<int32_t>(stamp), host_.settings.zone);
  EXPECT_EQ(got.year, want.year);
  EXPECT_EQ(got.year, 2026);
  EXPECT_EQ(got.month, want.month);
  EXPECT_EQ(got.day, want.day);
  EXPECT_EQ(got.hour, want.hour);
  EXPECT_EQ(got.minute, want.minute);
  EXPECT_EQ(got.second, want.second);
  EXPECT_FALSE(NewestMatchStamp(host_.settings, "C:\\FILES\\*.ARJ", &stamp));
  EXPECT_FALSE(NewestMatchStamp(host_.settings, "C:\\NOWHERE\\*.*", &stamp));
}

TEST_F(OrdersTest, RequestsForTwoAddressesWriteAListEachWithAPollForNewLists) {
  // 1:2/3 has a request list already; 1:2/4 does not.
  host_.Write("C:\\OUT\\00020003.REQ", "OLD.TXT\n");
  ManifestData m;
  m.kind = ManifestKind::kRequests;
  m.addresses[0] = {1, 2, 3, 0};
  m.addresses[2] = {1, 2, 4, 0};
  m.files[0] = File("NODELIST.ZIP");
  m.files[1] = File("FILES", "pw");
  m.files[5] = File("C:\\FILES\\*.ZIP", "", '>', 0x6A0F11C2);
  EXPECT_EQ(WriteOrders(host_.session, hold_, m, 'C'), 2);
  // The local path of the update request only chose its stamp.
  const std::string lines = "NODELIST.ZIP\nFILES !pw\n*.ZIP +6A0F11C2\n";
  EXPECT_EQ(host_.Read("C:\\OUT\\00020003.REQ"), "OLD.TXT\n" + lines);
  EXPECT_EQ(host_.Read("C:\\OUT\\00020004.REQ"), lines);
  EXPECT_FALSE(host_.Exists("C:\\OUT\\00020003.CUT"));
  EXPECT_EQ(host_.Read("C:\\OUT\\00020004.CUT").size(), 60u);
  EXPECT_EQ(host_.List("C:\\OUT"),
            (std::vector<std::string>{"00020003.REQ", "00020004.CUT", "00020004.REQ"}));

  // The scan reads the lists back, the stamp as the entry's date.
  ASSERT_EQ(ScanShown(host_.t.con, hold_), kScanOk);
  int entries = 0;
  for (const MailItem& item : hold_.items()) {
    if (item.kind != kKindRequestedFile) continue;
    ++entries;
    if (item.text.find("+6a0f11c2") != std::string::npos) {
      EXPECT_NE(item.date, 0);
    }
  }
  // The scan finds 7 entries: the old line plus three new lines in each of the two lists.
  EXPECT_EQ(entries, 7);
}

TEST_F(OrdersTest, NakedRequestsMakeNoPoll) {
  // Even with flavour 'N', naked requests write only the list.
  host_.settings.startup.naked_requests = true;
  ManifestData m;
  m.addresses[0] = {1, 2, 4, 0};
  m.files[0] = File("NODELIST.ZIP");
  EXPECT_EQ(WriteOrders(host_.session, hold_, m, 'N'), 1);
  EXPECT_EQ(host_.List("C:\\OUT"), std::vector<std::string>{"00020004.REQ"});
}

TEST_F(OrdersTest, AShipmentWritesAnAttachListOfThePriority) {
  // Writing the same manifest with N and then with H gives two separate lists, one for each
  // flavour.
  ManifestData m;
  m.kind = ManifestKind::kShipment;
  m.addresses[0] = {1, 2, 3, 0};
  m.files[0] = File("C:\\FILES\\A.ZIP");
  m.files[1] = File("^C:\\FILES\\B.ZIP");
  EXPECT_EQ(WriteOrders(host_.session, hold_, m, 'N'), 1);
  EXPECT_EQ(host_.Read("C:\\OUT\\00020003.FLO"), "C:\\FILES\\A.ZIP\n^C:\\FILES\\B.ZIP\n");
  EXPECT_EQ(WriteOrders(host_.session, hold_, m, 'H'), 1);
  EXPECT_EQ(host_.List("C:\\OUT"), (std::vector<std::string>{"00020003.FLO", "00020003.HLO"}));
}

// Net 30 becomes 001E and net 201 becomes 00C9 in the names. The space dismisses the skip message,
// and the return of 1 counts only the zone 2 list.
TEST_F(OrdersTest, OrdersGoToTheZoneDirectoryAndAMissingOneIsSkipped) {
  ManifestData m;
  m.kind = ManifestKind::kShipment;
  m.addresses[0] = {3, 30, 1, 0};  // no C:\OUT.003
  m.addresses[1] = {2, 201, 1, 0};
  m.files[0] = File("C:\\FILES\\A.ZIP");
  host_.Write("C:\\OUT.002\\KEEP", "");
  host_.Script({" "});
  EXPECT_EQ(WriteOrders(host_.session, hold_, m, 'C'), 1);
  EXPECT_NE(Shown().find("Can't CREATE \"C:\\OUT.003\\001E0001.CLO\". Skipping."), std::string::npos);
  EXPECT_EQ(host_.Read("C:\\OUT.002\\00C90001.CLO"), "C:\\FILES\\A.ZIP\n");
}

// binkd writes lower-case names; an order for the same node goes into the
// list that is there, whatever its case.
TEST_F(OrdersTest, AnExistingLowerCaseListIsAppendedTo) {
  // The lower-case .flo is found, and no upper-case .FLO is created beside it.
  host_.Write("C:\\OUT\\00020003.flo", "/srv/a.zip\n");
  ManifestData m;
  m.kind = ManifestKind::kShipment;
  m.addresses[0] = {1, 2, 3, 0};
  m.files[0] = File("C:\\FILES\\B.ZIP");
  EXPECT_EQ(WriteOrders(host_.session, hold_, m, 'N'), 1);
  EXPECT_EQ(host_.List("C:\\OUT"), std::vector<std::string>{"00020003.flo"});
  EXPECT_EQ(host_.Read("C:\\OUT\\00020003.flo"), "/srv/a.zip\nC:\\FILES\\B.ZIP\n");
}

// A list another program wrote may lack its last line end or close with the
// Ctrl-Z of a DOS text file: the new lines start on a line of their own, and
// in front of the end mark, where the scan still reads them.
TEST_F(OrdersTest, AListWithoutALineEndOrWithAnEndMarkGetsItsLinesOnNewLines) {
  // The three old endings are a missing final line end, CRLF followed by Ctrl-Z, and two Ctrl-Z
  // bytes with no line end. The expected contents show every trailing Ctrl-Z gone and the new line
  // starting after a line end. The scan then finds the new path, lower-cased, once in each list.
  host_.Write("C:\\OUT\\00020003.FLO", "C:\\OLD.ZIP");
  host_.Write("C:\\OUT\\00020004.FLO", "C:\\OLD.ZIP\r\n\x1a");
  host_.Write("C:\\OUT\\00020005.FLO", "C:\\OLD.ZIP\x1a\x1a");
  ManifestData m;
  m.kind = ManifestKind::kShipment;
  m.addresses[0] = {1, 2, 3, 0};
  m.addresses[1] = {1, 2, 4, 0};
  m.addresses[2] = {1, 2, 5, 0};
  m.files[0] = File("C:\\FILES\\B.ZIP");
  EXPECT_EQ(WriteOrders(host_.session, hold_, m, 'N'), 3);
  EXPECT_EQ(host_.Read("C:\\OUT\\00020003.FLO"), "C:\\OLD.ZIP\nC:\\FILES\\B.ZIP\n");
  EXPECT_EQ(host_.Read("C:\\OUT\\00020004.FLO"), "C:\\OLD.ZIP\r\nC:\\FILES\\B.ZIP\n");
  EXPECT_EQ(host_.Read("C:\\OUT\\00020005.FLO"), "C:\\OLD.ZIP\nC:\\FILES\\B.ZIP\n");
  ASSERT_EQ(ScanShown(host_.t.con, hold_), kScanOk);
  int new_entries = 0;
  for (const MailItem& item : hold_.items())
    if (item.kind == kKindAttachedFile && item.text == "c:\\files\\b.zip") ++new_entries;
  EXPECT_EQ(new_entries, 3);
}

// --- POLL bundles

TEST(PollBundle, IsSixtyBytesOfHeaderAndTerminator) {
  // CalendarTime counts months from 1 here. Only the first 26 bytes are checked against the table,
  // and the remaining 34 must be zero, making 60 bytes.
  CalendarTime t;
  t.year = 2026;
  t.month = 3;
  t.day = 14;
  t.hour = 19;
  t.minute = 31;
  t.second = 2;
  std::string b = PollBundleBytes({1, 234, 56, 0}, 0x102, 0x3456, t);
  const unsigned char want[60] = {
      56,   0,    0x56, 0x34, 0xEA, 0x07, 2, 0, 14, 0, 19, 0, 31, 0, 2, 0,  // nodes, date, time
      0,    0,    2,    0,    234,  0,    0x02, 0x01, 18, 0};                // baud, type, nets, product
  ASSERT_EQ(b.size(), 60u);
  EXPECT_EQ(std::string(b.data(), 26), std::string(reinterpret_cast<const char*>(want), 26));
  EXPECT_EQ(b.substr(26), std::string(34, '\0'));
}

TEST(PollBundle, NamesCarryTheFlavour) {
  // The flavour letter starts the extension, followed by "UT".
  EXPECT_EQ(PollBundleName(2, 3, 'N'), "00020003.OUT");
  EXPECT_EQ(PollBundleName(2, 3, 'C'), "00020003.CUT");
  EXPECT_EQ(PollBundleName(2, 3, 'H'), "00020003.HUT");
  EXPECT_EQ(PollBundleName(2, 3, 'D'), "00020003.DUT");
}

// binkd on Linux matches names exactly: a path typed in any case is written
// with the case each directory and file has on disk, the drive as typed.
TEST_F(OrdersTest, AttachPathsAreWrittenWithTheirCaseOnDisk) {
  // In this worked case, directories and file names take their case on disk, the drive letter
  // stays as typed, and the "^" and "#" prefixes are kept. The missing file keeps its typed name,
  // but its existing directory still becomes FILES.
  host_.Write("C:\\FILES\\NEWFILES.ZIP", "n");
  host_.Write("C:\\Files2\\Report.Txt", "r");
  ManifestData m;
  m.kind = ManifestKind::kShipment;
  m.addresses[0] = {1, 2, 3, 0};
  m.files[0] = File("c:\\files\\newfiles.zip");
  m.files[1] = File("^c:\\FILES2\\REPORT.TXT");
  m.files[2] = File("#\\files\\NewFiles.zip");
  m.files[3] = File("c:\\files\\missing.zip");  // kept on the operator's word: as typed
  EXPECT_EQ(WriteOrders(host_.session, hold_, m, 'N'), 1);
  EXPECT_EQ(host_.Read("C:\\OUT\\00020003.FLO"),
            "c:\\FILES\\NEWFILES.ZIP\n^c:\\Files2\\Report.Txt\n#\\FILES\\NEWFILES.ZIP\n"
            "c:\\FILES\\missing.zip\n");
}

// A failed append leaves no partial line: the list goes back to its old
// length, its end mark included; a list that was being created goes.
TEST_F(OrdersTest, AFailedAppendIsRolledBack) {
  host_.Write("C:\\OUT\\00020003.REQ", "OLD.TXT\r\n\x1a");
  ManifestData m;
  m.kind = ManifestKind::kRequests;
  m.addresses[0] = {1, 2, 3, 0};
  m.addresses[1] = {1, 2, 4, 0};
  m.files[0] = File(std::string(3000, 'A'));
  m.files[1] = File("NODELIST.ZIP");
  // Writes under 100 bytes pass, so the rollback and small writes succeed. Only the 3000-byte line
  // fails after 1000 bytes. The two Enters dismiss the two error messages, and WriteOrders returns
  // 0 because no list was written.
  SetFileChangeHook([](FileChange change, const std::string&, size_t* bytes) {
    if (change != FileChange::kWrite || *bytes < 100) return true;  // the rollback's own writes pass
    *bytes = 1000;  // part of it reaches the disk, then the disk is full
    errno = ENOSPC;
    return false;
  });
  host_.t.term.Type("\r\r");
  EXPECT_EQ(WriteOrders(host_.session, hold_, m, 'N'), 0);
  SetFileChangeHook({});
  EXPECT_EQ(host_.Read("C:\\OUT\\00020003.REQ"), "OLD.TXT\r\n\x1a");
  EXPECT_FALSE(host_.Exists("C:\\OUT\\00020004.REQ"));
  EXPECT_NE(Shown().find("Err writing \"C:\\OUT\\00020003.REQ\"."), std::string::npos);
}

// A POLL bundle that cannot be written is gone before its message waits
// for a key: a carrier lost there must not leave a bundle that makes a call.
TEST_F(OrdersTest, APollOnAFullDiskIsRemovedBeforeTheMessage) {
  // Every write fails, while other changes, such as the removal, succeed. The After callback
  // checks whether the bundle is still there while the message waits, and then answers it with
  // Enter.
  SetFileChangeHook([](FileChange change, const std::string&, size_t*) {
    errno = ENOSPC;
    return change != FileChange::kWrite;
  });
  bool there_at_message = true;
  host_.t.term.After(1, [&] {
    there_at_message = host_.Exists("C:\\OUT\\00020003.DUT");
    host_.t.term.Type("\r");
  });
  EXPECT_EQ(MakePoll(host_.session, hold_, false, 1, 2, 3, 'D'), kPollNotWritten);
  SetFileChangeHook({});
  EXPECT_FALSE(there_at_message);
  EXPECT_FALSE(host_.Exists("C:\\OUT\\00020003.DUT"));
  EXPECT_NE(Shown().find("Poll: Err writing \"00020003.DUT\". Skipping."), std::string::npos);
}

TEST_F(OrdersTest, APollIsWrittenWithTheLocalTimeAndHostAddress) {
  // The clock is moved forward to the given second, and the header takes 234/56 from the host
  // address. The date is checked at 14 March, 19:31:02, but the header holds 2 for the month, the
  // same value the PollBundle table holds for month 3. Only the first 58 bytes are decoded, and
  // the last two must be zero.
  host_.t.clock.AdvanceSeconds(1'773'516'662 - host_.t.clock.NowSeconds());  // 2026-03-14 19:31:02 UTC
  EXPECT_EQ(MakePoll(host_.session, hold_, false, 1, 2, 3, 'D'), kPollMade);
  std::string b = host_.Read("C:\\OUT\\00020003.DUT");
  ASSERT_EQ(b.size(), 60u);
  PacketHeaderBytes head;
  std::copy_n(b.begin(), 58, head.begin());
  PacketHeader h = DecodePacketHeader(head);
  EXPECT_EQ(h.orig_node, 56);
  EXPECT_EQ(h.orig_net, 234);
  EXPECT_EQ(h.dest_net, 2);
  EXPECT_EQ(h.dest_node, 3);
  EXPECT_EQ(h.year, 2026);
  EXPECT_EQ(h.month, 2);
  EXPECT_EQ(h.day, 14);
  EXPECT_EQ(h.hour, 19);
  EXPECT_EQ(h.minute, 31);
  EXPECT_EQ(h.second, 2);
  EXPECT_EQ(h.product_code, 18);
  EXPECT_EQ(b.substr(58), std::string(2, '\0'));
}

TEST_F(OrdersTest, APollThatTheTableAlreadyHasIsNotMade) {
  // A CUT bundle for 2/3 and a FLO list for 2/5 already stand for polls of those nodes. The HUT
  // bundle for 2/4 is hold flavour and does not stand for a crash poll. The two spaces dismiss the
  // two same-item messages.
  host_.Write("C:\\OUT\\00020003.CUT", std::string(60, '\0'));
  host_.Write("C:\\OUT\\00020004.HUT", std::string(60, '\0'));
  host_.Write("C:\\OUT\\00020005.FLO", "C:\\FILES\\A.ZIP\n");
  ASSERT_EQ(ScanShown(host_.t.con, hold_), kScanOk);
  int cut = 0, flo = 0;
  for (int i = 1; i <= hold_.count(); ++i) {
    if (hold_.Item(i).file_name == "00020003.CUT") cut = i;
    if (hold_.Item(i).kind == kKindFileAttach) flo = i;
  }
  host_.Script({" ", " "});
  EXPECT_EQ(MakePoll(host_.session, hold_, false, 1, 2, 3, 'C'), kPollSameItem);
  EXPECT_NE(Shown().find("Item " + std::to_string(cut) + " (BUNDLE) same as POLL. No action."),
            std::string::npos);
  EXPECT_EQ(MakePoll(host_.session, hold_, false, 1, 2, 5, 'N'), kPollSameItem);
  EXPECT_NE(Shown().find("Item " + std::to_string(flo) + " (LIST) same as POLL. No action."),
            std::string::npos);
  // A hold bundle does not stand for a crash poll.
  EXPECT_EQ(MakePoll(host_.session, hold_, false, 1, 2, 4, 'C'), kPollMade);
  EXPECT_TRUE(host_.Exists("C:\\OUT\\00020004.CUT"));
  // Silent: no message.
  const size_t before = Shown().size();
  // With silent set to true, the same-item case still returns kPollSameItem but prints nothing.
  EXPECT_EQ(MakePoll(host_.session, hold_, true, 1, 2, 3, 'C'), kPollSameItem);
  EXPECT_EQ(Shown().find("same as POLL", before), std::string::npos);
  EXPECT_EQ(host_.List("C:\\OUT"), (std::vector<std::string>{"00020003.CUT", "00020004.CUT",
                                                              "00020004.HUT", "00020005.FLO"}));
}

TEST_F(OrdersTest, ANodeOfAnotherZoneIsNotTheTablesNode) {
  // The table's zone 1 bundle for 2/3 does not match a zone 2 poll, so the new bundle goes into
  // C:\OUT.002.
  host_.Write("C:\\OUT\\00020003.CUT", std::string(60, '\0'));
  host_.Write("C:\\OUT.002\\KEEP", "");
  ASSERT_EQ(ScanShown(host_.t.con, hold_), kScanOk);
  EXPECT_EQ(MakePoll(host_.session, hold_, false, 2, 2, 3, 'C'), kPollMade);
  EXPECT_EQ(host_.Read("C:\\OUT.002\\00020003.CUT").size(), 60u);
}

TEST_F(OrdersTest, APollOntoAnExistingFileOrIntoAMissingDirectoryIsReported) {
  // The lower-case .cut counts as the bundle already existing, and its contents are left alone.
  // Zone 5 has no outbound directory, so the poll gives up.
  host_.Write("C:\\OUT\\00020003.cut", "binkd's own");
  host_.Script({" ", " "});
  EXPECT_EQ(MakePoll(host_.session, hold_, false, 1, 2, 3, 'C'), kPollExists);
  EXPECT_NE(Shown().find("Poll: \"C:\\OUT\\00020003.CUT\" Already exists. Skipping!"),
            std::string::npos);
  EXPECT_EQ(host_.Read("C:\\OUT\\00020003.cut"), "binkd's own");
  EXPECT_EQ(MakePoll(host_.session, hold_, false, 5, 2, 3, 'C'), kPollNotCreated);
  EXPECT_NE(Shown().find("Poll: Can't CREATE 00020003.CUT. Giving Up."), std::string::npos);
}

}  // namespace
}  // namespace ktal
