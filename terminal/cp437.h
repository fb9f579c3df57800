// Code page 437, the PC screen's characters: each as Unicode, and how each
// is drawn where the terminal's locale cannot show Unicode. Constant tables,
// below every other part of the terminal that reads them.
#pragma once

#include <cstdint>

namespace vrex::terminal {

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
