// The terminal's own 16 colours set to the VGA colours for the session and
// put back exactly: the bytes that set them, the bytes that give the user's
// palette back (built from its answers when they come, so that a signal
// handler only writes them), and whether the terminal took the set. Pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "terminal/answers.h"

namespace vrex::terminal {

// Bytes that set palette entries, OSC 4 each.
struct PaletteBytes {
  std::size_t length;
  char bytes[512];
  std::string_view view() const { return {bytes, length}; }
};

// The ANSI entry n (0-15) as the VGA shows the PC colour of that ANSI
// number: entry 1 VGA red AA0000, entry 3 brown AA5500, entry 6 cyan
// 00AAAA, entries 8-15 the bright ones.
struct Rgb {
  std::uint8_t red, green, blue;
};
Rgb VgaOfEntry(int n);

// Sets entries 0-15 to the VGA colours.
void BuildVgaPaletteSet(PaletteBytes* out);
// Sets every entry back to the colour the terminal answered, in the form it
// answered it (never OSC 104, which brings back the terminal's defaults, not
// the palette the user has); empty unless all 16 answered.
void BuildPaletteRestore(const PaletteAnswers& answers, PaletteBytes* out);
// Whether all 16 entries answered and each is its VGA colour.
bool PaletteIsVga(const PaletteAnswers& answers);

}  // namespace vrex::terminal
