// POLL bundles: an empty mail bundle that makes the mailer call a node. It
// is a packet of exactly 60 bytes, the 58-byte header (layout in
// outbound/packet_format.h) and the terminating zero word, with these header
// values:
//   originating node and net  host address slot 0
//   destination node and net  the node polled
//   date and time             local time when the bundle is made (month 0-11)
//   baud 0, packet type 2, product code 18, serial number 0
//   password, zones and fill  all zero
// Its name is "%04X%04X" of net and node with the bundle extension of the
// flavour: OUT (normal), CUT (crash), HUT (hold) or DUT (direct).
#pragma once
#include <string>

#include "base/util_time.h"
#include "core/session.h"
#include "nodelist/net_address.h"
#include "nodelist/nodelist_db.h"
#include "outbound/hold_area.h"
#include "outbound/packet_format.h"

namespace ktal {

inline constexpr int kPollBundleSize = kPacketHeaderLength + kPacketTerminatorSize;
inline constexpr uint8_t kPollProductCode = 18;

// The bytes of a POLL bundle from `host` (address slot 0) to net/node.
std::string PollBundleBytes(const NetAddress& host, int net, int node, const CalendarTime& local);

// The name of a POLL bundle for net/node with flavour letter N, C, H or D.
std::string PollBundleName(int net, int node, char letter);

// What MakePoll did.
enum PollResult {
  kPollMade = 0,
  kPollSameItem = 1,    // the table holds a bundle or list of that name and flavour
  kPollExists = 2,      // "Poll: \"%s\" Already exists. Skipping!"
  kPollNotCreated = 3,  // "Poll: Can't CREATE %-.30s. Giving Up."
  kPollNotWritten = 4,  // "Poll: Err writing \"%s\". Skipping." (the file is removed)
};

// Makes a POLL bundle for zone:net/node with flavour letter N, C, H or D in
// the zone directory of `zone`. When the zone is the hold area's current
// zone and its table holds a bundle or attach list of the same base name
// and flavour, nothing is made ("Item %d (%s) same as POLL. No action." unless
// `silent`). The other failures show their message in every case.
int MakePoll(Session& session, const HoldArea& hold, bool silent, int zone, int net, int node,
             char letter);

// The Outbound Manager's P)oll command: asks for the node (the poll address
// prompt, defaults from the current aka) and the flavour ("POLL Type?
// D)irect  C)rash  H)old: "), makes the bundle and scans the hold area again.
// Returns 1 when the operator gave up (nothing changed), 0 after the rescan,
// -1 when the rescan failed ("Hold Area Scan Err After POLL" shown; the
// Outbound Manager ends).
int PollCommand(Session& session, HoldArea& hold, NodelistDb& db);

}  // namespace ktal
