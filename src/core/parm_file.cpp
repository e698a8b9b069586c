/*
 * Finds the binary parameter file, reads it whole into memory, and fills the run's SystemPaths
 * from it. MakeParmFilePath picks the path and LoadParmFile finds, sizes and reads the file.
 * ApplyParmFile checks the version byte and minimum size, then copies addresses and strings only
 * into fields still empty, so values set earlier take precedence. Every failure goes through Fail
 * with code 1.
 */
#include "core/parm_file.h"

#include <cstdio>
#include <new>

#include "base/bytes.h"
#include "base/util_text.h"
#include "core/startup_error.h"
#include "platform/dos_path.h"

namespace ktal {
namespace {

constexpr int kParmError = 1;

// Replaces "#..." by the task number in hex followed by the text after '#'.
std::string ExpandTaskMark(const std::string& path, uint16_t task) {
  size_t mark = path.find('#');
  if (mark == std::string::npos) return path;
  std::string after = path.substr(mark + 1);
  std::string out = path.substr(0, mark);
  if (task != 0) out += StringPrintf("%X", task);
  return out + after;
}

// The zero-terminated string at `offset` of the string area; "" for offset 0.
std::string StringAt(const std::vector<uint8_t>& bytes, size_t field, const std::string& name) {
  uint16_t offset = GetU16(&bytes[field]);
  if (offset == 0) return "";
  size_t start = parm::kStringArea + offset;
  if (start >= bytes.size())
    Fail(kParmError, 0, "Parm file \"%s\" damaged: string offset %u beyond its end", name.c_str(), offset);
  std::string out;
  for (size_t i = start; i < bytes.size(); ++i) {
    if (bytes[i] == 0) return out;
    out += static_cast<char>(bytes[i]);
  }
  Fail(kParmError, 0, "Parm file \"%s\" damaged: string at offset %u has no end", name.c_str(), offset);
}

// Leaves any field already set by an earlier source untouched.
void FillIfEmpty(std::string& field, const std::string& value, size_t size) {
  if (field.empty()) StoreField(field, value, size);
}

}  // namespace

// An explicit parm_file always gets the .Prm extension, whatever it had. Child mode uses "Vorn"
// plus the hex task under the root (task 3 gives Vorn3.Prm) with no check for an empty root. Only
// the last case requires a root and reports that it was used.
std::string MakeParmFilePath(const Settings& settings, bool* made_from_root) {
  const StartupSettings& st = settings.startup;
  const SystemPaths& paths = settings.paths;
  if (made_from_root) *made_from_root = false;
  if (!paths.parm_file.empty()) {
    DosPathParts parts = SplitDosPath(ExpandTaskMark(paths.parm_file, st.task));
    return MakeDosPath(parts.drive, parts.dir, parts.name, ".Prm").substr(0, kPathField - 1);
  }
  DosPathParts root = SplitDosPath(paths.vorn_root);
  if (st.child_mode) {
    std::string name = st.task != 0 ? StringPrintf("Vorn%X", st.task) : "Vorn";
    return MakeDosPath(root.drive, root.dir, name, ".Prm").substr(0, kPathField - 1);
  }
  if (paths.vorn_root.empty()) Fail(kParmError, 0, "No PRM or ROOT paths. Can't make PRM path.");
  if (made_from_root) *made_from_root = true;
  return MakeDosPath(root.drive, root.dir, "Vorn", ".Prm").substr(0, kPathField - 1);
}

void ApplyParmFile(const std::vector<uint8_t>& bytes, const std::string& name, SystemPaths& paths) {
  // Emptiness is checked before bytes[0] is read, and the version before the size, so a short file
  // of the wrong version reports the version.
  if (bytes.empty()) Fail(kParmError, 0, "Parm file \"%s\" is empty.", name.c_str());
  if (bytes[0] != parm::kVersion)
    Fail(kParmError, 0, "Expected v%d parm file.  Found v%d", parm::kVersion, bytes[0]);
  if (bytes.size() < parm::kStringArea)
    Fail(kParmError, 0, "Parm file \"%s\" truncated: %zu bytes, at least %zu expected", name.c_str(),
         bytes.size(), parm::kStringArea);

  for (int i = 0; i < kParmAddressSlots; ++i) {
    NetAddress& slot = paths.addresses[static_cast<size_t>(i)];
    // Addresses already set are kept. Each empty slot takes four 16-bit values at offsets 0, 2, 4
    // and 6 of its record.
    if (slot.node != 0) continue;
    size_t at = parm::kAddresses + parm::kAddressSize * static_cast<size_t>(i);
    slot.zone = static_cast<int16_t>(GetU16(&bytes[at]));
    slot.net = static_cast<int16_t>(GetU16(&bytes[at + 2]));
    slot.node = static_cast<int16_t>(GetU16(&bytes[at + 4]));
    slot.point = static_cast<int16_t>(GetU16(&bytes[at + 6]));
  }

  // Every string is read (and so checked) even where the field is already set.
  auto text = [&](size_t field) { return StringAt(bytes, field, name); };
  FillIfEmpty(paths.system_name, text(parm::kSystemName), kNameField);
  FillIfEmpty(paths.sysop_name, text(parm::kSysopName), kNameField);
  FillIfEmpty(paths.outbound, text(parm::kOutbound), kPathField);
  // Kept separately because the sysop index below is built from the file's value, not from a
  // nodelist_dir that may already be set.
  std::string nodelist_dir = text(parm::kNodelistDir);
  FillIfEmpty(paths.nodelist_dir, nodelist_dir, kPathField);
  FillIfEmpty(paths.system_dir, text(parm::kSystemDir), kPathField);
  FillIfEmpty(paths.menu_dir, text(parm::kMenuDir), kPathField);
  FillIfEmpty(paths.inbound_files, text(parm::kInboundFiles), kPathField);
  FillIfEmpty(paths.net_mail, text(parm::kNetMail), kPathField);
  if (GetU16(&bytes[parm::kGlobalData]) != 0) FillIfEmpty(paths.global_data, text(parm::kGlobalData), kPathField);

  std::string user_file = text(parm::kUserFile);
  if (paths.user_file.empty() && !user_file.empty()) {
    DosPathParts parts = SplitDosPath(user_file.substr(0, kPathField - 1));
    // The index takes the user file's name with .ndx and is overwritten whenever the user file is
    // filled here. Example: D:\USERS.BBS gives D:\USERS.ndx.
    StoreField(paths.user_file, MakeDosPath(parts.drive, parts.dir, parts.name, parts.ext), kPathField);
    StoreField(paths.user_index, MakeDosPath(parts.drive, parts.dir, parts.name, ".ndx"), kPathField);
  }
  if (paths.sysop_index.empty())
    StoreField(paths.sysop_index, MakeDosPath("", nodelist_dir, "Sysop", "ndx"), kPathField);

  std::string schedule = text(parm::kSchedule).substr(0, kPathField - 1);
  if (paths.schedule.empty() && !schedule.empty()) {
    // A '.' anywhere, even in a directory name, counts as an extension. "SCHED" becomes
    // "SCHED.Dat".
    if (schedule.find('.') == std::string::npos) schedule += ".Dat";
    StoreField(paths.schedule, schedule, kPathField);
  }
  FillIfEmpty(paths.log_file, text(parm::kLogFile), kPathField);
}

void LoadParmFile(Settings& settings, Console& con) {
  bool from_root = false;
  std::string path = MakeParmFilePath(settings, &from_root);
  // Stored before the file is checked, so the Parameters screen shows the path even if loading
  // later fails.
  settings.paths.parm_file = path;
  if (from_root) ConPrintf(con, "%s: No PRM path. Made [%s] from ROOT.\n", "kTal", path.c_str());

  DosFind find;
  // Wildcards are rejected because the path must name one file.
  if (path.find_first_of("?*") != std::string::npos || !find.First(settings.drives, path, 0))
    Fail(kParmError, 0, "Error finding \"%s\"", path.c_str());
  // The size is checked before the buffer is allocated, and an allocation failure is reported
  // through Fail instead.
  if (find.Entry().size > parm::kMaxFileSize)
    Fail(kParmError, 0, "Parm file \"%s\" too big: %u bytes (64 KB or more)", path.c_str(), find.Entry().size);
  size_t size = find.Entry().size;

  std::vector<uint8_t> bytes;
  try {
    bytes.resize(size);
  } catch (const std::bad_alloc&) {
    Fail(kParmError, 0, "Error getting space for parmfile");
  }
  std::FILE* file = DosOpen(settings.drives, path, "rb");
  if (file == nullptr) Fail(kParmError, 0, "Error opening \"%s\"", path.c_str());
  // A zero-length file skips fread, and ApplyParmFile then reports it as empty.
  size_t got = size == 0 ? 0 : std::fread(bytes.data(), 1, size, file);
  std::fclose(file);
  if (got != size) Fail(kParmError, 0, "Reading \"%s\"", path.c_str());
  ApplyParmFile(bytes, path, settings.paths);
}

}  // namespace ktal
