// The file pick of the Menu Manager ("MenuMgr:FilePick"): the operator
// types a directory and file pattern (wildcards allowed), the matching files
// are shown in four columns (at most 60), and one is chosen with the cursor
// keys and Enter.
#pragma once
#include <string>

#include "console/console.h"
#include "platform/dos_path.h"

namespace ktal::menumgr {

constexpr int kMaxShownFiles = 60;

// The directory and pattern the pick starts from; each answer becomes the
// new default.
struct FilePickDefaults {
  std::string dir;                // DOS form, ending in a backslash (or empty)
  std::string pattern = "*.mnu";
};

// Runs the pick; true with *path set (directory + name) when a file was
// chosen, false when the operator left (Escape, an empty answer).
bool PickMenuFile(Console& con, const DosDrives& drives, FilePickDefaults& defaults,
                  std::string* path);

// Where the highlight goes from name `current` of `count` names shown in
// four columns when `key` (Right, Left, Up, Down, PgUp, PgDn, Home, End) is
// pressed; `current` for any other key.
int MoveInFileGrid(int current, int count, int key);

}  // namespace ktal::menumgr
