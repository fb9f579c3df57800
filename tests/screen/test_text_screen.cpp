// The in-memory text screen: frames, saved rectangles, the window, the cursor,
// cell writes and the scripted keyboard.

#include <csignal>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "screen/memory.h"
#include "screen/popup_windows.h"
#include "tests/common/scripted_backend.h"
#include "screen/text_screen.h"
#include "tests/common/screen_grid.h"

using namespace vrex;

namespace {

using screen::BoxChars;
using screen::Cell;
using screen::CursorState;
using screen::KeyCode;
using screen::Rect;
using screen::ScreenColumns;
using screen::ScreenRows;
using screen::TextAttribute;
using namespace screen_grid;

// The screen is shared state behind free functions, so the fixture gives each test a started
// screen, no pop-ups and allocation counts at zero. A test that loops over cases gets this only
// once, which is why such loops call InitScreen again for each case.
class TextScreen : public testing::Test {
 protected:
  void SetUp() override {
    screen::InitScreen();
    screen::ResetPopups();
    screen::ResetAllocationCounts();
  }
  // The attribute mapping test ends with monochrome still on. Switching it off here keeps that
  // from the tests after it, which expect attributes to reach the cells unchanged.
  void TearDown() override { screen::SetMonochrome(false); }
};

// ---- DrawBox ----------------------------------------------------------------

// Distinct frame characters, so that each corner is told apart.
constexpr std::uint8_t kV = '|', kH = '-', kLR = 'J', kUR = '7', kLL = 'L', kUL = 'F';
// Two different attributes, so that a header drawn in the frame's attribute, or the reverse, shows
// up in the comparison.
constexpr TextAttribute kFrame = 0x1E, kHeader = 0x4F;

// The expected screen: base with the frame of the rectangle drawn in kFrame
// (cells off the screen left out) and header from headerCol on in kHeader.
Grid WithBox(Grid base, Rect r, const std::string& header, int headerCol) {
  // BoxChars lists its characters in exactly the reverse order of SetBoxChars's arguments: upper
  // left first here, vertical first there. Swapping two of them would still compile.
  Frame(base, r, BoxChars{kUL, kLL, kUR, kLR, kH, kV}, kFrame);
  // The header goes on after the frame because it replaces part of the top edge.
  Put(base, r.top, headerCol, header, kHeader);
  return base;
}

TEST_F(TextScreen, DrawBoxFramesWithTheCharactersInForceAndCentresTheHeader) {
  struct Case {
    Rect box;
    std::string header;
    std::string shown;  // the header as it lands, cut to W - 2
    // The length in this formula is the one after the cut. For ABCDEFGH in the box from 40 to 45,
    // W is 6 and four characters remain, so the header starts at 40 + (6 - 4) div 2 = 41. Where no
    // header is shown the column is unused and given as 0.
    int firstCol;       // Left + (W - length) div 2
  };
  const Case cases[] = {
      {{10, 5, 14, 7}, "", "", 0},
      {{18, 5, 63, 9}, "C:\\*.dct", "C:\\*.dct", 37},  // 46 wide: columns 37-44
      {{30, 2, 39, 4}, "abc", "abc", 33},               // (10 - 3) div 2 = 3
      {{30, 2, 39, 4}, "abcd", "abcd", 33},
      {{40, 12, 45, 14}, "wxyz", "wxyz", 41},           // exactly W - 2
      {{40, 12, 45, 14}, "ABCDEFGH", "ABCD", 41},       // cut to W - 2
      {{50, 20, 52, 22}, "XY", "X", 51},                // 3 wide: one character
      {{1, 1, 80, 25}, "Whole", "Whole", 38},           // the screen's edges
      {{1, 10, 9, 11}, "", "", 0},                      // left edge, two rows
      {{71, 21, 80, 25}, "end", "end", 74},             // lower-right corner
      {{78, 24, 82, 26}, "", "", 0},                    // partly off: the rest is dropped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("box " + std::to_string(c.box.left) + "," + std::to_string(c.box.top) + "-" +
                 std::to_string(c.box.right) + "," + std::to_string(c.box.bottom) + " header \"" +
                 c.header + "\"");
    screen::InitScreen();
    screen::SetBoxChars(kV, kH, kLR, kUR, kLL, kUL);
    // PaintPattern returns the grid it painted, so the expected screen is this grid plus the box,
    // and a stray write anywhere else on the screen is caught too.
    Grid before = PaintPattern();
    // Taken after the painting, so that only a cursor change made by DrawBox itself can fail the
    // check below.
    CursorState cursor = screen::GetCursorState();
    screen::DrawBox(c.box.left, c.box.top, c.box.right, c.box.bottom, kFrame, kHeader, c.header);
    EXPECT_TRUE(ScreenIs(WithBox(before, c.box, c.shown, c.firstCol)));
    EXPECT_EQ(screen::GetCursorState(), cursor);
  }
}

