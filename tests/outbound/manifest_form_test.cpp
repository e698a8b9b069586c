// The manifest form and the P)oll command as the operator meets them: the
// screen, the prompts, the entries, and the files written.
#include <gtest/gtest.h>

#include <cerrno>
#include <utime.h>

#include "fixtures/nodelist_fixture.h"
#include "index/block_file.h"
#include "index/index.h"
#include "outbound/hold_area.h"
#include "outbound/hold_area_view.h"
#include "outbound/manifest.h"
#include "outbound/poll.h"
#include "platform/dos_file.h"
#include "support/manager_host.h"
#include "platform/dos_path.h"

namespace ktal {
namespace {

using test::RowOf;

constexpr const char* kCommands = "A)ddr's  F)ile's  P)rio  L)oad  S)ave  E)xec  Q)uit  ?=Help:";

class ManifestFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WriteNodelistFixture(engine_, fs_, NodelistPathsIn("/nl")));
    ASSERT_EQ(db_.NlOpen("/nl"), 1);
    hold_.Reset();
    ASSERT_EQ(ScanShown(host_.t.con, hold_), kScanOk);
  }

  int Run(ManifestKind kind, const std::vector<std::string>& steps) {
    host_.Script(steps);
    return Manifest(host_.session, hold_, db_, kind);
  }
  const std::vector<std::string>& shots() const { return host_.shots; }
  std::string Output() const { return host_.t.term.output(); }

  test::ManagerHost host_;
  MemoryBlockFileSystem fs_;
  IdxEngine engine_{fs_};
  NodelistDb db_{engine_, fs_};
  HoldArea hold_{host_.settings};
};

// Escape on the address column moves to the files column and changes the header, and a second
// Escape reaches the command line. With no entries, q quits without asking, and Manifest returns
// 1.
TEST_F(ManifestFormTest, TheEmptyFormAndItsAddressPrompt) {
  EXPECT_EQ(Run(ManifestKind::kRequests, {"", "\x1b", "\x1b", "q"}), 1);
  ASSERT_GE(shots().size(), 3u);
  const std::string& s = shots()[0];
  EXPECT_EQ(RowOf(s, 4), "       Priority: Normal               Multi-File REQUESTS Manifest");
  EXPECT_EQ(RowOf(s, 5),
            "       Address List       SYSTEM NAMES of the addresses at left    Password");
  EXPECT_EQ(RowOf(s, 6), "     1");
  EXPECT_EQ(RowOf(s, 19), "    14");
  EXPECT_EQ(RowOf(s, 24), "Net Address as [z:][dist/][node], ESC=End");
  EXPECT_EQ(RowOf(shots()[1], 5),
            "       Address List       FILES to REQUEST from address at left    Password");
  EXPECT_EQ(RowOf(shots()[1], 24),
            "REQuest as \"name\",  UPD-New as \">path\",  UPD-Old as \"<path\",  ESC=End");
  EXPECT_EQ(RowOf(shots()[2], 24), kCommands);
}

// The 0 result follows an executed manifest. The script types 102/101, takes the name with Enter
// (Y is the default), enters a file and a password, then runs e and confirms with y. The file name
// puts net 102 and node 101 in four hex digits each (0066 and 0065), as OrderFileName shows.
// Because the request list is new, a normal-flavour poll bundle of 60 bytes is written with it.
TEST_F(ManifestFormTest, ARequestFromAListedNodeIsWrittenWithAPoll) {
  EXPECT_EQ(Run(ManifestKind::kRequests,
                {"", "102/101\r", "\r", "\x1b", "nodelist.zip\r", "sEcReT\r", "\x1b", "e", "y"}),
            0);
  ASSERT_EQ(shots().size(), 8u);
  EXPECT_EQ(RowOf(shots()[1], 24), "\"TECHWARE BBS\"?  [Y/n]:");
  EXPECT_EQ(RowOf(shots()[2], 6), "     1 1:102/101          TECHWARE BBS");
  EXPECT_EQ(RowOf(shots()[2], 24), "Net Address as [z:][dist/][node], ESC=End");
  EXPECT_EQ(RowOf(shots()[4], 24), "Enter File Request Password (if any), CR=None");
  EXPECT_EQ(RowOf(shots()[5], 6), "     1 1:102/101          nodelist.zip                             sEcReT");
  EXPECT_EQ(RowOf(shots()[7], 24), "Requesting 1 files from 1 nodes. Ok? [y/N]:");
  EXPECT_EQ(host_.Read("C:\\OUT\\00660065.REQ"), "nodelist.zip !sEcReT\n");
  EXPECT_EQ(host_.Read("C:\\OUT\\00660065.OUT").size(), 60u);
  // The hold area was scanned again: the new list and bundle are in the table.
  ASSERT_EQ(hold_.count(), 3);
  EXPECT_EQ(hold_.Item(1).file_name, "00660065.OUT");
  EXPECT_EQ(hold_.Item(2).file_name, "00660065.REQ");
}

