// The terminal's look and the presenter, without a terminal: the bytes each
// colour mode sends for an attribute, the blink phases, and the terminal
// features that only some descriptions have.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include <clocale>
#include <cstdlib>

#include "terminal/features.h"
#include "terminal/look.h"
#include "terminal/present.h"
#include "terminal/tty.h"
#include "tests/common/vga.h"
#include "tests/terminal/xterm_traits.h"

namespace vrex::terminal {

using screen::Cell;

namespace {

using Frame = Cell[screen::ScreenRows][screen::ScreenColumns];

// A presenter on an 80 x 25 terminal just taken, writing into a pipe.
struct Rig {
  std::unique_ptr<Look> look = std::make_unique<Look>();
  std::unique_ptr<Presenter> p = std::make_unique<Presenter>();
  Frame frame;
  screen::CursorState cursor{1, 1, screen::CursorHidden};
  int fds[2] = {-1, -1};

  explicit Rig(const TerminalTraits& traits) : Rig(traits, DescriptionFeatures(traits)) {}
  Rig(const TerminalTraits& traits, const Features& features, int rows = screen::ScreenRows) {
    EXPECT_EQ(pipe2(fds, O_NONBLOCK), 0);
    BuildLook(traits, features, look.get());
    ResetPresenter(*p, fds[1], rows, screen::ScreenColumns);
    for (auto& row : frame)
      for (Cell& c : row) c = Cell{' ', 0x07};
    p->cursorVisibility = 0;
  }
  ~Rig() {
    close(fds[0]);
    close(fds[1]);
  }

  // The bytes that one present sends.
  bool shown = false;  // the last present showed the frame

  std::string Present(bool blinkOn = true, std::string_view prompt = "") {
    shown = PresentFrame(*p, *look, frame, cursor, blinkOn, prompt);
    return Read();
  }

