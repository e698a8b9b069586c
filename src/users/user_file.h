// The user file and its index, open together: a flat file of 1024-byte
// UserRecords (users/user_record.h; record n at (n - 1) x 1024, no header)
// and the user index (users/user_index.h), kept true to the file.
//
// Paths are DOS paths, resolved through the drive map when a file is opened;
// the bytes go through a BlockFileSystem (the machine's files, or a test
// double that fails chosen reads and writes). Nothing here prompts: results
// are numbers, and what a caller may want to show comes through a
// UserIndexReporter.
//
// Record and index never disagree for long: every write flushes the index
// after updating it, a rebuild writes the new index beside the old one and
// renames it into place, and IndexAgrees() tells a caller at start whether an
// interrupted write left them apart (the caller then rebuilds).
// Single-threaded.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "index/block_file.h"
#include "index/index.h"
#include "platform/dos_path.h"
#include "users/user_index.h"
#include "users/user_record.h"

namespace ktal {

// What Open returns: bits of what failed.
inline constexpr int kUserOpenEngine = 1;  // the index engine could not be started
inline constexpr int kUserOpenFile = 2;    // the user file could not be opened
inline constexpr int kUserOpenIndex = 4;   // the index could not be opened

// Positions Read takes besides a record index counted from 0.
inline constexpr int32_t kReadFirst = -1;         // offset 0
inline constexpr int32_t kReadNext = -2;          // the record after the last one read
inline constexpr int32_t kReadFirstInIndex = -3;  // the record the first index entry names

// Receives what a rebuild of the index has to say.
class UserIndexReporter {
 public:
  virtual ~UserIndexReporter() = default;
  // A progress line for the status line ("Indexed %4d ..." with its bar).
  virtual void Progress(const std::string& line) = 0;
  // A failure message (the rebuild goes on after a refused record).
  virtual void Problem(const std::string& message) = 0;
};

// The progress line of record i of `count` at percentage p:
// "Indexed %4d " with a 20-cell bar of CP437 shades and " %d%%".
std::string IndexProgressLine(int i, int percent);

class UserFile {
 public:
  // A user file on the machine's files. The engine must outlive it.
  UserFile(IdxEngine& engine, const DosDrives& drives);
  // A user file whose bytes (file and index) go through `files`.
  UserFile(IdxEngine& engine, const DosDrives& drives, BlockFileSystem& files);
  ~UserFile();
  UserFile(const UserFile&) = delete;
  UserFile& operator=(const UserFile&) = delete;

  // Closes anything open, starts the engine when needed, opens the user file
  // and the index (DOS paths). 0, or the kUserOpen* bits that failed; with
  // only kUserOpenIndex the user file stays open (a rebuild can follow).
  int Open(const std::string& user_path, const std::string& index_path);
  // Closes the index (bit 2 when that fails) and the user file (bit 4); with
  // `stop_engine` also stops the engine (bit 1).
  int Close(bool stop_engine);
  bool IsOpen() const { return file_ != nullptr; }
  bool IndexOpen() const { return cursor_ != nullptr; }

  // Creates a user file holding only FirstSysopRecord(). 0, 12 when the file
  // cannot be created, 13 when the record cannot be written.
  int CreateWithSysop(const std::string& user_path);

  // Number of whole records, taken at Open and kept by Append.
  int Count() const { return count_; }
  // The file's length at Open (plus what Append added).
  int64_t Length() const { return length_; }
  // The length is not a whole number of records (a trailing part is ignored).
  bool LengthIsOdd() const { return length_ != static_cast<int64_t>(count_) * 1024; }

  // Reads one record (index from 0, or kReadFirst/kReadNext/kReadFirstInIndex).
  // 0, or 1 when the position does not exist or the read is short; the
  // buffer is then unchanged. Remembers the offset read (DataPointer).
  int Read(int32_t position, UserRecord* record);
  int64_t DataPointer() const { return data_pointer_; }

  // Writes record n (1-based; n = Count() + 1 appends): sets "VORN" and a
  // non-zero Language in `record`, writes the 1024 bytes and replaces the
  // record's index entry, both as one change of the index engine's journal
  // (all or nothing) when file and index share a directory. 0; 1 when n is
  // out of range or the file is not open; 2 when nothing was written (the
  // write or the change failed and was rolled back); 3 when the record was
  // written but has no entry (its key is another user's, or, outside the
  // journal, the index could not be updated).
  int Write(int n, UserRecord& record);
  // Appends `record` as record Count() + 1 (the count grows also when the
  // write fails, as the editor shows the new record all the same). The
  // result of the write.
  int Append(UserRecord& record);

  // Replaces the index entry of record n with the key of `record`: the entry
  // whose data is n's offset is found by walking the index and deleted, the
  // new key inserted without duplicates. 0, or 3 when the insert failed.
  int UpdateIndex(int n, const UserRecord& record);

  // Recreates the index from the user file. 0; 1 when the new index cannot
  // take the old one's place; 2 when the user file cannot be reopened; 3 when
  // the file has no first record; 4 when the index cannot be created. On
  // failure both files are closed. On success the record the first index
  // entry names is read into *first (may be null).
  int RebuildIndex(UserIndexReporter& reporter, UserRecord* first);

  // Whether the index is sound and agrees with the file: its structure
  // passes the checker, every entry names an existing record by its own key
  // (once), and every record not indexed has a key that another entry holds.
  // (A record left out as a duplicate loses that when its twin is renamed; a
  // rebuild then indexes it.)
  bool IndexAgrees();

  const std::string& UserPath() const { return user_path_; }
  const std::string& IndexPath() const { return index_path_; }
  IdxEngine& engine() { return engine_; }
  IdxCursor* cursor() { return cursor_; }

 private:
  bool OpenIndex();
  bool ReadAt(int64_t offset, UserRecord* record);
  int FillNewIndex(IdxCursor* fresh, UserIndexReporter& reporter);

  IdxEngine& engine_;
  const DosDrives& drives_;
  std::unique_ptr<BlockFileSystem> own_files_;
  BlockFileSystem& files_;
  std::unique_ptr<BlockFile> file_;
  IdxCursor* cursor_ = nullptr;
  std::string user_path_, index_path_;  // DOS paths
  std::string linux_users_;             // the user file as the file system names it
  int count_ = 0;
  int64_t length_ = 0;
  int64_t data_pointer_ = -1;
};

// The DOS path of the work file a rebuild writes beside the index.
std::string IndexWorkPath(const std::string& index_path);

}  // namespace ktal
