// Fuzzes the reader of attach and request lists, which the mailer and other
// programs write beside kTal: every input is read as both kinds of list, and
// the rewrite that removes one entry must keep every other line whole, drop
// exactly the lines that stand for the entry, and never lose a "~" line.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/util_text.h"
#include "outbound/hold_area.h"

namespace {

// The lines of `bytes` as ReadListLine gives them, carriage returns kept.
std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  if (bytes.empty()) return lines;
  std::FILE* f = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
  if (f == nullptr) std::abort();
  std::string raw;
  while (ktal::ReadListLine(f, &raw, true)) lines.push_back(raw);
  std::fclose(f);
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = Lines(bytes);

  // What the scan makes of each line.
  std::string entry;
  for (const std::string& raw : lines) {
    std::string form = ktal::ListLineForm(raw);
    if (form.size() > ktal::kListLineMax) std::abort();
    if (!form.empty() && (ktal::IsBlank(form.front()) || ktal::IsBlank(form.back()))) std::abort();
    for (char c : form)
      if (c >= 'A' && c <= 'Z') std::abort();
    std::string_view path = ktal::AttachedPath(form);
    if (path.size() + 1 < form.size()) std::abort();
    int32_t stamp;
    ktal::RequestStamp(form, &stamp);
    if (entry.empty() && !form.empty() && form[0] != '~') entry = form;
  }
  if (entry.empty() || bytes.empty()) return 0;

  // Removing the first shown entry.
  std::FILE* in = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
  char* out_bytes = nullptr;
  size_t out_size = 0;
  std::FILE* out = open_memstream(&out_bytes, &out_size);
  if (in == nullptr || out == nullptr) std::abort();
  bool write_failed = false;
  int removed = ktal::CopyListWithout(in, out, entry, &write_failed);
  std::fclose(in);
  std::fclose(out);
  const std::string rewritten(out_bytes, out_size);
  std::free(out_bytes);
  // A line whose first non-blank character is ';' has no word: it is
  // dropped without counting.
  if (write_failed || (removed < 1 && entry[0] != ';')) std::abort();

  // Every line written is a line of the list, in order, none of them the
  // entry's; every "~" line survives.
  const std::vector<std::string> kept = Lines(rewritten);
  size_t at = 0;
  for (const std::string& line : kept) {
    while (at < lines.size() && lines[at] != line) ++at;
    if (at == lines.size()) std::abort();
    if (ktal::EqualNoCase(ktal::ListLineForm(line), entry)) std::abort();
    ++at;
  }
  size_t tildes = 0, kept_tildes = 0;
  for (const std::string& line : lines)
    if (ktal::ListLineForm(line).rfind('~', 0) == 0) ++tildes;
  for (const std::string& line : kept)
    if (ktal::ListLineForm(line).rfind('~', 0) == 0) ++kept_tildes;
  if (kept_tildes != tildes) std::abort();
  return 0;
}