// A bare 77 is completed to 1:234/77. The node is not in the nodelist, so the form asks to keep
// it. "n" empties the field, and the second "y" keeps the entry, which is shown as (NotFound).
// Since the form then has an entry, q asks before abandoning.
TEST_F(ManifestFormTest, UnlistedAddressesAreKeptOnlyOnYes) {
  Run(ManifestKind::kShipment, {"", "77\r", "n", "77\r", "y", "\x1b", "\x1b", "q", "y"});
  EXPECT_NE(Output().find("Address unlisted. Keep? y/N: "), std::string::npos);
  ASSERT_GE(shots().size(), 5u);
  EXPECT_EQ(RowOf(shots()[2], 6), "     1");  // "n": asked again, still empty
  EXPECT_EQ(RowOf(shots()[4], 6), "     1 1:234/77           (NotFound)");
  EXPECT_EQ(RowOf(shots()[7], 24), "Abandon work?  [y/N]:");
}

TEST_F(ManifestFormTest, AnEntryOutsideTheHomeZoneStartsWithTheZone) {
  // The empty KEEP file makes the C:\OUT.002 directory exist. The rescan after SetZone(2) is what
  // gives the form its zone 2 prefix.
  host_.Write("C:\\OUT.002\\KEEP", "");
  hold_.SetZone(2);
  ASSERT_EQ(ScanShown(host_.t.con, hold_), kScanOk);
  // The field holds "2:"; typing goes on after it.
  Run(ManifestKind::kShipment, {"", "201/1\r", "y", "\x1b", "\x1b", "q", "y"});
  EXPECT_EQ(RowOf(shots()[0], 6), "     1 2:");
  EXPECT_EQ(RowOf(shots()[1], 24), "\"VIKING BBS\"?  [Y/n]:");
  EXPECT_EQ(RowOf(shots()[2], 6), "     1 2:201/1            VIKING BBS");
}

// Thirteen Enters step down from entry 1 to entry 14, and the fourteenth keeps the cursor there.
// Up moves to entry 13. Row 18 is entry 13 (row 6 plus 12), and row 19 stays empty, which shows
// the address landed above entry 14 and not on it.
TEST_F(ManifestFormTest, UpMovesToTheEntryAboveAndEnterOnTheLastStays) {
  std::vector<std::string> steps{""};
  for (int i = 0; i < 14; ++i) steps.push_back("\r");  // through entry 14 and again
  steps.push_back(std::string(1, key::kUp));
  steps.push_back("102/105\r");
  steps.push_back("\r");
  steps.push_back("\x1b");
  steps.push_back("\x1b");
  steps.push_back("q");
  steps.push_back("y");
  Run(ManifestKind::kShipment, steps);
  EXPECT_EQ(RowOf(shots().back(), 18), "    13 1:102/105");
  EXPECT_EQ(RowOf(shots().back(), 19), "    14");
  EXPECT_NE(Output().find("\"BEACH BOARD\"?  [Y/n]: "), std::string::npos);
}

