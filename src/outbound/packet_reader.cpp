/*
 * Walks the packed messages of a packet body with a cursor, pos_, over a borrowed view. Next first
 * looks for the terminating zero word, then reads the fixed part and the five zero-terminated
 * texts into a local message, and copies it out only when every read succeeded. Every way of
 * ending goes through Stop, which parks the cursor at the end so later calls return false.
 * PacketMessagesEnd runs a reader to the end to learn where the terminator stands.
 */
#include "outbound/packet_reader.h"

#include <string>

#include "base/bytes.h"

namespace ktal {

bool PacketReader::Stop(bool damaged) {
  ended_ = true;
  damaged_ = damaged;
  pos_ = data_.size();
  return false;
}

bool PacketReader::ReadText(std::string* out, size_t size) {
  size_t zero = data_.find('\0', pos_);
  // With no zero before the end, the field runs off the data, and Next reports the packet as
  // damaged.
  if (zero == std::string_view::npos) return false;
  std::string_view text = data_.substr(pos_, zero - pos_);
  out->assign(text.substr(0, size - 1));
  pos_ = zero + 1;
  return true;
}

bool PacketReader::Next(PackedMessage* m) {
  if (ended_) return false;
  // With fewer than 2 bytes left, no terminator can stand here, and the fixed-part check below
  // ends the packet as damaged.
  if (data_.size() - pos_ >= 2) {
    const auto* p = reinterpret_cast<const uint8_t*>(data_.data() + pos_);
    // The terminating zero word stands where the next message type would.
    if (GetI16(p) == 0) {
      terminator_ = pos_;
      return Stop(false);
    }
  }
  if (data_.size() - pos_ < kPackedFixedSize) return Stop(true);

  const auto* p = reinterpret_cast<const uint8_t*>(data_.data() + pos_);
  PackedMessage read;
  read.type = GetI16(p);
  read.orig_node = GetI16(p + 2);
  read.dest_node = GetI16(p + 4);
  read.orig_net = GetI16(p + 6);
  read.dest_net = GetI16(p + 8);
  read.attribute = static_cast<uint16_t>(GetI16(p + 10));
  read.cost = static_cast<uint16_t>(GetI16(p + 12));
  pos_ += kPackedFixedSize;

  if (!ReadText(&read.date, kPackedDateSize) || !ReadText(&read.to, kPackedNameSize) ||
      !ReadText(&read.from, kPackedNameSize) ||
      !ReadText(&read.subject, kPackedSubjectSize) ||
      !ReadText(&read.text, data_.size() - pos_ + 1)) {
    return Stop(true);
  }
  *m = std::move(read);
  return true;
}

long PacketMessagesEnd(std::string_view body) {
  PacketReader reader(body);
  PackedMessage message;
  while (reader.Next(&message)) {
  }
  // The terminator's offset is the length of the messages: a body that starts with its zero word
  // gives 0.
  return reader.damaged() ? -1 : static_cast<long>(reader.terminator());
}

}  // namespace ktal
