/*
 * Loads and saves macro key files for the console's macro state and reports failures on the status
 * line. MacroPlay saves any open recording, replaces con.macro with a fresh state, and then fills
 * it with the parsed file. MacroSave writes con.macro.recorded. MacroSaveAtExit saves only while
 * in record mode and then clears both recording fields.
 */
#include "screen/macro_files.h"

#include <cctype>
#include <string>

#include "base/util_file.h"
#include "screen/bar_menu.h"

namespace ktal {

int MacroPlay(Console& con, const DosDrives& drives, std::string_view ktal_root, char label) {
  // The keys recorded so far are written under their own label before the reset on the next line
  // discards them.
  if (con.macro.mode == MacroState::kRecord || con.macro.recording)
    MacroSave(con, drives, ktal_root, con.macro.label);
  con.macro = MacroState{};
  if (label == 0) {
    StatusPrompt(con, 0, "", "ID of Macro to execute (A-Z,0-9): ");
    int k = KeyWait(con, "");
    StatusClear(con);
    // Keys above 127 are refused as well, so the label is a plain ASCII letter or digit.
    if (!std::isalnum(k) || k > 127) return 0;
    label = static_cast<char>(k);
  }
  std::string path = MacroPath(ktal_root, label);
  std::string text;
  if (!ReadWholeFile(drives, path, &text)) {
    StatusPrompt(con, 1, "", "Can't load macro [%s]", path.c_str());
    return 1;
  }
  con.macro.play = ParseMacroText(text);
  con.macro.play_pos = 0;
  con.macro.label = label;
  con.macro.mode = MacroState::kPlay;
  // A file that parses to no keys leaves nothing to play, so the mode falls back to kNone instead
  // of staying at kPlay.
  con.macro.playing = !con.macro.play.empty();
  if (!con.macro.playing) con.macro.mode = MacroState::kNone;
  return 0;
}

int MacroSave(Console& con, const DosDrives& drives, std::string_view ktal_root, char label,
              bool wait_on_error) {
  std::string path = MacroPath(ktal_root, label);
  if (!WriteWholeFile(drives, path, FormatMacroText(con.macro.recorded))) {
    StatusPrompt(con, wait_on_error ? 1 : 0, "", "Can't save macro [%s]", path.c_str());
    return 1;
  }
  return 0;
}

int MacroSaveAtExit(Console& con, const DosDrives& drives, std::string_view ktal_root) {
  // Only kRecord counts here; the recording flag alone, which MacroPlay also checks, does not
  // cause a save.
  if (con.macro.mode != MacroState::kRecord) return 0;
  int result = MacroSave(con, drives, ktal_root, con.macro.label, false);
  con.macro.mode = MacroState::kNone;
  con.macro.recording = false;
  return result;
}

}  // namespace ktal
