// Fuzzes the decoder of what a terminal sends: any bytes, pushed in pieces
// whose sizes come from the input and decoded with and without the wait run
// out, must give DOS key bytes only (an ordinary character, or 0 and a scan
// code), a mouse state inside its bits, and no sequence left pending once
// the wait has run out.
// Input: one byte of settings (erase character, line feed as Enter, piece
// size, where the wait runs out), then the bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/key_decoder.h"

namespace {

void TakeKeys(ktal::KeyDecoder& decoder) {
  for (int k = decoder.NextKey(); k >= 0; k = decoder.NextKey()) {
    if (k > 255) __builtin_trap();
    if (k == 0) {  // an extended key: its scan code follows at once
      int scan = decoder.NextKey();
      if (scan <= 0 || scan > 255) __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t settings = data[0];
  const uint8_t erase = (settings & 1) ? 0x08 : 0x7F;
  const bool line_feed_is_enter = settings & 2;
  const size_t piece = 1 + ((settings >> 2) & 7);
  const bool expire_each_piece = settings & 0x20;
  ktal::KeyDecoder decoder(erase, line_feed_is_enter);
  for (size_t pos = 1; pos < size; pos += piece) {
    const size_t n = std::min(piece, size - pos);
    decoder.Push(data + pos, n);
    decoder.Decode(expire_each_piece);
    TakeKeys(decoder);
  }
  if (decoder.Decode(true)) __builtin_trap();  // nothing stays pending once the wait is over
  TakeKeys(decoder);
  const ktal::MouseState& mouse = decoder.mouse();
  if (mouse.buttons & ~7) __builtin_trap();
  return 0;
}
