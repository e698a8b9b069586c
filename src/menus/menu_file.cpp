/*
 * Converts between a menu file image and a MenuSet, and does the file I/O around that. Parser
 * reads in two passes: first every menu's item records, keeping each record's string offsets in
 * offsets_, then each menu's custom title and item strings at those offsets. Any failure stops the
 * parse with a status whose message names the menu, item and offset. CompileMenuFile works the
 * other way: header, then records, then a StringSpace that appends strings, with Placed and
 * ShareLater letting later equal strings reuse an offset. SaveMenuFile compiles, writes a work
 * file and replaces the old file with it.
 */
#include "menus/menu_file.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/bytes.h"
#include "platform/dos_file.h"

namespace ktal {
namespace {

// Where each field of the header and of an item record lies.
constexpr size_t kHdrVersion = 0;
constexpr size_t kHdrTotal = 2;
constexpr size_t kHdrMenus = 4;
constexpr size_t kHdrMenuStride = 6;
constexpr size_t kMenuFirstItem = 0;
constexpr size_t kMenuItemCount = 2;
constexpr size_t kMenuTitle = 4;
// 4 + 6 x 15 = 94: the menu entries end exactly where the header does.
static_assert(kHdrMenus + kHdrMenuStride * kMenuCount == kMenuHeaderSize);

constexpr size_t kItemPriv = 0;
constexpr size_t kItemSpare = 1;
constexpr size_t kItemLocks = 2;
constexpr size_t kItemTitle = 6;
constexpr size_t kItemFunction = 8;
constexpr size_t kItemCommand = 10;
// 10 + 2 = 12: the command offset is the last field of the record.
static_assert(kItemCommand + 2 == kMenuItemSize);

// A string is read as up to this many bytes from its offset.
constexpr size_t kStringRead = kMenuStringMax + 1;
// Only this much of a file can ever be reached through 16-bit offsets: the
// last item of the largest menu, or the longest string at the last offset.
constexpr size_t kReachable = 0xFFFF + kMenuItemSize * 0xFFFF;

MenuStatus Fail(MenuStatusCode code, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The message is formatted into 256 bytes; longer text is cut.
MenuStatus Fail(MenuStatusCode code, const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return MenuStatus{code, text};
}

const uint8_t* Bytes(std::string_view s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// What reading a string at an offset gives: the file's bytes there up to a
// terminator, at most 132 characters, or nothing at all.
enum class StringRead { kOk, kSeekFailed, kNothingRead };
StringRead ReadString(std::string_view file, size_t offset, std::string* out) {
  // An offset exactly at the end of the file is not a seek failure; it reads nothing.
  if (offset > file.size()) return StringRead::kSeekFailed;
  // At most 133 bytes are examined: the longest string plus room for its terminator.
  std::string_view rest = file.substr(offset, kStringRead);
  if (rest.empty()) return StringRead::kNothingRead;
  size_t end = rest.find('\0');
  // A string that runs to the end of the window without a terminator is still taken, then cut to
  // 132, so 140 bytes with no NUL give 132 characters.
  if (end == std::string_view::npos) end = rest.size();
  out->assign(rest.substr(0, std::min(end, kMenuStringMax)));
  return StringRead::kOk;
}

// The title and command offsets are not decoded here; the caller keeps them apart from the record.
MenuItemRecord DecodeItem(const uint8_t* p) {
  MenuItemRecord item;
  item.priv = GetU8(p + kItemPriv);
  item.spare = GetU8(p + kItemSpare);
  item.locks = GetU32(p + kItemLocks);
  item.function = GetU16(p + kItemFunction);
  return item;
}

struct ItemOffsets {
  uint16_t title, command;
};

class Parser {
 public:
  Parser(std::string_view file, std::string_view path) : file_(file), path_(path) {}

  MenuStatus Run(MenuSet* menus) {
    if (file_.size() < kMenuHeaderSize)
      return Fail(kMenuHeaderError, "ReadErr: Menu Headers: \"%.*s\"", int(path_.size()), path_.data());
    const uint8_t* header = Bytes(file_);
    uint16_t version = GetU16(header + kHdrVersion);
    if (version != kMenuFileVersion)
      return Fail(kMenuVersionError, "VersErr: Expected version %d. Found %d.", kMenuFileVersion,
                  version);
    // Every menu's records are read before any string, so a record error in a later menu is
    // reported ahead of a string error in an earlier one.
    for (int m = 0; m < kMenuCount; ++m)
      if (MenuStatus s = ReadItems(m, menus->menus[m]); !s.ok()) return s;
    for (int m = 0; m < kMenuCount; ++m)
      if (MenuStatus s = ReadStrings(m, menus->menus[m]); !s.ok()) return s;
    return {};
  }

 private:
  const uint8_t* MenuEntry(int m) const { return Bytes(file_) + kHdrMenus + kHdrMenuStride * m; }

  MenuStatus ReadItems(int m, Menu& menu) {
    const uint16_t first = GetU16(MenuEntry(m) + kMenuFirstItem);
    const uint16_t count = GetU16(MenuEntry(m) + kMenuItemCount);
    if (count == 0) return {};
    // Only the first record's offset is checked here; a later record past the end fails inside the
    // loop.
    if (first > file_.size())
      return Fail(kMenuItemSeekError, "1stItemSeekErr: M=%d I=0 O=%04X", m, first);
    // The reservation is capped by how many records fit after `first`: with a 200-byte file, first
    // 94 and count 1000, it is (200 - 94) / 12 = 8.
    menu.items.reserve(std::min<size_t>(count, (file_.size() - first) / kMenuItemSize));
    offsets_[m].reserve(menu.items.capacity());
    for (int i = 0; i < count; ++i) {
      size_t at = first + kMenuItemSize * i;
      if (at + kMenuItemSize > file_.size())
        return Fail(kMenuItemReadError, "ItemReadErr: M=%d, I=%d", m, i);
      const uint8_t* p = Bytes(file_) + at;
      menu.items.push_back(DecodeItem(p));
      // The offsets are kept by index so ReadStrings can find item i's strings after all records
      // are read.
      offsets_[m].push_back({GetU16(p + kItemTitle), GetU16(p + kItemCommand)});
    }
    return {};
  }

  MenuStatus ReadStrings(int m, Menu& menu) {
    const uint16_t title_at = GetU16(MenuEntry(m) + kMenuTitle);
    // For custom titles, 0 is a valid offset; only FFFFh means none.
    if (title_at != kNoMenuTitle) {
      std::string title;
      switch (ReadString(file_, title_at, &title)) {
        case StringRead::kSeekFailed:
          return Fail(kMenuTitleSeekError, "MenTitSeekErr: M=%d O=%04X", m, title_at);
        case StringRead::kNothingRead:
          return Fail(kMenuTitleReadError, "ReadMenTitErr: M=%d O=%04X", m, title_at);
        case StringRead::kOk:
          menu.custom_title = std::move(title);
      }
    }
    for (size_t i = 0; i < menu.items.size(); ++i) {
      const ItemOffsets& at = offsets_[m][i];
      if (MenuStatus s = ReadItemString(m, int(i), at.title, "TitStr", "TitStr", &menu.items[i].title);
          !s.ok())
        return s;
      if (MenuStatus s =
              ReadItemString(m, int(i), at.command, "CmdStr", "CmddStr", &menu.items[i].command);
          !s.ok())
        return s;
    }
    return {};
  }

  // The seek and read messages differ in one word: the host's own spelling
  // of the command string's read error is kept.
  MenuStatus ReadItemString(int m, int i, uint16_t offset, const char* seek_word,
                            const char* read_word, std::optional<std::string>* out) {
    // Offset 0 leaves the string absent, as the format defines.
    if (offset == 0) return {};
    std::string text;
    switch (ReadString(file_, offset, &text)) {
      case StringRead::kSeekFailed:
        return Fail(kMenuStringSeekError, "Seek%sErr: M=%d I=%d O=%04X", seek_word, m, i, offset);
      case StringRead::kNothingRead:
        return Fail(kMenuStringReadError, "Read%sErr: M=%d I=%d O=%04X", read_word, m, i, offset);
      case StringRead::kOk:
        *out = std::move(text);
    }
    return {};
  }

  // These are views into the caller's bytes, which must outlive the parser.
  std::string_view file_;
  std::string_view path_;
  std::array<std::vector<ItemOffsets>, kMenuCount> offsets_;
};

// The string space of a file being compiled.
class StringSpace {
 public:
  // `start` is the file offset of the first string byte, so every returned offset is absolute.
  explicit StringSpace(size_t start) : start_(start) {}
  // Appends `text` with its terminator; its offset, or nothing when it would
  // not start at a 16-bit offset.
  std::optional<uint16_t> Add(const std::string& text) {
    size_t at = start_ + bytes_.size();
    // Only the start of a string must fit 16 bits; its text may run on past FFFFh.
    if (at > 0xFFFF) return std::nullopt;
    bytes_.append(text);
    bytes_.push_back('\0');
    return static_cast<uint16_t>(at);
  }
  const std::string& bytes() const { return bytes_; }

 private:
  size_t start_;
  std::string bytes_;
};

// Which strings of which items already have their offset, and what it is.
struct Placed {
  // 0 can serve as "not yet" because no string can start below offset 94.
  std::array<std::vector<uint16_t>, kMenuCount> title, command;  // 0 = not yet written
};

// Gives `offset` to every later item (after item i of menu m) whose string
// of this kind is the same text; returns the bytes that sharing saved.
int ShareLater(const MenuSet& set, int m, size_t i, const std::string& text, uint16_t offset,
               std::optional<std::string> MenuItemRecord::*field,
               std::array<std::vector<uint16_t>, kMenuCount>& placed) {
  int saved = 0;
  // The scan starts at item i+1 of menu m and runs through every later menu, the order in which
  // strings are written. For example, with three items titled "Quit", the first is written and the
  // two later ones get its offset, saving 2 x 5 = 10 bytes.
  for (int n = m; n < kMenuCount; ++n) {
    const auto& items = set.menus[n].items;
    for (size_t j = n == m ? i + 1 : 0; j < items.size(); ++j) {
      const auto& other = items[j].*field;
      // Items that already have an offset keep it.
      if (placed[n][j] == 0 && other && *other == text) {
        placed[n][j] = offset;
        saved += static_cast<int>(text.size()) + 1;
      }
    }
  }
  return saved;
}

void EncodeItem(const MenuItemRecord& item, uint16_t title, uint16_t command, uint8_t* p) {
  PutU8(p + kItemPriv, item.priv);
  PutU8(p + kItemSpare, item.spare);
  PutU32(p + kItemLocks, item.locks);
  PutU16(p + kItemTitle, title);
  PutU16(p + kItemFunction, item.function);
  PutU16(p + kItemCommand, command);
}

}  // namespace

size_t MenuSet::TotalItems() const {
  size_t total = 0;
  for (const Menu& m : menus) total += m.items.size();
  return total;
}

MenuStatus ParseMenuFile(std::string_view bytes, std::string_view path, MenuSet* menus) {
  *menus = MenuSet{};
  // Bytes past the reachable size can never be addressed, so they are dropped before parsing.
  MenuStatus status = Parser(bytes.substr(0, kReachable), path).Run(menus);
  // A failed parse may have filled some menus; they are cleared so the caller never sees a partial
  // set.
  if (!status.ok()) *menus = MenuSet{};
  return status;
}

MenuStatus CompileMenuFile(const MenuSet& set, std::string* bytes, int* saved) {
  bytes->clear();
  *saved = 0;
  const size_t total = set.TotalItems();
  // For example, 5453 items give 94 + 65436 = 65530, which fits; 5454 items give 65542, which
  // fails.
  const size_t strings_at = kMenuHeaderSize + kMenuItemSize * total;
  if (strings_at > 0xFFFF)
    return Fail(kMenuTooLarge, "SizeErr: %zu menu items pass 64K. Menu file unchanged.", total);

  std::string header(kMenuHeaderSize, '\0');
  uint8_t* h = reinterpret_cast<uint8_t*>(header.data());
  PutU16(h + kHdrVersion, kMenuFileVersion);
  // The check above keeps total at or below 5453, so the cast cannot wrap.
  PutU16(h + kHdrTotal, static_cast<uint16_t>(total));

  Placed placed;
  for (int m = 0; m < kMenuCount; ++m) {
    placed.title[m].assign(set.menus[m].items.size(), 0);
    placed.command[m].assign(set.menus[m].items.size(), 0);
  }
  StringSpace strings(strings_at);
  auto too_large = [](int m, size_t i, const char* what) {
    return Fail(kMenuTooLarge, "SizeErr: Menu %d, Item %zu (%s) past 64K. Menu file unchanged.", m,
                i, what);
  };
  // Records are laid out back to back in menu order, so each menu's first record follows the
  // previous menu's last. Every value stays below strings_at and so fits 16 bits.
  size_t first_item = kMenuHeaderSize;
  for (int m = 0; m < kMenuCount; ++m) {
    const Menu& menu = set.menus[m];
    uint8_t* entry = h + kHdrMenus + kHdrMenuStride * m;
    PutU16(entry + kMenuFirstItem, static_cast<uint16_t>(first_item));
    PutU16(entry + kMenuItemCount, static_cast<uint16_t>(menu.items.size()));
    first_item += kMenuItemSize * menu.items.size();
    uint16_t title_at = kNoMenuTitle;
    if (menu.custom_title) {
      auto at = strings.Add(*menu.custom_title);
      // FFFFh itself would read back as "no title".
      if (!at || *at == kNoMenuTitle) return too_large(m, 0, "MenTit");
      title_at = *at;
    }
    PutU16(entry + kMenuTitle, title_at);
    for (size_t i = 0; i < menu.items.size(); ++i) {
      const MenuItemRecord& item = menu.items[i];
      // A title that ShareLater already gave an offset is not written again.
      if (item.title && placed.title[m][i] == 0) {
        auto at = strings.Add(*item.title);
        if (!at) return too_large(m, i, "TitStr");
        placed.title[m][i] = *at;
        *saved += ShareLater(set, m, i, *item.title, *at, &MenuItemRecord::title, placed.title);
      }
      if (item.command && placed.command[m][i] == 0) {
        auto at = strings.Add(*item.command);
        if (!at) return too_large(m, i, "CmdStr");
        placed.command[m][i] = *at;
        // Empty command strings are written once per item and are never offered for sharing.
        if (!item.command->empty())
          *saved += ShareLater(set, m, i, *item.command, *at, &MenuItemRecord::command,
                               placed.command);
      }
    }
  }

  // The image size is known exactly: header, records and string bytes.
  bytes->reserve(strings_at + strings.bytes().size());
  bytes->append(header);
  // Records are appended in the same menu and item order that produced first_item, so the header
  // offsets match.
  for (int m = 0; m < kMenuCount; ++m) {
    for (size_t i = 0; i < set.menus[m].items.size(); ++i) {
      uint8_t record[kMenuItemSize];
      EncodeItem(set.menus[m].items[i], placed.title[m][i], placed.command[m][i], record);
      bytes->append(reinterpret_cast<const char*>(record), kMenuItemSize);
    }
  }
  bytes->append(strings.bytes());
  return {};
}

MenuStatus LoadMenuFile(const DosDrives& drives, std::string_view path, MenuSet* menus) {
  *menus = MenuSet{};
  std::FILE* file = DosOpen(drives, path, "rb");
  if (file == nullptr)
    return Fail(kMenuOpenError, "MenuFile OPEN Err: \"%.*s\"", int(path.size()), path.data());
  // The buffer is sized to the reachable limit, 65535 + 12 x 65535 = 851955 bytes, and fread reads
  // at most that much; any longer tail is never read.
  std::string bytes(kReachable, '\0');
  size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  // A file that exists but cannot be read (a directory, an I/O error) is
  // never taken for a short one.
  if (failed)
    return Fail(kMenuHeaderError, "ReadErr: Menu Headers: \"%.*s\"", int(path.size()), path.data());
  // The buffer shrinks to what was read, so a short file parses at its real length.
  bytes.resize(got);
  return ParseMenuFile(bytes, path, menus);
}

MenuStatus SaveMenuFile(const DosDrives& drives, std::string_view path, const MenuSet& menus,
                        int* saved) {
  std::string bytes;
  // Compiling first means a menu set too large for the format fails before any file is touched.
  if (MenuStatus status = CompileMenuFile(menus, &bytes, saved); !status.ok()) return status;
  const std::string work = MenuWorkPath(path);
  // A work file an interrupted save left behind is never the only copy of
  // anything: it is simply written anew.
  std::unique_ptr<WriteFile> out = DosWriteFile(drives, work, WriteFile::kReplace);
  if (!out)
    return Fail(kMenuCreateError, "OpnErr: Can't open %.40s for output. Menu file unchanged.",
                work.c_str());
  // Sync runs only when Write succeeded, and Close below runs in every case so the handle is
  // released.
  const bool written = out->Write(bytes) && out->Sync();
  if (!out->Close() || !written) {
    // The incomplete work file is removed, so only the old file remains.
    DosRemove(drives, work);
    return Fail(kMenuWriteError, "WrtErr: Can't write %.40s. Menu file unchanged.", work.c_str());
  }
  // A failed replace also removes the work file; the old file was never opened for writing.
  if (!DosReplace(drives, work, path)) {
    DosRemove(drives, work);
    return Fail(kMenuReplaceError, "RenErr: Can't replace %.*s. Menu file unchanged.",
                std::min(40, int(path.size())), path.data());
  }
  return {};
}

std::string MenuWorkPath(std::string_view path) {
  // The drive, directory and name are kept; only the extension becomes .$$$.
  DosPathParts parts = SplitDosPath(path);
  return MakeDosPath(parts.drive, parts.dir, parts.name, ".$$$");
}

}  // namespace ktal
