/*
 * Carries out the journalled replacement of a nodelist database's three files, and its recovery
 * after a run that stopped partway. NlReplaceDatabase flushes the work files, writes the journal
 * under a work name and renames it into place, then hands over to NlCompletePendingReplace, the
 * same routine an open runs. That routine reads the journal through ReadJournal and ParseJournal,
 * renames each remaining work file over its target, and removes the journal only after syncing the
 * directory. NlPathsAfterPendingReplace reads the same journal without changing anything, and the
 * Files helpers give every loop one fixed order: data, address index, operator index.
 */
#include "nodelist/nodelist_replace.h"

#include <array>
#include <utility>
#include <vector>

#include "base/util_text.h"

namespace ktal {

namespace {

// ParseJournal accepts a text only when its first line is this header and its last line is
// kJournalEnd.
constexpr char kJournalHeader[] = "kTal nodelist replacement";
constexpr char kJournalEnd[] = "end";

// The const overload reads the names; the non-const one lets callers rewrite the paths in place.
std::array<const std::string*, 3> Files(const NodelistPaths& p) {
  return {&p.data, &p.address_index, &p.operator_index};
}
std::array<std::string*, 3> Files(NodelistPaths& p) {
  return {&p.data, &p.address_index, &p.operator_index};
}

// Only base names are written; ParseJournal rebuilds the full paths from the directory of
// paths.data.
std::string JournalText(const NodelistPaths& paths) {
  std::string text = std::string(kJournalHeader) + "\n";
  for (const std::string* p : Files(paths)) text += BaseNameOf(*p) + "\n";
  return text + kJournalEnd + "\n";
}

// The renames a journal names: (work file, file) pairs in the journal's
// directory. false when the journal is not one this code wrote for `paths`.
bool ParseJournal(const std::string& text, const NodelistPaths& paths,
                  std::vector<std::pair<std::string, std::string>>* renames) {
  // Splits on '\n'. Empty text gives no lines and fails the size check below.
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) return false;  // every line of a whole journal ends
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (lines.size() < 2 || lines.front() != kJournalHeader || lines.back() != kJournalEnd) {
    return false;
  }
  const std::string directory = DirectoryOf(paths.data);
  // Each line between header and end must equal one of the three base names, ignoring case. The
  // target keeps the journal's spelling, so a line "NODEX.DAT" gives the pair (dir/NODEX.DAT.new,
  // dir/NODEX.DAT).
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    const std::string* known = nullptr;
    for (const std::string* p : Files(paths)) {
      if (EqualNoCase(lines[i], BaseNameOf(*p))) known = p;
    }
    if (!known) return false;
    const std::string target = JoinPath(directory, lines[i]);
    renames->emplace_back(target + kNlWorkSuffix, target);
  }
  return true;
}

// Reads the journal when there is one: *pending tells, *renames lists its
// renames.
bool ReadJournal(FileOps& files, const NodelistPaths& paths, bool* pending,
                 std::vector<std::pair<std::string, std::string>>* renames, std::string* why) {
  *pending = false;
  // An absent journal means nothing is pending and is no error; a failed Stat is an error.
  const std::string journal = NlJournalPath(paths);
  FileKind kind;
  if (!files.Stat(journal, &kind, nullptr, why)) return false;
  if (kind == FileKind::kAbsent) return true;
  std::string text;
  if (!files.ReadAll(journal, &text, why)) {
    *why = "cannot read the replacement journal " + *why;
    return false;
  }
  if (!ParseJournal(text, paths, renames)) {
    *why = journal + ": damaged replacement journal (the nodelist database may be half "
                     "replaced; compile the nodelist again)";
    return false;
  }
  *pending = true;
  return true;
}

}  // namespace

