/*
 * Converts packet headers and packed messages to and from the byte layout described in
 * packet_format.h. EncodePacketHeader and DecodePacketHeader handle the twelve 16-bit words in the
 * same order, at bytes 0 to 23. They then handle the product code, serial, password, zones and
 * fill at their fixed offsets. EncodePackedMessage writes the 14-byte fixed part, then the date,
 * to, from and subject fields cut by AppendField, then the message text.
 */
#include "outbound/packet_format.h"

#include <algorithm>

#include "base/bytes.h"

namespace ktal {
namespace {

constexpr int kPasswordOffset = 26;
constexpr int kFillOffset = 38;

// A text field as written: cut at a zero byte and at size - 1 characters,
// then the terminator.
void AppendField(std::string& out, std::string_view text, size_t size) {
  // Cutting at the first zero byte comes first, so "ab\0cd" with a size of 20 writes "ab" and one
  // terminator; with no zero, find gives npos and the whole text stays.
  text = text.substr(0, text.find('\0'));
  // Keeping size - 1 characters leaves room for the terminator: a 40-character name in a 36-byte
  // field keeps 35 characters, and the zero makes it 36 bytes.
  out.append(text.substr(0, size - 1));
  out.push_back('\0');
}

}  // namespace

PacketHeaderBytes EncodePacketHeader(const PacketHeader& h) {
  PacketHeaderBytes b{};
  const int16_t words[] = {h.orig_node, h.dest_node, h.year,        h.month,   h.day,
                           h.hour,      h.minute,    h.second,      h.baud,    h.packet_type,
                           h.orig_net,  h.dest_net};
  // Word i lands at bytes 2i and 2i + 1, so dest_net (i = 11) ends at byte 23, right before the
  // product code at 24.
  for (size_t i = 0; i < std::size(words); ++i) PutU16(&b[2 * i], static_cast<uint16_t>(words[i]));
  b[24] = h.product_code;
  b[25] = h.serial;
  // The 8-byte password array fills bytes 26 to 33, ending where the originating zone starts at
  // 34.
  std::copy(h.password.begin(), h.password.end(), b.begin() + kPasswordOffset);
  PutU16(&b[34], static_cast<uint16_t>(h.orig_zone));
  PutU16(&b[36], static_cast<uint16_t>(h.dest_zone));
  // The 20 fill bytes take bytes 38 to 57, the end of the 58-byte header.
  std::copy(h.fill.begin(), h.fill.end(), b.begin() + kFillOffset);
  return b;
}

PacketHeader DecodePacketHeader(const PacketHeaderBytes& b) {
  PacketHeader h;
  int16_t* words[] = {&h.orig_node, &h.dest_node, &h.year,   &h.month,  &h.day,
                      &h.hour,      &h.minute,    &h.second, &h.baud,   &h.packet_type,
                      &h.orig_net,  &h.dest_net};
  for (size_t i = 0; i < std::size(words); ++i) *words[i] = GetI16(&b[2 * i]);
  h.product_code = b[24];
  h.serial = b[25];
  std::copy_n(b.begin() + kPasswordOffset, h.password.size(), h.password.begin());
  h.orig_zone = GetI16(&b[34]);
  h.dest_zone = GetI16(&b[36]);
  std::copy_n(b.begin() + kFillOffset, h.fill.size(), h.fill.begin());
  return h;
}

std::string EncodePackedMessage(const PackedMessage& m) {
  uint8_t fixed[kPackedFixedSize];
  const int words[] = {m.type,     m.orig_node, m.dest_node, m.orig_net,
                       m.dest_net, m.attribute, m.cost};
  // Seven words of two bytes each fill exactly the 14 bytes of kPackedFixedSize.
  for (size_t i = 0; i < std::size(words); ++i) PutU16(&fixed[2 * i], static_cast<uint16_t>(words[i]));
  std::string out(reinterpret_cast<const char*>(fixed), sizeof fixed);
  AppendField(out, m.date, kPackedDateSize);
  AppendField(out, m.to, kPackedNameSize);
  AppendField(out, m.from, kPackedNameSize);
  AppendField(out, m.subject, kPackedSubjectSize);
  // A size of the text length plus one never shortens the text; only a zero byte inside it ends it
  // early.
  AppendField(out, m.text, m.text.size() + 1);
  return out;
}

}  // namespace ktal
