/*
 * Checks how DosDrives maps DOS paths onto a Linux tree and back. Each existing component is
 * matched to its on-disk spelling regardless of case, and new components keep the spelling they
 * were given. A fixture builds a private temporary tree with mixed-case names and maps C: to it
 * before every test. DosFind walks and DosDirCache lookups are then compared against that tree.
 * The cache tests build a reference answer from Find's results, and check how many directories the
 * cache holds or lists and that it keeps a snapshot until Clear. The last tests cover DOS date
 * packing, path splitting and pattern matching.
 */
#include "platform/dos_path.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ktal {
namespace {

namespace fs = std::filesystem;

class DosPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name make each tree private, so concurrent runs and successive tests
    // never see each other's files.
    root = fs::temp_directory_path() /
           ("ktal-dos-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // OutBound and nodelist are spelled differently from the all-capitals DOS paths used later, so
    // every lookup must go through a case-insensitive match.
    fs::create_directories(root / "Vorn" / "OutBound");
    fs::create_directories(root / "Vorn" / "nodelist");
    // The names cover mixed case, lower case, capitals, no extension (for the "*" pattern), a
    // dotfile (for the hidden attribute) and a name longer than eight characters.
    Write(root / "Vorn" / "User.Bbs", "users");
    Write(root / "Vorn" / "user.ndx", "index");
    Write(root / "Vorn" / "A.BBS", "a");
    Write(root / "Vorn" / "SCHED.DAT", "s");
    Write(root / "Vorn" / "README", "r");
    Write(root / "Vorn" / ".hidden", "h");
    Write(root / "Vorn" / "LongerName.bbs", "l");
    // Tests that need the unmapped default build a fresh DosDrives instead.
    drives.Map('C', root.string());
  }
  void TearDown() override { fs::remove_all(root); }
  // The temporary stream is flushed and closed at the end of the full expression, so the text is
  // on disk before the next statement.
  static void Write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }
  // Returns an empty list when First fails, whether for no match, a missing directory or an
  // unmapped drive. The do-while reads the entry First already loaded before calling Next.
  std::vector<std::string> Find(const std::string& pattern, uint8_t attributes = 0) {
    std::vector<std::string> names;
    DosFind find;
    if (!find.First(drives, pattern, attributes)) return names;
    do names.push_back(find.Entry().name);
    while (find.Next());
    return names;
  }
  fs::path root;
  DosDrives drives;
};

TEST_F(DosPathTest, ResolvesEveryComponentWhateverItsCase) {
  EXPECT_EQ(*drives.ToLinux("C:\\VORN\\USER.BBS"), (root / "Vorn" / "User.Bbs").string());
  // The trailing backslash leaves no empty component in the result.
  EXPECT_EQ(*drives.ToLinux("c:\\vorn\\outbound\\"), (root / "Vorn" / "OutBound").string());
  // A path with no drive letter still resolves under the root mapped to C: here.
  EXPECT_EQ(*drives.ToLinux("\\Vorn\\NODELIST"), (root / "Vorn" / "nodelist").string());
  // Reading "users" back proves the resolved path names the existing file rather than a new one.
  std::ifstream in(*drives.ToLinux("C:\\VORN\\USER.BBS"));
  std::string text;
  in >> text;
  EXPECT_EQ(text, "users");
}

