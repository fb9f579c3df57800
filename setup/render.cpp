// Rendering the mock-up's normal state from the in-memory screen: the same
// frame the interactive program shows, painted by the same painters.

#include "setup/render.h"

#include <cstdio>
#include <cstring>

#include "terminal/cp437.h"
#include "terminal/tty.h"
#include "setup/colour_block.h"
#include "setup/preview.h"
#include "setup/theme.h"

namespace vrex::setup {

namespace {

using screen::Cell;
using terminal::OutputBuffer;

// A picture being written: a line's bytes gathered, then written out whole.
struct Picture {
  OutputBuffer& bytes;
  LineOutput& sink;
};

void Put(Picture& out, std::string_view s) { terminal::Append(out.bytes, s); }

void PutNumber(Picture& out, int n) {
  char text[16];
  const int length = std::snprintf(text, sizeof text, "%d", n);
  Put(out, std::string_view(text, static_cast<std::size_t>(length)));
}

// #RRGGBB of PC colour 0-15 in VGA's palette.
void PutRgb(Picture& out, int colour) {
  const terminal::PcColour& c = terminal::PcColours[colour];
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", c.red, c.green, c.blue);
  Put(out, std::string_view(text, 7));
}

int Foreground(const Cell& c) { return c.attr & 0x0F; }
int Background(const Cell& c) { return (c.attr >> 4) & 0x07; }

// A character with nothing to draw over its background.
bool IsBlank(const Cell& c) { return c.ch == ' ' || c.ch == 0 || c.ch == 0xFF; }

// The character's glyph as UTF-8, with XML's and HTML's three special
// characters as entities where markup holds it.
void PutGlyph(Picture& out, std::uint8_t ch, bool markup) {
  const char32_t u = terminal::Cp437ToUnicode(ch);
  if (markup && u == '&') return Put(out, "&amp;");
  if (markup && u == '<') return Put(out, "&lt;");
  if (markup && u == '>') return Put(out, "&gt;");
  char bytes[4];
  Put(out, std::string_view(bytes, static_cast<std::size_t>(terminal::EncodeUtf8(u, bytes))));
}

void EndLine(Picture& out) {
  PutLine(out.sink, std::string_view(out.bytes.bytes, out.bytes.length));
  out.bytes.length = 0;
}

// The target's path escaped, then with markup's special characters as entities.
void PutTargetName(Picture& out) {
  char escaped[PathLineRoom];
  const std::size_t n = screen::EscapeNonPrintable(TargetFile.path, escaped, sizeof escaped);
  for (std::size_t i = 0; i < n; ++i) {
    const char c = escaped[i];
    if (c == '&') Put(out, "&amp;");
    else if (c == '<') Put(out, "&lt;");
    else if (c == '>') Put(out, "&gt;");
    else if (c == '"') Put(out, "&quot;");
    else Put(out, std::string_view(&c, 1));
  }
}

const Cell* RowCells(int row) { return screen::CurrentFrame().cells[row]; }

bool SameBackground(const Cell& a, const Cell& b) { return Background(a) == Background(b); }
// Blanks run together, and characters of one foreground.
bool SameInk(const Cell& a, const Cell& b) {
  return IsBlank(a) == IsBlank(b) && (IsBlank(a) || Foreground(a) == Foreground(b));
}
bool SameLook(const Cell& a, const Cell& b) { return (a.attr & 0x7F) == (b.attr & 0x7F); }

// The column after the run that begins at col: the cells that are the same
// as cells[col] by same.
int RunEnd(const Cell* cells, int col, bool (*same)(const Cell&, const Cell&)) {
  int end = col + 1;
  while (end < screen::ScreenColumns && same(cells[end], cells[col])) ++end;
  return end;
}

// Writes a line of head and a title that names the target.
void PutTitleLine(Picture& out, std::string_view head) {
  Put(out, head);
  Put(out, "<title>vrex-setup: ");
  PutTargetName(out);
  Put(out, "</title>");
  EndLine(out);
}

void PutLine(Picture& out, std::string_view s) {
  Put(out, s);
  EndLine(out);
}

// One run of cells along a row: cells[col] to cells[end - 1].
struct Run {
  const Cell* cells;
  int row, col, end;
};

// Hands put every run of cells that same finds alike, row by row, and ends
// each row's line in out where rowLines says so.
void ForEachRun(Picture& out, bool (*same)(const Cell&, const Cell&),
                void (*put)(Picture& out, const Run& run), bool rowLines) {
  for (int row = 0; row < PreviewRows; ++row) {
    const Cell* cells = RowCells(row);
    for (int col = 0; col < screen::ScreenColumns;) {
      const int end = RunEnd(cells, col, same);
      put(out, Run{cells, row, col, end});
      col = end;
    }
    if (rowLines) EndLine(out);
  }
}

void PutRect(Picture& out, const Run& run) {
  Put(out, "<rect x=\"");
  PutNumber(out, run.col * CellWidth);
  Put(out, "\" y=\"");
  PutNumber(out, run.row * CellHeight);
  Put(out, "\" width=\"");
  PutNumber(out, (run.end - run.col) * CellWidth);
  Put(out, "\" height=\"");
  PutNumber(out, CellHeight);
  Put(out, "\" fill=\"");
  PutRgb(out, Background(run.cells[run.col]));
  // Said on each: a renderer that takes no default from the group would
  // draw a line around every rectangle.
  PutLine(out, "\" stroke=\"none\"/>");
}

// A foreground's characters, each placed on its cell, so that the grid
// holds whatever the font's advance; blanks draw nothing.
void PutText(Picture& out, const Run& run) {
  if (IsBlank(run.cells[run.col])) return;
  Put(out, "<text x=\"");
  for (int c = run.col; c < run.end; ++c) {
    if (c > run.col) Put(out, " ");
    PutNumber(out, c * CellWidth);
  }
  Put(out, "\" y=\"");
  PutNumber(out, run.row * CellHeight + 12);
  Put(out, "\" fill=\"");
  PutRgb(out, Foreground(run.cells[run.col]));
  Put(out, "\">");
  for (int c = run.col; c < run.end; ++c) PutGlyph(out, run.cells[c].ch, true);
  PutLine(out, "</text>");
}

// A span of cells in one attribute.
void PutSpan(Picture& out, const Run& run) {
  Put(out, "<span style=\"color:");
  PutRgb(out, Foreground(run.cells[run.col]));
  Put(out, ";background:");
  PutRgb(out, Background(run.cells[run.col]));
  Put(out, "\">");
  for (int c = run.col; c < run.end; ++c) PutGlyph(out, run.cells[c].ch, true);
  Put(out, "</span>");
}

void RenderSvg(Picture& out) {
  const int width = screen::ScreenColumns * CellWidth;
  const int height = PreviewRows * CellHeight;
  Put(out, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"");
  PutNumber(out, width);
  Put(out, "\" height=\"");
  PutNumber(out, height);
  Put(out, "\" viewBox=\"0 0 ");
  PutNumber(out, width);
  Put(out, " ");
  PutNumber(out, height);
  Put(out, "\">");
  EndLine(out);
  PutTitleLine(out, "");
  Put(out, "<desc>Rows 1 to 10 of the disassembler's screen in the colours of ");
  PutTargetName(out);
  PutLine(out, ", as vrex-setup shows them, without blinking.</desc>");
  // The backgrounds: one rectangle per run of a background along a row.
  PutLine(out, "<g shape-rendering=\"crispEdges\" stroke=\"none\">");
  ForEachRun(out, SameBackground, PutRect, false);
  PutLine(out, "</g>");
  PutLine(out, "<g font-family=\"DejaVu Sans Mono, monospace\" font-size=\"14\" xml:space=\"preserve\">");
  ForEachRun(out, SameInk, PutText, false);
  PutLine(out, "</g>");
  PutLine(out, "</svg>");
}

void RenderHtml(Picture& out) {
  PutLine(out, "<!DOCTYPE html>");
  PutTitleLine(out, "<html lang=\"en\"><head><meta charset=\"utf-8\">");
  static_assert(CellWidth == 8 && CellHeight == 16, "the style below gives the cell in pixels");
  // A row is one cell high, exactly: each run a box of that height, the
  // font small enough for its descenders to stay inside it, and each
  // character spaced to one cell's width whatever the font's advance.
  PutLine(out, "<style>body{background:#000;margin:16px}"
          "pre{font:14px/16px \"DejaVu Sans Mono\",monospace;margin:0;letter-spacing:calc(8px - 1ch)}"
          "span{display:inline-block;height:16px;vertical-align:top}</style></head>");
  Put(out, "<body><pre>");
  ForEachRun(out, SameLook, PutSpan, true);
  PutLine(out, "</pre></body></html>");
}

void RenderAnsi(Picture& out) {
  terminal::Look look;
  OutputLook(-1, &look);
  for (int row = 0; row < PreviewRows; ++row) {
    const Cell* cells = RowCells(row);
    const terminal::Pen* pen = nullptr;
    for (int col = 0; col < screen::ScreenColumns; ++col) {
      const terminal::Style& style = look.styles[cells[col].attr & 0x7F];
      terminal::AppendPenChange(out.bytes, look.pen, pen, style.pen);
      pen = &style.pen;
      PutGlyph(out, style.blank ? ' ' : cells[col].ch, false);
    }
    terminal::AppendPenChange(out.bytes, look.pen, pen, terminal::PlainPen);
    EndLine(out);
  }
}

}  // namespace

void OutputLook(int fd, terminal::Look* look) {
  if (terminal::DescribeTerminal(fd, look)) return;
  terminal::TerminalTraits direct{};
  direct.colours = 256;
  direct.directColour = true;
  direct.sgr0 = "\x1b[0m";
  direct.bold = "\x1b[1m";
  direct.reverse = "\x1b[7m";
  direct.underline = "\x1b[4m";
  terminal::BuildLook(direct, look);
}

void AppendInLook(OutputBuffer& out, const terminal::Look& look, TextAttribute attr, std::string_view text) {
  const terminal::Style& style = look.styles[attr & 0x7F];
  terminal::AppendPenChange(out, look.pen, nullptr, style.pen);
  if (style.blank) {
    for (std::size_t i = 0; i < text.size(); ++i) terminal::Append(out, " ");
  } else {
    terminal::Append(out, text);
  }
  terminal::AppendPenChange(out, look.pen, &style.pen, terminal::PlainPen);
}

void RenderPreview(LineOutput& sink, RenderFormat format) {
  PaintBase();
  // Big enough for one row in any format: 80 cells of the longest pen change
  // and glyph, or of an x position and an escaped character.
  OutputBuffer bytes;
  terminal::ClearOutput(bytes);
  Picture out{bytes, sink};
  switch (format) {
    case RenderFormat::Svg: return RenderSvg(out);
    case RenderFormat::Html: return RenderHtml(out);
    case RenderFormat::Ansi: return RenderAnsi(out);
  }
}

}  // namespace vrex::setup