  // The bytes written since the last read.
  std::string Read() {
    std::string sent;
    char chunk[4096];
    ssize_t n;
    while ((n = read(fds[0], chunk, sizeof chunk)) > 0) sent.append(chunk, static_cast<std::size_t>(n));
    return sent;
  }
};

struct ModeCase {
  const char* name;
  int colours;
  bool direct;
  screen::TextAttribute attr;
  const char* sgr;  // the pen change sent before the one changed cell
};

// Yellow on blue (0x1E), bright white on red with blink (0xCF), grey on
// black (0x07), blue on black (0x01) and black on black (0x00) in each mode.
TEST(TerminalLook, EachColourModeSendsItsOwnPenForAnAttribute) {
  const ModeCase cases[] = {
      {"direct", 256, true, 0x1E, "\x1b[0;38;2;255;255;85;48;2;0;0;170m"},
      {"256 (many colours, no RGB declared)", 16777216, false, 0x07, "\x1b[0;38;5;248;48;5;16m"},
      {"direct", 256, true, 0xCF, "\x1b[0;38;2;255;255;255;48;2;170;0;0m"},
      {"256", 256, false, 0x1E, "\x1b[0;38;5;227;48;5;19m"},
      {"256", 256, false, 0x06, "\x1b[0;38;5;130;48;5;16m"},
      {"16", 16, false, 0x1E, "\x1b[0;93;44m"},
      {"16", 88, false, 0x06, "\x1b[0;33;40m"},
      {"8", 8, false, 0x1E, "\x1b[0;1;33;44m"},
      {"direct (announced over 8 colours)", 8, true, 0x4F, "\x1b[0;38;2;255;255;255;48;2;170;0;0m"},
      {"mono", 0, false, 0x1E, "\x1b[0;1;7m"},
      {"mono", 0, true, 0x09, "\x1b[0;1m"},
      {"mono", 2, false, 0x70, "\x1b[0;7m"},
  };
  for (const ModeCase& c : cases) {
    TerminalTraits traits = XtermTraits();
    traits.colours = c.colours;
    traits.directColour = c.direct;
    Rig rig(traits);
    rig.Present();
    rig.frame[4][9] = Cell{'A', c.attr};
    EXPECT_EQ(rig.Present(), std::string("\x1b[5;10H") + c.sgr + "A")
        << c.name << " mode, attribute 0x" << std::hex << int{c.attr};
  }
}

// The palette sent is VGA's, and the 256-colour choice is the nearest of
// xterm's fixed colours to it. VGA's rule, the table's oracle: each of the
// red, green and blue bits gives 0xAA, the intensity bit adds 0x55 to all
// three, and brown (6) has its green at half strength.
TEST(TerminalLook, PaletteIsVgaAndItsNearestFixedXtermColours) {
  for (int pc = 0; pc < 16; ++pc) {
    const PcColour& c = PcColours[pc];
    const int lift = (pc & 8) != 0 ? 0x55 : 0;
    EXPECT_EQ(c.red, ((pc & 4) != 0 ? 0xAA : 0) + lift) << "PC colour " << pc;
    EXPECT_EQ(c.green, pc == 6 ? 0x55 : ((pc & 2) != 0 ? 0xAA : 0) + lift) << "PC colour " << pc;
    EXPECT_EQ(c.blue, ((pc & 1) != 0 ? 0xAA : 0) + lift) << "PC colour " << pc;
    int nearest = 16;
    for (int index = 17; index < 256; ++index) {
      if (vga::DeltaE76(vga::Xterm256Rgb(index), vga::Rgb(pc)) <
          vga::DeltaE76(vga::Xterm256Rgb(nearest), vga::Rgb(pc)))
        nearest = index;
    }
    EXPECT_EQ(c.xterm256, nearest) << "PC colour " << pc;
    EXPECT_LE(vga::DeltaE76(vga::Xterm256Rgb(c.xterm256), vga::Rgb(pc)), 8.0) << "PC colour " << pc;
  }
}

// Blinking cells show in full, then as blanks in their background colour;
// a phase change sends those cells alone and puts the cursor back.
TEST(TerminalPresent, BlinkingCellsAlternateAndNothingElseIsSent) {
  Rig rig(XtermTraits());
  rig.Present();
  rig.frame[0][0] = Cell{'x', 0x1E};
  rig.frame[2][3] = Cell{'B', 0x9E};  // yellow on blue, blinking
  rig.frame[2][4] = Cell{'C', 0x9E};
  rig.cursor = screen::CursorState{70, 20, screen::CursorNormal};
  const std::string on = rig.Present(true);
  EXPECT_EQ(on,
            "\x1b[1;1H\x1b[0;38;5;227;48;5;19mx"
            "\x1b[3;4HBC"
            "\x1b[20;70H\x1b[?12l\x1b[?25h");
  EXPECT_TRUE(FrameBlinks(rig.frame));

  const std::string off = rig.Present(false);
  EXPECT_EQ(off, "\x1b[3;4H\x1b[38;5;16m  \x1b[20;70H");
  EXPECT_EQ(rig.Present(false), "");
  EXPECT_EQ(rig.Present(true), "\x1b[3;4H\x1b[38;5;227mBC\x1b[20;70H");
  // The terminal's blink attribute (SGR 5) never goes out.
  EXPECT_EQ((on + off).find("[5m"), std::string::npos);
  EXPECT_EQ((on + off).find(";5m"), std::string::npos);

  rig.frame[2][3].attr = 0x1E;
  rig.frame[2][4].attr = 0x1E;
  EXPECT_FALSE(FrameBlinks(rig.frame));
  EXPECT_EQ(rig.Present(false), "");  // the same look as the on phase: nothing to send
}

// Runs of one cell go out as ECH (blanks, where erased cells take the
// pen's background) or as the glyph and REP, where that is shorter and the
// terminal repeats that glyph.
TEST(TerminalPresent, RunsOfOneCellAreErasedOrRepeated) {
  // Box and block characters as UTF-8, as a UTF-8 terminal shows them.
  const std::string locale = std::setlocale(LC_CTYPE, nullptr);
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  const std::string pen1E = "\x1b[0;38;5;227;48;5;19m", pen1F = "\x1b[0;38;5;231;48;5;19m";
  constexpr RepeatRange None = RepeatRange::None, Ascii = RepeatRange::Ascii, Any = RepeatRange::Any;
  const struct {
    const char* what;
    bool bce, ech;
    RepeatRange rep;
    int row, col, count;
    Cell cell;
    std::string sent;  // % stands for the cell's glyph, whatever the locale makes of it
  } cases[] = {
      // A repeat leaves the cursor after the run, ready for what follows;
      // an erase leaves it where it was, so it pays at the row's end.
      {"blanks: repeated", true, true, Any, 3, 5, 20, Cell{' ', 0x1E}, "\x1b[3;5H" + pen1E + " \x1b[19b"},
      {"blanks up to the row's end: erased", true, true, Any, 3, 61, 20, Cell{' ', 0x1E}, "\x1b[3;61H" + pen1E + "\x1b[20X"},
      {"blanks without repeat: erased", true, true, None, 3, 61, 20, Cell{' ', 0x1E}, "\x1b[3;61H" + pen1E + "\x1b[20X"},
      {"blanks without bce: repeated", false, true, Any, 3, 61, 20, Cell{' ', 0x1E}, "\x1b[3;61H" + pen1E + " \x1b[19b"},
      {"a frame line: repeated", true, true, Any, 2, 1, 30, Cell{0xCD, 0x1F}, "\x1b[2;1H" + pen1F + "%\x1b[29b"},
      {"up to the row's end", true, true, Any, 4, 71, 10, Cell{'x', 0x1E}, "\x1b[4;71H" + pen1E + "x\x1b[9b"},
      {"too short to pay", true, true, Any, 3, 5, 3, Cell{' ', 0x1E}, "\x1b[3;5H" + pen1E + "   "},
      {"neither", true, false, None, 3, 5, 6, Cell{'x', 0x1E}, "\x1b[3;5H" + pen1E + "xxxxxx"},
      // tmux repeats ASCII only: a frame line goes out glyph by glyph there.
      {"ASCII only: a letter repeated", true, true, Ascii, 4, 71, 10, Cell{'x', 0x1E}, "\x1b[4;71H" + pen1E + "x\x1b[9b"},
      {"ASCII only: a frame line not", true, true, Ascii, 2, 1, 6, Cell{0xCD, 0x1F}, "\x1b[2;1H" + pen1F + "%%%%%%"},
      {"ASCII only: a block not", true, true, Ascii, 2, 1, 6, Cell{0xDB, 0x1F}, "\x1b[2;1H" + pen1F + "%%%%%%"},
      {"ASCII only: blanks repeated", false, true, Ascii, 3, 5, 20, Cell{' ', 0x1E}, "\x1b[3;5H" + pen1E + " \x1b[19b"},
  };
  for (const auto& c : cases) {
    TerminalTraits traits = XtermTraits();
    traits.eraseInPen = c.bce;
    traits.ech = c.ech ? "\x1b[%p1%dX" : nullptr;
    Features features = DescriptionFeatures(traits);
    features.repeat = c.rep;
    Rig rig(traits, features);
    rig.Present();
    for (int i = 0; i < c.count; ++i) rig.frame[c.row - 1][c.col - 1 + i] = c.cell;
    std::string sent = c.sent;
    const Glyph& g = rig.look->glyphs[c.cell.ch];
    for (std::size_t at; (at = sent.find('%')) != std::string::npos;) sent.replace(at, 1, g.bytes, g.length);
    EXPECT_EQ(rig.Present(), sent) << c.what;
    // The presenter's record of the screen has the run: nothing is sent again.
    EXPECT_EQ(rig.Present(), "") << c.what;
    if (c.cell.ch >= 0x80) {
      EXPECT_GT(g.length, 1) << c.what;
    }
  }
  std::setlocale(LC_CTYPE, locale.c_str());
}

// The columns (1-based, first and last) that each REP and ECH in bytes
// covers on row, following the cursor through addresses and glyphs.
std::vector<std::pair<int, int>> RunsOnRow(std::string_view bytes, int row) {
  std::vector<std::pair<int, int>> runs;
  int atRow = 0;
  int atCol = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == 0x1B && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E)) ++end;
      const std::string params(bytes.substr(i + 2, end - i - 2));
      const char final = end < bytes.size() ? bytes[end] : 0;
      const int n = params.empty() || params[0] == '?' ? 1 : std::atoi(params.c_str());
      if (final == 'H') {
        atRow = n;
        const std::size_t semi = params.find(';');
        atCol = semi == std::string::npos ? 1 : std::atoi(params.c_str() + semi + 1);
      } else if (final == 'b' && atRow == row) {
        runs.emplace_back(atCol, atCol + n - 1);  // repeats the glyph before the cursor
        atCol += n;
      } else if (final == 'X' && atRow == row) {
        runs.emplace_back(atCol, atCol + n - 1);
      } else if (final == 'b') {
        atCol += n;
      }
      i = end + 1;
    } else if (c == 0x1B) {
      i += 3;  // a character set: ESC ( B
    } else {
      if ((c & 0xC0) != 0x80) ++atCol;  // a glyph's first byte
      ++i;
    }
  }
  return runs;
}

