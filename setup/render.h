// The preview's normal state as a picture: rows 1-10 of the mock-up, in the
// VGA colours, as SVG, as an HTML page or as SGR text; and a text drawn in
// an attribute the way the interactive program draws it.
#pragma once

#include <string_view>

#include "setup/colour_table.h"
#include "setup/output.h"
#include "terminal/look.h"
#include "terminal/output.h"

namespace vrex::setup {

enum class RenderFormat { Svg, Html, Ansi };

// The rows of the mock-up and the size of a cell in a picture, in pixels.
inline constexpr int PreviewRows = 10;
inline constexpr int CellWidth = 8;
inline constexpr int CellHeight = 16;

// Paints rows 1-10 in their normal state (no blinking) in the colour table's
// colours and writes them to out in format.
void RenderPreview(LineOutput& out, RenderFormat format);

// Fills look as the terminal TERM names would have it (ANSI: SGR only), or,
// where terminfo has no such terminal, with the VGA colours as RGB in SGR;
// fd is the terminal it is for, or -1.
void OutputLook(int fd, terminal::Look* look);
// Appends text in attr as look draws it (its blink bit plays no part), then
// the pen reset.
void AppendInLook(terminal::OutputBuffer& out, const terminal::Look& look, TextAttribute attr, std::string_view text);

}  // namespace vrex::setup
