// Fuzzes the reader of attach and request lists, which the mailer and other
// programs write beside kTal: every input is read as both kinds of list, and
// the rewrite that removes one entry must keep every other line whole and in
// order (also the lines after a Ctrl-Z), drop the lines that stand for the
// entry, and never lose a "~" line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/util_text.h"
#include "outbound/hold_area.h"

namespace {

bool IsTildeLine(const std::string& raw) { return ktal::ListLineForm(raw).rfind('~', 0) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // What the scan makes of each line (it stops at a Ctrl-Z).
  std::string entry;
  for (const std::string& raw : ktal::SplitListLines(bytes, true)) {
    if (raw.find('\n') != std::string::npos || raw.find('\x1a') != std::string::npos) __builtin_trap();
    std::string form = ktal::ListLineForm(raw);
    if (form.size() > ktal::kListLineMax) __builtin_trap();
    if (!form.empty() && (ktal::IsBlank(form.front()) || ktal::IsBlank(form.back()))) __builtin_trap();
    for (char c : form)
      if ((c >= 'A' && c <= 'Z') || c == '\r') __builtin_trap();
    if (!ktal::EqualNoCase(ktal::ListLineAsWritten(raw), form)) __builtin_trap();
    std::string_view path = ktal::AttachedPath(form);
    if (path.size() + 1 < form.size()) __builtin_trap();
    int32_t stamp;
    ktal::RequestStamp(form, &stamp);
    if (entry.empty() && !form.empty() && form[0] != '~') entry = form;
  }
  if (entry.empty()) return 0;

  // Removing the first shown entry.
  const std::vector<std::string> lines = ktal::SplitListLines(bytes, false);
  int removed = 0;
  const std::string rewritten = ktal::ListWithout(bytes, entry, &removed);
  // A line whose first non-blank character is ';' has no word: it is
  // dropped without counting.
  if (removed < 1 && entry[0] != ';') __builtin_trap();
  if (!rewritten.empty() && rewritten.back() != '\n') __builtin_trap();

  // Every line written is a line of the list, in order, none of them the
  // entry's; every "~" line survives.
  const std::vector<std::string> kept = ktal::SplitListLines(rewritten, false);
  size_t at = 0;
  for (const std::string& line : kept) {
    while (at < lines.size() && lines[at] != line) ++at;
    if (at == lines.size()) __builtin_trap();
    if (ktal::EqualNoCase(ktal::ListLineForm(line), entry)) __builtin_trap();
    ++at;
  }
  size_t tildes = 0, kept_tildes = 0;
  for (const std::string& line : lines) tildes += IsTildeLine(line);
  for (const std::string& line : kept) kept_tildes += IsTildeLine(line);
  if (kept_tildes != tildes) __builtin_trap();
  // Removing it again finds nothing more to remove.
  int again = 0;
  if (ktal::ListWithout(rewritten, entry, &again) != rewritten || again != 0) __builtin_trap();
  return 0;
}
