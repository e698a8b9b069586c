// Context help from the help file kTal.HLP in the help directory. A caller
// names a topic and a screen window; ShowHelp finds the topic and shows it
// page by page inside the window, with paging back and forth, a Top key,
// links to other topics and help on the help keys.
//
// The help file is text, lines of at most 132 characters (longer lines are
// cut there):
//   \Name\         starts topic Name (found by the first 15 characters of a
//                  line, without regard to case; the first match wins)
//   \\             ends the topic (so does the end of the file)
//   ;...           a comment
//   FF (0Ch)...    ends the page
//   \Other\        another topic's header: ends the page, the text goes on
//   a line starting with 0Eh-1Fh takes no row of the window unless it shows
//   text (a conditional line whose key matched)
// Within a line:
//   01h x   colour: F 31/0, H h 15/0, I 24/3, L l 11/0, f 27/0, i 8/3
//   02h     show the previous page again
//   0Bh k   menu: wait for one of the keys k, remember it, clear the window
//   10h     page break: clear the window, go on at its first row
//   11h     leave help
//   13h t   jump to topic t (pages of the link stack up, so Previous returns)
//   14h t l set the Top key's target topic t (empty: this topic's start) and
//           its label l (empty: "TopPage")
//   18h k   the rest of the line shows only when k is the remembered menu key
// In menu keys and conditional keys, | is Enter, [ Escape, _ space, ^ Up,
// . Down, { PgUp and } PgDn.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "platform/dos_path.h"

namespace ktal {

constexpr size_t kHelpLineMax = 132;  // characters kept of a help file line
constexpr size_t kHelpPageStack = 64; // pages remembered for Previous
constexpr const char* kHelpFileName = "kTal.HLP";

// The lines of a help file (each cut to kHelpLineMax characters).
std::vector<std::string> SplitHelpLines(std::string_view text);

// The index of the first line after the header of `topic`, or -1 when the
// topic is not in the file.
long FindHelpTopic(const std::vector<std::string>& lines, std::string_view topic);

// Shows help topic `topic` in the window (top, left)-(bottom, right), all
// 1-based and inclusive; `label` is shown in the page prompt. `help_path` is
// the help directory in DOS form, ending in a backslash. Returns 1 when the
// help file cannot be opened or the topic is missing (the caller's screen is
// untouched apart from the status line), else 0 (the window was overwritten
// and the caller redraws).
//
// The page prompt is on the status line; when that line falls inside the
// window, pages end on the row above it so that no text is hidden by it.
int ShowHelp(Console& con, const DosDrives& drives, std::string_view help_path,
             const char* label, const char* topic, int top, int left, int bottom, int right);

// The same over help file lines already in memory (tests and fuzzing).
int ShowHelpLines(Console& con, const std::vector<std::string>& lines, const char* label,
                  const char* topic, int top, int left, int bottom, int right);

}  // namespace ktal
