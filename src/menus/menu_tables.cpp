/*
 * Holds the fixed tables behind the menu files: the fifteen menu names, the 120 callable functions
 * with their codes, names and descriptions, and, for each menu, the list of function codes it
 * offers. The names and functions are constexpr arrays. Their lookups clamp out-of-range menu
 * numbers and fall back to a placeholder for unknown codes. The offered lists are assembled at run
 * time by BuildAllowed from shared blocks, using Run and Join, once, on the first call to
 * MenuAllowedFunctions. No call order is needed, and every accessor returns a view into storage
 * that lasts for the whole program.
 */
#include "menus/menu_tables.h"

#include <algorithm>
#include <array>
#include <vector>

namespace ktal {
namespace {

// Indexed by menu number, in the order the menu file holds its menus; each default name is padded
// to 20 characters. Most short names are six characters padded with spaces, but HISTORY, SECTION
// and CUSTOM1 to CUSTOM6 are seven.
constexpr MenuName kMenuNames[kMenuCount] = {
    {"Main  ", "MAIN MENU           "},  {"UsrSet", "User Configuration  "},
    {"Sysops", "Sysop Maintenance   "},  {"LocMsg", "Local Mail System   "},
    {"Files ", "Files System        "},  {"HISTORY", "History             "},
    {"VuEd  ", "VuED Screen Editor  "},  {"LORE  ", "TTY Editor          "},
    {"SECTION", "Section             "}, {"CUSTOM1", "1Custom             "},
    {"CUSTOM2", "2Custom             "}, {"CUSTOM3", "3Custom             "},
    {"CUSTOM4", "4Custom             "}, {"CUSTOM5", "5Custom             "},
    {"CUSTOM6", "6Custom             "},
};

// Table order is the order MenuFunctions hands out, and it is not sorted by code (0x1009 comes
// before 0x1008), so lookups scan the table rather than search it. Codes are grouped by their
// leading hex digit: 1 general and menu changes, 2 user, 3 messages, 4 sysop managers, 5 files, 6
// line editor, 7 sections and chat, 8 macros.
constexpr MenuFunction kFunctions[] = {
    // Internal.
    {0x0050, "MenuDigt", "Internal"},
    {0x0051, "Menu<CR>", "Internal"},
    // General and menu changes.
    {0x1001, "Good-Bye", "Say Good Bye, Gracie!"},
    {0x1002, "UserStat", "Display User Statistics"},
    {0x1003, "Run-VECF", "Run Vorn Embedded Command File"},
    {0x1004, "PageOper", "Request to Chat with Sysop"},
    {0x1005, "ListUsrs", "List users in User File"},
    {0x1006, "VornVers", "Display Vorn version"},
    {0x1007, "Outside!", "External Operation"},
    {0x1009, "Sysopmes", "Sysop Message"},
    {0x1008, "Chg-Area", "List and/or Select Area"},
    {0x10F1, "MainMenu", "Change to Main Menu"},
    {0x10F2, "Cfg-Menu", "Change to Configuration Menu"},
    {0x10FA, "His-Menu", "Change to History Menu"},
    {0x10F3, "Sys-Menu", "Change to Sysop Maintenance Menu"},
    {0x10F4, "Msg-Menu", "Change to Message System Menu"},
    {0x10F5, "FileMenu", "Change to File System Menu"},
    {0x10F8, "Int:VuED", "Internal"},
    {0x10F9, "Int:LORE", "Internal"},
    {0x1100, "SectMenu", "Change to Section Menu"},
    {0x1101, "Cus1Menu", "Change to Custom1 Menu"},
    {0x1102, "Cus2Menu", "Change to Custom2 Menu"},
    {0x1103, "Cus3Menu", "Change to Custom3 Menu"},
    {0x1104, "Cus4Menu", "Change to Custom4 Menu"},
    {0x1105, "Cus5Menu", "Change to Custom5 Menu"},
    {0x1106, "Cus6Menu", "Change to Custom6 Menu"},
    // User settings.
    {0x2002, "Set-Help", "Set User Help Level"},
    {0x2003, "Set-Null", "Set NULLS after CR's"},
    {0x2004, "Set-Cols", "Set Screen Height (Cols)"},
    {0x2005, "Set-Rows", "Set Screen Width (Rows)"},
    {0x2006, "Set-Tabs", "Toggle TAB Handling"},
    {0x2007, "Set-More", "Toggle MORE? Pausing"},
    {0x2008, "Set-Emul", "Set Screen Emulation"},
    {0x2009, "SetClear", "Toggle Screen Clearing"},
    {0x200A, "SetEdTyp", "Set Message Editor Type"},
    {0x200B, "SetIbmCh", "Set Character Set"},
    {0x200C, "Set--Def", "Default file transfer protocol"},
    {0x200F, "SetTalk", "Set Blind User option"},
    {0x2010, "SetMenu", "Return to last menu"},
    {0x2011, "SetGraph", "Ask for graphics every call"},
    {0x2012, "Set-Keys", "User wants hotkeys all level"},
    {0x2013, "SetGmenu", "User wants long graphic menus"},
    {0x2014, "SetBlock", "User dasen't want to talk to others"},
    {0x2015, "Set-Time", "User wants to see time remaining"},
    // User changes.
    {0x2050, "Usr-Pwd", "User password"},
    {0x2051, "Usr-Add", "User address"},
    {0x2052, "Usr-Pho", "User phone nunber"},
    {0x2053, "UsrCity", "User city"},
    {0x2054, "UsrList", "User list option"},
    {0x2055, "UsrLang", "User language option"},
    {0x2056, "UsrAlia", "Allow user to change alias"},
    {0x2057, "Usr-Bir", "Allow user to change birthday"},
    {0x2058, "Usr-Ans", "Allow user to change answers"},
    {0x2059, "UsrName", "Allow user to change name"},
    // Messages.
    {0x3001, "Msg-For", "Forward"},
    {0x3002, "GotoPrev", "Goto Previous Message"},
    {0x3003, "GotoRply", "Goto Reply of Message"},
    {0x3004, "GotoOrig", "Goto Source of Reply"},
    {0x3005, "GotoNext", "Goto Next Message"},
    {0x3006, "ReadCont", "Read Messages Non-Stop"},
    {0x3007, "EnterMsg", "Enter a NEW Message"},
    {0x3008, "MakReply", "Enter a REPLY to Message"},
    {0x3009, "UlMsgtxt", "Upload Message"},
    {0x300A, "GotoCurr", "Redisplay Current Message"},
    {0x300B, "ListHdrs", "List Message Headers"},
    {0x300C, "Srch-New", "Search for New Messages"},
    {0x300D, "SrchHdrs", "Search Message Headers for Text"},
    {0x300E, "Del--Msg", "Delete Current Message"},
    {0x300F, "Hurl-Msg", "Move Message to Another Area"},
    {0x3010, "Forward!", "Forward Message to Another"},
    {0x3011, "Bomb", "Bombing Message to Other"},
    {0x3012, "ExprtMsg", "Save Message to a Text File"},
    {0x3013, "Quick", "Quick Search for New Message"},
    {0x3014, "QsrchHdr", "Quick Search Message Headers"},
    {0x3015, "Rul-Msg", "Show RULLES.BBS to users"},
    {0x3016, "NextAre", "Skips to next unread area"},
    {0x3017, "Help-Msg", "Show help if in Sysmsg.Dat"},
    // Sysop managers.
    {0x4001, "Area-Mgr", "Sysop Area Manager"},
    {0x4002, "Mail-Mgr", "Sysop Mail Manager"},
    {0x4003, "EventMgr", "Sysop Event Manager"},
    {0x4004, "Priv-Mgr", "Sysop Privilege Manager"},
    // Files.
    {0x5001, "FindFile", "Locate a File Description"},
    {0x5002, "ListFils", "List Files in Current Area"},
    {0x5003, "TypeFile", "Type out a text file"},
    {0x5004, "DnLdFile", "Download a File"},
    {0x5005, "UpLdFile", "Upload a File"},
    {0x5006, "Raw--DIR", "Display DOS Directory"},
    {0x5007, "ListArch", "List Archive Members"},
    {0x5008, "HurlFile", "Move a File to Another Area"},
    {0x5009, "Del-File", "Delete a File"},
    {0x500A, "DnLdHang", "Download and hang up"},
    {0x500B, "New-File", "Show new files"},
    {0x500C, "HelpFile", "Show help if in Sysfile.Dat"},
    {0x500D, "PathList", "Use a different path Up/Dn"},
    {0x500E, "FileLong", "Long descriptions"},
    {0x500F, "FileAdop", "Read in Orphan files"},
    // Line editor.
    {0x6001, "Ed--Save", "Save Message"},
    {0x6002, "Ed-Abort", "Abort Message"},
    {0x6003, "Ed--List", "List Message Lines"},
    {0x6004, "EdChgLin", "Change Message Line"},
    {0x6005, "EdInsLin", "Insert a Message Line"},
    {0x6006, "EdDelLin", "Delete a Message Line"},
    {0x6007, "EdResume", "Resume Message Text Entry"},
    {0x6008, "Ed---TO:", "Edit TO: field"},
    {0x6009, "Ed-FROM:", "Edit FROM: field"},
    {0x600A, "Ed-SUBJ:", "Edit SUBJECT: field"},
    {0x600B, "Ed-ATTR:", "Edit Message Attributes"},
    {0x600C, "Ed-DISK:", "Edit from Disk"},
    {0x600D, "Ed-UUCP:", "Use of UUCP address"},
    // Sections and chat.
    {0x7000, "PickSect", "Pick a Section"},
    {0x7001, "MakeSect", "Make a Section"},
    {0x7002, "My--Sect", "My Section"},
    {0x7050, "SendMess", "Send a Chat Message"},
    {0x7060, "SeeLines", "See who else is on line"},
    {0x7061, "See-Chat", "See if there is chat mess"},
    // Macros and stack.
    {0x8000, "My-Macro", "Execute a user macro"},
    {0x8001, "MakeMacr", "Make macro"},
    {0x8002, "MkMsgMac", "Make Msg macro"},
    {0x8003, "MkFilMac", "Make File macro"},
    {0x8050, "Stack", "Stack"},
};
// Keeps the table in step with the count of 120 that the header states; adding or removing an
// entry breaks the build until both agree.
static_assert(std::size(kFunctions) == 120);

// Named codes of the lists below.
enum : uint16_t {
  // An enumerator without a value counts up from the one before it, so kUserStat to kOutside are
  // 0x1002 to 0x1007. Likewise kMakeSect and kMySect are 0x7001 and 0x7002, kMakeMacr to kMkFilMac
  // are 0x8001 to 0x8003, and kMailMgr to kPrivMgr are 0x4002 to 0x4004. Whole ranges of codes
  // come from Run instead of names.
  kGoodBye = 0x1001, kUserStat, kRunVecf, kPageOper, kListUsrs, kVornVers, kOutside,
  kChgArea = 0x1008, kSysopmes = 0x1009,
  kMainMenu = 0x10F1, kCfgMenu = 0x10F2, kSysMenu = 0x10F3, kMsgMenu = 0x10F4,
  kFileMenu = 0x10F5, kHisMenu = 0x10FA, kSectMenu = 0x1100, kCus1Menu = 0x1101,
  kPickSect = 0x7000, kMakeSect, kMySect, kSendMess = 0x7050, kSeeLines = 0x7060,
  kSeeChat = 0x7061,
  kMyMacro = 0x8000, kMakeMacr, kMkMsgMac, kMkFilMac, kStack = 0x8050,
  kAreaMgr = 0x4001, kMailMgr, kEventMgr, kPrivMgr,
};

using Codes = std::vector<uint16_t>;

// The seven general functions that open most menus' lists; only menus 6 and 7 leave them out.
const Codes kHead = {kGoodBye, kUserStat, kRunVecf, kPageOper, kListUsrs, kVornVers, kOutside};
// Macro and stack functions in code order; the custom menus use their own order, with Stack first.
const Codes kMacros = {kMyMacro, kMakeMacr, kMkMsgMac, kMkFilMac, kStack};
// The user settings in the order the menus offer them (Set--Def last).
const Codes kUserSettings = {0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007,
                             0x2008, 0x2009, 0x200A, 0x200B, 0x200F, 0x2010,
                             0x2011, 0x2012, 0x2013, 0x2014, 0x2015, 0x200C};

// Every code from first to last inclusive, in order; the result is empty when first is above last.
// The 32-bit counter lets last be 0xFFFF without the loop wrapping round forever. Example:
// Run(0x2050, 0x2059) gives ten codes.
Codes Run(uint16_t first, uint16_t last) {
  Codes codes;
  for (uint32_t c = first; c <= last; ++c) codes.push_back(static_cast<uint16_t>(c));
  return codes;
}

// Concatenates the parts in the order given and keeps duplicates, so a code placed in two parts
// would appear twice in a menu's list.
Codes Join(std::initializer_list<Codes> parts) {
  Codes all;
  for (const Codes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Builds the offered list of every menu, by menu number as in kMenuNames. Each of menus 0 to 5 and
// 8 leaves out the change to itself, and no list offers any of the four Internal codes.
std::array<Codes, kMenuCount> BuildAllowed() {
  const Codes user_changes = Run(0x2050, 0x2059);
  const Codes messages = Run(0x3001, 0x3017);
  const Codes files = Run(0x5001, 0x500F);
  const Codes line_editor = Run(0x6001, 0x600D);
  // Chat functions in the order the editor steps through them, not in code order.
  const Codes chat = {kSendMess, kSeeChat, kSeeLines};
  std::array<Codes, kMenuCount> allowed;
  // Main menu: 7 + 6 + 3 + 6 + 5 = 27 codes. It is the only list with the changes to the six
  // custom menus; Run(kCus1Menu, kCus1Menu + 5) gives 0x1101 to 0x1106.
  allowed[0] = Join({kHead, {kCfgMenu, kHisMenu, kSysMenu, kMsgMenu, kFileMenu, kSectMenu}, chat,
                     Run(kCus1Menu, kCus1Menu + 5), kMacros});
  // Among menus 0 to 8, only the configuration menu offers the user settings.
  allowed[1] = Join({kHead, {kMainMenu, kHisMenu, kSysMenu, kMsgMenu, kFileMenu, kSectMenu}, chat,
                     kMacros, kUserSettings});
  // Sysop maintenance has no history, section or chat entries, and adds the four sysop managers.
  allowed[2] = Join({kHead, {kMainMenu, kCfgMenu, kMsgMenu, kFileMenu}, kMacros,
                     {kAreaMgr, kMailMgr, kEventMgr, kPrivMgr}});
  // The message menu and the file menu each add area selection and their whole function range: 23
  // message codes here, and 15 file codes in menu 4.
  allowed[3] = Join({kHead, {kMainMenu, kCfgMenu, kHisMenu, kSysMenu, kFileMenu, kSectMenu}, chat,
                     kMacros, {kChgArea}, messages});
  allowed[4] = Join({kHead, {kMainMenu, kCfgMenu, kHisMenu, kSysMenu, kMsgMenu, kSectMenu}, chat,
                     kMacros, {kChgArea}, files});
  // The history menu carries the user changes 0x2050 to 0x2059.
  allowed[5] = Join({kHead, {kMainMenu, kCfgMenu, kSysMenu, kMsgMenu, kFileMenu, kSectMenu}, chat,
                     kMacros, user_changes});
  // The screen editor offers only the header-field edits (TO, FROM, SUBJECT, attributes, UUCP
  // address), plus Run-VECF and My-Macro. It leaves out 0x600C and the text-line functions of the
  // TTY editor.
  allowed[6] = {0x6008, 0x6009, 0x600A, 0x600B, 0x600D, kRunVecf, kMyMacro};
  // The TTY editor offers every line-editor function from 0x6001 to 0x600D, followed by Run-VECF
  // and My-Macro.
  allowed[7] = Join({line_editor, {kRunVecf, kMyMacro}});
  // The section menu replaces the change to itself with the three section functions. Apart from
  // the custom menus, it is the only menu that offers Sysopmes.
  allowed[8] = Join({kHead,
                     {kSysopmes, kMainMenu, kCfgMenu, kHisMenu, kSysMenu, kMsgMenu, kFileMenu,
                      kPickSect, kMakeSect, kMySect},
                     chat, kMacros});
  // Shared by all six custom menus: 7 + 8 + 3 + 5 + 18 + 10 + 5 + 23 + 15 + 13 = 107 codes. It
  // covers nearly every function, but not the changes to the custom menus themselves.
  const Codes custom = Join({kHead,
                             {kSysopmes, kMainMenu, kCfgMenu, kHisMenu, kSysMenu, kMsgMenu,
                              kFileMenu, kSectMenu},
                             chat,
                             {kStack, kMyMacro, kMakeMacr, kMkMsgMac, kMkFilMac},
                             kUserSettings, user_changes,
                             {kAreaMgr, kMailMgr, kEventMgr, kPrivMgr, kChgArea}, messages, files,
                             line_editor});
  // Menus 9 to 14 each get their own copy of the same list.
  for (int m = 9; m < kMenuCount; ++m) allowed[m] = custom;
  return allowed;
}

}  // namespace

// Out-of-range numbers are clamped rather than rejected: -3 reads menu 0 and 20 reads menu 14, so
// the reference is always to a real entry.
const MenuName& MenuNameOf(int menu) { return kMenuNames[std::clamp(menu, 0, kMenuCount - 1)]; }

// The span views the constexpr array itself, so it stays valid for the whole program.
std::span<const MenuFunction> MenuFunctions() { return kFunctions; }

// Scans the table from the start and returns the first entry with the code; the pointer points
// into the static table.
const MenuFunction* FindMenuFunction(uint16_t code) {
  for (const MenuFunction& f : kFunctions)
    if (f.code == code) return &f;
  return nullptr;
}

const char* MenuFunctionName(uint16_t code) {
  const MenuFunction* f = FindMenuFunction(code);
  // A fixed placeholder for an unknown code, so callers can print the result without a null check.
  return f ? f->name : "????";
}

const char* MenuFunctionDescription(uint16_t code) {
  const MenuFunction* f = FindMenuFunction(code);
  // An empty string for an unknown code, so the detail line can be printed without a null check.
  return f ? f->description : "";
}

std::span<const uint16_t> MenuAllowedFunctions(int menu) {
  // Built once, on the first call; C++ initialises a function-local static a single time, even
  // when first calls happen concurrently. The returned span views this static vector, so it stays
  // valid afterwards.
  static const std::array<Codes, kMenuCount> allowed = BuildAllowed();
  // Clamped like MenuNameOf, so an out-of-range menu gets the list of menu 0 or menu 14.
  return allowed[std::clamp(menu, 0, kMenuCount - 1)];
}

}  // namespace ktal