TEST_F(TextScreen, SetBoxCharsTakesVerticalHorizontalLowerRightUpperRightLowerLeftUpperLeft) {
  // The test above leaves other characters in force, so when both run in one process this also
  // shows that SetUp brings the single-line set back.
  EXPECT_EQ(screen::GetBoxChars(), (BoxChars{0xDA, 0xC0, 0xBF, 0xD9, 0xC4, 0xB3}));  // at start
  screen::SetBoxChars(0xBA, 0xCD, 0xBC, 0xBB, 0xC8, 0xC9);
  EXPECT_EQ(screen::GetBoxChars(), (BoxChars{0xC9, 0xC8, 0xBB, 0xBC, 0xCD, 0xBA}));
  // A box of 3 by 3 is the smallest with four corners, four edge cells and an interior. DrawBox
  // takes column before row, while CellAt below takes row before column.
  screen::DrawBox(1, 1, 3, 3, 0x07, 0x07, "");
  EXPECT_EQ(screen::CellAt(1, 1).ch, 0xC9);
  EXPECT_EQ(screen::CellAt(1, 2).ch, 0xCD);
  EXPECT_EQ(screen::CellAt(1, 3).ch, 0xBB);
  EXPECT_EQ(screen::CellAt(2, 1).ch, 0xBA);
  EXPECT_EQ(screen::CellAt(2, 2).ch, ' ');
  EXPECT_EQ(screen::CellAt(2, 3).ch, 0xBA);
  EXPECT_EQ(screen::CellAt(3, 1).ch, 0xC8);
  EXPECT_EQ(screen::CellAt(3, 3).ch, 0xBC);
}

// ---- SaveRect / RestoreRect -------------------------------------------------

TEST_F(TextScreen, SaveRectAndRestoreRectRoundTrip) {
  // In order: a single cell, the whole screen, the last row alone, the last column alone, and a
  // rectangle touching no edge.
  const Rect rects[] = {
      {5, 5, 5, 5}, {1, 1, 80, 25}, {1, 25, 80, 25}, {80, 1, 80, 25}, {20, 3, 43, 17},
  };
  for (const Rect& r : rects) {
    SCOPED_TRACE(std::to_string(r.left) + "," + std::to_string(r.top) + "-" +
                 std::to_string(r.right) + "," + std::to_string(r.bottom));
    screen::InitScreen();
    screen::ResetAllocationCounts();
    Grid before = PaintPattern();
    Cell* buffer = nullptr;
    // With true, SaveRect allocates the block and hands it back through buffer. The matching
    // RestoreRect must also be given true: it releases the block and sets the pointer to null, as
    // the checks after it show.
    ASSERT_TRUE(screen::SaveRect(r, true, buffer));
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(screen::BlocksHeld(), 1);
    const int w = r.right - r.left + 1;
    EXPECT_EQ(buffer[0], screen::CellAt(r.top, r.left));  // row by row
    // For the rectangle 20,3-43,17, w is 24: buffer[23] is the last cell of row 3 and buffer[24]
    // the first of row 4.
    EXPECT_EQ(buffer[w - 1], screen::CellAt(r.top, r.right));
    // A rectangle of one row has only w cells, so buffer[w] would lie past its end.
    if (r.bottom > r.top) {
      EXPECT_EQ(buffer[w], screen::CellAt(r.top + 1, r.left));
    }

    // Every cell is overwritten, inside the rectangle and out, so that both a cell not restored
    // and a cell restored by mistake differ from the expected grid.
    for (int row = 1; row <= ScreenRows; ++row)
      screen::WriteAt(std::string(ScreenColumns, '#'), row, 1, 0x4E);
    screen::RestoreRect(r, true, buffer);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(screen::BlocksHeld(), 0);
    Grid expected = Filled(Cell{'#', 0x4E});
    CopyRect(expected, before, r);
    EXPECT_TRUE(ScreenIs(expected));
  }
}

