/*
 * Reads the kTal.CFG configuration file and applies it, line by line, to the program's Settings
 * and Console. ReadConfig loads the whole file into memory and hands it to a ConfigReader.
 * ReadFile numbers the lines, ApplyLine trims them and drops comments, and Apply looks up the
 * keyword and stores its values through per-keyword branches and helpers. Each Line yields its
 * words in turn, and any bad value ends the run through Line::Error with the line's number. Later
 * lines see what earlier ones set: DRIVE mappings affect later XLTOUT file lookups, and NETID
 * slots fill up across lines.
 */
#include "core/config.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

#include "base/util_file.h"
#include "base/util_text.h"
#include "core/startup_error.h"
#include "base/ascii.h"
#include "platform/dos_file.h"

namespace ktal {
namespace {

constexpr int kLineKeep = 131;   // characters kept of a line and of a token
constexpr int kConfigError = 99;


}  // namespace

// Checks a DOS path and, for a directory, adds the trailing backslash in place; false means a
// format error. A colon is allowed only as "X:" at the start with something after it, so "C:"
// alone fails. A name may not start with a dot, so "..\X" fails. Only the last name's base is
// limited to 8 characters, and only when it has a dot. For example, the directory "C:\KTAL"
// becomes "C:\KTAL\".
bool CheckDosPath(std::string& value, PathKind kind) {
  if (value.empty()) return false;
  if (value.find_first_of("\"/[]|<>+=;,") != std::string::npos) return false;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != ':') continue;
    if (i != 1 || !IsAsciiLetter(value[0]) || i + 1 >= value.size()) return false;
  }
  if (value.find("\\\\") != std::string::npos) return false;
  // Every name of the path: not starting with a dot; the last one with at
  // most 8 characters before its dot.
  size_t name_start = value.size() >= 2 && value[1] == ':' ? 2 : 0;
  for (size_t i = name_start; i < value.size(); ++i) {
    if (value[i] == '.' && (i == name_start || value[i - 1] == '\\')) return false;
  }
  size_t last_slash = value.find_last_of('\\');
  size_t last_start = last_slash == std::string::npos ? name_start : last_slash + 1;
  size_t dot = value.find('.', last_start);
  if (dot != std::string::npos && dot - last_start > 8) return false;
  if (kind == PathKind::kFile) return value.back() != '\\';
  if (value.back() != '\\') {
    // The value plus the backslash must still fit in a field of kPathField with its terminator.
    if (value.size() + 1 > kPathField - 1) return false;  // no room for the backslash
    value += '\\';
  }
  return true;
}

// One line being taken apart: the words after the keyword come off its front.
struct ConfigReader::Line {
  char text[kLineKeep + 1];
  int number;
  bool quotes;
  // The next word, "" when none is left.
  std::string Next() {
    char word[kLineKeep + 1];
    // Quote characters count only after Apply has set quotes from the keyword, so the keyword
    // itself is always read unquoted.
    int n = NextToken(word, text, sizeof word, "", quotes ? "\"" : nullptr, ";", true, nullptr);
    return n > 0 ? std::string(word) : std::string();
  }
  // Never returns. Every caller relies on this: code after an Error call runs only on valid input.
  [[noreturn]] void Error(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    FailV(kConfigError, number, format, args);
  }
};

ConfigReader::ConfigReader(Settings& settings, Console& con, std::string config_dir)
    : settings_(settings), con_(con), config_dir_(std::move(config_dir)) {}

void ConfigReader::ReadFile(std::FILE* file) {
  char buffer[kLineKeep + 1];
  while (ReadLine(buffer, sizeof buffer, file) >= 0) {
    line_count_ = (line_count_ + 1) & 0xFF;
    ApplyLine(buffer, line_count_);
  }
}

void ConfigReader::ApplyLine(std::string text, int number) {
  // Keeps at most kLineKeep characters. That bound lets the memcpy below, terminator included, fit
  // Line::text.
  if (text.size() > kLineKeep) text.resize(kLineKeep);
  Trim(text);
  // Blank lines and lines whose first non-blank character is ';' set nothing.
  if (text.empty() || text[0] == ';') return;
  Line line;
  std::memcpy(line.text, text.c_str(), text.size() + 1);
  line.number = number;
  line.quotes = false;
  Apply(line);
}

