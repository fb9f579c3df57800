// The presenter: what the terminal shows, as far as this program knows, and
// the bytes that bring it to a new frame. Only the cells that differ from the
// frame shown last are sent, all of them in one write. Cells with the blink
// bit are drawn as they are in the on phase and blank in their background
// colour in the off phase. No ncurses here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "terminal/look.h"
#include "terminal/output.h"
#include "screen/text_screen.h"

namespace vrex::terminal {

// The terminal's state as the presenter left it.
struct Presenter {
  // The frame being sent: written out once it is complete. Aligned so that
  // the kernel copies it out of a page boundary.
  alignas(4096) OutputBuffer out;
  screen::Cell shown[screen::ScreenRows][screen::ScreenColumns];  // the cells last drawn, blink phase applied
  bool shownValid;       // shown is what the terminal has
  bool blankAfterTake;   // the terminal has just been cleared by its taking
  Pen pen;
  std::uint32_t penKey;  // PenKey(pen), kNoPen while the terminal's pen is not known
  Charset charset;
  int atRow, atCol;      // the cursor, 0-based; -1 not known
  int cursorVisibility;  // 1 shown, 0 hidden, -1 not known
  int rows, cols;        // the terminal's size
  bool noticeShown;      // the size notice stands in place of the screen
  int noticeRows, noticeCols;
  char noticeText[128];  // the line shown in its place
  std::size_t noticeLength;
};

// How the cell looks in the given blink phase: itself without the blink bit,
// or, for a blinking cell in the off phase, a blank in its background colour.
inline screen::Cell PhaseCell(screen::Cell cell, bool blinkOn) {
  if ((cell.attr & 0x80) == 0) return cell;
  if (blinkOn) return screen::Cell{cell.ch, static_cast<screen::TextAttribute>(cell.attr & 0x7F)};
  return screen::Cell{' ', static_cast<screen::TextAttribute>(cell.attr & 0x70)};
}

// Whether some cell of the frame has the blink bit.
bool FrameBlinks(const screen::Cell (&frame)[screen::ScreenRows][screen::ScreenColumns]);

// Starts over on a terminal of rows x cols just taken and cleared (blank
// grey on black, cursor at the top left, pen and character set not known);
// output goes to fd.
void ResetPresenter(Presenter& p, int fd, int rows, int cols);
// The terminal has a new size, or its content is not known: the next
// present repaints every cell.
void InvalidatePresenter(Presenter& p, int rows, int cols);

// Brings the terminal to the frame in the given blink phase with the cursor
// as given (hidden, or shown at its cell), all but the last row where the
// terminal is one row short; then writes it all out. While the terminal is
// smaller than that it shows smallLine instead (the size notice where that
// is empty) and gives false.
bool PresentFrame(Presenter& p, const Look& look,
                  const screen::Cell (&frame)[screen::ScreenRows][screen::ScreenColumns],
                  const screen::CursorState& cursor, bool blinkOn, std::string_view smallLine);

// The bytes that give the terminal back, whatever the program left it in:
// the pen reset, the normal character set, keypad mode left, mouse
// reporting off, the cursor shown, the cursor on the first column of the
// last of its rows, that row cleared, and the alternate screen left
// (without one, the screen cleared). The release and the fatal-signal
// restore both send exactly these.
struct GiveBack {
  std::size_t length;
  char bytes[384];
  std::string_view view() const { return {bytes, length}; }
};
void BuildGiveBack(const Look& look, int rows, GiveBack* out);

// Takes the terminal for full-screen use: the alternate screen, keypad
// mode, mouse reporting where used, the screen cleared; the pen, character
// set and cursor are not known after it. Written with the next present.
void PresentTake(Presenter& p, const Look& look);

// Gives the terminal back (BuildGiveBack's bytes); written out.
void PresentRelease(Presenter& p, const Look& look);

}  // namespace vrex::terminal
