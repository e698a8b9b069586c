// Changes made all or nothing: the running change, its journal, commit and
// rollback, groups of changes, and the rollback of journals left behind.
#include <algorithm>
#include <array>

#include "index/engine_internal.h"

namespace ktal {

namespace {

// The control block as the file holds it.
void EncodeControl(const IdxControlBlock& c, uint8_t* out) { c.Encode(out); }

// The parity is recomputed only when a change commits, so it is ignored here. Both arguments are
// copies, so zeroing it does not touch the callers' control blocks.
bool SameFields(IdxControlBlock a, IdxControlBlock b) {
  a.parity = b.parity = 0;
  return a == b;
}

}  // namespace

// Members added by IdxJournalWrite have no file record and are never matched here.
IdxEngine::Impl::Member* IdxEngine::Impl::MemberOf(int pool_file) {
  for (Member& m : members) {
    if (m.file && m.file->pool_file == pool_file) return &m;
  }
  return nullptr;
}

// The first joining file starts the change: its journal path names the journal, its directory
// becomes the change's directory, and the pool starts shadowing. A file from another directory is
// refused. Each joining file saves its control block and the positions of its cursors for a
// rollback.
bool IdxEngine::Impl::Join(IdxFileRec* f) {
  if (!ChangeRunning()) {
    journal.Start(IdxJournalPathFor(f->name));
    change_dir = IdxDirectoryOf(f->name);
    pool.SetShadowing(true);
  }
  for (const Member& m : members) {
    if (m.file == f) return true;
  }
  if (IdxDirectoryOf(f->name) != change_dir) return false;
  int id = journal.AddFile(f->name, pool.FileOf(f->pool_file));
  if (id < 0) return false;
  members.push_back({f, f->name, id, f->control});
  for (auto& c : cursors) {
    if (c->file == f) saved_cursors.push_back({c.get(), c->pos, c->saved});
  }
  return true;
}

bool IdxEngine::Impl::BeforeWrite(int file, int32_t block, const uint8_t* old_image) {
  if (!ChangeRunning()) return true;
  Member* m = MemberOf(file);
  if (m == nullptr) return true;  // not changed by this change: its blocks are clean
  int size = pool.BlockSizeOf(file);
  uint64_t offset = static_cast<uint64_t>(block) * static_cast<uint64_t>(size);
  // The old image must reach the journal before the pool writes the block to the file. Example:
  // block 3 of a 512-byte-block file is kept at offset 1536.
  if (!journal.Keep(m->id, offset, old_image, static_cast<size_t>(size)) || !journal.Flush()) {
    return false;
  }
  journal.WillWrite();
  return true;
}

void IdxEngine::Impl::EndChange() {
  journal.Reset();
  members.clear();
  saved_cursors.clear();
  change_dir.clear();
  pool.SetShadowing(false);
}

bool IdxEngine::Impl::Commit() {
  if (!ChangeRunning()) return true;
  // Every old image first, in one write to the journal; then the blocks;
  // then the control blocks; removing the journal completes the change.
  std::vector<std::pair<Member*, std::array<uint8_t, kIdxControlSize>>> controls;
  bool ok = true;
  for (Member& m : members) {
    if (m.file == nullptr) continue;
    int size = pool.BlockSizeOf(m.file->pool_file);
    // Each dirty block's shadow still holds its image from before the change, and that image is
    // what the journal keeps.
    for (int b : pool.DirtyOf(m.file->pool_file)) {
      uint64_t offset = static_cast<uint64_t>(pool.BlockOf(b)) * static_cast<uint64_t>(size);
      if (!journal.Keep(m.id, offset, pool.Shadow(b), static_cast<size_t>(size))) ok = false;
    }
    if (!SameFields(m.file->control, m.saved)) {
      std::array<uint8_t, kIdxControlSize> old_bytes, new_bytes;
      EncodeControl(m.saved, old_bytes.data());
      // The parity is set before encoding, so the stored control block carries a parity over its
      // new fields.
      m.file->control.parity = m.file->control.ComputeParity();
      EncodeControl(m.file->control, new_bytes.data());
      if (!journal.Keep(m.id, 0, old_bytes.data(), old_bytes.size())) ok = false;
      controls.push_back({&m, new_bytes});
    }
  }
  // One flush puts every old image in the journal before any file is written.
  ok = ok && journal.Flush();
  if (ok) journal.WillWrite();
  for (Member& m : members) {
    if (ok && m.file && !pool.FlushFile(m.file->pool_file)) ok = false;
  }
  for (auto& [m, bytes] : controls) {
    if (!ok) break;
    int pf = m->file->pool_file;
    // The control block is written straight to offset 0 of the file; patching the pool keeps its
    // cached copy of that block matching the file.
    ok = pool.FileOf(pf)->WriteAt(0, bytes.data(), bytes.size());
    if (ok) pool.Patch(pf, 0, 0, bytes.data(), static_cast<int>(bytes.size()));
  }
  ok = ok && journal.Finish();
  if (!ok) {
    // The fault names the first member's path, or the journal's path when there are no members.
    NoteFault(IdxFault::kUnwritable, members.empty() ? journal.path() : members.front().path);
    RollBack();
    return false;
  }
  EndChange();
  return true;
}

bool IdxEngine::Impl::RollBack() {
  if (!ChangeRunning()) return true;
  bool ok = true;
  for (Member& m : members) {
    if (m.file && !pool.Discard(m.file->pool_file)) ok = false;
  }
  if (!journal.RollBack()) ok = false;
  for (Member& m : members) {
    if (m.file == nullptr) continue;
    m.file->control = m.saved;
    // The used list described the changed blocks, which the rollback restored.
    m.file->used.clear();  // it told of the changed blocks
    if (!ok) m.file->broken = true;
  }
  for (const SavedCursor& s : saved_cursors) {
    s.cursor->pos = s.pos;
    s.cursor->saved = s.saved;
  }
  // A fault noted earlier, such as the one Commit notes before rolling back, is kept rather than
  // overwritten.
  if (!ok && fault == IdxFault::kNone) NoteFault(IdxFault::kJournal, journal.path());
  EndChange();
  return ok;
}

bool IdxEngine::Impl::RecoverBeside(const std::string& path) {
  if (!journal_on) return true;
  std::string journal_path = IdxJournalPathFor(path);
  // The running group's journal is live and must not be rolled back as one left behind.
  if (ChangeRunning() && journal.path() == journal_path) return true;  // the running group's
  std::vector<std::string> restored;
  int r = IdxJournal::Recover(files_fs, journal_path, &restored);
  if (r < 0) {
    NoteFault(IdxFault::kJournal, journal_path);
    return false;
  }
  if (r > 0) {
    std::string names;
    // The restored names are joined with ", ", and successive notes with "; ".
    for (const std::string& n : restored) names += (names.empty() ? "" : ", ") + n;
    if (!recovery_note.empty()) recovery_note += "; ";
    recovery_note += "IdxErr: unfinished change rolled back in " + names;
  }
  return true;
}

// ---- The interface -------------------------------------------------------------------

bool IdxEngine::SetJournal(bool on) {
  // The journal setting can change only while no index file is open.
  if (!impl_->files.empty()) return false;
  impl_->journal_on = on;
  return true;
}

bool IdxEngine::Journal() const { return impl_->journal_on; }

int IdxEngine::IdxBeginChange() {
  Impl& e = *impl_;
  if (!e.initialised || !e.journal_on) return IDX_ERROR;
  // Groups nest; only the outermost IdxEndChange commits.
  ++e.group_depth;
  return IDX_OK;
}

int IdxEngine::IdxEndChange() {
  Impl& e = *impl_;
  if (e.group_depth <= 0) return IDX_ERROR;
  // An inner end only reports whether the group has already failed.
  if (--e.group_depth > 0) return e.group_failed ? IDX_ERROR : IDX_OK;
  // A failed group clears its flag and returns an error without committing.
  if (e.group_failed) {
    e.group_failed = false;
    return IDX_ERROR;
  }
  return e.Commit() ? IDX_OK : IDX_ERROR;
}

int IdxEngine::IdxAbortChange() {
  Impl& e = *impl_;
  if (e.group_depth <= 0) return IDX_ERROR;
  // An abort ends the whole group, whatever its nesting depth.
  e.group_depth = 0;
  e.group_failed = false;
  return e.RollBack() ? IDX_OK : IDX_ERROR;
}

int IdxEngine::IdxJournalWrite(const std::string& path, BlockFile& file, uint64_t offset,
                               size_t size) {
  Impl& e = *impl_;
  if (!e.journal_on || e.group_depth <= 0 || e.group_failed) return IDX_ERROR;
  if (!e.ChangeRunning()) {
    e.journal.Start(IdxJournalPathFor(path));
    e.change_dir = IdxDirectoryOf(path);
    e.pool.SetShadowing(true);
  }
  if (IdxDirectoryOf(path) != e.change_dir) return IDX_ERROR;
  // A file outside the index is found by its path among the members that have no file record; each
  // such path joins the journal once.
  auto it = std::find_if(e.members.begin(), e.members.end(),
                         [&](const Impl::Member& m) { return m.file == nullptr && m.path == path; });
  int id;
  if (it != e.members.end()) {
    id = it->id;
  } else {
    id = e.journal.AddFile(path, &file);
    if (id < 0) return IDX_ERROR;
    e.members.push_back({nullptr, path, id, {}});
  }
  // No image is passed here, only the file, offset and size. The journal is flushed before this
  // returns so the caller can write afterwards.
  if (!e.journal.Keep(id, offset, nullptr, size) || !e.journal.Flush()) {
    e.NoteFault(IdxFault::kUnwritable, e.journal.path());
    return IDX_ERROR;
  }
  e.journal.WillWrite();
  return IDX_OK;
}

std::string IdxEngine::TakeRecoveryNote() {
  std::string note;
  // The swap hands back the note and leaves it empty, so each note is returned once.
  note.swap(impl_->recovery_note);
  return note;
}

IdxFault IdxEngine::LastFault() const { return impl_->fault; }

std::string IdxEngine::LastFaultText() const {
  const std::string& n = impl_->fault_name;
  switch (impl_->fault) {
    case IdxFault::kNone: return "";
    case IdxFault::kDamaged: return "damaged index " + n;
    case IdxFault::kUnreadable: return "cannot read " + n;
    case IdxFault::kUnwritable: return "cannot write " + n;
    case IdxFault::kJournal: return "cannot roll back " + n;
  }
  // Reached only by a fault value outside the listed enumerators.
  return "";
}

}  // namespace ktal
