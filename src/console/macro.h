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

// Loads MACRO.label from the program's directory `ktal_root` (DOS form,
// ending in a backslash) and starts playing it. A recording in progress is
// saved first and ends. With label 0 the operator is asked for the label on
// the status line; a key that is not a letter or digit gives up. Returns 0
// when playing started or nothing was done, 1 when the file cannot be opened
// ("Can't load macro [%s]" is shown and a key awaited).
int MacroPlay(Console& con, const DosDrives& drives, std::string_view ktal_root, char label);

// Writes the recorded keys to MACRO.label. Returns 0, or 1 when the file
// cannot be created ("Can't save macro [%s]" shown, a key awaited unless
// `wait_on_error` is false).
int MacroSave(Console& con, const DosDrives& drives, std::string_view ktal_root, char label,
              bool wait_on_error = true);

// Starts recording the session's keys under `label` (option -]a).
void MacroRecordStart(Console& con, char label);

// At the end of a run: saves a recording that is still open (also one that
// stopped because the buffer filled), without waiting for a key. Returns
// what MacroSave returns, or 0 when nothing was being recorded.
int MacroSaveAtExit(Console& con, const DosDrives& drives, std::string_view ktal_root);

}  // namespace ktal
