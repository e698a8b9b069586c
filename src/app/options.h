// The option scanner: the KTAL environment string and the command line, read
// in two passes around kTal.CFG.
//
//   pass    environment tokens     command-line tokens
//   first   only C and N           only C
//   second  all but C and N        all but C
//
// So -N in the environment switches the command line off for both passes
// (CMDline ON in kTal.CFG brings the second pass back), and -C chooses the
// configuration directory before the file is read. A token that does not
// start with '-' or '/' is the ctlpath (the host's control file, without
// extension), ignored in child mode. Errors are StartupErrors: 99 for the
// path options, 1, 8 (unknown option) and 9 (ring watch) for the rest. -H
// shows the usage text and ends the run with code 0.
#pragma once
#include <string>
#include <vector>

#include "core/session.h"

namespace ktal {

enum class OptionPass { kFirst, kSecond };
enum class TokenSource { kEnvironment, kCommandLine };

// Upper-cases every argument in place; returns true (child mode) when one
// starts with '-' or '/' followed by K or B.
bool PrepareArguments(std::vector<std::string>& args);

// The KTAL string split at spaces (empty tokens dropped).
std::vector<std::string> SplitEnvironment(const std::string& ktal);

// Scans one token in one pass.
void ScanToken(Session& session, const std::string& token, TokenSource source, OptionPass pass);

// One whole pass: the environment tokens, then (while the command-line scan
// is on) the arguments.
void OptionPassOver(Session& session, const std::vector<std::string>& environment,
                    const std::vector<std::string>& args, OptionPass pass);

// After the second pass: a port speed needs a port.
void CheckPortOptions(const Settings& settings);

// The usage text of -H, through the console, with its [AnyKey] pause.
void ShowUsage(Session& session);

}  // namespace ktal
