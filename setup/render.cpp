// Rendering the mock-up's normal state from the in-memory screen: the same
// frame the interactive program shows, painted by the same painters.

#include "setup/render.h"

#include <cstdio>
#include <cstring>

#include "screen/terminal.h"
#include "screen/terminal_tty.h"
#include "setup/theme.h"

namespace vrex::setup {

namespace {

using screen::Cell;
using screen::OutputBuffer;

// Big enough for one row in any format: 80 cells of the longest pen change
// and glyph, or of an x position and an escaped character.
OutputBuffer Row{-1, nullptr, 0, {}};

void Put(std::string_view s) { screen::Append(Row, s); }

void PutNumber(int n) {
  char text[16];
  const int length = std::snprintf(text, sizeof text, "%d", n);
  Put(std::string_view(text, static_cast<std::size_t>(length)));
}

// #RRGGBB of PC colour 0-15 in VGA's palette.
void PutRgb(int colour) {
  const screen::PcColour& c = screen::PcColours[colour];
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", c.red, c.green, c.blue);
  Put(std::string_view(text, 7));
}

int Foreground(const Cell& c) { return c.attr & 0x0F; }
int Background(const Cell& c) { return (c.attr >> 4) & 0x07; }

// A character with nothing to draw over its background.
bool IsBlank(const Cell& c) { return c.ch == ' ' || c.ch == 0 || c.ch == 0xFF; }

// The character's glyph as UTF-8, with XML's and HTML's three special
// characters as entities where markup holds it.
void PutGlyph(std::uint8_t ch, bool markup) {
  const char32_t u = screen::Cp437ToUnicode(ch);
  if (markup && u == '&') return Put("&amp;");
  if (markup && u == '<') return Put("&lt;");
  if (markup && u == '>') return Put("&gt;");
  char bytes[4];
  Put(std::string_view(bytes, static_cast<std::size_t>(screen::EncodeUtf8(u, bytes))));
}

void EndLine() {
  screen::WriteStdOut(std::string_view(Row.bytes, Row.length));
  Row.length = 0;
}

// TargetPath escaped, then with markup's special characters as entities.
void PutTargetName() {
  static char escaped[PathLineRoom];
  const std::size_t n = screen::EscapeNonPrintable(TargetPath, escaped, sizeof escaped);
  for (std::size_t i = 0; i < n; ++i) {
    const char c = escaped[i];
    if (c == '&') Put("&amp;");
    else if (c == '<') Put("&lt;");
    else if (c == '>') Put("&gt;");
    else if (c == '"') Put("&quot;");
    else Put(std::string_view(&c, 1));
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
void PutTitleLine(std::string_view head) {
  Put(head);
  Put("<title>vrex-setup: ");
  PutTargetName();
  Put("</title>");
  EndLine();
}

// Writes the line, whole.
void PutLine(std::string_view s) {
  Put(s);
  EndLine();
}

// One run of cells along a row: cells[col] to cells[end - 1].
struct Run {
  const Cell* cells;
  int row, col, end;
};

// Hands put every run of cells that same finds alike, row by row, and ends
// each row's line where rowLines says so.
void ForEachRun(bool (*same)(const Cell&, const Cell&), void (*put)(const Run& run), bool rowLines) {
  for (int row = 0; row < PreviewRows; ++row) {
    const Cell* cells = RowCells(row);
    for (int col = 0; col < screen::ScreenColumns;) {
      const int end = RunEnd(cells, col, same);
      put(Run{cells, row, col, end});
      col = end;
    }
    if (rowLines) EndLine();
  }
}

// A background's rectangle.
void PutRect(const Run& run) {
  Put("<rect x=\"");
  PutNumber(run.col * CellWidth);
  Put("\" y=\"");
  PutNumber(run.row * CellHeight);
  Put("\" width=\"");
  PutNumber((run.end - run.col) * CellWidth);
  Put("\" height=\"");
  PutNumber(CellHeight);
  Put("\" fill=\"");
  PutRgb(Background(run.cells[run.col]));
  PutLine("\"/>");
}

// A foreground's characters, each placed on its cell, so that the grid
// holds whatever the font's advance; blanks draw nothing.
void PutText(const Run& run) {
  if (IsBlank(run.cells[run.col])) return;
  Put("<text x=\"");
  for (int c = run.col; c < run.end; ++c) {
    if (c > run.col) Put(" ");
    PutNumber(c * CellWidth);
  }
  Put("\" y=\"");
  PutNumber(run.row * CellHeight + 12);
  Put("\" fill=\"");
  PutRgb(Foreground(run.cells[run.col]));
  Put("\">");
  for (int c = run.col; c < run.end; ++c) PutGlyph(run.cells[c].ch, true);
  PutLine("</text>");
}

// A span of cells in one attribute.
void PutSpan(const Run& run) {
  Put("<span style=\"color:");
  PutRgb(Foreground(run.cells[run.col]));
  Put(";background:");
  PutRgb(Background(run.cells[run.col]));
  Put("\">");
  for (int c = run.col; c < run.end; ++c) PutGlyph(run.cells[c].ch, true);
  Put("</span>");
}

void RenderSvg() {
  const int width = screen::ScreenColumns * CellWidth;
  const int height = PreviewRows * CellHeight;
  Put("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"");
  PutNumber(width);
  Put("\" height=\"");
  PutNumber(height);
  Put("\" viewBox=\"0 0 ");
  PutNumber(width);
  Put(" ");
  PutNumber(height);
  Put("\">");
  EndLine();
  PutTitleLine("");
  // The backgrounds: one rectangle per run of a background along a row.
  PutLine("<g shape-rendering=\"crispEdges\">");
  ForEachRun(SameBackground, PutRect, false);
  PutLine("</g>");
  PutLine("<g font-family=\"DejaVu Sans Mono, monospace\" font-size=\"14\" xml:space=\"preserve\">");
  ForEachRun(SameInk, PutText, false);
  PutLine("</g>");
  PutLine("</svg>");
}

void RenderHtml() {
  PutLine("<!DOCTYPE html>");
  PutTitleLine("<html lang=\"en\"><head><meta charset=\"utf-8\">");
  PutLine("<style>body{background:#000;margin:1em}"
          "pre{font:16px/1 \"DejaVu Sans Mono\",monospace;margin:0}</style></head>");
  Put("<body><pre>");
  ForEachRun(SameLook, PutSpan, true);
  PutLine("</pre></body></html>");
}

void RenderAnsi() {
  const screen::Look& look = OutputLook(-1);
  for (int row = 0; row < PreviewRows; ++row) {
    const Cell* cells = RowCells(row);
    const screen::Pen* pen = nullptr;
    for (int col = 0; col < screen::ScreenColumns; ++col) {
      const screen::Style& style = look.styles[cells[col].attr & 0x7F];
      screen::AppendPenChange(Row, look.pen, pen, style.pen);
      pen = &style.pen;
      PutGlyph(style.blank ? ' ' : cells[col].ch, false);
    }
    const screen::Pen plain{-1, -1, false, false, false};
    screen::AppendPenChange(Row, look.pen, pen, plain);
    EndLine();
  }
}

}  // namespace

const screen::Look& OutputLook(int fd) {
  static screen::Look look;
  if (screen::DescribeTerminal(fd, &look)) return look;
  screen::TerminalTraits direct{};
  direct.colours = 256;
  direct.directColour = true;
  direct.sgr0 = "\x1b[0m";
  direct.bold = "\x1b[1m";
  direct.reverse = "\x1b[7m";
  direct.underline = "\x1b[4m";
  screen::BuildLook(direct, &look);
  return look;
}

void AppendInLook(OutputBuffer& out, const screen::Look& look, TextAttribute attr, std::string_view text) {
  const screen::Style& style = look.styles[attr & 0x7F];
  screen::AppendPenChange(out, look.pen, nullptr, style.pen);
  if (style.blank) {
    for (std::size_t i = 0; i < text.size(); ++i) screen::Append(out, " ");
  } else {
    screen::Append(out, text);
  }
  const screen::Pen plain{-1, -1, false, false, false};
  screen::AppendPenChange(out, look.pen, &style.pen, plain);
}

void RenderPreview(RenderFormat format) {
  PaintBase();
  Row.length = 0;
  switch (format) {
    case RenderFormat::Svg: return RenderSvg();
    case RenderFormat::Html: return RenderHtml();
    case RenderFormat::Ansi: return RenderAnsi();
  }
}

}  // namespace vrex::setup
