/*
 * Checks a nodelist database without changing it, by copying its files into a
 * MemoryBlockFileSystem and opening the copies with its own IdxEngine and NodelistDb.
 * NlCheckDatabase first works out where the files will be after any pending replacement and loads
 * them. It then rolls back a leftover index journal on the copies and runs IdxCheck on each index.
 * Only an index that passes that check is then walked entry by entry through Checker::WalkIndex,
 * which reads each entry's record and requires the record to give back the entry's key. All faults
 * go into one NlDbCheckResult: its messages stop at max_messages, while faults keeps counting.
 */
#include "nodelist/nodelist_check.h"

#include <cstring>

#include "index/block_file.h"
#include "index/index.h"
#include "index/journal.h"
#include "nodelist/nodelist_replace.h"

namespace ktal {

namespace {

// Keeps the database's files in memory while they are checked, so that the
// engine's writes on close (its control blocks) never reach the disk.
constexpr int kCheckPoolBuffers = 64;

// Collects faults into the caller's result through a reference, so the result must outlive the
// checker.
class Checker {
 public:
  Checker(NlDbCheckResult& result, size_t max_messages)
      : r_(result), max_messages_(max_messages) {}

  // Every fault is counted and clears ok; only its message is dropped once the cap is reached, so
  // with a cap of 50, a hundred faults give faults 100 and 50 messages.
  void Fault(const std::string& message) {
    ++r_.faults;
    r_.ok = false;
    if (r_.messages.size() < max_messages_) r_.messages.push_back(message);
  }

  // Walks one index and checks every entry against its record: the entry's
  // key must equal (by `compare`) one of the keys `keys_of` gives for it.
  template <typename KeysOf, typename Describe>
  int64_t WalkIndex(IdxEngine& engine, NodelistDb& db, IdxCursor* cursor, const char* name,
                    IdxCompareFn compare, KeysOf keys_of, Describe describe) {
    int64_t count = 0;
    int32_t offset = 0;
    // The engine returns each entry's data through offset; for both indexes that data is the
    // record's byte offset in the data file.
    int step = engine.IdxFirst(cursor, &offset);
    for (; step == IDX_OK; step = engine.IdxNext(cursor, &offset)) {
      ++count;
      std::string key;
      // Entries are numbered from 1 in index order, and that number is the one the messages use.
      const std::string where = std::string(name) + " entry " + std::to_string(count);
      if (engine.IdxGetKey(cursor, &key) != IDX_OK) {
        Fault(where + ": its key cannot be read");
        continue;
      }
      const std::string entry = where + " (" + describe(key) + ", record at " +
                                std::to_string(offset) + ")";
      NodeImage image;
      // A negative offset, or a record that cannot be read whole, is reported without comparing
      // keys, and the walk goes on to the next entry.
      if (offset < 0 || db.NlRead(&image, offset) != 1) {
        Fault(entry + ": no whole record there");
        continue;
      }
      // keys_of may give more than one acceptable key; the entry passes when any of them compares
      // equal, and a failing entry is described by the first.
      const std::vector<std::string> own = keys_of(image);
      bool carries = false;
      for (const std::string& k : own) {
        carries = carries || compare(reinterpret_cast<const uint8_t*>(key.data()),
                                     static_cast<int>(key.size()),
                                     reinterpret_cast<const uint8_t*>(k.data()),
                                     static_cast<int>(k.size())) == 0;
      }
      if (!carries) Fault(entry + ": the record there is " + describe(own.front()));
    }
    // The loop ends on the first step that is not IDX_OK; any result other than IDX_EOF means the
    // walk stopped early, and count then holds only the entries seen.
    if (step != IDX_EOF) Fault(std::string(name) + ": the entries cannot all be read");
    return count;
  }

