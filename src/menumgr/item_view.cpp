/*
 * Turns a menu item into the text of its item-list row, and draws the detail box for one item.
 * OptionLetter and ItemRowRest build the row, with CommandPart rendering the command string.
 * DetailTypeWord and DetailArgument derive two of the detail fields. DrawDetailBox puts the frame
 * and its dotted templates on screen. DrawDetail then writes over the dotted positions field by
 * field through the single-field functions, which the editor can also call alone, so the box must
 * already be drawn. Each field writer places the cursor and sets the value colour through Field,
 * and DrawDetail restores colour 7 on 0 at its end.
 */
#include "menumgr/item_view.h"

#include "base/util_text.h"
#include "menumgr/menu_look.h"
#include "users/user_record.h"

namespace ktal::menumgr {
namespace {

// The type word of an outside type in the item row (six columns) and in the
// detail box (five); null for a byte that is no type.
struct OutsideWords {
  uint8_t type;
  const char* row;
  const char* detail;
};
constexpr OutsideWords kOutsideWords[] = {
    {kOutsideNone, "{none}", "NONE "}, {kOutsideExit, " EXIT ", "EXIT "},
    {kOutsideRun, " RUN  ", "RUN  "},  {kOutsideDos, " DOS  ", "DOS  "},
    {kOutsideSrun, " SRUN ", "SRUN "}, {kOutsideSdos, " SDOS ", "SDOS "},
};
// A linear search of the six entries; a byte that matches none gives null, which CommandPart shows
// as a hex code.
const OutsideWords* WordsOf(uint8_t type) {
  for (const OutsideWords& w : kOutsideWords)
    if (w.type == type) return &w;
  return nullptr;
}

// An empty string and a string that starts with a NUL byte both give 0.
uint8_t FirstByte(const std::string& s) { return s.empty() ? 0 : static_cast<uint8_t>(s[0]); }

std::string CommandPart(const std::string& command) {
  const uint8_t first = FirstByte(command);
  // A printable first byte means plain command text: at most 31 characters between two spaces, so
  // "MAIL" gives " MAIL ".
  if (first >= 32) return StringPrintf(" %-.31s ", ShownText(command).c_str());
  const OutsideWords* w = WordsOf(first);
  // Any other first byte is a type byte, shown as its six-column word, or in hex when it is
  // unknown; the text after it follows, cut to 25 characters.
  std::string part = w ? w->row : StringPrintf(" 0x%02X? ", first);
  // With a first byte of 0 nothing is appended, so an empty command shows only the word.
  if (first != 0) part += StringPrintf(" %-.25s ", ShownText(command.substr(1)).c_str());
  return part;
}

const char* kTemplates[] = {
    " Item\xF8   Title: ..................  Priv: ........ Locks: ................ ",
    " Vorn Function: ................................        : ................ ",
    "  Outside Type: .....  Argument: ........................................  ",
};
constexpr int kTemplateCol = 3;

// Every detail field starts here: the cursor moves to the field and the value colour is set.
void Field(Console& con, int row, int col) {
  ConGoto(con, row, col);
  Colour(con, Role::kValue);
}

}  // namespace

char OptionLetter(const MenuItemRecord& item) {
  return item.title && !item.title->empty() ? ShownText(item.title->substr(0, 1))[0] : ' ';
}

std::string ItemRowRest(const MenuItemRecord& item) {
  // The min keeps substr from starting past the end of an empty title, which would throw.
  std::string text = item.title ? ShownText(item.title->substr(std::min<size_t>(1, item.title->size())))
                                : std::string("(empty)");
  // Fixed widths keep the columns aligned: 17 for the text and 4 for the privilege, then the first
  // eight lock characters and an eight-column function name.
  std::string row = StringPrintf("%-17.17s %-4.4s ", text.c_str(), PrivName(item.priv));
  row += FlagLetters(1, item.locks).substr(0, 8);
  row += StringPrintf(" %-8.8s", MenuFunctionName(item.function));
  if (item.command) row += CommandPart(*item.command);
  return row;
}

std::string DetailTypeWord(uint16_t function, const std::optional<std::string>& command) {
  if (!command) return ".....";
  const uint8_t first = FirstByte(*command);
  if (function == kFnOutside) {
    if (const OutsideWords* w = WordsOf(first)) return w->detail;
  } else if (function == kFnRunVecf) {
    return "VEC  ";
  } else if (function == kFnPickSect) {
    return "SEC  ";
  }
  // Reached for an Outside! type byte that has no word and for every other function; for example,
  // command "ABC" under another function gives "E=41?", five columns like the words.
  return StringPrintf("E=%02X?", first);
}

std::string DetailArgument(uint16_t function, const std::optional<std::string>& command) {
  if (!command) return std::string(kArgumentWidth, '.');
  // The empty check keeps substr(1) from throwing on an empty command.
  if (function == kFnOutside) return command->empty() ? std::string() : command->substr(1);
  return *command;
}

void DrawDetailBox(Console& con) {
  Colour(con, Role::kPlain);
  for (int i = 0; i < 3; ++i) {
    ConGoto(con, kDetailTop + i, kTemplateCol - 1);
    ConPutc(con, static_cast<unsigned char>(line::kV));
    ConPuts(con, kTemplates[i]);
    ConPutc(con, static_cast<unsigned char>(line::kV));
  }
  ConGoto(con, kDetailTop + 3, kTemplateCol - 1);
  ConPutc(con, static_cast<unsigned char>(line::kBottomLeft));
  // The 75 characters fill columns 3 to 77, so the corners land on columns 2 and 78.
  ConRepeat(con, static_cast<unsigned char>(line::kH), 75);
  ConPutc(con, static_cast<unsigned char>(line::kBottomRight));
}

void DrawDetail(Console& con, const MenuItemRecord* item, int number) {
  // A null item blanks each field with as many spaces as its filled form takes; the empty argument
  // is padded to 40 columns by DrawDetailArgumentText.
  if (item == nullptr) {
    Field(con, kDetailTop, kNumberCol);
    ConRepeat(con, ' ', 3);
    DrawDetailTitle(con, std::string(kTitleWidth, ' '));
    ConGoto(con, kDetailTop + 1, kDescriptionCol);
    ConRepeat(con, ' ', 32);
    ConGoto(con, kDetailTop, kPrivCol);
    ConRepeat(con, ' ', 8);
    for (int r = 0; r < 2; ++r) {
      ConGoto(con, kDetailTop + r, kLocksCol);
      ConRepeat(con, ' ', 16);
    }
    DrawDetailType(con, "     ");
    DrawDetailArgumentText(con, "");
    ConColor(con, 7, 0);
    return;
  }
  Field(con, kDetailTop, kNumberCol);
  // Padding to three columns lets a shorter number clear a longer one left on screen.
  ConPrintf(con, "%-3d", number);
  DrawDetailTitle(con, item->title);
  DrawDetailDescription(con, item->function);
  DrawDetailPriv(con, item->priv);
  DrawDetailLocks(con, item->locks);
  DrawDetailType(con, DetailTypeWord(item->function, item->command));
  DrawDetailArgumentText(con, DetailArgument(item->function, item->command));
  ConColor(con, 7, 0);
}

void DrawDetailTitle(Console& con, const std::optional<std::string>& title) {
  Field(con, kDetailTop, kTitleCol);
  ConPrintf(con, "%-18.18s", title ? ShownText(*title).c_str() : "(none)");
}

void DrawDetailDescription(Console& con, uint16_t function) {
  Field(con, kDetailTop + 1, kDescriptionCol);
  ConPrintf(con, "%-32.32s", MenuFunctionDescription(function));
}

void DrawDetailPriv(Console& con, uint8_t priv) {
  Field(con, kDetailTop, kPrivCol);
  ConPrintf(con, "%-8.8s", PrivName(priv));
}

void DrawDetailLocks(Console& con, uint32_t locks) {
  const std::string letters = FlagLetters(0, locks);
  for (int r = 0; r < 2; ++r) {
    Field(con, kDetailTop + r, kLocksCol);
    // The FlagLetters text is cut into 16-character halves: the first half goes on row 20, the
    // second on row 21.
    ConPuts(con, letters.substr(16 * r, 16).c_str());
  }
}

void DrawDetailType(Console& con, std::string_view word) {
  Field(con, kDetailTop + 2, kTypeCol);
  // There is no precision, so a word wider than five columns would run past the field; every word
  // produced in this file is five wide.
  ConPrintf(con, "%-5s", std::string(word).c_str());
}

void DrawDetailArgumentText(Console& con, std::string_view text) {
  Field(con, kDetailTop + 2, kArgumentCol);
  // The argument is cut and padded to 40 columns so a shorter one fully overwrites a longer one.
  ConPrintf(con, "%-40.40s", ShownText(text).c_str());
}

}  // namespace ktal::menumgr
