#include "usermgr/user_mgr.h"

#include "base/util_file.h"
#include "screen/bar_menu.h"
#include "users/user_pack_sort.h"
#include "usermgr/status_reporter.h"
#include "usermgr/user_editor.h"

namespace ktal {

namespace {

// Opens the user file and its index, creating a missing user file when the
// operator agrees. 0 when both are usable, else the status that ends the
// User Manager (11 declined, 12 and 13 creation failed, open status bits).
int Ensure(Session& s, UserFile& users) {
  Console& con = s.con;
  const std::string& user_path = s.settings.paths.user_file;
  const std::string& index_path = s.settings.paths.user_index;
  bool created = false;
  if (!FileExists(s.settings.drives, user_path)) {
    if (StatusPrompt(con, 1, "", "~Userfile [%s] missing. Create?  y/N: ", user_path.c_str()) != 'Y')
      return 11;
    const int made = users.CreateWithSysop(user_path);
    if (made == 12) {
      StatusPrompt(con, 1, "", "Err(%d): Can't create user file [%s]", 12, user_path.c_str());
      return 12;
    }
    if (made == 13) {
      StatusPrompt(con, 1, "", "Err(%d): Can't write 1st user to [%-.40s]", 13, user_path.c_str());
      return 13;
    }
    created = true;
  }
  int status = users.Open(user_path, index_path);
  if (status & (kUserOpenEngine | kUserOpenFile)) {
    if (status & kUserOpenEngine) StatusPrompt(con, 1, "", "Err(%d): Can't init btree system", status);
    else StatusPrompt(con, 1, "", "Err(%d): Can't open user file [%-40s].", status, user_path.c_str());
    users.Close(false);
    return status;
  }
  const std::string recovered = users.engine().TakeRecoveryNote();
  if (!recovered.empty()) StatusPrompt(con, 1, "", "%s", recovered.c_str());
  StatusReporter reporter(con);
  // A pack or sort that was interrupted is finished (or undone) first.
  UserRewriter rewriter(users, s.settings.drives, s.settings.paths.vorn_root, reporter);
  const RewriteRecovery recovery = rewriter.Recover();
  if (!users.IsOpen()) return kUserOpenFile;
  if (recovery == RewriteRecovery::kCompleted) status = users.IndexOpen() ? 0 : kUserOpenIndex;
  if (status == kUserOpenIndex) {
    if (!created &&
        StatusPrompt(con, 1, "", "~Err(%d): Can't open index. Reindex? y/N: ", status) != 'Y') {
      users.Close(false);
      return kUserOpenIndex;
    }
    if (users.RebuildIndex(reporter, nullptr) != 0) return kUserOpenIndex;
  } else if (!users.IndexAgrees()) {
    // An interrupted write (or another program) left the index apart from
    // the file: it is made anew from the records as they are on disk.
    StatusPrompt(con, 0, "", "~User index disagrees with the user file. Reindexing ...");
    if (users.RebuildIndex(reporter, nullptr) != 0) return kUserOpenIndex;
    StatusPrompt(con, 1, "", "User index rebuilt from the user file.");
  }
  if (users.LengthIsOdd()) StatusPrompt(con, 1, "", "WARN: Bad user file size. Probably corrupt.");
  return 0;
}

}  // namespace

int UserManager(Session& s) {
  Console& con = s.con;
  con.status_row = kUmStatusRow;
  con.status_col = 1;
  s.settings.startup.direct_entry = 0;  // whatever happens, the main menu is next
  bool end_program = false;
  {
    UserFile users(s.index_engine, s.settings.drives);
    if (Ensure(s, users) == 0) {
      UserEditor editor(s, users);
      end_program = editor.Run();
    }
    users.Close(false);
  }
  if (end_program) s.settings.startup.direct_entry = 'U';
  ConColor(con, 7, 0);
  ConClear(con);
  return 0;
}

}  // namespace ktal
