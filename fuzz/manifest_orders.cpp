// Fuzzes the manifest's order-list append against the hold-area scan that
// reads the list back: any existing list (the mailer and other programs
// write these too) with the order lines of any file entries appended keeps
// its old lines, and the scan then shows each entry's line after them, with
// the update stamp it was given.
// Input: the old list up to a NUL, then entries separated by NULs, each a
// byte choosing the prefix, four bytes of stamp, and "name\x01password".
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/util_text.h"
#include "outbound/hold_area.h"
#include "outbound/manifest_orders.h"

namespace {

// Names and passwords as the manifest's fields take them: one word of
// printable characters.
bool OneWord(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F || ktal::IsBlank(c)) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t pos = input.find('\0');
  const std::string_view old_list = input.substr(0, pos);
  std::vector<ktal::ManifestFile> files;
  while (pos != std::string_view::npos && files.size() < ktal::kManifestEntries) {
    const size_t start = pos + 1;
    pos = input.find('\0', start);
    std::string_view entry = input.substr(start, pos == std::string_view::npos ? std::string_view::npos : pos - start);
    if (entry.size() < 6) continue;
    ktal::ManifestFile f;
    f.prefix = "\0<>"[static_cast<uint8_t>(entry[0]) % 3];
    f.stamp = static_cast<uint32_t>(static_cast<uint8_t>(entry[1]) | static_cast<uint8_t>(entry[2]) << 8 |
                                    static_cast<uint8_t>(entry[3]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(entry[4])) << 24);
    entry.remove_prefix(5);
    const size_t split = entry.find('\x01');
    f.name = std::string(entry.substr(0, split)).substr(0, ktal::kManifestNameMax);
    if (split != std::string_view::npos) f.password = std::string(entry.substr(split + 1)).substr(0, ktal::kManifestPasswordMax);
    if (!OneWord(f.name) || (!f.password.empty() && !OneWord(f.password))) continue;
    if (f.name[0] == '~' || f.name[0] == ';' || f.name.find('\x1a') != std::string::npos) continue;
    files.push_back(f);
  }
  std::string lines;
  for (const ktal::ManifestFile& f : files) lines += ktal::OrderLine(f);

  const ktal::OrderAppend plan = ktal::PlanOrderAppend(old_list, lines);
  if (plan.keep > old_list.size()) __builtin_trap();
  for (char c : old_list.substr(plan.keep))
    if (c != '\x1a') __builtin_trap();  // only the end marks are cut
  const std::string result = std::string(old_list.substr(0, plan.keep)) + plan.added;

  // A Ctrl-Z left inside the old list ends it for the scan: the new lines
  // are then read by the mailer only.
  if (old_list.substr(0, plan.keep).find('\x1a') != std::string_view::npos) return 0;
  const std::vector<std::string> old_lines = ktal::SplitListLines(old_list, true);
  const std::vector<std::string> new_lines = ktal::SplitListLines(result, true);
  if (new_lines.size() != old_lines.size() + files.size()) __builtin_trap();
  for (size_t i = 0; i < old_lines.size(); ++i)
    if (new_lines[i] != old_lines[i]) __builtin_trap();
  for (size_t i = 0; i < files.size(); ++i) {
    const ktal::ManifestFile& f = files[i];
    const std::string form = ktal::ListLineForm(new_lines[old_lines.size() + i]);
    std::string name = f.name;
    if (f.prefix != 0) name = name.substr(name.find_last_of("\\:/") + 1);
    if (name.empty()) continue;  // an update request of a bare path: nothing to read back
    if (form.rfind(ktal::ListLineForm(name), 0) != 0) __builtin_trap();
    int32_t stamp = 0;
    const bool stamped = ktal::RequestStamp(form, &stamp);
    if (stamped != (f.prefix != 0)) __builtin_trap();
    if (stamped && static_cast<uint32_t>(stamp) != f.stamp) __builtin_trap();
  }
  return 0;
}
