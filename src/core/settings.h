// The settings of one run, filled at start-up and handed down to every
// manager (nothing here is a global):
//   StartupSettings  the option scanner's values (command line, KTAL, kTal.CFG)
//   SystemPaths      the host's paths and names and the address table, from
//                    kTal.CFG and the host parameter file
//   ConfigSettings   the remaining values of kTal.CFG
// Text fields keep the sizes of the host's fixed fields: a value is cut to
// the field size minus one when it is stored (see StoreField).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "base/util_time.h"
#include "nodelist/net_address.h"
#include "platform/dos_path.h"

namespace ktal {

constexpr size_t kPathField = 260;     // every path field
constexpr size_t kNameField = 36;      // system and operator names
constexpr size_t kPasswordMax = 16;    // characters of the remote password
constexpr int kAddressSlots = 16;      // entries of the address table
constexpr int kParmAddressSlots = 15;  // of them, filled from the parameter file

// Stores `value` in a fixed field of `field_size` bytes (zero terminator
// included): at most field_size - 1 characters are kept.
inline void StoreField(std::string& field, std::string_view value, size_t field_size) {
  field.assign(value.substr(0, field_size - 1));
}

// The address table: up to 16 addresses, slot 0 the system's main address;
// a slot is in use when its zone is not 0.
using AddressTable = std::array<NetAddress, kAddressSlots>;
inline bool AddressInUse(const NetAddress& a) { return a.zone != 0; }

// The requested console driver (the low two bits of ConsMode).
enum class VideoDriver : uint8_t { kIbmVram = 0, kIbmBios = 1, kDosAnsi = 2, kFossil = 3 };

enum class MacroMode : uint8_t { kNone, kRecord, kPlay };

// Ring watch modes.
enum RingWatch : uint8_t { kRingNone = 0, kRingBeep = 1, kRingExit = 2 };

struct StartupSettings {
  bool colour = true;                          // colour rendering (-L, -L0, COLOR)
  VideoDriver driver = VideoDriver::kDosAnsi;  // requested driver (-V, -P, VIDEO)
  bool command_line_scan = true;               // -N (environment), CMDline
  bool load_parm_file = true;                  // PARM NONE turns it off
  bool child_mode = false;                     // -K/-B seen on the command line
  char direct_entry = 0;                       // manager letter (-X, EXEC); 0 = none
  uint16_t port = 0;                           // COM number, 0 = none
  bool port_set = false;                       // -P, -K, PORT
  uint16_t port_speed = 0;                     // baud, 0 = leave as is
  int64_t deadline = 0;                        // seconds since 1970, 0 = none (-R)
  std::string remote_password;                 // at most 16 characters (-W, REMPWD)
  RingWatch ring_watch = kRingNone;            // -Y, RingMode
  uint16_t ring_port = 1;                      // COM1 or COM2
  bool no_fossil_deinit = false;               // -Z, FOSSIL ACTIVE
  bool naked_requests = false;                 // -S, NakedReq
  uint16_t task = 0;                           // -T
  MacroMode macro_mode = MacroMode::kNone;     // -]a, -[a
  char macro_label = 0;                        // the letter or digit of MACRO.x
  int16_t file_area = -1;                      // -F (stored only)
  int16_t message_area = -1;                   // -M (stored only)
  int32_t dollar = 0;                          // -$ (stored only)

  // The program's own directories, in DOS form, each ending in a backslash.
  std::string ktal_root;  // kTalRoot: where the program file is
  std::string cfg_path;   // CfgPath: where kTal.CFG is (-C)
  std::string help_path;  // HelpPath: where kTal.HLP is (-A, HELP)
};

struct SystemPaths {
  std::string parm_file;     // ctlpath, PARM; derived by the parameter-file loader
  bool parm_from_command_line = false;  // the ctlpath argument gave parm_file
  std::string system_name;   // SYSTEM (36)
  std::string sysop_name;    // SYSOP (36)
  std::string outbound;      // -O, OUTBOUND
  std::string nodelist_dir;  // NETINFO
  std::string system_dir;    // VORNSys
  std::string menu_dir;      // parameter file only
  std::string inbound_files; // INFile
  std::string net_mail;      // NETMSG, INMail
  std::string global_data;   // GLOBAL
  std::string user_file;     // USERFILE
  std::string user_index;    // derived from the user file
  std::string sysop_index;   // SYSOPNDX, else derived from the nodelist directory
  std::string schedule;      // SCHEDule (".Dat" appended when it has no dot)
  std::string log_file;      // LOGFile
  std::string vorn_root;     // VORNRoot
  AddressTable addresses{};  // NETID, parameter file
};

// Bits of the Log Surveyor's group mask (LOGINC).
enum LogInclude : uint32_t { kLogUser = 1, kLogNetwork = 2, kLogRun = 4, kLogMisc = 8 };
// Bits of the Outbound Manager's minor-item filter (OHMfmt).
enum OhmFilter : uint32_t {
  kOhmFiles = 1, kOhmNoCalls = 2, kOhmZarcs = 4, kOhmZmods = 8, kOhmOthers = 16,
};

struct ConfigSettings {
  bool mouse = false;                    // MOUSE ON
  uint16_t video_segment = 0;            // VIDEO RAM xxxx; 0 = found at start
  std::string user_list = "VORNUSER.LST";  // ULIST (259)
  std::string area_list = "VORNAREA.LST";  // ALIST (259), not read by anything
  int csdelay_local = 15;                // CSDelays: Call Status refresh, seconds
  int csdelay_remote = 30;
  uint8_t default_call_delay = 15;       // DEFOCD, 5..40
  char fileattach_flavour = 'N';         // FiAttPrio: N, C, H or D
  bool ascii_symbols = false;            // SYMBOLS ASCII (or a loaded XLTOUT table,
                                         // which goes straight into the console's table)
  uint32_t log_include = kLogUser | kLogNetwork;  // LOGINC
  uint32_t ohm_filter = kOhmFiles | kOhmNoCalls;  // OHMfmt
  int netid_count = 0;                   // addresses stored by NETID lines so far
  std::map<int, std::string> com_ports;  // COMPORT n <device>: COM n -> device
};

// Everything start-up hands down.
struct Settings {
  StartupSettings startup;
  SystemPaths paths;
  ConfigSettings config;
  DosDrives drives;  // DRIVE lines
  TimeZone zone;     // from TZ
};

}  // namespace ktal
