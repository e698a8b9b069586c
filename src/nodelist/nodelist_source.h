// Where lists and diffs come from: text files, the ZIP archives in which they
// are distributed (NODELIST.Z62, NODEDIFF.Z03, NODELIST.122.zip), and
// directories that hold a week's worth of them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_ops.h"

namespace ktal {

// A list or diff as read: where it came from, its own name (the archive
// member's name for an archive, else the file's name) and its bytes.
struct NlSourceText {
  std::string path;
  std::string name;
  std::string text;
  bool from_archive = false;
  // "NODELIST.Z99 (NODELIST.299)" for a member of an archive, else the name.
  std::string Label() const;
};

// Reads a list or diff file. A ZIP archive (told by its contents, whatever its
// name) gives its one member, or when it holds several the first whose name
// starts like the archive's ("NODELIST" in NODELIST.Z99); a file named like
// an archive (.Znn, .zip) that is not a ZIP archive is refused, as is an
// archive that cannot be read whole (a cut download, a damaged member).
bool ReadListSource(FileOps& files, const std::string& path, NlSourceText* out, std::string* why);

// The text of the one member of a ZIP archive held in memory (see above for
// the choice among several); `archive_name` names it in messages.
bool ExtractListFromZip(std::string_view bytes, std::string_view archive_name, NlSourceText* out,
                        std::string* why);

// The newest list in `directory` among the files named BASE.nnn, BASE.Znn
// and BASE.nnn.zip (letters in any case; BASE is NODELIST for the usual
// lists): the one whose first line gives the latest date, a text before an
// archive of the same list, and by the time of the file where the first line
// gives no date. false with *why when none is there or one cannot be read.
bool FindNewestList(FileOps& files, const std::string& directory, std::string_view base,
                    std::string* path, std::string* why);

// True for BASE.nnn, BASE.Znn and BASE.nnn.zip, ignoring case.
bool IsListFileName(std::string_view name, std::string_view base);

}  // namespace ktal