// ABCDEFGHIJ.ZIP has 14 characters and gets the same refusal as a name with a path, while the
// 13-character name in the next test passes. Each space dismisses a {Cr} message. The .ARJ pattern
// matches nothing, whereas NEW.ZIP makes the .ZIP pattern match. The spaces after ">" are shown as
// one.
TEST_F(ManifestFormTest, PlainRequestsHaveNoPathAndUpdateRequestsNeedMatches) {
  host_.Write("C:\\FILES\\NEW.ZIP", "z");
  Run(ManifestKind::kRequests,
      {"", "\x1b", "ABCDEFGHIJ.ZIP\r", " ", "C:\\X.ZIP\r", " ", "NODELIST.ZIP\r", "\r",
       ">C:\\FILES\\*.ARJ\r", " ", ">  C:\\FILES\\*.ZIP\r", "\r", "\x1b", "q", "y"});
  EXPECT_EQ(RowOf(shots()[2], 24), "No path allowed for plain REQUESTs  {Cr}");
  EXPECT_EQ(RowOf(shots()[4], 24), "No path allowed for plain REQUESTs  {Cr}");
  EXPECT_EQ(RowOf(shots()[8], 24), "No files match UPD REQ  {Cr}");
  EXPECT_EQ(RowOf(shots()[11], 6), "     1                    NODELIST.ZIP");
  EXPECT_EQ(RowOf(shots()[11], 7), "     2                    > C:\\FILES\\*.ZIP");
}

// ">" and "<" with a path that matches files write the path and the newest
// match's stamp after "+" or "-"; a plain request of 13 characters passes.
TEST_F(ManifestFormTest, UpdateRequestsWriteTheirStampAndPlainOnesTheirName) {
  for (const char* file : {"C:\\FILES\\OLD.ZIP", "C:\\FILES\\NEW.ZIP"}) host_.Write(file, "z");
  // Both stamps are only written after the files exist. Only the newer stamp may appear in the
  // list, as it is the newest match.
  const time_t older = 1'700'000'000, newest = 1'780'000'000;  // 0x6A18A500, in 2026
  utimbuf times{older, older};
  ASSERT_EQ(utime(host_.Linux("C:\\FILES\\OLD.ZIP").c_str(), &times), 0);
  times = {newest, newest};
  ASSERT_EQ(utime(host_.Linux("C:\\FILES\\NEW.ZIP").c_str(), &times), 0);
  EXPECT_EQ(Run(ManifestKind::kRequests,
                {"", "102/101\r", "y", "\x1b", ">C:\\FILES\\*.ZIP\r", "\r", "<C:\\FILES\\*.ZIP\r",
                 "\r", "ABCDEFGHI.ZIP\r", "\r", "\x1b", "e", "y"}),
            0);
  EXPECT_EQ(host_.Read("C:\\OUT\\00660065.REQ"),
            "*.ZIP +6A18A500\n*.ZIP -6A18A500\nABCDEFGHI.ZIP\n");
  // The scan reads the stamp back as the entry's date.
  bool dated = false;
  // The scanned text is lower-cased, so the match is against the lower-case form of the written
  // line.
  for (const MailItem& item : hold_.items())
    if (item.kind == kKindRequestedFile && item.text == "*.zip +6a18a500")
      dated = item.date == DosDateTimeOf(newest).date && item.time == DosDateTimeOf(newest).time;
  EXPECT_TRUE(dated);
}

// Enter in a request entry goes on to its password even when the entry is
// empty; Escape there returns to the command prompt.
TEST_F(ManifestFormTest, EnterOnAnEmptyRequestEntryAsksForItsPassword) {
  // Four screens are captured: the form, the files column, the password prompt and the command
  // line. q then quits at once, as nothing was entered.
  EXPECT_EQ(Run(ManifestKind::kRequests, {"", "\x1b", "\r", "\x1b", "q"}), 1);
  ASSERT_EQ(shots().size(), 4u);
  EXPECT_EQ(RowOf(shots()[2], 24), "Enter File Request Password (if any), CR=None");
  EXPECT_EQ(RowOf(shots()[3], 24), kCommands);
}

