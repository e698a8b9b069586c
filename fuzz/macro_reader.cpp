// Fuzzes the MACRO.x reader: any bytes as a macro file give at most the
// buffer's worth of keys; played through the console they are all delivered
// and playback ends; and the keys read back from the text written for them
// are the same keys.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/macro.h"
#include "platform/terminal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<uint8_t> bytes = ktal::ParseMacroText(text);
  if (bytes.size() > ktal::kMacroBufferSize) __builtin_trap();

  // Play it: every key byte comes out, pauses are waited on the fake clock.
  ktal::NullTerminal term;
  ktal::FakeClock clock;
  ktal::Console con(term, clock);
  con.macro.play = bytes;
  con.macro.playing = !bytes.empty();
  con.macro.mode = ktal::MacroState::kPlay;
  std::vector<int> keys;
  for (size_t guard = 0; guard <= bytes.size() && ktal::KeyReady(con); ++guard) {
    int k = ktal::KeyPoll(con);
    if (k < 0) break;
    keys.push_back(k);
  }
  if (con.macro.playing) __builtin_trap();

  // The keys a recording would hold read back the same from their text.
  std::vector<int> recordable;
  for (int k : keys)
    if (k != '{' && k != ktal::kMacroPause) recordable.push_back(k);
  std::vector<uint8_t> back = ktal::ParseMacroText(ktal::FormatMacroText(recordable));
  if (back.size() != recordable.size()) __builtin_trap();
  for (size_t i = 0; i < back.size(); ++i)
    if (back[i] != recordable[i]) __builtin_trap();
  return 0;
}
