// The real terminal behind the text screen, through ncursesw. UseTerminal()
// plugs it in as the screen service's backend; the tables and mappings it
// works from are pure functions here so that they can be checked without a
// terminal. This header itself does not include ncurses.
#pragma once

#include <cstdint>

#include "screen/text_screen.h"

namespace vrex::screen {

// Installs the terminal backend (and an exit hook that gives the terminal back).
void UseTerminal();

// The KeyCode of an ncurses function-key code (KEY_UP, KEY_F(1), ...); 0 if none.
KeyCode KeyFromTerminalKey(int cursesKey);
// The KeyCode of a typed character (a byte below 0x80 or a decoded Unicode
// character); 0 when no PC key gives it.
KeyCode KeyFromTerminalChar(char32_t ch);

// The one KeyCode of an escape sequence that the program does not know: an
// extended key whose scan code no PC key has, so that no key table binds it.
inline constexpr KeyCode KeyUnknownSequence = 0xFF00;
// The KeyCode of Alt with the key that types ch (an Esc with ch right behind
// it): the PC's extended key of that scan code; KeyUnknownSequence where
// the PC has none.
KeyCode AltKeyFromTerminalChar(char32_t ch);

// An extra input sequence taught to ncurses, and the ncurses key code it stands for.
struct KeySequence {
  const char* bytes;
  int cursesKey;
};
// The extra sequences (other terminals' forms of Home, End, F1-F5, arrows, ...).
extern const KeySequence TerminalKeySequences[];
extern const int TerminalKeySequenceCount;

// The Unicode character that shows code page 437 character ch (0 shows blank).
char32_t Cp437ToUnicode(std::uint8_t ch);
// The code page 437 character 0x80-0xFF that shows as u; 0 if there is none.
std::uint8_t UnicodeToCp437(char32_t u);

// How a code page 437 character is drawn where the locale is not UTF-8: a
// VT100 line-drawing letter (the index into ncurses' acs_map) or 0, and a
// plain ASCII stand-in used when there is no line-drawing letter.
struct GlyphFallback {
  char acsLetter;
  char ascii;
};
GlyphFallback Cp437Fallback(std::uint8_t ch);

}  // namespace vrex::screen
