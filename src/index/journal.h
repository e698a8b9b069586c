// The rollback journal that makes changes to index files (and to the data
// files written with them) all or nothing.
//
// Before a byte range of a file is first overwritten within one change, its
// old bytes go to the journal; before a file first grows or shrinks, its old
// length does. The journal is one file beside the changed files (kJournalName
// in their directory); removing it completes the change. A journal found
// there later belongs to a change that never completed: rolling it back
// writes the old bytes back (the earliest image of a range last, so that it
// wins), cuts every file to its old length and removes the journal, which
// gives the files exactly as they were before the change. A rollback that is
// itself interrupted is simply run again.
//
// Journal file: the 8 bytes "KTALJNL1", then records, each
//   type u8 ('F' a file, 'B' old bytes), 0 u8, file id u16, payload length u32,
//   the payload, and the FNV-1a 32-bit checksum of everything before it in
//   the record (little-endian, like the index files).
//   'F' payload: old length u64, the file's path (as the engine was given it).
//   'B' payload: offset u64, the old bytes.
// Records are only ever appended, and a record is complete in the journal
// before the write it protects starts; a torn or damaged record ends the
// journal (nothing after it was written to the files).
//
// The journal is not synced: it protects against a program that is killed or
// fails at any point, not against the loss of the machine's power.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "index/block_file.h"

namespace ktal {

// The journal's name in the directory of the files it protects.
inline constexpr char kJournalName[] = "KtalJrnl.$$$";

// The journal file that protects the file at `path`: kJournalName in the
// same directory ("dir/nodex.ndx" -> "dir/KtalJrnl.$$$").
std::string IdxJournalPathFor(const std::string& path);
// The directory part of a path, with its final slash ("" for a bare name).
std::string IdxDirectoryOf(const std::string& path);

class IdxJournal {
 public:
  explicit IdxJournal(BlockFileSystem& files) : files_(files) {}

  // Starts a change whose journal is `journal_path`; nothing is written yet.
  void Start(const std::string& journal_path);
  bool active() const { return active_; }
  const std::string& path() const { return path_; }
  // True once the journal file exists (something was written to a file).
  bool created() const { return created_; }

  // Makes `file` (open, named `path`) a member of the change: its length now
  // is the length it gets back on a rollback. Returns its id, -1 on failure.
  int AddFile(const std::string& path, BlockFile* file);
  // Keeps the old bytes of [offset, offset + size) of member `id` unless that
  // range (as a whole, by its offset) was kept before in this change; bytes at
  // or past the old length are not kept. `old` null: read from the file.
  bool Keep(int id, uint64_t offset, const uint8_t* old, size_t size);
  // Whether the range at `offset` of member `id` was kept in this change.
  bool Kept(int id, uint64_t offset) const;
  uint64_t OldLength(int id) const { return members_[id].old_length; }
  // Writes what was kept since the last call to the journal file, creating it
  // the first time. Must succeed before the protected writes start.
  bool Flush();
  // Says that a protected write is about to start (after Flush).
  void WillWrite() { wrote_ = true; }
  // Completes the change: removes the journal file.
  bool Finish();
  // Undoes the change through the members' open files: old bytes back, old
  // lengths, then the journal file removed. False when a step failed; the
  // journal file then stays for a later rollback.
  bool RollBack();
  // Forgets the change (after Finish or RollBack).
  void Reset();

  // Rolls back the journal at `journal_path`, if there is one: 0 when there
  // is none, 1 when it was rolled back and removed (the names of the files it
  // restored in *restored), -1 when it exists but cannot be read or applied
  // (it then stays). A journal without a single complete file record is
  // removed as it is (nothing was written under it).
  static int Recover(BlockFileSystem& files, const std::string& journal_path,
                     std::vector<std::string>* restored);

 private:
  struct Member {
    std::string path;
    BlockFile* file = nullptr;
    uint64_t old_length = 0;
    std::unordered_set<uint64_t> kept;
  };
  struct Image {
    int id;
    uint64_t offset;
    std::vector<uint8_t> bytes;
  };
  void Append(uint8_t type, int id, const uint8_t* a, size_t a_size, const uint8_t* b,
              size_t b_size);

  BlockFileSystem& files_;
  bool active_ = false;
  bool created_ = false;
  bool wrote_ = false;             // a protected write may have reached a file
  std::string path_;
  std::unique_ptr<BlockFile> file_;
  uint64_t end_ = 0;               // length of the journal file written so far
  std::vector<uint8_t> pending_;   // records not yet in the journal file
  std::vector<Member> members_;
  std::vector<Image> images_;      // every old image kept, in order
};

}  // namespace ktal
