/*
 * Turns option tokens from the KTAL environment string and the command line into session settings.
 * ScanToken upper-cases a token, takes the letter after '-' or '/', and asks PassHandles whether
 * the current pass owns that letter for that source. If it does, Option applies the rest of the
 * token as the value. OptionPassOver feeds one pass the environment tokens first, then the
 * arguments. Every bad value ends in Fail with one of the codes below.
 */
#include "app/options.h"

#include <cstring>

#include "base/util_text.h"
#include "core/config.h"
#include "app/report.h"

namespace ktal {
namespace {

// Exit codes passed to Fail; kBadPath is used only by the directory options.
constexpr int kStartupFailure = 1, kUnknownOption = 8, kBadRingOption = 9, kBadPath = 99;

// ASCII-only tests, so the result does not depend on the locale.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlnum(char c) { return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Which option letters a pass takes from a source.
bool PassHandles(char letter, TokenSource source, OptionPass pass) {
  // Example: 'C' from the command line is first-only, so the second pass skips it. 'N' from the
  // command line is not first-only, so the second pass takes it.
  bool first_only = letter == 'C' || (letter == 'N' && source == TokenSource::kEnvironment);
  if (pass == OptionPass::kFirst) return first_only;
  return !first_only && !(letter == 'N' && source == TokenSource::kEnvironment);
}

// A directory option: at most 260 bytes, a Linux path (starting with '/')
// taken to its DOS form through the drive map, then checked.
std::string DirectoryOption(const Settings& settings, const std::string& value, const char* format) {
  // Cut to kPathField before mapping; the error message still quotes the whole value.
  std::string dos = value.substr(0, kPathField);
  if (!dos.empty() && dos[0] == '/') {
    auto mapped = settings.drives.ToDos(dos);
    if (!mapped) Fail(kBadPath, 0, format, value.c_str());
    dos = *mapped;
  }
  // The size is checked again after mapping, since the DOS form can differ in length from the
  // Linux path.
  if (dos.size() > kPathField - 1 || !CheckDosPath(dos, PathKind::kDirectory)) Fail(kBadPath, 0, format, value.c_str());
  return dos;
}

void MacroOption(StartupSettings& st, MacroMode mode, const std::string& value) {
  // Only one macro mode per run: a second -] or -[ fails, even for the same mode.
  if (st.macro_mode != MacroMode::kNone) Fail(kStartupFailure, 0, "Conflicting macro mode [%s].", value.c_str());
  // The label must be a single letter or digit; "-]A" gives label 'A'.
  if (value.size() != 1 || !IsAlnum(value[0])) Fail(kStartupFailure, 0, "Bad macro label [%s].", value.c_str());
  st.macro_mode = mode;
  st.macro_label = value[0];
}

// Takes the token without its '-' and the Y, so "-YX2" arrives here as "YX2" and its value is
// "X2": exit mode on port 2. "-YB" gives beep mode on port 1.
void RingOption(StartupSettings& st, const std::string& from_letter) {
  std::string value = from_letter.substr(1);
  if (value.empty() || (value[0] != 'B' && value[0] != 'X'))
    Fail(kBadRingOption, 0, "Bad RingMode [%s]", from_letter.c_str());
  uint16_t port = 1;
  if (value.size() > 1) {
    if (value.size() != 2 || (value[1] != '1' && value[1] != '2'))
      Fail(kBadRingOption, 0, "Bad RingMode Port [%s]", from_letter.c_str());
    port = static_cast<uint16_t>(value[1] - '0');
  }
  st.ring_watch = value[0] == 'B' ? kRingBeep : kRingExit;
  st.ring_port = port;
}

// Clamps rather than wraps; for example, "40000" gives 32767.
int16_t Number16(const std::string& value) {
  long n = LeadingNumber(value);
  if (n > 32767) return 32767;
  if (n < -32768) return -32768;
  return static_cast<int16_t>(n);
}

void Option(Session& session, char letter, const std::string& value, const std::string& token) {
  Settings& s = session.settings;
  StartupSettings& st = s.startup;
  switch (letter) {
    case 'C':
      st.cfg_path = DirectoryOption(s, value, "CfgPath \"%s\", Format");
      break;
    case 'N':
      st.command_line_scan = false;
      break;
    case 'H':
      ShowUsage(session);
      Terminate(0);
    case 'A':
      st.help_path = DirectoryOption(s, value, "HelpPath \"%s\", Format");
      break;
    case 'V':
      // Only the first character counts, so "-VFOO" selects FOSSIL.
      switch (value.empty() ? 0 : value[0]) {
        case 'I': st.driver = VideoDriver::kIbmBios; break;
        case 'D': st.driver = VideoDriver::kDosAnsi; break;
        case 'F': st.driver = VideoDriver::kFossil; break;
        case 'R': st.driver = VideoDriver::kIbmVram; break;
        default: Fail(kStartupFailure, 0, "Bad video mode {%s}", value.c_str());
      }
      break;
    case 'L':
      // Only a leading '0' turns colour off; "-L" and "-L1" turn it on.
      st.colour = !(value.size() >= 1 && value[0] == '0');
      break;
    case ']':
      MacroOption(st, MacroMode::kRecord, value);
      break;
    case '[':
      MacroOption(st, MacroMode::kPlay, value);
      break;
    case 'X':
      // A bare -X clears the port exactly as -K does.
      if (value.empty()) {  // -X alone acts as -K
        st.port = 0;
        st.port_set = false;
      } else if (std::strchr("UAONELGMC", value[0]) != nullptr) {
        st.direct_entry = value[0];
      } else {
        Fail(kStartupFailure, 0, "Bad EXEC option (%c)", value[0]);
      }
      break;
    case 'O':
      s.paths.outbound = DirectoryOption(s, value, "OutboundPath \"%s\", Format");
      break;
    case 'S':
      st.naked_requests = true;
      break;
    case 'Z':
      st.no_fossil_deinit = true;
      break;
    case 'K':
      st.port = 0;
      st.port_set = false;
      break;
    case 'P':
      // The stored port is the number plus one: -P0 stores 1 and -P15 stores 16, and anything
      // above 15 fails. A value that does not start with a digit zeroes the port but leaves
      // port_set as it was.
      if (!value.empty() && IsDigit(value[0])) {
        long n = LeadingNumber(value);
        if (n > 15) Fail(kStartupFailure, 0, "Bad port [%s].  Only 1-16.", value.c_str());
        st.port = static_cast<uint16_t>(n + 1);
        st.port_set = true;
        st.driver = VideoDriver::kFossil;
      } else {
        st.port = 0;
      }
      break;
    case 'B': {
      // The value must be all digits and one of the listed rates; an empty -B gives 0 and fails.
      long n = AllDigits(value) && !value.empty() ? LeadingNumber(value) : 0;
      bool known = false;
      for (long speed : {300L, 1200L, 2400L, 4800L, 9600L, 19200L, 38400L}) known |= n == speed;
      if (!known) Fail(kStartupFailure, 0, "Bad baud [%s].", value.c_str());
      st.port_speed = static_cast<uint16_t>(n);
      break;
    }
    case 'R': {
      // Clamped to 0 through 1,000,000 minutes before multiplying by 60. The deadline is absolute:
      // -R30 gives now plus 1800 seconds.
      long minutes = LeadingNumber(value);
      if (minutes < 0) minutes = 0;
      if (minutes > 1'000'000) minutes = 1'000'000;
      st.deadline = session.clock.NowSeconds() + minutes * 60;
      break;
    }
    case 'F':
      st.file_area = Number16(value);
      break;
    case 'M':
      st.message_area = Number16(value);
      break;
    case 'T':
      // Only the low 16 bits are kept; 65537 becomes 1.
      st.task = static_cast<uint16_t>(LeadingNumber(value) & 0xFFFF);
      break;
    case 'W':
      st.remote_password = value.substr(0, kPasswordMax);
      break;
    case 'Y':
      RingOption(st, token.substr(1));
      break;
    case '$':
      st.dollar = static_cast<int32_t>(LeadingNumber(value));
      break;
    default:
      Fail(kUnknownOption, 0, "Unknown option [%c]", letter);
  }
}

}  // namespace

// Every argument is upper-cased in place, so later scans see capitals. Any -K or -B marks child
// mode; for example, "/b2400" becomes "/B2400" and returns true.
bool PrepareArguments(std::vector<std::string>& args) {
  bool child = false;
  for (std::string& a : args) {
    UpperCase(a);
    if (a.size() >= 2 && (a[0] == '-' || a[0] == '/') && (a[1] == 'K' || a[1] == 'B')) child = true;
  }
  return child;
}

std::vector<std::string> SplitEnvironment(const std::string& ktal) {
  std::vector<std::string> tokens;
  size_t pos = 0;
  // Splits at each single space. Runs of spaces give empty pieces, which are dropped, so "-N  -CX"
  // yields two tokens.
  while (pos < ktal.size()) {
    size_t end = ktal.find(' ', pos);
    if (end == std::string::npos) end = ktal.size();
    if (end > pos) tokens.push_back(ktal.substr(pos, end - pos));
    pos = end + 1;
  }
  return tokens;
}

void ScanToken(Session& session, const std::string& token, TokenSource source, OptionPass pass) {
  if (token.empty()) return;
  // This test comes before PassHandles, so a non-option token is stored as the parm file in both
  // passes. In child mode it is ignored.
  if (token[0] != '-' && token[0] != '/') {
    Settings& s = session.settings;
    if (s.startup.child_mode) return;
    StoreField(s.paths.parm_file, token, kPathField + 1);  // at most 260 bytes
    s.paths.parm_from_command_line = true;
    return;
  }
  std::string upper = token;
  UpperCase(upper);
  // A lone "-" gives the letter ' '. The first pass skips it, and the second pass sends it to
  // Option, which fails with code 8.
  char letter = upper.size() > 1 ? upper[1] : ' ';
  if (!PassHandles(letter, source, pass)) return;
  // The value is everything after the letter, and it is empty for a two-character token.
  Option(session, letter, upper.size() > 2 ? upper.substr(2) : std::string(), upper);
}

void OptionPassOver(Session& session, const std::vector<std::string>& environment,
                    const std::vector<std::string>& args, OptionPass pass) {
  for (const std::string& token : environment) ScanToken(session, token, TokenSource::kEnvironment, pass);
  // Checked after the environment tokens, so an -N there stops this pass's arguments.
  if (!session.settings.startup.command_line_scan) return;
  for (const std::string& token : args) ScanToken(session, token, TokenSource::kCommandLine, pass);
}

void CheckPortOptions(const Settings& settings) {
  // port_set is set only by a numeric -P, so -B without it fails.
  if (settings.startup.port_speed != 0 && !settings.startup.port_set)
    Fail(kStartupFailure, 0, "Baud set (-B) w/o port set (-P)");
}

void ShowUsage(Session& session) {
  Console& con = session.con;
  const StartupSettings& st = session.settings.startup;
  const char* name = "kTal";
  ConPrintf(con, "Syntax: %s ctlpath [opt-1] [opt-2] ... [opt-n]\n", name);
  ConPuts(con, "\n");
  ConPuts(con, "   ctlpath ....... Vorn control file name/path (w/o ext)\n");
  ConPuts(con, "\n");
  ConPrintf(con, "For \"%s=\" environment string only.\n", name);
  ConPrintf(con, "   -C{cfgpath} ... Config file path [Def=%s]\n", st.cfg_path.c_str());
  ConPuts(con, "   -N ............ Suppress command line scan\n");
  ConPuts(con, "\n");
  ConPuts(con, "For environment string -or- command line.\n");
  ConPuts(con, "\n");
  ConPuts(con, "   -H ............ This help text.\n");
  ConPuts(con, "   -~ ............ IBM Graphics Xlated to most similar ASCII\n");
  ConPrintf(con, "   -A{hlppath} ... Assist/HELP path [Def=%s]\n", st.help_path.c_str());
  ConPuts(con, "   -V{idf} ....... I)bm, D)os+Ansi, F)ossil+Ansi\n");
  ConPuts(con, "   -L[0] ......... coLor Rendering:  -L=ON, -L0=OFF\n");
  ConPuts(con, "   -]a ........... Record session macro file, 'MACRO.a'\n");
  ConPuts(con, "   -[a ........... Play session macro file 'MACRO.a'\n");
  ConPuts(con, "   -X{AOLUNEMC} .. DoOnly: Are Out Log Usr Nod Evt Mnu Call\n");
  ConPuts(con, "   -O{outpath} ... Override .PRM file's outbound path\n");
  ConPuts(con, "   -S ............ (S)tarkers file request (w/o POLL)\n\n");
  static constexpr char kPause[] = "[AnyKey]";
  // The pause text's length without its terminator; it is used to back over, blank and back over
  // the prompt after the key.
  constexpr int kPauseLength = sizeof kPause - 1;
  ConPuts(con, kPause);
  KeyGet(con);
  ConRepeat(con, '\b', kPauseLength);
  ConRepeat(con, ' ', kPauseLength);
  ConRepeat(con, '\b', kPauseLength);
  ConPuts(con, "Items used when invoked by Vorn or remotely.\n\n");
  ConPuts(con, "   -Z ............ No FOSSIL de-init on exit (re -Vf & -Pn)\n");
  ConPuts(con, "   -K ............ Local (K)eybaord mode (re Vorn invoking)\n");
  ConPuts(con, "   -Pn ........... Comm (P)ort,  n=1,2,etc, forces FOSSIL (-Vf)\n");
  ConPuts(con, "   -Bn ........... Port Speed, n=1200,2400, (re -Pn)\n");
  ConPuts(con, "   -Rn ........... Remaining session time (mins).\n");
  ConPuts(con, "   -Fn ........... Current Vorn File Area.\n");
  ConPuts(con, "   -Mn ........... Current Vorn Message Area.\n");
  ConPuts(con, "   -W{password} .. Remote Pass(W)ord\n");
  ConPuts(con, "   -Y{B|X} ....... RingWatch: B=BeepOnly or X=FastExit\n");
  ConPuts(con, "\n");
  ConPuts(con, "Examples ...\n");
  ConPuts(con, "\n");
  ConPrintf(con, "%s vorn ........ Use ctl file 'vorn' in curr dir.\n", name);
  ConPrintf(con, "%s \\test\\vcf ... Use ctl file 'VCF' in `\\TEST' dir.\n", name);
  ConPuts(con, "\n");
  ConFlush(con);
}

}  // namespace ktal
