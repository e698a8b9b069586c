// The host's binary parameter file (.Prm): where the host keeps its files and
// which network addresses it answers to. Read once at start-up, never
// written. Whatever kTal.CFG and the options set stays; the file only fills
// what is still empty.
//
// Layout (numbers little-endian; only these fields are read, every other
// byte is the host's):
//   OFFSET       SIZE  DESCRIPTION
//   0            1     version, must be 18
//   2 + 8i       8     address i (i = 0..14): zone, net, node, point (16-bit each)
//   548          2     string offset: system files directory
//   552          2     string offset: nodelist database directory
//   554          2     string offset: net mail directory
//   556          2     string offset: inbound files directory
//   558          2     string offset: outbound directory
//   560          2     string offset: user file
//   562          2     string offset: schedule file
//   564          2     string offset: menu files directory
//   568          2     string offset: system (BBS) name
//   570          2     string offset: operator's name
//   648          2     string offset: global data file
//   794          2     string offset: log file
//   796          ...   string area: zero-terminated strings; a string starts at
//                      796 + its offset; offset 0 means "none"
// The whole file is smaller than 64 KB (the host reads it in one go).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "core/settings.h"

namespace ktal {

namespace parm {
constexpr uint8_t kVersion = 18;
constexpr size_t kAddresses = 2;        // first address record
constexpr size_t kAddressSize = 8;
constexpr size_t kSystemDir = 548;
constexpr size_t kNodelistDir = 552;
constexpr size_t kNetMail = 554;
constexpr size_t kInboundFiles = 556;
constexpr size_t kOutbound = 558;
constexpr size_t kUserFile = 560;
constexpr size_t kSchedule = 562;
constexpr size_t kMenuDir = 564;
constexpr size_t kSystemName = 568;
constexpr size_t kSysopName = 570;
constexpr size_t kGlobalData = 648;
constexpr size_t kLogFile = 794;
constexpr size_t kStringArea = 796;
constexpr size_t kMaxFileSize = 65535;  // 64 KB or more is refused
}  // namespace parm

// The path of the parameter file (every error is a StartupError, code 1):
//   - a given path: a '#' and what follows are replaced by the task number in
//     upper-case hex (or nothing for task 0) followed by the text after the
//     '#'; then the extension becomes ".Prm";
//   - else in child mode: VORNRoot's drive and directory, "Vorn%X" with the
//     task number ("Vorn" for task 0), ".Prm";
//   - else VORNRoot's drive and directory with "Vorn.Prm" (`made_from_root`
//     is set, so the caller can say so), or an error when VORNRoot is empty.
std::string MakeParmFilePath(const Settings& settings, bool* made_from_root);

// Applies the bytes of a parameter file to the system paths: addresses into
// slots 0-14 whose node is still 0, every string into its field when that is
// still empty, with the user index, operator index and schedule derivations.
// `name` is the file's path, for the messages. Damaged contents (wrong
// version, too short, a string offset beyond the end, a string running off
// the end) are StartupErrors with code 1.
void ApplyParmFile(const std::vector<uint8_t>& bytes, const std::string& name, SystemPaths& paths);

// Finds, reads and applies the parameter file. Prints "kTal: No PRM path.
// Made [...] from ROOT." on the console when the path came from VORNRoot.
void LoadParmFile(Settings& settings, Console& con);

}  // namespace ktal
