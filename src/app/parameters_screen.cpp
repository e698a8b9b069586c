/*
 * Draws the Parameters screen from the startup settings, system paths, configuration and console
 * state. It redraws after each 'C', which flips colour. The left column is written row after row
 * with newlines from row 5. The right column places each row with ConGoto at column 40. Helper
 * functions pick the colour role for labels and values. AddressLine condenses the address table
 * into one line.
 */
#include "app/parameters_screen.h"

#include <cstdio>
#include <string>

#include "screen/bar_menu.h"
#include "screen/title_bar.h"

namespace ktal {

namespace {


void Label(Console& con, const char* text) {
  SetRoleColour(con, ScreenRole::kLabel);
  ConPuts(con, text);
}

void Value(Console& con, const std::string& text) {
  SetRoleColour(con, ScreenRole::kValue);
  ConPuts(con, text.c_str());
}

// A path value: cut to 28 characters, "(none)" when empty.
void PathRow(Console& con, const char* label, const std::string& path) {
  Label(con, label);
  // The 10-character label plus at most 28 characters of path stays within columns 1 through 38,
  // left of the right column at 40.
  Value(con, path.empty() ? "(none)\n" : path.substr(0, 28) + "\n");
}

void RightRow(Console& con, int row, const char* label, const std::string& value) {
  ConGoto(con, row, 40);
  Label(con, label);
  Value(con, value);
}

// Any other driver value, including kDrvFossil, shows as FOSSIL.
const char* DriverName(int driver) {
  switch (driver) {
    case kDrvIbmVram: return "IBMvRAM";
    case kDrvIbmBios: return "IBM_BIOS";
    case kDrvDosAnsi: return "DOS+ANSI";
    default: return "FOSSIL";
  }
}

// A full mask shows "ALL". Otherwise each set bit below count adds its word in bit order, so a log
// mask of 5 gives "Usr Run ". A mask of 0 gives an empty string.
std::string MaskWords(uint32_t mask, uint32_t all, const char* const* words, int count) {
  if (mask == all) return "ALL";
  std::string out;
  for (int bit = 0; bit < count; ++bit)
    if (mask & (1u << bit)) out += words[bit];
  return out;
}

void DrawParameters(Session& s) {
  Console& con = s.con;
  const StartupSettings& st = s.settings.startup;
  const SystemPaths& paths = s.settings.paths;
  const ConfigSettings& cfg = s.settings.config;
  char buf[128];

  ConColor(con, 7, 0);
  ConClear(con);
  TitleBar(con, "Parameters");
  SetRoleColour(con, ScreenRole::kHeading);
  ConGoto(con, 3, 4);
  ConPuts(con, "System Parameters");
  ConGoto(con, 3, 45);
  ConPrintf(con, "%-4.4s Parameters", kProgramName);

  ConGoto(con, 5, 1);
  Label(con, "Net-Addr: ");
  // Padded or cut to exactly 69 characters, which fills the row after the 10-character label.
  std::snprintf(buf, sizeof buf, "%-69.69s\n", AddressLine(paths.addresses).c_str());
  Value(con, buf);
  Label(con, "BBS-Name: ");
  Value(con, (paths.system_name.empty() ? "(none)" : paths.system_name) + "\n");
  ConPuts(con, "\n");
  Label(con, "BBS-Oper: ");
  Value(con, (paths.sysop_name.empty() ? "(none)" : paths.sysop_name) + "\n");
  PathRow(con, "Net-Data: ", paths.nodelist_dir);
  PathRow(con, "Net-Msgs: ", paths.net_mail);
  PathRow(con, "File-In-: ", paths.inbound_files);
  PathRow(con, "Mail-Out: ", paths.outbound);
  Label(con, "ParmFile: ");
  // The whole path, as far as the row holds it.
  Value(con, st.load_parm_file ? (paths.parm_file.empty() ? "(none)" : paths.parm_file.substr(0, 69)) + "\n"
                               : std::string("(Naked)\n"));
  PathRow(con, "VornHome: ", paths.vorn_root);
  PathRow(con, "SysFiles: ", paths.system_dir);
  PathRow(con, "UserFile: ", paths.user_file);
  PathRow(con, "IndxFile: ", paths.user_index);
  PathRow(con, "SchdFile: ", paths.schedule);
  PathRow(con, "GlobData: ", paths.global_data);
  PathRow(con, "Log-File: ", paths.log_file);

  int driver = con.mode & kDriverMask;
  RightRow(con, 8, "VideoOut: ", DriverName(driver));
  if (driver == kDrvIbmVram) {
    ConGoto(con, 8, 58);
    std::snprintf(buf, sizeof buf, "at 0x%4lX\n",
                  static_cast<unsigned long>(cfg.video_segment ? cfg.video_segment : 0xB800));
    Value(con, buf);
  }
  std::string mode;
  if (con.mode & kLocI) mode += "LocI ";
  if (con.mode & kLocO) mode += "LocO ";
  if (con.mode & kRemI) mode += "RemI ";
  if (con.mode & kRemO) mode += "RemO";
  RightRow(con, 9, "ConsMode: ", mode);
  RightRow(con, 10, "FOSSexit: ", st.no_fossil_deinit ? "Fossil Active\n" : "-na-         \n");
  std::string ring = "None";
  if (st.ring_watch != kRingNone)
    ring = std::string(st.ring_watch == kRingBeep ? "Beep " : "EXIT ") +
           (st.ring_port == 2 ? "COM2:" : "COM1:");
  RightRow(con, 11, "RingMode: ", ring);
  RightRow(con, 12, "Coloring: ", con.colour ? "COLOR" : "Mono");
  RightRow(con, 13, "Att-Reqs: ", st.naked_requests ? "Naked Requests\n" : "REQ's FileAtt'd\n");
  // The label is the program name's first four characters, padded to four, followed by "Root: ".
  std::snprintf(buf, sizeof buf, "%-4.4sRoot: ", kProgramName);
  ConGoto(con, 14, 40);
  PathRow(con, buf, st.ktal_root);
  ConGoto(con, 15, 40);
  PathRow(con, "HelpPath: ", st.help_path);
  RightRow(con, 16, "VornMode: ", st.child_mode ? "Vorn Child" : "Native");
  static constexpr const char* kOhmWords[] = {"Fil ", "NoCal ", "0Arc ", "BadXfr ", "Misc "};
  // 31 and 15 are the masks with all five or all four bits set, which MaskWords shows as "ALL".
  RightRow(con, 17, "OutbIncs: ", MaskWords(cfg.ohm_filter, 31, kOhmWords, 5));
  static constexpr const char* kLogWords[] = {"Usr ", "Net ", "Run ", "Misc "};
  RightRow(con, 18, "LogFIncs: ", MaskWords(cfg.log_include, 15, kLogWords, 4));
  if (st.port_set) {
    std::snprintf(buf, sizeof buf, "%d baud\n", st.port_speed);
    RightRow(con, 19, "BaudRate: ", buf);
    std::snprintf(buf, sizeof buf, "COM%d:\n", st.port);
    RightRow(con, 20, "CommPort: ", buf);
  } else {
    RightRow(con, 19, "BaudRate: ", "n/a\n");
    RightRow(con, 20, "CommPort: ", "n/a\n");
  }
  if (st.deadline != 0) {
    // Minutes left at the moment of drawing, truncated by integer division; this goes negative
    // once the deadline has passed.
    std::snprintf(buf, sizeof buf, "%ld mins\n",
                  static_cast<long>((st.deadline - s.clock.NowSeconds()) / 60));
    RightRow(con, 21, "TimLimit: ", buf);
  } else {
    RightRow(con, 21, "TimLimit: ", "(none)\n");
  }
  ConColor(con, 7, 0);
}

}  // namespace

int ParametersScreen(Session& s) {
  for (;;) {
    DrawParameters(s);
    // Any key but 'C' returns to the main menu. 'C' flips colour in both the console and the
    // startup settings, then the loop redraws.
    int k = StatusPrompt(s.con, 1, "", "~<enter> for Main Menu");
    if (k != 'C') return 0;
    s.con.colour = !s.con.colour;
    s.settings.startup.colour = s.con.colour;
  }
}

// A zone or net is written only when it differs from the previous address in use, so order
// matters. For example, 1:234/5 followed by 1:234/6.1 gives "1:234/5 6.1 ". Net starts at -1 so
// the first address always shows its net. Zone starts at 0, so a zone-0 address gets no zone
// prefix. Each node ends with a space, including the last.
std::string AddressLine(const AddressTable& addresses) {
  std::string line;
  int zone = 0, net = -1;
  char buf[32];
  for (const NetAddress& a : addresses) {
    if (!AddressInUse(a)) continue;
    if (a.zone != zone) {
      std::snprintf(buf, sizeof buf, "%d:", a.zone);
      line += buf;
      zone = a.zone;
      net = -1;
    }
    if (a.net != net) {
      std::snprintf(buf, sizeof buf, "%d/", a.net);
      line += buf;
      net = a.net;
    }
    if (a.point != 0)
      std::snprintf(buf, sizeof buf, "%d.%d ", a.node, a.point);
    else
      std::snprintf(buf, sizeof buf, "%d ", a.node);
    line += buf;
  }
  return line;
}

}  // namespace ktal