TEST_F(DosPathTest, NewNamesKeepTheirFormedCase) {
  // The existing directory takes its disk spelling, OutBound, while the new file name keeps the
  // capitals it was given.
  EXPECT_EQ(*drives.ToLinux("C:\\VORN\\OUTBOUND\\0000FFFE.FLO"),
            (root / "Vorn" / "OutBound" / "0000FFFE.FLO").string());
  // Neither NEW nor DIR exists, so the whole tail is kept as written.
  EXPECT_EQ(*drives.ToLinux("C:\\NEW\\DIR\\FILE.TXT"), (root / "NEW" / "DIR" / "FILE.TXT").string());
  std::FILE* f = DosOpen(drives, "C:\\VORN\\OUTBOUND\\00010002.HLO", "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_TRUE(fs::exists(root / "Vorn" / "OutBound" / "00010002.HLO"));
  // The lower-case source still finds 00010002.HLO, the file the open on the line above created.
  EXPECT_TRUE(DosRename(drives, "c:\\vorn\\outbound\\00010002.hlo", "C:\\VORN\\OUTBOUND\\00010002.FLO"));
  EXPECT_TRUE(fs::exists(root / "Vorn" / "OutBound" / "00010002.FLO"));
  // The lower-case extension still finds the .FLO file that the rename produced.
  EXPECT_TRUE(DosRemove(drives, "C:\\VORN\\OUTBOUND\\00010002.flo"));
  EXPECT_FALSE(fs::exists(root / "Vorn" / "OutBound" / "00010002.FLO"));
  EXPECT_TRUE(DosMakeDir(drives, "C:\\VORN\\OUTBOUND.002"));
  EXPECT_TRUE(fs::is_directory(root / "Vorn" / "OUTBOUND.002"));
}

TEST_F(DosPathTest, ReplaceTakesTheOldFilesPlaceWhateverItsCase) {
  Write(root / "Vorn" / "USERS.$$$", "new users");
  // Rename refuses because the target exists as User.Bbs, whereas Replace overwrites it.
  EXPECT_FALSE(DosRename(drives, "C:\\VORN\\USERS.$$$", "C:\\VORN\\USER.BBS"));
  EXPECT_TRUE(DosReplace(drives, "C:\\VORN\\USERS.$$$", "C:\\VORN\\USER.BBS"));
  EXPECT_FALSE(fs::exists(root / "Vorn" / "USERS.$$$"));
  // The new text sits under the old spelling User.Bbs, so Replace reused the existing file's name
  // instead of adding USER.BBS beside it.
  std::ifstream in(root / "Vorn" / "User.Bbs");
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "new users");
  // A missing source makes Replace fail and leaves the target alone.
  EXPECT_FALSE(DosReplace(drives, "C:\\VORN\\MISSING.$$$", "C:\\VORN\\USER.BBS"));
}

TEST_F(DosPathTest, DriveMapping) {
  DosDrives none;
  EXPECT_EQ(*none.ToLinux("C:\\ETC"), "/etc");  // C: defaults to the root
  EXPECT_EQ(*none.Root('c'), "/");
  EXPECT_FALSE(none.ToLinux("D:\\ANYTHING").has_value());  // unmapped drive fails
  EXPECT_EQ(DosOpen(none, "D:\\X.TXT", "r"), nullptr);
  EXPECT_FALSE(drives.Map('1', "/tmp"));
  EXPECT_FALSE(drives.Map('D', ""));
  EXPECT_TRUE(drives.Map('d', (root / "Vorn").string() + "/"));
  EXPECT_EQ(*drives.ToLinux("D:\\user.bbs"), (root / "Vorn" / "User.Bbs").string());
  // "D:" with no backslash still resolves under D's root.
  EXPECT_EQ(*drives.ToLinux("D:USER.BBS"), (root / "Vorn" / "User.Bbs").string());
  EXPECT_FALSE(drives.ToLinux("").has_value());
}

TEST_F(DosPathTest, RelativePathsUseTheCurrentDirectory) {
  auto old = fs::current_path();
  fs::current_path(root);
  // The result stays relative to the current directory but takes the disk spelling of each
  // component.
  EXPECT_EQ(*drives.ToLinux("vorn\\user.bbs"), "Vorn/User.Bbs");
  // The current directory is process-wide state, so it is restored for later tests.
  fs::current_path(old);
}

TEST_F(DosPathTest, ReverseMapping) {
  // The remainder below the root keeps its disk spelling and gets backslashes.
  EXPECT_EQ(*drives.ToDos((root / "Vorn" / "OutBound").string()), "C:\\Vorn\\OutBound");
  EXPECT_EQ(*drives.ToDos(root.string()), "C:\\");
  drives.Map('K', (root / "Vorn").string());
  EXPECT_EQ(*drives.ToDos((root / "Vorn" / "nodelist").string()), "K:\\nodelist");  // longest root
  // A path under no mapped root has no DOS form.
  EXPECT_FALSE(drives.ToDos("/somewhere/else").has_value());
  DosDrives none;
  // With the default C: at "/", every absolute path has a DOS form.
  EXPECT_EQ(*none.ToDos("/usr/lib"), "C:\\usr\\lib");
}

