// Where kTal's own files live: beside the program, as on a DOS host, or in
// the usual places of an installed Linux program.
//
// kTal runs *installed* when the data directory that an installation puts
// beside its bin directory (PREFIX/share/ktal for PREFIX/bin/ktal) holds
// kTal.HLP, and the program's own directory holds neither kTal.HLP nor
// kTal.CFG (in any case). Otherwise it runs from a *host tree*: a build
// directory, a copy under the host's drive C: or the demo, whose directory is
// kTal's own.
#pragma once
#include <string>

namespace ktal {

struct InstallLayout {
  bool installed = false;
  // The Linux directory of the shipped data (kTal.HLP): the one beside the
  // bin directory, else the data directory compiled in; "" when neither
  // holds kTal.HLP.
  std::string data_dir;
  // The per-user directory an installed kTal uses when no -C names one:
  // $XDG_CONFIG_HOME/ktal, else ~/.config/ktal; "" when there is no home.
  std::string user_dir;
};

// Where an installation puts the shipped data (CMake's data directory plus
// "ktal"), and the same place relative to the bin directory of the program.
extern const char kInstalledDataDir[];
extern const char kDataDirFromBin[];

// The layout of a program file in the Linux directory `program_dir`.
// `xdg_config_home` and `home` are the environment strings (null when unset);
// with no HOME the password database names the home directory.
InstallLayout FindInstallLayout(const std::string& program_dir, const char* xdg_config_home,
                                const char* home, const std::string& data_from_bin = kDataDirFromBin,
                                const std::string& installed_data_dir = kInstalledDataDir);

// Creates the Linux directory `dir` and its missing parents (mode 0700, as a
// user's configuration directory). True when it exists afterwards.
bool MakeUserDirectory(const std::string& dir);

}  // namespace ktal