// "^" and "#" prefixes are kept in the attach list as typed. GONE.ZIP does not exist: "n" drops
// the plain entry, and "y" keeps the "#" one. With normal priority, the list is a .FLO file.
TEST_F(ManifestFormTest, ShipmentFilesMustExistUnlessKept) {
  host_.Write("C:\\FILES\\A.ZIP", "a");
  EXPECT_EQ(Run(ManifestKind::kShipment,
                {"", "102/101\r", "y", "\x1b", "^C:\\FILES\\A.ZIP\r", "C:\\FILES\\GONE.ZIP\r", "n",
                 "#C:\\FILES\\GONE.ZIP\r", "y", "\x1b", "e", "y"}),
            0);
  EXPECT_NE(Output().find("File not found. Keep? y/N: "), std::string::npos);
  EXPECT_EQ(host_.Read("C:\\OUT\\00660065.FLO"), "^C:\\FILES\\A.ZIP\n#C:\\FILES\\GONE.ZIP\n");
  EXPECT_FALSE(host_.Exists("C:\\OUT\\00660065.OUT"));  // shipments make no poll
}

// p asks for the priority and h picks hold. The header changes before Exec, and Exec then writes
// .HLO instead of .FLO. The choice is stored in fileattach_flavour, so the next Run starts from
// it.
TEST_F(ManifestFormTest, PriorityChangesTheListAndStaysForTheRun) {
  host_.Write("C:\\FILES\\A.ZIP", "a");
  Run(ManifestKind::kShipment,
      {"", "102/101\r", "y", "\x1b", "C:\\FILES\\A.ZIP\r", "\x1b", "p", "h", "e", "y"});
  EXPECT_EQ(RowOf(shots()[6], 24), "New Priority: N)ormal H)old C)ont.Mail D)irect");
  EXPECT_EQ(RowOf(shots()[7], 4), "       Priority: On-Hold              Multi-File SHIPMENT Manifest");
  EXPECT_TRUE(host_.Exists("C:\\OUT\\00660065.HLO"));
  EXPECT_EQ(host_.settings.config.fileattach_flavour, 'H');
  // The next form starts with it.
  host_.shots.clear();
  Run(ManifestKind::kShipment, {"", "\x1b", "\x1b", "q"});
  EXPECT_EQ(RowOf(shots()[0], 4), "       Priority: On Hold              Multi-File SHIPMENT Manifest");
}

// With naked requests, p only shows a message, which the space dismisses, and Exec writes the
// request list with no poll bundle beside it.
TEST_F(ManifestFormTest, NakedRequestsLeaveThePriorityToTheMailer) {
  host_.settings.startup.naked_requests = true;
  Run(ManifestKind::kRequests,
      {"", "102/101\r", "y", "\x1b", "NODELIST.ZIP\r", "\r", "\x1b", "p", " ", "e", "y"});
  EXPECT_EQ(RowOf(shots()[0], 4), "       Priority: By-Mailer            Multi-File REQUESTS Manifest");
  EXPECT_EQ(RowOf(shots()[7], 24), "Naked REQ's enabled. Priority up to Mailer.  {Cr}");
  EXPECT_EQ(RowOf(shots()[7], 25), "");  // nothing left below the status line
  EXPECT_EQ(host_.List("C:\\OUT"), std::vector<std::string>{"00660065.REQ"});
}

// With no address and no file, e is refused, and nothing reaches C:\OUT.
TEST_F(ManifestFormTest, AnIncompleteManifestIsNotExecuted) {
  Run(ManifestKind::kRequests, {"", "\x1b", "\x1b", "e", " ", "\x1b"});
  EXPECT_EQ(RowOf(shots()[3], 24), "Incomplete. Can't Exec.  {Cr}");
  EXPECT_EQ(host_.List("C:\\OUT"), std::vector<std::string>{});
}

// "n" at "Ok?" goes back to the command line. Since entries remain, q needs the final y.
TEST_F(ManifestFormTest, NoAtTheExecQuestionWritesNothing) {
  Run(ManifestKind::kRequests,
      {"", "102/101\r", "y", "\x1b", "NODELIST.ZIP\r", "\r", "\x1b", "e", "n", "q", "y"});
  EXPECT_EQ(host_.List("C:\\OUT"), std::vector<std::string>{});
}

