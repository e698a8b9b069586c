#include "platform/key_decoder.h"

#include <cstring>

#include <termkey.h>

#include <stdexcept>

#include "platform/cp437.h"

namespace ktal {
namespace {

constexpr uint8_t kEsc = 27, kBackspace = 8, kEnter = 13, kTab = 9;

struct SpecialKey {
  TermKeySym sym;
  int plain;  // scan code without modifiers
  int ctrl;   // scan code with Ctrl (0: as plain)
};

// One row per key; the several terminal forms of a key (CSI, SS3, "CSI n ~")
// are told apart by libtermkey and arrive here as the same symbol.
constexpr SpecialKey kSpecialKeys[] = {
    {TERMKEY_SYM_UP, scan::kUp, scan::kCtrlUp},
    {TERMKEY_SYM_DOWN, scan::kDown, scan::kCtrlDown},
    {TERMKEY_SYM_LEFT, scan::kLeft, scan::kCtrlLeft},
    {TERMKEY_SYM_RIGHT, scan::kRight, scan::kCtrlRight},
    {TERMKEY_SYM_HOME, scan::kHome, scan::kCtrlHome},
    {TERMKEY_SYM_FIND, scan::kHome, scan::kCtrlHome},  // "CSI 1 ~" (rxvt, linux console)
    {TERMKEY_SYM_END, scan::kEnd, scan::kCtrlEnd},
    {TERMKEY_SYM_SELECT, scan::kEnd, scan::kCtrlEnd},  // "CSI 4 ~"
    {TERMKEY_SYM_PAGEUP, scan::kPgUp, scan::kCtrlPgUp},
    {TERMKEY_SYM_PAGEDOWN, scan::kPgDn, scan::kCtrlPgDn},
    {TERMKEY_SYM_INSERT, scan::kIns, 0},
    {TERMKEY_SYM_DELETE, scan::kDel, 0},
    {TERMKEY_SYM_KP0, scan::kIns, 0},
    {TERMKEY_SYM_KPPERIOD, scan::kDel, 0},
};

// Scan codes of F1-F10 and F11-F12 by modifier: plain, Shift, Ctrl.
int FunctionScan(int number, bool shift, bool ctrl) {
  if (number >= 1 && number <= 10) {
    int base = ctrl ? scan::kCtrlF1 : shift ? scan::kShiftF1 : scan::kF1;
    return base + number - 1;
  }
  if (number == 11 || number == 12) {
    int base = ctrl ? scan::kCtrlF11 : shift ? scan::kShiftF11 : scan::kF11;
    return base + number - 11;
  }
  // xterm's terminfo names Shift-F1..F10 as F13..F22.
  if (number >= 13 && number <= 22 && !ctrl) return scan::kShiftF1 + number - 13;
  return 0;
}

}  // namespace

KeyDecoder::KeyDecoder(uint8_t erase, bool line_feed_is_enter)
    : erase_(erase), line_feed_is_enter_(line_feed_is_enter) {
  // "dumb" keeps libtermkey to its own CSI/SS3 parser: the terminfo entries of
  // some terminals name "CSI <" as the mouse key, which breaks SGR mouse reports.
  tk_ = termkey_new_abstract("dumb",
                             TERMKEY_FLAG_UTF8 | TERMKEY_FLAG_NOINTERPRET | TERMKEY_FLAG_CONVERTKP);
  if (!tk_) throw std::runtime_error("KeyDecoder: libtermkey cannot start");
  termkey_set_buffer_size(tk_, 4096);
}

KeyDecoder::~KeyDecoder() { termkey_destroy(tk_); }

void KeyDecoder::Push(const uint8_t* bytes, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) Filter(bytes[i], &out);
  PushToTermkey(out.data(), out.size());
  if (!out.empty()) last_passed_esc_ = out.back() == static_cast<char>(kEsc);
}

