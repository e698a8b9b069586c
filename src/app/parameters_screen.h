// The Parameters screen: the run's addresses, names, paths and settings.
#pragma once
#include <string>

#include "core/session.h"
#include "core/settings.h"

namespace ktal {

// Shows the Parameters screen until a key other than C is pressed (C toggles
// colour rendering and redraws). Returns 0.
int ParametersScreen(Session& session);

// The Net-Addr line of the Parameters screen: every address in use, zone and
// net written only when they change ("1:234/56 57.5 235/3 ").
std::string AddressLine(const AddressTable& addresses);

}  // namespace ktal
