/*
 * Asks on the status line for a node address until the operator confirms a record or gives up.
 * Each pass prompts, parses the text with the defaults of `own`, looks it up and reads its record.
 * Any failed step shows its message and starts the pass again.
 */
#include "screen/ask_addr.h"

#include <string>
#include <string_view>

#include "base/ascii.h"
#include "screen/bar_menu.h"

namespace ktal {

namespace {

// The longest address the operator can type ("32767:32767/32767" does not
// fit; the usual forms do).
constexpr int kAddressInputSize = 15;

}  // namespace

int NlAskAddr(Console& con, NodelistDb& db, const char* title, const NetAddress& own,
              NetAddress* address, NodeImage* image) {
  for (;;) {
    StatusPrompt(con, 0, "", "[%s]  Address [z:][dist/][node]: ", title);
    char typed[kAddressInputSize] = {};
    const int length = LineInput(con, typed, kAddressInputSize, 0, '_');
    StatusClear(con);
    // A negative length from LineInput counts as an empty line, so the operator gives up with 1.
    // *address then keeps whatever an earlier pass parsed into it.
    const std::string_view text = length < 0 ? std::string_view() : TrimBlanks(typed);
    if (text.empty()) return 1;

    *address = ParseAddr(text, own);
    int32_t offset = 0;
    const int found = db.NlFindAddr(*address, false, &offset);
    if (found < 0) {  // a damaged or unreadable index, not a node that is missing
      StatusPrompt(con, 1, "", "%s: %s", title, db.engine().LastFaultText().c_str());
      continue;
    }
    // Only a result of 2 means found; every other non-negative result is reported as not found.
    if (found != 2) {
      StatusPrompt(con, 1, "", "%s: Can't find addr %d:%d/%d", title, address->zone,
                   address->net, address->node);
      continue;
    }
    if (db.NlRead(image, offset) != 1) {
      StatusPrompt(con, 1, "", "%s: Can't read rec for %d:%d/%d", title, address->zone,
                   address->net, address->node);
      continue;
    }
    if (StatusPrompt(con, 1, "YN\r", "%s: \"%-.50s\"? [n/Y]: ", title, image->system) == 'N') {
      continue;
    }
    return 0;
  }
}

}  // namespace ktal
