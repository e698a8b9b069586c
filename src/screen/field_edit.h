// The field editor: every single-line value of the program (names, numbers,
// dates, addresses, paths, flags) is edited in place on the screen by
// FieldEdit. The caller places the cursor where the field starts; the editor
// returns on Enter or on one of the keys that move between the fields of a
// form, so the caller can run the form with Up, Down, Tab and the page keys.
#pragma once

#include "console/console.h"

namespace ktal {

// Edits `buffer` (size bytes including the terminating zero, so at most
// size - 1 characters) starting at the current cursor position.
//
// `fill` is drawn over the empty part of the field (0 = spaces). `classes`
// is a string of letters and marks, any order and case:
//   *  secret: every character shows as '*'     !  start with an empty value
//   >  start with the cursor after the text     &  Backspace and Delete do nothing
//   U  letters to upper case                    L  letters to lower case (without U)
// and the character classes, each of which must accept a typed character:
//   I "0123456789-+ " (sign first only)   9 "0123456789 "
//   F "0123456789-+. " (sign first only)  T "0123456789()- "
//   A letters and space    N letters, digits and space
//   P letters, digits, "~!@#$%^&()_-={}'.:\"    D the same without ':' and '\'
//   X 20h-7Eh    Y 20h-7Eh, 80h-A5h and E1h-EFh    H "0123456789ABCDEF "
// (letters are compared upper-cased). `extra` lists further characters that
// are always accepted; when no class letter is given but `extra` is not
// empty, only the extra characters are accepted.
//
// Returns the final length when Enter (or line feed) ended the edit, or the
// negated key for the leave keys: Tab, back-tab, Escape, Up, Down, PgUp,
// PgDn and the characters E1h and EFh. The buffer holds the edited text in
// either case (Escape does not restore the old value; callers do that).
int FieldEdit(Console& con, char* buffer, int size, int fill, const char* classes,
              const char* extra);

}  // namespace ktal