// On a terminal of exactly 80 x 25 where writing the last column wraps,
// a REP that reached the bottom-right cell would scroll the screen: no run
// there includes it, whatever the last row holds.
TEST(TerminalPresent, NoRunIncludesTheBottomRightCell) {
  const Cell lastRows[] = {Cell{'x', 0x1E}, Cell{' ', 0x1E}, Cell{' ', 0x70}};
  for (const Cell& cell : lastRows) {
    TerminalTraits traits = XtermTraits();
    traits.wrapGlitch = false;  // writing the bottom-right cell scrolls
    traits.eraseInPen = true;
    traits.ech = "\x1b[%p1%dX";
    Features features = DescriptionFeatures(traits);
    features.repeat = RepeatRange::Any;
    ASSERT_TRUE(features.lastCellScrolls);
    Rig rig(traits, features);
    rig.Present();
    for (int c = 0; c < screen::ScreenColumns; ++c) rig.frame[screen::ScreenRows - 1][c] = cell;
    const std::string sent = rig.Present();
    const auto runs = RunsOnRow(sent, screen::ScreenRows);
    EXPECT_FALSE(runs.empty()) << "the last row went out without a run: " << sent;
    for (const auto& [first, last] : runs)
      EXPECT_LT(last, screen::ScreenColumns)
          << "a run over columns " << first << "-" << last << " of the last row";
  }
}

