// The real terminal behind the text screen. UseTerminal() plugs it in as
// the screen service's backend; the tables it works from are pure functions
// here so that they can be checked without a terminal. This header itself
// does not include ncurses.
#pragma once

#include <cstdint>

#include "screen/text_screen.h"

namespace vrex::terminal {

// Installs the terminal backend (and an exit hook that gives the terminal back).
void UseTerminal();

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

}  // namespace vrex::terminal