namespace {

// Keywords in the order they are tried; min 0 = the whole word.
enum class Kw {
  kCmdLine, kVideo, kMouse, kParm, kUList, kAList, kColor, kOutbound, kHelp, kNetInfo, kNetId,
  kLogFile, kSysopNdx, kUserFile, kSchedule, kVornSys, kCsDelays, kVornRoot, kGlobal, kDefOcd,
  kFiAttPrio, kSymbols, kNetMsg, kInFile, kInMail, kLogInc, kOhmFmt, kSysop, kSystem, kExec,
  kFossil, kNakedReq, kPort, kSpeed, kRingMode, kRemPwd, kXltOut, kDrive, kComPort,
};
struct Keyword {
  const char* name;
  size_t min;
  bool quotes;
  Kw id;
};
constexpr Keyword kKeywords[] = {
    {"CMDLINE", 3, false, Kw::kCmdLine},   {"VIDEO", 0, false, Kw::kVideo},
    {"MOUSE", 0, false, Kw::kMouse},       {"PARM", 0, false, Kw::kParm},
    {"ULIST", 0, false, Kw::kUList},       {"ALIST", 0, false, Kw::kAList},
    {"COLOR", 0, false, Kw::kColor},       {"OUTBOUND", 3, false, Kw::kOutbound},
    {"HELP", 4, false, Kw::kHelp},         {"NETINFO", 0, false, Kw::kNetInfo},
    {"NETID", 0, false, Kw::kNetId},       {"LOGFILE", 4, false, Kw::kLogFile},
    {"SYSOPNDX", 0, false, Kw::kSysopNdx}, {"USERFILE", 4, false, Kw::kUserFile},
    {"SCHEDULE", 5, false, Kw::kSchedule}, {"VORNSYS", 5, false, Kw::kVornSys},
    {"CSDELAYS", 3, false, Kw::kCsDelays}, {"VORNROOT", 5, true, Kw::kVornRoot},
    {"GLOBAL", 0, true, Kw::kGlobal},      {"DEFOCD", 0, false, Kw::kDefOcd},
    {"FIATTPRIO", 0, false, Kw::kFiAttPrio}, {"SYMBOLS", 0, true, Kw::kSymbols},
    {"NETMSG", 0, true, Kw::kNetMsg},      {"INFILE", 3, true, Kw::kInFile},
    {"INMAIL", 3, true, Kw::kInMail},      {"LOGINC", 0, true, Kw::kLogInc},
    {"OHMFMT", 3, true, Kw::kOhmFmt},      {"SYSOP", 0, true, Kw::kSysop},
    {"SYSTEM", 0, true, Kw::kSystem},      {"EXEC", 0, false, Kw::kExec},
    {"FOSSIL", 0, false, Kw::kFossil},     {"NAKEDREQ", 0, false, Kw::kNakedReq},
    {"PORT", 0, false, Kw::kPort},         {"SPEED", 0, false, Kw::kSpeed},
    {"RINGMODE", 4, false, Kw::kRingMode}, {"REMPWD", 0, true, Kw::kRemPwd},
    {"XLTOUT", 0, true, Kw::kXltOut},      {"DRIVE", 0, true, Kw::kDrive},
    {"COMPORT", 0, false, Kw::kComPort},
};

const Keyword* FindKeyword(std::string_view word) {
  // The first entry that matches wins, so the table order decides between words that share a
  // beginning, such as SYSOPNDX, SYSOP and SYSTEM.
  for (const Keyword& k : kKeywords)
    if (KeywordMatch(word, k.name, k.min)) return &k;
  return nullptr;
}

// ON / OFF: 1, 0, or -1 for anything else.
int OnOff(const std::string& word) {
  if (EqualNoCase(word, "ON")) return 1;
  if (EqualNoCase(word, "OFF")) return 0;
  return -1;
}

bool IsSpeed(const std::string& word) {
  // Only digits are accepted, and only the listed rates. "9600" passes; "9600bps" and "1000" fail.
  if (word.empty() || !AllDigits(word)) return false;
  long n = LeadingNumber(word);
  for (long s : {300L, 1200L, 2400L, 4800L, 9600L, 19200L, 38400L})
    if (n == s) return true;
  return false;
}

// Saturates to the int16_t range instead of wrapping. For example, 40000 gives 32767.
int16_t Clamp16(long n) {
  if (n > 32767) return 32767;
  if (n < -32768) return -32768;
  return static_cast<int16_t>(n);
}

}  // namespace

