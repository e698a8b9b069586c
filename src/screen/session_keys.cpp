/*
 * Binds help and macro playback to the session's console, drive table and startup paths, so
 * screens pass only a label, topic or window.
 */
#include "screen/session_keys.h"

#include "console/macro.h"
#include "screen/macro_files.h"
#include "screen/help.h"

namespace ktal {

int SessionHelp(Session& s, const char* label, const char* topic, int top, int left, int bottom,
                int right) {
  return ShowHelp(s.con, s.settings.drives, s.settings.startup.help_path, label, topic, top, left,
                  bottom, right);
}

int SessionMacroPlay(Session& s, char label) {
  return MacroPlay(s.con, s.settings.drives, s.settings.startup.ktal_root, label);
}

}  // namespace ktal
