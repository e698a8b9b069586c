/*
 * Converts between code page 437 bytes and Unicode, and turns the console's byte stream into UTF-8
 * for a terminal. One 256-entry glyph table answers byte to character by plain indexing, and a
 * copy of it sorted by character, built at compile time, answers character to byte by binary
 * search. ToUtf8 and FromUtf8 chain these lookups with AppendUtf8 and DecodeUtf8.
 * TerminalStreamEncoder runs a three-state machine whose state survives between calls, so an
 * escape sequence split across two Encode calls still passes through unchanged.
 */
#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace ktal::cp437 {
namespace {

// The character each byte shows on a PC screen.
constexpr std::array<char32_t, 256> kGlyphs = {
    // 0x00-0x1F: the glyphs of the control bytes
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  //
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  //
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  //
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  //
    // 0x20-0x7E: ASCII
    ' ', '!', '"', '#', '$', '%', '&', '\'', '(', ')', '*', '+', ',', '-', '.', '/',  //
    '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', ':', ';', '<', '=', '>', '?',   //
    '@', 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O',   //
    'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z', '[', '\\', ']', '^', '_',  //
    '`', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o',   //
    'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z', '{', '|', '}', '~',
    0x2302,  // 0x7F
    // 0x80-0xFF
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  //
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  //
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  //
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  //
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  //
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  //
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  //
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  //
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  //
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  //
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  //
};

using ReverseEntry = std::pair<char32_t, uint8_t>;

// The table above sorted by character, for the way back.
constexpr std::array<ReverseEntry, 256> BuildReverse() {
  std::array<ReverseEntry, 256> r{};
  // Each pair is (character, byte). Pairs compare by character first and then by byte, so after
  // sorting, every character's entries sit together with the lowest byte first.
  for (int b = 0; b < 256; ++b) r[b] = {kGlyphs[b], static_cast<uint8_t>(b)};
  std::sort(r.begin(), r.end());
  return r;
}
constexpr std::array<ReverseEntry, 256> kReverse = BuildReverse();

}  // namespace

char32_t ToUnicode(uint8_t b) { return kGlyphs[b]; }

int FromUnicode(char32_t c) {
  // Byte 0 is the smallest possible second member, so lower_bound lands on the first entry for `c`
  // if there is one, or otherwise on the next larger character; the next line tells these two
  // cases apart.
  auto it = std::lower_bound(kReverse.begin(), kReverse.end(), ReverseEntry{c, 0});
  if (it == kReverse.end() || it->first != c) return -1;
  return it->second;
}

void AppendUtf8(std::string& out, char32_t c) {
  // Standard UTF-8 bit packing, with 6 payload bits per continuation byte. For example, c = 0x100
  // takes the two-byte branch: 0xC0|(0x100>>6) gives 0xC4, then 0x80|(0x100&0x3F) gives 0x80.
  // Every value from 0x10000 up takes the four-byte branch.
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char b : text) {
    // Byte 0's glyph is U+0000, so skipping it keeps NUL out of the result instead of emitting a
    // zero byte.
    if (b != 0) AppendUtf8(out, kGlyphs[b]);
  }
  return out;
}

size_t DecodeUtf8(const uint8_t* in, size_t len, char32_t* c) {
  // The caller guarantees len > 0. Lead bytes 0xC0-0xDF start 2-byte forms, 0xE0-0xEF 3-byte forms
  // and 0xF0-0xF7 4-byte forms. Any other byte of 0x80 or above falls to the else branch and comes
  // back as itself.
  uint8_t lead = in[0];
  size_t need;
  char32_t value;
  if (lead < 0x80) {
    *c = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    need = 2, value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    need = 3, value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    need = 4, value = lead & 0x07;
  } else {
    *c = lead;
    return 1;
  }
  for (size_t i = 1; i < need; ++i) {
    // The sequence runs past the end of the input, so 0 is returned and the caller decides what a
    // cut-off tail becomes.
    if (i >= len) return 0;
    // A byte that is not a continuation byte cancels the sequence after only the lead is used, so
    // the next call starts again at that byte. A valid example: C3 A9 gives value 0x03, then
    // (0x03<<6)|0x29 = 0xE9.
    if ((in[i] & 0xC0) != 0x80) {
      *c = lead;
      return 1;
    }
    value = (value << 6) | (in[i] & 0x3F);
  }
  *c = value;
  return need;
}

std::string FromUtf8(std::string_view utf8, char missing) {
  std::string out;
  const auto* p = reinterpret_cast<const uint8_t*>(utf8.data());
  size_t left = utf8.size();
  while (left > 0) {
    char32_t c;
    size_t used = DecodeUtf8(p, left, &c);
    // The whole cut-off tail is used up at once, so at most one output byte stands for it.
    if (used == 0) used = left, c = 0xFFFD;  // a cut-off character at the end
    int b = FromUnicode(c);
    // A malformed byte comes back from DecodeUtf8 as itself, so it is looked up as the character
    // with that number.
    out += b < 0 ? missing : static_cast<char>(b);
    p += used;
    left -= used;
  }
  return out;
}

}  // namespace ktal::cp437

namespace ktal {

namespace {
constexpr uint8_t kEsc = 0x1B;

// Controls a terminal must act on; every other byte below 0x20 is shown.
bool IsPassedControl(uint8_t b) {
  // The five controls here are BEL, BS, TAB, LF and CR.
  return b == 0x07 || b == 0x08 || b == 0x09 || b == 0x0A || b == 0x0D;
}
}  // namespace

void TerminalStreamEncoder::Encode(const uint8_t* bytes, size_t count, std::string& out) {
  for (size_t i = 0; i < count; ++i) {
    uint8_t b = bytes[i];
    switch (state_) {
      // After ESC, any byte below 0x80 passes. '[' opens a CSI sequence, and any other byte ends a
      // two-byte sequence. A byte of 0x80 or above breaks out and is shown as text below.
      case State::kEscape:
        if (b < 0x80) {
          out += static_cast<char>(b);
          state_ = b == '[' ? State::kCsi : State::kText;
          continue;
        }
        state_ = State::kText;  // not a sequence after all: show the byte
        break;
      case State::kCsi:
        if (b < 0x80) {
          out += static_cast<char>(b);
          // A CSI ends at its final byte, 0x40-0x7E. Parameter and intermediate bytes below 0x40
          // keep the state in kCsi.
          if (b >= 0x40 && b <= 0x7E) state_ = State::kText;
          continue;
        }
        state_ = State::kText;
        break;
      case State::kText:
        break;
    }
    // An ESC starts a new sequence here, including right after a sequence was cut off by a high
    // byte.
    if (b == kEsc) {
      out += static_cast<char>(b);
      state_ = State::kEscape;
    } else if (IsPassedControl(b)) {
      out += static_cast<char>(b);
    } else if (b != 0) {
      cp437::AppendUtf8(out, cp437::ToUnicode(b));
    }
  }
}

}  // namespace ktal