TEST(TerminalPresent, PhaseCellsKeepTheBackgroundOnly) {
  const struct {
    Cell cell;
    bool on;
    Cell expected;
  } cases[] = {
      {{'a', 0x1E}, false, {'a', 0x1E}}, {{'a', 0x9E}, true, {'a', 0x1E}},
      {{'a', 0x9E}, false, {' ', 0x10}}, {{0xDB, 0xFF}, false, {' ', 0x70}},
      {{'a', 0x80}, false, {' ', 0x00}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PhaseCell(c.cell, c.on), c.expected) << "attribute 0x" << std::hex << int{c.cell.attr};
  }
}

// The bottom-right cell of a terminal that scrolls when it is written: with
// the margin switched off, else by inserting, else left alone.
TEST(TerminalPresent, TheBottomRightCellNeverScrollsTheScreen) {
  const struct {
    const char* name;
    bool margins;
    bool ich1;
    bool insertMode;
    const char* expected;
  } cases[] = {
      {"margins", true, false, false, "\x1b[25;80H\x1b[?7lZ\x1b[?7h"},
      {"ich1", false, true, false, "\x1b[25;79HZ\x1b[25;79H\x1b[@ "},
      {"insert mode", false, false, true, "\x1b[25;79HZ\x1b[25;79H\x1b[4h \x1b[4l"},
      {"neither", false, false, false, ""},
  };
  for (const auto& c : cases) {
    TerminalTraits traits = XtermTraits();
    traits.wrapGlitch = false;
    if (!c.margins) traits.rmam = traits.smam = nullptr;
    traits.ich = nullptr;
    traits.ich1 = c.ich1 ? "\x1b[@" : nullptr;
    if (!c.insertMode) traits.smir = traits.rmir = nullptr;
    traits.colours = 0;
    Rig rig(traits);
    rig.Present();
    rig.p->penKey = PenKey(rig.look->styles[0x07].pen);
    rig.frame[24][79] = Cell{'Z', 0x07};
    EXPECT_EQ(rig.Present(), c.expected) << c.name;
  }
  // With the wrap glitch the last cell is written like any other.
  TerminalTraits traits = XtermTraits();
  traits.colours = 0;
  Rig rig(traits);
  rig.Present();
  rig.p->penKey = PenKey(rig.look->styles[0x07].pen);
  rig.frame[24][79] = Cell{'Z', 0x07};
  EXPECT_EQ(rig.Present(), "\x1b[25;80HZ");
}