void ConfigReader::Apply(Line& line) {
  std::string word = line.Next();
  const Keyword* keyword = FindKeyword(word);
  // An empty line cannot get here, so an empty word means the first word did not match. keyword is
  // used only after this never-returning check.
  if (keyword == nullptr) line.Error("Unknown command [%s]", word.c_str());
  // From here on, quoted words are taken whole on keywords that allow them (for example SYSOP "A
  // B").
  line.quotes = keyword->quotes;
  StartupSettings& st = settings_.startup;
  SystemPaths& paths = settings_.paths;
  ConfigSettings& cfg = settings_.config;

  // A required path value: copied, validated, stored.
  auto path_value = [&](std::string& field, PathKind kind, const char* format_error,
                        const char* missing) {
    std::string value = line.Next();
    if (value.empty()) line.Error("%s", missing);
    // The value is cut to kPathField-1 before it is checked, but error messages show the value as
    // it was written.
    std::string checked = value.substr(0, kPathField - 1);
    if (!CheckDosPath(checked, kind)) line.Error(format_error, value.c_str());
    StoreField(field, checked, kPathField);
  };

  switch (keyword->id) {
    case Kw::kCmdLine: {
      std::string v = line.Next();
      int on = OnOff(v);
      if (on < 0) line.Error("CMDline mode [%s], invalid", v.c_str());
      st.command_line_scan = on == 1;
      break;
    }
    case Kw::kVideo: {
      std::string v = line.Next();
      if (EqualNoCase(v, "IBM")) {
        st.driver = VideoDriver::kIbmBios;
      } else if (EqualNoCase(v, "RAM")) {
        st.driver = VideoDriver::kIbmVram;
        std::string seg = line.Next();
        if (!seg.empty()) {
          if (seg.size() != 4 || !AllHex(seg)) line.Error("Bad Video Ram SEG Addr [%s]", seg.c_str());
          // Four hex digits: "B800" gives 0xB800. Without a segment the previous video_segment
          // stays.
          cfg.video_segment = static_cast<uint16_t>(HexValue(seg));
        }
      } else if (EqualNoCase(v, "DOS")) {
        st.driver = VideoDriver::kDosAnsi;
      } else if (EqualNoCase(v, "FOSSIL")) {
        st.driver = VideoDriver::kFossil;
      } else {
        line.Error("Bad Video Mode [%s]", v.c_str());
      }
      break;
    }
    case Kw::kMouse: {
      std::string v = line.Next();
      int on = OnOff(v);
      if (on < 0) line.Error("Bad MOUSE Mode [%s]", v.c_str());
      cfg.mouse = on == 1;
      break;
    }
    case Kw::kParm: {
      std::string v = line.Next();
      if (v.empty()) line.Error("'PARMfile' w/o path");
      if (EqualNoCase(v, "NONE")) {
        st.load_parm_file = false;
        break;
      }
      // A PARM file named on the command line wins over this line. Only a message is printed and
      // the field is left unchanged; PARM NONE still applies.
      if (paths.parm_from_command_line) {
        ConPuts(con_, "Cfg: PARM verb overridden by cmd line.\n");
        break;
      }
      char last = v.back();
      if (last == ':' || last == '.' || last == '\\') line.Error("'PARMfile' name format error");
      StoreField(paths.parm_file, v, kPathField);
      break;
    }
    case Kw::kUList:
    case Kw::kAList: {
      std::string v = line.Next();
      // An empty value leaves the list unchanged without an error. These fields are stored with
      // one character less room than the other paths.
      if (!v.empty()) StoreField(keyword->id == Kw::kUList ? cfg.user_list : cfg.area_list, v, kPathField - 1);
      break;
    }
    case Kw::kColor: {
      std::string v = line.Next();
      int on = OnOff(v);
      if (on < 0) line.Error("Bad Color Mode [%s]", v.c_str());
      st.colour = on == 1;
      break;
    }
    case Kw::kOutbound:
      path_value(paths.outbound, PathKind::kDirectory, "OUT path \"%s\", Fmt Err", "'OUTbound' w/o path");
      break;
    case Kw::kHelp:
      path_value(st.help_path, PathKind::kDirectory, "HELP path \"%s\", Fmt Err", "'HELP' w/o path");
      break;
    case Kw::kNetInfo:
      path_value(paths.nodelist_dir, PathKind::kDirectory, "NETINFO path \"%s\", Fmt Err",
                 "'NETINFO' w/o path");
      break;
    case Kw::kNetId:
      NetId(line);
      break;
    case Kw::kLogFile:
      path_value(paths.log_file, PathKind::kFile, "LOG path \"%s\", Fmt Err", "'LOGfile' w/o name");
      break;
    case Kw::kSysopNdx:
    case Kw::kUserFile: {
      std::string v = line.Next();
      bool user = keyword->id == Kw::kUserFile;
      if (v.empty()) line.Error(user ? "'USERfile' w/o path\\name.ext" : "'SysopNdx' w/o path\\name.ext");
      DosPathParts parts = SplitDosPath(v);
      // The path is split and rebuilt. For USERFILE, the index path is the same drive, directory
      // and name with the extension ".ndx".
      std::string joined = MakeDosPath(parts.drive, parts.dir, parts.name, parts.ext);
      if (user) {
        StoreField(paths.user_file, joined, kPathField);
        StoreField(paths.user_index, MakeDosPath(parts.drive, parts.dir, parts.name, ".ndx"), kPathField);
      } else {
        StoreField(paths.sysop_index, joined, kPathField);
      }
      break;
    }
    case Kw::kSchedule: {
      std::string v = line.Next();
      if (v.empty()) line.Error("'SCHEDule' w/o path+name");
      std::string value = v.substr(0, kPathField - 1);
      // A name without a dot gets ".Dat", so "SCHED" becomes "SCHED.Dat". The length is checked
      // again after that, because the added extension can overflow the field.
      if (value.find('.') == std::string::npos) value += ".Dat";
      if (value.size() > kPathField - 1 || !CheckDosPath(value, PathKind::kFile))
        line.Error("SCHED path \"%s\", Fmt Err", v.c_str());
      StoreField(paths.schedule, value, kPathField);
      break;
    }
    case Kw::kVornSys:
      path_value(paths.system_dir, PathKind::kDirectory, "System File path \"%s\", Fmt Err",
                 "'VORNSys' w/o path");
      break;
    case Kw::kCsDelays: {
      long local = LeadingNumber(line.Next());
      long remote = LeadingNumber(line.Next());
      // Minimum delays are 5 (local) and 15 (remote). Larger values are capped at 32767.
      if (local < 5 || remote < 15) line.Error("Call Stat Delay(s) too short.");
      cfg.csdelay_local = static_cast<int>(local > 32767 ? 32767 : local);
      cfg.csdelay_remote = static_cast<int>(remote > 32767 ? 32767 : remote);
      break;
    }
    case Kw::kVornRoot:
      path_value(paths.vorn_root, PathKind::kDirectory, "Vorn Root path \"%s\", Fmt Err", "'VORNRoot' w/o Name");
      break;
    case Kw::kGlobal:
      path_value(paths.global_data, PathKind::kFile, "'Global' file path \"%s\", Fmt Err",
                 "'Global' keyword w/o file path");
      break;
    case Kw::kDefOcd: {
      long n = LeadingNumber(line.Next());
      // The value is clamped only for printing in the message; the range check uses the full
      // number.
      if (n < 5 || n > 40) line.Error("Bad Call Delay [%d].  Use %d-%d", static_cast<int>(Clamp16(n)), 5, 40);
      cfg.default_call_delay = static_cast<uint8_t>(n);
      break;
    }
    case Kw::kFiAttPrio: {
      std::string v = line.Next();
      // Only the first character counts, upper-cased: "hold" gives 'H'.
      char c = v.empty() ? 0 : static_cast<char>(v[0] >= 'a' && v[0] <= 'z' ? v[0] - 32 : v[0]);
      if (c != 'N' && c != 'C' && c != 'H' && c != 'D') line.Error("Bad default FiAtt Prio [%s]", v.c_str());
      cfg.fileattach_flavour = c;
      break;
    }
    case Kw::kSymbols: {
      std::string v = line.Next();
      if (v.empty()) line.Error("'SYMBOLS' w/o set");
      if (EqualNoCase(v, "IBM")) cfg.ascii_symbols = false;
      else if (EqualNoCase(v, "ASCII")) cfg.ascii_symbols = true;
      else line.Error("Bad 'SYMBOLS' set.  Must be 'ASCII' or 'IBM'");
      break;
    }
    case Kw::kNetMsg:
      path_value(paths.net_mail, PathKind::kDirectory, "NETMSG path \"%s\", Fmt Err", "'NETMSG' w/o path");
      break;
    case Kw::kInFile:
      path_value(paths.inbound_files, PathKind::kDirectory, "INFile path \"%s\", Fmt Err", "'INFile' w/o path");
      break;
    case Kw::kInMail:
      // INMAIL and NETMSG store into the same field, so whichever line comes later wins.
      path_value(paths.net_mail, PathKind::kDirectory, "INMail path \"%s\", Fmt Err", "'INMail' w/o path");
      break;
    case Kw::kLogInc:
      Masks(line, true);
      break;
    case Kw::kOhmFmt:
      Masks(line, false);
      break;
    case Kw::kSysop:
    case Kw::kSystem: {
      std::string v = line.Next();
      bool sysop = keyword->id == Kw::kSysop;
      if (v.empty()) line.Error(sysop ? "'SYSOP' w/o Name" : "'SYSTEM' w/o Name");
      StoreField(sysop ? paths.sysop_name : paths.system_name, v, kNameField);
      break;
    }
    case Kw::kExec: {
      static constexpr struct {
        const char* word;
        char letter;
      } kModes[] = {{"OUTBOUND", 'O'}, {"NODELIST", 'N'}, {"LOGVIEW", 'L'}, {"USER", 'U'}, {"AREA", 'A'},
                    {"EVENTS", 'E'},   {"CALLS", 'C'},    {"GLOBAL", 'G'},  {"MENU", 'M'}};
      std::string v = line.Next();
      char letter = 0;
      for (const auto& m : kModes)
        if (EqualNoCase(v, m.word)) letter = m.letter;
      if (letter == 0) line.Error("Bad EXEC Mode [%s]", v.c_str());
      st.direct_entry = letter;
      break;
    }
    case Kw::kFossil: {
      std::string v = line.Next();
      if (!EqualNoCase(v, "ACTIVE")) line.Error("Bad FOSSIL Status [%s]", v.c_str());
      st.no_fossil_deinit = true;
      break;
    }
    case Kw::kNakedReq:
      st.naked_requests = true;
      break;
    case Kw::kPort: {
      long n = LeadingNumber(line.Next());
      // The PORT value is zero-based and stored plus one: PORT 0 gives port 1. The error message
      // shows the stored form too.
      if (n < 0 || n > 15) line.Error("Bad PORT Value [%d]", static_cast<int>(Clamp16(n)) + 1);
      st.port = static_cast<uint16_t>(n + 1);
      st.port_set = true;
      break;
    }
    case Kw::kSpeed: {
      std::string v = line.Next();
      if (!IsSpeed(v)) line.Error("Bad SPEED [%s]", v.c_str());
      st.port_speed = static_cast<uint16_t>(LeadingNumber(v));
      break;
    }
    case Kw::kRingMode: {
      std::string mode = line.Next();
      RingWatch watch;
      if (EqualNoCase(mode, "BEEP")) watch = kRingBeep;
      else if (EqualNoCase(mode, "EXIT")) watch = kRingExit;
      else line.Error("Bad RingMode [%s].  Use BEEP or EXIT.", mode.c_str());
      std::string port = line.Next();
      // The port must be exactly "1" or "2", so port[0] below is always that digit.
      if (port != "1" && port != "2") line.Error("Bad RingMode Port [%s]", port.c_str());
      st.ring_watch = watch;
      st.ring_port = static_cast<uint16_t>(port[0] - '0');
      break;
    }
    case Kw::kRemPwd: {
      std::string v = line.Next();
      if (v.empty()) line.Error("'REMPWD' w/o value");
      // Longer values are cut to kPasswordMax characters without an error.
      st.remote_password = v.substr(0, kPasswordMax);
      break;
    }
    case Kw::kXltOut:
      XltOut(line);
      break;
    case Kw::kDrive:
      Drive(line);
      break;
    case Kw::kComPort:
      ComPort(line);
      break;
  }
}