// libtermkey (0.22) looks its keys up with the whole command word of a CSI
// sequence, which carries an intermediate byte (20h-2Fh) or a private first
// byte ('<' to '?') in its upper bits, and so reads far outside its tables:
// "ESC [ ) Z" crashes it. No key sends such a sequence. The bytes of every
// CSI sequence are held here until its final byte (40h-7Fh, as libtermkey
// ends one), then passed on whole, or dropped when they have such a byte;
// SGR mouse reports ("CSI < b;x;y M" or "m") pass.
void KeyDecoder::Filter(uint8_t byte, std::string* out) {
  constexpr uint8_t kCsi = 0x9B;
  constexpr size_t kLongestSequence = 256;
  const bool final_byte = byte >= 0x40 && byte < 0x80;
  if (discarding_) {
    discarding_ = !final_byte;
    return;
  }
  if (raw_left_ > 0) {  // the three bytes of an X10 mouse report
    --raw_left_;
    *out += static_cast<char>(byte);
    return;
  }
  if (held_.size() == 1 && held_[0] == static_cast<char>(kEsc) && byte != '[') {
    *out += held_;  // ESC and a key other than '[': Alt and the key
    held_.clear();
  }
  if (held_.empty()) {
    if (byte >= 0x80 && byte < 0xC0 && utf8_left_ > 0) {
      --utf8_left_;
      *out += static_cast<char>(byte);
      return;
    }
    utf8_left_ = byte >= 0xF0 && byte < 0xF8 ? 3 : byte >= 0xE0 && byte < 0xF0 ? 2 : byte >= 0xC0 && byte < 0xE0 ? 1 : 0;
    if (byte == kEsc || byte == kCsi) {
      held_ += static_cast<char>(byte);
    } else {
      // An ESC already passed on (Alt and a key that turned out to be the
      // start of a dropped sequence) would make a CSI of this '[' and what
      // follows it, unchecked: the ESC is settled as a key of its own first.
      if (byte == '[' && (out->empty() ? last_passed_esc_ : out->back() == static_cast<char>(kEsc))) {
        PushToTermkey(out->data(), out->size());
        out->clear();
        DecodeBuffered(true);
        last_passed_esc_ = false;
      }
      *out += static_cast<char>(byte);
    }
    return;
  }
  held_ += static_cast<char>(byte);
  const size_t intro = held_[0] == static_cast<char>(kEsc) ? 2 : 1;
  if (held_.size() <= intro) return;  // ESC '[' so far
  if (!final_byte) {
    if (held_.size() > kLongestSequence) {
      held_.clear();
      discarding_ = true;
    }
    return;
  }
  const char first = held_[intro];
  const bool private_first = first >= '<' && first <= '?';
  bool intermediate = false;
  for (size_t i = intro; i + 1 < held_.size(); ++i) intermediate |= held_[i] >= 0x20 && held_[i] <= 0x2F;
  const bool mouse = first == '<' && (byte == 'M' || byte == 'm');
  // "CSI M" with fewer than three parameters is read by libtermkey as an
  // X10 mouse report followed by three raw bytes, which it reads past its
  // buffer when they never come; the mouse is asked for SGR reports, so such
  // a sequence is no key and is dropped ("CSI M" alone is the X10 report).
  const bool stray_mouse = byte == 'M' && !mouse && held_.size() > intro + 1;
  if (!stray_mouse && (mouse ? !intermediate : !private_first && !intermediate)) *out += held_;
  if (byte == 'M' && held_.size() == intro + 1) raw_left_ = 3;  // "CSI M" and three raw bytes
  held_.clear();
}

void KeyDecoder::PushToTermkey(const char* bytes, size_t count) {
  while (count > 0) {
    size_t taken = termkey_push_bytes(tk_, bytes, count);
    if (taken == 0 || taken == static_cast<size_t>(-1)) {
      DecodeBuffered(true);  // the buffer is full of undecodable bytes: take them as they are
      taken = termkey_push_bytes(tk_, bytes, count);
      if (taken == 0 || taken == static_cast<size_t>(-1)) return;
    }
    bytes += taken;
    count -= taken;
  }
}

bool KeyDecoder::Decode(bool expired) {
  if (expired && !held_.empty()) {
    // The wait is over: a sequence begun is taken as the keys it holds.
    const std::string held = std::move(held_);
    held_.clear();
    PushToTermkey(held.data(), held.size());
  }
  return DecodeBuffered(expired) || !held_.empty();
}

// libtermkey can hand back a key whose type it never set (seen with NUL
// bytes among broken 8-bit CSI sequences); such a key is dropped rather than
// read as whatever the type happens to hold.
static bool KnownKeyType(const TermKeyKey& key) {
  int type;
  std::memcpy(&type, &key.type, sizeof type);
  return type >= TERMKEY_TYPE_UNKNOWN_CSI && type <= TERMKEY_TYPE_OSC;
}

bool KeyDecoder::DecodeBuffered(bool expired) {
  TermKeyKey key;
  for (;;) {
    TermKeyResult r = termkey_getkey(tk_, &key);
    if (r == TERMKEY_RES_AGAIN && expired) r = termkey_getkey_force(tk_, &key);
    if (r == TERMKEY_RES_KEY) {
      if (KnownKeyType(key)) HandleKey(&key);
      continue;
    }
    return r == TERMKEY_RES_AGAIN;
  }
}

int KeyDecoder::NextKey() {
  if (keys_.empty()) return -1;
  int k = keys_.front();
  keys_.pop_front();
  return k;
}

