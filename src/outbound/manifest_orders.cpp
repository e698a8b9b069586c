#include "outbound/manifest_orders.h"

#include <algorithm>

#include "base/util_file.h"
#include "base/util_text.h"
#include "base/util_time.h"
#include "outbound/hold_area.h"
#include "platform/dos_path.h"

namespace ktal {

int ManifestData::AddressCount() const {
  return static_cast<int>(
      std::count_if(addresses.begin(), addresses.end(), [](const NetAddress& a) { return a.zone != 0; }));
}

int ManifestData::FileCount() const {
  return static_cast<int>(
      std::count_if(files.begin(), files.end(), [](const ManifestFile& f) { return !f.empty(); }));
}

std::string OrderLine(const ManifestFile& file) {
  std::string line = file.name;
  if (!file.password.empty()) line += " !" + file.password;
  if (file.prefix != 0) {
    line += StringPrintf(" %c%08lX", file.prefix == '>' ? '+' : '-',
                         static_cast<unsigned long>(file.stamp));
  }
  return line + "\n";
}

char AttachListLetter(char priority) { return priority == 'N' ? 'F' : priority; }

std::string OrderFileName(ManifestKind kind, char priority, int net, int node) {
  if (kind == ManifestKind::kRequests) return NodeBaseName(net, node) + ".REQ";
  return NodeBaseName(net, node) + "." + AttachListLetter(priority) + "LO";
}

bool NewestMatchStamp(const Settings& settings, std::string_view pattern, uint32_t* stamp) {
  DosFind find;
  if (!find.First(settings.drives, pattern, 0)) return false;
  bool any = false;
  do {
    DosCalendar when = UnpackDosDateTime(find.Entry().stamp);
    CalendarTime local;
    local.year = when.year;
    local.month = when.month;
    local.day = when.day;
    local.hour = when.hour;
    local.minute = when.minute;
    local.second = when.second;
    uint32_t this_stamp = static_cast<uint32_t>(StampOf(local, settings.zone));
    if (!any || this_stamp > *stamp) *stamp = this_stamp;
    any = true;
  } while (find.Next());
  return any;
}

std::FILE* OpenOrderFileForAppend(const DosDrives& drives, std::string_view path) {
  constexpr int kCtrlZ = 0x1A;
  std::FILE* file = DosOpen(drives, path, "r+b");
  if (file == nullptr) return nullptr;
  auto fail = [file] {
    std::fclose(file);
    return nullptr;
  };
  if (std::fseek(file, 0, SEEK_END) != 0) return fail();
  long end = std::ftell(file);
  if (end < 0) return fail();
  int last = '\n';
  while (end > 0) {
    if (std::fseek(file, end - 1, SEEK_SET) != 0) return fail();
    last = std::fgetc(file);
    if (last != kCtrlZ) break;
    --end;
    last = '\n';
  }
  // A seek lies between the reads above and the writes that follow.
  if (std::fseek(file, end, SEEK_SET) != 0) return fail();
  if (last != '\n' && std::fputc('\n', file) == EOF) return fail();
  return file;
}

std::string AddressFileText(const ManifestData& manifest) {
  std::string text;
  for (const NetAddress& a : manifest.addresses) {
    if (a.zone != 0) text += StringPrintf("%d:%d/%d\n", a.zone, a.net, a.node);
  }
  return text;
}

std::vector<std::string> ReadAddressWords(std::FILE* file, size_t limit) {
  std::vector<std::string> words;
  char line[256];
  while (words.size() <= limit && ReadLine(line, sizeof line, file) >= 0) {
    char word[kAddressWordMax + 1];
    if (NextToken(word, line, sizeof word, nullptr, nullptr, ";", false, nullptr) > 0)
      words.emplace_back(word);
  }
  return words;
}

}  // namespace ktal