TEST_F(TextScreen, SaveRectIntoTheCallersBufferAllocatesNothing) {
  Grid before = PaintPattern();
  const Rect r{3, 4, 12, 6};
  // Exactly the size needed: columns 3 to 12 by rows 4 to 6 is 10 x 3 = 30 cells. With false the
  // caller must supply at least that much.
  std::vector<Cell> own(30);
  Cell* buffer = own.data();
  ASSERT_TRUE(screen::SaveRect(r, false, buffer));
  EXPECT_EQ(buffer, own.data());
  EXPECT_EQ(screen::AllocationRequests(), 0);
  // No window has been set, so this blanks the whole screen in the starting attribute, which is
  // why the expected grid begins as blanks in 0x07.
  screen::ClearWindow();
  screen::RestoreRect(r, false, buffer);
  // With false RestoreRect leaves the pointer alone, since the vector still owns the cells.
  EXPECT_EQ(buffer, own.data());
  Grid expected = Filled(Cell{' ', 0x07});
  CopyRect(expected, before, r);
  EXPECT_TRUE(ScreenIs(expected));
}

TEST_F(TextScreen, SaveRectGivesFalseAndAllocatesNothingWhenMemoryIsShort) {
  Grid before = PaintPattern();
  Cell* buffer = nullptr;
  // Requests are counted from the reset in SetUp, so 1 means the first one, which is the block
  // SaveRect asks for.
  screen::FailAllocationAt(1);
  EXPECT_FALSE(screen::SaveRect(Rect{1, 1, 80, 25}, true, buffer));
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(screen::BlocksHeld(), 0);
  EXPECT_TRUE(ScreenIs(before));
}

// ---- The window and the cursor ----------------------------------------------

TEST_F(TextScreen, SetWindowTakesOnlyANonEmptyRectangleOnTheScreen) {
  struct Case {
    Rect r;
    bool taken;
  };
  // A rectangle partly off the screen is refused whole, not trimmed to fit, unlike a box in
  // DrawBox, which is drawn as far as it is visible.
  const Case cases[] = {
      {{10, 5, 20, 8}, true},
      {{1, 1, 80, 25}, true},
      {{80, 25, 80, 25}, true},   // one cell
      {{21, 5, 20, 8}, false},    // empty: right < left
      {{10, 9, 20, 8}, false},    // empty: bottom < top
      {{81, 1, 90, 5}, false},    // right of the screen
      {{1, 26, 10, 30}, false},   // below it
      {{0, 1, 10, 5}, false},     // from column 0
      {{1, 0, 10, 5}, false},     // from row 0
      {{70, 20, 81, 25}, false},  // over the right edge
      {{70, 20, 80, 26}, false},  // over the bottom edge
  };
  const Rect first{30, 10, 50, 20};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.r.left) + "," + std::to_string(c.r.top) + "-" +
                 std::to_string(c.r.right) + "," + std::to_string(c.r.bottom));
    screen::InitScreen();
    screen::SetWindow(first.left, first.top, first.right, first.bottom);
    // Puts the cursor at column 32, row 13, away from the window's corner. A taken window must
    // then move it to the new corner, and a refused one must leave it here.
    screen::MoveCursor(3, 4);
    const CursorState cursor = screen::GetCursorState();
    screen::SetWindow(c.r.left, c.r.top, c.r.right, c.r.bottom);
    if (c.taken) {
      EXPECT_EQ(screen::GetWindow(), c.r);
      // Taking a window moves the cursor to its upper-left cell but keeps the cursor's shape.
      EXPECT_EQ(screen::GetCursorState(), (CursorState{c.r.left, c.r.top, cursor.shape}));
    } else {
      EXPECT_EQ(screen::GetWindow(), first);
      EXPECT_EQ(screen::GetCursorState(), cursor);
    }
  }
}

