// Replacing the three files of a nodelist database (nodex.dat, nodex.ndx,
// sysop.ndx) all at once. A new database is built beside the old one under
// work names (each name with ".new" added); the replacement then
//   1. flushes the three work files to the disk,
//   2. writes the journal nodex.rpl, which names the three files, under a
//      temporary name and renames it into place: from this rename on the new
//      database counts as written,
//   3. renames each work file over its file,
//   4. removes the journal.
// A run stopped before step 2 leaves the old database whole (and work files
// that the next build overwrites); a run stopped after it leaves a journal,
// and whoever comes next (the next build, and NodelistDb::NlOpen before it
// reads anything) completes the renames it names. A rename whose work file is
// gone was done already, so completing twice is harmless.
//
// Journal (text, one item a line):
//   kTal nodelist replacement
//   nodex.dat
//   nodex.ndx
//   sysop.ndx
//   end
// Only the database's own three names are accepted, so a journal can rename
// nothing else.
#pragma once
#include <string>

#include "nodelist/nodelist_db.h"
#include "platform/file_ops.h"

namespace ktal {

inline constexpr char kNlJournalName[] = "nodex.rpl";
inline constexpr char kNlWorkSuffix[] = ".new";

// The three files in `directory` under the names they already have there
// (matched without regard to case, as the host's DOS tools do not mind it),
// the usual lower-case names for those that are not there yet.
bool NlPathsInDirectory(FileOps& files, const std::string& directory, NodelistPaths* paths,
                        std::string* why);
// The work names of a build: each path with ".new" added.
NodelistPaths NlWorkPaths(const NodelistPaths& paths);
// The journal beside nodex.dat.
std::string NlJournalPath(const NodelistPaths& paths);

// Replaces the database at `paths` by its complete work files (steps 1 to 4
// above). false with *why when a step failed: before the journal is in place
// the old database is untouched; after it, the next open completes the job.
bool NlReplaceDatabase(FileOps& files, const NodelistPaths& paths, std::string* why);

// Completes a replacement that a journal says is pending; true at once when
// there is none. *completed (when given) tells whether there was one. false
// with *why when the journal is damaged or a rename fails; the database must
// not be read then.
bool NlCompletePendingReplace(FileOps& files, const NodelistPaths& paths, std::string* why,
                              bool* completed = nullptr);

// Changes nothing: the paths at which the database's files are as they will
// be once a pending replacement is complete (a work file where its rename is
// still to be done), and whether one is pending. For read-only checkers.
bool NlPathsAfterPendingReplace(FileOps& files, const NodelistPaths& paths,
                                NodelistPaths* effective, bool* pending, std::string* why);

}  // namespace ktal
