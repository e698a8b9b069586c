/*
 * Edits one menu item through a Draft copy, running the ask steps in a fixed order: title,
 * function, outside type, argument, privilege, locks. Escape at any step ends the edit.
 * AskFunction resets the type and argument that the chosen function does not use. AskType and
 * AskArgument then branch on the function, and for Outside! on the type, so their order matters.
 * DraftOf unpacks the stored command and Store packs it back; only Store, once AcceptError finds
 * nothing, writes to the menu.
 */
#include "menumgr/item_editor.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/ascii.h"
#include "base/util_text.h"
#include "menumgr/item_view.h"
#include "menumgr/menu_look.h"
#include "screen/bar_menu.h"
#include "screen/field_edit.h"
#include "users/user_record.h"

namespace ktal::menumgr {
namespace {

// Characters a title may not start with; the title's first character is the item's option letter.
constexpr const char* kBadFirstChars = "0123456789|;";
constexpr size_t kVecPathMax = 39;
constexpr size_t kSectionMax = 16;
constexpr size_t kCommandMax = 39;
constexpr size_t kErrorLevelMax = 3;
constexpr uint32_t kAllLocks = 0xFFFFFFFF;

// The item as the editor holds it between the steps.
struct Draft {
  std::string title;
  uint16_t function = 0;
  // For Outside! the stored command keeps this type as its first character.
  uint8_t type = kOutsideNone;  // Outside! only
  std::string argument;         // Outside!, Run-VECF and PickSect
  uint8_t priv = 0;
  uint32_t locks = 0;
};

bool IsOutsideType(uint8_t type) {
  return type == kOutsideExit || type == kOutsideRun || type == kOutsideDos ||
         type == kOutsideSrun || type == kOutsideSdos;
}

const char* OutsideWord(uint8_t type) {
  switch (type) {
    case kOutsideExit: return "EXIT ";
    case kOutsideRun: return "RUN  ";
    case kOutsideDos: return "DOS  ";
    case kOutsideSrun: return "SRUN ";
    case kOutsideSdos: return "SDOS ";
    default: return "NONE ";
  }
}

bool TakesArgument(uint16_t function) { return function == kFnRunVecf || function == kFnPickSect; }

// An Outside! command is split into its first character (the type) and the rest (the argument). An
// empty Outside! command leaves both at their defaults, and any other function keeps its whole
// command as the argument.
Draft DraftOf(const MenuItemRecord& item) {
  Draft d;
  d.title = item.title.value_or("");
  d.function = item.function;
  d.priv = item.priv;
  d.locks = item.locks;
  if (item.command) {
    if (item.function == kFnOutside) {
      if (!item.command->empty()) {
        d.type = static_cast<uint8_t>((*item.command)[0]);
        d.argument = item.command->substr(1);
      }
    } else {
      d.argument = *item.command;
    }
  }
  return d;
}

// What A)ccept refuses, or null.
const char* AcceptError(const Draft& d) {
  // The checks run in this order, so only the first failure is reported.
  if (d.function == kFnRunVecf && d.argument.empty()) return "Err: SHOW function w/o File Path";
  if (d.function == kFnOutside && d.argument.empty()) return "Err: OUTSIDE function w/o Command";
  if (d.function == kFnOutside && !IsOutsideType(d.type))
    return "Err: OUTSIDE function w/o Outside Exec Type";
  return nullptr;
}

void Store(const Draft& d, MenuItemRecord& item) {
  // An empty title is stored as no title at all.
  item.title = d.title.empty() ? std::nullopt : std::optional<std::string>(d.title);
  item.function = d.function;
  item.priv = d.priv;
  item.locks = d.locks;
  // Store reverses DraftOf: Outside! gets the type character followed by the argument, Run-VECF
  // and PickSect the argument alone, and any other function has its command removed.
  if (d.function == kFnOutside)
    item.command = std::string(1, static_cast<char>(d.type)) + d.argument;
  else if (TakesArgument(d.function))
    item.command = d.argument;
  else
    item.command.reset();
}

class ItemEditor {
 public:
  ItemEditor(Console& con, int menu_number, Menu& menu, size_t index)
      : con_(con), menu_number_(menu_number), menu_(menu), index_(index) {}

  // Enter at the closing prompt and a refused A)ccept both rerun every step from the title,
  // keeping the draft as edited so far.
  bool Run() {
    Draft d = DraftOf(menu_.items[index_]);
    for (;;) {
      if (!AskTitle(d) || !AskFunction(d) || !AskType(d) || !AskArgument(d) || !AskPriv(d) ||
          !AskLocks(d))
        return Abandon();
      int k = StatusPrompt(con_, 1, "A\r\x1b", "Edit:  A)ccept  ESC=Abort  CR=Resume");
      if (k == key::kEscape) return Abandon();
      if (k == key::kEnter) continue;
      if (const char* error = AcceptError(d)) {
        StatusPrompt(con_, 1, "", "%s", error);
        continue;
      }
      Store(d, menu_.items[index_]);
      StatusClear(con_);
      return true;
    }
  }

 private:
  bool Abandon() {
    StatusClear(con_);
    return false;
  }

