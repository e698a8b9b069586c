// The Outbound Manager: the main menu's O)utbound Manager. It shows the mail
// item table of the hold area (outbound/hold_area.h) a page at a time and
// offers single-key commands that change the flavour of bundles and lists,
// readdress them, erase files and list entries, clean up leftovers, turn a
// bundle back into an inbound packet, list files, switch zones, run a shell
// command, and hand over to the packet viewer, the transfer manifest and
// POLL. Every command that changes the hold area scans it again; a scan
// that fails ends the manager.
//
// Screen: row 1 the title bar, row 2 zone, aka and directory, row 3 the
// column heading, rows 4-19 the items, row 20 the counts and the misc-files
// filter, rows 21-23 the command menu, row 24 prompts and messages.
#pragma once
#include <string>
#include <string_view>

#include "core/session.h"
#include "outbound/hold_area.h"

namespace ktal {

// The manager's entry (ManagerEntry of the main menu). Q and Escape return
// to the main menu (direct entry cleared); the backslash sets direct entry to
// 'O' so the main menu ends the program. Returns 0: the screen was changed.
int OutboundManager(Session& session);
// The same on a given hold area (its zone and aka are reset at the start).
int RunOutboundManager(Session& session, HoldArea& hold);

// One row of the item table as the screen shows it (80 columns at most):
// "%3d" Ref, the 13-column address (`same_address_as_above` shows a ditto
// mark instead), the 10-column type and flavour, the 20-column date, time
// and size, and at most 30 characters of the item's text.
std::string ItemRowText(int ref, const MailItem& item, bool same_address_as_above);

// The answer of the ReAddress prompt read against the item's zone, net and
// node: "5" a node, "/7" a node, "300/5" net and node, "2:5" zone and net,
// "2:300/5" all three; parts not given keep their old values.
struct ZoneNetNode {
  int zone, net, node;
};
ZoneNetNode ParseReaddress(const std::string& answer, ZoneNetNode old);

// Whether every number typed in a ReAddress answer fits an address part
// (0 to 32767): ParseReaddress clamps larger ones, which must not move mail.
bool ReaddressNumbersFit(std::string_view answer);

}  // namespace ktal