// Names come back in bytewise order, so capitals sort first ("User.Bbs" before "user.ndx"). With
// attributes 0, the directories and .hidden are left out.
TEST_F(DosPathTest, FindWithDosPatterns) {
  EXPECT_EQ(Find("C:\\VORN\\*.*"),
            (std::vector<std::string>{"A.BBS", "LongerName.bbs", "README", "SCHED.DAT", "User.Bbs",
                                      "user.ndx"}));
  EXPECT_EQ(Find("C:\\VORN\\????.bbs"), (std::vector<std::string>{"A.BBS", "User.Bbs"}));
  EXPECT_EQ(Find("c:\\vorn\\*.BBS"), (std::vector<std::string>{"A.BBS", "LongerName.bbs", "User.Bbs"}));
  EXPECT_EQ(Find("C:\\VORN\\*"), (std::vector<std::string>{"README"}));  // no extension only
  EXPECT_EQ(Find("C:\\VORN\\USER.*"), (std::vector<std::string>{"User.Bbs", "user.ndx"}));
  // A name without wildcards matches ignoring case and yields the single file on disk.
  EXPECT_EQ(Find("C:\\VORN\\user.bbs"), (std::vector<std::string>{"User.Bbs"}));
  // No match, a missing directory and an unmapped drive all give an empty list.
  EXPECT_TRUE(Find("C:\\VORN\\NOSUCH.*").empty());
  EXPECT_TRUE(Find("C:\\NOSUCHDIR\\*.*").empty());
  EXPECT_TRUE(Find("E:\\*.*").empty());
}

TEST_F(DosPathTest, FindAttributes) {
  // Directories and hidden entries only when asked for.
  EXPECT_EQ(Find("C:\\VORN\\*.*", kAttrDirectory),
            (std::vector<std::string>{"A.BBS", "LongerName.bbs", "OutBound", "README", "SCHED.DAT",
                                      "User.Bbs", "nodelist", "user.ndx"}));
  // The dotfile counts as hidden and appears only when kAttrHidden is asked for.
  auto hidden = Find("C:\\VORN\\*.*", kAttrHidden);
  EXPECT_NE(std::find(hidden.begin(), hidden.end(), ".hidden"), hidden.end());
  DosFind find;
  // Naming a directory exactly, with the directory attribute, finds it with that bit set.
  ASSERT_TRUE(find.First(drives, "C:\\VORN\\OUTBOUND", kAttrDirectory));
  EXPECT_EQ(find.Entry().attributes & kAttrDirectory, kAttrDirectory);
  ASSERT_TRUE(find.First(drives, "C:\\VORN\\USER.BBS", 0));
  // A size of 5 is the length of "users".
  EXPECT_EQ(find.Entry().size, 5u);
  EXPECT_EQ(find.Entry().attributes & kAttrDirectory, 0);
}

TEST_F(DosPathTest, FindGivesThePackedDateOfTheEntry) {
  fs::path p = root / "Vorn" / "SCHED.DAT";
  std::tm when{};
  when.tm_year = 2026 - 1900;
  when.tm_mon = 2;
  when.tm_mday = 14;
  when.tm_hour = 13;
  when.tm_min = 45;
  when.tm_sec = 31;
  // A value of -1 lets mktime work out daylight saving itself, so the local wall time round-trips.
  when.tm_isdst = -1;
  std::time_t t = std::mktime(&when);
  struct timespec times[2] = {{t, 0}, {t, 0}};
  // Both the access and modification times are set to t.
  ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
  DosFind find;
  ASSERT_TRUE(find.First(drives, "C:\\VORN\\SCHED.DAT", 0));
  DosCalendar c = UnpackDosDateTime(find.Entry().stamp);
  EXPECT_EQ(c.year, 2026);
  EXPECT_EQ(c.month, 3);
  EXPECT_EQ(c.day, 14);
  EXPECT_EQ(c.hour, 13);
  EXPECT_EQ(c.minute, 45);
  // The 31 seconds are stored as 15 two-second units, which unpack to 30.
  EXPECT_EQ(c.second, 30);  // two-second steps
}

// --- DosDirCache ---------------------------------------------------------