TEST_F(ManifestFormTest, LoadFillsTheAddressesAndStopsAtTheFifteenth) {
  // The list loads as follows. The ';' line is skipped and CRLF endings are read. Only the first
  // word of each line counts, and 102/101 takes the home zone. Those two addresses plus thirteen
  // more make fifteen: 1:9/1 to 1:9/12 fill entries 3 to 14, and 1:9/13 is refused.
  std::string list = "; sample\r\n102/101\r\n2:201/1 viking\r\n";
  for (int i = 1; i <= 13; ++i) list += "1:9/" + std::to_string(i) + "\n";
  host_.Write("C:\\ADDR.LST", list);
  Run(ManifestKind::kShipment,
      {"", "\x1b", "\x1b", "l", "C:\\ADDR.LST\r", " ", "q", "y"});
  EXPECT_EQ(RowOf(shots()[3], 24), "Address file to load:");
  EXPECT_EQ(RowOf(shots()[4], 24), "Too many addresses.  {Cr}");
  const std::string& s = shots()[5];
  EXPECT_EQ(RowOf(s, 6), "     1 1:102/101          TECHWARE BBS");
  EXPECT_EQ(RowOf(s, 7), "     2 2:201/1            VIKING BBS");
  EXPECT_EQ(RowOf(s, 8), "     3 1:9/1              (NotFound)");
  EXPECT_EQ(RowOf(s, 19), "    14 1:9/12             (NotFound)");
}

TEST_F(ManifestFormTest, LoadAndSaveReportFilesTheyCannotUse) {
  // The failed load waits for a key, and the space dismisses it. The first save succeeds with no
  // prompt, so the next "s" follows at once. The save into a missing directory gets the same
  // "Can't find/open" report as the load.
  Run(ManifestKind::kShipment,
      {"", "102/101\r", "y", "\x1b", "\x1b", "l", "C:\\NONE.LST\r", " ", "s", "C:\\ADDR.LST\r",
       "s", "C:\\NODIR\\X.LST\r", " ", "q", "y"});
  EXPECT_NE(Output().find("Can't find/open \"C:\\NONE.LST\""), std::string::npos);
  EXPECT_NE(Output().find("Can't find/open \"C:\\NODIR\\X.LST\""), std::string::npos);
  EXPECT_EQ(host_.Read("C:\\ADDR.LST"), "1:102/101\n");
}

// The address file is written beside and renamed over the old one: a full
// disk leaves the old file whole and no work file.
TEST_F(ManifestFormTest, SavingOnAFullDiskKeepsTheOldAddressFile) {
  host_.Write("C:\\ADDR.LST", "1:9/1\n1:9/2\n");
  // Every write stores 3 bytes and fails with ENOSPC, while other file changes succeed. So the
  // work file is written, fails and is removed before any rename.
  SetFileChangeHook([](FileChange change, const std::string&, size_t* bytes) {
    if (change == FileChange::kWrite) *bytes = 3;
    errno = ENOSPC;
    return change != FileChange::kWrite;
  });
  Run(ManifestKind::kShipment, {"", "102/101\r", "y", "\x1b", "\x1b", "s", "C:\\ADDR.LST\r", " ", "q", "y"});
  // The hook is set through a free function, so it is cleared before the checks read files through
  // the host.
  SetFileChangeHook({});
  EXPECT_NE(Output().find("Err writing \"C:\\ADDR.LST\"."), std::string::npos);
  EXPECT_EQ(host_.Read("C:\\ADDR.LST"), "1:9/1\n1:9/2\n");
  EXPECT_FALSE(host_.Exists("C:\\ADDR.$$$"));
}

