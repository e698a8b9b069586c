// The index engine: sorted (key, data) pairs in B+-tree index files of
// fixed-size blocks (layout in index/format.h), read and written through one
// shared pool of block buffers, and reached only through cursors.
//
// An IdxEngine holds everything the engine keeps for the whole run: whether it
// is initialised, the block pool, the open index files and the open cursors.
// The program makes one and hands it to every user (nodelist database, user
// index); nothing in here is a hidden global. Single-threaded.
//
// Keys are byte strings (not terminated) of up to BlockSize - 28 bytes (484 in
// 512-byte files); data values are signed 32-bit numbers, in this system the
// byte offset of a record in a companion data file. Pairs are ordered by the
// compare function on their keys and, for equal keys, by data.
//
// Results are the status values below, never exceptions. A damaged file gives
// IDX_ERROR, never a crash, and LastFault says so ("damaged index" and the
// file's name), apart from a key that is simply not there. Every operation
// releases every block it pinned, on success and on failure.
//
// Changes are all or nothing (see "Rollback journal" below): with the
// journal on, as it is by default, an insertion, deletion or replacement, or
// a group of them across the files of one directory, either reaches the
// files whole or not at all, also when the program is killed half-way; the
// next open rolls an unfinished change back.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "index/block_file.h"
#include "index/format.h"

namespace ktal {

inline constexpr int IDX_OK = 1;
inline constexpr int IDX_ERROR = -1;
inline constexpr int IDX_FOUND = 2;  // a search found an equal key (pair)
inline constexpr int IDX_NEXT = 3;   // a search stopped on the next greater entry
inline constexpr int IDX_BOF = -2;   // before the first entry
inline constexpr int IDX_EOF = -3;   // after the last entry

// Compares key A (the key searched for or inserted) with key B (a stored key).
// Must return exactly -1, 0 or 1 (A lower, equal, higher).
using IdxCompareFn = int (*)(const uint8_t* a, int a_length, const uint8_t* b, int b_length);

// The default compare function: bytes of the common length with A..Z folded to
// a..z (other bytes unsigned); when equal there, the shorter key is lower.
int IdxDefaultCompare(const uint8_t* a, int a_length, const uint8_t* b, int b_length);

// A cursor: one open of an index file, with its compare function, a position
// on one leaf entry (or before the first / after the last) and one saved
// position. Opaque; valid from IdxCreate/IdxOpen until IdxClose/IdxTerm.
// Operations given a cursor that is not open return IDX_ERROR and change nothing.
struct IdxCursor;

// Where a cursor stands (for tests, checkers and diagnostics).
struct IdxPosition {
  int state = IDX_BOF;  // IDX_OK on an entry, IDX_BOF, IDX_EOF
  int32_t block = -1;   // leaf block, -1 when not on an entry
  int index = -1;       // entry index in that leaf, -1 when not on an entry
};

// Why the last operation failed, when it was not a plain refusal (a key that
// is not there, a pair that is present, a key too long).
enum class IdxFault {
  kNone,
  kDamaged,     // the file's blocks do not form a sound index
  kUnreadable,  // a block could not be read (or no buffer was free)
  kUnwritable,  // a block or the journal could not be written
  kJournal,     // an unfinished change could not be rolled back
};

class IdxEngine {
 public:
  // An engine on the machine's files.
  IdxEngine();
  // An engine on the given file system, which must outlive the engine.
  explicit IdxEngine(BlockFileSystem& files);
  ~IdxEngine();  // runs IdxTerm when still initialised
  IdxEngine(const IdxEngine&) = delete;
  IdxEngine& operator=(const IdxEngine&) = delete;

  // ---- Set-up, files -----------------------------------------------------

  // Makes the pool. bufferCount 0 means 5, below 4 becomes 4; bufferSize 0 or
  // below 26 means 512, above 65535 is refused. IDX_ERROR when already
  // initialised. Callers sharing the engine pass (0, 0); kTal's own tools may
  // ask for a larger pool.
  int IdxInit(int buffer_count, int buffer_size);
  // Closes every cursor, writes every dirty buffer, releases the pool and
  // leaves the engine uninitialised even when a step failed (IDX_ERROR then):
  // a cursor whose close fails is tried once and then given up, its file
  // closed as far as it can be. IDX_ERROR when not initialised.
  int IdxTerm();
  // True between a successful IdxInit and IdxTerm: the flag every user of the
  // engine tests before it calls IdxInit(0, 0).
  bool Initialised() const;