TEST_F(TextScreen, WindowBoundsAreKeptAndPutBack) {
  EXPECT_EQ(screen::GetWindow(), (Rect{1, 1, 80, 25}));
  screen::SetWindow(5, 6, 30, 12);
  screen::SaveWindowBounds();
  // All four bounds differ from the saved ones, so a bound that was not put back would be noticed.
  screen::SetWindow(40, 2, 79, 24);
  EXPECT_EQ(screen::GetWindow(), (Rect{40, 2, 79, 24}));
  screen::RestoreWindowBounds();
  EXPECT_EQ(screen::GetWindow(), (Rect{5, 6, 30, 12}));
}

TEST_F(TextScreen, ClearWindowBlanksTheWindowInTheCurrentAttribute) {
  Grid expected = PaintPattern();
  screen::SetWindow(11, 6, 30, 10);
  // Moves the cursor to column 15, row 10, so that finding it at 11,6 afterwards proves
  // ClearWindow sent it to the corner.
  screen::MoveCursor(5, 5);
  screen::SetCurrentAttribute(0x5A);
  screen::ClearWindow();
  Fill(expected, Rect{11, 6, 30, 10}, Cell{' ', 0x5A});
  EXPECT_TRUE(ScreenIs(expected));
  EXPECT_EQ(screen::GetCursorState().col, 11);
  EXPECT_EQ(screen::GetCursorState().row, 6);
}

TEST_F(TextScreen, WriteInWindowCountsFromTheWindowsUpperLeftWithoutClipping) {
  Grid expected = PaintPattern();
  screen::SetWindow(11, 6, 30, 10);
  const CursorState cursor = screen::GetCursorState();
  // WriteInWindow takes row before column, the other way round from MoveCursor. Both count from 1,
  // so row 2, column 3 becomes 6 + 2 - 1 = 7 and 11 + 3 - 1 = 13.
  screen::WriteInWindow("hello", 2, 3, 0x1F);   // screen row 7, columns 13-17
  // Starts at screen column 28 and ends at 33. The window stops at 30, so the last three
  // characters land outside it and must still be written.
  screen::WriteInWindow("abcdef", 5, 18, 0x2E);  // runs on past the window's right edge
  screen::WriteInWindow("X", 1, 1, 0x9C);        // blink kept on a colour screen
  Put(expected, 7, 13, "hello", 0x1F);
  Put(expected, 10, 28, "abcdef", 0x2E);
  At(expected, 6, 11) = Cell{'X', 0x9C};
  EXPECT_TRUE(ScreenIs(expected));
  EXPECT_EQ(screen::GetCursorState(), cursor);
}

// Monochrome: every attribute becomes one of black, grey or white (intense) on
// black or grey, blink kept, and text that had any colour stays visible.
TEST_F(TextScreen, MapAttributeIsTheIdentityInColourAndReadableInMonochrome) {
  for (int a = 0; a < 256; ++a) {
    const auto attr = static_cast<TextAttribute>(a);
    EXPECT_EQ(screen::MapAttribute(attr), attr);
  }
  screen::SetMonochrome(true);
  for (int a = 0; a < 256; ++a) {
    SCOPED_TRACE("attribute " + std::to_string(a));
    const TextAttribute m = screen::MapAttribute(static_cast<TextAttribute>(a));
    const int fg = m & 0x07, bg = (m >> 4) & 0x07;
    EXPECT_TRUE(fg == 0 || fg == 7);
    EXPECT_TRUE(bg == 0 || bg == 7);
    EXPECT_EQ(m & 0x80, a & 0x80);
    // The mask drops the blink bit, so this leaves out 0x00 and 0x80. Black on black stays as it
    // is, and its two colours are allowed to be equal.
    if ((a & 0x7F) != 0) {
      EXPECT_NE(fg, bg);
    }
  }
  // The rule itself: the background and the bright bit are what is kept.
  const struct {
    TextAttribute attr, mono;
  } rule[] = {
      {0x00, 0x00}, {0x01, 0x07}, {0x07, 0x07}, {0x08, 0x0F}, {0x09, 0x0F}, {0x0F, 0x0F},
      {0x10, 0x70}, {0x1E, 0x78}, {0x17, 0x70}, {0x70, 0x70}, {0x8F, 0x8F}, {0x9F, 0xF8},
  };
  for (const auto& r : rule) {
    EXPECT_EQ(screen::MapAttribute(r.attr), r.mono) << "attribute 0x" << std::hex << int{r.attr};
  }
  // The same attribute is written through both routes into neighbouring cells: WriteInWindow maps
  // it, WriteAt stores it as given.
  screen::WriteInWindow("m", 1, 1, 0x1E);
  screen::WriteAt("u", 1, 2, 0x1E);
  EXPECT_EQ(screen::CellAt(1, 1).attr, screen::MapAttribute(0x1E));
  EXPECT_NE(screen::CellAt(1, 1).attr, 0x1E);
  EXPECT_EQ(screen::CellAt(1, 2).attr, 0x1E);  // WriteAt is unmapped
}

