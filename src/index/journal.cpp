/*
 * Keeps a change's old bytes and lengths and puts them back. During a change, AddFile and Keep
 * append checksummed records to pending_ and keep each old image in memory. Flush writes pending_
 * to the journal file, and the caller must call WillWrite before it overwrites any member file.
 * Finish removes the journal. RollBack writes the in-memory images back and cuts each member to
 * its old length. Recover does the same from a journal file left on disk, using records parsed
 * from its bytes.
 */
#include "index/journal.h"

#include <algorithm>
#include <cstring>

#include "index/format.h"

namespace ktal {

namespace {

constexpr char kMagic[8] = {'K', 'T', 'A', 'L', 'J', 'N', 'L', '1'};
// Head bytes: 0 type, 1 zero, 2-3 id, 4-7 payload length. A 'B' record for a 512-byte block has an
// 8 + 512 = 520 byte payload, so 8 + 520 + 4 = 532 bytes in all.
constexpr size_t kRecordHead = 8;  // type, 0, id, payload length
constexpr size_t kRecordTail = 4;  // checksum
// No record is this long (an index block is at most 64 KB; data records of
// the host's files are far shorter); a longer length is damage.
constexpr uint32_t kMaxPayload = 1u << 24;

uint32_t Fnv1a32(const uint8_t* p, size_t n, uint32_t h = 0x811c9dc5u) {
  for (size_t i = 0; i < n; ++i) {
    h ^= p[i];
    h *= 0x01000193u;
  }
  return h;
}

void PutU64(uint8_t* p, uint64_t v) {
  PutU32(p, static_cast<uint32_t>(v));
  PutU32(p + 4, static_cast<uint32_t>(v >> 32));
}

uint64_t GetU64(const uint8_t* p) {
  return GetU32(p) | (static_cast<uint64_t>(GetU32(p + 4)) << 32);
}

// payload points into the byte vector given to ParseRecords and is valid only while that vector
// lives.
struct Record {
  uint8_t type;
  int id;
  const uint8_t* payload;
  uint32_t length;
};

// The complete, undamaged records of a journal's bytes, in order.
std::vector<Record> ParseRecords(const std::vector<uint8_t>& bytes) {
  std::vector<Record> out;
  // Without the magic no record is returned, so Recover restores nothing and removes the journal.
  if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
    return out;
  }
  size_t at = sizeof kMagic;
  // Each step needs at least a head and a tail. The length test subtracts from the remaining size
  // so that a huge length cannot overflow the sum.
  while (bytes.size() - at >= kRecordHead + kRecordTail) {
    const uint8_t* r = bytes.data() + at;
    uint32_t length = GetU32(r + 4);
    if (length > kMaxPayload || bytes.size() - at - kRecordHead - kRecordTail < length) break;
    uint32_t sum = GetU32(r + kRecordHead + length);
    // A record that is torn or damaged ends the list; anything after it is ignored.
    if (Fnv1a32(r, kRecordHead + length) != sum) break;
    out.push_back({r[0], GetU16(r + 2), r + kRecordHead, length});
    at += kRecordHead + length + kRecordTail;
  }
  return out;
}

}  // namespace

