// ktal-nlcomp as a sysop runs it: the weekly diff, lists from archives and
// directories, and every reason to keep the old database, checked through the
// built tool's exit code, its messages and the files it leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nl_files.h"
#include "nodelist/nodelist_text.h"

namespace ktal {
namespace {

using nltest::Exists;
using nltest::NodelistData;
using nltest::ReadFile;
using nltest::RunTool;
using nltest::TempDir;
using nltest::WriteFile;

// The three files of a database, byte for byte.
struct DbBytes {
  std::string data, address, operators;
  bool operator==(const DbBytes&) const = default;
};

DbBytes BytesOf(const std::string& dir) {
  return {ReadFile(dir + "/nodex.dat"), ReadFile(dir + "/nodex.ndx"), ReadFile(dir + "/sysop.ndx")};
}

class NlcompTool : public ::testing::Test {
 protected:
  void SetUp() override {
    // The database the host uses now: last week's list, NODELIST.299.
    const nltest::ToolRun run = RunTool("ktal-nlcomp", {"-q", NodelistData("NODELIST.299"), db()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    old_ = BytesOf(db());
    ASSERT_FALSE(old_.data.empty());
  }

  std::string db() const { return dir_.path(); }
  std::string In(const std::string& name) const { return incoming_ / name; }

  // Runs the tool and expects it to keep the old database exactly, to exit
  // with 1 and to say why, with `reason` in the message.
  void ExpectKept(const std::vector<std::string>& args, const std::string& reason) {
    const nltest::ToolRun run = RunTool("ktal-nlcomp", args);
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_NE(run.err.find("the nodelist database in " + db() + " was left as it was: "),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(reason), std::string::npos) << run.err;
    EXPECT_TRUE(BytesOf(db()) == old_) << "the old database was changed";
    EXPECT_EQ(nltest::Names(db()),
              (std::vector<std::string>{"nodex.dat", "nodex.ndx", "sysop.ndx"}));
  }

  TempDir dir_;
  TempDir incoming_;
  DbBytes old_;
};

TEST_F(NlcompTool, EveryBadInputKeepsTheOldDatabaseAndExitsWithOne) {
  const std::string list = ReadFile(NodelistData("NODELIST.299"));
  const std::string zip = ReadFile(NodelistData("NODELIST.Z99"));
  std::string bad_list = list;
  bad_list[list.size() / 2] = bad_list[list.size() / 2] == '1' ? '2' : '1';
  struct Case {
    const char* what;
    const char* name;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"empty file", "NODELIST.300", "", "no node compiled from NODELIST.300"},
      {"a diff given as a list", "NODEDIFF.003", ReadFile(NodelistData("NODEDIFF.003")),
       "NODEDIFF.003 states CRC 21696 in its first line, but its lines give"},
      {"a list cut in the middle", "NODELIST.301", list.substr(0, list.size() / 2),
       "NODELIST.301 states CRC 59489 in its first line"},
      {"a list cut at a line end", "NODELIST.302",
       list.substr(0, list.rfind('\n', list.size() * 3 / 4) + 1), "the list is damaged or incomplete"},
      {"an archive with a bad list", "NODELIST.Z03", nltest::ZipOf("NODELIST.303", bad_list),
       "NODELIST.Z03 (NODELIST.303) states CRC 59489"},
      {"a cut archive", "NODELIST.Z04", zip.substr(0, zip.size() / 2), "NODELIST.Z04"},
      {"a damaged archive", "NODELIST.Z05",
       zip.substr(0, zip.size() / 3) + "junk" + zip.substr(zip.size() / 3 + 4), "NODELIST.Z05"},
      {"an archive packed another way", "NODELIST.Z06", "\x1a\x08 ARC data",
       "not a ZIP archive"},
      {"binary junk", "NODELIST.307", std::string("\x00\x01\x02\xff", 4) + std::string(3000, '\x90'),
       "no node compiled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(In(c.name), c.bytes);
    ExpectKept({"-q", In(c.name), db()}, c.reason);
  }
  ExpectKept({"-q", In("NODELIST.404"), db()}, "no such file or directory");
  // One bad list among good ones is enough.
  ExpectKept({"-q", NodelistData("NODELIST.299"), In("NODELIST.301"), db()}, "NODELIST.301");
}

TEST_F(NlcompTool, MoreRejectedLinesThanTheLimitKeepTheOldDatabase) {
  // No CRC in the first line, so only the count of rejected lines can tell.
  std::string list = "Zone,2,Europe,Brussels,Zeno_Zweig,32-2-555-0200,9600\r\n"
                     ",5,Zone_Node,Brussels,Ida_Independent,32-2-555-0205,2400\r\n";
  for (int i = 0; i < 3; ++i) list += "Bogus line " + std::to_string(i) + "\r\n";
  WriteFile(In("NODELIST.310"), list);
  ExpectKept({"-q", "-r", "2", In("NODELIST.310"), db()}, "3 lines rejected, more than the limit of 2");

  const nltest::ToolRun run = RunTool("ktal-nlcomp", {"-q", "-r", "3", In("NODELIST.310"), db()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("2 compiled (2 nodes, 0 points), 3 rejected"), std::string::npos) << run.out;
}

TEST_F(NlcompTool, ForceCompilesAListThatFailsItsChecksWithAWarning) {
  const std::string list = ReadFile(NodelistData("NODELIST.299"));
  WriteFile(In("NODELIST.301"), list.substr(0, list.rfind('\n', list.size() / 2) + 1));
  const nltest::ToolRun run = RunTool("ktal-nlcomp", {"-q", "--force", In("NODELIST.301"), db()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.err.find("warning: NODELIST.301 states CRC 59489"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("(compiled anyway: --force)"), std::string::npos) << run.err;
  EXPECT_FALSE(BytesOf(db()) == old_);
  EXPECT_LT(BytesOf(db()).data.size(), old_.data.size());
}

TEST_F(NlcompTool, TheWeeklyDiffMakesTheRealNewListAndCompilesIt) {
  WriteFile(In("NODELIST.362"), ReadFile(NodelistData("NODELIST.362")));
  WriteFile(In("NODEDIFF.Z03"), nltest::ZipOf("NODEDIFF.003", ReadFile(NodelistData("NODEDIFF.003"))));
  // The list directory is given: the list there the diff was made for is used.
  const nltest::ToolRun run =
      RunTool("ktal-nlcomp", {"-q", "--diff", In("NODEDIFF.Z03"), incoming_.path(), db()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("New list written: " + In("NODELIST.003")), std::string::npos) << run.out;
  EXPECT_TRUE(ReadFile(In("NODELIST.003")) == nltest::RealNodelist003());
  EXPECT_NE(run.out.find("34788 lines read: 33583 compiled"), std::string::npos) << run.out;
  EXPECT_EQ(nltest::Names(incoming_.path()),
            (std::vector<std::string>{"NODEDIFF.Z03", "NODELIST.003", "NODELIST.362"}));
  EXPECT_EQ(nltest::Names(db()), (std::vector<std::string>{"nodex.dat", "nodex.ndx", "sysop.ndx"}));
  const DbBytes first = BytesOf(db());

  // Run again (cron fired twice): the directory's newest list is now 003,
  // but the diff still finds 362, and the result is the same.
  const nltest::ToolRun again =
      RunTool("ktal-nlcomp", {"-q", "--diff", In("NODEDIFF.Z03"), incoming_.path(), db()});
  ASSERT_EQ(again.exit_code, 0) << again.err;
  EXPECT_TRUE(BytesOf(db()) == first);
}

TEST_F(NlcompTool, ADiffThatDoesNotFitKeepsTheOldDatabaseAndWritesNoList) {
  const std::string diff = ReadFile(NodelistData("NODEDIFF.003"));
  // A line added by the diff changed on the way: the new list fails its CRC.
  std::string changed = diff;
  const size_t at = changed.find("a listing of");  // in the new list's header lines
  ASSERT_NE(at, std::string::npos);
  changed[at + 2] = 'L';
  WriteFile(In("NODEDIFF.003"), changed);
  WriteFile(In("NODELIST.362"), ReadFile(NodelistData("NODELIST.362")));
  ExpectKept({"-q", "--diff", In("NODEDIFF.003"), In("NODELIST.362"), db()},
             "applying NODEDIFF.003 to NODELIST.362 gives a list that states CRC 02616");
  EXPECT_FALSE(Exists(In("NODELIST.003")));
  // Forced, the list is compiled from memory but still not written.
  const nltest::ToolRun forced =
      RunTool("ktal-nlcomp", {"-q", "-f", "--diff", In("NODEDIFF.003"), In("NODELIST.362"), db()});
  EXPECT_EQ(forced.exit_code, 0) << forced.err;
  const size_t warning = forced.err.find("warning: applying NODEDIFF.003");
  EXPECT_NE(warning, std::string::npos) << forced.err;
  EXPECT_EQ(forced.err.find("warning:", warning + 1), std::string::npos) << "one warning";
  EXPECT_NE(forced.err.find("the new list was not written"), std::string::npos) << forced.err;
  EXPECT_FALSE(Exists(In("NODELIST.003")));
  EXPECT_NE(forced.out.find("33583 compiled"), std::string::npos) << forced.out;
  WriteFile(db() + "/nodex.dat", old_.data);
  WriteFile(db() + "/nodex.ndx", old_.address);
  WriteFile(db() + "/sysop.ndx", old_.operators);

  // A diff for another week's list.
  ExpectKept({"-q", "--diff", NodelistData("NODEDIFF.003"), NodelistData("NODELIST.299"), db()},
             "NODEDIFF.003 does not apply to NODELIST.299: the diff is for the list");
  // A directory without the list the diff was made for.
  TempDir empty;
  WriteFile(empty / "NODELIST.299", ReadFile(NodelistData("NODELIST.299")));
  ExpectKept({"-q", "--diff", NodelistData("NODEDIFF.003"), empty.path(), db()},
             "is the list the diff was made for");
  EXPECT_EQ(nltest::Names(empty.path()), std::vector<std::string>{"NODELIST.299"});
}

TEST_F(NlcompTool, ListsComeFromArchivesAndDirectories) {
  TempDir other;
  ASSERT_EQ(RunTool("ktal-nlcomp", {"-q", NodelistData("NODELIST.Z99"), other.path()}).exit_code, 0);
  EXPECT_TRUE(BytesOf(other.path()) == old_) << "the archive compiles as its list does";

  WriteFile(In("NODELIST.122.zip"), ReadFile(NodelistData("NODELIST.122.zip")));
  WriteFile(In("NODELIST.Z99"), ReadFile(NodelistData("NODELIST.Z99")));
  const nltest::ToolRun run = RunTool("ktal-nlcomp", {"-q", incoming_.path(), db()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(BytesOf(db()) == old_) << "the 2024 list is newer than the 2014 one";
}

TEST_F(NlcompTool, UsageErrorsExitWithTwo) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {db()}, {"-r"}, {"-r", "x", NodelistData("NODELIST.299"), db()},
        {"--bogus", NodelistData("NODELIST.299"), db()}, {"--diff"}}) {
    const nltest::ToolRun run = RunTool("ktal-nlcomp", args);
    EXPECT_EQ(run.exit_code, 2) << run.err;
    EXPECT_NE(run.err.find("usage: ktal-nlcomp"), std::string::npos);
  }
  EXPECT_TRUE(BytesOf(db()) == old_);
}

TEST_F(NlcompTool, TheCheckerFindsTheDatabaseSoundAndANodexDatOfAnotherListNot) {
  nltest::ToolRun check = RunTool("ktal-idxcheck", {"-d", db()});
  EXPECT_EQ(check.exit_code, 0) << check.out;
  EXPECT_NE(check.out.find("database sound, 73371 bytes of records, 1216 address and 1216 operator"),
            std::string::npos)
      << check.out;

  // nodex.dat of another list under these indexes: each index is sound
  // alone, but their entries point at other nodes' records.
  TempDir other;
  ASSERT_EQ(RunTool("ktal-nlcomp", {"-q", NodelistData("Z2DAILY.067"), other.path()}).exit_code, 0);
  WriteFile(db() + "/nodex.dat", ReadFile(other / "nodex.dat"));
  EXPECT_EQ(RunTool("ktal-idxcheck", {db() + "/nodex.ndx", db() + "/sysop.ndx"}).exit_code, 0);
  check = RunTool("ktal-idxcheck", {"-d", "-m", "3", db()});
  EXPECT_EQ(check.exit_code, 1) << check.out;
  EXPECT_NE(check.out.find(": the record there is "), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("database DAMAGED"), std::string::npos) << check.out;
}

}  // namespace
}  // namespace ktal