bool NlPathsInDirectory(FileOps& files, const std::string& directory, NodelistPaths* paths,
                        std::string* why) {
  std::vector<std::string> names;
  if (!files.List(directory, &names, why)) {
    *why = "cannot list " + *why;
    return false;
  }
  *paths = NodelistPathsIn(directory);
  // An exact name ends the search at once; otherwise the last match in listing order that differs
  // only in case is used, and with no match the default lower-case name is kept.
  for (std::string* p : Files(*paths)) {
    const std::string wanted = BaseNameOf(*p);
    std::string found = wanted;
    for (const std::string& name : names) {
      if (name == wanted) {
        found = name;
        break;
      }
      if (EqualNoCase(name, wanted)) found = name;
    }
    *p = JoinPath(directory, found);
  }
  return true;
}

NodelistPaths NlWorkPaths(const NodelistPaths& paths) {
  NodelistPaths work = paths;
  for (std::string* p : Files(work)) *p += kNlWorkSuffix;
  return work;
}

std::string NlJournalPath(const NodelistPaths& paths) {
  return JoinPath(DirectoryOf(paths.data), kNlJournalName);
}

bool NlReplaceDatabase(FileOps& files, const NodelistPaths& paths, std::string* why) {
  // The work files reach the disk before the journal exists, so every file a journal names is
  // already complete.
  const NodelistPaths work = NlWorkPaths(paths);
  for (const std::string* p : Files(work)) {
    if (!files.Sync(*p, why)) return false;
  }
  const std::string journal = NlJournalPath(paths);
  const std::string journal_work = journal + kNlWorkSuffix;
  const std::string directory = DirectoryOf(paths.data);
  // The journal appears under its real name only through the rename, so that path never holds a
  // partial journal; the directory sync makes the rename last. On failure the work journal is
  // removed and the old database stays untouched.
  if (!files.WriteNew(journal_work, JournalText(paths), why) ||
      !files.Replace(journal_work, journal, why) || !files.Sync(directory, why)) {
    files.Remove(journal_work, nullptr);
    return false;
  }
  // From here a failure leaves the journal in place for the next open to complete.
  return NlCompletePendingReplace(files, paths, why);
}

bool NlCompletePendingReplace(FileOps& files, const NodelistPaths& paths, std::string* why,
                              bool* completed) {
  if (completed) *completed = false;
  bool pending = false;
  std::vector<std::pair<std::string, std::string>> renames;
  if (!ReadJournal(files, paths, &pending, &renames, why)) return false;
  if (!pending) return true;
  // A work file that is still there is renamed. A missing one counts as renamed by an earlier run,
  // provided its target exists as a plain file.
  for (const auto& [work, target] : renames) {
    FileKind kind;
    if (!files.Stat(work, &kind, nullptr, why)) return false;
    if (kind == FileKind::kAbsent) {
      // Renamed before the run stopped; the file must be there then.
      if (!files.Stat(target, &kind, nullptr, why)) return false;
      if (kind != FileKind::kFile) {
        *why = "the replacement journal names " + target + ", but neither it nor " + work +
               " is there";
        return false;
      }
      continue;
    }
    if (!files.Replace(work, target, why)) return false;
  }
  const std::string directory = DirectoryOf(paths.data);
  // The directory is synced before the journal goes, so the renames are on disk before their
  // record disappears. A stop in between leaves a journal whose work files are all gone, and
  // completing it again only checks the targets.
  if (!files.Sync(directory, why) || !files.Remove(NlJournalPath(paths), why)) return false;
  if (completed) *completed = true;
  return true;
}

bool NlPathsAfterPendingReplace(FileOps& files, const NodelistPaths& paths,
                                NodelistPaths* effective, bool* pending, std::string* why) {
  *effective = paths;
  std::vector<std::pair<std::string, std::string>> renames;
  if (!ReadJournal(files, paths, pending, &renames, why)) return false;
  // Where a work file is still present, it takes the place of the path whose base name matches the
  // target, ignoring case. For example, dir/nodex.ndx becomes dir/nodex.ndx.new.
  for (const auto& [work, target] : renames) {
    FileKind kind;
    if (!files.Stat(work, &kind, nullptr, why)) return false;
    if (kind == FileKind::kAbsent) continue;
    for (std::string* p : Files(*effective)) {
      if (EqualNoCase(BaseNameOf(*p), BaseNameOf(target))) *p = work;
    }
  }
  return true;
}

}  // namespace ktal