class DosDirCacheTest : public DosPathTest {
 protected:
  // What find-first makes of a name: the exact name among the normal files
  // of the directory, else the first in name order that equals it ignoring
  // case; a pattern its first match in name order.
  std::string Reference(const std::string& dir, const std::string& name) {
    // dir ends with a backslash, so appending "*.*" forms a pattern in that directory.
    std::vector<std::string> files = Find(dir + "*.*");  // normal files, in name order
    if (name.find_first_of("*?") != std::string::npos) {
      for (const std::string& f : files)
        if (DosPatternMatch(name, f)) return f;
      return "";
    }
    if (std::find(files.begin(), files.end(), name) != files.end()) return name;
    // Characters are cast to unsigned char because toupper on a negative char is undefined.
    auto same = [](char a, char b) {
      return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
    };
    for (const std::string& f : files)
      if (f.size() == name.size() && std::equal(f.begin(), f.end(), name.begin(), same)) return f;
    return "";
  }
  // A null entry becomes "", the same value Reference returns when nothing is found.
  static std::string NameOf(const DosFindEntry* entry) { return entry ? entry->name : ""; }
};

TEST_F(DosDirCacheTest, FindsWhatFindFirstFinds) {
  const fs::path vorn = root / "Vorn";
  // Spellings that differ only in case, some of them not normal files.
  Write(vorn / "dup.txt", "1");
  Write(vorn / "Dup.txt", "22");
  // ODD.DAT is a directory, so a query for it must settle on one of the normal files. In bytewise
  // order that is Odd.dat before odd.Dat.
  fs::create_directories(vorn / "ODD.DAT");
  Write(vorn / "odd.Dat", "333");
  Write(vorn / "Odd.dat", "4444");
  Write(vorn / "MIX.TXT", "55555");
  Write(vorn / "Mix.txt", "6");
  // The dangling link only needs to get the same answer from the cache as from find-first.
  fs::create_symlink(vorn / "nowhere", vorn / "LINK.ZIP");  // dangling
  Write(vorn / "link.zip", "77");
  Write(vorn / ".Dot", "hidden");
  // The queries cover exact spellings, other capitalisations, ".", "..", dotfiles, patterns and a
  // near-miss ("USER.BB").
  const char* queries[] = {
      "User.Bbs", "USER.BBS", "user.bbs", "uSeR.bBs", "A.BBS",    "a.bbs",      "readme",
      "README",   "dup.txt",  "Dup.txt",  "DUP.TXT",  "dUP.txt",  "odd.dat",    "ODD.DAT",
      "Odd.dat",  "odd.Dat",  "mix.txt",  "MIX.TXT",  "Mix.txt",  "link.zip",   "LINK.ZIP",
      "Link.Zip", "outbound", "OUTBOUND", ".hidden",  ".HIDDEN",  ".dot",       ".",
      "..",       "NOSUCH.TXT", "*.TXT",  "*.BBS",    "????.*",   "o*.*",       "*.NONE",
      "USER.BB",
  };
  DosDirCache cache(drives);
  for (const char* q : queries)
    EXPECT_EQ(NameOf(cache.FindFile(std::string("C:\\VORN\\") + q)), Reference("C:\\VORN\\", q)) << q;
  // The same questions again are answered from what the cache saw.
  for (const char* q : queries)
    EXPECT_EQ(NameOf(cache.FindFile(std::string("C:\\VORN\\") + q)), Reference("C:\\VORN\\", q)) << q;
  // "dup.TXT" exists in no spelling, so the first case-insensitive match in name order wins:
  // "Dup.txt" sorts before "dup.txt".
  EXPECT_EQ(NameOf(cache.FindFile("c:\\vorn\\dup.TXT")), "Dup.txt");  // another spelling of the directory
  // Repeated queries and the second spelling of VORN must not raise the count of cached
  // directories above two.
  EXPECT_EQ(cache.directories(), 2u);
}

TEST_F(DosDirCacheTest, EntryHoldsWhatFindFirstGives) {
  DosDirCache cache(drives);
  const DosFindEntry* entry = cache.FindFile("c:\\vorn\\user.bbs");
  ASSERT_NE(entry, nullptr);
  DosFind find;
  ASSERT_TRUE(find.First(drives, "C:\\VORN\\USER.BBS", 0));
  EXPECT_EQ(entry->name, "User.Bbs");
  EXPECT_EQ(entry->size, 5u);
  // Attributes and both halves of the packed stamp must equal DosFind's entry for the same file.
  EXPECT_EQ(entry->attributes, find.Entry().attributes);
  EXPECT_EQ(entry->stamp.date, find.Entry().stamp.date);
  EXPECT_EQ(entry->stamp.time, find.Entry().stamp.time);
}

