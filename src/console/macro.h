// Keystroke macros: short text files of keys that the program replays as if
// they were typed. A whole session can be recorded (option -]a) and played
// back (-[a), and a manager can run any stored macro on request. The files
// live in the program's own directory as MACRO.x, x a letter or digit.
//
// MACRO.x text (any number of lines):
//   any character but space and '{'   that character
//   a space                           ignored; {  } is a space key
//   {n}                               a pause of n tenths of a second (n > 255 -> 255)
//   {Rem}                             the rest of the line is a comment
//   {Stop}                            the file ends here
//   {Up} {Down} {Left} {Right}        5 24 19 4
//   {LWord} {RWord}                   1 6
//   {PgUp} {PgDn} {Home} {End}        18 3 23 26
//   {ESC} {CR} {TAB} {BS}             27 13 9 8
//   {DelHom} {DelEnd} {INS} {DEL}     20 25 22 7
//   {Ctl-x}                           x - 64 for x from '@' to '_' (letters upper-cased)
// Names are compared without regard to case; a '{' that starts none of them
// is a key of its own. Line ends may be CR LF; a Ctrl-Z ends the file, as
// DOS text files do.
//
// Playback buffer: key bytes, and the pause marker FDh followed by the pause
// length. A file fills at most kMacroBufferSize bytes (the size of the
// recording buffer, so every recorded session can be played back whole);
// what does not fit is not stored.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "platform/dos_path.h"

namespace ktal {

constexpr size_t kMacroBufferSize = 1024;  // bytes played; keys recorded
constexpr uint8_t kMacroPause = 0xFD;       // pause marker in the play buffer

// The play buffer for the text of a macro file (at most `limit` bytes).
std::vector<uint8_t> ParseMacroText(std::string_view text, size_t limit = kMacroBufferSize);

// The text of a macro file for recorded keys: a key above 32 as itself, the
// named keys as {Name}, other control keys as {Ctl-x}; a line break after
// every 32 characters or so, after a typed '{' (so that it cannot be read
// together with the keys after it as a pause or a name) and at the end.
std::string FormatMacroText(const std::vector<int>& keys);

// "<dir>MACRO.<label>", the DOS path of a macro file.
std::string MacroPath(std::string_view ktal_root, char label);

// Starts recording the session's keys under `label` (option -]a).
void MacroRecordStart(Console& con, char label);

}  // namespace ktal
