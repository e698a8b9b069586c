#include "outbound/poll.h"

#include <cstdio>

#include "screen/ask_addr.h"
#include "screen/bar_menu.h"
#include "base/util_file.h"
#include "base/util_text.h"
#include "outbound/hold_area_view.h"
#include "platform/dos_file.h"

namespace ktal {
namespace {

int FlavourOfLetter(char letter) {
  switch (letter) {
    case 'C': return kFlavourCrash;
    case 'H': return kFlavourHold;
    case 'D': return kFlavourDirect;
    default: return kFlavourNorm;
  }
}

// The item of the table that already makes the mailer call: a bundle or an
// attach list of that base name and flavour. 0 when there is none.
int SameAsPoll(const HoldArea& hold, const std::string& base_name, int flavour) {
  for (int ref = 1; ref <= hold.count(); ++ref) {
    const MailItem& item = hold.Item(ref);
    if (item.kind != kKindBundle && item.kind != kKindFileAttach) continue;
    if (item.flavour == flavour && EqualNoCase(item.name, base_name)) return ref;
  }
  return 0;
}

}  // namespace

std::string PollBundleBytes(const NetAddress& host, int net, int node, const CalendarTime& local) {
  PacketHeader h;
  h.orig_node = host.node;
  h.dest_node = static_cast<int16_t>(node);
  h.year = static_cast<int16_t>(local.year);
  h.month = static_cast<int16_t>(local.month - 1);
  h.day = static_cast<int16_t>(local.day);
  h.hour = static_cast<int16_t>(local.hour);
  h.minute = static_cast<int16_t>(local.minute);
  h.second = static_cast<int16_t>(local.second);
  h.baud = 0;
  h.packet_type = 2;
  h.orig_net = host.net;
  h.dest_net = static_cast<int16_t>(net);
  h.product_code = kPollProductCode;
  h.serial = 0;
  PacketHeaderBytes head = EncodePacketHeader(h);
  std::string bytes(head.begin(), head.end());
  bytes.append(kPacketTerminatorSize, '\0');
  return bytes;
}

std::string PollBundleName(int net, int node, char letter) {
  std::string ext = FlavourOf(FlavourOfLetter(letter)).bundle_ext;
  return NodeBaseName(net, node) + "." + ext;
}

int MakePoll(Session& session, const HoldArea& hold, bool silent, int zone, int net, int node,
             char letter) {
  Console& con = session.con;
  const Settings& settings = session.settings;
  const std::string name = PollBundleName(net, node, letter);
  // The table holds the current zone only; a node of another zone with the
  // same net and node numbers is another node.
  if (zone == hold.zone()) {
    int flavour = FlavourOfLetter(letter);
    if (int ref = SameAsPoll(hold, NodeBaseName(net, node), flavour); ref != 0) {
      if (!silent) {
        StatusPrompt(con, 1, "", "Item %d (%s) same as POLL. No action.", ref,
                     hold.Item(ref).kind == kKindBundle ? "BUNDLE" : "LIST");
      }
      return kPollSameItem;
    }
  }
  const std::string path = ZoneDirectory(settings.paths, zone) + name;
  if (FileExists(settings.drives, path)) {
    StatusPrompt(con, 1, "", "Poll: \"%s\" Already exists. Skipping!", path.c_str());
    return kPollExists;
  }
  auto file = DosWriteFile(settings.drives, path, WriteFile::kCreateNew);
  if (!file) {
    StatusPrompt(con, 1, "", "Poll: Can't CREATE %-.30s. Giving Up.", name.c_str());
    return kPollNotCreated;
  }
  const NetAddress& host = settings.paths.addresses[0];
  const std::string bytes =
      PollBundleBytes(host, net, node, LocalTime(NowSeconds(session.clock, settings.zone), settings.zone));
  bool written = file->Write(bytes);
  written = file->Close() && written;
  if (!written) {
    // Gone before the message waits for a key: a carrier lost at that
    // prompt must not leave an empty bundle that makes the mailer call.
    DosRemove(settings.drives, path);
    StatusPrompt(con, 1, "", "Poll: Err writing \"%s\". Skipping.", name.c_str());
    return kPollNotWritten;
  }
  return kPollMade;
}

int PollCommand(Session& session, HoldArea& hold, NodelistDb& db) {
  Console& con = session.con;
  NetAddress address;
  NodeImage image;
  if (NlAskAddr(con, db, "POLL", hold.AkaAddress(), &address, &image) != 0) return 1;
  int type = StatusPrompt(con, 1, "CHD\r\x1b", "POLL Type?  D)irect  C)rash  H)old: ");
  if (type != 'C' && type != 'H' && type != 'D') return 1;
  MakePoll(session, hold, false, address.zone, address.net, address.node, static_cast<char>(type));
  ConGoto(con, con.status_row, 5);  // the scan's progress mark shows left of it
  if (ScanShown(con, hold) != kScanOk) {
    StatusPrompt(con, 1, "", "Hold Area Scan Err After POLL");
    return -1;
  }
  StatusClear(con);
  return 0;
}

}  // namespace ktal
