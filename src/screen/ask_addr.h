// The status-line dialogue that asks the operator for a listed node.
#pragma once
#include "console/console.h"
#include "nodelist/nodelist_db.h"

namespace ktal {

// Asks on the status line for a node address, as the Outbound Manager's poll
// does: "[title]  Address [z:][dist/][node]: ", parsed with the defaults of
// `own` and looked up; repeats with a message until the operator confirms a
// found system or gives up. 0 with the address and its record in *address and
// *image, or 1 when the operator gave up (an empty line or Escape).
int NlAskAddr(Console& con, NodelistDb& db, const char* title, const NetAddress& own,
              NetAddress* address, NodeImage* image);

}  // namespace ktal
