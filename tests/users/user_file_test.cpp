/*
 * Tests UserFile over 1024-byte records: opening and creation with the sysop record, reads by
 * position or index order, writes and appends with their index entries, rebuilds with their
 * problem and progress lines, and index staleness. The fixture maps C: to a temporary directory,
 * builds a user file from names and rebuilds its index, then reads the index back in key order
 * through the engine cursor, whose data value is the record's byte offset. FaultyBlockFileSystem
 * injects failed writes and kills to show that record and entry stay together. A seeded random run
 * checks the index against a map kept beside it.
 */
#include "users/user_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <random>

#include "base/ascii.h"
#include "index/check.h"
#include "support/manager_host.h"

namespace ktal {
namespace {

using test::TempDir;

constexpr char kUsers[] = "C:\\USERS.DAT";
constexpr char kIndex[] = "C:\\USERS.IDX";

// Keeps progress lines and problems in order so tests can compare them exactly.
class CollectingReporter : public UserIndexReporter {
 public:
  void Progress(const std::string& line) override { progress.push_back(line); }
  void Problem(const std::string& message) override { problems.push_back(message); }
  std::vector<std::string> progress, problems;
};

UserRecord Named(const std::string& name) {
  UserRecord r = ZapDefaults();
  r.SetText(uf::kName, name);
  return r;
}

class UserFileTest : public ::testing::Test {
 protected:
  UserFileTest() { drives.Map('C', dir.path()); }

