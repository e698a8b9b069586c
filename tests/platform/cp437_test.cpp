/*
 * Checks the code page 437 conversions: every byte survives a trip through a Unicode code point
 * and through UTF-8 text, and characters with no byte come out as -1 or the given replacement.
 * TerminalStreamEncoder must convert text bytes but pass escape sequences through unchanged, and
 * it must keep its place in a sequence across calls.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

namespace ktal {
namespace {

TEST(Cp437, EveryByteRoundTrips) {
  for (int b = 0; b < 256; ++b) {
    char32_t c = cp437::ToUnicode(static_cast<uint8_t>(b));
    EXPECT_EQ(cp437::FromUnicode(c), b) << "byte " << b;
  }
}

TEST(Cp437, EveryByteRoundTripsThroughUtf8Text) {
  std::string all;
  // Byte 0 is left out of the string; every other byte value appears once, in order.
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(cp437::FromUtf8(cp437::ToUtf8(all)), all);
}

TEST(Cp437, KnownGlyphs) {
  struct Case {
    uint8_t byte;
    const char* utf8;
  } cases[] = {
      {'A', "A"},       {0xB3, "│"}, {0xC4, "─"}, {0xDA, "┌"}, {0xD9, "┘"}, {0xF8, "°"},
      {0x10, "►"},      {0x1B, "←"}, {0x7F, "⌂"}, {0x82, "é"}, {0xE1, "ß"}, {0xFE, "■"},
      {0xC9, "╔"},      {0xDB, "█"}, {0x01, "☺"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cp437::ToUtf8(std::string(1, static_cast<char>(c.byte))), c.utf8)
        << "byte " << int(c.byte);
  }
}

TEST(Cp437, CharactersOutsideTheCodePageAreMissing) {
  EXPECT_EQ(cp437::FromUnicode(U'€'), -1);
  EXPECT_EQ(cp437::FromUtf8("a€b", '?'), "a?b");
  // A character cut off at the end is one missing character.
  EXPECT_EQ(cp437::FromUtf8("x\xE2\x94", '?'), "x?");
}

struct EncodeCase {
  const char* name;
  std::string in;
  std::string out;
};

TEST(TerminalStreamEncoder, ConvertsTextAndPassesSequences) {
  const EncodeCase cases[] = {
      {"plain ascii", "Hello", "Hello"},
      {"box drawing", "\xDA\xC4\xBF", "┌─┐"},
      {"controls pass", "a\r\n\b\a\t", "a\r\n\b\a\t"},
      {"other controls show", "\x10\x11\x0C", "►◄♀"},
      {"nul dropped", std::string("a\0b", 3), "ab"},
      {"colour sequence", "\x1B[0;33;44;1mX", "\x1B[0;33;44;1mX"},
      {"cursor and clear", "\x1B[2J\x1B[1;1H\x1B[K", "\x1B[2J\x1B[1;1H\x1B[K"},
      {"mouse on", "\x1B[?1000h", "\x1B[?1000h"},
      {"two-byte escape", "\x1B" "7A", "\x1B" "7A"},
      {"high byte ends a sequence", "\x1B[\xB3", "\x1B[│"},
  };
  for (const auto& c : cases) {
    TerminalStreamEncoder enc;
    std::string out;
    enc.Encode(c.in, out);
    EXPECT_EQ(out, c.out) << c.name;
  }
}

TEST(TerminalStreamEncoder, KeepsItsPlaceAcrossCalls) {
  TerminalStreamEncoder enc;
  std::string out;
  // The sequence is split between its parameters, so "7m" on the next call must still pass
  // unchanged, and only the byte after 'm' is converted.
  enc.Encode("\x1B[0;3", out);
  enc.Encode("7m\xB3", out);
  EXPECT_EQ(out, "\x1B[0;37m│");
}

}  // namespace
}  // namespace ktal
