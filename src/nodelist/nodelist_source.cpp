/*
 * Finds and loads the text of a nodelist source, which may be a plain file named base.nnn or a ZIP
 * archive named base.Znn or base.nnn.zip. ReadListSource reads a file whole. When the file starts
 * with the ZIP local header signature, ExtractListFromZip unpacks every regular member into memory
 * through libarchive and picks one of them. FindNewestList ranks each matching file in a directory
 * by the date on its first line, then prefers text over an archive, then the later modification
 * time. To do this it reads every candidate in full.
 */
#include "nodelist/nodelist_source.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <vector>

#include "base/util_text.h"
#include "nodelist/nodelist_text.h"

namespace ktal {

namespace {

// No real list comes near this; a member that unpacks to more is refused
// rather than allowed to eat the memory.
constexpr size_t kMaxMemberSize = size_t{256} << 20;

bool IsZip(std::string_view bytes) {
  return bytes.size() >= 4 && bytes.substr(0, 4) == std::string_view("PK\x03\x04", 4);
}

// The part after the last dot, and the part before it.
std::string_view ExtensionOf(std::string_view name) {
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}
// Unlike ExtensionOf, this cuts at the first dot: "nodelist.123.zip" gives the stem "nodelist" but
// the extension "zip".
std::string_view StemOf(std::string_view name) { return name.substr(0, name.find('.')); }

bool Digits(std::string_view s, size_t count) { return s.size() == count && AllDigits(s); }

// .Znn or .zip: the name promises a ZIP archive.
bool NamedLikeArchive(std::string_view name) {
  const std::string_view ext = ExtensionOf(name);
  // "NODELIST.Z23" and "nodelist.zip" qualify; "nodelist.123" does not.
  return EqualNoCase(ext, "zip") ||
         (ext.size() == 3 && (ext[0] == 'Z' || ext[0] == 'z') && Digits(ext.substr(1), 2));
}

struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};

struct Member {
  std::string name;
  std::string bytes;
};

bool ReadMember(archive* a, Member* member, std::string_view archive_name, std::string* why) {
  // Reads the current member in 64 KiB pieces until archive_read_data returns 0 at its end.
  char buffer[1 << 16];
  for (;;) {
    const la_ssize_t n = archive_read_data(a, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      *why = std::string(archive_name) + ": cannot unpack " + member->name + ": " +
             archive_error_string(a);
      return false;
    }
    member->bytes.append(buffer, static_cast<size_t>(n));
    // Checked after each append, so the limit is passed by at most one buffer before the member is
    // refused.
    if (member->bytes.size() > kMaxMemberSize) {
      *why = std::string(archive_name) + ": " + member->name + " unpacks to more than " +
             std::to_string(kMaxMemberSize >> 20) + " MB";
      return false;
    }
  }
}

}  // namespace

std::string NlSourceText::Label() const {
  // With no '/' in the path, npos + 1 wraps to 0 and the whole path is kept. An archive gives a
  // label like "nodelist.z23 (nodelist.123)".
  const std::string file = path.substr(path.find_last_of('/') + 1);
  return from_archive ? file + " (" + name + ")" : name;
}

bool IsListFileName(std::string_view name, std::string_view base) {
  const size_t dot = name.find('.');
  if (dot == std::string_view::npos || !EqualNoCase(name.substr(0, dot), base)) return false;
  std::string_view ext = name.substr(dot + 1);
  // Strips ".zip" from a seven-character extension, so "123.zip" is judged as "123".
  if (ext.size() == 7 && EqualNoCase(ext.substr(3), ".zip")) ext = ext.substr(0, 3);
  if (Digits(ext, 3)) return true;
  return ext.size() == 3 && (ext[0] == 'Z' || ext[0] == 'z') && Digits(ext.substr(1), 2);
}

