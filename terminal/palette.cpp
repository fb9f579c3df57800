// The session's palette: set to the VGA colours, checked, put back.

#include "terminal/palette.h"

#include <cstdio>

#include "terminal/look.h"

namespace vrex::terminal {

namespace {

void Add(PaletteBytes* out, std::string_view text) {
  if (out->length + text.size() > sizeof out->bytes) return;
  text.copy(out->bytes + out->length, text.size());
  // A piece that does not fit is left out whole, so length never passes the array's size.
  out->length += text.size();
}

// One OSC 4 setting entry n to colour (an X colour text), ended by ST.
void AddEntry(PaletteBytes* out, int n, std::string_view colour) {
  char head[16];
  // The longest head, for entry 15, is 7 characters, well within the 16 bytes.
  const int length = std::snprintf(head, sizeof head, "\x1b]4;%d;", n);
  Add(out, std::string_view(head, static_cast<std::size_t>(length)));
  Add(out, colour);
  Add(out, "\x1b\\");
}

}  // namespace

Rgb VgaOfEntry(int n) {
  // PcColours stands in PC order, so the entry is found by its ansi number: n = 4 matches index 1,
  // blue 0000AA. An n outside 0-15 matches none and gives black.
  for (const PcColour& c : PcColours) {
    if (c.ansi == n) return {c.red, c.green, c.blue};
  }
  return {0, 0, 0};
}

void BuildVgaPaletteSet(PaletteBytes* out) {
  out->length = 0;
  for (int n = 0; n < PaletteEntries; ++n) {
    const Rgb v = VgaOfEntry(n);
    char colour[16];
    // Always 12 characters, two hex digits a channel. With head and ST an entry takes 20 or 21
    // bytes, 326 for all 16, so the set fits the 512.
    const int length = std::snprintf(colour, sizeof colour, "rgb:%02x/%02x/%02x", v.red, v.green, v.blue);
    AddEntry(out, n, std::string_view(colour, static_cast<std::size_t>(length)));
  }
}

void BuildPaletteRestore(const PaletteAnswers& answers, PaletteBytes* out) {
  out->length = 0;
  if (!answers.Complete()) return;
  for (int n = 0; n < PaletteEntries; ++n) AddEntry(out, n, answers.entries[n].Text());
}

bool PaletteIsVga(const PaletteAnswers& answers) {
  if (!answers.Complete()) return false;
  for (int n = 0; n < PaletteEntries; ++n) {
    const Rgb v = VgaOfEntry(n);
    const PaletteEntry& e = answers.entries[n];
    // The match is exact: one channel off by one makes the whole palette count as not VGA.
    if (e.red != v.red || e.green != v.green || e.blue != v.blue) return false;
  }
  return true;
}

}  // namespace vrex::terminal
