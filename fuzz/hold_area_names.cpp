// Fuzzes what the hold-area scan reads from a zone directory besides the
// lists: any file name (the mailer and other programs name files there too)
// and the first bytes of a try-count file must give an item of a known kind
// and flavour with texts that fit their columns, never a crash.
// Input: the current aka's net and node (two bytes each), the file name up
// to a NUL, then the try-count file's first bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/util_text.h"
#include "outbound/hold_area.h"

namespace {

bool KnownKind(int kind) {
  return (kind >= ktal::kKindFail && kind <= ktal::kKindBadXfer) || kind == ktal::kKindOther;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  ktal::NetAddress aka;
  aka.zone = 2;
  aka.net = static_cast<int16_t>(data[0] | data[1] << 8);
  aka.node = static_cast<int16_t>(data[2] | data[3] << 8);
  const std::string_view rest(reinterpret_cast<const char*>(data + 4), size - 4);
  const size_t nul = rest.find('\0');
  const std::string_view name = rest.substr(0, nul);
  const std::string_view head = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);

  ktal::MailItem item = ktal::FileItem(name, aka);
  if (!KnownKind(item.kind) || item.group_kind != item.kind) __builtin_trap();
  if (item.flavour < ktal::kFlavourNorm || item.flavour > ktal::kFlavourLeave) __builtin_trap();
  if (item.IsEntry()) __builtin_trap();  // a file is never a list entry
  if (item.name.size() > 8 || item.extension.size() > 3) __builtin_trap();
  if (item.text != name || item.file_name != name) __builtin_trap();
  if (ktal::KindWord(item.kind) == nullptr || ktal::FlavourOf(item.flavour).stat_word == nullptr) __builtin_trap();
  const size_t dot = name.rfind('.');
  const ktal::KindFlavour by_extension =
      ktal::ClassifyExtension(dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1));
  if (by_extension.kind != item.kind || by_extension.flavour != item.flavour) __builtin_trap();
  // A destination's own name reads back as the same name.
  if (item.kind != ktal::kKindOther && item.kind != ktal::kKindArcmail && dot == 8) {
    int16_t net, node;
    if (ktal::AddressOfName(name.substr(0, 8), &net, &node)) {
      if (net != item.net || node != item.node) __builtin_trap();
      if (!ktal::EqualNoCase(ktal::NodeBaseName(net, node), name.substr(0, 8))) __builtin_trap();
    }
  }
  for (uint32_t filter : {0u, 0xFFFFFFFFu}) ktal::Visible(item, filter);
  ktal::IsWorkFileName(name);

  // The try count from the file's first bytes.
  const std::string before = item.text;
  ktal::AddTryCount(item, head);
  if (head.size() < 2) {
    if (item.text != before) __builtin_trap();
  } else {
    if (item.text.size() > 39) __builtin_trap();
    const size_t n = std::min(before.size(), item.text.size());
    if (item.text.compare(0, n, before, 0, n) != 0) __builtin_trap();
  }
  return 0;
}
