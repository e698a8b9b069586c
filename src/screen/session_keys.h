// Help and macros with the run's paths (the help directory and the
// program's own directory), for every screen.
#pragma once
#include "core/session.h"

namespace ktal {

int SessionHelp(Session& session, const char* label, const char* topic, int top, int left,
                int bottom, int right);
int SessionMacroPlay(Session& session, char label);

}  // namespace ktal
