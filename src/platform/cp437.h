// Code page 437, the character set of the IBM PC text screen, and the
// conversion of the console's byte stream for a UTF-8 terminal.
//
// One table gives the Unicode look-alike of every byte (the control bytes
// included, as the PC shows them when they are stored as characters); the
// reverse map is built from that same table, so the two directions cannot
// disagree.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ktal::cp437 {

// The character byte `b` shows on a PC screen. Byte 0 shows nothing (U+0000).
char32_t ToUnicode(uint8_t b);

// The byte that shows `c`, or -1 when code page 437 has no such character.
int FromUnicode(char32_t c);

// Appends the UTF-8 encoding of `c`.
void AppendUtf8(std::string& out, char32_t c);

// Every byte of `text` as the UTF-8 form of the character it shows.
std::string ToUtf8(std::string_view text);

// UTF-8 text back to code page 437; characters it lacks become `missing`.
std::string FromUtf8(std::string_view utf8, char missing = '?');

// Decodes one UTF-8 character at the start of `in` (of `len` bytes > 0).
// Returns the bytes used (1..4), or 0 when `in` holds only the first part of
// a character. A malformed byte is returned as itself (U+0080..U+00FF look-alike
// decoding is not attempted) with 1 byte used.
size_t DecodeUtf8(const uint8_t* in, size_t len, char32_t* c);

}  // namespace ktal::cp437

namespace ktal {

// Turns the console's byte stream (code page 437 text, control characters and
// ANSI escape sequences) into what a UTF-8 terminal must receive:
// - escape sequences pass unchanged (ESC, then for CSI every parameter and
//   intermediate byte up to and including the final letter);
// - BEL, BS, TAB, LF and CR pass as the controls they are;
// - every other byte, 0x01-0x1F and 0x7F-0xFF included, becomes the UTF-8 form
//   of the character code page 437 shows for it; NUL is dropped.
// The encoder keeps its place inside a sequence across calls.
class TerminalStreamEncoder {
 public:
  void Encode(const uint8_t* bytes, size_t count, std::string& out);
  void Encode(std::string_view bytes, std::string& out) {
    Encode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out);
  }

 private:
  enum class State { kText, kEscape, kCsi };
  State state_ = State::kText;
};

}  // namespace ktal
