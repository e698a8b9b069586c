// The hold area on the screen: the scan with its progress mark and its
// messages on the status line, for the Outbound Manager and its sub-screens.
#pragma once
#include "outbound/hold_area.h"

namespace ktal {

struct Console;

// Scans the hold area, redrawing the progress mark left of the cursor: four
// backspaces and "`oo'" at the start and on every eighth item, "(OO)"
// otherwise. Its message, if any, waits on the status line. Returns the
// scan's result.
int ScanShown(Console& con, HoldArea& hold);
// Shows the message of an outcome (if it has one) on the status line, waiting
// for a key; returns the outcome's code.
int ShowOutcome(Console& con, const HoldOutcome& outcome);

}  // namespace ktal
