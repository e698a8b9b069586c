// The host's menu files (*.MNU): fifteen menus of items, read whole into
// memory, edited there by the Menu Manager, and compiled back into a new file
// that writes every string once, items with the same text sharing it.
//
// Nothing here prompts or draws: every call returns a MenuStatus, whose
// message (when the code is not 0) is the text the Menu Manager shows. A
// damaged file is a status with its message, never a crash; a save never
// leaves a half-written menu file (see SaveMenuFile).
//
// File layout, little-endian; offsets are byte offsets from the start of the
// file and fit in 16 bits:
//
//   OFFSET           SIZE        DESCRIPTION
//   0                94          header
//   94               12 x items  item records, menu 0's items first, then
//                                menu 1's, and so on
//   94 + 12 x items  ...         string space: zero-terminated strings, each at
//                                most 132 characters
//
// Header:
//   OFFSET   SIZE  DESCRIPTION
//   0        2     version, 6
//   2        2     total number of item records (all menus)
//   4 + 6m   2     menu m (0 to 14): offset of its first item record
//   6 + 6m   2     menu m: number of items
//   8 + 6m   2     menu m: offset of its custom title; FFFFh = none (the
//                  default title is used)
//
// Item record:
//   OFFSET   SIZE  DESCRIPTION
//   0        1     privilege level needed to see the item
//   1        1     not used here; kept as read
//   2        4     locks (keys) needed: bit n (0-25) letter A-Z, bits 26-31
//                  digits 0-5
//   6        2     offset of the title string; 0 = none. Its first character
//                  is the item's option letter, the rest the text shown
//   8        2     function code (menus/menu_tables.h)
//   10       2     offset of the command string; 0 = none. Outside! items:
//                  the outside type byte, then the command (EXIT: the
//                  errorlevel as decimal text); Run-VECF: a file path;
//                  PickSect: a section name, may be empty
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "menus/menu_tables.h"
#include "platform/dos_path.h"

namespace ktal {

constexpr uint16_t kMenuFileVersion = 6;
constexpr size_t kMenuHeaderSize = 94;
constexpr size_t kMenuItemSize = 12;
constexpr size_t kMenuStringMax = 132;   // characters of one string
constexpr size_t kMenuTitleMax = 26;     // characters of a custom menu title
constexpr uint16_t kNoMenuTitle = 0xFFFF;

// One item of a menu, its strings held in memory while it is loaded.
struct MenuItemRecord {
  uint8_t priv = 0;
  uint8_t spare = 0;     // byte 1 of the record, written back as read
  uint32_t locks = 0;
  uint16_t function = 0;
  std::optional<std::string> title;    // none: offset 0
  std::optional<std::string> command;  // none: offset 0; may be present and empty

  bool operator==(const MenuItemRecord&) const = default;
};

struct Menu {
  std::vector<MenuItemRecord> items;
  std::optional<std::string> custom_title;  // none: the default title is used

  bool operator==(const Menu&) const = default;
};

// The fifteen menus of one file. The file's total item count is always the
// sum of the menus' counts.
struct MenuSet {
  std::array<Menu, kMenuCount> menus;

  size_t TotalItems() const;
  bool operator==(const MenuSet&) const = default;
};

// The outcome of a load or save: code 0, or a failure code with the message
// to show.
enum MenuStatusCode {
  kMenuOk = 0,
  kMenuOpenError,        // MenuFile OPEN Err
  kMenuHeaderError,      // ReadErr: Menu Headers
  kMenuVersionError,     // VersErr
  kMenuItemSeekError,    // 1stItemSeekErr
  kMenuItemReadError,    // ItemReadErr
  kMenuTitleSeekError,   // MenTitSeekErr
  kMenuTitleReadError,   // ReadMenTitErr
  kMenuStringSeekError,  // SeekTitStrErr, SeekCmdStrErr
  kMenuStringReadError,  // ReadTitStrErr, ReadCmddStrErr
  kMenuTooLarge,         // the compiled file would not fit 16-bit offsets
  kMenuCreateError,      // OpnErr: Can't open ... for output.
  kMenuWriteError,       // WrtErr: the new file could not be written
  kMenuReplaceError,     // the new file could not take the old one's place
};
struct MenuStatus {
  MenuStatusCode code = kMenuOk;
  std::string message;
  bool ok() const { return code == kMenuOk; }
};

// Reads a menu file image with every check of the host's format. On failure
// *menus is left empty and the status says what was wrong (`path` appears in
// the header messages).
MenuStatus ParseMenuFile(std::string_view bytes, std::string_view path, MenuSet* menus);

// Lays the menus out as a new file image: records in menu order from offset
// 94, then the strings in the order they are first met (menu by menu: its
// custom title, then item by item its title and its command string). An item
// title or command string equal (exactly, case included) to one written
// before shares its offset, except empty command strings; custom titles are
// never shared. *saved gets the bytes the sharing saved.
MenuStatus CompileMenuFile(const MenuSet& menus, std::string* bytes, int* saved);

// Loads the menu file at a DOS path: the whole file is read, then parsed.
MenuStatus LoadMenuFile(const DosDrives& drives, std::string_view path, MenuSet* menus);

// Compiles the menus and puts the new file in place of the one at `path`:
// written beside it under a work name, made durable, then renamed over it in
// one atomic step, so the old file stays whole until the new one is complete.
// On failure the old file is untouched and the message says so.
MenuStatus SaveMenuFile(const DosDrives& drives, std::string_view path, const MenuSet& menus,
                        int* saved);

// The work file a save writes beside `path` (same directory, extension $$$).
std::string MenuWorkPath(std::string_view path);

}  // namespace ktal
