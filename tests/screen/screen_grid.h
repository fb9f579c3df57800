// Whole-screen snapshots for the screen tests: take one, change in a copy the
// cells the code under test should change, and compare the copy with the screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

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
using Snapshot = std::vector<Cell>;

// The screen as it is now.
inline Snapshot TakeSnapshot() {
  Snapshot s;
  for (int row = 1; row <= ScreenRows; ++row)
    for (int col = 1; col <= ScreenColumns; ++col) s.push_back(vrex::screen::CellAt(row, col));
  return s;
}

// The place of the 1-based cell (row, col) in a snapshot.
inline std::size_t Index(int row, int col) {
  return static_cast<std::size_t>((row - 1) * ScreenColumns + (col - 1));
}
// The cell (row, col) of a snapshot.
inline Cell& At(Snapshot& s, int row, int col) { return s[Index(row, col)]; }
inline const Cell& At(const Snapshot& s, int row, int col) { return s[Index(row, col)]; }

// Whether (row, col) is a cell of the screen.
inline bool OnScreen(int row, int col) {
  return row >= 1 && row <= ScreenRows && col >= 1 && col <= ScreenColumns;
}

// Writes a screen where no two neighbouring cells agree in character or
// attribute (another seed gives another such screen) and gives its snapshot.
inline Snapshot PaintPattern(int seed = 0) {
  for (int row = 1; row <= ScreenRows; ++row)
    for (int col = 1; col <= ScreenColumns; ++col) {
      char ch = static_cast<char>('!' + (row * 7 + col + seed) % 90);
      vrex::screen::WriteAt(std::string(1, ch), row, col,
                      static_cast<TextAttribute>((row * 37 + col * 11 + seed) & 0xFF));
    }
  return TakeSnapshot();
}

// Compares the whole screen with expected and names the first cells that differ.
inline testing::AssertionResult ScreenIs(const Snapshot& expected) {
  Snapshot actual = TakeSnapshot();
  int shown = 0, differing = 0;
  std::string report;
  for (int row = 1; row <= ScreenRows; ++row)
    for (int col = 1; col <= ScreenColumns; ++col) {
      const Cell a = At(actual, row, col), e = At(expected, row, col);
      if (a == e) continue;
      ++differing;
      if (shown++ < 6) {
        char line[96];
        std::snprintf(line, sizeof line, "\n  row %d col %d: want %02X/%02X, got %02X/%02X", row,
                      col, e.ch, e.attr, a.ch, a.attr);
        report += line;
      }
    }
  if (differing == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << differing << " cells differ (char/attr):" << report;
}

// Sets every cell of r to c.
inline void Fill(Snapshot& s, Rect r, Cell c) {
  for (int row = r.top; row <= r.bottom; ++row)
    for (int col = r.left; col <= r.right; ++col) At(s, row, col) = c;
}

// Copies the cells of r from one snapshot into another.
inline void CopyRect(Snapshot& to, const Snapshot& from, Rect r) {
  for (int row = r.top; row <= r.bottom; ++row)
    for (int col = r.left; col <= r.right; ++col) At(to, row, col) = At(from, row, col);
}

// Writes text from (row, col) on, one cell a byte; cells off the screen are left out.
inline void Text(Snapshot& s, int row, int col, const std::string& text, TextAttribute attr) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int c = col + static_cast<int>(i);
    if (OnScreen(row, c)) At(s, row, c) = Cell{static_cast<std::uint8_t>(text[i]), attr};
  }
}

// The frame of r in the given characters and attribute, as DrawBox makes it;
// cells off the screen are left out.
inline void Frame(Snapshot& s, Rect r, const BoxChars& b, TextAttribute attr) {
  auto put = [&s, attr](int row, int col, std::uint8_t ch) {
    if (OnScreen(row, col)) At(s, row, col) = Cell{ch, attr};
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

}  // namespace screen_grid