// Without a UTF-8 locale frames go out in the line-drawing set, the rest in ASCII.
TEST(TerminalPresent, WithoutUnicodeBoxesUseTheLineDrawingSet) {
  TerminalTraits traits = XtermTraits();
  traits.utf8 = false;
  traits.colours = 0;
  Rig rig(traits);
  rig.Present();
  const std::uint8_t line[] = {0xC9, 0xCD, 'a', 0x82, 0xBB};
  for (int i = 0; i < 5; ++i) rig.frame[0][i] = Cell{line[i], 0x07};
  EXPECT_EQ(rig.Present(), "\x1b[1;1H\x1b[0m\x1b(0lq\x1b(Bae\x1b(0k");
  // Where the terminal has no such set, ASCII stand-ins.
  traits.acsc = nullptr;
  Rig plain(traits);
  plain.Present();
  for (int i = 0; i < 5; ++i) plain.frame[0][i] = Cell{line[i], 0x07};
  EXPECT_EQ(plain.Present(), "\x1b[1;1H\x1b[0m+-ae+");
}

// A terminal whose line-drawing set is G1, switched to with SO (vt100,
// screen, tmux, linux): the take loads the set with enacs, once, or every
// box would show as the letters lqqk; a terminal without line drawing is
// sent nothing for it.
TEST(TerminalPresent, TheTakeLoadsTheLineDrawingSetWhereTheDescriptionSaysHow) {
  TerminalTraits traits = XtermTraits();
  traits.utf8 = false;
  traits.smcup = "\x1b[?1049h";
  traits.rmcup = "\x1b[?1049l";
  traits.smacs = "\x0e";
  traits.rmacs = "\x0f";
  traits.enacs = "\x1b(B\x1b)0";
  Rig rig(traits);
  PresentTake(*rig.p, *rig.look);
  rig.frame[0][0] = Cell{0xC9, 0x07};
  const std::string take = rig.Present();
  EXPECT_TRUE(take.starts_with("\x1b[?1049h\x1b(B\x1b)0")) << take;
  EXPECT_TRUE(take.ends_with("\x0el")) << take;
  traits.smacs = nullptr;
  Rig none(traits);
  PresentTake(*none.p, *none.look);
  EXPECT_EQ(none.Present().find("\x1b)0"), std::string::npos);
}