  // Shows `prompt` on the status line, then edits `text` (at most `max`
  // characters) in the field at (row, col). False on Escape; the other keys
  // that leave a field keep the operator in it.
  bool EditField(const char* prompt, int row, int col, std::string* text, size_t max,
                 const char* classes) {
    // The buffer has room for max characters and a terminator; a longer text is first cut to max.
    std::string buffer = text->substr(0, max);
    buffer.resize(max + 1, '\0');
    for (;;) {
      StatusPrompt(con_, 0, "", "%s", prompt);
      ConGoto(con_, row, col);
      Colour(con_, Role::kValue);
      // Negative results other than Escape mean another key that leaves the field, so the loop
      // edits again.
      int result = FieldEdit(con_, buffer.data(), static_cast<int>(max + 1), ' ', classes, "");
      ConColor(con_, 7, 0);
      if (result == -key::kEscape) return false;
      if (result >= 0) break;
    }
    *text = buffer.c_str();
    Trim(*text);
    return true;
  }

  bool LetterUsedElsewhere(char letter) const {
    for (size_t i = 0; i < menu_.items.size(); ++i) {
      const auto& title = menu_.items[i].title;
      // Items without a title, or with an empty one, take no letter. `letter` is compared as
      // given, so the caller passes it already upper-case.
      if (i != index_ && title && !title->empty() && UpperAscii((*title)[0]) == letter) return true;
    }
    return false;
  }

  bool AskTitle(Draft& d) {
    std::string title = d.title.substr(0, kTitleWidth);
    for (;;) {
      if (!EditField("Edit ITEM label, CR=Done", kDetailTop, kTitleCol, &title, kTitleWidth, "Y"))
        return false;
      // Upper-casing the first character before the checks makes the letter test case-blind.
      if (!title.empty()) title[0] = UpperAscii(title[0]);
      DrawDetailTitle(con_, title);
      const char* refusal = nullptr;
      if (title.empty())
        refusal = "Title is required";
      else if (std::strchr(kBadFirstChars, title[0]) != nullptr)
        refusal = "1st cmd char can't be any of '0123456789|;'";
      else if (LetterUsedElsewhere(title[0]))
        refusal = "Option letter already used";
      if (refusal == nullptr) break;
      StatusPrompt(con_, 1, "", "%s", refusal);
    }
    d.title = title;
    return true;
  }

  bool AskFunction(Draft& d) {
    auto list = MenuAllowedFunctions(menu_number_);
    auto found = std::find(list.begin(), list.end(), d.function);
    // The list starts on the item's current function, or on its first entry when the menu's list
    // lacks that function.
    size_t pos = found == list.end() ? 0 : static_cast<size_t>(found - list.begin());
    StatusPrompt(con_, 0, "", "Left:Right or ^D:^S selects FUNCTION, CR accepts");
    for (;;) {
      DrawDetailDescription(con_, list[pos]);
      ConGoto(con_, kDetailTop + 1, kDescriptionCol);
      int k = KeyGet(con_);
      if (k == key::kEscape) return false;
      if (k == key::kEnter) break;
      // Left and Right stop at the ends of the list instead of wrapping.
      if (k == key::kRight && pos + 1 < list.size()) ++pos;
      if (k == key::kLeft && pos > 0) --pos;
    }
    d.function = list[pos];
    // Leaving Outside!, or a function that takes an argument, drops the value it left behind, so
    // the later steps and the checks see only what the new function uses.
    if (d.function != kFnOutside) d.type = kOutsideNone;
    if (!TakesArgument(d.function)) d.argument.clear();
    return true;
  }

  bool AskType(Draft& d) {
    if (d.function != kFnOutside) {
      // Functions other than Outside! only show a fixed label in the type field.
      DrawDetailType(con_, d.function == kFnRunVecf ? "VEC  " : d.function == kFnPickSect ? "SEC  " : "-na- ");
      return true;
    }
    StatusPrompt(con_, 0, "", "ExtCmd Type:  D)OS  +)Sdos R)un  S)run E)xit  CR=Done");
    for (;;) {
      DrawDetailType(con_, OutsideWord(d.type));
      ConGoto(con_, kDetailTop + 2, kTypeCol);
      int k = UpperAscii(KeyGet(con_));
      switch (k) {
        case key::kEscape: return false;
        case key::kEnter:
          // Enter is accepted only once one of the five outside types is set, so a new Outside!
          // item must get a type letter first.
          if (IsOutsideType(d.type)) return true;
          break;
        case 'D': d.type = kOutsideDos; break;
        case '+': d.type = kOutsideSdos; break;
        case 'R': d.type = kOutsideRun; break;
        case 'S': d.type = kOutsideSrun; break;
        case 'E': d.type = kOutsideExit; break;
        default: break;
      }
    }
  }