void ConfigReader::NetId(Line& line) {
  ConfigSettings& cfg = settings_.config;
  // Slots fill across all NETID lines. Once kAddressSlots are used, further tokens are not read
  // and raise no error.
  for (std::string token = line.Next(); !token.empty() && cfg.netid_count < kAddressSlots;
       token = line.Next()) {
    int i = cfg.netid_count;
    size_t colon = token.find(':');
    if (colon == std::string::npos) line.Error("No Zone in NETID[%d] \"%s\"", i, token.c_str());
    size_t slash = token.find('/', colon);
    if (slash == std::string::npos) line.Error("No '/' in NETID[%d] \"%s\"", i, token.c_str());
    size_t dot = token.find('.', colon);
    NetAddress& a = settings_.paths.addresses[static_cast<size_t>(i)];
    // "2:280/1.5" gives zone 2, net 280, node 1, point 5. Without a dot the point is 0, and each
    // part is clamped to int16_t.
    a.zone = Clamp16(LeadingNumber(std::string_view(token).substr(0, colon)));
    a.net = Clamp16(LeadingNumber(std::string_view(token).substr(colon + 1)));
    a.node = Clamp16(LeadingNumber(std::string_view(token).substr(slash + 1)));
    a.point = dot == std::string::npos ? 0 : Clamp16(LeadingNumber(std::string_view(token).substr(dot + 1)));
    ++cfg.netid_count;
  }
}

