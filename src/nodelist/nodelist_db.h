// The nodelist database: node records in nodex.dat (layout in
// nodelist/node_record.h) with two index files, nodex.ndx by address and
// sysop.ndx by operator name, read and written through the index engine.
//
//   nodex.ndx  key: zone, net, node (6 bytes), or for a point record zone,
//              net, node, point (8 bytes); data: the record's offset in
//              nodex.dat; no duplicate keys; compare NlAddressCompare.
//   sysop.ndx  key: MakeNameKey of the operator name, at most 31 characters;
//              data: the record's offset; duplicate keys allowed; compare
//              NlNameCompare. May be missing: the database then works by
//              address only.
//
// Records are only ever appended: a change appends a full new record and
// moves the index entries to it; the old copy stays in nodex.dat, no longer
// reachable.
//
// An open database is a NodelistDb object holding the engine it uses and the
// file system nodex.dat is opened through; nothing is global. Results follow
// the engine: 1 done, -1 failed, searches 2 (found) or 3 (positioned on the
// next greater key). Nothing here shows messages.
// Single-threaded; no other program may change the files while they are open.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "index/block_file.h"
#include "index/index.h"
#include "nodelist/net_address.h"
#include "nodelist/node_record.h"
#include "platform/file_ops.h"

namespace ktal {

struct Console;

inline constexpr char kNlDataName[] = "nodex.dat";
inline constexpr char kNlAddressIndexName[] = "nodex.ndx";
inline constexpr char kNlOperatorIndexName[] = "sysop.ndx";

// Where the three files of a database are (Linux paths).
struct NodelistPaths {
  std::string data;            // nodex.dat
  std::string address_index;   // nodex.ndx
  std::string operator_index;  // sysop.ndx
};
// The three files in `directory`: the directory, a "/" unless it already ends
// in "/" or "\", and the file name. Callers holding a DOS directory resolve it
// to a Linux one first (or build the paths themselves through the DOS path
// layer, which also matches names that differ in case).
NodelistPaths NodelistPathsIn(std::string_view directory);

// How NlStep moves a cursor.
enum NlStepHow { kNlFirst = -2, kNlPrev = -1, kNlNext = 1, kNlLast = 2 };

class NodelistDb {
 public:
  // A database on the machine's files. The engine must outlive it.
  explicit NodelistDb(IdxEngine& engine);
  // A database whose nodex.dat is opened through `files` (usually the file
  // system the engine itself was made with). With `journal_files`, NlOpen
  // first completes a replacement of the files that a journal says is
  // pending (nodelist/nodelist_replace.h); the database on the machine's
  // files always does. All must outlive it.
  NodelistDb(IdxEngine& engine, BlockFileSystem& files, FileOps* journal_files = nullptr);
  ~NodelistDb();  // closes the database when still open
  NodelistDb(const NodelistDb&) = delete;
  NodelistDb& operator=(const NodelistDb&) = delete;

  // Opens the database. Completes a pending replacement of its files first
  // (see the constructors), then initialises the engine with IdxInit(0, 0)
  // when it is not initialised yet. 1, or -1 when the pending replacement
  // cannot be completed, the engine cannot be initialised or nodex.dat or
  // nodex.ndx cannot be opened (nothing is left open then). A
  // missing or unopenable sysop.ndx is no failure: operator_cursor() is then
  // null. An open database is closed first.
  int NlOpen(std::string_view directory);
  int NlOpen(const NodelistPaths& paths);
  // Closes the files and both cursors; the engine stays initialised. Returns 0
  // when everything closed, else bit 0 nodex.dat, bit 1 the address cursor,
  // bit 2 the operator cursor could not be closed. The database is closed
  // afterwards in every case.
  int NlClose();
  bool IsOpen() const { return data_ != nullptr; }