TEST_F(ManifestFormTest, PasswordsMoveWithUpAndDown) {
  // "one" goes into entry 1's password, Down moves to entry 2 for "two", and Up returns to entry
  // 1. Typing ONE there leaves ONE, not oneONE, in the written line.
  Run(ManifestKind::kRequests,
      {"", "102/101\r", "y", "\x1b", "A.ZIP\r", std::string("one") + char(key::kDown),
       std::string("two") + char(key::kUp), "ONE\r", "\x1b", "e", "y"});
  EXPECT_EQ(host_.Read("C:\\OUT\\00660065.REQ"), "A.ZIP !ONE\n");
  // Entry 2 has a password but no file: it writes no line.
}

TEST_F(ManifestFormTest, QuitWithEntriesAsksFirst) {
  // "n" at "Abandon work?" returns to the command line. The later Escape and y end the form with
  // 1.
  EXPECT_EQ(Run(ManifestKind::kRequests, {"", "\x1b", "X.ZIP\r", "\r", "\x1b", "q", "n", "\x1b", "y"}),
            1);
  EXPECT_EQ(RowOf(shots()[5], 24), "Abandon work?  [y/N]:");
  EXPECT_EQ(RowOf(shots()[6], 24), kCommands);
}

TEST_F(ManifestFormTest, AnExistingRequestListIsAppendedToWithoutAPoll) {
  // The rescan puts the existing list in the table. Exec then appends to that list and makes no
  // poll, so C:\OUT still holds one file.
  host_.Write("C:\\OUT\\00660065.REQ", "OLD.ZIP\n");
  ASSERT_EQ(ScanShown(host_.t.con, hold_), kScanOk);
  Run(ManifestKind::kRequests,
      {"", "102/101\r", "y", "\x1b", "NEW.ZIP\r", "\r", "\x1b", "e", "y"});
  EXPECT_EQ(host_.Read("C:\\OUT\\00660065.REQ"), "OLD.ZIP\nNEW.ZIP\n");
  EXPECT_EQ(host_.List("C:\\OUT"), std::vector<std::string>{"00660065.REQ"});
}

TEST_F(ManifestFormTest, HelpShowsTheTransferTopic) {
  host_.settings.startup.help_path = "C:\\HELP\\";
  // The help file holds a topic marker line, its text, and a closing "\\" line. After Escape, the
  // form is drawn again.
  host_.Write("C:\\HELP\\kTal.HLP", "\\OHMXFR\\\nTransfer help text\n\\\\\n");
  Run(ManifestKind::kRequests, {"", "\x1b", "\x1b", "?", "\x1b", "q"});
  EXPECT_EQ(RowOf(shots()[3], 6), "Transfer help text");
  EXPECT_EQ(RowOf(shots()[4], 4), "       Priority: Normal               Multi-File REQUESTS Manifest");
}

// --- the P)oll command

TEST_F(ManifestFormTest, PollAsksForTheNodeAndTypeAndScansAgain) {
  // The script types the address, Enter takes the shown name, and c picks the crash type. This
  // gives a 60-byte .CUT bundle, and the rescan puts it in the table as its only item.
  host_.Script({"102/101\r", "\r", "c"});
  EXPECT_EQ(PollCommand(host_.session, hold_, db_), 0);
  ASSERT_EQ(host_.shots.size(), 2u);
  EXPECT_EQ(RowOf(host_.shots[1], 24), "POLL Type?  D)irect  C)rash  H)old:");
  EXPECT_EQ(host_.Read("C:\\OUT\\00660065.CUT").size(), 60u);
  ASSERT_EQ(hold_.count(), 1);
  EXPECT_EQ(hold_.Item(1).file_name, "00660065.CUT");
}

TEST_F(ManifestFormTest, PollGivesUpOnEscape) {
  // Escape at the type prompt and Escape at the address prompt both return 1 and write nothing.
  host_.Script({"102/101\r", "\r", "\x1b"});
  EXPECT_EQ(PollCommand(host_.session, hold_, db_), 1);
  host_.Script({"\x1b"});
  EXPECT_EQ(PollCommand(host_.session, hold_, db_), 1);
  EXPECT_EQ(host_.List("C:\\OUT"), std::vector<std::string>{});
}

}  // namespace
}  // namespace ktal