void ConfigReader::Masks(Line& line, bool log_include) {
  struct Word {
    const char* name;
    size_t min;
    uint32_t bit;  // 0 with all = false: NONE
    bool all;
  };
  static constexpr Word kLogWords[] = {{"USER", 0, kLogUser, false},  {"NETWORK", 3, kLogNetwork, false},
                                       {"RUN", 0, kLogRun, false},    {"MISC", 0, kLogMisc, false},
                                       {"ALL", 0, 0, true},           {"NONE", 0, 0, false}};
  static constexpr Word kOhmWords[] = {{"FILES", 4, kOhmFiles, false},   {"NOCALLS", 6, kOhmNoCalls, false},
                                       {"ZARCS", 4, kOhmZarcs, false},   {"ZMODS", 4, kOhmZmods, false},
                                       {"OTHERS", 5, kOhmOthers, false}, {"ALL", 0, 0, true},
                                       {"NONE", 0, 0, false}};
  uint32_t mask = 0;
  bool recognised = false;
  // Words are applied left to right. ALL sets every bit, NONE clears the mask, and other words add
  // their bit, so "ALL NONE USER" leaves only kLogUser. Unknown words are skipped.
  for (std::string token = line.Next(); !token.empty(); token = line.Next()) {
    for (const Word& w : log_include ? std::span<const Word>(kLogWords) : std::span<const Word>(kOhmWords)) {
      if (!KeywordMatch(token, w.name, w.min)) continue;
      recognised = true;
      if (w.all) mask = 0xFFFFFFFFu;
      else if (w.bit == 0) mask = 0;
      else mask |= w.bit;
      break;
    }
  }
  // The error comes only when no word on the line was recognised. Otherwise the result replaces
  // the earlier setting instead of adding to it.
  if (!recognised) line.Error(log_include ? "'LOGINC' w/o value" : "'OHMfmt' w/o value");
  (log_include ? settings_.config.log_include : settings_.config.ohm_filter) = mask;
}

