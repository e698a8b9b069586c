/*
 * Works out where kTal's shipped data and per-user directory are, and whether it runs installed.
 * FindInstallLayout first looks for kTal.HLP in the data directory relative to the program's
 * directory, then in the compiled-in data directory, and normalizes whichever it finds. It counts
 * as installed only when the data was found beside the bin directory and the program's own
 * directory holds neither kTal.HLP nor kTal.CFG. The per-user directory comes from XDG_CONFIG_HOME
 * or the home directory, and MakeUserDirectory creates it along with its missing parents.
 */
#include "platform/install_layout.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#ifndef KTAL_INSTALLED_DATA_DIR
#define KTAL_INSTALLED_DATA_DIR "/usr/local/share/ktal"
#endif
#ifndef KTAL_DATA_DIR_FROM_BIN
#define KTAL_DATA_DIR_FROM_BIN "../share/ktal"
#endif

namespace ktal {

const char kInstalledDataDir[] = KTAL_INSTALLED_DATA_DIR;
const char kDataDirFromBin[] = KTAL_DATA_DIR_FROM_BIN;

namespace {

namespace fs = std::filesystem;

constexpr char kHelpFile[] = "kTal.HLP";
constexpr char kConfigFile[] = "kTal.CFG";

bool IsRegularFile(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// Folds only ASCII a-z to upper case and compares every other byte as it is, so "ktal.hlp" matches
// "kTal.HLP". Names of different lengths never match.
bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// True when `dir` holds kTal.HLP or kTal.CFG, in any case of the names.
bool HoldsOwnFiles(const fs::path& dir) {
  // The exact names are checked cheaply first. The directory scan then catches other spellings,
  // and the first entry whose name matches decides the result. An error opening or reading the
  // directory ends the scan with false.
  if (IsRegularFile(dir / kHelpFile) || IsRegularFile(dir / kConfigFile)) return true;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (SameNameIgnoringCase(name, kHelpFile) || SameNameIgnoringCase(name, kConfigFile))
      return IsRegularFile(it->path());
  }
  return false;
}

// weakly_canonical resolves symlinks and ".." through the part of the path that exists. If it
// fails, a purely lexical normalization is used instead.
std::string Normal(const fs::path& path) {
  std::error_code ec;
  fs::path canonical = fs::weakly_canonical(path, ec);
  return (ec ? path.lexically_normal() : canonical).string();
}

// Only an absolute HOME is used. Otherwise the password entry of the real user supplies the
// directory, and "" is returned when neither is absolute.
std::string HomeDirectory(const char* home) {
  if (home != nullptr && home[0] == '/') return home;
  const passwd* pw = getpwuid(getuid());
  if (pw != nullptr && pw->pw_dir != nullptr && pw->pw_dir[0] == '/') return pw->pw_dir;
  return {};
}

std::string UserDirectory(const char* xdg_config_home, const char* home) {
  // Only an absolute XDG_CONFIG_HOME counts; a relative one is ignored.
  if (xdg_config_home != nullptr && xdg_config_home[0] == '/')
    return (fs::path(xdg_config_home) / "ktal").lexically_normal().string();
  std::string h = HomeDirectory(home);
  if (h.empty()) return {};
  return (fs::path(h) / ".config" / "ktal").lexically_normal().string();
}

}  // namespace

InstallLayout FindInstallLayout(const std::string& program_dir, const char* xdg_config_home,
                                const char* home, const std::string& data_from_bin,
                                const std::string& installed_data_dir) {
  InstallLayout layout;
  // For example, program_dir "/opt/k/bin" with "../share/ktal" gives "/opt/k/bin/../share/ktal",
  // which Normal turns into "/opt/k/share/ktal".
  fs::path beside_bin = fs::path(program_dir) / data_from_bin;
  bool data_beside_bin = !data_from_bin.empty() && IsRegularFile(beside_bin / kHelpFile);
  if (data_beside_bin) {
    layout.data_dir = Normal(beside_bin);
  } else if (!installed_data_dir.empty() && IsRegularFile(fs::path(installed_data_dir) / kHelpFile)) {
    layout.data_dir = Normal(installed_data_dir);
  }
  // Data found only in the compiled-in directory sets data_dir but never sets installed.
  layout.installed = data_beside_bin && !HoldsOwnFiles(program_dir);
  layout.user_dir = UserDirectory(xdg_config_home, home);
  return layout;
}

bool MakeUserDirectory(const std::string& dir) {
  if (dir.empty()) return false;
  std::string partial;
  size_t pos = 0;
  while (pos != std::string::npos) {
    // Each pass creates one more prefix of the path. Tracing "/home/u/.config/ktal": the prefixes
    // are "/home", "/home/u", "/home/u/.config", and then the whole path once find returns npos,
    // which also ends the loop.
    size_t next = dir.find('/', pos + 1);
    partial = dir.substr(0, next);
    // EEXIST is tolerated for existing parents, but it is also returned when a file holds the
    // name. The final stat therefore requires a directory.
    if (!partial.empty() && partial != "/" && mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
    pos = next;
  }
  struct stat st {};
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace ktal