  // Reads the record at `offset` into the image: 1, or -1 when it cannot be
  // read whole (an offset or lengths beyond the end of the file) or its packed
  // text is damaged (a word no packing makes, or lengths longer than the text).
  // The whole packed text is read, so three full 39-character texts come back
  // exactly; longer texts written by other tools are cut to 39 characters.
  // The image is cleared first and may be partly filled after a failure.
  int NlRead(NodeImage* image, int32_t offset);
  // Writes the image as a new record at the end of nodex.dat and indexes it by
  // address and (when sysop.ndx is open) by operator name. Fills in the image's
  // length fields. 1, or -1 when the address is already indexed, a write fails
  // or an index cannot take the entry; the record is then in neither index.
  // The operator key is MakeNameKey(StoredText(operator), kOperatorKeyBuffer),
  // the same key NlSync and the Nodelist Manager build from a record read back.
  int NlAppend(NodeImage* image);
  // Searches the address index for zone, net, node (and point when is_point).
  // 2 found, 3 not found (the address cursor on the next higher address, or on
  // the last entry when there is none; on an empty index *offset is -1), -1 on
  // an error. *offset (may be null) receives the data of the entry the cursor
  // rests on, which also becomes address_position().
  int NlFindAddr(const NetAddress& address, bool is_point, int32_t* offset = nullptr);
  // The same on the operator index with `text` as the key as given (setting
  // operator_position()); -1 when there is no operator index.
  int NlFindSop(std::string_view text, int32_t* offset = nullptr);
  // Steps `cursor` (kNlNext or 0, kNlPrev, kNlFirst, kNlLast; any other value
  // gives -1) and returns the engine's result. Stepping past either end leaves
  // the cursor on the last or first entry (and *offset its data) while the
  // result still tells IDX_EOF or IDX_BOF. The data the cursor rests on
  // becomes the cursor's position. *offset may be null.
  int NlStep(IdxCursor* cursor, int32_t* offset, int how);
  // Takes the data under `cursor` as its position, as after a step: IDX_OK,
  // or the engine's result when the cursor is not on an entry; a cursor
  // before the first entry is moved to the first, one after the last to the
  // last, so that only an empty index or an error fails. For a cursor moved
  // by the engine directly (IdxRestorePos).
  int NlCurrent(IdxCursor* cursor, int32_t* offset = nullptr);
  // Puts the other cursor on the record under the current one: by_operator
  // reads the record at operator_position() and looks up its address,
  // otherwise the record at address_position() and its operator key. 2 when
  // the other cursor is on this very record, 3 when the record is not in that
  // index (the cursor rests on the next pair, or the last one), -1 on a failed
  // read or search, or when there is no operator index.
  int NlSync(bool by_operator);

  IdxEngine& engine() const { return engine_; }
  IdxCursor* address_cursor() const { return address_cursor_; }
  IdxCursor* operator_cursor() const { return operator_cursor_; }
  // Bytes in nodex.dat: the offset the next appended record gets.
  int64_t DataLength() const { return data_end_; }

  // The offsets of the records under the address and the operator cursor, as
  // the searches, steps and NlSync above left them (0 after NlOpen).
  int32_t address_position() const { return address_position_; }
  int32_t operator_position() const { return operator_position_; }

 private:
  // The position that belongs to `cursor` (null for a cursor of no index here).
  int32_t* PositionOf(IdxCursor* cursor);
  int FindIn(IdxCursor* cursor, const void* key, int key_length, int32_t* offset);
  int FindPairAndRest(IdxCursor* cursor, const void* key, int key_length, int32_t* offset);
  void CloseAfterFailedOpen();

  IdxEngine& engine_;
  std::unique_ptr<PosixBlockFileSystem> own_files_;
  BlockFileSystem& files_;
  std::unique_ptr<PosixFileOps> own_journal_files_;
  FileOps* journal_files_ = nullptr;
  std::unique_ptr<BlockFile> data_;
  int64_t data_end_ = 0;
  IdxCursor* address_cursor_ = nullptr;
  IdxCursor* operator_cursor_ = nullptr;
  int32_t address_position_ = 0;
  int32_t operator_position_ = 0;
};

// Creates an empty database: an empty nodex.dat and empty nodex.ndx and
// sysop.ndx with 512-byte blocks, replacing files of those names. For the
// nodelist compiler and the fixtures; the host's own tools never create the
// database. Initialises the engine with IdxInit(0, 0) when it is not yet
// initialised. 1 or -1.
int NlCreate(IdxEngine& engine, BlockFileSystem& files, const NodelistPaths& paths);

}  // namespace ktal