 private:
  NlDbCheckResult& r_;
  size_t max_messages_;
};

// Renders an address key for messages. A key of 6 or 8 bytes is read as little-endian 16-bit words
// for zone, net, node and, with 8 bytes, point, so the bytes 02 00 C9 00 05 00 print as 2:201/5.
// Any other length is reported only by its size.
std::string DescribeAddress(const std::string& key) {
  if (key.size() != 6 && key.size() != 8) return "a key of " + std::to_string(key.size()) + " bytes";
  const auto word = [&](size_t i) {
    return static_cast<int16_t>(static_cast<uint8_t>(key[i]) | (static_cast<uint8_t>(key[i + 1]) << 8));
  };
  const NetAddress a{word(0), word(2), word(4), key.size() == 8 ? word(6) : int16_t{0}};
  return key.size() == 8 ? FormatAddr4D(a) : FormatAddr3D(a);
}

std::string DescribeName(const std::string& key) { return "\"" + key + "\""; }

// Copies one whole file into the memory file system under the same path; on a read failure why
// holds the reason and nothing is stored.
bool LoadInto(FileOps& files, MemoryBlockFileSystem& memory, const std::string& path,
              std::string* why) {
  std::string bytes;
  if (!files.ReadAll(path, &bytes, why)) return false;
  memory.Bytes(path).assign(bytes.begin(), bytes.end());
  return true;
}

}  // namespace

NlDbCheckResult NlCheckDatabase(FileOps& files, const NodelistPaths& paths, size_t max_messages) {
  NlDbCheckResult r;
  Checker check(r, max_messages);
  NodelistPaths at;
  std::string why;
  // Every later path comes from at, so the check sees the files that a pending replacement would
  // put in place.
  if (!NlPathsAfterPendingReplace(files, paths, &at, &r.replacement_pending, &why)) {
    check.Fault(why);
    return r;
  }
  FileKind kind;
  if (!files.Stat(at.operator_index, &kind, nullptr, &why)) {
    check.Fault(why);
    return r;
  }
  // A missing operator index is no fault: it is neither loaded nor walked. Only an operator index
  // that exists but cannot be opened is reported.
  r.has_operator_index = kind != FileKind::kAbsent;

  MemoryBlockFileSystem memory;
  if (!LoadInto(files, memory, at.data, &why) || !LoadInto(files, memory, at.address_index, &why) ||
      (r.has_operator_index && !LoadInto(files, memory, at.operator_index, &why))) {
    check.Fault("cannot read " + why);
    return r;
  }
  // An edit of kTal's that was killed half-way left the index engine's
  // rollback journal: the next open rolls it back, so the check does so too,
  // on the copies.
  const std::string index_journal = IdxJournalPathFor(at.data);
  if (!files.Stat(index_journal, &kind, nullptr, &why)) {
    check.Fault(why);
    return r;
  }
  // Recover works on the memory copies, so the rollback touches neither the journal nor the files
  // on disk.
  if (kind != FileKind::kAbsent) {
    std::vector<std::string> restored;
    if (!LoadInto(files, memory, index_journal, &why) ||
        IdxJournal::Recover(memory, index_journal, &restored) < 0) {
      check.Fault(index_journal + ": an unfinished change that cannot be rolled back");
      return r;
    }
    r.change_rolled_back = true;
  }
  // Taken after the rollback, so this is the data length as the next open would see it.
  r.data_length = static_cast<int64_t>(memory.Bytes(at.data).size());

  IdxEngine engine(memory);
  // Copies in memory, changed by nothing: no rollback journal.
  if (engine.IdxInit(kCheckPoolBuffers, 512) != IDX_OK || !engine.SetJournal(false)) {
    check.Fault("no memory for the block pool");
    return r;
  }
  NodelistDb db(engine, memory);
  // NlOpen probes the data length and opens the indexes on the memory copies; if it fails, the
  // check stops before any index is examined.
  if (db.NlOpen(at) != 1) {
    check.Fault("the database cannot be opened");
    return r;
  }
  // Runs IdxCheck on one index and merges its result. Its faults are added to the total, and when
  // the index is unsound its messages get the file's base name as a prefix and are appended under
  // the same cap.
  const auto structure = [&](IdxCursor* cursor, const std::string& path, IdxCheckResult* out) {
    *out = IdxCheck(engine, cursor, max_messages);
    r.faults += out->faults;
    if (out->ok) return true;
    r.ok = false;
    for (const std::string& m : out->messages) {
      if (r.messages.size() < max_messages) r.messages.push_back(BaseNameOf(path) + ": " + m);
    }
    return false;
  };
  const bool address_sound = structure(db.address_cursor(), at.address_index, &r.address);
  if (r.has_operator_index && !db.operator_cursor()) {
    check.Fault(BaseNameOf(at.operator_index) + ": cannot be opened");
  }
  // structure runs only when the operator cursor is open, so operators keeps its default values
  // when there is no operator index.
  const bool operators_sound = db.operator_cursor() &&
                               structure(db.operator_cursor(), at.operator_index, &r.operators);
  // An index with structural faults is not walked, and its entries-checked count stays 0.
  if (address_sound) {
    r.address_entries_checked = check.WalkIndex(
        engine, db, db.address_cursor(), kNlAddressIndexName, NlAddressCompare,
        [](const NodeImage& image) {
          // AddressKey fills at most the 8-byte buffer and returns the length it used; the
          // record's own address key is the only one accepted.
          uint8_t key[8];
          const int length = AddressKey(image, key);
          return std::vector<std::string>{std::string(reinterpret_cast<const char*>(key), length)};
        },
        DescribeAddress);
  }
  if (operators_sound && db.operator_cursor()) {
    r.operator_entries_checked = check.WalkIndex(
        engine, db, db.operator_cursor(), kNlOperatorIndexName, NlNameCompare,
        // kTal keys names of at most 31 characters; other tools may have
        // keyed the whole name.
        [](const NodeImage& image) {
          // Both key lengths are built from the operator name as the record reads back, and an
          // entry that equals either one passes.
          const std::string_view name = FieldText(image.sysop);
          return std::vector<std::string>{MakeNameKey(name, kOperatorKeyBuffer),
                                          MakeNameKey(name, 64)};
        },
        DescribeName);
  }
  return r;
}

}  // namespace ktal
