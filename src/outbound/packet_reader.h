// Reading the packed messages of a packet (layout in outbound/packet_format.h)
// for the packet viewer. The packet header is not interpreted: reading starts
// at the first message, byte 58 of the file.
//
// A packet ends at its terminating zero word (a message type of 0), or when
// it is damaged: fewer than 14 bytes left for a message's fixed part, or the
// end of the data inside a text field or the message text. A message is
// handed out only when it was read whole, so the messages before the damage
// are all there is.
#pragma once
#include <cstddef>
#include <string_view>

#include "outbound/packet_format.h"

namespace ktal {

class PacketReader {
 public:
  // `body` is the packet from byte 58 on; it must outlive the reader.
  explicit PacketReader(std::string_view body) : data_(body) {}

  // Reads the next message whole into *message: true, or false at the end
  // of the packet (the reader stays at the end).
  bool Next(PackedMessage* message);
  // After Next returned false: true when the packet did not end with its
  // terminating zero word.
  bool damaged() const { return damaged_; }
  // After Next returned false on an undamaged packet: where its terminating
  // zero word stands in the body (what follows it is padding).
  size_t terminator() const { return terminator_; }

 private:
  // A zero-terminated text: at most size - 1 characters kept, the rest up to
  // the zero skipped. False when the data ends first.
  bool ReadText(std::string* out, size_t size);
  bool Stop(bool damaged);

  std::string_view data_;
  size_t pos_ = 0;
  bool ended_ = false;
  bool damaged_ = false;
  size_t terminator_ = 0;
};

// The length of the messages of a packet body (the packet from byte 58 on)
// up to its terminating zero word: the place where messages are appended.
// -1 when the body cannot be walked to its terminator (it is damaged).
long PacketMessagesEnd(std::string_view body);

}  // namespace ktal
