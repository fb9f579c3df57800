// What the whole 80 x 25 screen should hold, built in the tests' own words
// from the layout of the mock-up, the colour picker and the menu bars on the
// tests' one screen picture (tests/common/screen_grid.h): the model of the
// screen for the preview, picker and whole-program tests.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>

#include "screen/text_screen.h"
#include "tests/common/screen_grid.h"

namespace expected {

using namespace screen_grid;
using Colours = std::array<std::uint8_t, 21>;

// 21 colours 0x11 + 5 x entry: all different, none with bit 7.
inline Colours SteppedColours() {
  Colours t{};
  for (int e = 0; e < 21; ++e) t[static_cast<std::size_t>(e)] = static_cast<std::uint8_t>(0x11 + 5 * e);
  return t;
}

// Blanks in attr on row, from fromCol to toCol.
inline void Fill(Grid& g, int row, int fromCol, int toCol, std::uint8_t attr) {
  screen_grid::Fill(g, Rect{fromCol, row, toCol, row}, Cell{' ', attr});
}

inline std::string Spaces(int n) { return std::string(static_cast<std::size_t>(n), ' '); }
inline std::string Padded(std::string_view s, int width) {
  std::string r(s);
  r.resize(static_cast<std::size_t>(width), ' ');
  return r;
}

// Which colour entries blink in a painting.
struct Look {
  const Colours& colours;
  std::set<int> blinking;
  std::uint8_t At(int entry) const {
    std::uint8_t a = colours[static_cast<std::size_t>(entry)];
    return blinking.count(entry) ? static_cast<std::uint8_t>(a | 0x80) : a;
  }
};

// Entry numbers of the colour block, spelled out for the tests.
enum : int {
  ePickUnsel = 0, ePickFrame = 1, ePickHeader = 2, ePickSel = 3, eDirUnsel = 4, eDirSel = 5,
  eMarkUnsel = 6, eUndef = 7, eDef = 8, eFix = 9, eMarkSel = 10, eStatusUnsel = 11,
  eErrorUnsel = 12, eErrorSel = 13, eRequestUnsel = 14, eStatusSel = 15, eRequestSel = 16,
  eEditorBody = 17, eEditorFrame = 18, eHelp = 19, eNotst = 20,
};

inline void StatusLine(Grid& g, const Look& k) {
  Put(g, 1, 1, "ADRESS:8000" + Spaces(8) + "MODE:ASM" + Spaces(8) + "UNDEFINE:", k.At(eStatusUnsel));
  Put(g, 1, 45, "HEX", k.At(eStatusSel));
  Put(g, 1, 48, Spaces(8) + "MODIFIED" + Spaces(8) + "Mem:340k ", k.At(eStatusUnsel));
}

inline void ErrorLine(Grid& g, const Look& k) {
  Put(g, 1, 1, "Control information modified" + Spaces(11), k.At(eErrorUnsel));
  Put(g, 1, 40, "ABANDON CHANGES", k.At(eErrorSel));
  Put(g, 1, 55, Spaces(8) + "SAVE CHANGES" + Spaces(6), k.At(eErrorUnsel));
}

inline void RequestLine(Grid& g, const Look& k) {
  Put(g, 1, 1, "Mark type:" + Spaces(11), k.At(eRequestUnsel));
  Put(g, 1, 22, "DATA BYTE", k.At(eRequestSel));
  Put(g, 1, 31, Spaces(12) + "DATA WORD" + Spaces(11) + "PROGRAM" + Spaces(11), k.At(eRequestUnsel));
}

inline void HelpLine(Grid& g, const Look& k) {
  Put(g, 10, 1, Spaces(32) + "It's help string" + Spaces(32), k.At(eHelp));
}

inline void Listing(Grid& g, const Look& k) {
  Put(g, 2, 1, Spaces(10) + "CALL ", k.At(eMarkUnsel));
  Put(g, 2, 16, "sub1", k.At(eMarkSel));
  Put(g, 2, 20, Spaces(61), k.colours[eMarkUnsel]);  // never blinks
  Put(g, 3, 1, Padded("sub1:     MOV A,' '", 80), k.At(eDef));
  Put(g, 4, 1, Padded(Spaces(10) + "RST 10H" + Spaces(18) + "; Out space", 80), k.At(eDef));
  Put(g, 5, 1, Padded(Spaces(10) + "LD HX,A", 80), k.At(eNotst));
  Put(g, 6, 1,
      Padded("8007:30 31 32 33 34 35 36 37 38 39 41 42 43 44 45 46" + Spaces(5) +
                 ":0123456789ABCDEF", 80),
      k.At(eUndef));
  Put(g, 7, 1, Padded("8017:10 11 12 13 14 15 16 61" + Spaces(29) + ":.......a", 80), k.At(eUndef));
  Put(g, 8, 1, Padded("tabl:     DB 'table1'", 80), k.At(eFix));
  Put(g, 9, 1, Padded("tabl2:    DB 'table1 continue'", 80), k.At(eFix));
}

// A double-line frame (╔ ╚ ╗ ╝ ═ ║), or with other lower corners (the T-pieces
// where a bar stands on another).
inline void DoubleFrame(Grid& g, int left, int top, int right, int bottom, std::uint8_t attr,
                        std::uint8_t ll = 0xC8, std::uint8_t lr = 0xBC) {
  screen_grid::Frame(g, Rect{left, top, right, bottom}, BoxChars{0xC9, ll, 0xBB, lr, 0xCD, 0xBA}, attr);
}

inline void PickWindows(Grid& g, const Look& k, bool directoryFocus) {
  std::uint8_t selection = directoryFocus ? k.At(ePickUnsel) : k.At(ePickSel);
  std::uint8_t directory = directoryFocus ? k.At(eDirSel) : k.At(eDirUnsel);
  DoubleFrame(g, 7, 2, 72, 4, k.At(ePickFrame));
  Put(g, 3, 8, Padded("8000:" + Spaces(11) + "CALL sub1", 64), selection);
  DoubleFrame(g, 18, 6, 63, 9, k.At(ePickFrame));
  Put(g, 6, 37, "C:\\*.dct", k.At(ePickHeader));
  Put(g, 8, 19, "test.dct" + Spaces(5), selection);
  Put(g, 8, 32, Padded("notest.dct", 31), k.At(ePickUnsel));
  Put(g, 7, 19, "..\\" + Spaces(11) + "SYS\\" + Spaces(10), k.At(eDirUnsel));
  Put(g, 7, 49, "EXE\\" + Spaces(10), directory);
}

inline void EditorWindow(Grid& g, const Look& k) {
  DoubleFrame(g, 20, 2, 60, 9, k.At(eEditorFrame));
  for (int r = 3; r <= 8; ++r) Fill(g, r, 21, 59, k.At(eEditorBody));
  Put(g, 5, 25, "This is editors window", k.At(eEditorBody));
}

// Rows 1-10 in their normal state, nothing blinking.
inline void Base(Grid& g, const Colours& colours) {
  Look plain{colours, {}};
  Listing(g, plain);
  StatusLine(g, plain);
  HelpLine(g, plain);
}

// ---- The colour picker ------------------------------------------------------

inline constexpr std::uint8_t kPickerFrame = 0x17;

// The picker's pop-up with its upper-left corner at (col, row), the cursor on
// `candidate` and the picker started on `start`: the frame with the value
// display " HH " from column col + 7, and a palette of foreground f by
// background row b in colour f + 16 x b holding character 4, but for the
// starting colour's cell (254) and the cursor cell (8, in the candidate itself).
// A background of 8-15 is shown on the row of background & 7.
inline void PickerPopup(Grid& g, int col, int row, int start, int candidate) {
  DoubleFrame(g, col, row, col + 17, row + 9, kPickerFrame);
  Put(g, row, col + 7, " " + Hex(candidate) + " ", kPickerFrame);
  // Palette cell (f, b) stands at screen row row + 1 + b, column col + 1 + f.
  auto swatch = [&g, col, row](int f, int b, std::uint8_t ch, int attr) {
    g.cells[row + b][col + f] = Cell{ch, static_cast<std::uint8_t>(attr)};
  };
  for (int b = 0; b < 8; ++b)
    for (int f = 0; f < 16; ++f) swatch(f, b, 4, f + 16 * b);
  const int startFg = start & 15, startRow = (start >> 4) & 7;
  swatch(startFg, startRow, 254, startFg + 16 * startRow);
  swatch(candidate & 15, (candidate >> 4) & 7, 8, candidate);
}

// ---- The element menu -------------------------------------------------------

inline constexpr std::uint8_t kFrame = 0x1E, kPlain = 0x1C, kHighlight = 0x0A, kHot = 0x1E,
                                 kHelpRow = 0x0E;

struct BarEntry {
  std::string_view label;
  int column;
  int hot;  // 1-based index of the hot character
};

// A framed bar: interior blank, frame, labels on its middle row; the entry
// at index `current` highlighted whole, the others with their hot character.
inline void Bar(Grid& g, int left, int top, int right, std::initializer_list<BarEntry> entries,
                int current, std::uint8_t ll, std::uint8_t lr) {
  for (int r = top; r <= top + 2; ++r) Fill(g, r, left, right, kPlain);
  DoubleFrame(g, left, top, right, top + 2, kFrame, ll, lr);
  int i = 0;
  for (const BarEntry& e : entries) {
    if (i++ == current) {
      Put(g, top + 1, e.column, e.label, kHighlight);
    } else {
      Put(g, top + 1, e.column, e.label, kPlain);
      Put(g, top + 1, e.column + e.hot - 1, e.label.substr(static_cast<std::size_t>(e.hot - 1), 1), kHot);
    }
  }
}

inline void RootBar(Grid& g, int current) {
  Bar(g, 1, 23, 58,
      {{"PICK", 3, 1}, {"MARK", 9, 1}, {"BODY", 15, 1}, {"STATUS", 21, 1}, {"ERROR", 29, 1},
       {"REQUEST", 36, 3}, {"EDITOR", 45, 1}, {"HELP", 53, 1}},
      current, 0xC8, 0xBC);
}

inline void HelpRowBlank(Grid& g) { Fill(g, 12, 1, 80, kHelpRow); }

}  // namespace expected