bool ExtractListFromZip(std::string_view bytes, std::string_view archive_name, NlSourceText* out,
                        std::string* why) {
  // ArchiveCloser frees the reader on every return path.
  std::unique_ptr<archive, ArchiveCloser> a(archive_read_new());
  if (!a) {
    *why = "no memory to read an archive";
    return false;
  }
  archive_read_support_format_zip(a.get());
  if (archive_read_open_memory(a.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
    *why = std::string(archive_name) + ": not a readable ZIP archive: " +
           archive_error_string(a.get());
    return false;
  }
  std::vector<Member> members;
  for (;;) {
    archive_entry* entry = nullptr;
    const int r = archive_read_next_header(a.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    // An entry that comes with ARCHIVE_WARN is still read.
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
      *why = std::string(archive_name) + ": damaged ZIP archive: " + archive_error_string(a.get());
      return false;
    }
    // Directories and other non-regular entries are skipped without being read.
    if (archive_entry_filetype(entry) != AE_IFREG) continue;
    Member member;
    const char* name = archive_entry_pathname(entry);
    member.name = name ? name : "";
    // Drops any directory part, separated by '/' or '\'; with neither separator, npos + 1 is 0.
    member.name = member.name.substr(member.name.find_last_of("/\\") + 1);
    if (!ReadMember(a.get(), &member, archive_name, why)) return false;
    members.push_back(std::move(member));
  }
  if (members.empty()) {
    *why = std::string(archive_name) + ": the archive holds no file";
    return false;
  }
  // A single member is taken whatever its name. With several, the first whose stem matches the
  // archive's stem, ignoring case, is taken, else the first. For example, nodelist.z23 holding
  // readme.txt and NODELIST.123 yields NODELIST.123.
  const Member* chosen = &members.front();
  const std::string_view stem = StemOf(archive_name.substr(archive_name.find_last_of('/') + 1));
  for (const Member& m : members) {
    if (members.size() > 1 && EqualNoCase(StemOf(m.name), stem)) {
      chosen = &m;
      break;
    }
  }
  out->name = chosen->name;
  out->text = chosen->bytes;
  out->from_archive = true;
  return true;
}

bool ReadListSource(FileOps& files, const std::string& path, NlSourceText* out, std::string* why) {
  *out = NlSourceText{};
  out->path = path;
  std::string bytes;
  if (!files.ReadAll(path, &bytes, why)) {
    *why = "cannot read " + *why;
    return false;
  }
  const std::string name = BaseNameOf(path);
  // The content decides: a file with the ZIP signature is unpacked whatever its name, and a file
  // named like an archive without the signature is refused.
  if (IsZip(bytes)) return ExtractListFromZip(bytes, name, out, why);
  if (NamedLikeArchive(name)) {
    *why = path + ": not a ZIP archive (lists packed another way must be unpacked first)";
    return false;
  }
  out->name = name;
  out->text = std::move(bytes);
  return true;
}

bool FindNewestList(FileOps& files, const std::string& directory, std::string_view base,
                    std::string* path, std::string* why) {
  std::vector<std::string> names;
  if (!files.List(directory, &names, why)) {
    *why = "cannot list " + *why;
    return false;
  }
  // Latest date first, then the text over the archive, then the later file.
  struct Rank {
    int32_t date = 0;
    int is_text = 0;
    int64_t mtime = 0;
    bool operator<(const Rank& o) const {
      if (date != o.date) return date < o.date;
      if (is_text != o.is_text) return is_text < o.is_text;
      return mtime < o.mtime;
    }
  };
  bool found = false;
  Rank best;
  for (const std::string& name : names) {
    if (!IsListFileName(name, base)) continue;
    const std::string candidate = JoinPath(directory, name);
    FileKind kind;
    Rank rank;
    // A failed Stat or read of any candidate ends the whole search with false, rather than
    // skipping that file.
    if (!files.Stat(candidate, &kind, &rank.mtime, why)) return false;
    if (kind != FileKind::kFile) continue;
    NlSourceText source;
    if (!ReadListSource(files, candidate, &source, why)) return false;
    rank.date = ListDate(FirstLine(source.text));
    // When nodelist.123 and nodelist.z23 carry the same date, the text file wins, since is_text is
    // 1 only for a file that was not an archive.
    rank.is_text = source.from_archive ? 0 : 1;
    if (!found || best < rank) {
      found = true;
      best = rank;
      *path = candidate;
    }
  }
  // *why is set only when no file matched; a successful search leaves it untouched.
  if (!found) {
    *why = "no " + std::string(base) + ".nnn, " + std::string(base) + ".Znn or " +
           std::string(base) + ".nnn.zip in " + directory;
  }
  return found;
}

}  // namespace ktal