TEST_F(DosDirCacheTest, PathsThatNameNoFile) {
  DosDirCache cache(drives);
  const std::string cases[] = {
      "C:\\VORN\\",                                  // no name
      "C:",                                          // a drive alone
      std::string("C:\\VORN\\USER.BBS\0junk", 18),   // a zero byte
      std::string("C:\\VORN\\USER.BBS\0", 17),
      "E:\\USER.BBS",                                // an unmapped drive
      "C:\\NOSUCH\\USER.BBS",                        // no such directory
      "C:\\VORN\\USER.BBS\\X",                       // a file is no directory
      "C:\\VORN\\OUTBOUND",                          // a directory is no file
  };
  for (const std::string& path : cases) EXPECT_EQ(cache.FindFile(path), nullptr) << path;
  // ".." steps out of NODELIST back into VORN.
  EXPECT_EQ(NameOf(cache.FindFile("C:\\VORN\\NODELIST\\..\\USER.BBS")), "User.Bbs");
}

TEST_F(DosDirCacheTest, ListsADirectoryOnlyWhenTheNameAndItsCapitalsMiss) {
  DosDirCache cache(drives);
  EXPECT_EQ(NameOf(cache.FindFile("C:\\VORN\\A.BBS")), "A.BBS");        // exact
  EXPECT_EQ(NameOf(cache.FindFile("c:\\vorn\\sched.dat")), "SCHED.DAT"); // in capitals on disk
  EXPECT_EQ(NameOf(cache.FindFile("c:\\vorn\\user.ndx")), "user.ndx");   // exact, lower case
  EXPECT_EQ(cache.listed_directories(), 0u);
  // LongerName.bbs is neither all capitals nor the spelling asked for, so it forces one listing.
  EXPECT_EQ(NameOf(cache.FindFile("c:\\vorn\\longername.bbs")), "LongerName.bbs");
  EXPECT_EQ(cache.listed_directories(), 1u);
  // The pattern is answered from that same listing, so the count stays at one.
  EXPECT_EQ(NameOf(cache.FindFile("c:\\vorn\\*.bbs")), "A.BBS");
  EXPECT_EQ(cache.listed_directories(), 1u);
  EXPECT_EQ(cache.directories(), 2u);
}

TEST_F(DosDirCacheTest, HoldsASnapshotUntilCleared) {
  DosDirCache cache(drives);
  ASSERT_NE(cache.FindFile("c:\\vorn\\user.bbs"), nullptr);
  EXPECT_EQ(cache.FindFile("c:\\vorn\\user.bbs")->size, 5u);
  EXPECT_EQ(cache.FindFile("c:\\vorn\\new.txt"), nullptr);
  ASSERT_NE(cache.FindFile("c:\\vorn\\longername.bbs"), nullptr);
  Write(root / "Vorn" / "User.Bbs", "a longer text");
  Write(root / "Vorn" / "NEW.TXT", "new");
  Write(root / "Vorn" / "New.txt", "new too");
  fs::remove(root / "Vorn" / "LongerName.bbs");
  EXPECT_EQ(cache.FindFile("c:\\vorn\\user.bbs")->size, 5u);
  EXPECT_EQ(cache.FindFile("c:\\vorn\\new.txt"), nullptr);
  EXPECT_NE(cache.FindFile("c:\\vorn\\longername.bbs"), nullptr);
  cache.Clear();
  EXPECT_EQ(cache.directories(), 0u);
  ASSERT_NE(cache.FindFile("c:\\vorn\\user.bbs"), nullptr);
  // A size of 13 is the length of "a longer text", read after Clear dropped the snapshot.
  EXPECT_EQ(cache.FindFile("c:\\vorn\\user.bbs")->size, 13u);
  // NEW.TXT is the all-capitals spelling and also sorts before New.txt.
  EXPECT_EQ(NameOf(cache.FindFile("c:\\vorn\\new.txt")), "NEW.TXT");
  EXPECT_EQ(cache.FindFile("c:\\vorn\\longername.bbs"), nullptr);
}

