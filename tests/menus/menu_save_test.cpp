// Loading and saving menu files on disk: the new file replaces the old one
// whole or not at all, whatever fails and wherever the process is killed.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fixtures/menu_fixture.h"
#include "menus/menu_file.h"
#include "platform/dos_file.h"
#include "support/manager_host.h"

namespace ktal {
namespace {

namespace fs = std::filesystem;

class MenuSaveTest : public ::testing::Test {
 protected:
  MenuSaveTest() {
    drives.Map('C', dir.path());
    int saved;
    EXPECT_TRUE(CompileMenuFile(old_menus, &old_bytes, &saved).ok());
    EXPECT_TRUE(CompileMenuFile(new_menus, &new_bytes, &saved).ok());
    EXPECT_NE(old_bytes, new_bytes);
  }
  ~MenuSaveTest() override { SetFileChangeHook(nullptr); }

  std::string Linux(const char* name) const { return dir.path() + "/" + name; }
  void PutOld() const {
    std::ofstream(Linux("VORN.MNU"), std::ios::binary | std::ios::trunc) << old_bytes;
  }
  std::string Bytes(const char* name) const {
    std::ifstream in(Linux(name), std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  test::TempDir dir;
  DosDrives drives;
  const MenuSet old_menus = fixtures::GuestMenus();
  // Large enough for several blocks of writing.
  MenuSet new_menus = [] {
    MenuSet set = fixtures::SampleMenus();
    for (int m = 9; m < kMenuCount; ++m) set.menus[m].items = set.menus[0].items;
    for (auto& item : set.menus[14].items) item.command = std::string(100, 'x') + *item.title;
    return set;
  }();
  std::string old_bytes, new_bytes;
};

TEST_F(MenuSaveTest, LoadsWhatSaveWrote) {
  PutOld();
  int saved = -1;
  MenuStatus s = SaveMenuFile(drives, "C:\\vorn.mnu", new_menus, &saved);
  ASSERT_TRUE(s.ok()) << s.message;
  EXPECT_GT(saved, 0);
  EXPECT_EQ(Bytes("VORN.MNU"), new_bytes);
  EXPECT_EQ(Names(), std::vector<std::string>{"VORN.MNU"});  // no work file left, name kept
  MenuSet back;
  s = LoadMenuFile(drives, "C:\\VORN.MNU", &back);
  ASSERT_TRUE(s.ok()) << s.message;
  EXPECT_EQ(back, new_menus);
}

TEST_F(MenuSaveTest, LoadFailuresSayWhatIsWrong) {
  MenuSet set;
  MenuStatus s = LoadMenuFile(drives, "C:\\NONE.MNU", &set);
  EXPECT_EQ(s.code, kMenuOpenError);
  EXPECT_EQ(s.message, "MenuFile OPEN Err: \"C:\\NONE.MNU\"");
  // A directory exists but cannot be read as a file: never a short file.
  fs::create_directory(Linux("DIR.MNU"));
  s = LoadMenuFile(drives, "C:\\DIR.MNU", &set);
  EXPECT_FALSE(s.ok());
  EXPECT_EQ(s.message, "ReadErr: Menu Headers: \"C:\\DIR.MNU\"");
  s = LoadMenuFile(drives, "Q:\\VORN.MNU", &set);  // an unmapped drive
  EXPECT_EQ(s.code, kMenuOpenError);
}

// Every call that changes a file fails in turn: the save reports it, the old
// file is untouched and no work file stays behind.
TEST_F(MenuSaveTest, AFailureAtAnyChangeLeavesTheOldFile) {
  for (int fail_at = 0;; ++fail_at) {
    SCOPED_TRACE("failing change " + std::to_string(fail_at));
    PutOld();
    int calls = 0;
    bool failed = false;
    SetFileChangeHook([&](FileChange change, const std::string&, size_t*) {
      if (calls++ != fail_at || change == FileChange::kUnlink) return true;
      failed = true;
      errno = ENOSPC;
      return false;
    });
    int saved;
    MenuStatus s = SaveMenuFile(drives, "C:\\VORN.MNU", new_menus, &saved);
    SetFileChangeHook(nullptr);
    if (!failed) {
      ASSERT_TRUE(s.ok());
      EXPECT_GE(fail_at, 3);
      break;
    }
    EXPECT_FALSE(s.ok());
    EXPECT_NE(s.message.find("Menu file unchanged."), std::string::npos) << s.message;
    EXPECT_EQ(Bytes("VORN.MNU"), old_bytes);
    EXPECT_EQ(Names(), std::vector<std::string>{"VORN.MNU"});
  }
}

TEST_F(MenuSaveTest, FailureMessagesNameTheStep) {
  struct Case {
    FileChange change;
    const char* message;
  };
  const Case cases[] = {
      {FileChange::kTruncate, "OpnErr: Can't open C:\\VORN.$$$ for output. Menu file unchanged."},
      {FileChange::kWrite, "WrtErr: Can't write C:\\VORN.$$$. Menu file unchanged."},
      {FileChange::kRename, "RenErr: Can't replace C:\\VORN.MNU. Menu file unchanged."},
  };
  for (const Case& c : cases) {
    PutOld();
    SetFileChangeHook([&](FileChange change, const std::string&, size_t*) { return change != c.change; });
    int saved;
    MenuStatus s = SaveMenuFile(drives, "C:\\VORN.MNU", new_menus, &saved);
    SetFileChangeHook(nullptr);
    EXPECT_EQ(s.message, c.message);
    EXPECT_EQ(Bytes("VORN.MNU"), old_bytes);
  }
}

// The process is killed before each call that changes a file, and in the
// middle of each write after every few bytes: afterwards the menu file is
// always the old file or the new one, complete.
TEST_F(MenuSaveTest, KilledAnywhereTheFileIsOldOrNew) {
  int points = 0, old_seen = 0, new_seen = 0;
  for (int call = 0;; ++call) {
    bool call_happened = false;
    for (size_t torn = 0;; torn += 37) {
      PutOld();
      fs::remove(Linux("VORN.$$$"));
      int pipe_fds[2];
      ASSERT_EQ(pipe(pipe_fds), 0);
      pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        close(pipe_fds[0]);
        int calls = 0;
        bool die_next = false;
        SetFileChangeHook([&](FileChange change, const std::string&, size_t* bytes) {
          if (die_next) _exit(3);
          if (calls++ != call) return true;
          char what = change == FileChange::kWrite ? 'w' : 'c';
          size_t size = bytes ? *bytes : 0;
          (void)!write(pipe_fds[1], &what, 1);
          (void)!write(pipe_fds[1], &size, sizeof size);
          if (change != FileChange::kWrite || torn == 0 || torn >= *bytes) _exit(3);
          *bytes = torn;  // part of the write reaches the disk, then the end
          die_next = true;
          return true;
        });
        int saved;
        bool ok = SaveMenuFile(drives, "C:\\VORN.MNU", new_menus, &saved).ok();
        _exit(ok ? 0 : 1);
      }
      close(pipe_fds[1]);
      char what = 0;
      size_t size = 0;
      bool reached = read(pipe_fds[0], &what, 1) == 1;
      if (reached) {
        ASSERT_EQ(read(pipe_fds[0], &size, sizeof size), ssize_t(sizeof size));
      }
      close(pipe_fds[0]);
      int status = 0;
      waitpid(pid, &status, 0);
      ASSERT_TRUE(WIFEXITED(status));
      const std::string now = Bytes("VORN.MNU");
      SCOPED_TRACE("call " + std::to_string(call) + " torn " + std::to_string(torn));
      ASSERT_TRUE(now == old_bytes || now == new_bytes) << now.size() << " bytes";
      if (!reached) {  // no change call left: the save ran to its end
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(now, new_bytes);
        new_seen++;
        break;
      }
      call_happened = true;
      ++points;
      (now == old_bytes ? old_seen : new_seen)++;
      // A whole write or another call: one point only; a torn write ran out.
      if (what != 'w' || torn >= size) break;
    }
    if (!call_happened) break;
  }
  EXPECT_GE(points, 100);
  EXPECT_GT(old_seen, 0);
  EXPECT_GT(new_seen, 0);
}

}  // namespace
}  // namespace ktal