// A terminal that clears by a full reset (ESC c) is in a pen, character set
// and cursor visibility of its own after it: the next frame sends each of
// them from nothing.
TEST(TerminalPresent, AfterAClearPenCharacterSetAndCursorAreSentAgain) {
  TerminalTraits traits = XtermTraits();
  traits.utf8 = false;
  traits.clear = "\x1b" "c";
  Rig rig(traits);
  rig.frame[0][0] = Cell{'A', 0x1E};
  rig.frame[0][1] = Cell{0xC4, 0x1E};
  rig.Present();
  InvalidatePresenter(*rig.p, 30, screen::ScreenColumns);  // a larger terminal: cleared
  const std::string after = rig.Present();
  // The grey pen and the normal set for the clear; then the cursor hidden
  // again, the pen from a reset and the normal set named again.
  EXPECT_EQ(after, "\x1b[38;5;248;48;5;16m\x1b(B\x1b" "c\x1b[?25l\x1b[0;38;5;227;48;5;19m\x1b(BA\x1b(0q");
}

// The release gives back whatever the last frame left: here the line-drawing
// set, a coloured pen and a hidden cursor, on a terminal whose pen reset
// leaves the character set alone (st's), with keypad mode and the mouse on;
// the cursor goes to the start of the terminal's last row, which is cleared
// in the plain pen, and the alternate screen is left last, so that where a
// terminal ignores it the prompt comes on a clean line below the frame. The
// fatal-signal restore sends the same.
TEST(TerminalPresent, TheReleaseGivesBackWhateverTheLastFrameLeft) {
  TerminalTraits traits = XtermTraits();
  traits.utf8 = false;
  traits.sgr0 = "\x1b[0m";
  traits.smcup = "\x1b[?1049h";
  traits.rmcup = "\x1b[?1049l";
  traits.smkx = "\x1b[?1h\x1b=";
  traits.rmkx = "\x1b[?1l\x1b>";
  traits.kmous = "\x1b[M";
  Rig rig(traits);
  PresentTake(*rig.p, *rig.look);
  const std::string take = rig.Present();
  EXPECT_TRUE(take.starts_with("\x1b[?1049h\x1b[?1h\x1b=\x1b[?1000h\x1b[0m\x1b[H\x1b[2J")) << take;
  rig.frame[3][5] = Cell{0xC9, 0x1E};
  ASSERT_TRUE(rig.Present().ends_with("\x1b(0l"));
  PresentRelease(*rig.p, *rig.look);
  const std::string back = rig.Read();
  for (std::string_view part : {"\x1b(B", "\x1b[0m", "\x1b[?1l\x1b>", "\x1b[?1000l", "\x1b[?25h"})
    EXPECT_NE(back.find(part), std::string::npos) << "no " << part.substr(1) << " in " << back;
  EXPECT_TRUE(back.ends_with("\x1b[0m\x1b[?1l\x1b>\x1b[?1000l\x1b[?12l\x1b[?25h\x1b[25;1H\x1b[K\x1b[?1049l")) << back;
  GiveBack restore;
  BuildGiveBack(*rig.look, rig.p->rows, &restore);
  EXPECT_EQ(restore.view(), back);
  // The last row of a taller terminal, whichever way it addresses the cursor.
  InvalidatePresenter(*rig.p, 40, 100);
  PresentRelease(*rig.p, *rig.look);
  EXPECT_TRUE(rig.Read().ends_with("\x1b[40;1H\x1b[K\x1b[?1049l"));
  traits.cup = "\x1bY%p1%' '%+%c%p2%' '%+%c";  // VT52 style
  Rig vt52(traits);
  PresentRelease(*vt52.p, *vt52.look);
  EXPECT_TRUE(vt52.Read().ends_with("\x1bY8 \x1b[K\x1b[?1049l"));
  traits.cup = XtermTraits().cup;
  // Without an alternate screen, a clean screen rather than the last frame.
  traits.rmcup = nullptr;
  Rig plain(traits);
  PresentRelease(*plain.p, *plain.look);
  EXPECT_TRUE(plain.Read().ends_with("\x1b[H\x1b[2J"));
}