  // Maps a DOS path through the fixture's drive map to the host path.
  std::string Linux(const char* dos) { return *drives.ToLinux(dos); }
  // A file that cannot be opened reads as an empty string, which the check on the work file at the
  // end of the creation test relies on.
  std::string FileBytes(const char* dos) {
    std::ifstream in(Linux(dos), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void WriteBytes(const char* dos, const std::string& bytes) {
    std::ofstream(Linux(dos), std::ios::binary) << bytes;
  }
  // A user file of these names and an index rebuilt from it.
  void MakeFile(UserFile& users, const std::vector<std::string>& names) {
    std::string bytes;
    for (const std::string& n : names) {
      UserRecord r = Named(n);
      r.PrepareForWrite();
      bytes.append(reinterpret_cast<const char*>(r.bytes.data()), kUserRecordSize);
    }
    WriteBytes(kUsers, bytes);
    const int status = users.Open(kUsers, kIndex);
    ASSERT_TRUE(status == 0 || status == kUserOpenIndex);
    CollectingReporter reporter;
    ASSERT_EQ(users.RebuildIndex(reporter, nullptr), 0);
  }
  // (key, data) pairs of the index in order.
  std::vector<std::pair<std::string, int32_t>> Entries(UserFile& users) {
    std::vector<std::pair<std::string, int32_t>> out;
    int32_t data;
    for (int rc = engine.IdxFirst(users.cursor(), &data); rc == IDX_OK;
         rc = engine.IdxNext(users.cursor(), &data)) {
      std::string key;
      engine.IdxGetKey(users.cursor(), &key);
      out.emplace_back(key, data);
    }
    return out;
  }

  TempDir dir;
  DosDrives drives;
  IdxEngine engine;
};

TEST_F(UserFileTest, CreatedFileHoldsTheSysopAndItsKey) {
  UserFile users(engine, drives);
  // With no file there, Open reports kUserOpenFile. CreateWithSysop writes exactly one record
  // equal to FirstSysopRecord, and the next Open reports kUserOpenIndex because no index exists
  // yet.
  EXPECT_EQ(users.Open(kUsers, kIndex), kUserOpenFile);
  ASSERT_EQ(users.CreateWithSysop(kUsers), 0);
  const std::string bytes = FileBytes(kUsers);
  ASSERT_EQ(bytes.size(), 1024u);
  const UserRecord sysop = FirstSysopRecord();
  EXPECT_EQ(std::memcmp(bytes.data(), sysop.bytes.data(), 1024), 0);
  ASSERT_EQ(users.Open(kUsers, kIndex), kUserOpenIndex);
  CollectingReporter reporter;
  UserRecord first;
  ASSERT_EQ(users.RebuildIndex(reporter, &first), 0);
  EXPECT_EQ(first.Name(), "Sysop");
  EXPECT_EQ(Entries(users), (std::vector<std::pair<std::string, int32_t>>{{"Sysop", 0}}));
  EXPECT_TRUE(users.IndexAgrees());
  EXPECT_FALSE(users.LengthIsOdd());
  // The rebuild leaves no index open in the engine.
  EXPECT_FALSE(engine.IsOpen(nullptr));
  EXPECT_FALSE(FileBytes("C:\\USERS.$IX").size());  // the work file took the index's place
}

// Two records plus 2 stray bytes: Length is 2050, Count is 2050 / 1024 = 2 whole records, and
// LengthIsOdd holds because 2050 is no multiple of 1024. A read of record index 2 fails with 1.
TEST_F(UserFileTest, OddLengthCountsWholeRecordsOnly) {
  UserFile users(engine, drives);
  MakeFile(users, {"Ann Lee", "Bob Cray"});
  users.Close(false);
  WriteBytes(kUsers, FileBytes(kUsers) + "XY");
  ASSERT_EQ(users.Open(kUsers, kIndex), 0);
  EXPECT_EQ(users.Count(), 2);
  EXPECT_EQ(users.Length(), 2050);
  EXPECT_TRUE(users.LengthIsOdd());
  UserRecord r;
  EXPECT_EQ(users.Read(1, &r), 0);
  EXPECT_EQ(r.Name(), "Bob Cray");
  EXPECT_EQ(users.Read(2, &r), 1);  // the trailing part is no record
  EXPECT_EQ(r.Name(), "Bob Cray");  // and leaves the buffer alone
  EXPECT_TRUE(users.IndexAgrees());
}

// kReadFirst and kReadNext follow file order. After reading index 1, DataPointer is 1024.
// kReadFirstInIndex follows the keys "Adams, Zoe", "Berg, Mia" and "Zimmer, Al". Reading past the
// end or at -7, which is no position code, returns 1.
TEST_F(UserFileTest, ReadPositions) {
  UserFile users(engine, drives);
  MakeFile(users, {"Zoe Adams", "Al Zimmer", "Mia Berg"});
  UserRecord r;
  ASSERT_EQ(users.Read(kReadFirst, &r), 0);
  EXPECT_EQ(r.Name(), "Zoe Adams");
  ASSERT_EQ(users.Read(kReadNext, &r), 0);
  EXPECT_EQ(r.Name(), "Al Zimmer");
  EXPECT_EQ(users.DataPointer(), 1024);
  ASSERT_EQ(users.Read(kReadFirstInIndex, &r), 0);  // "Adams, Zoe" sorts first
  EXPECT_EQ(r.Name(), "Zoe Adams");
  ASSERT_EQ(users.Read(2, &r), 0);
  EXPECT_EQ(r.Name(), "Mia Berg");
  EXPECT_EQ(users.Read(kReadNext, &r), 1);
  EXPECT_EQ(users.Read(-7, &r), 1);
}

TEST_F(UserFileTest, WriteKeepsHostBytesAndReplacesTheEntry) {
  UserFile users(engine, drives);
  MakeFile(users, {"Ann Lee", "Bob Cray"});
  UserRecord r;
  ASSERT_EQ(users.Read(1, &r), 0);
  // Bytes from 772 on and byte 245 are set by hand to show that Write keeps them as given. Bytes
  // 768 to 771 are still expected to read "VORN".
  for (int i = 772; i < 1024; ++i) r.bytes[i] = static_cast<uint8_t>(i);
  r.bytes[245] = 0xAA;
  r.bytes[141] = 0;
  r.SetText(uf::kName, "Bob Cray Jr");
  // Write numbers records from 1 while Read numbers them from 0, so Write(2) replaces the record
  // Read(1) gave, at offset 1024. Its entry moves to the new key "Jr, Bob Cray".
  ASSERT_EQ(users.Write(2, r), 0);
  const std::string bytes = FileBytes(kUsers);
  EXPECT_EQ(std::memcmp(bytes.data() + 1024, r.bytes.data(), 1024), 0);
  EXPECT_EQ(static_cast<uint8_t>(bytes[1024 + 245]), 0xAA);
  EXPECT_EQ(static_cast<uint8_t>(bytes[1024 + 1000]), static_cast<uint8_t>(1000));
  EXPECT_EQ(bytes[1024 + 141], 1);  // language 0 goes out as 1
  EXPECT_EQ(bytes.substr(1024 + 768, 4), "VORN");
  EXPECT_EQ(Entries(users), (std::vector<std::pair<std::string, int32_t>>{
                                {"Jr, Bob Cray", 1024}, {"Lee, Ann", 0}}));
  // Appending adds a record and its entry.
  UserRecord added = Named("Cy Twombly");
  EXPECT_EQ(users.Append(added), 0);
  EXPECT_EQ(users.Count(), 3);
  EXPECT_EQ(FileBytes(kUsers).size(), 3072u);
  EXPECT_TRUE(users.IndexAgrees());
  // With 3 records, Write accepts numbers 1 to 3 only: 0 and 5 return 1.
  EXPECT_EQ(users.Write(0, r), 1);
  EXPECT_EQ(users.Write(5, r), 1);
}

TEST_F(UserFileTest, DuplicatesAndCommasStayOutOfTheIndex) {
  UserFile users(engine, drives);
  CollectingReporter reporter;
  // Names fold by case and comma forms key to "". "JOHN SMITH" folds onto "smith, john" and "Lee,
  // Ann" onto the "" of "Smith, John", so records 2 and 4 (counted from 1) get no entry, and the
  // index still agrees.
  MakeFile(users, {"john smith", "JOHN SMITH", "Smith, John", "Lee, Ann", "Ann Lee"});
  users.Close(false);
  ASSERT_EQ(users.Open(kUsers, kIndex), 0);
  ASSERT_EQ(users.RebuildIndex(reporter, nullptr), 0);
  EXPECT_EQ(reporter.problems,
            (std::vector<std::string>{"IdxErr: Rec 2: Can't add [SMITH, JOHN]",
                                      "IdxErr: Rec 4: Can't add []"}));
  EXPECT_EQ(Entries(users), (std::vector<std::pair<std::string, int32_t>>{
                                {"", 2048}, {"Lee, Ann", 4096}, {"smith, john", 0}}));
  EXPECT_TRUE(users.IndexAgrees());
}

TEST_F(UserFileTest, ProgressLinesAtEveryFifthPercent) {
  struct Case {
    int users;
    std::vector<int> shown_at;
  };
  // The percentage is i * 100 / users in integers, so 6 of 7 gives 85. Only the first lines listed
  // are checked, plus the final 100% line.
  const Case cases[] = {{7, {6, 7}}, {40, {2, 4, 6, 8, 10}}, {200, {1, 10, 20, 30}}};
  for (const Case& c : cases) {
    UserFile users(engine, drives);
    std::vector<std::string> names;
    for (int i = 0; i < c.users; ++i) names.push_back("User " + std::to_string(i));
    MakeFile(users, names);
    CollectingReporter reporter;
    ASSERT_EQ(users.RebuildIndex(reporter, nullptr), 0);
    for (size_t k = 0; k < c.shown_at.size(); ++k) {
      const int i = c.shown_at[k];
      EXPECT_EQ(reporter.progress.at(k), IndexProgressLine(i, i * 100 / c.users)) << c.users;
    }
    EXPECT_EQ(reporter.progress.back(), IndexProgressLine(c.users, 100));
  }
  // The bar has 20 cells of 5% each: 85 / 5 = 17 filled cells and 3 empty ones.
  EXPECT_EQ(IndexProgressLine(6, 85), "Indexed    6 " + std::string(17, '\xB2') +
                                          std::string(3, '\xB0') + " 85%");
}

TEST_F(UserFileTest, EmptyFileCannotBeRebuilt) {
  UserFile users(engine, drives);
  WriteBytes(kUsers, "");
  // An empty user file opens with only the index reported missing, but the rebuild returns 3 and
  // leaves the user file closed.
  ASSERT_EQ(users.Open(kUsers, kIndex), kUserOpenIndex);
  CollectingReporter reporter;
  EXPECT_EQ(users.RebuildIndex(reporter, nullptr), 3);
  EXPECT_EQ(reporter.problems, std::vector<std::string>{"IdxErr: Can't seek 1st rec."});
  EXPECT_FALSE(users.IsOpen());
}

TEST_F(UserFileTest, DamagedOrStaleIndexIsNoticedAndRebuilt) {
  UserFile users(engine, drives);
  MakeFile(users, {"Ann Lee", "Bob Cray", "Cy Twombly"});
  users.Close(true);
  // Another program renamed a user behind the index's back.
  std::string bytes = FileBytes(kUsers);
  // Renaming the user in record index 1, at offset 1024, leaves a readable index whose key no
  // longer matches. Open succeeds, and only IndexAgrees notices.
  std::memcpy(bytes.data() + 1024, "Bea Cray\0", 9);
  WriteBytes(kUsers, bytes);
  ASSERT_EQ(users.Open(kUsers, kIndex), 0);
  EXPECT_FALSE(users.IndexAgrees());
  CollectingReporter reporter;
  ASSERT_EQ(users.RebuildIndex(reporter, nullptr), 0);
  EXPECT_TRUE(users.IndexAgrees());
  users.Close(true);
  // Garbage in the index file.
  WriteBytes(kIndex, std::string(1500, '\x5A'));
  // A garbage index may be refused at Open or accepted and found not to agree; either way a
  // rebuild repairs it.
  const int status = users.Open(kUsers, kIndex);
  EXPECT_TRUE(status == kUserOpenIndex || !users.IndexAgrees());
  ASSERT_EQ(users.RebuildIndex(reporter, nullptr), 0);
  EXPECT_TRUE(users.IndexAgrees());
}

// A write that fails half-way (an I/O error) or is killed before any call
// that changes a file leaves record and index together: the next start finds
// the old record with its old entry, or the new record with its new entry,
// and they agree without a rebuild.
TEST_F(UserFileTest, InterruptedWritesLeaveTheOldOrTheNewStateWhole) {
  // Every pairing of kill or failed write, countdown 0 to 39, and in-place write or append. Each
  // run starts from a fresh four-record file whose setup is closed, in its own scope, before the
  // faulty engine opens it.
  for (bool kill : {false, true}) {
    for (int at = 0; at < 40; ++at) {
      for (bool append : {false, true}) {
        {
          IdxEngine plain;
          UserFile setup(plain, drives);
          MakeFile(setup, {"Ann Lee", "Bob Cray", "Cy Twombly", "Di Fox"});
        }
        PosixBlockFileSystem posix;
        FaultyBlockFileSystem faulty(posix);
        IdxEngine faulty_engine(faulty);
        UserFile users(faulty_engine, drives, faulty);
        ASSERT_EQ(users.Open(kUsers, kIndex), 0);
        UserRecord r;
        // Record index 2 is "Cy Twombly". Renamed, it goes back as record 3 (the same one) or is
        // appended as a fifth.
        ASSERT_EQ(users.Read(2, &r), 0);
        r.SetText(uf::kName, "Aaron Zed");
        if (kill) faulty.kill_countdown = at;
        else faulty.fail_write_countdown = at;
        const int result = append ? users.Append(r) : users.Write(3, r);
        // The failure is switched off so that Close is not the call that fails.
        faulty.fail_write_countdown = -1;
        users.Close(true);

        // A fresh engine with no faults plays the next start of the program.
        IdxEngine next_engine;
        UserFile next(next_engine, drives);
        ASSERT_EQ(next.Open(kUsers, kIndex), 0) << at;
        EXPECT_TRUE(next.IndexAgrees()) << "kill " << kill << " at " << at << " append " << append;
        UserRecord now;
        const int n = append ? 5 : 3;
        const bool present = next.Read(n - 1, &now) == 0;
        const bool is_new = present && now.Name() == "Aaron Zed";
        // Without a kill, a result of 0 means the new record stands and 2 means the old one does.
        // A killed run may leave either, but never a record without its entry.
        if (result == 0 && !kill) EXPECT_TRUE(is_new) << at;
        if (result == 2 && !kill) EXPECT_FALSE(is_new) << at;
        if (!append) EXPECT_TRUE(present && (is_new || now.Name() == "Cy Twombly")) << at;
        if (append) EXPECT_EQ(next.Count(), is_new ? 5 : 4) << "kill " << kill << " at " << at;
      }
    }
  }
}

// Random writes, appends and rebuilds against an in-memory model: the index
// always holds one entry per record whose key no earlier-indexed record has,
// passes the checker and is in compare order.
TEST_F(UserFileTest, IndexFollowsAModelThroughRandomEdits) {
  const std::vector<std::string> names = {
      "Ann Lee",   "ann lee",   "Bob Cray", "Cy Twombly", "Di Fox",   "Smith, Jo", "Ed Wood",
      "Fay Ray",   "Gus Grant", "Hal Hope", "Ida Ide",    "Jo Jones", "Kim Kent",  "Lu Lo",
      "Mo Moon",   "Ned Nye",   "Oz Ott",   "Pam Pratt",  "Quin Q",   "Roy Rix",   ""};
  // A fixed seed makes any failing step repeatable.
  std::mt19937 random(12345);
  auto pick = [&](const std::vector<std::string>& from) {
    return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(random)];
  };
  UserFile users(engine, drives);
  MakeFile(users, {"Sysop"});
  std::vector<std::string> model = {"Sysop"};     // names by record
  // Mirrors the index: each folded key maps to the offset of the record that owns its entry.
  std::map<std::string, int32_t> indexed;         // folded key -> offset
  auto fold = [](std::string key) {
    for (char& c : key) c = LowerAscii(c);
    return key;
  };
  indexed[fold("Sysop")] = 0;
  for (int step = 0; step < 600; ++step) {
    // One step in 10 rebuilds and 2 in 10 append; the rest overwrite a random record. Appends are
    // forced until there are two records.
    const int what = std::uniform_int_distribution<int>(0, 9)(random);
    if (what == 0) {
      CollectingReporter reporter;
      ASSERT_EQ(users.RebuildIndex(reporter, nullptr), 0);
      indexed.clear();
      // emplace keeps the first record for each folded key, as the rebuild does, so later
      // duplicates get no entry.
      for (size_t i = 0; i < model.size(); ++i)
        indexed.emplace(fold(UserIndexKey(model[i])), static_cast<int32_t>(i * 1024));
    } else {
      const bool append = what <= 2 || model.size() < 2;
      const int n = append ? static_cast<int>(model.size()) + 1
                           : std::uniform_int_distribution<int>(1, model.size())(random);
      UserRecord r = Named(pick(names));
      const int32_t d = UserOffsetOf(n);
      // A write replaces the entry of the record it overwrites, so that offset's entry is dropped
      // before the new key is tried. If the key is already owned, the call must return 3 and add
      // no entry, although the record itself is still written.
      for (auto it = indexed.begin(); it != indexed.end(); ++it)
        if (it->second == d) {
          indexed.erase(it);
          break;
        }
      const bool taken = !indexed.emplace(fold(UserIndexKey(r.Name())), d).second;
      const int rc = append ? users.Append(r) : users.Write(n, r);
      ASSERT_EQ(rc, taken ? 3 : 0) << "step " << step;
      if (append) model.push_back(r.Name());
      else model[n - 1] = r.Name();
    }
    // Every 25th step and the last one, the entries must match the model in order and offset and
    // pass IdxCheck.
    if (step % 25 == 0 || step == 599) {
      const auto entries = Entries(users);
      ASSERT_EQ(entries.size(), indexed.size()) << "step " << step;
      size_t k = 0;
      for (const auto& [key, d] : indexed) {
        EXPECT_EQ(fold(entries[k].first), key) << "step " << step;
        EXPECT_EQ(entries[k].second, d) << "step " << step;
        ++k;
      }
      const IdxCheckResult check = IdxCheck(engine, users.cursor());
      EXPECT_TRUE(check.ok) << (check.messages.empty() ? "" : check.messages[0]);
      // A record left out as a duplicate whose twin was renamed since has no
      // entry for its key: the index no longer agrees, and a rebuild (at the
      // next start) indexes it.
      bool orphan = false;
      // A name whose folded key has no entry at all makes the index disagree with the file.
      for (const std::string& name : model) orphan |= !indexed.count(fold(UserIndexKey(name)));
      EXPECT_EQ(users.IndexAgrees(), !orphan) << "step " << step;
    }
  }
}

}  // namespace
}  // namespace ktal
