/*
 * Shows a hold-area scan's progress mark and an outcome's status-line message on the console.
 */
#include "outbound/hold_area_view.h"

#include "screen/bar_menu.h"
#include "console/console.h"

namespace ktal {

int ShowOutcome(Console& con, const HoldOutcome& outcome) {
  if (!outcome.message.empty()) StatusPrompt(con, 1, "", "%s", outcome.message.c_str());
  return outcome.code;
}

int ScanShown(Console& con, HoldArea& hold) {
  return ShowOutcome(con, hold.Scan([&con](int count) {
    // Four backspaces step back over the previous four-character mark, so each call redraws it in
    // place.
    ConPuts(con, "\b\b\b\b");
    ConPuts(con, count % 8 == 0 ? "`oo'" : "(OO)");
  }));
}

}  // namespace ktal