void ConfigReader::XltOut(Line& line) {
  std::string file = line.Next();
  if (file.empty()) line.Error("'XLTOUT' w/o filename");
  std::string second = line.Next();
  const DosDrives& drives = settings_.drives;
  if (!second.empty()) {
    if (!EqualNoCase(second, "DUMP")) line.Error("'XLTOUT %s' Don't know [%s].", file.c_str(), second.c_str());
    // A dump never overwrites an existing file.
    if (FileExists(drives, file)) line.Error("'XLTOUT [%s] DUMP' already exists. REN or DEL, first!", file.c_str());
    // Written beside under a work name and renamed: the dump appears whole
    // or not at all.
    if (!DosWriteWhole(drives, file, std::string_view(reinterpret_cast<const char*>(con_.xlt), sizeof con_.xlt),
                       false)) {
      // Errors that mean the file could not be created are reported as open failures; all others
      // are reported as write errors.
      if (errno == ENOENT || errno == EACCES || errno == EROFS || errno == ENOTDIR)
        line.Error("'XLTOUT [%s] DUMP' Can't open to dump to.", file.c_str());
      line.Error("'XLTOUT [%s] DUMP' Write error.", file.c_str());
    }
    return;
  }
  std::FILE* in = DosOpen(drives, file, "rb");
  if (in == nullptr) line.Error("'XLTOUT' Can't open [%s]", file.c_str());
  // One byte more than needed is read, so a file longer than 256 bytes gives 257 and is rejected
  // just like a short one.
  uint8_t table[257];
  size_t got = std::fread(table, 1, sizeof table, in);
  std::fclose(in);
  if (got != 256) line.Error("'XLTOUT' File [%s] size not 256b.", file.c_str());
  std::memcpy(con_.xlt, table, 256);
  // Loading a translation table also switches output to the ASCII symbol set.
  settings_.config.ascii_symbols = true;
}

