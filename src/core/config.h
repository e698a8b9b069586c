// kTal.CFG: the program's own text configuration file, read once between the
// two option passes. Every value lands in the Settings of the run (the XLTOUT
// table in the console's translation table); every error is a StartupError
// with code 99 and the line number.
//
// Lines: at most 131 characters are kept; trimmed; empty lines and lines
// starting with ';' are skipped; lines are counted in an 8-bit counter. The
// first word is the keyword, compared without regard to case and tried in
// the fixed order of the keyword table, where some keywords may be
// abbreviated down to a minimum length (OUT, OUTB, OUTBOUND). Besides the
// host's keywords there are two for Linux, tried last:
//   DRIVE <letter>: <linux directory>   maps a DOS drive (relative
//                                       directories are taken from the
//                                       directory of kTal.CFG)
//   COMPORT <n> <device>                COM n is this tty device, fd:N or stdio
#pragma once
#include <cstdio>
#include <string>

#include "console/console.h"
#include "core/settings.h"

namespace ktal {

enum class PathKind { kDirectory, kFile };

// Checks a DOS path against the host's format rules (no `"` `/` `[` `]` `|`
// `<` `>` `+` `=` `;` `,`; a colon only after a drive letter and followed by
// something; no doubled backslash; no name starting with a dot and at most 8
// characters before the dot of the last name; a file path not ending in a
// backslash). A directory path that passes gets a backslash appended when
// it has none. Returns false when the value fails.
bool CheckDosPath(std::string& value, PathKind kind);

class ConfigReader {
 public:
  // `config_dir` is the Linux directory of the file, for relative DRIVE lines.
  ConfigReader(Settings& settings, Console& con, std::string config_dir = ".");

  // Reads every line of the file.
  void ReadFile(std::FILE* file);
  // Applies one line as read (before trimming); `number` is the 8-bit line count.
  void ApplyLine(std::string line, int number);

 private:
  struct Line;
  void Apply(Line& line);
  void NetId(Line& line);
  void Masks(Line& line, bool log_include);
  void XltOut(Line& line);
  void Drive(Line& line);
  void ComPort(Line& line);

  Settings& settings_;
  Console& con_;
  std::string config_dir_;
  int line_count_ = 0;
};

// Reads CfgPath + "kTal.CFG". A file that cannot be opened is no error.
void ReadConfig(Settings& settings, Console& con);

// The Linux directory that holds kTal.CFG, or "." when it cannot be resolved.
std::string ConfigDirectory(const Settings& settings);

}  // namespace ktal
