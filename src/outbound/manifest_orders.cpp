/*
 * Turns manifest data into order-file text and file names, and writes order lines into the lists.
 * OrderLines builds one line per file entry through OrderLine, with shipment paths put into disk
 * case. AppendOrderLines uses PlanOrderAppend to decide what part of an existing list to keep and
 * what to add, and undoes a failed write. NewestMatchStamp gives update requests their stamp, and
 * AddressFileText and ReadAddressWords handle the L)oad and S)ave address files.
 */
#include "outbound/manifest_orders.h"

#include <algorithm>

#include "base/util_file.h"
#include "base/util_text.h"
#include "base/util_time.h"
#include "outbound/hold_area.h"
#include "platform/dos_file.h"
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
  // The local path of an update request only chose its stamp: the remote
  // knows the file by its name alone.
  std::string line = file.name;
  // When no separator is found, find_last_of gives npos and adding 1 wraps to 0, so the whole name
  // stays.
  if (file.prefix != 0) line = line.substr(line.find_last_of("\\:/") + 1);
  if (!file.password.empty()) line += " !" + file.password;
  if (file.prefix != 0) {
    // E.g. ">C:\FILES\NEWS.TXT" with password "abc" and stamp 0x5F000000 gives "NEWS.TXT !abc
    // +5F000000".
    line += StringPrintf(" %c%08lX", file.prefix == '>' ? '+' : '-',
                         static_cast<unsigned long>(file.stamp));
  }
  return line + "\n";
}

char AttachListLetter(char priority) { return priority == 'N' ? 'F' : priority; }

std::string OrderFileName(ManifestKind kind, char priority, int net, int node) {
  // Requests ignore the priority in the name, while shipments put it in the extension, e.g. "H"
  // gives ".HLO".
  if (kind == ManifestKind::kRequests) return NodeBaseName(net, node) + ".REQ";
  return NodeBaseName(net, node) + "." + AttachListLetter(priority) + "LO";
}

bool NewestMatchStamp(const Settings& settings, std::string_view pattern, uint32_t* stamp) {
  DosFind find;
  // Attribute 0 limits the search to normal files.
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
    // The first match is always taken, then only a later stamp replaces it.
    if (!any || this_stamp > *stamp) *stamp = this_stamp;
    any = true;
  } while (find.Next());
  return any;
}

OrderAppend PlanOrderAppend(std::string_view old_bytes, std::string_view lines) {
  constexpr char kCtrlZ = 0x1A;
  OrderAppend plan;
  plan.keep = old_bytes.size();
  while (plan.keep > 0 && old_bytes[plan.keep - 1] == kCtrlZ) --plan.keep;
  // After that trimming, a last line with no line end gets one first; an empty or all-Ctrl-Z list
  // gets none.
  if (plan.keep > 0 && old_bytes[plan.keep - 1] != '\n') plan.added += '\n';
  plan.added += lines;
  return plan;
}

AppendResult AppendOrderLines(const DosDrives& drives, std::string_view path, bool create,
                              std::string_view lines) {
  std::string old_bytes;
  if (!create) {
    auto linux_path = drives.ToLinux(path);
    // The old bytes are read beforehand so the planned cut and a possible rollback both know the
    // previous contents.
    if (!linux_path || !ReadFileBytes(*linux_path, &old_bytes)) return AppendResult::kNotOpened;
  }
  auto file = DosWriteFile(drives, path, create ? WriteFile::kCreateNew : WriteFile::kAppend);
  if (!file) return AppendResult::kNotOpened;
  const int64_t old_length = file->Length();
  const OrderAppend plan = PlanOrderAppend(old_bytes, lines);
  const size_t end = plan.keep;
  const std::string& added = plan.added;
  // The file is cut only when Ctrl-Zs were dropped, and Sync must succeed before the append
  // counts.
  bool ok = (end == old_bytes.size() || file->Truncate(static_cast<int64_t>(end))) && file->Write(added) &&
            file->Sync();
  if (!ok) {
    // Back to what it was: the same length, its Ctrl-Zs included.
    file.reset();
    // The writer is released first so the file can be removed or reopened; a list created here is
    // removed.
    if (create) {
      DosRemove(drives, path);
    } else if (auto back = DosWriteFile(drives, path, WriteFile::kAppend)) {
      // The old tail from `keep` to the old length, Ctrl-Zs included, is written back after the
      // cut.
      if (back->Truncate(static_cast<int64_t>(end)))
        back->Write(std::string_view(old_bytes).substr(end, static_cast<size_t>(old_length) - end));
      back->Close();
    }
    return AppendResult::kNotWritten;
  }
  // A failed Close is still reported as not written, but no rollback is tried.
  if (!file->Close()) return AppendResult::kNotWritten;
  return AppendResult::kDone;
}

std::string OrderLines(const ManifestData& manifest, const DosDrives& drives) {
  std::string lines;
  for (ManifestFile f : manifest.files) {
    if (f.empty()) continue;
    // Names with wildcards are left as typed, since there is no single file to take the case from.
    if (manifest.kind == ManifestKind::kShipment && f.name.find_first_of("*?") == std::string::npos) {
      const bool mark = f.name[0] == '#' || f.name[0] == '^';
      // A leading '#' or '^' stays in front, and only the path after it gets the disk's case.
      f.name = (mark ? f.name.substr(0, 1) : std::string()) + drives.DiskCase(f.name.substr(mark ? 1 : 0));
    }
    lines += OrderLine(f);
  }
  return lines;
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
  // The test lets one word past `limit` through, which is the extra word the header describes.
  while (words.size() <= limit && ReadLine(line, sizeof line, file) >= 0) {
    char word[kAddressWordMax + 1];
    // Only lines where a first word was found are kept, so blank and comment lines add nothing.
    if (NextToken(word, line, sizeof word, nullptr, nullptr, ";", false, nullptr) > 0)
      words.emplace_back(word);
  }
  return words;
}

}  // namespace ktal
