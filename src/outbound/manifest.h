// The multi-file manifest: the form behind the Outbound Manager's R)eqFil
// and S)ndFil commands. Up to 14 destination addresses and up to 14 files
// are entered (or the addresses loaded from a file), and E)xec writes one
// request list (REQ) or file-attach list (?LO) per address, with a POLL
// bundle for every new request list unless naked requests are on.
//
// Screen, over the Outbound Manager's item rows 4 to 19:
//   row 4   the priority at column 18 and "Multi-File REQUESTS Manifest"
//   row 5   the column captions
//   rows 6-19  entry i: its number (column 4), the address (column 8, 14
//           columns), and at column 27 either the file with its password at
//           column 68, or the system name of the address from the nodelist
// Prompts and messages on the status line (row 24).
//
// The priority (N, H, C, D) is the run's file-attach flavour
// (Settings::config.fileattach_flavour, FiAttPrio): the form starts with it
// and a change made with P)rio stays for the rest of the run.
#pragma once

#include "core/session.h"
#include "nodelist/nodelist_db.h"
#include "outbound/hold_area.h"
#include "outbound/manifest_orders.h"

namespace ktal {

// Runs the manifest form of `kind` on a cleared manifest until the operator
// quits or an order has been executed. After an execution the hold area is
// scanned again. Returns 1 when the operator left without executing, 0
// after an executed order and a good rescan, -1 when the rescan failed
// ("ReScan Err after File Order" shown; the Outbound Manager ends). In every
// case the caller redraws its item rows.
int Manifest(Session& session, HoldArea& hold, NodelistDb& db, ManifestKind kind);

// Writes the orders of a complete manifest (E)xec after its question): for
// every address the order file is appended to or created, one order line per
// file; a newly created request list gets a silent POLL bundle with the
// priority's flavour unless naked requests are on. Files that cannot be
// opened or created are skipped with "Can't OPEN \"%s\". Skipping." or
// "Can't CREATE \"%s\". Skipping.". Returns the number of order files written.
int WriteOrders(Session& session, const HoldArea& hold, const ManifestData& manifest,
                char priority);

}  // namespace ktal
