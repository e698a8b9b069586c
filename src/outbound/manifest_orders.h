// The transfer manifest's data and the files it writes: up to 14 destination
// addresses and up to 14 files, turned into one request list (REQ) or one
// file-attach list (?LO) per address.
//
// Order line, one per file entry, in every order file:
//   name [" !" password] [" +" | " -" stamp as %08lX] "\n"
// ">" (update to a newer copy) gives "+", "<" (an older one) gives "-". The
// scan of the hold area reads the same grammar back (RequestStamp).
//
// Order files: "%04X%04X.REQ" for requests, "%04X%04X.%cLO" for shipments
// with the flavour letter (F for normal, C, H, D), in the zone directory of
// the address's zone. They are appended to, never rewritten.
//
// Address files (L)oad and S)ave): text, one address "%d:%d/%d" a line; on
// loading, the first word of each line (at most 15 characters) is read as an
// address with the parts left out taken from the current aka.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings.h"
#include "nodelist/net_address.h"

namespace ktal {

inline constexpr int kManifestEntries = 14;
inline constexpr int kManifestNameMax = 40;      // characters of a file entry
inline constexpr int kManifestPasswordMax = 8;   // characters of a request password
inline constexpr int kPlainRequestMax = 13;      // characters of a request without a path
inline constexpr int kAddressWordMax = 15;       // characters of an address file's word

enum class ManifestKind { kRequests, kShipment };

struct ManifestFile {
  char prefix = 0;       // 0, '<' (older copy) or '>' (newer copy); requests only
  std::string name;      // file name or path as typed; empty = no entry
  std::string password;  // request password
  uint32_t stamp = 0;    // update stamp, seconds since 1970 (with a prefix)

  bool empty() const { return name.empty(); }
};

struct ManifestData {
  ManifestKind kind = ManifestKind::kRequests;
  std::array<NetAddress, kManifestEntries> addresses{};  // zone 0 = empty; point unused
  std::array<ManifestFile, kManifestEntries> files{};

  int AddressCount() const;
  int FileCount() const;
  bool AnyEntry() const { return AddressCount() > 0 || FileCount() > 0; }
};

// The order line of a file entry, newline included.
std::string OrderLine(const ManifestFile& file);

// The letter of an attach list's extension for a priority: F for N, else
// the priority letter itself.
char AttachListLetter(char priority);

// The order file's name for net/node ("00020003.REQ", "00020003.FLO").
std::string OrderFileName(ManifestKind kind, char priority, int net, int node);

// The update stamp of the newest normal file matching the DOS pattern
// `pattern` (wildcards allowed): the file's local date and time as a time
// stamp of the run's time zone, so the hold-area scan shows that same date
// and time again. False when no file matches.
bool NewestMatchStamp(const Settings& settings, std::string_view pattern, uint32_t* stamp);

// Adds order lines at the end of the order file `path`, which is created
// when `create` (and must then not exist). A list that another program
// wrote may end without a line end, or with the Ctrl-Z that ends a DOS text
// file: the lines take the place of trailing Ctrl-Zs, and a line end is
// written first where the last line has none, so the new lines are neither
// glued to the last one nor hidden behind the end mark (the scan stops
// reading a list at a Ctrl-Z). A write that fails is undone: the list is
// cut back to its old length with its Ctrl-Zs, a created one removed, so no
// partial line is ever left for the mailer.
enum class AppendResult { kDone, kNotOpened, kNotWritten };
// How the lines are added to a list that holds `old_bytes`: the list is cut
// to its first `keep` bytes (its trailing Ctrl-Zs dropped) and `added` (a
// line end where the last line has none, then the lines) written there.
struct OrderAppend {
  size_t keep = 0;
  std::string added;
};
OrderAppend PlanOrderAppend(std::string_view old_bytes, std::string_view lines);
AppendResult AppendOrderLines(const DosDrives& drives, std::string_view path, bool create,
                              std::string_view lines);
// The order lines of every file entry of `manifest`, in entry order; the
// files a shipment sends are named with the case of each directory and
// file name as they are on disk (the drive letter as typed): the mailer
// on Linux matches names exactly.
std::string OrderLines(const ManifestData& manifest, const DosDrives& drives);

// The text of an address file: every non-empty address as "%d:%d/%d\n".
std::string AddressFileText(const ManifestData& manifest);

// The address words of an address file, at most `limit` + 1 of them (so a
// caller can tell that more than `limit` are there): the first word of each
// line, at most 15 characters; lines without a word (empty, or a ';'
// comment) are skipped.
std::vector<std::string> ReadAddressWords(std::FILE* file, size_t limit);

}  // namespace ktal
