// The reference for start-up, memory and full-repaint costs: a minimal
// ncursesw program that starts curses, draws the cells of vrex-setup's first
// frame (colours and blink as vrex-setup shows them) and waits for a key.
//
//   ref_minimal_ncurses            draws the frame, ends at the first key
//   ref_minimal_ncurses --repaint  repaints the whole screen after every key
//                                  until 'q': the cost of a full repaint per key
#define NCURSES_WIDECHAR 1
#include <curses.h>

#include <clocale>
#include <cstring>

namespace {

struct FrameCell {
  unsigned ch;
  unsigned attr;
};

#include "first_frame.inc"

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) to ANSI.
constexpr short kAnsi[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                            COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

short gPairOf[256];
short gNextPair = 1;

short PairOf(unsigned attr) {
  const unsigned key = attr & 0x7F;
  if (gPairOf[key] == 0 && key != 0x07) {
    const short fg = static_cast<short>(kAnsi[attr & 7] + (attr & 8));
    const short bg = kAnsi[(attr >> 4) & 7];
    init_pair(gNextPair, fg, bg);
    gPairOf[key] = gNextPair++;
  }
  return gPairOf[key];
}

void Draw() {
  for (int row = 0; row < 25; ++row) {
    move(row, 0);
    for (int col = 0; col < 80; ++col) {
      const FrameCell& cell = kFirstFrame[row][col];
      const wchar_t text[2] = {static_cast<wchar_t>(cell.ch), L'\0'};
      cchar_t c;
      setcchar(&c, text, (cell.attr & 0x80) != 0 ? A_BLINK : A_NORMAL, PairOf(cell.attr), nullptr);
      add_wch(&c);
    }
  }
  refresh();
}

}  // namespace

int main(int argc, char** argv) {
  const bool repaint = argc > 1 && std::strcmp(argv[1], "--repaint") == 0;
  std::setlocale(LC_ALL, "");
  initscr();
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  set_escdelay(25);  // as vrex-setup waits for the rest of an Esc sequence
  curs_set(0);
  start_color();
  Draw();
  if (repaint) {
    while (getch() != 'q') {
      clearok(curscr, TRUE);
      refresh();
    }
  } else {
    getch();
  }
  endwin();
  return 0;
}