  // Creates (or truncates) an empty index file and opens it. block_size 0 means
  // 512, below 38 becomes 38; larger than the pool's buffers is refused.
  // compare null means IdxDefaultCompare. Null on failure, and refused while
  // the file is open through the engine (its cached blocks would go stale).
  IdxCursor* IdxCreate(const std::string& file_name, IdxCompareFn compare, int block_size);
  // Opens an existing index file. Opens of the same name (compared exactly)
  // share one file and its blocks and get separate cursors. The cursor starts
  // before the first entry. Fails on a Parity mismatch or a block size larger
  // than the pool's buffers. compare null means IdxDefaultCompare. Null on failure.
  IdxCursor* IdxOpen(const std::string& file_name, IdxCompareFn compare);
  // Flushes the file and releases the cursor; the last cursor of a file closes
  // it. When the flush fails the result is IDX_ERROR and the cursor stays open.
  int IdxClose(IdxCursor* cursor);
  // Writes the file's dirty blocks and its control block. IDX_OK or IDX_ERROR.
  int IdxFlush(IdxCursor* cursor);

  // ---- Search and stepping (data out: the entry's Data, set only on
  // IDX_OK, IDX_FOUND and IDX_NEXT; may be null) ------------------------------

  // First entry whose key equals the key (lowest data, negative data too):
  // IDX_FOUND; else the first greater entry: IDX_NEXT; IDX_EOF when every key
  // is lower.
  int IdxFind(IdxCursor* cursor, const void* key, int key_length, int32_t* data);
  // First entry not lower than the pair (key, *data): IDX_FOUND when it is that
  // very pair, IDX_NEXT otherwise, IDX_EOF when every entry is lower. *data is
  // read and then receives the data of the entry found. data must not be null.
  int IdxFindPair(IdxCursor* cursor, const void* key, int key_length, int32_t* data);
  // IDX_OK on the first entry; IDX_EOF when the index is empty.
  int IdxFirst(IdxCursor* cursor, int32_t* data);
  // IDX_OK on the last entry; IDX_BOF when the index is empty.
  int IdxLast(IdxCursor* cursor, int32_t* data);
  // IDX_OK on the next entry; IDX_EOF past the end. Before the first: IdxFirst.
  int IdxNext(IdxCursor* cursor, int32_t* data);
  // IDX_OK on the previous entry; IDX_BOF past the start. After the last: IdxLast.
  int IdxPrev(IdxCursor* cursor, int32_t* data);
  // IDX_OK with the data under the cursor, or the state (IDX_BOF, IDX_EOF).
  int IdxCurrent(IdxCursor* cursor, int32_t* data);
  // IDX_OK after copying min(buffer_length, key length) bytes of the key under
  // the cursor, then a NUL only when the key is shorter than buffer_length;
  // the state (IDX_BOF, IDX_EOF) when the cursor is not on an entry.
  int IdxGetKey(IdxCursor* cursor, void* buffer, int buffer_length);
  // The whole key under the cursor into *key (keys may hold NUL bytes).
  int IdxGetKey(IdxCursor* cursor, std::string* key);
  // Remembers the cursor's state and position. IDX_OK.
  int IdxSavePos(IdxCursor* cursor);
  // Returns to the saved position: IDX_OK with its data, or the saved IDX_BOF /
  // IDX_EOF; IDX_ERROR when nothing was saved or the entry cannot be read (the
  // position is then left as it was).
  int IdxRestorePos(IdxCursor* cursor, int32_t* data);

  // ---- Changes (the cursor only names the index and its compare function;
  // every cursor of the file, and its saved position, stays on its entry) -----

  // Inserts the pair. IDX_ERROR when the key is too long, the pair is present,
  // or duplicates are not allowed and an equal key lies next to the insertion
  // point (in this leaf or across the leaf boundary); nothing changes then.
  int IdxInsert(IdxCursor* cursor, const void* key, int key_length, int32_t data,
                bool duplicates_allowed);
  // Deletes the exact pair; IDX_ERROR when it is not present.
  int IdxDelete(IdxCursor* cursor, const void* key, int key_length, int32_t data);
  // Changes one pair into another. IDX_ERROR (nothing changed) when the new key
  // is too long, the new pair is present, a forbidden duplicate would arise
  // (the old pair itself does not count) or the old pair is missing.
  int IdxReplace(IdxCursor* cursor, const void* old_key, int old_length, int32_t old_data,
                 const void* new_key, int new_length, int32_t new_data,
                 bool duplicates_allowed);

