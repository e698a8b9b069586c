// P)ack and S)ort of the record editor: the questions, the busy check and
// the limits; the rewrite itself is the user file layer's (UserRewriter).
#include <string>

#include "base/util_text.h"
#include "base/util_time.h"
#include "screen/bar_menu.h"
#include "screen/field_edit.h"
#include "users/user_pack_sort.h"
#include "usermgr/status_reporter.h"
#include "usermgr/user_editor.h"

namespace ktal {

namespace {

// The most users a sort takes from the screen.
constexpr int kSortMaxUsers = 1001;

// Asks for the sort keys until they are good; false when none are given.
bool AskSortKeys(Console& con, std::string* keys) {
  for (;;) {
    StatusPrompt(con, 0, "", "~SrtKeys: N)ame C)alls U)ps R=Up/Call P)riv A)ge CR=Quit: ");
    char buffer[7] = "";
    const int rc = FieldEdit(con, buffer, sizeof buffer, 0, "X", "");
    StatusClear(con);
    if (rc < 0) return false;
    *keys = buffer;
    Trim(*keys);
    UpperCase(*keys);
    if (keys->empty()) return false;
    const std::string error = SortKeyError(*keys);
    if (error.empty()) return true;
    StatusPrompt(con, 1, "", "%s", error.c_str());
  }
}

// Asks how many records keep their places (and, for none, whether the sysop
// may move); false when the operator stops.
bool AskSkip(Console& con, int* skip) {
  StatusPrompt(con, 0, "", "~Skip first (how many) recs? [0-9]: ");
  char buffer[2] = "1";
  const int rc = FieldEdit(con, buffer, sizeof buffer, 0, "X", "");
  StatusClear(con);
  if (rc < 0) return false;
  *skip = buffer[0] >= '0' && buffer[0] <= '9' ? buffer[0] - '0' : 0;
  return *skip != 0 ||
         StatusPrompt(con, 1, "", "~DANGER:\a 1st user is Sysop. Are you SURE? y/N: ") == 'Y';
}

}  // namespace

void UserEditor::Pack() {
  const std::string& root = s_.settings.paths.vorn_root;
  if (file_.Count() == 0) {
    StatusPrompt(con_, 1, "", "No users to pack!");
  } else if (OtherVornsActive(s_.settings.drives, {root, s_.settings.paths.system_dir})) {
    StatusPrompt(con_, 1, "", "Other Vorns active.\a Pack aborted.");
  } else if (StatusPrompt(con_, 1, "", "~*REMOVE* all users marked as KILL? y/N: ") == 'Y') {
    StatusReporter reporter(con_);
    UserRewriter(file_, s_.settings.drives, root, reporter).Pack();
  }
  AfterRewrite();
}

void UserEditor::Sort() {
  const std::string& root = s_.settings.paths.vorn_root;
  std::string keys;
  int skip = 0;
  if (OtherVornsActive(s_.settings.drives, {root, s_.settings.paths.system_dir})) {
    StatusPrompt(con_, 1, "", "Other Vorns active.\a Sort aborted.");
  } else if (file_.Count() > kSortMaxUsers) {
    StatusPrompt(con_, 1, "", "User file to Big to sort.\a Sort aborted.");
  } else if (StatusPrompt(con_, 1, "", "~Sort (ReOrder) user file? y/N: ") == 'Y' &&
             AskSortKeys(con_, &keys) && AskSkip(con_, &skip)) {
    StatusReporter reporter(con_);
    UserRewriter(file_, s_.settings.drives, root, reporter)
        .Sort(keys, skip, NowSeconds(s_.clock, s_.settings.zone));
  }
  AfterRewrite();
}

// After pack or sort, whatever came of them: the welcome file table anew
// and record 1.
void UserEditor::AfterRewrite() {
  StatusPrompt(con_, 0, "", "~Finding CWF's ...");
  cwf_.Build(s_.settings.drives, s_.settings.paths.vorn_root, s_.settings.zone);
  StatusClear(con_);
  current_ = 1;
  changed_ = false;
  ReadRecord(current_);
  ShowRecord();
}

}  // namespace ktal
