// A small full-screen editor for a block of fixed-width text lines held in
// memory, with WordStar control keys (so that a remote operator without
// cursor keys can use it), overtype only, a menu that types the host's
// embedded display commands as control bytes, and an exit choice of resume,
// save or abandon. The caller loads the lines before and writes them after.
#pragma once
#include <string>
#include <vector>

#include "console/console.h"

namespace ktal {

enum TextEditFlags {
  kTextEditFrame = 1,     // draw a frame with the title around the window
  kTextEditBlank = 2,     // start with every row blank
  kTextEditDrawRows = 4,  // draw the existing rows
  kTextEditRun = 8,       // run the interactive editor
};

// Edits `rows` (each at most width - 1 characters; padded with spaces while
// editing) in the window whose text row 0, column 0 is at screen row `top`,
// column `left` (1-based). Returns 1 when the operator abandoned the edit;
// 0 when the text is to be saved (trailing spaces removed from every row)
// or when kTextEditRun was not given.
int TextEdit(Console& con, std::vector<std::string>& rows, int width, int top, int left,
             const char* title, int flags);

}  // namespace ktal
