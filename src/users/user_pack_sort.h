// Pack and sort of the user file: the whole file rewritten in a new order
// (pack drops the records marked KILL, sort orders them by up to six keys),
// each user's custom welcome file "<root><n>.bbs" renumbered with him, and
// the user index rebuilt.
//
// Neither may leave a mix of old and new behind, whenever the process is
// killed or a disk fills up. The steps:
//   1. the new file is written as a work file beside the user file (".PWU"
//      for pack, ".USW" for sort) and made durable;
//   2. a small plan (the rewrite journal, "<user file>.$J1") names every
//      welcome file to move or remove; it is written beside the user file
//      under another name and renamed into place when whole;
//   3. the work file takes the user file's place with one atomic rename:
//      this is the moment the new state begins;
//   4. every welcome file to move is renamed to a work name "<n>.$w$" of
//      its new number, the welcome files of removed users are removed;
//   5. the journal is renamed to "<user file>.$J2" (the work names are made);
//   6. every work name becomes its welcome file "<n>.bbs";
//   7. the index is rebuilt (beside the old one, renamed into place);
//   8. the journal is removed.
// A journal left behind is finished by Recover(): with the work file still
// there the user file was never replaced, and the work file and journal are
// dropped (the old state); otherwise the steps from 4 (".$J1") or 6 (".$J2")
// are carried out again, each of them safe to repeat.
//
// Nothing here prompts: the screen asks, checks the user count and shows
// what the reporter receives (the progress lines and the problems, which
// wait for a key).
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_path.h"
#include "users/user_file.h"

namespace ktal {

// A custom welcome file found in the host root: its record number and its
// name as it is on disk ("12.bbs", "0012.BBS").
struct WelcomeFileName {
  int number;
  std::string name;
};

// The files "????.bbs" in `root` whose base name is all digits, in name
// order.
std::vector<WelcomeFileName> ListWelcomeFiles(const DosDrives& drives, const std::string& root);

// True when a task of the host marks itself on line: a file "ACTIVE??.DAT"
// in any of `dirs`. Pack and sort ask of the host root and of the system-files
// directory, where Call Status finds the task files, so that a host keeping
// them in either is seen.
bool OtherVornsActive(const DosDrives& drives, std::initializer_list<std::string_view> dirs);

// The message for the first fault of an entry of sort keys (already trimmed
// and in upper case): "Err: Bad sort key \"X\"" for a letter that is none of
// N C U R P A, "Err: Name key twice" (and the like) for a letter used
// again; empty when the keys are good.
std::string SortKeyError(std::string_view keys);

// The work file and the two journal names.
std::string PackWorkPath(const std::string& user_path);
std::string SortWorkPath(const std::string& user_path);
std::string RewriteJournalPath(const std::string& user_path, int phase);
// The welcome file of record n: "<root><n>.bbs", n in decimal.
std::string WelcomeFilePath(const std::string& root, int record);

// What Recover() found and did.
enum class RewriteRecovery {
  kNothing,    // no journal: nothing was interrupted
  kUndone,     // the user file had not been replaced: work file dropped
  kCompleted,  // the user file had been replaced: welcome files and index finished
  kFailed,     // a journal that could not be read or finished (stays for later)
};

class UserRewriter {
 public:
  // `file` is the open user file (and index); `root` the host root (VORNRoot,
  // ending in a backslash) that holds the welcome files.
  UserRewriter(UserFile& file, const DosDrives& drives, std::string root,
               UserIndexReporter& reporter);

  // Finishes or undoes a pack or sort that a kill interrupted (see above)
  // and removes a work file that never became the user file. What it did is
  // told to the reporter's Problem() when there was anything to do.
  RewriteRecovery Recover();

  // Removes every record marked KILL. 0 when the file was packed (the file
  // and the new index open), 1 otherwise (the old state kept, what went
  // wrong told to the reporter). Refuses a file with no users, or where
  // every user is marked.
  int Pack();

  // Orders the records after the first `skip` by `keys` (letters of N C U R
  // P A, checked by SortKeyError); ages are counted to `now`. No limit on the
  // number of users. 0 when sorted, 1 otherwise.
  int Sort(std::string_view keys, int skip, int32_t now);

 private:
  struct Plan;
  bool Commit(const Plan& plan, const std::string& work);
  bool Complete(const Plan& plan, int phase);
  void MoveToWorkNames(const Plan& plan);
  void MoveToWelcomeNames(const Plan& plan);
  std::string Path(const std::string& name) const { return root_ + name; }
  // Removes the work file and tells `message`, with why (errno) when known.
  void DropWork(const std::string& work, const std::string& message, int error);

  UserFile& file_;
  const DosDrives& drives_;
  std::string root_;
  UserIndexReporter& reporter_;
};

}  // namespace ktal