void KeyDecoder::HandleKey(const void* raw) {
  const auto* key = static_cast<const TermKeyKey*>(raw);
  bool linux_fkey = linux_function_key_;
  linux_function_key_ = false;
  int mods = key->modifiers;
  // Alt (or Meta) arrives as ESC before the key: give the program both keys,
  // as a PC keyboard gives Escape and then the key.
  if (key->type != TERMKEY_TYPE_MOUSE && (mods & TERMKEY_KEYMOD_ALT)) {
    Emit(kEsc);
    mods &= ~TERMKEY_KEYMOD_ALT;
  }
  switch (key->type) {
    case TERMKEY_TYPE_UNICODE:
      if (linux_fkey && key->code.codepoint >= 'A' && key->code.codepoint <= 'E' && mods == 0) {
        EmitScan(scan::kF1 + static_cast<int>(key->code.codepoint - 'A'));  // "ESC [ [ A" = F1
      } else {
        HandleUnicode(key->code.codepoint, mods);
      }
      break;
    case TERMKEY_TYPE_KEYSYM:
      HandleSpecial(key->code.sym, mods);
      break;
    case TERMKEY_TYPE_FUNCTION:
      HandleFunction(key->code.number, mods);
      break;
    case TERMKEY_TYPE_MOUSE:
      HandleMouse(key);
      break;
    case TERMKEY_TYPE_UNKNOWN_CSI: {
      long args[16];
      size_t nargs = 16;
      unsigned long cmd = 0;
      if (termkey_interpret_csi(tk_, key, args, &nargs, &cmd) == TERMKEY_RES_KEY && cmd == '[') {
        linux_function_key_ = true;
      }
      break;
    }
    default:
      break;  // position reports, mode reports: not keys
  }
}

void KeyDecoder::HandleUnicode(long codepoint, int mods) {
  int byte;
  if (mods & TERMKEY_KEYMOD_CTRL) {
    // Control characters arrive as Ctrl and their letter ('a' for 01h).
    if (codepoint == ' ') return;  // Ctrl-Space (NUL): no key of the key code set
    if (codepoint >= 0x40 && codepoint < 0x80) {
      byte = static_cast<int>(codepoint & 0x1F);
    } else if (codepoint == '?') {
      byte = 0x7F;
    } else {
      byte = codepoint < 0x80 ? static_cast<int>(codepoint) : -1;  // Ctrl+digit: the digit
    }
    if (byte == 0) return;  // Ctrl-Space, Ctrl-@: no key of the key code set
  } else if (codepoint < 0x80) {
    byte = static_cast<int>(codepoint);
  } else {
    byte = cp437::FromUnicode(static_cast<char32_t>(codepoint));
  }
  // A character code page 437 cannot show; or a NUL, which is no key here
  // and would be taken for the lead byte of an extended key.
  if (byte <= 0) return;
  if (byte == erase_) byte = kBackspace;
  if (byte == '\n' && line_feed_is_enter_) byte = kEnter;
  Emit(byte);
}

void KeyDecoder::HandleSpecial(int sym, int mods) {
  switch (sym) {
    case TERMKEY_SYM_TAB:
      if (mods & TERMKEY_KEYMOD_SHIFT) {
        EmitScan(scan::kShiftTab);
      } else {
        Emit(kTab);
      }
      return;
    case TERMKEY_SYM_ENTER:
    case TERMKEY_SYM_KPENTER:
      Emit(kEnter);
      return;
    case TERMKEY_SYM_ESCAPE:
      Emit(kEsc);
      return;
    case TERMKEY_SYM_BACKSPACE:
    case TERMKEY_SYM_DEL:
      Emit(kBackspace);
      return;
    case TERMKEY_SYM_SPACE:
      Emit(' ');
      return;
    default:
      break;
  }
  for (const auto& k : kSpecialKeys) {
    if (k.sym != sym) continue;
    EmitScan((mods & TERMKEY_KEYMOD_CTRL) && k.ctrl ? k.ctrl : k.plain);
    return;
  }
}

void KeyDecoder::HandleFunction(int number, int mods) {
  int code = FunctionScan(number, mods & TERMKEY_KEYMOD_SHIFT, mods & TERMKEY_KEYMOD_CTRL);
  if (code) EmitScan(code);
}

void KeyDecoder::HandleMouse(const void* raw) {
  const auto* key = static_cast<const TermKeyKey*>(raw);
  TermKeyMouseEvent event;
  int button = 0, line = 0, col = 0;
  if (termkey_interpret_mouse(tk_, key, &event, &button, &line, &col) != TERMKEY_RES_KEY) return;
  // Button numbers of the reports: 1 left, 2 middle, 3 right; 4 and up are the wheel.
  int bit = button == 1 ? 1 : button == 3 ? 2 : button == 2 ? 4 : 0;
  switch (event) {
    case TERMKEY_MOUSE_PRESS:
      mouse_.buttons |= bit;
      break;
    case TERMKEY_MOUSE_RELEASE:
      // An X10 report does not say which button was let go: all are up then.
      mouse_.buttons = bit ? mouse_.buttons & ~bit : 0;
      break;
    case TERMKEY_MOUSE_DRAG:
    case TERMKEY_MOUSE_UNKNOWN:
      break;
  }
  if (line > 0 && col > 0) mouse_.row = line, mouse_.col = col;
}

}  // namespace ktal