TEST_F(TextScreen, MoveCursorStaysInTheWindowAndMoveCursorAbsOnTheScreen) {
  struct Case {
    bool absolute;
    int col, row;
    int wantCol, wantRow;  // 0: ignored, the cursor stays
  };
  // The window is 20 columns by 5 rows, so 20,5 is its last cell, at 30,10 on the screen. A
  // position outside is ignored, not moved to the nearest edge. Zero can stand for this because
  // columns count from 1.
  const Case cases[] = {
      {false, 1, 1, 11, 6},  {false, 20, 5, 30, 10}, {false, 7, 3, 17, 8},
      {false, 21, 1, 0, 0},  {false, 1, 6, 0, 0},    {false, 0, 1, 0, 0},
      {false, 1, 0, 0, 0},   {false, -3, 2, 0, 0},   {true, 1, 1, 1, 1},
      {true, 80, 25, 80, 25}, {true, 40, 20, 40, 20}, {true, 81, 1, 0, 0},
      {true, 1, 26, 0, 0},   {true, 0, 5, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.absolute ? "abs " : "") + std::to_string(c.col) + "," +
                 std::to_string(c.row));
    screen::InitScreen();
    screen::SetWindow(11, 6, 30, 10);
    screen::MoveCursorAbs(50, 15);  // outside the window, as a start
    if (c.absolute)
      screen::MoveCursorAbs(c.col, c.row);
    else
      screen::MoveCursor(c.col, c.row);
    const CursorState now = screen::GetCursorState();
    if (c.wantCol == 0) {
      EXPECT_EQ(now.col, 50);
      EXPECT_EQ(now.row, 15);
    } else {
      EXPECT_EQ(now.col, c.wantCol);
      EXPECT_EQ(now.row, c.wantRow);
    }
    EXPECT_EQ(now.shape, screen::CursorNormal);
  }
}

TEST_F(TextScreen, CursorStateIsHiddenReadAndPutBack) {
  screen::MoveCursorAbs(12, 7);
  const CursorState shown = screen::GetCursorState();
  EXPECT_EQ(shown, (CursorState{12, 7, screen::CursorNormal}));
  // Hiding changes only the shape; the position stays readable, so a saved state can be put back
  // in full later.
  screen::HideCursor();
  EXPECT_EQ(screen::GetCursorState(), (CursorState{12, 7, screen::CursorHidden}));
  screen::SetCursorState(CursorState{70, 22, screen::CursorBlock});
  EXPECT_EQ(screen::GetCursorState(), (CursorState{70, 22, screen::CursorBlock}));
  screen::SetCursorState(shown);
  EXPECT_EQ(screen::GetCursorState(), shown);
}

// ---- WriteAt ----------------------------------------------------------------

