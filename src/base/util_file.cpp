/*
 * Reads text lines and zero-terminated strings from C streams, reads and rewrites whole files
 * named by DOS paths, and tests whether a file or directory exists. ReadWholeFile turns the DOS
 * path into a Linux one through the drive table. WriteWholeFile builds a work file and renames it
 * over the target. The existence tests use a DOS directory search rather than opening anything.
 */
#include "base/util_file.h"

#include <cerrno>
#include <string>

#include "platform/dos_file.h"

namespace ktal {

int ReadLine(char* buffer, int size, std::FILE* file) {
  int stored = 0;
  bool any = false;  // any character read, even one dropped
  for (;;) {
    int c = std::fgetc(file);
    if (c == EOF) break;
    any = true;
    // The line feed or Ctrl-Z is consumed but not stored. The next call reads on past a Ctrl-Z.
    if (c == '\n' || c == 0x1A) break;
    if (c == '\r') continue;
    // Characters beyond size - 1 are still read, so the next call starts at the next line.
    if (stored < size - 1) buffer[stored++] = static_cast<char>(c);
  }
  if (size > 0) buffer[stored] = 0;
  // A blank line gives 0 and end of file gives -1; a last line "ab" with no line feed gives 2,
  // then -1.
  return any ? stored : -1;
}

int ReadZString(char* buffer, int size, std::FILE* file) {
  int stored = 0;
  // Stays 1 unless the zero byte is seen; that byte is consumed and not stored.
  int result = 1;
  for (;;) {
    int c = std::fgetc(file);
    if (c == EOF) break;
    if (c == 0) {
      result = 0;
      break;
    }
    if (stored < size - 1) buffer[stored++] = static_cast<char>(c);
  }
  if (size > 0) buffer[stored] = 0;
  return result;
}

bool ReadWholeFile(const DosDrives& drives, std::string_view dos_path, std::string* text) {
  text->clear();
  auto linux_path = drives.ToLinux(dos_path);
  if (!linux_path) return false;
  if (ReadFileBytes(*linux_path, text)) return true;
  // A failed read may leave part of the file in *text, so it is emptied again.
  text->clear();
  return false;
}

bool WriteWholeFile(const DosDrives& drives, std::string_view dos_path, std::string_view bytes) {
  const std::string work = std::string(dos_path) + ".$$$";
  auto file = DosWriteFile(drives, work, WriteFile::kReplace);
  if (file == nullptr) return false;
  // && stops at the first failing step, so Close runs only after Write and Sync succeeded.
  const bool written = file->Write(bytes) && file->Sync() && file->Close();
  if (written && DosReplace(drives, work, dos_path)) return true;
  const int error = errno;  // why the write failed, not what the clean-up found
  // The work file is removed whether the writing or the rename failed.
  DosRemove(drives, work);
  errno = error;
  return false;
}

bool FileExists(const DosDrives& drives, std::string_view dos_path) {
  // An empty path or one with wildcards is refused, so a pattern cannot report some other file as
  // existing.
  if (dos_path.empty() || dos_path.find_first_of("?*") != std::string_view::npos) return false;
  DosFind find;
  return find.First(drives, dos_path, 0);
}

namespace {
bool IsBareDrive(std::string_view path) {
  return path.size() == 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}
}  // namespace

bool DirExists(const DosDrives& drives, std::string_view dos_path) {
  // A bare drive such as "C:" counts as a directory without a search.
  if (IsBareDrive(dos_path)) return true;
  std::string path(dos_path);
  // One trailing backslash is dropped, so "C:\DATA\" is looked up as "C:\DATA".
  if (!path.empty() && path.back() == '\\') path.pop_back();
  // The root of a drive ("C:\" or "\") is a directory whenever the drive is.
  if (IsBareDrive(path) || (path.empty() && !dos_path.empty())) return true;
  if (path.empty() || path.find_first_of("?*") != std::string::npos) return false;
  DosFind find;
  // Hidden and system directories are searched too; the search can also return files, so each
  // entry is checked for the directory attribute.
  if (!find.First(drives, path, kAttrDirectory | kAttrHidden | kAttrSystem)) return false;
  do {
    if (find.Entry().attributes & kAttrDirectory) return true;
  } while (find.Next());
  return false;
}

}  // namespace ktal
