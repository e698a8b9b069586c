// Terminal key sequences to DOS key events: one row per sequence.
#include "platform/key_decoder.h"

#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ktal {
namespace {

std::vector<int> DecodeAll(const std::string& bytes, bool expired = true, uint8_t erase = 0x7F,
                           bool lf_enter = false) {
  KeyDecoder d(erase, lf_enter);
  d.Push(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  d.Decode(expired);
  std::vector<int> keys;
  for (int k; (k = d.NextKey()) >= 0;) keys.push_back(k);
  return keys;
}

std::string Show(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    char buf[8];
    snprintf(buf, sizeof buf, c >= 0x20 && c < 0x7F ? "%c" : "\\x%02X", c);
    out += buf;
  }
  return out;
}

struct KeyCase {
  std::string bytes;
  std::vector<int> keys;
};

TEST(KeyDecoder, Table) {
  const KeyCase cases[] = {
      // Ordinary characters and control characters pass as they are.
      {"a", {'a'}},
      {"Q1 ", {'Q', '1', ' '}},
      {"\x01\x03\x04\x05\x13\x18\x1A", {1, 3, 4, 5, 19, 24, 26}},  // Ctrl-A,C,D,E,S,X,Z
      {"\x0B", {11}},                                              // Ctrl-K
      {"\x09", {9}},
      {"\x0D", {13}},
      {"\x08", {8}},
      {"\x7F", {8}},  // the erase character is Backspace
      {"\x1B", {27}},  // a lone Escape, once the wait is over
      // Cursor keys in their CSI and SS3 forms.
      {"\x1B[A", {0, 72}},
      {"\x1BOA", {0, 72}},
      {"\x1B[B", {0, 80}},
      {"\x1BOB", {0, 80}},
      {"\x1B[C", {0, 77}},
      {"\x1B[D", {0, 75}},
      // Home and End in their several forms.
      {"\x1B[H", {0, 71}},
      {"\x1BOH", {0, 71}},
      {"\x1B[1~", {0, 71}},
      {"\x1B[7~", {0, 71}},
      {"\x1B[F", {0, 79}},
      {"\x1BOF", {0, 79}},
      {"\x1B[4~", {0, 79}},
      {"\x1B[8~", {0, 79}},
      // CSI n ~ keys.
      {"\x1B[2~", {0, 82}},
      {"\x1B[3~", {0, 83}},
      {"\x1B[5~", {0, 73}},
      {"\x1B[6~", {0, 81}},
      // Ctrl with the cursor keys.
      {"\x1B[1;5D", {0, 115}},
      {"\x1B[1;5C", {0, 116}},
      {"\x1B[1;5F", {0, 117}},
      {"\x1B[1;5H", {0, 119}},
      {"\x1B[5;5~", {0, 132}},
      {"\x1B[6;5~", {0, 118}},
      {"\x1B[1;2A", {0, 72}},  // Shift does not change a cursor key
      // Shift-Tab.
      {"\x1B[Z", {0, 15}},
      // F1-F10 in the SS3, CSI n ~ and linux console forms.
      {"\x1BOP", {0, 59}},
      {"\x1BOQ", {0, 60}},
      {"\x1BOR", {0, 61}},
      {"\x1BOS", {0, 62}},
      {"\x1B[11~", {0, 59}},
      {"\x1B[15~", {0, 63}},
      {"\x1B[17~", {0, 64}},
      {"\x1B[18~", {0, 65}},
      {"\x1B[19~", {0, 66}},
      {"\x1B[20~", {0, 67}},
      {"\x1B[21~", {0, 68}},
      {"\x1B[[A", {0, 59}},
      {"\x1B[[E", {0, 63}},
      {"\x1B[23~", {0, 133}},
      {"\x1B[24~", {0, 134}},
      {"\x1B[1;2P", {0, 84}},  // Shift-F1
      {"\x1B[1;5P", {0, 94}},  // Ctrl-F1
      // Alt (Meta) gives Escape and then the key, as on a PC keyboard.
      {"\x1Bx", {27, 'x'}},
      {"\x1B\x1B[A", {27, 0, 72}},
      // Keypad in application mode.
      {"\x1BOM", {13}},
      // UTF-8 text becomes code page 437.
      {"\xC3\xA9", {0x82}},
      {"\xE2\x94\x82", {0xB3}},
      {"\xE2\x82\xAC", {}},  // the euro sign: no such character
      // Ctrl-Space and NUL are no keys.
      {std::string("\0", 1), {}},
      // Several keys in one read.
      {"ab\x1B[Ac", {'a', 'b', 0, 72, 'c'}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeAll(c.bytes), c.keys) << Show(c.bytes);
  }
}

TEST(KeyDecoder, EraseCharacterFromTheTerminal) {
  // A terminal whose erase character is Ctrl-H: 08h is Backspace, and DEL
  // still reads as 127 (the input layer makes it Backspace too).
  EXPECT_EQ(DecodeAll("\x08", true, 0x08), std::vector<int>{8});
  EXPECT_EQ(DecodeAll("\x7F", true, 0x08), std::vector<int>{127});
}

TEST(KeyDecoder, LineFeedIsEnterOnPlainStreams) {
  EXPECT_EQ(DecodeAll("y\n", true, 0x7F, true), (std::vector<int>{'y', 13}));
  EXPECT_EQ(DecodeAll("y\n", true, 0x7F, false), (std::vector<int>{'y', 10}));
}

TEST(KeyDecoder, LoneEscapeWaitsUntilExpired) {
  KeyDecoder d;
  const uint8_t esc = 0x1B;
  d.Push(&esc, 1);
  EXPECT_TRUE(d.Decode(false));  // could still be the start of a sequence
  EXPECT_EQ(d.NextKey(), -1);
  EXPECT_FALSE(d.Decode(true));
  EXPECT_EQ(d.NextKey(), 27);
  EXPECT_EQ(d.NextKey(), -1);
}

TEST(KeyDecoder, SequenceSplitAcrossReads) {
  KeyDecoder d;
  const std::string a = "\x1B[", b = "1;5D";
  d.Push(reinterpret_cast<const uint8_t*>(a.data()), a.size());
  EXPECT_TRUE(d.Decode(false));
  EXPECT_EQ(d.NextKey(), -1);
  d.Push(reinterpret_cast<const uint8_t*>(b.data()), b.size());
  EXPECT_FALSE(d.Decode(false));
  EXPECT_EQ(d.NextKey(), 0);
  EXPECT_EQ(d.NextKey(), 115);
}

struct MouseCase {
  std::string bytes;
  int buttons, row, col;
};

TEST(KeyDecoder, MouseReports) {
  const MouseCase cases[] = {
      {"\x1B[<0;10;5M", 1, 5, 10},                // SGR left press
      {"\x1B[<2;1;1M", 2, 1, 1},                  // SGR right press
      {"\x1B[<0;10;5M\x1B[<0;10;5m", 0, 5, 10},   // press and release
      {"\x1B[<0;10;5M\x1B[<2;12;6M", 3, 6, 12},   // both held
      {"\x1B[<0;3;4M\x1B[<32;7;8M", 1, 8, 7},     // drag moves the pointer
      {"\x1B[M !!", 1, 1, 1},                     // X10 left press
      {"\x1B[M !!\x1B[M#!!", 0, 1, 1},            // X10 release: all up
      {"\x1B[M \x9B!", 1, 1, 123},                 // X10 at column 123 (9Bh)
  };
  for (const auto& c : cases) {
    KeyDecoder d;
    d.Push(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
    d.Decode(false);
    EXPECT_EQ(d.NextKey(), -1) << Show(c.bytes) << ": a mouse report is no key";
    EXPECT_EQ(d.mouse().buttons, c.buttons) << Show(c.bytes);
    EXPECT_EQ(d.mouse().row, c.row) << Show(c.bytes);
    EXPECT_EQ(d.mouse().col, c.col) << Show(c.bytes);
  }
}

TEST(KeyDecoder, ControlSequencesThatAreNoKeysAreDropped) {
  // Sequences with an intermediate byte or a private first byte: libtermkey
  // reads outside its tables for them ("ESC [ ) Z" crashed it).
  const KeyCase cases[] = {
      {"\x1B[)Z", {}},
      {"\x9B)Z", {}},
      {"\x1B[1;2 A", {}},
      {"\x1B[?A", {}},
      {"\x1B[>Zx", {'x'}},
      {"\x1B[=H\x1B[A", {0, 72}},
      {"\x1B[?1;2R", {}},  // a cursor position report
      {"\x1B[>c", {}},
      {"a\x1B[ ~b", {'a', 'b'}},
      {"\x1B\x1B[)Z", {27}},
      // A 9Bh inside a UTF-8 character starts nothing.
      {"\xE2\x95\x9B", {cp437::FromUnicode(0x255B)}},  // the box corner of 0BEh
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeAll(c.bytes), c.keys) << Show(c.bytes);
  }
  // Split across reads, the same.
  KeyDecoder d;
  for (const std::string part : {"\x1B", "[", ")", "Z", "q"}) {
    d.Push(reinterpret_cast<const uint8_t*>(part.data()), part.size());
    d.Decode(false);
  }
  EXPECT_EQ(d.NextKey(), 'q');
  EXPECT_EQ(d.NextKey(), -1);
  // An endless sequence is dropped, and keys after its end come through.
  std::string endless = "\x1B[" + std::string(10000, '1') + "Az";
  EXPECT_EQ(DecodeAll(endless), std::vector<int>{'z'});
}

TEST(KeyDecoder, GarbageNeverStopsDecoding) {
  std::string junk;
  for (int i = 0; i < 5000; ++i) junk += static_cast<char>((i * 7919) & 0xFF);
  KeyDecoder d;
  d.Push(reinterpret_cast<const uint8_t*>(junk.data()), junk.size());
  d.Decode(true);
  while (d.NextKey() >= 0) {
  }
  const std::string up = "\x1B[A";
  d.Push(reinterpret_cast<const uint8_t*>(up.data()), up.size());
  d.Decode(true);
  EXPECT_EQ(d.NextKey(), 0);
  EXPECT_EQ(d.NextKey(), 72);
}

// NUL bytes, 8-bit CSI and broken sequences, pushed a byte at a time: every
// extended key's 0 is followed at once by its scan code (an input a fuzz run
// once flagged).
TEST(KeyDecoder, NulBytesAndBrokenSequencesGiveWholeKeys) {
  const std::string bytes(
      "\x00\x3b\x31\x1b\x00\x00\x3b\x31\x1b\x5b\x30\x45\x1b\x5b\x30\x00\x25\x62\x00\x9b\x3c\x3b"
      "\x35\x4d\x62\x00\x9b\x3c\x45\xe5\x5b\x31\x9b\x30\x30\x3b\x35\x4d\x1b\x5b\x30\x9b\x3c\x31"
      "\x45\xe5\xb0\x00\x00\x00\x16\x3b\x35\x4d",
      54);
  KeyDecoder d;
  std::vector<int> keys;
  auto take = [&] {
    for (int k; (k = d.NextKey()) >= 0;) keys.push_back(k);
  };
  for (char c : bytes) {
    d.Push(reinterpret_cast<const uint8_t*>(&c), 1);
    d.Decode(false);
    take();
  }
  EXPECT_FALSE(d.Decode(true));
  take();
  ASSERT_FALSE(keys.empty());
  for (size_t i = 0; i < keys.size(); ++i) {
    ASSERT_TRUE(keys[i] >= 0 && keys[i] <= 255) << i;
    if (keys[i] != 0) continue;
    ASSERT_LT(i + 1, keys.size()) << "a 0 without its scan code at the end";
    EXPECT_GT(keys[i + 1], 0) << i;
    ++i;
  }
}

// An ESC followed by a sequence that is dropped must not join the '[' after
// it into a sequence libtermkey cannot take ("ESC [ + C" crashed it).
TEST(KeyDecoder, AnEscapeBeforeADroppedSequenceStaysAKeyOfItsOwn) {
  const std::string bytes("\x1b\x1b[+C[+C", 8);
  for (size_t piece : {1u, 7u, 8u}) {
    KeyDecoder d;
    std::vector<int> keys;
    for (size_t at = 0; at < bytes.size(); at += piece) {
      const std::string part = bytes.substr(at, piece);
      d.Push(reinterpret_cast<const uint8_t*>(part.data()), part.size());
      d.Decode(false);
      for (int k; (k = d.NextKey()) >= 0;) keys.push_back(k);
    }
    d.Decode(true);
    for (int k; (k = d.NextKey()) >= 0;) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<int>{0x1B, '[', '+', 'C'})) << piece;
  }
}

// "CSI ; M" is no mouse report kTal asks for; passed on, libtermkey waited
// for three raw bytes after it and read past its buffer when forced.
TEST(KeyDecoder, AMouseSequenceWithParametersButNoSgrMarkIsDropped) {
  const std::string bytes("\x1b[;M[\x1b[\x1b[+Az", 13);
  KeyDecoder d;
  std::vector<int> keys;
  for (size_t at = 0; at < bytes.size(); at += 5) {
    const std::string part = bytes.substr(at, 5);
    d.Push(reinterpret_cast<const uint8_t*>(part.data()), part.size());
    d.Decode(false);
    for (int k; (k = d.NextKey()) >= 0;) keys.push_back(k);
  }
  EXPECT_FALSE(d.Decode(true));
  for (int k; (k = d.NextKey()) >= 0;) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<int>{'[', '+', 'A', 'z'}));
  EXPECT_EQ(d.mouse().buttons, 0);
}

}  // namespace
}  // namespace ktal
