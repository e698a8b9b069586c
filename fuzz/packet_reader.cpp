// Fuzzes the packet reader and the viewer's text layout with packets from
// the hold area, which come from other systems: every input must end in a
// clean end of packet, never a crash, and every row must fit the screen.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "outbound/packet_reader.h"
#include "outbound/packet_viewer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  ktal::PacketReader reader(body);
  ktal::PackedMessage m;
  int messages = 0;
  while (reader.Next(&m)) {
    if (++messages > static_cast<int>(size)) std::abort();  // every message uses bytes
    if (m.date.size() > 19 || m.to.size() > 35 || m.from.size() > 35 || m.subject.size() > 71)
      std::abort();
    if (ktal::MessageHeaderLine(m).size() < 75 || ktal::MessageHeaderLine(m).size() > 77) std::abort();
    for (const std::string& row : ktal::WrapMessageText(m.text)) {
      if (row.size() > ktal::TextLayout::kWidth) std::abort();
      for (char c : row) {
        if (static_cast<unsigned char>(c) < 0x20) std::abort();
      }
    }
  }
  return 0;
}