// Terminals whose strings are not SGR, that number colours the PC's way
// (setf) or that address the cursor otherwise.
TEST(TerminalPresent, OtherTerminalsStringsAreUsedAsTheyAre) {
  TerminalTraits traits = XtermTraits();
  traits.colours = 8;
  traits.setaf = traits.setab = nullptr;
  traits.setf = "\x1b[3%p1%dm";
  traits.setb = "\x1b[4%p1%dm";
  traits.sgr0 = "\x1b[m\x0f";
  traits.bold = "\x1b" "B";  // not SGR: every change goes out as its own string
  traits.cup = "\x1bY%p1%' '%+%c%p2%' '%+%c";  // VT52 style
  traits.moveKeepsPen = false;
  Rig rig(traits);
  rig.Present();
  rig.frame[1][2] = Cell{'q', 0x1E};  // yellow (PC 14 = 6 + bright) on blue (PC 1)
  EXPECT_EQ(rig.Present(), "\x1b[m\x0f\x1bY!\"\x1b" "B\x1b[36m\x1b[41mq");
}

// 80 x 24 shows rows 1-24; smaller gets one line in place of the screen:
// the size notice, or the prompt where one is given, each sent once.
TEST(TerminalPresent, ATerminalOneRowShortShowsAllButTheLastRowAndASmallerOneALine) {
  const struct {
    int rows, cols;
    const char* prompt;
    bool shown;
    const char* line;  // what stands in place of the screen
  } cases[] = {
      {24, 80, "", true, nullptr},
      {24, 100, "Save setup?", true, nullptr},
      {23, 100, "", false, "Terminal too small: needs 80 x 24, has 100 x 23"},
      {25, 79, "", false, "Terminal too small: needs 80 x 24, has 79 x 25"},
      {10, 20, "", false, "Terminal too small:"},  // cut to the width
      {23, 80, "Save setup?", false, "Save setup?"},
  };
  for (const auto& c : cases) {
    Rig rig(XtermTraits());
    InvalidatePresenter(*rig.p, c.rows, c.cols);
    rig.frame[23][0] = Cell{'A', 0x07};
    rig.frame[24][0] = Cell{'Z', 0x07};
    const std::string sent = rig.Present(true, c.prompt);
    EXPECT_EQ(rig.shown, c.shown) << c.rows << " x " << c.cols;
    EXPECT_EQ(sent.find('Z'), std::string::npos) << "row 25 is never sent here: " << sent;
    if (c.shown) {
      const std::size_t at = sent.find("\x1b[24;1H");
      ASSERT_NE(at, std::string::npos) << sent;
      EXPECT_NE(sent.find('A', at), std::string::npos) << sent;
    } else {
      EXPECT_NE(sent.find(c.line), std::string::npos) << sent;
      EXPECT_EQ(sent.find(std::string(c.line) + " "), std::string::npos) << "cut to " << c.cols << ": " << sent;
      EXPECT_EQ(sent.find('A'), std::string::npos) << "no frame cell: " << sent;
      // Nothing changed: nothing is sent again, in either phase.
      rig.frame[0][0] = Cell{'B', 0x9E};
      EXPECT_EQ(rig.Present(true, c.prompt), "");
      EXPECT_EQ(rig.Present(false, c.prompt), "");
    }
  }
}

// A new prompt replaces the notice at once.
TEST(TerminalPresent, APromptReplacesTheNotice) {
  Rig rig(XtermTraits());
  InvalidatePresenter(*rig.p, 10, 40);
  rig.Present();
  const std::string sent = rig.Present(true, "Save setup?");
  EXPECT_FALSE(rig.shown);
  EXPECT_NE(sent.find("Save setup?"), std::string::npos) << sent;
  EXPECT_EQ(sent.find("too small"), std::string::npos) << sent;
}

}  // namespace
}  // namespace vrex::terminal