  bool AskArgument(Draft& d) {
    // A VEC path must not be left empty, while the section name for PickSect may be.
    if (d.function == kFnRunVecf) return AskUntilGiven("Edit path\\file of VEC file to show, CR=Done", kVecPathMax, "Y", &d.argument);
    if (d.function == kFnPickSect) {
      std::string name = d.argument.substr(0, kSectionMax);
      DrawDetailArgumentText(con_, "");
      if (!EditField("Edit NAME for Section to use, CR=Done", kDetailTop + 2, kArgumentCol, &name,
                     kSectionMax, "Y"))
        return false;
      d.argument = name;
      DrawDetailArgumentText(con_, d.argument);
      return true;
    }
    if (d.function != kFnOutside) {
      DrawDetailArgumentText(con_, "");
      return true;
    }
    // Exit takes an error level; Run and Srun ask for a program, Dos and Sdos for a command to
    // shell to.
    if (d.type == kOutsideExit) return AskErrorLevel(d);
    const bool run = d.type == kOutsideRun || d.type == kOutsideSrun;
    std::string prompt = StringPrintf("Edit: %s, CR=Done", run ? "Program to EXECUTE" : "Command to SHELL to");
    DrawDetailArgumentText(con_, "");
    return AskUntilGiven(prompt.c_str(), kCommandMax, "X", &d.argument);
  }

  // Re-edits until the text is not empty, so Enter on an empty field does not leave the step.
  bool AskUntilGiven(const char* prompt, size_t max, const char* classes, std::string* argument) {
    std::string text = argument->substr(0, max);
    DrawDetailArgumentText(con_, "");
    do {
      if (!EditField(prompt, kDetailTop + 2, kArgumentCol, &text, max, classes)) return false;
    } while (text.empty());
    *argument = text;
    DrawDetailArgumentText(con_, *argument);
    return true;
  }

  bool AskErrorLevel(Draft& d) {
    DrawDetailArgumentText(con_, "");
    std::string level = d.argument.substr(0, kErrorLevelMax);
    for (;;) {
      if (!EditField("Edit: Exit Error Level, CR=Done", kDetailTop + 2, kArgumentCol, &level,
                     kErrorLevelMax, "9"))
        return false;
      if (level.empty()) continue;
      long value = LeadingNumber(level);
      // Only all-digit levels from 5 to 254 pass, and the value is stored back as a number in
      // text, so "050" becomes "50".
      if (AllDigits(level) && value >= 5 && value <= 254) {
        d.argument = std::to_string(value);
        DrawDetailArgumentText(con_, d.argument);
        return true;
      }
      StatusPrompt(con_, 1, "", "Error level must be 5-254");
      // A refused level is cleared so the next edit starts empty.
      level.clear();
      DrawDetailArgumentText(con_, "");
    }
  }

  bool AskPriv(Draft& d) {
    StatusPrompt(con_, 0, "", "[Priv]  TDLNWPFECASH, SPACE|RIGHT=Higher LEFT=Lower CR=Done");
    const int levels = static_cast<int>(kPrivLevels.size());
    for (;;) {
      DrawDetailPriv(con_, d.priv);
      ConGoto(con_, kDetailTop, kPrivCol);
      int k = UpperAscii(KeyGet(con_));
      // A value that is no level counts as the lowest.
      const int index = std::max(PrivIndex(d.priv), 0);
      if (k == key::kEscape) return false;
      if (k == key::kEnter) return true;
      // Right and Space step up a level, wrapping from the highest to the lowest; Left steps down
      // through (index + levels - 1) % levels, wrapping from the lowest to the highest.
      if (k == key::kRight || k == ' ')
        d.priv = static_cast<uint8_t>(PrivValueOfIndex((index + 1) % levels));
      else if (k == key::kLeft)
        d.priv = static_cast<uint8_t>(PrivValueOfIndex((index + levels - 1) % levels));
      else if (k > 0 && k < 128 && std::strchr(kPrivLetters, k) != nullptr)
        d.priv = static_cast<uint8_t>(PrivValueOfLetter(static_cast<char>(k)));
    }
  }

  bool AskLocks(Draft& d) {
    StatusPrompt(con_, 0, "", "Toggle LOCKS with A-Z, 0-5, -None, +All, CR=Done");
    for (;;) {
      DrawDetailLocks(con_, d.locks);
      ConGoto(con_, kDetailTop, kLocksCol);
      int k = UpperAscii(KeyGet(con_));
      if (k == key::kEscape) return false;
      if (k == key::kEnter) return true;
      // Letters A-Z toggle bits 0-25 and digits 0-5 toggle bits 26-31, so 'C' toggles bit 2 and
      // '3' bit 29; '-' clears all 32 bits and '+' sets them.
      if (k >= 'A' && k <= 'Z') d.locks ^= 1u << (k - 'A');
      if (k >= '0' && k <= '5') d.locks ^= 1u << (26 + k - '0');
      if (k == '-') d.locks = 0;
      if (k == '+') d.locks = kAllLocks;
    }
  }

  Console& con_;
  int menu_number_;
  Menu& menu_;
  size_t index_;
};

}  // namespace

bool EditMenuItem(Console& con, int menu_number, Menu& menu, size_t index) {
  // An index past the end returns false without showing the editor.
  if (index >= menu.items.size()) return false;
  return ItemEditor(con, menu_number, menu, index).Run();
}

}  // namespace ktal::menumgr
