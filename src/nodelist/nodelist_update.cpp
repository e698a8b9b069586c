/*
 * Runs one update through a single Update object that shares the caller's options and result. Run
 * checks the database directory and finishes any half-done replacement. It then gathers the list
 * texts; the first may come from applying a diff, and that list is written to disk. Compile then
 * builds the database under work names and swaps it in. Each failure goes through Keep, which
 * stores the reason in the result and returns false, so every step just passes its value up. Check
 * turns a failed list check into a warning when force is set.
 */
#include "nodelist/nodelist_update.h"

#include <cstdio>
#include <utility>

#include "base/util_text.h"
#include "index/index.h"
#include "nodelist/nodelist_replace.h"
#include "nodelist/nodelist_source.h"
#include "nodelist/nodelist_text.h"

namespace ktal {

namespace {

// The base name searched for when the diff option names a directory.
constexpr char kDiffBase[] = "NODEDIFF";

// Up to the first dot: "NODELIST.Z62" and "NODELIST.122.zip" both give "NODELIST", and a name with
// no dot is returned whole.
std::string StemOf(const std::string& name) { return name.substr(0, name.find('.')); }

// After the last dot: "NODEDIFF.003" gives "003", "NODEDIFF.Z03" gives "Z03", and a name with no
// dot gives an empty string.
std::string ExtensionOf(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Holds references only, so the options, the file interfaces and the result must outlive it.
class Update {
 public:
  Update(const NlUpdateOptions& options, FileOps& files, BlockFileSystem& block_files,
         NlUpdateResult& result)
      : o_(options), files_(files), block_files_(block_files), r_(result) {}

  bool Run() {
    FileKind kind;
    std::string why;
    if (!files_.Stat(o_.directory, &kind, nullptr, &why)) return Keep(why);
    if (kind != FileKind::kDirectory) return Keep(o_.directory + " is not a directory");
    // r_.paths is filled here and used by every later step, including the work and journal names.
    if (!NlPathsInDirectory(files_, o_.directory, &r_.paths, &why)) return Keep(why);
    // A replacement an earlier run left half done is finished first, so that
    // the database this run replaces is a whole one.
    if (!NlCompletePendingReplace(files_, r_.paths, &why)) return Keep(why);

    std::vector<NlSourceText> sources;
    // Sources keep the order of the lists option. Only the first can come from a diff, and its
    // label then names the new list.
    for (size_t i = 0; i < o_.lists.size(); ++i) {
      NlSourceText source;
      if (i == 0 && !o_.diff.empty()) {
        if (!ListFromDiff(&source)) return false;  // its CRC checked there
      } else if (!ReadSource(o_.lists[i], o_.list_base, &source) || !CheckCrc(source)) {
        return false;
      }
      // r_.sources and sources grow together, so BuildDatabase can label sources[i] with
      // r_.sources[i].
      r_.sources.push_back(source.Label());
      sources.push_back(std::move(source));
    }
    return Compile(sources);
  }

 private:
  // Only the last reason set is kept in the result.
  bool Keep(std::string why) {
    r_.kept_reason = std::move(why);
    return false;
  }
  // A check of the lists that force overrides.
  bool Check(bool passed, const std::string& what) {
    // With force, the failure becomes a warning and the run goes on.
    if (passed) return true;
    if (!o_.force) return Keep(what);
    r_.warnings.push_back(what);
    return true;
  }

  // A list or diff file, archive, or the newest of its kind in a directory.
  bool ReadSource(const std::string& path, std::string_view base, NlSourceText* out) {
    // A missing path comes back from Stat as kAbsent and gets its own message; a directory is
    // replaced by its newest file of the given base.
    std::string why;
    FileKind kind;
    if (!files_.Stat(path, &kind, nullptr, &why)) return Keep("cannot read " + why);
    if (kind == FileKind::kAbsent) return Keep(path + ": no such file or directory");
    std::string file = path;
    if (kind == FileKind::kDirectory && !FindNewestList(files_, path, base, &file, &why)) {
      return Keep(why);
    }
    if (!ReadListSource(files_, file, out, &why)) return Keep(why);
    return true;
  }

  // The list in `directory` whose first line is `first_line`.
  bool FindListMadeInto(const std::string& directory, std::string_view first_line,
                        NlSourceText* out) {
    // Tries each list-named file in the order the directory lists them, reading archives as well
    // as texts, until one's first line matches. The first unreadable candidate ends the search
    // with its reason. *out holds the last file read, so it means something only on true.
    std::vector<std::string> names;
    std::string why;
    if (!files_.List(directory, &names, &why)) return Keep("cannot list " + why);
    for (const std::string& name : names) {
      if (!IsListFileName(name, o_.list_base)) continue;
      if (!ReadListSource(files_, JoinPath(directory, name), out, &why)) return Keep(why);
      if (FirstLine(out->text) == first_line) return true;
    }
    return Keep("no " + o_.list_base + " in " + directory + " is the list the diff was made for (" +
                Quoted(first_line) + ")");
  }

  bool ListFromDiff(NlSourceText* out) {
    NlSourceText diff;
    // The diff is read first because a directory of old lists is searched by the diff's first
    // line.
    if (!ReadSource(o_.diff, kDiffBase, &diff)) return false;
    NlSourceText old;
    FileKind kind;
    std::string why;
    if (!files_.Stat(o_.lists[0], &kind, nullptr, &why)) return Keep("cannot read " + why);
    if (kind == FileKind::kDirectory) {
      if (!FindListMadeInto(o_.lists[0], FirstLine(diff.text), &old)) return false;
    } else if (!ReadSource(o_.lists[0], o_.list_base, &old)) {
      return false;
    }
    std::string text;
    if (!ApplyNodeDiff(old.text, diff.text, &text, &why)) {
      return Keep(diff.Label() + " does not apply to " + old.Label() + ": " + why);
    }
    const NlListCrc crc = CheckListCrc(text);
    // The new list takes the diff's extension when that is three digits, so NODEDIFF.003 makes
    // BASE.003. An archive name such as NODEDIFF.Z03 falls back to the new list's day number,
    // padded to three digits: day 3 gives "003".
    std::string day = ExtensionOf(diff.name);
    if (day.size() != 3 || !AllDigits(day)) {
      const int number = ListDayNumber(FirstLine(text));
      if (number < 0) {
        return Keep("cannot tell the day number of the list " + diff.Label() + " makes");
      }
      day = std::to_string(number);
      day.insert(0, 3 - day.size(), '0');  // day numbers run to 366
    }
    // Same directory and stem as the old list: with day "003", an old NODELIST.Z96 gives
    // NODELIST.003 beside it.
    const std::string path =
        JoinPath(DirectoryOf(old.path), StemOf(BaseNameOf(old.path)) + "." + day);
    // Happens when the day equals the old list's own extension; overwriting the list the diff was
    // applied to is refused.
    if (path == old.path) return Keep(diff.Label() + " would make a list of the same name");
    out->path = path;
    out->name = BaseNameOf(path);
    out->text = std::move(text);
    // *out already holds the text, so with force the list is still compiled from memory, though it
    // is not written and new_list stays empty.
    if (!crc.ok()) {
      // A list known to be wrong is never written where the next week's
      // update (or the newest-list search) would take it.
      return Check(false, CrcMessage("applying " + diff.Label() + " to " + old.Label() +
                                         " gives a list that",
                                     crc) +
                              "; the new list was not written");
    }
    // The BASE.nnn name is touched only by the Replace after a complete WriteNew. The work file is
    // removed after a failure of either step.
    const std::string work = path + kNlWorkSuffix;
    if (!files_.WriteNew(work, out->text, &why) || !files_.Replace(work, path, &why)) {
      files_.Remove(work, nullptr);
      return Keep("cannot write the new list: " + why);
    }
    r_.new_list = path;
    return true;
  }

  // %05u pads to five digits, so a computed 312 reads "00312"; the fixed text plus two such
  // numbers fits the 160 bytes.
  static std::string CrcMessage(const std::string& what, const NlListCrc& crc) {
    char buffer[160];
    std::snprintf(buffer, sizeof buffer,
                  " states CRC %05u in its first line, but its lines give %05u", crc.expected,
                  crc.computed);
    return what + buffer;
  }

  bool CheckCrc(const NlSourceText& source) {
    // A list that states no CRC passes.
    const NlListCrc crc = CheckListCrc(source.text);
    if (crc.ok()) return true;
    return Check(false, CrcMessage(source.Label(), crc) + ": the list is damaged or incomplete");
  }

  void RemoveWork() {
    // Failures are ignored: this only clears up after a build that already failed.
    const NodelistPaths work = NlWorkPaths(r_.paths);
    for (const std::string* p : {&work.data, &work.address_index, &work.operator_index}) {
      files_.Remove(*p, nullptr);
    }
  }

  bool Compile(const std::vector<NlSourceText>& sources) {
    const NodelistPaths work = NlWorkPaths(r_.paths);
    std::string why;
    // Work files left by an earlier run are removed before the build creates them anew, and a
    // removal that fails keeps the old database.
    for (const std::string* p : {&work.data, &work.address_index, &work.operator_index}) {
      if (!files_.Remove(*p, &why)) return Keep("cannot remove an old work file: " + why);
    }
    if (!BuildDatabase(work, sources)) {
      // A failed build leaves no work files behind.
      RemoveWork();
      return false;
    }
    if (!NlReplaceDatabase(files_, r_.paths, &why)) {
      // After a failed replacement the journal decides what to do. With none, nothing of the new
      // database took effect, and the work files are dropped. With one, the replacement is under
      // way and the work files are kept for NlCompletePendingReplace to finish.
      FileKind journal = FileKind::kAbsent;
      std::string ignored;
      files_.Stat(NlJournalPath(r_.paths), &journal, nullptr, &ignored);
      if (journal == FileKind::kAbsent) {
        RemoveWork();
        return Keep("cannot replace the database: " + why);
      }
      return Keep("the new database is written but not yet in place (" + why +
                  "); it is put in place when the database is next opened or compiled");
    }
    r_.replaced = true;
    return true;
  }

  bool BuildDatabase(const NodelistPaths& work, const std::vector<NlSourceText>& sources) {
    // Creates, fills and closes the database under the work names. The counts of compiled and
    // rejected lines are checked only after the files are closed, so with force the finished
    // database still replaces the old one.
    IdxEngine engine(block_files_);
    // The files are new and read by no one until they are renamed into
    // place: the index engine's rollback journal would only cost time.
    if (engine.IdxInit(o_.pool_buffers, 512) != IDX_OK || !engine.SetJournal(false)) {
      return Keep("no memory for the block pool");
    }
    if (NlCreate(engine, block_files_, work) != 1) {
      return Keep("cannot create the new database files in " + o_.directory);
    }
    NodelistDb db(engine, block_files_);
    if (db.NlOpen(work) != 1) return Keep("cannot open the new database in " + o_.directory);
    NodelistCompiler compiler(db, o_.compile);
    for (size_t i = 0; i < sources.size(); ++i) {
      // On a failure, the report so far is kept in the result along with the compiler's reason.
      if (!compiler.CompileText(r_.sources[i], sources[i].text)) {
        r_.report = compiler.report();
        return Keep(compiler.report().failure);
      }
    }
    r_.report = compiler.report();
    r_.data_length = db.DataLength();
    if (db.NlClose() != 0 || engine.IdxTerm() != IDX_OK) {
      return Keep("cannot finish writing the new database in " + o_.directory);
    }
    std::string names;
    // Joins the labels as "A, B" for the message.
    for (const std::string& s : r_.sources) names += (names.empty() ? "" : ", ") + s;
    if (!Check(r_.report.compiled > 0, "no node compiled from " + names)) return false;
    // A count equal to max_rejected passes; one more fails.
    return Check(r_.report.rejected <= o_.max_rejected,
                 std::to_string(r_.report.rejected) + " lines rejected, more than the limit of " +
                     std::to_string(o_.max_rejected));
  }

  // References to the caller's options, file interfaces and result, held for the whole run.
  const NlUpdateOptions& o_;
  FileOps& files_;
  BlockFileSystem& block_files_;
  NlUpdateResult& r_;
};

}  // namespace

NlUpdateResult NlUpdate(const NlUpdateOptions& options, FileOps& files,
                        BlockFileSystem& block_files) {
  NlUpdateResult result;
  // Refused before any file is touched. An empty set would otherwise reach Compile and, with
  // force, replace the database with an empty one.
  if (options.lists.empty()) {
    result.kept_reason = "no list to compile";
    return result;
  }
  // The return value is not needed: replaced and kept_reason in the result say how the run ended.
  Update(options, files, block_files, result).Run();
  return result;
}

}  // namespace ktal
