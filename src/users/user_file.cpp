#include "users/user_file.h"

#include <set>

#include "base/util_text.h"
#include "index/check.h"

namespace ktal {

namespace {

constexpr unsigned char kShadeFull = 178;   // CP437 dark shade
constexpr unsigned char kShadeEmpty = 176;  // CP437 light shade

std::string LinuxOr(const DosDrives& drives, const std::string& dos_path) {
  auto path = drives.ToLinux(dos_path);
  return path ? *path : std::string();
}

}  // namespace

std::string IndexProgressLine(int i, int percent) {
  std::string line = StringPrintf("Indexed %4d ", i);
  const int filled = percent / 5;
  line.append(static_cast<size_t>(filled), static_cast<char>(kShadeFull));
  line.append(static_cast<size_t>(20 - filled), static_cast<char>(kShadeEmpty));
  line += StringPrintf(" %d%%", percent);
  return line;
}

std::string IndexWorkPath(const std::string& index_path) {
  DosPathParts parts = SplitDosPath(index_path);
  return MakeDosPath(parts.drive, parts.dir, parts.name, ".$IX");
}

UserFile::UserFile(IdxEngine& engine, const DosDrives& drives)
    : engine_(engine), drives_(drives), own_files_(std::make_unique<PosixBlockFileSystem>()),
      files_(*own_files_) {}

UserFile::UserFile(IdxEngine& engine, const DosDrives& drives, BlockFileSystem& files)
    : engine_(engine), drives_(drives), files_(files) {}

UserFile::~UserFile() { Close(false); }

int UserFile::Open(const std::string& user_path, const std::string& index_path) {
  Close(false);
  user_path_ = user_path;
  index_path_ = index_path;
  if (!engine_.Initialised() && engine_.IdxInit(0, 0) != IDX_OK) return kUserOpenEngine;
  linux_users_ = LinuxOr(drives_, user_path);
  if (!linux_users_.empty()) file_ = files_.Open(linux_users_);
  if (!file_) return kUserOpenFile;
  const bool index_open = OpenIndex();
  // Taken after the index is open: opening it rolls back a change that a
  // killed run left unfinished, and that may shorten the user file again.
  uint64_t size = 0;
  if (!file_->Size(&size)) {
    Close(false);
    return kUserOpenFile;
  }
  length_ = static_cast<int64_t>(size);
  count_ = static_cast<int>(std::min<int64_t>(length_ / 1024, INT32_MAX / 1024));
  data_pointer_ = -1;
  return index_open ? 0 : kUserOpenIndex;
}

bool UserFile::OpenIndex() {
  const std::string linux_index = LinuxOr(drives_, index_path_);
  if (linux_index.empty()) return false;
  cursor_ = engine_.IdxOpen(linux_index, UserIndexCompare);
  return cursor_ != nullptr;
}

int UserFile::Close(bool stop_engine) {
  int status = 0;
  if (cursor_) {
    if (engine_.IdxClose(cursor_) != IDX_OK) status |= 2;
    // A cursor whose flush failed stays open in the engine; it is given up
    // here all the same (the next start checks the index).
    cursor_ = nullptr;
  }
  if (file_) {
    if (!file_->Close()) status |= 4;
    file_.reset();
  }
  if (stop_engine && engine_.Initialised() && engine_.IdxTerm() != IDX_OK) status |= 1;
  return status;
}

int UserFile::CreateWithSysop(const std::string& user_path) {
  const std::string linux_users = LinuxOr(drives_, user_path);
  std::unique_ptr<BlockFile> created;
  if (!linux_users.empty()) created = files_.Create(linux_users);
  if (!created) return 12;
  const UserRecord first = FirstSysopRecord();
  const bool written = created->WriteAt(0, first.bytes.data(), kUserRecordSize);
  const bool closed = created->Close();
  return written && closed ? 0 : 13;
}

bool UserFile::ReadAt(int64_t offset, UserRecord* record) {
  if (!file_ || offset < 0 || offset + 1024 > static_cast<int64_t>(count_) * 1024) return false;
  UserRecord read;
  if (!file_->ReadAt(static_cast<uint64_t>(offset), read.bytes.data(), kUserRecordSize))
    return false;
  *record = read;
  data_pointer_ = offset;
  return true;
}

int UserFile::Read(int32_t position, UserRecord* record) {
  int64_t offset;
  if (position == kReadFirst) {
    offset = 0;
  } else if (position == kReadNext) {
    offset = data_pointer_ < 0 ? 0 : data_pointer_ + 1024;
  } else if (position == kReadFirstInIndex) {
    int32_t data = -1;
    if (!cursor_ || engine_.IdxFirst(cursor_, &data) != IDX_OK) return 1;
    offset = data;
  } else if (position >= 0) {
    offset = static_cast<int64_t>(position) * 1024;
  } else {
    return 1;
  }
  return ReadAt(offset, record) ? 0 : 1;
}

int UserFile::Write(int n, UserRecord& record) {
  if (!file_ || n < 1 || n > count_ + 1) return 1;
  record.PrepareForWrite();
  const int64_t offset = static_cast<int64_t>(n - 1) * 1024;
  // The record and its index entry change together: the record's old bytes
  // go to the index engine's journal first, so that a failure (or a kill)
  // half-way leaves both as they were. A user file in another directory than
  // its index cannot join the journal; its write stands alone, and the
  // agreement check at the next start catches what an interruption leaves.
  bool grouped = cursor_ && engine_.Journal() && engine_.IdxBeginChange() == IDX_OK;
  if (grouped && engine_.IdxJournalWrite(linux_users_, *file_, static_cast<uint64_t>(offset),
                                         kUserRecordSize) != IDX_OK) {
    const bool refused = engine_.LastFault() == IdxFault::kNone;
    engine_.IdxAbortChange();
    if (!refused) return 2;
    grouped = false;
  }
  if (!file_->WriteAt(static_cast<uint64_t>(offset), record.bytes.data(), kUserRecordSize)) {
    if (grouped) engine_.IdxAbortChange();
    return 2;
  }
  const int old_count = count_;
  const int64_t old_length = length_;
  if (n > count_) {
    count_ = n;
    length_ = std::max<int64_t>(length_, offset + 1024);
  }
  const int updated = UpdateIndex(n, record);
  if (grouped) {
    if (engine_.IdxEndChange() != IDX_OK) {
      // Rolled back: the record is as it was, and so is the file's length.
      count_ = old_count;
      length_ = old_length;
      return 2;
    }
    return updated;
  }
  if (updated != 0 || engine_.IdxFlush(cursor_) != IDX_OK) return 3;
  return 0;
}

int UserFile::Append(UserRecord& record) {
  const int n = count_ + 1;
  const int result = Write(n, record);
  if (count_ < n) {
    count_ = n;
    length_ += 1024;
  }
  return result;
}

int UserFile::UpdateIndex(int n, const UserRecord& record) {
  if (!cursor_) return 3;
  const int32_t d = UserOffsetOf(n);
  const std::string key = UserIndexKey(record.Name());
  int32_t data = -1;
  // The name's key already names this record (a write that kept the name):
  // the entry is right as it is, and the walk below can be spared.
  if (engine_.IdxFind(cursor_, key.data(), static_cast<int>(key.size()), &data) == IDX_FOUND && data == d)
    return 0;
  for (int rc = engine_.IdxFirst(cursor_, &data); rc == IDX_OK;
       rc = engine_.IdxNext(cursor_, &data)) {
    if (data != d) continue;
    std::string old_key;
    // A deletion that fails leaves the old entry; the new one must not join it.
    if (engine_.IdxGetKey(cursor_, &old_key) != IDX_OK ||
        engine_.IdxDelete(cursor_, old_key.data(), static_cast<int>(old_key.size()), d) != IDX_OK)
      return 3;
    break;
  }
  if (engine_.IdxInsert(cursor_, key.data(), static_cast<int>(key.size()), d, false) != IDX_OK)
    return 3;
  return 0;
}

int UserFile::RebuildIndex(UserIndexReporter& reporter, UserRecord* first) {
  // The old index is closed first: the new one is written beside it and
  // takes its place only when it is complete.
  if (cursor_) {
    engine_.IdxClose(cursor_);
    cursor_ = nullptr;
  }
  if (!file_) {
    const std::string users = user_path_, index = index_path_;
    if ((Open(users, index) & (kUserOpenEngine | kUserOpenFile)) != 0) {
      reporter.Problem("IdxErr: UsrFil reopen. Can't continue.");
      Close(false);
      return 2;
    }
    if (cursor_) {
      engine_.IdxClose(cursor_);
      cursor_ = nullptr;
    }
  }
  UserRecord record;
  if (Read(kReadFirst, &record) != 0) {
    reporter.Problem("IdxErr: Can't seek 1st rec.");
    Close(false);
    return 3;
  }
  const std::string work = IndexWorkPath(index_path_);
  const std::string linux_work = LinuxOr(drives_, work);
  IdxCursor* fresh = linux_work.empty()
                         ? nullptr
                         : engine_.IdxCreate(linux_work, nullptr, kUserIndexBlockSize);
  if (!fresh) {
    reporter.Problem(StringPrintf("Can't init index file [%s]", index_path_.c_str()));
    Close(false);
    return 4;
  }
  const int filled = FillNewIndex(fresh, reporter);
  if (engine_.IdxClose(fresh) != IDX_OK || filled != 0) {
    reporter.Problem(StringPrintf("Can't init index file [%s]", index_path_.c_str()));
    Close(false);
    return 4;
  }
  if (!DosReplace(drives_, work, index_path_)) {
    reporter.Problem("IdxErr: Can't del index.");
    Close(false);
    return 1;
  }
  if (!OpenIndex()) {
    reporter.Problem("IdxErr: UsrFil reopen. Can't continue.");
    Close(false);
    return 2;
  }
  if (first) Read(kReadFirstInIndex, first);
  return 0;
}

int UserFile::FillNewIndex(IdxCursor* fresh, UserIndexReporter& reporter) {
  // The new file has no reader until it is renamed into place: one change
  // for all of it spares a journal entry per record.
  const bool grouped = engine_.Journal() && engine_.IdxBeginChange() == IDX_OK;
  int last_shown = -1;
  UserRecord record;
  for (int i = 1; Read(i == 1 ? kReadFirst : kReadNext, &record) == 0; ++i) {
    const int percent = static_cast<int>(static_cast<int64_t>(i) * 100 / count_);
    if (percent % 5 == 0 && percent != last_shown) {
      reporter.Progress(IndexProgressLine(i, percent));
      last_shown = percent;
    }
    const std::string key = UserIndexKey(record.Name());
    if (engine_.IdxInsert(fresh, key.data(), static_cast<int>(key.size()),
                          static_cast<int32_t>(data_pointer_), false) != IDX_OK) {
      reporter.Problem(StringPrintf("IdxErr: Rec %d: Can't add [%-.40s]", i, key.c_str()));
      last_shown = -1;
    }
  }
  if (grouped && engine_.IdxEndChange() != IDX_OK) return 1;
  // Whether every insert reached the file is known only at the flush.
  return engine_.IdxFlush(fresh) == IDX_OK ? 0 : 1;
}

bool UserFile::IndexAgrees() {
  if (!file_ || !cursor_) return false;
  if (!IdxCheck(engine_, cursor_, 1).ok) return false;
  std::vector<bool> indexed(static_cast<size_t>(count_), false);
  UserRecord record;
  int32_t data = -1;
  int rc = engine_.IdxFirst(cursor_, &data);
  for (; rc == IDX_OK; rc = engine_.IdxNext(cursor_, &data)) {
    if (data < 0 || data % 1024 != 0 || data / 1024 >= count_) return false;
    if (indexed[data / 1024]) return false;
    indexed[data / 1024] = true;
    std::string key;
    if (engine_.IdxGetKey(cursor_, &key) != IDX_OK) return false;
    if (!ReadAt(data, &record) || UserIndexKey(record.Name()) != key) return false;
  }
  if (rc != IDX_EOF) return false;
  for (int i = 0; i < count_; ++i) {
    if (indexed[i]) continue;
    if (!ReadAt(static_cast<int64_t>(i) * 1024, &record)) return false;
    const std::string key = UserIndexKey(record.Name());
    // Not indexed is right only for a duplicate of an indexed key.
    if (engine_.IdxFind(cursor_, key.data(), static_cast<int>(key.size()), nullptr) != IDX_FOUND)
      return false;
  }
  return true;
}

}  // namespace ktal
