// The Log Surveyor's compile over arbitrary bytes, read in pieces whose
// sizes come from the input too, once copied into a buffer and once in
// place (as from a mapped file): both must give the same index. Every line
// is then read back for display.
#include <cstdint>
#include <cstring>
#include <string>

#include "logview/log_index.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t piece = 1 + data[0] % 64;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  size_t pos = 0;
  ktal::LogCompileHooks hooks;
  hooks.block_size = 4096;  // the pieces are at most 64 bytes
  hooks.read = [&](char* buffer, size_t want) -> long {
    size_t n = std::min({want, piece, text.size() - pos});
    std::memcpy(buffer, text.data() + pos, n);
    pos += n;
    return static_cast<long>(n);
  };
  ktal::LogIndex index;
  if (ktal::CompileLog(0, hooks, &index) != ktal::LogCompileResult::kOk) __builtin_trap();

  // In place, in pieces of another size; each piece its own allocation, so
  // that reading past one is caught.
  const size_t other = 1 + (data[0] / 64) * 37;
  std::string rest = text;
  std::string current;
  ktal::LogCompileHooks in_place;
  in_place.next_piece = [&](std::string_view* out) {
    current = rest.substr(0, other);
    rest.erase(0, current.size());
    *out = current;
    return true;
  };
  ktal::LogIndex same;
  if (ktal::CompileLog(0, in_place, &same) != ktal::LogCompileResult::kOk) __builtin_trap();
  if (same.size() != index.size()) __builtin_trap();

  int64_t last = -1;
  for (size_t i = 0; i < index.size(); ++i) {
    const ktal::LogEntry e = index.At(i);
    const ktal::LogEntry f = same.At(i);
    if (e.offset != f.offset || e.group != f.group || e.mark != f.mark) __builtin_trap();
    if (e.offset <= last || e.offset >= static_cast<int64_t>(text.size())) __builtin_trap();
    if (e.group != 'U' && e.group != 'N' && e.group != 'R') __builtin_trap();
    last = e.offset;
    (void)ktal::ShownPart(std::string_view(text).substr(static_cast<size_t>(e.offset)));
  }
  return 0;
}
