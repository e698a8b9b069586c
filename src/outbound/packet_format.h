// Mail packets of the hold area: the FTS-0001 type-2 packet as the mailer and
// the tosser exchange it. A packet is a 58-byte header, then packed messages
// one after another, then a 16-bit zero.
//
// Packet header (all numbers little-endian, encoded byte by byte):
//   OFFSET SIZE DESCRIPTION
//        0    2 originating node
//        2    2 destination node
//        4    2 year (four digits)
//        6    2 month, 0 to 11
//        8    2 day, 1 to 31
//       10    2 hour
//       12    2 minute
//       14    2 second
//       16    2 baud
//       18    2 packet type: 2
//       20    2 originating net
//       22    2 destination net
//       24    1 product code
//       25    1 serial number
//       26    8 password, zero-filled
//       34    2 originating zone (0 when not given)
//       36    2 destination zone
//       38   20 fill (the type 2+ extension lives here; kept as given)
//
// Packed message:
//   OFFSET SIZE DESCRIPTION
//        0    2 message type: 2 (0 is the packet's terminating zero word)
//        2    2 originating node
//        4    2 destination node
//        6    2 originating net
//        8    2 destination net
//       10    2 attribute
//       12    2 cost
//       14  <20 date and time text, zero-terminated (at most 19 characters)
//      ...  <36 to-user name, zero-terminated (at most 35)
//      ...  <36 from-user name, zero-terminated (at most 35)
//      ...  <72 subject, zero-terminated (at most 71)
//      ...  any message text, zero-terminated
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ktal {

inline constexpr int kPacketHeaderLength = 58;
inline constexpr int kPackedFixedSize = 14;
inline constexpr int kPacketTerminatorSize = 2;
// Text field sizes, terminator included.
inline constexpr int kPackedDateSize = 20;
inline constexpr int kPackedNameSize = 36;
inline constexpr int kPackedSubjectSize = 72;

struct PacketHeader {
  int16_t orig_node = 0;
  int16_t dest_node = 0;
  int16_t year = 0;
  int16_t month = 0;  // 0 to 11
  int16_t day = 0;
  int16_t hour = 0;
  int16_t minute = 0;
  int16_t second = 0;
  int16_t baud = 0;
  int16_t packet_type = 2;
  int16_t orig_net = 0;
  int16_t dest_net = 0;
  uint8_t product_code = 0;
  uint8_t serial = 0;
  std::array<uint8_t, 8> password{};
  int16_t orig_zone = 0;
  int16_t dest_zone = 0;
  std::array<uint8_t, 20> fill{};
};

using PacketHeaderBytes = std::array<uint8_t, kPacketHeaderLength>;
PacketHeaderBytes EncodePacketHeader(const PacketHeader& header);
PacketHeader DecodePacketHeader(const PacketHeaderBytes& bytes);

// One packed message. Texts are held as their bytes (code page 437 or
// whatever the writer used), without the terminating zero.
struct PackedMessage {
  int16_t type = 2;
  int16_t orig_node = 0;
  int16_t dest_node = 0;
  int16_t orig_net = 0;
  int16_t dest_net = 0;
  uint16_t attribute = 0;
  uint16_t cost = 0;
  std::string date;     // "01 Jan 26  12:34:56"
  std::string to;
  std::string from;
  std::string subject;
  std::string text;
};

// The bytes of a packed message; texts longer than their field are cut to
// the field size minus one, and a zero byte inside a text ends it.
std::string EncodePackedMessage(const PackedMessage& message);

}  // namespace ktal