TEST_F(DosDirCacheTest, ManyDirectoriesAllAnswer) {
  // More directories than the cache keeps open: the later ones are looked
  // at by full path, with the same answers.
  for (int i = 0; i < 40; ++i) {
    const fs::path dir = root / ("Dir" + std::to_string(i));
    fs::create_directories(dir);
    // Sizes i and i+1 tie each entry to its own directory, so an answer taken from the wrong
    // directory fails.
    Write(dir / "Mixed.Name", std::string(static_cast<size_t>(i), 'm'));
    Write(dir / "UPPER.NAM", std::string(static_cast<size_t>(i + 1), 'u'));
  }
  DosDirCache cache(drives);
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < 40; ++i) {
      const std::string dir = "c:\\dir" + std::to_string(i) + "\\";
      const DosFindEntry* mixed = cache.FindFile(dir + "mixed.name");
      const DosFindEntry* upper = cache.FindFile(dir + "upper.nam");
      ASSERT_NE(mixed, nullptr) << i;
      ASSERT_NE(upper, nullptr) << i;
      EXPECT_EQ(mixed->name, "Mixed.Name");
      EXPECT_EQ(mixed->size, static_cast<uint32_t>(i));
      EXPECT_EQ(upper->size, static_cast<uint32_t>(i + 1));
      // A missing name must be answered correctly in every one of the 40 directories, on both
      // passes.
      EXPECT_EQ(cache.FindFile(dir + "gone.txt"), nullptr);
    }
  }
  // All 40 directories are counted even though not all are kept open.
  EXPECT_EQ(cache.directories(), 40u);
}

TEST(DosDateTime, PackAndUnpack) {
  std::tm t{};
  t.tm_year = 2000 - 1900;
  t.tm_mon = 1;
  t.tm_mday = 29;
  t.tm_hour = 23;
  t.tm_min = 59;
  t.tm_sec = 58;
  DosDateTime p = PackDosDateTime(t);
  // The date packs year minus 1980 (20), the month (tm_mon 1 plus 1 = 2) and the day into its bit
  // fields.
  EXPECT_EQ(p.date, (20 << 9) | (2 << 5) | 29);
  // The time holds hour and minute, then the seconds halved: 58 / 2 = 29.
  EXPECT_EQ(p.time, (23 << 11) | (59 << 5) | 29);
  DosCalendar c = UnpackDosDateTime(p);
  EXPECT_EQ(c.year, 2000);
  EXPECT_EQ(c.month, 2);
  EXPECT_EQ(c.day, 29);
  t.tm_year = 70;  // before 1980: the first DOS date
  EXPECT_EQ(PackDosDateTime(t).date, (1 << 5) | 1);
  EXPECT_EQ(PackDosDateTime(t).time, 0);
}

TEST(DosPathParts, SplitAndMake) {
  DosPathParts p = SplitDosPath("C:\\VORN\\USER.BBS");
  EXPECT_EQ(p.drive, "C:");
  // The directory keeps its leading and trailing backslashes, and the extension keeps its dot.
  EXPECT_EQ(p.dir, "\\VORN\\");
  EXPECT_EQ(p.name, "USER");
  EXPECT_EQ(p.ext, ".BBS");
  EXPECT_EQ(MakeDosPath(p.drive, p.dir, p.name, ".ndx"), "C:\\VORN\\USER.ndx");
  // A missing backslash after the directory and a missing dot before the extension are added.
  EXPECT_EQ(MakeDosPath("", "\\NODES", "Sysop", "ndx"), "\\NODES\\Sysop.ndx");
  // An empty directory puts the name straight after the drive.
  EXPECT_EQ(MakeDosPath("D:", "", "VORN", ".Prm"), "D:VORN.Prm");
  DosPathParts bare = SplitDosPath("users");
  EXPECT_EQ(bare.drive + bare.dir + bare.ext, "");
  EXPECT_EQ(bare.name, "users");
}

TEST(DosPatternMatch, Table) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "README", true},          {"*.*", "A.B", true},         {"????.BBS", "USER.BBS", true},
      {"????.BBS", "A.BBS", true},      {"????.BBS", "USERS.BBS", false}, {"*.?LO", "00010002.FLO", true},
      {"*.?LO", "00010002.FL", false},   {"*.?LO", "00010002.PKT", false}, {"*", "README", true},
      {"*", "A.TXT", false},            {"user.bbs", "USER.BBS", true}, {"USER", "USER.BBS", false},
      {"*.SU?", "0001ABCD.SU0", true},  {"*.PKT", "x.pkt", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DosPatternMatch(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

}  // namespace
}  // namespace ktal
