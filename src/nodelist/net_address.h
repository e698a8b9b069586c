// Network addresses of FidoNet-style networks: zone:net/node.point.
//
// Each part is a signed 16-bit number; 0 means the part is absent. The
// nodelist database keys its address index on these four numbers, and the
// Outbound Manager and the start-up settings use the same type for the host's
// own addresses (akas).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace ktal {

struct NetAddress {
  int16_t zone = 0;
  int16_t net = 0;
  int16_t node = 0;
  int16_t point = 0;

  bool operator==(const NetAddress&) const = default;
};

// "zone:net/node.point", the point printed even when it is 0 ("2:201/5.0").
std::string FormatAddr4D(const NetAddress& address);
// "zone:net/node", without the point ("2:201/5").
std::string FormatAddr3D(const NetAddress& address);

// Reads an address typed by the operator in the form "[z:][dist/][node]" with
// an optional ".point". Parts left out are taken from `own` (the own address
// of the current aka), but only to fill leading gaps: a missing zone becomes
// the own zone, then a missing net the own net, then a missing node the own
// node. With own address 2:201/0:
//   "5" -> 2:201/5.0    "300/5" -> 2:300/5.0   "1:300" -> 1:300/0.0
//   "5.1" -> 2:201/5.1  "/7" -> 2:201/7.0      ".3" -> 2:201/0.3
//   "300/" -> 2:300/0.0 "abc" -> 2:201/0.0
// Numbers are decimal and stop at the first non-digit; a number above 32767
// is read as 32767 (no valid address has such a part). Never fails.
NetAddress ParseAddr(std::string_view text, const NetAddress& own);

}  // namespace ktal
