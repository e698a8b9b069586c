/*
 * Tests the configuration reader in two ways: ConfigRun hands lines straight to a ConfigReader
 * with line numbers counted from 1 and turns a thrown StartupError into its message, while
 * ConfigFileTest maps drive C: to a temporary directory and runs ReadConfig on a kTal.CFG written
 * there. Keywords are accepted down to a minimum abbreviation in any case, and their values are
 * checked by table lookups, number ranges and CheckDosPath, which appends a backslash to directory
 * paths. Each error in the table carries code 99 and the line it came from. XLTOUT either loads a
 * 256-byte table into the console's xlt or dumps the current one to a file.
 */
#include "core/config.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/dos_file.h"
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/report.h"
#include "support/test_console.h"

namespace ktal {
namespace {

namespace fs = std::filesystem;

// Applies configuration lines to fresh settings, line numbers from 1.
struct ConfigRun {
  // Each ConfigRun gets fresh Settings and its own console, which receives messages such as the
  // PARM override.
  Settings settings;
  test::TestConsole t;
  // DRIVE lines with relative directories are resolved against config_dir.
  std::string config_dir = ".";
  // Each call builds a new ConfigReader over the same settings, so values from earlier calls stay
  // in place while line numbers start again at 1.
  void Lines(const std::vector<std::string>& lines) {
    ConfigReader reader(settings, t.con, config_dir);
    int n = 0;
    for (const auto& l : lines) reader.ApplyLine(l, ++n);
  }
  // The error of the last line, "" when every line was accepted.
  std::string ErrorOf(const std::vector<std::string>& lines, int* line = nullptr, int* code = nullptr) {
    try {
      Lines(lines);
    } catch (const StartupError& e) {
      if (line) *line = e.line;
      if (code) *code = e.code;
      return e.message;
    }
    return "";
  }
};

struct ErrorCase {
  const char* line;
  const char* message;
};

TEST(ReadConfig, EveryErrorMessage) {
  const ErrorCase cases[] = {
      {"FROBNICATE 1", "Unknown command [FROBNICATE]"},
      {"OU c:\\mail", "Unknown command [OU]"},
      {"CMD MAYBE", "CMDline mode [MAYBE], invalid"},
      {"VIDEO RAM B80", "Bad Video Ram SEG Addr [B80]"},
      {"VIDEO RAM B80G", "Bad Video Ram SEG Addr [B80G]"},
      {"VIDEO CGA", "Bad Video Mode [CGA]"},
      {"MOUSE YES", "Bad MOUSE Mode [YES]"},
      {"PARM c:\\vorn\\", "'PARMfile' name format error"},
      {"PARM c:", "'PARMfile' name format error"},
      {"PARM vorn.", "'PARMfile' name format error"},
      {"PARM", "'PARMfile' w/o path"},
      {"COLOR BLUE", "Bad Color Mode [BLUE]"},
      {"OUTBOUND c:/mail", "OUT path \"c:/mail\", Fmt Err"},
      {"OUTB", "'OUTbound' w/o path"},
      {"HELP c:\\\\help", "HELP path \"c:\\\\help\", Fmt Err"},
      {"HELP", "'HELP' w/o path"},
      {"NETINFO c:\\nodes+", "NETINFO path \"c:\\nodes+\", Fmt Err"},
      {"NETINFO", "'NETINFO' w/o path"},
      {"NETID 234/56", "No Zone in NETID[0] \"234/56\""},
      {"NETID 1:234", "No '/' in NETID[0] \"1:234\""},
      {"LOGF c:\\vorn\\", "LOG path \"c:\\vorn\\\", Fmt Err"},
      {"LOGFILE", "'LOGfile' w/o name"},
      {"SYSOPNDX", "'SysopNdx' w/o path\\name.ext"},
      {"USERFILE", "'USERfile' w/o path\\name.ext"},
      {"SCHEDule c:\\vorn\\", "SCHED path \"c:\\vorn\\\", Fmt Err"},
      {"SCHED", "'SCHEDule' w/o path+name"},
      {"VORNSYS ;c:\\x", "'VORNSys' w/o path"},  // the ; starts a comment
      {"VORNS c:\\sys=", "System File path \"c:\\sys=\", Fmt Err"},
      {"CSDelays 5 14", "Call Stat Delay(s) too short."},
      {"CSD 4 30", "Call Stat Delay(s) too short."},
      {"VORNRoot \"c:\\my root\\[x]\"", "Vorn Root path \"c:\\my root\\[x]\", Fmt Err"},
      {"VORNR", "'VORNRoot' w/o Name"},
      {"GLOBAL c:\\vorn\\", "'Global' file path \"c:\\vorn\\\", Fmt Err"},
      {"GLOBAL", "'Global' keyword w/o file path"},
      {"DEFOCD 4", "Bad Call Delay [4].  Use 5-40"},
      {"DEFOCD 41", "Bad Call Delay [41].  Use 5-40"},
      {"FIATTPRIO X", "Bad default FiAtt Prio [X]"},
      {"SYMBOLS EBCDIC", "Bad 'SYMBOLS' set.  Must be 'ASCII' or 'IBM'"},
      {"SYMBOLS", "'SYMBOLS' w/o set"},
      {"NETMSG c:\\a|b", "NETMSG path \"c:\\a|b\", Fmt Err"},
      {"NETMSG", "'NETMSG' w/o path"},
      {"INF .\\files", "INFile path \".\\files\", Fmt Err"},
      {"INFILE", "'INFile' w/o path"},
      {"INM c:mail:", "INMail path \"c:mail:\", Fmt Err"},
      {"INMAIL", "'INMail' w/o path"},
      {"LOGINC FOO", "'LOGINC' w/o value"},
      {"LOGINC", "'LOGINC' w/o value"},
      {"OHM NOCAL", "'OHMfmt' w/o value"},
      {"SYSOP", "'SYSOP' w/o Name"},
      {"SYSTEM ;just a comment", "'SYSTEM' w/o Name"},
      {"EXEC SHELL", "Bad EXEC Mode [SHELL]"},
      {"FOSSIL PASSIVE", "Bad FOSSIL Status [PASSIVE]"},
      {"PORT 16", "Bad PORT Value [17]"},
      {"PORT -2", "Bad PORT Value [-1]"},
      {"SPEED 14400", "Bad SPEED [14400]"},
      {"SPEED", "Bad SPEED []"},
      {"RingMode BUZZ 1", "Bad RingMode [BUZZ].  Use BEEP or EXIT."},
      {"RING EXIT 3", "Bad RingMode Port [3]"},
      {"REMPWD", "'REMPWD' w/o value"},
      {"XLTOUT", "'XLTOUT' w/o filename"},
      {"XLTOUT c:\\x.tbl SAVE", "'XLTOUT c:\\x.tbl' Don't know [SAVE]."},
      {"DRIVE CC: /tmp", "Bad DRIVE letter [CC:]"},
      {"DRIVE D:", "'DRIVE' w/o directory"},
      {"DRIVE D: /no/such/dir/anywhere", "DRIVE D: directory \"/no/such/dir/anywhere\" not found"},
      {"COMPORT 17 /dev/ttyS0", "Bad COMPORT [17]"},
      {"COMPORT 2", "'COMPORT' w/o device"},
      {"COMPORT 2 fd:x", "Bad COMPORT device [fd:x]"},
      {"COMPORT 2 ttyS1", "Bad COMPORT device [ttyS1]"},
  };
  for (const auto& c : cases) {
    ConfigRun run;
    int line = 0, code = 0;
    // Two harmless lines first, so the error is on line 3.
    EXPECT_EQ(run.ErrorOf({"; comment", "", c.line}, &line, &code), c.message) << c.line;
    EXPECT_EQ(line, 3) << c.line;
    EXPECT_EQ(code, 99) << c.line;
  }
}

// min is the shortest abbreviation the reader accepts.
struct KeywordCase {
  const char* name;  // the whole keyword, upper case
  size_t min;        // 0: only the whole word
  const char* value;
};

// Every keyword in the order they are tried, with its minimum length: the
// shortest accepted form works in any case, one letter less (or one more,
// for whole words) is an unknown command.
TEST(ReadConfig, KeywordMinimumLengths) {
  // Table order follows the order in which the reader tries keywords. A min of 0 means only the
  // whole word is accepted.
  const KeywordCase cases[] = {
      {"CMDLINE", 3, "ON"},          {"VIDEO", 0, "DOS"},        {"MOUSE", 0, "OFF"},
      {"PARM", 0, "c:\\vorn\\vorn"}, {"ULIST", 0, "u.lst"},      {"ALIST", 0, "a.lst"},
      {"COLOR", 0, "ON"},            {"OUTBOUND", 3, "c:\\out"}, {"HELP", 4, "c:\\help"},
      {"NETINFO", 0, "c:\\nodes"},   {"NETID", 0, "1:2/3"},      {"LOGFILE", 4, "c:\\vorn.log"},
      {"SYSOPNDX", 0, "c:\\n\\op.ndx"}, {"USERFILE", 4, "c:\\user.bbs"}, {"SCHEDULE", 5, "c:\\sched"},
      {"VORNSYS", 5, "c:\\sys"},     {"CSDELAYS", 3, "5 15"},    {"VORNROOT", 5, "c:\\vorn"},
      {"GLOBAL", 0, "c:\\glob.dat"}, {"DEFOCD", 0, "15"},        {"FIATTPRIO", 0, "H"},
      {"SYMBOLS", 0, "IBM"},         {"NETMSG", 0, "c:\\net"},   {"INFILE", 3, "c:\\in"},
      {"INMAIL", 3, "c:\\in"},       {"LOGINC", 0, "ALL"},       {"OHMFMT", 3, "ALL"},
      {"SYSOP", 0, "Op"},            {"SYSTEM", 0, "Bbs"},       {"EXEC", 0, "MENU"},
      {"FOSSIL", 0, "ACTIVE"},       {"NAKEDREQ", 0, ""},        {"PORT", 0, "1"},
      {"SPEED", 0, "2400"},          {"RINGMODE", 4, "BEEP 1"},  {"REMPWD", 0, "pw"},
  };
  for (const auto& c : cases) {
    std::string name = c.name;
    // The shortest form, its lower-case form and the full name must all be accepted: for CMDLINE
    // with min 3, that is "CMD", "cmd" and "CMDLINE".
    std::string shortest = c.min ? name.substr(0, c.min) : name;
    std::string lower = shortest;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (const std::string& word : {shortest, lower, name}) {
      ConfigRun run;
      EXPECT_EQ(run.ErrorOf({word + " " + c.value}), "") << word;
    }
    // One letter under the minimum is unknown, as with "CM". For whole words, both the word less
    // its last letter and the word plus 'X' are unknown, as with "PAR" and "PARMX".
    std::vector<std::string> unknown = {c.min ? name.substr(0, c.min - 1) : name.substr(0, name.size() - 1)};
    if (!c.min) unknown.push_back(name + "X");
    for (const std::string& word : unknown) {
      ConfigRun run;
      EXPECT_EQ(run.ErrorOf({word + " " + c.value}), "Unknown command [" + word + "]") << word;
    }
  }
}

TEST(ReadConfig, ValueTables) {
  // EXEC values are matched without regard to case, as "nodelist" and "LogView" show.
  const std::pair<const char*, char> exec[] = {{"OUTBOUND", 'O'}, {"nodelist", 'N'}, {"LogView", 'L'},
                                               {"USER", 'U'},     {"AREA", 'A'},     {"EVENTS", 'E'},
                                               {"CALLS", 'C'},    {"GLOBAL", 'G'},   {"MENU", 'M'}};
  for (auto [word, letter] : exec) {
    ConfigRun run;
    run.Lines({std::string("EXEC ") + word});
    EXPECT_EQ(run.settings.startup.direct_entry, letter) << word;
  }
  for (const char* speed : {"300", "1200", "2400", "4800", "9600", "19200", "38400"}) {
    ConfigRun run;
    run.Lines({std::string("SPEED ") + speed});
    EXPECT_EQ(run.settings.startup.port_speed, std::stoi(speed));
  }
  // Trailing letters and a sign are refused as well, and the message repeats the value exactly as
  // written.
  for (const char* speed : {"600", "110", "57600", "2400x", "-2400"}) {
    ConfigRun run;
    EXPECT_EQ(run.ErrorOf({std::string("SPEED ") + speed}), std::string("Bad SPEED [") + speed + "]");
  }
  const std::pair<const char*, char> flavours[] = {{"normal", 'N'}, {"C", 'C'}, {"Hold", 'H'}, {"direct", 'D'}};
  for (auto [word, letter] : flavours) {
    ConfigRun run;
    run.Lines({std::string("FiAttPrio ") + word});
    EXPECT_EQ(run.settings.config.fileattach_flavour, letter) << word;
  }
  // OHMfmt words are applied left to right on each line, and ALL and NONE replace the whole mask:
  // "ALL NONE ZMODS" gives all bits, then 0, then 8.
  ConfigRun ohm;
  ohm.Lines({"OHMfmt ALL"});
  EXPECT_EQ(ohm.settings.config.ohm_filter, 0xFFFFFFFFu);
  ohm.Lines({"OHMfmt NONE"});
  EXPECT_EQ(ohm.settings.config.ohm_filter, 0u);
  ohm.Lines({"OHMfmt ALL NONE ZMODS"});  // each word in turn
  EXPECT_EQ(ohm.settings.config.ohm_filter, 8u);
  ConfigRun ring;
  ring.Lines({"RingMode beep 1"});
  EXPECT_EQ(ring.settings.startup.ring_watch, kRingBeep);
  EXPECT_EQ(ring.settings.startup.ring_port, 1);
  ConfigRun video;
  // VIDEO RAM without a segment selects the driver and leaves the segment at 0.
  video.Lines({"VIDEO RAM"});  // the segment is optional
  EXPECT_EQ(video.settings.startup.driver, VideoDriver::kIbmVram);
  EXPECT_EQ(video.settings.config.video_segment, 0);
}

// Each number is read from its leading digits: text after '@' is dropped, "3xyz" gives point 3,
// and a missing point gives 0.
TEST(ReadConfig, NetIdNumbersFollowTheLeadingDigitRule) {
  ConfigRun run;
  run.Lines({"NETID 1:234/56@fidonet 2:5020/1042.3xyz"});
  EXPECT_EQ(run.settings.paths.addresses[0], (NetAddress{1, 234, 56, 0}));
  EXPECT_EQ(run.settings.paths.addresses[1], (NetAddress{2, 5020, 1042, 3}));
}

// Abbreviations such as "outb" and "USERF" work. Directories gain a trailing backslash, the user
// index takes the user file's name with ".ndx", the schedule gets ".Dat" appended, and the quotes
// around VORNROOT and GLOBAL values are stripped.
TEST(ReadConfig, PathsAbbreviationsAndDerivations) {
  ConfigRun run;
  run.Lines({"outb c:\\mail", "HELP C:\\KTAL\\HELP\\", "NETINFO c:\\nodes", "LOGFile c:\\vorn\\vorn.log",
             "SYSOPNDX c:\\nodes\\op.ndx", "USERF c:\\vorn\\users.bbs", "SCHED c:\\vorn\\events",
             "VORNSYS c:\\vorn\\sys", "VORNROOT \"c:\\vorn\"", "GLOBAL \"c:\\vorn\\global.dat\"",
             "NETMSG c:\\net", "INFILE c:\\in", "INMAIL c:\\inmail"});
  const SystemPaths& p = run.settings.paths;
  EXPECT_EQ(p.outbound, "c:\\mail\\");
  EXPECT_EQ(run.settings.startup.help_path, "C:\\KTAL\\HELP\\");
  EXPECT_EQ(p.nodelist_dir, "c:\\nodes\\");
  EXPECT_EQ(p.log_file, "c:\\vorn\\vorn.log");
  EXPECT_EQ(p.sysop_index, "c:\\nodes\\op.ndx");
  EXPECT_EQ(p.user_file, "c:\\vorn\\users.bbs");
  EXPECT_EQ(p.user_index, "c:\\vorn\\users.ndx");
  EXPECT_EQ(p.schedule, "c:\\vorn\\events.Dat");
  EXPECT_EQ(p.system_dir, "c:\\vorn\\sys\\");
  EXPECT_EQ(p.vorn_root, "c:\\vorn\\");
  EXPECT_EQ(p.global_data, "c:\\vorn\\global.dat");
  EXPECT_EQ(p.net_mail, "c:\\inmail\\");  // INMail after NETMSG overrides it
  EXPECT_EQ(p.inbound_files, "c:\\in\\");
}

// An unquoted name stops at the first blank. A quoted name keeps its spaces, and a ';' after the
// closing quote starts a comment. The system name is cut to 35 characters and the password to 16.
TEST(ReadConfig, QuotesAndNames) {
  ConfigRun run;
  run.Lines({"SYSOP John Smith"});
  EXPECT_EQ(run.settings.paths.sysop_name, "John");
  run.Lines({"SYSOP \"John Smith\" ; the operator"});
  EXPECT_EQ(run.settings.paths.sysop_name, "John Smith");
  run.Lines({"SYSTEM \"A Board Name That Is Much Longer Than The Field\""});
  EXPECT_EQ(run.settings.paths.system_name, "A Board Name That Is Much Longer Th");  // 35 characters
  run.Lines({"REMPWD \"open sesame 12345678\""});
  EXPECT_EQ(run.settings.startup.remote_password, "open sesame 1234");
  // Keywords without quotes take a quote as an ordinary character.
  EXPECT_EQ(run.ErrorOf({"OUT \"c:\\mail\""}), "OUT path \"\"c:\\mail\"\", Fmt Err");
}

// Addresses fill slots in order across lines, and netid_count counts all four.
TEST(ReadConfig, NetIdAcrossLines) {
  ConfigRun run;
  run.Lines({"NETID 1:234/56 1:234/57.5", "NETID 2:5020/1042.0 3:712/848"});
  const auto& a = run.settings.paths.addresses;
  EXPECT_EQ(a[0], (NetAddress{1, 234, 56, 0}));
  EXPECT_EQ(a[1], (NetAddress{1, 234, 57, 5}));
  EXPECT_EQ(a[2], (NetAddress{2, 5020, 1042, 0}));
  EXPECT_EQ(a[3], (NetAddress{3, 712, 848, 0}));
  EXPECT_EQ(run.settings.config.netid_count, 4);
  // Only 16 addresses are kept; the rest (even bad ones) are ignored.
  ConfigRun full;
  std::string many = "NETID";
  for (int i = 1; i <= 16; ++i) many += " 1:1/" + std::to_string(i);
  // The 17th address, and the garbage after it, are skipped without an error.
  full.Lines({many, "NETID 9:9/9 garbage"});
  EXPECT_EQ(full.settings.paths.addresses[15], (NetAddress{1, 1, 16, 0}));
  EXPECT_EQ(full.settings.config.netid_count, 16);
  // The index in the message counts across lines.
  ConfigRun bad;
  // "1:3" is the third address overall, so its index counted from 0 is 2.
  EXPECT_EQ(bad.ErrorOf({"NETID 1:1/1", "NETID 1:1/2 1:3"}), "No '/' in NETID[2] \"1:3\"");
}

// Both masks start at 3. Each LOGINC line replaces the mask: RUN gives 4, then NET and MISC give
// 10, not 14. FOO is ignored beside a known word, although "LOGINC FOO" alone is an error. "OHM
// NOCAL FILES" keeps only the FILE bit (1).
TEST(ReadConfig, Masks) {
  ConfigRun run;
  EXPECT_EQ(run.settings.config.log_include, 3u);
  EXPECT_EQ(run.settings.config.ohm_filter, 3u);
  run.Lines({"LOGINC RUN FOO"});
  EXPECT_EQ(run.settings.config.log_include, 4u);
  run.Lines({"LOGINC net misc"});
  EXPECT_EQ(run.settings.config.log_include, 10u);
  run.Lines({"LOGINC NONE"});
  EXPECT_EQ(run.settings.config.log_include, 0u);
  run.Lines({"LOGINC ALL"});
  EXPECT_EQ(run.settings.config.log_include, 0xFFFFFFFFu);
  run.Lines({"OHMfmt FILE ZARC zmods OTHER"});
  EXPECT_EQ(run.settings.config.ohm_filter, 1u | 4u | 8u | 16u);
  run.Lines({"OHM NOCAL FILES"});  // NOCAL is one letter short
  EXPECT_EQ(run.settings.config.ohm_filter, 1u);
}

// "CSD 5 15" is the smallest accepted pair, since "5 14" and "4 30" are refused, and DEFOCD 40 is
// the top of its range of 5 to 40. "FOSSIL active" sets no_fossil_deinit. The later VIDEO lines
// override the earlier ones, with the last one, FOSSIL, taking effect.
TEST(ReadConfig, StartupValues) {
  ConfigRun run;
  StartupSettings& st = run.settings.startup;
  run.Lines({"CMDLINE OFF", "VIDEO RAM b800", "MOUSE ON", "COLOR OFF", "EXEC outbound", "FOSSIL active",
             "NAKEDREQ", "PORT 15", "SPEED 19200", "RINGMODE exit 2", "CSD 5 15", "DEFOCD 40",
             "FIATTPRIO crash", "SYMBOLS ascii", "ULIST users.lst", "ALIST areas.lst"});
  EXPECT_FALSE(st.command_line_scan);
  EXPECT_EQ(st.driver, VideoDriver::kIbmVram);
  EXPECT_EQ(run.settings.config.video_segment, 0xB800);
  EXPECT_TRUE(run.settings.config.mouse);
  EXPECT_FALSE(st.colour);
  EXPECT_EQ(st.direct_entry, 'O');
  EXPECT_TRUE(st.no_fossil_deinit);
  EXPECT_TRUE(st.naked_requests);
  EXPECT_EQ(st.port, 16);  // PORT 15 is COM16
  EXPECT_TRUE(st.port_set);
  EXPECT_EQ(st.driver, VideoDriver::kIbmVram);  // PORT leaves the driver alone
  EXPECT_EQ(st.port_speed, 19200);
  EXPECT_EQ(st.ring_watch, kRingExit);
  EXPECT_EQ(st.ring_port, 2);
  EXPECT_EQ(run.settings.config.csdelay_local, 5);
  EXPECT_EQ(run.settings.config.csdelay_remote, 15);
  EXPECT_EQ(run.settings.config.default_call_delay, 40);
  EXPECT_EQ(run.settings.config.fileattach_flavour, 'C');
  EXPECT_TRUE(run.settings.config.ascii_symbols);
  EXPECT_EQ(run.settings.config.user_list, "users.lst");
  EXPECT_EQ(run.settings.config.area_list, "areas.lst");
  run.Lines({"VIDEO IBM", "VIDEO FOSSIL", "CMD on"});
  EXPECT_EQ(st.driver, VideoDriver::kFossil);
  EXPECT_TRUE(st.command_line_scan);
}

// "PARM none" clears load_parm_file. A PARM file given on the command line wins over the
// configuration, and the console says so.
TEST(ReadConfig, ParmKeyword) {
  ConfigRun run;
  run.Lines({"PARM c:\\vorn\\vorn"});
  EXPECT_EQ(run.settings.paths.parm_file, "c:\\vorn\\vorn");
  EXPECT_TRUE(run.settings.startup.load_parm_file);
  run.Lines({"PARM none"});
  EXPECT_FALSE(run.settings.startup.load_parm_file);

  ConfigRun cmd;
  cmd.settings.paths.parm_file = "D:\\BBS\\TASK";
  cmd.settings.paths.parm_from_command_line = true;
  cmd.Lines({"PARM c:\\vorn\\vorn"});
  EXPECT_EQ(cmd.settings.paths.parm_file, "D:\\BBS\\TASK");
  EXPECT_NE(cmd.t.term.output().find("Cfg: PARM verb overridden by cmd line.\r\n"), std::string::npos);
}

TEST(ReadConfig, LongLinesAreCutTo131Characters) {
  ConfigRun run;
  // The name is cut with the line: 131 characters of line hold "SYSOP " and 125 of the name.
  run.Lines({"SYSOP " + std::string(200, 'x')});
  // Even after the line is cut, the name still exceeds the 35-character field and is cut again.
  EXPECT_EQ(run.settings.paths.sysop_name, std::string(35, 'x'));
  ConfigRun cut;
  // The bad part of the value lies beyond character 131, so it is never seen.
  cut.Lines({"OUTBOUND c:\\" + std::string(119, 'a') + "|||"});
  // "OUTBOUND " is 9 characters and "c:\\" plus 119 'a' is 122 more, so the cut at 131 falls
  // exactly before "|||". The kept path gains a backslash: 122 + 1 = 123 = 131 − 9 + 1.
  EXPECT_EQ(cut.settings.paths.outbound.size(), 131u - 9u + 1u);
}

class ConfigFileTest : public ::testing::Test {
 protected:
  // The directory name holds the process id and the test name, and "host" is a subdirectory for
  // the DRIVE and XLTOUT tests. cfg_path points ReadConfig at C:, which is mapped to this
  // directory.
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("ktal-cfg-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir / "host");
    settings.drives.Map('C', dir.string());
    settings.startup.cfg_path = "C:\\";
  }
  void TearDown() override { fs::remove_all(dir); }
  // The file is written as KTAL.CFG while messages name it kTal.CFG, so the reader's lookup
  // ignores case.
  void WriteConfig(const std::string& text, const char* name = "KTAL.CFG") {
    std::ofstream(dir / name, std::ios::binary) << text;
  }
  fs::path dir;
  Settings settings;
  test::TestConsole t;
};

// With no file present, ReadConfig throws nothing and changes no settings.
TEST_F(ConfigFileTest, MissingFileIsNoError) {
  ReadConfig(settings, t.con);
  EXPECT_EQ(settings.paths.outbound, "");
}

// A kTal.CFG that is there but cannot be read is an error, never taken for
// a missing one (its REMPWD would be dropped). Unreadable for lack of
// rights is tested as an unprivileged user in tests/e2e.
TEST_F(ConfigFileTest, ExistingButUnreadableFileIsAnError) {
  fs::create_directories(dir / "KTAL.CFG");
  settings.startup.remote_password = "from-cmdline";
  try {
    ReadConfig(settings, t.con);
    FAIL() << "no error";
  } catch (const StartupError& e) {
    EXPECT_EQ(e.code, 99);
    EXPECT_EQ(e.line, 0);
    EXPECT_EQ(e.message, "Can't read config file \"C:\\kTal.CFG\": Is a directory");
  }
}

TEST_F(ConfigFileTest, LinesCountedWithCarriageReturnsAndCtrlZ) {
  WriteConfig("; kTal configuration\r\nOUT c:\\out\r\n\r\nSPEED 1234\x1A\r\n");
  try {
    ReadConfig(settings, t.con);
    FAIL() << "no error";
  } catch (const StartupError& e) {
    EXPECT_EQ(e.code, 99);
    EXPECT_EQ(e.line, 4);
    EXPECT_EQ(e.message, "Bad SPEED [1234]");
    EXPECT_EQ(FormatErrorReport("CMD", e.code, e.line, e.message), "\nkTal[CMD] Err(99) Line(4): Bad SPEED [1234]\n");
  }
  EXPECT_EQ(settings.paths.outbound, "c:\\out\\");
}

TEST_F(ConfigFileTest, LineCounterHasEightBits) {
  // Line 256 counts as 0, which the report shows without a line number;
  // line 257 counts as 1.
  std::string comments;
  for (int i = 0; i < 255; ++i) comments += "; comment\r\n";
  for (auto [extra, line] : {std::pair{"", 0}, std::pair{"\r\n", 1}}) {
    WriteConfig(comments + extra + "SPEED 7\r\n");
    try {
      ReadConfig(settings, t.con);
      FAIL() << "no error";
    } catch (const StartupError& e) {
      EXPECT_EQ(e.line, line);
      EXPECT_EQ(e.message, "Bad SPEED [7]");
    }
  }
  EXPECT_EQ(FormatErrorReport("CMD", 99, 0, "Bad SPEED [7]"), "\nkTal[CMD] Err 99: Bad SPEED [7]\n");
}

TEST_F(ConfigFileTest, LongLineIsCutAndItsRestDropped) {
  // 200 characters: only the first 131 are parsed (the bad characters lie
  // beyond), and the rest of the line is not taken for a line of its own.
  std::string line = "OUTBOUND c:\\" + std::string(119, 'a') + std::string(69, '|');
  ASSERT_EQ(line.size(), 200u);
  WriteConfig(line + "\r\nSPEED 7\r\n");
  try {
    ReadConfig(settings, t.con);
    FAIL() << "no error";
  } catch (const StartupError& e) {
    EXPECT_EQ(e.line, 2);
    EXPECT_EQ(e.message, "Bad SPEED [7]");
  }
  EXPECT_EQ(settings.paths.outbound, "c:\\" + std::string(119, 'a') + "\\");
}

TEST_F(ConfigFileTest, BlanksAroundLinesAndTabsBetweenWords) {
  // Byte 0xA0 is treated as a blank at both ends of a line, and tabs separate words.
  WriteConfig("\xA0  OUT\tc:\\out \xA0\r\n   ; indented comment\r\nSYSOP\t\"Ann Lee\"\t; x\r\n");
  ReadConfig(settings, t.con);
  EXPECT_EQ(settings.paths.outbound, "c:\\out\\");
  EXPECT_EQ(settings.paths.sysop_name, "Ann Lee");
}

TEST_F(ConfigFileTest, BinaryJunkGivesAnErrorNotACrash) {
  std::string junk;
  // The junk comes from a fixed formula. All that is required is a StartupError, not any
  // particular message.
  for (int i = 0; i < 3000; ++i) junk += static_cast<char>((i * 37 + 11) & 0xFF);
  WriteConfig(junk);
  EXPECT_THROW(ReadConfig(settings, t.con), StartupError);
}

TEST_F(ConfigFileTest, DriveLinesRelativeToTheConfigDirectory) {
  // "host" is resolved against the config directory. Drive letters ignore case on both sides (d:
  // is read back as 'D', E: as 'e').
  WriteConfig("DRIVE d: host\nDRIVE E: \"" + dir.string() + "\"\n");
  ReadConfig(settings, t.con);
  EXPECT_EQ(*settings.drives.Root('D'), (dir / "host").string());
  EXPECT_EQ(*settings.drives.Root('e'), dir.string());
}

TEST_F(ConfigFileTest, ComPorts) {
  // A file descriptor, a device path and stdio are each accepted, and stored under their port
  // number.
  WriteConfig("COMPORT 1 fd:5\nCOMPORT 2 /dev/ttyUSB0\nCOMPORT 3 stdio\n");
  ReadConfig(settings, t.con);
  EXPECT_EQ(settings.config.com_ports.at(1), "fd:5");
  EXPECT_EQ(settings.config.com_ports.at(2), "/dev/ttyUSB0");
  EXPECT_EQ(settings.config.com_ports.at(3), "stdio");
}

TEST_F(ConfigFileTest, XltOutLoadAndDump) {
  // Dump the current table, then load a table of our own.
  WriteConfig("XLTOUT C:\\HOST\\DEFAULT.XLT DUMP\n");
  ReadConfig(settings, t.con);
  std::ifstream dumped(dir / "host" / "DEFAULT.XLT", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(dumped)), {});
  ASSERT_EQ(bytes.size(), 256u);
  EXPECT_EQ(0, std::memcmp(bytes.data(), t.con.xlt, 256));
  EXPECT_FALSE(settings.config.ascii_symbols);

