// Lists as whole texts: the CRC of their first line, their dates, NODEDIFFs;
// and where they come from: ZIP archives and directories of them.
#include <gtest/gtest.h>

#include <string>

#include "nl_files.h"
#include "nodelist/nodelist_source.h"
#include "nodelist/nodelist_text.h"

namespace ktal {
namespace {

using nltest::NodelistData;
using nltest::ReadFile;

// The stated value is the number closing the first line. The computed one covers only the lines
// after it, without the final 0x1A, which here is just "Zone,1" and its CRLF.
TEST(ListCrc, IsCrc16XmodemOfTheLinesAfterTheFirstWithCrLf) {
  EXPECT_EQ(Crc16Xmodem("123456789"), 0x31C3);  // the catalogue check value
  EXPECT_EQ(Crc16Xmodem(""), 0);
  const NlListCrc crc = CheckListCrc(";A List : 12345\r\nZone,1\r\n\x1a");
  EXPECT_TRUE(crc.stated);
  EXPECT_EQ(crc.expected, 12345);
  EXPECT_EQ(crc.computed, Crc16Xmodem("Zone,1\r\n"));
}

// Each real list must state its CRC and match it. Then three damaged copies must all fail: the
// first half of the text, the text cut back to a line end before its middle, and the text with one
// bit flipped at its middle.
TEST(ListCrc, EveryRealListChecksAndACutOrChangedOneDoesNot) {
  for (const char* name : {"NODELIST.362", "NODELIST.122", "NODELIST.299", "Z2DAILY.067",
                           "NODELIST.003.lf"}) {
    const std::string text = ReadFile(NodelistData(name));
    ASSERT_FALSE(text.empty()) << name;
    const NlListCrc crc = CheckListCrc(text);
    EXPECT_TRUE(crc.stated) << name;
    EXPECT_TRUE(crc.ok()) << name << ": " << crc.expected << " vs " << crc.computed;

    EXPECT_FALSE(CheckListCrc(text.substr(0, text.size() / 2)).ok()) << name << " cut in half";
    // Cut after a whole line: still not the list the first line speaks of.
    const std::string at_line = text.substr(0, text.rfind('\n', text.size() / 2) + 1);
    EXPECT_FALSE(CheckListCrc(at_line).ok()) << name << " cut at a line end";
    std::string changed = text;
    // Flipping one bit is a change any CRC-16 catches, so this must always fail.
    changed[text.size() / 2] ^= 0x01;
    EXPECT_FALSE(CheckListCrc(changed).ok()) << name << " with one bit changed";
  }
  // ok() alone would pass if both values were wrong in the same way. This pins the parse of the
  // first line, which for this list ends in 21696.
  EXPECT_EQ(CheckListCrc(ReadFile(NodelistData("NODELIST.362"))).expected, 21696);
}

// With no CRC stated, ok() is true, so such lists pass unchecked. 123456 and 70000 exceed 65535,
// the largest 16-bit value, and 12a45 is not all digits, so none of them counts as stated.
TEST(ListCrc, ListsWithoutACrcInTheirFirstLineStateNone) {
  for (const char* text : {"", "\x1a", "Zone,2,Europe,Here,Someone,1-2-3,9600\r\n",
                           ";S a comment without a number\r\n", ";A list : 123456\r\n",
                           ";A list : 70000\r\n", ";A list : 12a45\r\n"}) {
    EXPECT_FALSE(CheckListCrc(text).stated) << text;
    EXPECT_TRUE(CheckListCrc(text).ok()) << text;
  }
}

// ListDate packs the date as decimal yyyymmdd, so December 27, 1996 gives 19961227, and the day
// number "003" reads as 3. A line without them gives 0 and -1, and the impossible May 40 gives no
// date.
TEST(ListHeader, DateAndDayNumberFromTheFirstLine) {
  struct Case {
    const char* line;
    int32_t date;
    int day;
  } cases[] = {
      {";A FidoNet Nodelist for Friday, December 27, 1996 -- Day number 362 : 21696", 19961227,
       362},
      {";A FidoNet Nodelist for Friday, January 3, 1997 -- Day number 003 : 02616", 19970103, 3},
      {";A FidoNet Nodelist for Friday, October 25, 2024 -- Day number 299 : 59489", 20241025, 299},
      {";A Nodelist", 0, -1},
      {";A for May 40, 2000", 0, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ListDate(c.line), c.date) << c.line;
    EXPECT_EQ(ListDayNumber(c.line), c.day) << c.line;
  }
}

// The real diff must rebuild the real list 003 byte for byte. That list's first line ends in
// 02616, which reads as 2616.
TEST(NodeDiff, TheRealDiffTurnsList362IntoTheRealList003ByteForByte) {
  std::string result, why;
  ASSERT_TRUE(ApplyNodeDiff(ReadFile(NodelistData("NODELIST.362")),
                            ReadFile(NodelistData("NODEDIFF.003")), &result, &why))
      << why;
  EXPECT_TRUE(result == nltest::RealNodelist003()) << "sizes " << result.size();
  EXPECT_TRUE(CheckListCrc(result).ok());
  EXPECT_EQ(CheckListCrc(result).expected, 2616);
}

// Trace: the diff's first line must equal the old list's. D1 drops ";A old", A1 adds ";A new", C1
// copies "one", D1 drops "two", A2 adds "TWO" and "2b", and C1 copies "three". Every line ends in
// CRLF and a final 0x1A is added, though "three" had no line end.
TEST(NodeDiff, CommandsAddCopyAndDeleteLines) {
  const std::string old_list = ";A old\r\none\r\ntwo\r\nthree\x1a";
  std::string result, why;
  ASSERT_TRUE(ApplyNodeDiff(old_list, ";A old\r\nD1\r\nA1\r\n;A new\r\nC1\r\nD1\r\nA2\r\nTWO\r\n2b\r\nC1\r\n",
                            &result, &why))
      << why;
  EXPECT_EQ(result, ";A new\r\none\r\nTWO\r\n2b\r\nthree\r\n\x1a");
  // LF line ends in either file give the same list.
  ASSERT_TRUE(ApplyNodeDiff(";A old\none\n", ";A old\nC2\n", &result, &why)) << why;
  EXPECT_EQ(result, ";A old\r\none\r\n\x1a");
}

// Each refusal must put the given text into why. The old list has three lines, so C4 runs past it,
// the second D2 finds only one line left, and A3 finds only one line to add. Diff lines count from
// 1, with the list line first.
TEST(NodeDiff, ADiffForAnotherListOrWithBadCommandsIsRefused) {
  const std::string old_list = ";A old\r\none\r\ntwo\r\n";
  struct Case {
    const char* diff;
    const char* why;
  } cases[] = {
      {"", "empty"},
      {";A other\r\nC3\r\n", "is for the list \";A other\""},
      {";A old\r\nX3\r\n", "diff line 2: \"X3\" is no diff command"},
      {";A old\r\nC\r\n", "is no diff command"},
      {";A old\r\nC-1\r\n", "is no diff command"},
      {";A old\r\nC4\r\n", "the old list ends before the lines to copy"},
      {";A old\r\nD2\r\nD2\r\n", "the old list ends before the lines to delete"},
      {";A old\r\nA3\r\nx\r\n", "the diff ends inside the lines to add"},
  };
  for (const Case& c : cases) {
    std::string result, why;
    EXPECT_FALSE(ApplyNodeDiff(old_list, c.diff, &result, &why)) << c.diff;
    EXPECT_NE(why.find(c.why), std::string::npos) << c.diff << " gave: " << why;
  }
}

// The archive's one member is unpacked and its name kept, and the source is labelled "archive
// (member)". A plain list is labelled by its file name. Both Z-numbered and .zip names are read as
// archives.
TEST(ListSource, ZipArchivesGiveTheListTheyHold) {
  PosixFileOps files;
  struct Case {
    const char* archive;
    const char* member;
    const char* same_as;
  } cases[] = {{"NODELIST.Z99", "NODELIST.299", "NODELIST.299"},
               {"NODELIST.122.zip", "NODELIST.122", "NODELIST.122"}};
  for (const Case& c : cases) {
    NlSourceText source;
    std::string why;
    ASSERT_TRUE(ReadListSource(files, NodelistData(c.archive), &source, &why)) << why;
    EXPECT_TRUE(source.from_archive);
    EXPECT_EQ(source.name, c.member);
    EXPECT_EQ(source.Label(), std::string(c.archive) + " (" + c.member + ")");
    EXPECT_TRUE(source.text == ReadFile(NodelistData(c.same_as))) << c.archive;
  }
  NlSourceText text;
  std::string why;
  ASSERT_TRUE(ReadListSource(files, NodelistData("NODELIST.299"), &text, &why)) << why;
  EXPECT_FALSE(text.from_archive);
  EXPECT_EQ(text.Label(), "NODELIST.299");
}

// Every case must fail with a non-empty reason: a truncated or altered archive, plain list text
// under an archive name, and an empty .zip file.
TEST(ListSource, CutOrDamagedArchivesAndFakeArchiveNamesAreRefused) {
  const std::string zip = ReadFile(NodelistData("NODELIST.Z99"));
  std::string damaged = zip;
  damaged[zip.size() / 2] ^= 0x55;  // inside the packed member
  struct Case {
    const char* what;
    std::string bytes;
    const char* name;
  } cases[] = {
      {"cut download", zip.substr(0, zip.size() / 2), "NODELIST.Z99"},
      {"cut near its end", zip.substr(0, zip.size() * 9 / 10), "NODELIST.Z99"},
      {"damaged member", damaged, "NODELIST.Z99"},
      {"text named like an archive", "Zone,1,Here,There,Someone,1-2,300\r\n", "NODELIST.Z99"},
      {"empty archive name", "", "NODELIST.001.zip"},
  };
  nltest::TempDir dir;
  PosixFileOps files;
  for (const Case& c : cases) {
    nltest::WriteFile(dir / c.name, c.bytes);
    NlSourceText source;
    std::string why;
    EXPECT_FALSE(ReadListSource(files, dir / c.name, &source, &why)) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
  }
  NlSourceText source;
  std::string why;
  EXPECT_FALSE(ReadListSource(files, dir / "NODELIST.404", &source, &why));
  EXPECT_NE(why.find("cannot read"), std::string::npos) << why;

  // Cut only in the archive's directory after the member: the member is
  // whole (its own CRC-32 is checked as it is unpacked), so the list is.
  nltest::WriteFile(dir / "NODELIST.Z99", zip.substr(0, zip.size() - 30));
  ASSERT_TRUE(ReadListSource(files, dir / "NODELIST.Z99", &source, &why)) << why;
  EXPECT_TRUE(source.text == ReadFile(NodelistData("NODELIST.299")));
}

// An empty directory has no list. Names match in any case, NODELIST.TXT is not a list name, and
// the NODEDIFF base finds diffs apart from lists.
TEST(ListSource, TheNewestListOfADirectoryGoesByTheDateInItsFirstLine) {
  nltest::TempDir dir;
  PosixFileOps files;
  std::string path, why;
  EXPECT_FALSE(FindNewestList(files, dir.path(), "NODELIST", &path, &why));
  EXPECT_NE(why.find("no NODELIST.nnn"), std::string::npos) << why;

  // Day 003 of 1997 is newer than day 362 of 1996, whatever the numbers say.
  nltest::WriteFile(dir / "NODELIST.362", ReadFile(NodelistData("NODELIST.362")));
  nltest::WriteFile(dir / "nodelist.003", nltest::RealNodelist003());
  nltest::WriteFile(dir / "NODEDIFF.003", ReadFile(NodelistData("NODEDIFF.003")));
  nltest::WriteFile(dir / "NODELIST.TXT", "not a list");
  ASSERT_TRUE(FindNewestList(files, dir.path(), "NODELIST", &path, &why)) << why;
  EXPECT_EQ(path, dir / "nodelist.003");
  ASSERT_TRUE(FindNewestList(files, dir.path(), "NODEDIFF", &path, &why)) << why;
  EXPECT_EQ(path, dir / "NODEDIFF.003");

  // An archive of a later list wins; the text of the same list wins over it.
  nltest::WriteFile(dir / "NODELIST.Z99", ReadFile(NodelistData("NODELIST.Z99")));
  // NODELIST.Z99 holds the list of October 25, 2024, so its date is read from inside the archive.
  ASSERT_TRUE(FindNewestList(files, dir.path(), "NODELIST", &path, &why)) << why;
  EXPECT_EQ(path, dir / "NODELIST.Z99");
  nltest::WriteFile(dir / "NODELIST.299", ReadFile(NodelistData("NODELIST.299")));
  ASSERT_TRUE(FindNewestList(files, dir.path(), "NODELIST", &path, &why)) << why;
  EXPECT_EQ(path, dir / "NODELIST.299");

  // A list that cannot be read is an error, not a list that is not there.
  nltest::WriteFile(dir / "NODELIST.Z98", "PK\x03\x04 cut");
  // Every candidate is read for its date, so one broken archive fails the whole search, and the
  // reason names that archive.
  EXPECT_FALSE(FindNewestList(files, dir.path(), "NODELIST", &path, &why));
  EXPECT_NE(why.find("NODELIST.Z98"), std::string::npos) << why;
}

// A list name is the base in any case and a dot, then three digits, a Z of either case with two
// digits, or three digits and .zip in any case. Other suffixes, too few digits, letters other than
// Z and other bases are refused.
TEST(ListSource, ListFileNames) {
  for (const char* name : {"NODELIST.362", "nodelist.003", "NODELIST.Z62", "NODELIST.z03",
                           "NODELIST.122.zip", "NODELIST.122.ZIP"}) {
    EXPECT_TRUE(IsListFileName(name, "NODELIST")) << name;
  }
  for (const char* name : {"NODELIST", "NODELIST.TXT", "NODELIST.A62", "NODELIST.36",
                           "NODEDIFF.362", "NODELIST.Z6", "NODELIST.362.arc", "XNODELIST.362"}) {
    EXPECT_FALSE(IsListFileName(name, "NODELIST")) << name;
  }
}

}  // namespace
}  // namespace ktal
