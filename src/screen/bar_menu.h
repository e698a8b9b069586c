// Bar menus and the status line: the two building blocks that give every
// screen the same feel.
//
// A bar menu offers items placed anywhere on the screen; the operator picks
// one with the cursor keys, its hot key (the first character of its text) or
// the mouse, while a description of the highlighted item is shown on a fixed
// line. The status line (Console::status_row/status_col) is where messages,
// questions and error notes appear in a highlight colour and where the
// program waits for the operator's answer.
#pragma once
#include <cstdarg>

#include "console/console.h"

namespace ktal {

struct MenuItem {
  int row;                  // screen row of the item, 1-based
  int col;                  // column of its first character, 1-based
  const char* text;         // first character = hot key (compared upper-cased)
  const char* description;  // shown while the item is highlighted
};

struct BarMenuColours {
  int desc_row;  // row of the description line; 0 = no description line
  int desc_col;  // its column; 0 = centre the text
  int normal_fg, normal_bg;
  int hot_fg, hot_bg;
  int selected_fg, selected_bg;
};

// Runs the menu until an item is chosen (Enter, its hot key, a mouse click)
// or the operator cancels (Escape, right mouse button). Returns the index of
// the chosen item, or -1 when cancelled.
int BarMenu(Console& con, const BarMenuColours& colours, int count, const MenuItem* items);

// Clears the status line: colour 7 on 0, cleared to the end of the line.
void StatusClear(Console& con);

// Shows a message (printf format, at most 255 characters) on the status line
// in the highlight colour; a first character '~' is not shown. With wait 1,
// waits for a key from `allowed` (empty = any key; "  {Cr}" is added to the
// message then, unless it began with '~'), clears the line and returns the
// key upper-cased. Otherwise returns 0 at once, the message left standing.
int StatusPrompt(Console& con, int wait, const char* allowed, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int StatusPromptV(Console& con, int wait, const char* allowed, const char* format,
                  va_list args);

// Writes `prompt` at the cursor, waits for a key (any key when `allowed` is
// empty, else one of its characters, upper-cased), erases the prompt and
// returns the key.
int AnyKeyPrompt(Console& con, const char* allowed, const char* prompt);

// Clears `count` rows from row `top`, each from column `left` to the end of
// the line, in colour 11 on 0 (mono 7 on 0).
void ClearRows(Console& con, int top, int left, int count);

// A colour pair chosen by the colour-rendering setting.
struct ColourPair {
  int fg, bg;
};
inline void ConColorPick(Console& con, ColourPair mono, ColourPair colour) {
  const ColourPair& p = con.colour ? colour : mono;
  ConColor(con, p.fg, p.bg);
}

// One colour role of a screen's colour table: its mono and its colour pair.
struct ColourRole {
  ColourPair mono, colour;
};
inline void ConColorRole(Console& con, const ColourRole& role) {
  ConColorPick(con, role.mono, role.colour);
}

}  // namespace ktal