TEST_F(TextScreen, WriteAtIgnoresTheWindowAndDropsWhatFallsOffTheScreen) {
  struct Case {
    std::string s;
    int row, col;
    int cellsKept;  // from (row, col) on; 0 for a row off the screen
  };
  // From column 77 four cells remain, 77 to 80, so abcdef leaves abcd. A row off the screen drops
  // the text altogether.
  const Case cases[] = {
      {"abc", 3, 5, 3},      {"xyz", 1, 78, 3},  // ends on the last column
      {"abcdef", 2, 77, 4},                      // cut there, not wrapped
      {"Save setup?", 15, 1, 11},                {"\xC9\xCD\xBB", 25, 1, 3},
      {"lost", 0, 5, 0},     {"lost", 26, 5, 0},  {"lost", -1, 5, 0},
      {"", 4, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE('"' + c.s + "\" at " + std::to_string(c.row) + "," + std::to_string(c.col));
    screen::InitScreen();
    Grid expected = PaintPattern();
    screen::SetWindow(30, 10, 40, 12);  // the window does not clip
    // Read after SetWindow, because setting a window moves the cursor itself.
    const CursorState cursor = screen::GetCursorState();
    screen::WriteAt(c.s, c.row, c.col, 0x3B);
    // For a row off the screen the loop does not run, so the grid is never indexed outside its
    // rows. The cast keeps characters such as 0xC9 as bytes where char is signed.
    for (int i = 0; i < c.cellsKept; ++i)
      At(expected, c.row, c.col + i) = Cell{std::uint8_t(c.s[i]), 0x3B};
    EXPECT_TRUE(ScreenIs(expected));
    EXPECT_EQ(screen::GetCursorState(), cursor);
  }
}

// ---- The scripted keyboard --------------------------------------------------

TEST_F(TextScreen, ReadKeyCodeGivesTheScriptThenEscOnceItRunsOut) {
  const KeyCode keys[] = {screen::KeyEnter, screen::KeyUp, 0x1E61, screen::KeyF1};
  screen::SetScriptedKeys(keys);
  for (std::size_t i = 0; i < std::size(keys); ++i) {
    EXPECT_EQ(screen::ScriptedKeysLeft(), std::size(keys) - i);
    EXPECT_EQ(screen::ReadKeyCode(), keys[i]);
    // Still false after the last key has been taken: only a read that finds no key left marks the
    // script as exhausted.
    EXPECT_FALSE(screen::ScriptExhausted());
  }
  EXPECT_EQ(screen::ReadKeyCode(), screen::KeyEsc);
  EXPECT_TRUE(screen::ScriptExhausted());
  EXPECT_EQ(screen::ReadKeyCode(), screen::KeyEsc);
  // Running out and a signal both give Esc; this value tells them apart.
  EXPECT_EQ(screen::InterruptSignal(), 0);
}

TEST_F(TextScreen, ReadCharGivesZeroThenTheScanCodeForAnExtendedKey) {
  const KeyCode keys[] = {0x1559 /* Y */, screen::KeyUp, 0x3100 /* scan only */,
                          screen::KeyF12, screen::KeyEnter};
  screen::SetScriptedKeys(keys);
  // Five keys take eight reads. A key with a character in its low byte gives just that, so 0x1559
  // gives 0x59, the Y. A low byte of zero gives 0 and then the high byte, so 0x3100 gives 0 and
  // 0x31. The final 27 is the Esc of the exhausted script.
  const std::uint8_t expected[] = {'Y', 0, 0x48, 0, 0x31, 0, 0x86, 13, 27};
  for (std::uint8_t want : expected) EXPECT_EQ(int{screen::ReadChar()}, int{want});
  EXPECT_TRUE(screen::ScriptExhausted());
}

TEST_F(TextScreen, AnInjectedSignalEndsTheWaitAndEveryReadAfterItIsEsc) {
  const KeyCode keys[] = {0x1E61, 0x3062};
  screen::SetScriptedKeys(keys);
  EXPECT_EQ(screen::ReadKeyCode(), 0x1E61);
  // Injected with one key still waiting, which shows that the signal goes ahead of the script.
  screen::InjectSignal(SIGINT);
  EXPECT_EQ(screen::ReadKeyCode(), screen::KeyEsc);
  EXPECT_EQ(screen::InterruptSignal(), SIGINT);
  // Reading the Esc does not use the signal up; it holds for later reads, through ReadChar as
  // well, until the screen is started again.
  EXPECT_EQ(screen::ReadKeyCode(), screen::KeyEsc);
  EXPECT_EQ(int{screen::ReadChar()}, 27);
  EXPECT_EQ(screen::ScriptedKeysLeft(), 1u);  // the key behind the signal is never read
  // The Esc came from the signal, so the script does not count as exhausted.
  EXPECT_FALSE(screen::ScriptExhausted());

  screen::InitScreen();  // a new start forgets the signal
  EXPECT_EQ(screen::InterruptSignal(), 0);
}

}  // namespace