  // ---- Rollback journal ----------------------------------------------------
  //
  // With the journal on (the default), each change is made all or nothing.
  // Before a change first overwrites a block (or grows a file), the old bytes
  // (the old length) go to the journal file KtalJrnl.$$$ in the directory of
  // the changed files (index/journal.h); at the end of the change every
  // changed block and the control block are written and the journal is
  // removed. A change is one IdxInsert, IdxDelete or IdxReplace, or every
  // change between IdxBeginChange and IdxEndChange, across any files of one
  // directory (a database: an index, the other indexes, its data file). A
  // change that fails half-way (a block that cannot be read or written, a
  // damaged block) is rolled back at once: the files, the control blocks and
  // the cursors are as they were before it. Opening or creating a file first
  // rolls back a journal left in its directory by a change that never
  // completed, and says so in TakeRecoveryNote.
  //
  // Off: nothing is journalled, read or rolled back, and changed blocks stay
  // in the pool until they are evicted or the file is flushed, as the
  // format's own rules have it. For work that builds files under names no
  // reader uses until they are complete (the nodelist compiler writes new
  // files beside the old and renames them), and for benchmarks:
  //     IdxEngine engine(files);
  //     engine.IdxInit(count, size);
  //     engine.SetJournal(false);   // before any file is opened or created
  // Refused (false) while a file is open.
  bool SetJournal(bool on);
  bool Journal() const;
  // Groups every change until the matching IdxEndChange into one (calls
  // nest; the outermost pair counts). IDX_ERROR with the journal off.
  int IdxBeginChange();
  // Completes the group: IDX_OK when every change of it reached the files,
  // IDX_ERROR when one failed (the whole group is then rolled back, and every
  // change after the failure up to here is refused).
  int IdxEndChange();
  // Rolls the group back (the outermost one, whatever the nesting). IDX_OK
  // when the files are as they were before IdxBeginChange.
  int IdxAbortChange();
  // Makes a write that the caller is about to make to a data file part of
  // the running group: the bytes at [offset, offset + size) that the file
  // holds now, and its length, go to the journal first. `file` must stay
  // open until the group ends and lie in the group's directory. IDX_ERROR
  // outside a group, with the journal off, or when the journal cannot be
  // written (the caller must not write then).
  int IdxJournalWrite(const std::string& path, BlockFile& file, uint64_t offset, size_t size);
  // What the rollbacks of unfinished changes done by opens since the last
  // call were, as one line to show the operator ("" when there was none):
  // "IdxErr: unfinished change rolled back in nodex.ndx, sysop.ndx".
  std::string TakeRecoveryNote();

  // Why the last operation failed (kNone when it succeeded or only refused).
  IdxFault LastFault() const;
  // The same as a message naming the file: "damaged index nodex.ndx",
  // "cannot read nodex.ndx", "cannot write nodex.ndx", "cannot roll back
  // KtalJrnl.$$$"; "" for kNone.
  std::string LastFaultText() const;

  // ---- Inspection (tests, checker, tools) --------------------------------

  int BufferCount() const;  // 0 when not initialised
  int BufferSize() const;
  int PinnedBuffers() const;  // sum of the pool's pin counts (0 between operations)
  int DirtyBuffers() const;
  int OpenFiles() const;      // IdxFile records
  int OpenCursors() const;
  bool IsOpen(const IdxCursor* cursor) const;
  // The in-memory control block of the cursor's file (the authority while open).
  bool ControlOf(const IdxCursor* cursor, IdxControlBlock* out) const;
  // Number of cursors open on the cursor's file.
  int OpenCountOf(const IdxCursor* cursor) const;
  bool PositionOf(const IdxCursor* cursor, IdxPosition* current, IdxPosition* saved) const;
  IdxCompareFn CompareOf(const IdxCursor* cursor) const;
  // The largest key length IdxInsert accepts on this cursor's file.
  int MaxKeyLength(const IdxCursor* cursor) const;
  // Copies block n of the cursor's file as the engine sees it (the pool's copy
  // when it holds one, else the file's) without pinning, evicting or writing
  // anything. False when it cannot be read.
  bool PeekBlock(const IdxCursor* cursor, int32_t block, uint8_t* out) const;
  // Counts of block reads and writes done by the pool since IdxInit.
  int64_t BlockReads() const;
  int64_t BlockWrites() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  std::unique_ptr<BlockFileSystem> own_files_;
};

}  // namespace ktal
