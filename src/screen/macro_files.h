// Macro files on the status line: loading MACRO.x to play it (asking for
// its label when none is given) and saving a recording, with the messages
// the operator sees when a file cannot be read or written.
#pragma once
#include <string_view>

#include "console/console.h"
#include "console/macro.h"
#include "platform/dos_path.h"

namespace ktal {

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

// At the end of a run: saves a recording that is still open (also one that
// stopped because the buffer filled), without waiting for a key. Returns
// what MacroSave returns, or 0 when nothing was being recorded.
int MacroSaveAtExit(Console& con, const DosDrives& drives, std::string_view ktal_root);

}  // namespace ktal