std::string IdxDirectoryOf(const std::string& path) {
  // Only '/' counts as a separator. "nodex.ndx" gives "", so its journal is the bare kJournalName.
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string IdxJournalPathFor(const std::string& path) {
  return IdxDirectoryOf(path) + kJournalName;
}

void IdxJournal::Start(const std::string& journal_path) {
  Reset();
  path_ = journal_path;
  active_ = true;
}

void IdxJournal::Reset() {
  if (file_) file_->Close();
  file_.reset();
  active_ = created_ = wrote_ = false;
  path_.clear();
  end_ = 0;
  pending_.clear();
  members_.clear();
  images_.clear();
}

void IdxJournal::Append(uint8_t type, int id, const uint8_t* a, size_t a_size, const uint8_t* b,
                        size_t b_size) {
  // Records are built in memory only; nothing reaches the file before Flush. The id is stored in
  // 16 bits, which AddFile's cap on members keeps in range.
  size_t start = pending_.size();
  size_t length = a_size + b_size;
  pending_.resize(start + kRecordHead + length + kRecordTail);
  uint8_t* r = pending_.data() + start;
  r[0] = type;
  r[1] = 0;
  PutU16(r + 2, static_cast<uint16_t>(id));
  PutU32(r + 4, static_cast<uint32_t>(length));
  if (a_size > 0) std::memcpy(r + kRecordHead, a, a_size);
  if (b_size > 0) std::memcpy(r + kRecordHead + a_size, b, b_size);
  PutU32(r + kRecordHead + length, Fnv1a32(r, kRecordHead + length));
}

int IdxJournal::AddFile(const std::string& path, BlockFile* file) {
  if (members_.size() >= 0xFFFF || path.size() > 0xFFFF) return -1;
  Member m;
  m.path = path;
  m.file = file;
  // The length taken here is the length RollBack and Recover truncate the file back to.
  if (!file->Size(&m.old_length)) return -1;
  int id = static_cast<int>(members_.size());
  uint8_t head[8];
  PutU64(head, m.old_length);
  Append('F', id, head, sizeof head, reinterpret_cast<const uint8_t*>(path.data()), path.size());
  members_.push_back(std::move(m));
  return id;
}

bool IdxJournal::Kept(int id, uint64_t offset) const {
  return members_[id].kept.count(offset) != 0;
}

bool IdxJournal::Keep(int id, uint64_t offset, const uint8_t* old, size_t size) {
  Member& m = members_[id];
  // Bytes at or past the old length are not kept, since truncation removes them. A second Keep at
  // the same offset keeps nothing, so the first image stays. With old_length 1000, Keep(512, size
  // 512) keeps 488 bytes.
  if (offset >= m.old_length || !m.kept.insert(offset).second) return true;
  size = static_cast<size_t>(std::min<uint64_t>(size, m.old_length - offset));
  Image image{id, offset, std::vector<uint8_t>(size)};
  if (old) {
    std::memcpy(image.bytes.data(), old, size);
  } else if (!m.file->ReadAt(offset, image.bytes.data(), size)) {
    m.kept.erase(offset);
    return false;
  }
  uint8_t head[8];
  PutU64(head, offset);
  Append('B', id, head, sizeof head, image.bytes.data(), size);
  images_.push_back(std::move(image));
  return true;
}

bool IdxJournal::Flush() {
  if (pending_.empty()) return true;
  if (!created_) {
    file_ = files_.Create(path_);
    if (!file_) return false;
    created_ = true;
    // The magic is put in front of the first records so that it lands at offset 0.
    pending_.insert(pending_.begin(), kMagic, kMagic + sizeof kMagic);
  }
  // On failure pending_ and end_ are left as they were, so a retry writes the same bytes at the
  // same place.
  if (!file_->WriteAt(end_, pending_.data(), pending_.size())) return false;
  end_ += pending_.size();
  pending_.clear();
  return true;
}

bool IdxJournal::Finish() {
  if (!created_) return true;
  file_->Close();  // the journal's own close does not matter once it is gone
  file_.reset();
  // If the removal fails, created_ stays true and a later RollBack still sees the journal.
  if (!files_.Remove(path_)) return false;
  created_ = false;
  return true;
}

bool IdxJournal::RollBack() {
  if (!created_) return true;  // nothing was written to any file
  if (!wrote_) {
    // Only the journal was written: the files are as they were. A journal
    // that cannot be removed is harmless (its rollback writes what is there).
    if (file_) file_->Close();
    file_.reset();
    files_.Remove(path_);
    created_ = false;
    return true;
  }
  bool ok = true;
  // The images are written in reverse order: where kept ranges overlap, the earliest one is
  // written last and wins.
  for (auto it = images_.rbegin(); it != images_.rend(); ++it) {
    Member& m = members_[it->id];
    if (!m.file->WriteAt(it->offset, it->bytes.data(), it->bytes.size())) ok = false;
  }
  for (Member& m : members_) {
    uint64_t now = 0;
    if (!m.file->Size(&now)) {
      ok = false;
    } else if (now != m.old_length && !m.file->Truncate(m.old_length)) {
      ok = false;
    }
  }
  // After a failed step the journal file stays on disk for Recover at the next open.
  if (!ok) return false;
  if (file_) file_->Close();
  file_.reset();
  if (!files_.Remove(path_)) return false;
  created_ = false;
  return true;
}

int IdxJournal::Recover(BlockFileSystem& files, const std::string& journal_path,
                        std::vector<std::string>* restored) {
  if (!files.Exists(journal_path)) return 0;
  std::unique_ptr<BlockFile> journal = files.Open(journal_path);
  uint64_t size = 0;
  // The whole journal is read into memory, so sizes above 4 GiB are refused before allocating.
  if (!journal || !journal->Size(&size) || size > (uint64_t{1} << 32)) return -1;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (size > 0 && !journal->ReadAt(0, bytes.data(), bytes.size())) return -1;
  journal->Close();

  std::vector<Record> records = ParseRecords(bytes);
  struct Target {
    std::string path;
    uint64_t old_length = 0;
    std::unique_ptr<BlockFile> file;
  };
  std::vector<Target> targets;
  for (const Record& r : records) {
    if (r.type != 'F') continue;
    // 'F' records must carry ids 0, 1, 2… in order. Any other id counts as damage: the result is
    // -1 and the journal stays.
    if (r.length < 8 || r.id != static_cast<int>(targets.size())) return -1;
    Target t;
    t.old_length = GetU64(r.payload);
    t.path.assign(reinterpret_cast<const char*>(r.payload) + 8, r.length - 8);
    // A file that is gone cannot have been half-changed by this journal's
    // change (it removes no file); one that exists but cannot be opened can.
    if (files.Exists(t.path)) {
      t.file = files.Open(t.path);
      if (!t.file) return -1;
    }
    targets.push_back(std::move(t));
  }
  bool ok = true;
  // Reverse order, as in RollBack, so the earliest image of a range is written last.
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    if (it->type != 'B') continue;
    if (it->length < 8 || it->id >= static_cast<int>(targets.size())) return -1;
    Target& t = targets[it->id];
    // A member file that no longer exists is left out of the writes, the truncation and *restored.
    if (!t.file) continue;
    if (!t.file->WriteAt(GetU64(it->payload), it->payload + 8, it->length - 8)) ok = false;
  }
  for (Target& t : targets) {
    if (!t.file) continue;
    uint64_t now = 0;
    if (!t.file->Size(&now) || (now != t.old_length && !t.file->Truncate(t.old_length))) {
      ok = false;
    }
    if (!t.file->Close()) ok = false;
    if (restored) restored->push_back(t.path);
  }
  if (!ok) return -1;
  // The journal is removed only when every write, truncation and close succeeded.
  return files.Remove(journal_path) ? 1 : -1;
}

}  // namespace ktal
