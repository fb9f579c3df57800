// The colour picker: a 16 x 8 palette pop-up on which the arrow keys move a
// cursor over every foreground / background pair. The entry takes the colour
// under the cursor at every step and the edited element's preview region is
// repainted, so the candidate shows in place; Enter keeps it, Esc puts the
// starting byte back. With the mouse, a left press on a cell moves the cursor
// there and a press on the cursor's own cell keeps the colour; a right press
// is Esc. F1 or ? shows the help over it. A signal ends the picker as Esc does.
//
// An entry loaded with bit 7 set has a background of 8-15, which has no row
// on the palette. Its cursor is shown on the row of background & 7, the row
// whose colours such a value shows on the screen, and the cursor cell itself
// is drawn in the candidate, so it blinks while the candidate does. Up and
// Down then move the background by one as for any other value; Down never
// leads back above 7. A press on the cursor cell keeps such a value; a press
// on another cell takes that cell's own colour.

#include <cstdint>

#include "setup/picker.h"

#include "screen/popup_windows.h"
#include "screen/text_screen.h"
#include "setup/help.h"
#include "setup/preview.h"

namespace vrex::setup {

namespace {

using screen::TextAttribute;

constexpr int PaletteForegrounds = 16;
constexpr int PaletteBackgrounds = 8;

constexpr TextAttribute PickerWindowAttr = 0x1B;
constexpr TextAttribute PickerFrameAttr = 0x17;
constexpr TextAttribute ValueDisplayAttr = 0x17;
// Outer size less one: the pop-up is 18 columns by 10 rows with its frame.
constexpr int PickerRightOffset = PaletteForegrounds + 1;
constexpr int PickerBottomOffset = PaletteBackgrounds + 1;
// The value display stands in the middle of the top frame line.
constexpr int ValueDisplayOffset = 7;
constexpr int ValueDisplayWidth = 4;

constexpr char OrdinaryCell = 4;
constexpr char CursorCell = 8;
constexpr char StartCell = static_cast<char>(254);

// The palette row (0-7) on which background b is shown.
int RowOf(int b) { return b & (PaletteBackgrounds - 1); }

// One palette cell of foreground f on the row of background b, drawn in
// f + 16 x b: the palette colour itself for b 0-7, the blinking value for 8-15.
void PaintSwatch(int f, int b, char character) {
  const char text[] = {character};
  screen::WriteInWindow(std::string_view(text, 1), RowOf(b) + 1, f + 1,
                        static_cast<TextAttribute>(f + 16 * b));
}

void PaintPalette() {
  for (int f = 0; f < PaletteForegrounds; ++f) {
    for (int b = 0; b < PaletteBackgrounds; ++b) PaintSwatch(f, b, OrdinaryCell);
  }
}

}  // namespace

bool PickColor(int col, int row, TextAttribute& entry) {
  screen::PopupWindow* window = nullptr;
  if (!screen::CreatePopup(window, col, row, col + PickerRightOffset, row + PickerBottomOffset,
                           true, true, false, PickerWindowAttr, PickerFrameAttr, 0, "")) {
    return false;
  }
  if (!screen::ShowPopup(window)) {
    screen::FreePopup(window);
    return false;
  }
  PaintPalette();

  const TextAttribute start = entry;
  const int startForeground = start & 0x0F;
  const int startBackground = start >> 4;
  int foreground = startForeground;
  int background = startBackground;

  // The palette's cells, in screen columns and rows: the pop-up's interior.
  const screen::Rect palette = screen::GetWindow();

  bool done = false;
  do {
    const auto candidate = static_cast<TextAttribute>(background * 16 + foreground);
    entry = candidate;
    PaintSwatch(foreground, background, CursorCell);
    screen::WriteAt(screen::CenterText(screen::HexOfByte(candidate), ValueDisplayWidth), row,
                    col + ValueDisplayOffset, ValueDisplayAttr);
    screen::MoveCursor(foreground + 1, RowOf(background) + 1);
    RepaintCurrent();

    const screen::InputEvent input = screen::ReadInput();

    // The cell left behind shows its palette colour; the starting colour's
    // cell keeps its own mark.
    const bool onStartCell =
        foreground == startForeground && RowOf(background) == RowOf(startBackground);
    PaintSwatch(foreground, RowOf(background), onStartCell ? StartCell : OrdinaryCell);

    bool putBack = false;
    if (screen::EndsAtOnce()) {
      putBack = true;  // a signal, or leaving from too small a terminal, ends the picker as Esc does
    } else if (input.isMouse) {
      const screen::MouseEvent& mouse = input.mouse;
      const int f = mouse.col - palette.left;
      const int r = mouse.row - palette.top;
      const bool onCell = f >= 0 && f < PaletteForegrounds && r >= 0 && r < PaletteBackgrounds;
      if (mouse.button == screen::MouseButton::Right) {
        putBack = true;
      } else if (mouse.button == screen::MouseButton::Left && onCell) {
        if (f == foreground && r == RowOf(background)) {
          done = true;
        } else {
          foreground = f;
          background = r;
        }
      }
    } else {
      switch (input.key) {
        case screen::KeyEsc:
          putBack = true;
          break;
        case screen::KeyEnter:
          done = true;
          break;
        case screen::KeyRight:
          if (foreground < PaletteForegrounds - 1) ++foreground;
          break;
        case screen::KeyLeft:
          if (foreground > 0) --foreground;
          break;
        case screen::KeyUp:
          if (background > 0) --background;
          break;
        case screen::KeyDown:
          if (background < PaletteBackgrounds - 1) ++background;
          break;
        case screen::KeyF1:
          ShowHelp(HelpPlace::Picker, ChosenKey, entry);
          break;
        default:
          // ? as F1, by its character, as the menu's key table takes it.
          if ((input.key & 0xFF) == '?') ShowHelp(HelpPlace::Picker, ChosenKey, entry);
          break;
      }
    }
    if (putBack) {
      foreground = startForeground;
      background = startBackground;
      entry = start;
      done = true;
    }
  } while (!done);

  screen::FreePopup(screen::HideTopPopup());
  RepaintCurrent();
  return true;
}

}  // namespace vrex::setup