  // Dumping onto an existing file is refused.
  try {
    // Running the same configuration again refuses to dump over the file the first run wrote.
    ReadConfig(settings, t.con);
    FAIL();
  } catch (const StartupError& e) {
    EXPECT_EQ(e.message, "'XLTOUT [C:\\HOST\\DEFAULT.XLT] DUMP' already exists. REN or DEL, first!");
  }

  std::string table(256, 0);
  // Each byte of the reversed table is 255 − i, so xlt[200] is 55. Loading a table sets
  // ascii_symbols.
  for (int i = 0; i < 256; ++i) table[static_cast<size_t>(i)] = static_cast<char>(255 - i);
  std::ofstream(dir / "host" / "mine.xlt", std::ios::binary) << table;
  WriteConfig("XLTOUT c:\\host\\MINE.XLT\n");
  ReadConfig(settings, t.con);
  EXPECT_TRUE(settings.config.ascii_symbols);
  EXPECT_EQ(t.con.xlt[0], 255);
  EXPECT_EQ(t.con.xlt[200], 55);

  std::ofstream(dir / "host" / "short.xlt", std::ios::binary) << std::string(255, 'x');
  WriteConfig("XLTOUT c:\\host\\short.xlt\n");
  try {
    ReadConfig(settings, t.con);
    FAIL();
  } catch (const StartupError& e) {
    EXPECT_EQ(e.message, "'XLTOUT' File [c:\\host\\short.xlt] size not 256b.");
  }
  WriteConfig("XLTOUT c:\\host\\none.xlt\n");
  try {
    ReadConfig(settings, t.con);
    FAIL();
  } catch (const StartupError& e) {
    EXPECT_EQ(e.message, "'XLTOUT' Can't open [c:\\host\\none.xlt]");
  }
  // Drive q: is not mapped, so the dump file cannot be opened.
  WriteConfig("XLTOUT q:\\x.xlt dump\n");
  try {
    ReadConfig(settings, t.con);
    FAIL();
  } catch (const StartupError& e) {
    EXPECT_EQ(e.message, "'XLTOUT [q:\\x.xlt] DUMP' Can't open to dump to.");
  }
}

// The dump is written under a work name beside and renamed: a failed write
// leaves neither a short table nor the work file.
TEST_F(ConfigFileTest, XltOutDumpIsWholeOrAbsent) {
  WriteConfig("XLTOUT C:\\HOST\\DEFAULT.XLT DUMP\n");
  // The hook lets every change except writes go through. A write reports only 100 bytes and fails
  // with ENOSPC.
  SetFileChangeHook([](FileChange change, const std::string&, size_t* bytes) {
    if (change == FileChange::kWrite) *bytes = 100;  // a torn write, then the disk is full
    errno = ENOSPC;
    return change != FileChange::kWrite;
  });
  try {
    ReadConfig(settings, t.con);
    FAIL();
  } catch (const StartupError& e) {
    EXPECT_EQ(e.message, "'XLTOUT [C:\\HOST\\DEFAULT.XLT] DUMP' Write error.");
  }
  // The hook is cleared before the checks so later file operations behave normally. An empty host
  // directory means neither DEFAULT.XLT nor the work file was left behind.
  SetFileChangeHook({});
  EXPECT_TRUE(fs::is_empty(dir / "host"));
}

TEST_F(ConfigFileTest, XltOutTableOfExactly256Bytes) {
  // Sizes 0, 255, 257 and 512 are all refused with the same message.
  for (size_t size : {0u, 255u, 257u, 512u}) {
    std::ofstream(dir / "host" / "t.xlt", std::ios::binary) << std::string(size, 'x');
    WriteConfig("XLTOUT c:\\host\\t.xlt\n");
    try {
      ReadConfig(settings, t.con);
      FAIL() << size;
    } catch (const StartupError& e) {
      EXPECT_EQ(e.message, "'XLTOUT' File [c:\\host\\t.xlt] size not 256b.") << size;
    }
  }
  EXPECT_FALSE(settings.config.ascii_symbols);
  EXPECT_EQ(t.con.xlt[0x41], 0);  // the table is unchanged
  // SYMBOLS later in the file overrides the ASCII set a loaded table chose.
  std::ofstream(dir / "host" / "t.xlt", std::ios::binary) << std::string(256, 'x');
  // A quoted table name followed by a comment loads the table. The later SYMBOLS IBM then clears
  // ascii_symbols, while the loaded table stays in place.
  WriteConfig("XLTOUT \"c:\\host\\t.xlt\" ; quoted\nSYMBOLS IBM\n");
  ReadConfig(settings, t.con);
  EXPECT_EQ(t.con.xlt[0x41], 'x');
  EXPECT_FALSE(settings.config.ascii_symbols);
}

struct PathCase {
  const char* value;
  PathKind kind;
  const char* result;  // nullptr: refused
};

TEST(CheckDosPath, Table) {
  // Directories gain a trailing backslash. The last part of a file path may have at most 8
  // characters before its dot and may not start with one. A bare drive, a digit as drive letter, a
  // doubled backslash, a part starting with a dot, listed punctuation and an empty value are all
  // refused.
  const PathCase cases[] = {
      {"c:\\mail", PathKind::kDirectory, "c:\\mail\\"},
      {"c:\\mail\\", PathKind::kDirectory, "c:\\mail\\"},
      {"\\mail", PathKind::kDirectory, "\\mail\\"},
      {"mail", PathKind::kDirectory, "mail\\"},
      {"c:mail", PathKind::kDirectory, "c:mail\\"},
      {"c:\\vorn\\user.bbs", PathKind::kFile, "c:\\vorn\\user.bbs"},
      {"c:\\my.dir\\file", PathKind::kFile, "c:\\my.dir\\file"},
      {"c:\\vorn\\longname1.bbs", PathKind::kFile, nullptr},  // 9 before the dot
      {"c:\\vorn\\longname.bbs", PathKind::kFile, "c:\\vorn\\longname.bbs"},
      {"c:\\vorn\\", PathKind::kFile, nullptr},
      {"c:", PathKind::kDirectory, nullptr},
      {"c:\\a:b", PathKind::kDirectory, nullptr},
      {"1:\\a", PathKind::kDirectory, nullptr},
      {"c:\\\\a", PathKind::kDirectory, nullptr},
      {".\\a", PathKind::kDirectory, nullptr},
      {"c:\\.hidden", PathKind::kDirectory, nullptr},
      {"c:\\a\"b", PathKind::kDirectory, nullptr},
      {"c:\\a,b", PathKind::kDirectory, nullptr},
      {"c:\\a<b", PathKind::kDirectory, nullptr},
      {"c:\\a>b", PathKind::kDirectory, nullptr},
      {"c:\\a[b", PathKind::kDirectory, nullptr},
      {"c:\\a]b", PathKind::kDirectory, nullptr},
      {"c:\\a;b", PathKind::kDirectory, nullptr},
      {"c:\\a/b", PathKind::kDirectory, nullptr},
      {"c:\\a=b", PathKind::kDirectory, nullptr},
      {"c:\\a+b", PathKind::kDirectory, nullptr},
      {"c:\\a|b", PathKind::kDirectory, nullptr},
      {"longname1.bbs", PathKind::kFile, nullptr},  // 9 before the dot, counted from the start
      {"longname.bbs", PathKind::kFile, "longname.bbs"},
      {"c:longname1.bbs", PathKind::kFile, nullptr},
      {"c:\\vorn\\events.Dat", PathKind::kFile, "c:\\vorn\\events.Dat"},
      {"c:\\vorn\\.Dat", PathKind::kFile, nullptr},  // a name may not start with the dot
      {"", PathKind::kDirectory, nullptr},
  };
  for (const auto& c : cases) {
    std::string value = c.value;
    // CheckDosPath changes value in place, so the result is compared only when the path was
    // accepted.
    bool ok = CheckDosPath(value, c.kind);
    EXPECT_EQ(ok, c.result != nullptr) << c.value;
    if (ok && c.result) {
      EXPECT_EQ(value, c.result) << c.value;
    }
  }
}

}  // namespace
}  // namespace ktal