void ConfigReader::Drive(Line& line) {
  std::string letter = line.Next();
  if (letter.size() != 2 || letter[1] != ':' || !IsAsciiLetter(letter[0]))
    line.Error("Bad DRIVE letter [%s]", letter.c_str());
  std::string dir = line.Next();
  if (dir.empty()) line.Error("'DRIVE' w/o directory");
  // A relative directory is taken from the configuration file's directory, fixed when the reader
  // was made. The mapped path is canonical, so it stays valid if the working directory changes.
  std::string full = dir[0] == '/' ? dir : config_dir_ + "/" + dir;
  if (!IsDirectory(full)) line.Error("DRIVE %s directory \"%s\" not found", letter.c_str(), dir.c_str());
  settings_.drives.Map(letter[0], CanonicalPath(full));
}

void ConfigReader::ComPort(Line& line) {
  std::string number = line.Next();
  long n = AllDigits(number) && !number.empty() ? LeadingNumber(number) : 0;
  if (n < 1 || n > 16) line.Error("Bad COMPORT [%s]", number.c_str());
  std::string device = line.Next();
  if (device.empty()) line.Error("'COMPORT' w/o device");
  // "FD:" must be followed by digits only, and at least one. Any other device must be "stdio" or
  // an absolute path.
  bool fd = device.size() > 3 && EqualNoCase(device.substr(0, 3), "FD:");
  if (fd && !AllDigits(device.substr(3))) line.Error("Bad COMPORT device [%s]", device.c_str());
  if (!fd && device != "stdio" && device[0] != '/') line.Error("Bad COMPORT device [%s]", device.c_str());
  settings_.config.com_ports[static_cast<int>(n)] = device;
}

std::string ConfigDirectory(const Settings& settings) {
  // An empty cfg_path means the current directory. If the path cannot be translated, "." is used
  // as well.
  auto dir = settings.drives.ToLinux(settings.startup.cfg_path.empty() ? "." : settings.startup.cfg_path);
  return dir ? *dir : ".";
}

void ReadConfig(Settings& settings, Console& con) {
  std::string path = settings.startup.cfg_path + "kTal.CFG";
  auto linux_path = settings.drives.ToLinux(path);
  // No configuration file: the defaults stand. One that is there but cannot
  // be read must never be taken for none: its REMPWD guards the remote door.
  if (!linux_path || !PathExists(*linux_path)) return;
  // The whole file is read into memory first, so a read error is reported before any line has been
  // applied.
  std::string bytes;
  if (!ReadFileBytes(*linux_path, &bytes))
    Fail(kConfigError, 0, "Can't read config file \"%s\": %s", path.c_str(), std::strerror(errno));
  // An empty file changes nothing, and fmemopen is never given a zero size.
  if (bytes.empty()) return;
  std::FILE* file = fmemopen(bytes.data(), bytes.size(), "rb");
  if (file == nullptr)
    Fail(kConfigError, 0, "Can't read config file \"%s\": %s", path.c_str(), std::strerror(errno));
  ConfigReader reader(settings, con, ConfigDirectory(settings));
  // If reading throws, the memory stream is closed before the exception passes on.
  try {
    reader.ReadFile(file);
  } catch (...) {
    std::fclose(file);
    throw;
  }
  std::fclose(file);
}

}  // namespace ktal
