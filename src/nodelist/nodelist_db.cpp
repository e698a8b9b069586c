/*
 * Keeps node records in a data file of variable-length records and two index files over it, one
 * keyed by address and one by operator name, both holding record offsets as their data. NlOpen
 * completes any pending replacement, probes the data length and opens the indexes; the operator
 * index may be absent. NlAppend writes each record at the remembered data end and enters it in
 * both indexes, and NlRead decodes a record back. Each index has a remembered position that the
 * find, step, current and sync calls start from and update; NlSync moves one index's position onto
 * the record the other one is on.
 */
#include "nodelist/nodelist_db.h"

#include <cstring>
#include <limits>

#include "nodelist/nodelist_replace.h"

namespace ktal {

// A directory that does not end in '/' or '\\' gets a '/' added; an empty directory gives bare
// file names.
NodelistPaths NodelistPathsIn(std::string_view directory) {
  std::string dir(directory);
  if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '/';
  return NodelistPaths{dir + kNlDataName, dir + kNlAddressIndexName, dir + kNlOperatorIndexName};
}

namespace {

// Offsets are signed 32-bit index data, so nodex.dat never grows past this.
constexpr int64_t kMaxDataLength = std::numeric_limits<int32_t>::max();

bool Readable(BlockFile& file, int64_t offset) {
  uint8_t byte;
  return file.ReadAt(static_cast<uint64_t>(offset), &byte, 1);
}

// The length of a file seen only through positioned reads: the first offset
// at which a one-byte read fails, found by doubling and then halving (some
// sixty reads for a large file). -1 when the file is too long for 32-bit
// offsets.
int64_t ProbeLength(BlockFile& file) {
  // An empty file has length 0. For a 5-byte file, doubling tries offsets 1, 2 and 4 and fails at
  // 8; halving then tries 6 and 5, both past the end, and returns 5.
  if (!Readable(file, 0)) return 0;
  int64_t good = 0;  // an offset known to hold a byte
  int64_t bad = 1;   // an offset to try; after the loop, one known to be past the end
  while (Readable(file, bad)) {
    good = bad;
    // A readable byte beyond the largest offset means the file cannot be addressed with 32-bit
    // offsets.
    if (bad > kMaxDataLength) return -1;
    bad *= 2;
  }
  while (bad - good > 1) {
    const int64_t mid = good + (bad - good) / 2;
    (Readable(file, mid) ? good : bad) = mid;
  }
  return bad > kMaxDataLength ? -1 : bad;
}

bool Initialise(IdxEngine& engine) {
  // An engine that is already set up is used as it is, so a caller that initialised it with its
  // own pool keeps that pool.
  return engine.Initialised() || engine.IdxInit(0, 0) == IDX_OK;
}

}  // namespace

// Owns a POSIX block file system and file ops; the file ops are used on open to complete a pending
// replacement.
NodelistDb::NodelistDb(IdxEngine& engine)
    : engine_(engine),
      own_files_(std::make_unique<PosixBlockFileSystem>()),
      files_(*own_files_),
      own_journal_files_(std::make_unique<PosixFileOps>()),
      journal_files_(own_journal_files_.get()) {}

// Borrows the caller's file system. With journal_files null, opening does not complete a pending
// replacement.
NodelistDb::NodelistDb(IdxEngine& engine, BlockFileSystem& files, FileOps* journal_files)
    : engine_(engine), files_(files), journal_files_(journal_files) {}

NodelistDb::~NodelistDb() {
  if (IsOpen()) NlClose();
}

int NodelistDb::NlOpen(std::string_view directory) { return NlOpen(NodelistPathsIn(directory)); }

// Returns 1 on success and -1 on failure; the pending replacement is completed first, so the files
// opened are the ones it leaves in place.
int NodelistDb::NlOpen(const NodelistPaths& paths) {
  if (IsOpen()) NlClose();
  std::string why;
  if (journal_files_ && !NlCompletePendingReplace(*journal_files_, paths, &why)) return -1;
  if (!Initialise(engine_)) return -1;
  data_ = files_.Open(paths.data);
  if (!data_) return -1;
  // The length found here is where the next append writes.
  data_end_ = ProbeLength(*data_);
  if (data_end_ < 0) {
    CloseAfterFailedOpen();
    return -1;
  }
  address_cursor_ = engine_.IdxOpen(paths.address_index, NlAddressCompare);
  if (address_cursor_ == nullptr) {
    CloseAfterFailedOpen();
    return -1;
  }
  // The operator index is optional: a null cursor is kept, NlFindSop and NlSync then return -1,
  // and NlAppend skips that index.
  operator_cursor_ = engine_.IdxOpen(paths.operator_index, NlNameCompare);
  // Both remembered positions start at 0, before any find.
  address_position_ = 0;
  operator_position_ = 0;
  return 1;
}

// Only the data file is open when this runs, so only it is closed.
void NodelistDb::CloseAfterFailedOpen() {
  if (data_) data_->Close();
  data_.reset();
  data_end_ = 0;
}

// Returns a set of bits for the parts that failed to close: 1 for data, 2 for the address index
// and 4 for the operator index, so 0 means all closed. Everything is reset even when a close
// fails.
int NodelistDb::NlClose() {
  int failed = 0;
  if (data_ && !data_->Close()) failed |= 1;
  data_.reset();
  data_end_ = 0;
  if (address_cursor_ && engine_.IdxClose(address_cursor_) != IDX_OK) failed |= 2;
  address_cursor_ = nullptr;
  if (operator_cursor_ && engine_.IdxClose(operator_cursor_) != IDX_OK) failed |= 4;
  operator_cursor_ = nullptr;
  return failed;
}

int NodelistDb::NlRead(NodeImage* image, int32_t offset) {
  *image = NodeImage{};
  // The image has already been cleared, so a failed read leaves a default image.
  if (!IsOpen() || offset < 0) return -1;
  uint8_t fixed[kNodeFixedSize];
  if (!data_->ReadAt(static_cast<uint64_t>(offset), fixed, sizeof fixed)) return -1;
  DecodeFixedPart(fixed, image);

  // Lengths are bytes, so the variable part is never longer than 3 * 255.
  uint8_t rest[3 * 255];
  // After the fixed part come the phone, the password and the packed text, each with the length
  // stored in the fixed part.
  const size_t rest_length = size_t{image->phone_length} + image->password_length +
                             image->packed_length;
  if (!data_->ReadAt(static_cast<uint64_t>(offset) + kNodeFixedSize, rest, rest_length)) {
    return -1;
  }
  const auto* p = reinterpret_cast<const char*>(rest);
  SetField(image->phone, std::string_view(p, image->phone_length));
  p += image->phone_length;
  SetField(image->password, std::string_view(p, image->password_length));
  p += image->password_length;

  std::string text;
  // The packed text unpacks into system, sysop and locale in that order; stored lengths that add
  // up to more than the unpacked text fail the read.
  if (!UnpackText(reinterpret_cast<const uint8_t*>(p), image->packed_length, &text)) return -1;
  const size_t text_length = size_t{image->system_length} + image->sysop_length +
                             image->locale_length;
  if (text_length > text.size()) return -1;
  const std::string_view all(text);
  SetField(image->system, all.substr(0, image->system_length));
  SetField(image->sysop, all.substr(image->system_length, image->sysop_length));
  SetField(image->locale, all.substr(image->system_length + image->sysop_length,
                                     image->locale_length));
  return 1;
}

int NodelistDb::NlAppend(NodeImage* image) {
  if (!IsOpen()) return -1;
  const std::string_view phone = FieldText(image->phone);
  const std::string_view password = FieldText(image->password);
  const std::string_view system = FieldText(image->system);
  const std::string_view sysop = FieldText(image->sysop);
  const std::string_view locale = FieldText(image->locale);
  std::string joined;
  joined.reserve(system.size() + sysop.size() + locale.size());
  joined.append(system).append(sysop).append(locale);
  const std::vector<uint8_t> packed = PackText(joined);  // at most 117 characters: 78 bytes

  image->phone_length = static_cast<uint8_t>(phone.size());
  image->password_length = static_cast<uint8_t>(password.size());
  image->system_length = static_cast<uint8_t>(system.size());
  image->sysop_length = static_cast<uint8_t>(sysop.size());
  image->locale_length = static_cast<uint8_t>(locale.size());
  image->packed_length = static_cast<uint8_t>(packed.size());

  // Room for the fixed part plus the longest phone, password and packed text.
  uint8_t record[kNodeFixedSize + 39 + 15 + 78];
  EncodeFixedPart(*image, record);
  uint8_t* p = record + kNodeFixedSize;
  std::memcpy(p, phone.data(), phone.size());
  p += phone.size();
  std::memcpy(p, password.data(), password.size());
  p += password.size();
  if (!packed.empty()) std::memcpy(p, packed.data(), packed.size());
  p += packed.size();
  const int64_t record_length = p - record;
  // The record must end within 32-bit offsets; a record that would cross that limit is refused
  // before either index is touched.
  if (data_end_ + record_length > kMaxDataLength) return -1;
  const auto offset = static_cast<int32_t>(data_end_);

  // The address entry goes in first: a duplicate address then fails the
  // append before anything is written. Any later failure takes it out again,
  // so a record is either in both indexes or in neither.
  uint8_t address_key[8];
  const int address_length = AddressKey(*image, address_key);
  if (engine_.IdxInsert(address_cursor_, address_key, address_length, offset, false) != IDX_OK) {
    return -1;
  }
  if (!data_->WriteAt(static_cast<uint64_t>(offset), record, static_cast<size_t>(record_length))) {
    engine_.IdxDelete(address_cursor_, address_key, address_length, offset);
    return -1;
  }
  // data_end_ moves only after a successful write, so a failed write leaves the end where it was.
  data_end_ += record_length;
  if (operator_cursor_) {
    // The key is built from the name as it reads back (upper case, blanks for
    // characters the packing cannot hold), so that looking the record up by
    // its stored name finds this entry.
    const std::string key = MakeNameKey(StoredText(sysop), kOperatorKeyBuffer);
    if (engine_.IdxInsert(operator_cursor_, key.data(), static_cast<int>(key.size()), offset,
                          true) != IDX_OK) {
      engine_.IdxDelete(address_cursor_, address_key, address_length, offset);
      return -1;
    }
  }
  return 1;
}

// Returns IDX_FOUND or IDX_NEXT. A key past every entry is also reported as IDX_NEXT, with the
// cursor moved to the last entry and offset holding its data, or -1 when IdxLast gives IDX_BOF.
// Any other result gives -1.
int NodelistDb::FindIn(IdxCursor* cursor, const void* key, int key_length, int32_t* offset) {
  if (cursor == nullptr) return -1;
  const int found = engine_.IdxFind(cursor, key, key_length, offset);
  if (found == IDX_FOUND || found == IDX_NEXT) return found;
  if (found != IDX_EOF) return -1;
  *offset = -1;
  const int last = engine_.IdxLast(cursor, offset);
  return last == IDX_OK || last == IDX_BOF ? IDX_NEXT : -1;
}

// Maps a cursor to its remembered position; any cursor other than this database's two gives null,
// which the step calls turn into -1.
int32_t* NodelistDb::PositionOf(IdxCursor* cursor) {
  if (cursor == nullptr) return nullptr;
  if (cursor == address_cursor_) return &address_position_;
  if (cursor == operator_cursor_) return &operator_position_;
  return nullptr;
}

int NodelistDb::NlFindAddr(const NetAddress& address, bool is_point, int32_t* offset) {
  if (!IsOpen()) return -1;
  uint8_t key[8];
  const int length = AddressKey(address, is_point, key);
  // The remembered position is passed in as the starting data and is kept only when the find does
  // not fail, while offset receives found either way.
  int32_t found = address_position_;
  const int result = FindIn(address_cursor_, key, length, &found);
  if (result != -1) address_position_ = found;
  if (offset) *offset = found;
  return result;
}

int NodelistDb::NlFindSop(std::string_view text, int32_t* offset) {
  if (!IsOpen() || operator_cursor_ == nullptr) return -1;
  int32_t found = operator_position_;
  // The text is used as the key exactly as given, while NlAppend keys each entry by MakeNameKey of
  // the stored name.
  const int result =
      FindIn(operator_cursor_, text.data(), static_cast<int>(text.size()), &found);
  if (result != -1) operator_position_ = found;
  if (offset) *offset = found;
  return result;
}

int NodelistDb::NlStep(IdxCursor* cursor, int32_t* offset, int how) {
  int32_t* position = PositionOf(cursor);
  if (!IsOpen() || position == nullptr) return -1;
  int32_t data = *position;
  int result;
  // A how of 0 steps forward like kNlNext; any unknown value returns -1 without moving.
  switch (how) {
    case 0:
    case kNlNext: result = engine_.IdxNext(cursor, &data); break;
    case kNlPrev: result = engine_.IdxPrev(cursor, &data); break;
    case kNlFirst: result = engine_.IdxFirst(cursor, &data); break;
    case kNlLast: result = engine_.IdxLast(cursor, &data); break;
    default: return -1;
  }
  // A step past either end puts the cursor back on the last or first entry, so the position still
  // names a record, while the EOF or BOF result goes back to the caller.
  if (result == IDX_EOF) engine_.IdxLast(cursor, &data);
  if (result == IDX_BOF) engine_.IdxFirst(cursor, &data);
  *position = data;
  if (offset) *offset = data;
  return result;
}

int NodelistDb::NlCurrent(IdxCursor* cursor, int32_t* offset) {
  int32_t* position = PositionOf(cursor);
  if (!IsOpen() || position == nullptr) return -1;
  int32_t data = *position;
  int result = engine_.IdxCurrent(cursor, &data);
  // A cursor before the first or after the last entry is moved onto that entry; any other result
  // that is not IDX_OK returns without changing the position.
  if (result == IDX_BOF) result = engine_.IdxFirst(cursor, &data);
  if (result == IDX_EOF) result = engine_.IdxLast(cursor, &data);
  if (result != IDX_OK) return result;
  *position = data;
  if (offset) *offset = data;
  return IDX_OK;
}

int NodelistDb::FindPairAndRest(IdxCursor* cursor, const void* key, int key_length,
                                int32_t* offset) {
  // Looks for the key together with the data already in offset, which picks out one record's entry
  // among equal keys.
  const int found = engine_.IdxFindPair(cursor, key, key_length, offset);
  if (found == IDX_FOUND || found == IDX_NEXT) return found;
  if (found != IDX_EOF) return -1;
  // A pair past every entry leaves the cursor on the last entry and is reported as IDX_NEXT.
  return engine_.IdxLast(cursor, offset) == IDX_OK ? IDX_NEXT : -1;
}

int NodelistDb::NlSync(bool by_operator) {
  // The operator index is needed in both directions.
  if (!IsOpen() || operator_cursor_ == nullptr) return -1;
  NodeImage image;
  if (by_operator) {
    // The record under the operator position is read, and its address key, paired with its offset,
    // is looked up in the address index, so the address position lands on the same record.
    if (NlRead(&image, operator_position_) != 1) return -1;
    address_position_ = operator_position_;
    uint8_t key[8];
    const int length = AddressKey(image, key);
    return FindPairAndRest(address_cursor_, key, length, &address_position_);
  }
  if (NlRead(&image, address_position_) != 1) return -1;
  // In the other direction, the operator key is rebuilt from the record's name with the buffer
  // size NlAppend uses.
  const std::string key = MakeNameKey(FieldText(image.sysop), kOperatorKeyBuffer);
  operator_position_ = address_position_;
  return FindPairAndRest(operator_cursor_, key.data(), static_cast<int>(key.size()),
                         &operator_position_);
}

// Creates an empty data file and two empty indexes, closing each one, and returns 1 or -1. The
// files are created in order, so a failure leaves the earlier ones in place, and the operator
// index is not created when the address index fails.
int NlCreate(IdxEngine& engine, BlockFileSystem& files, const NodelistPaths& paths) {
  if (!Initialise(engine)) return -1;
  std::unique_ptr<BlockFile> data = files.Create(paths.data);
  if (!data || !data->Close()) return -1;
  const auto create_empty_index = [&](const std::string& path, IdxCompareFn compare) {
    IdxCursor* cursor = engine.IdxCreate(path, compare, 0);
    return cursor != nullptr && engine.IdxClose(cursor) == IDX_OK;
  };
  return create_empty_index(paths.address_index, NlAddressCompare) &&
                 create_empty_index(paths.operator_index, NlNameCompare)
             ? 1
             : -1;
}

}  // namespace ktal
