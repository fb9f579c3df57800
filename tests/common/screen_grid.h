// Whole-screen pictures for the tests of every layer: take the screen as it
// stands, or build the expected one from blanks, texts, fills and frames, and
// compare the two cell by cell, naming the first cells that differ.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "screen/text_screen.h"

namespace screen_grid {

using vrex::screen::BoxChars;
using vrex::screen::Cell;
using vrex::screen::Rect;
using vrex::screen::ScreenColumns;
using vrex::screen::ScreenRows;
using vrex::screen::TextAttribute;

// Every cell of the screen, row by row.
struct Grid {
  std::array<std::array<Cell, ScreenColumns>, ScreenRows> cells;
  friend bool operator==(const Grid&, const Grid&) = default;
};

// Whether (row, col) is a cell of the screen.
inline bool OnScreen(int row, int col) {
  return row >= 1 && row <= ScreenRows && col >= 1 && col <= ScreenColumns;
}

// The cell at 1-based row and column.
inline Cell& At(Grid& g, int row, int col) { return g.cells[row - 1][col - 1]; }
inline const Cell& At(const Grid& g, int row, int col) { return g.cells[row - 1][col - 1]; }

// A screen of c in every cell / of blanks in attr.
inline Grid Filled(Cell c) {
  Grid g;
  for (auto& row : g.cells) row.fill(c);
  return g;
}
inline Grid Blank(TextAttribute attr) { return Filled(Cell{' ', attr}); }

// The screen as it is now.
inline Grid Capture() {
  Grid g;
  for (int row = 1; row <= ScreenRows; ++row)
    for (int col = 1; col <= ScreenColumns; ++col) At(g, row, col) = vrex::screen::CellAt(row, col);
  return g;
}

// Writes every cell of g onto the in-memory screen, behind the painters' back.
inline void Paint(const Grid& g) {
  for (int row = 1; row <= ScreenRows; ++row)
    for (int col = 1; col <= ScreenColumns; ++col) {
      const Cell c = At(g, row, col);
      const char ch = static_cast<char>(c.ch);
      vrex::screen::WriteAt(std::string_view(&ch, 1), row, col, c.attr);
    }
}

// Writes text from (row, col) on, one cell a byte; cells off the screen are left out.
inline void Put(Grid& g, int row, int col, std::string_view text, TextAttribute attr) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int c = col + static_cast<int>(i);
    if (OnScreen(row, c)) At(g, row, c) = Cell{static_cast<std::uint8_t>(text[i]), attr};
  }
}

// Sets every cell of r to c.
inline void Fill(Grid& g, Rect r, Cell c) {
  for (int row = r.top; row <= r.bottom; ++row)
    for (int col = r.left; col <= r.right; ++col)
      if (OnScreen(row, col)) At(g, row, col) = c;
}

// Copies the cells of r from one grid into another.
inline void CopyRect(Grid& to, const Grid& from, Rect r) {
  for (int row = r.top; row <= r.bottom; ++row)
    for (int col = r.left; col <= r.right; ++col) At(to, row, col) = At(from, row, col);
}

// The frame of r in the given characters and attribute, as DrawBox makes it;
// cells off the screen are left out.
inline void Frame(Grid& g, Rect r, const BoxChars& b, TextAttribute attr) {
  auto put = [&g, attr](int row, int col, std::uint8_t ch) {
    if (OnScreen(row, col)) At(g, row, col) = Cell{ch, attr};
  };
  for (int col = r.left + 1; col < r.right; ++col) {
    put(r.top, col, b.horizontal);
    put(r.bottom, col, b.horizontal);
  }
  for (int row = r.top + 1; row < r.bottom; ++row) {
    put(row, r.left, b.vertical);
    put(row, r.right, b.vertical);
  }
  put(r.top, r.left, b.upperLeft);
  put(r.top, r.right, b.upperRight);
  put(r.bottom, r.left, b.lowerLeft);
  put(r.bottom, r.right, b.lowerRight);
}

// A screen in which every cell differs from every other and no two
// neighbouring cells agree in character or attribute (another seed gives
// another such screen, seeds 0-7 checked), so that a cell put back in the
// wrong place shows.
inline Grid Pattern(int seed = 0) {
  Grid g;
  for (int row = 1; row <= ScreenRows; ++row)
    for (int col = 1; col <= ScreenColumns; ++col)
      At(g, row, col) = Cell{static_cast<std::uint8_t>('!' + (row * 7 + col + seed) % 90),
                             static_cast<TextAttribute>((row * 37 + col * 11 + seed) & 0xFF)};
  return g;
}

// Paints the pattern on the screen and gives it.
inline Grid PaintPattern(int seed = 0) {
  const Grid g = Pattern(seed);
  Paint(g);
  return g;
}

// A screen in cells that no painter of the program or the menu writes (letters
// on a red background, never the pattern's cell either), so that a cell
// nobody should touch shows if touched.
inline Cell Marker(int row, int col) {
  return Cell{static_cast<std::uint8_t>('a' + (row * 7 + col) % 26),
              static_cast<TextAttribute>(0x40 | ((row + col) % 8))};
}
inline Grid MarkerGrid() {
  Grid g;
  for (int row = 1; row <= ScreenRows; ++row)
    for (int col = 1; col <= ScreenColumns; ++col) At(g, row, col) = Marker(row, col);
  return g;
}
inline void PaintMarker() { Paint(MarkerGrid()); }

// A byte as two upper-case hex digits.
inline std::string Hex(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X", v);
  return buf;
}

// A cell for a failure message: its character, printable or not, and attribute.
inline std::string Describe(const Cell& c) {
  const char shown = c.ch >= 32 && c.ch < 127 ? static_cast<char>(c.ch) : '?';
  return std::string("'") + shown + "'(" + Hex(c.ch) + ") attr " + Hex(c.attr);
}

// Describes the first cell in which row `row` of the two grids differs, or gives "".
inline std::string RowDifference(const Grid& want, const Grid& got, int row) {
  for (int c = 1; c <= ScreenColumns; ++c)
    if (!(At(want, row, c) == At(got, row, c)))
      return "row " + std::to_string(row) + ": first difference at column " + std::to_string(c) +
             ": expected " + Describe(At(want, row, c)) + ", got " + Describe(At(got, row, c));
  return "";
}

// Describes the first difference between two grids, or gives "".
inline std::string FirstDifference(const Grid& want, const Grid& got) {
  for (int r = 1; r <= ScreenRows; ++r)
    if (std::string d = RowDifference(want, got, r); !d.empty()) return d;
  return "";
}

// Compares the whole screen with expected: how many cells differ, and the first few.
inline testing::AssertionResult ScreenIs(const Grid& expected) {
  const Grid actual = Capture();
  int differing = 0;
  std::string report;
  for (int row = 1; row <= ScreenRows; ++row)
    for (int col = 1; col <= ScreenColumns; ++col) {
      const Cell a = At(actual, row, col), e = At(expected, row, col);
      if (a == e) continue;
      if (differing++ < 6) {
        report += "\n  row " + std::to_string(row) + " col " + std::to_string(col) + ": want " +
                  Describe(e) + ", got " + Describe(a);
      }
    }
  if (differing == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << differing << " cells differ:" << report;
}

}  // namespace screen_grid
