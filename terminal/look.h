// How the terminal shows the PC screen: the colour mode chosen from what the
// terminal declares, the strings that change its pen, cursor and character
// set, the style of every attribute and the glyph of every character. Built
// once when the terminal is first taken, from a description of the terminal
// that the ncurses side reads; no ncurses here, so every mode can be built
// and checked without a terminal.
#pragma once

#include <cstdint>

#include "terminal/output.h"
#include "screen/text_screen.h"

namespace vrex::terminal {

// How colours are sent: not at all, 8 ANSI colours with bold for the bright
// foregrounds, 16 ANSI colours, the fixed xterm 256-colour cube nearest to
// the VGA palette, the terminal's 16 ANSI colours with its palette set to
// the VGA colours for the session, or the VGA palette itself as RGB. Each is
// better than the one before it.
enum class ColourMode : std::uint8_t { Monochrome, Eight, Sixteen, Palette256, VgaPalette, Direct };

// Fills in a terminal string's parameters; empty for none.
using Expander = Capability (*)(const char* text, int p1, int p2);

// What the terminal's description declares: its strings and flags, raw as
// terminfo has them (nullptr where it has none), each read through its row
// of the capability table (capabilities.h).
struct TerminalTraits {
  Expander expand;    // the terminfo expander (tiparm on the ncurses side)
  int colours;        // max_colors; 0 or less: no colours
  bool directColour;  // terminfo RGB or Tc
  bool utf8;          // the locale's character set is UTF-8
  bool moveKeepsPen;  // msgr
  bool autoMargin;    // am
  bool wrapGlitch;    // xenl: the cursor waits at the last column instead of wrapping
  bool eraseInPen;    // bce: erased cells take the pen's background
  const char *sgr0, *bold, *reverse, *underline;
  const char *setaf, *setab, *setf, *setb;
  const char *cup, *clear, *civis, *cnorm;
  const char *smacs, *rmacs, *acsc;
  const char* enacs;              // makes smacs work: loads the line-drawing set where it is G1
  const char *rmam, *smam, *ich1, *ich, *smir, *rmir;
  const char* ech;                // erase characters
  const char* el;                 // erase to the line's end
  const char *smcup, *rmcup;      // the alternate screen
  const char *smkx, *rmkx;        // keypad mode: keys in the form the description names
  const char *kmous, *xm;         // the mouse's report; xterm's string that switches reporting
};

// A PC colour (0-15): its standard VGA value, the nearest of xterm's fixed
// colours 16-255 (by CIE ΔE), and its ANSI colour number.
struct PcColour {
  std::uint8_t red, green, blue;
  std::uint8_t xterm256;
  std::uint8_t ansi;
};
extern const PcColour PcColours[16];

// The linear light (0 to 1) of an sRGB channel value 0-255, by the WCAG 2
// formula. x to the power 2.4 is x squared times the fifth root of x
// squared, by Newton's method: constant, so that a table of it is made
// while compiling, and no maths library is loaded for it.
constexpr double LinearLight(int value) {
  const double v = value / 255.0;
  if (v <= 0.03928) return v / 12.92;
  const double x = (v + 0.055) / 1.055;
  const double square = x * x;
  double root = 1.0;
  for (int i = 0; i < 40; ++i) {
    const double fourth = root * root * root * root;
    root -= (fourth * root - square) / (5 * fourth);
  }
  return square * root;
}
// The relative luminance (WCAG 2) of each PC colour's VGA value, 0 to 1.
extern const double PcLuminances[16];

enum class Charset : std::uint8_t { Normal, LineDrawing, Unknown };

// How the terminal draws one attribute byte. The blink bit plays no part:
// blinking is done by drawing the cell blank in its off phase.
struct Style {
  Pen pen;
  std::uint32_t penKey;  // the pen as one number, for a quick comparison
  bool blank;            // draw a space whatever the character
};

// The bytes that draw one code page 437 character.
struct Glyph {
  std::uint8_t length;
  bool lineDrawing;  // a letter of the terminal's line-drawing character set
  bool repeatable;   // a run of it may go out as the glyph and REP
  char bytes[4];
};

// Everything the presenter needs to know about the terminal.
struct Look {
  ColourMode mode;
  PenStrings pen;
  Expander expand;
  bool cupAnsi;        // cup is ESC [ row ; col H: formatted by the presenter
  const char* cupRaw;  // else expanded for each move
  // Runs of one cell go out as ESC [ n X (blanks, where erased cells take
  // the pen's background) and as the glyph then ESC [ n b (repeat it), for
  // the glyphs repeatable marks.
  bool eraseRuns, repeatRuns;
  Capability clear, civis, cnorm, smacs, rmacs, sgr0, rmam, smam;
  Capability enacs;  // sent when the terminal is taken, where line drawing is used
  Capability smcup, rmcup, smkx, rmkx;  // alternate screen and keypad mode; empty where not used
  Capability el;                        // erases from the cursor to the line's end
  Capability mouseOn, mouseOff;         // empty without mouse reporting
  Capability insertOne, smir, rmir;  // insert one blank (ich1 or ich); insert mode
  bool moveKeepsPen;      // the cursor moves safely with attributes on
  bool lastCellScrolls;   // writing the bottom-right cell scrolls the screen
  bool resetKeepsCharset;
  Charset charsetAfterReset;  // ... otherwise the character set after a pen reset
  bool lineDrawing;           // some glyph uses the line-drawing character set
  Style styles[256];
  Glyph glyphs[256];
};

// The pen as one number; kNoPen stands for a pen not known.
constexpr std::uint32_t PenKey(const Pen& p) {
  return static_cast<std::uint32_t>(p.fg + 1) | static_cast<std::uint32_t>(p.bg + 1) << 8 |
         static_cast<std::uint32_t>(p.bold) << 16 | static_cast<std::uint32_t>(p.reverse) << 18 |
         static_cast<std::uint32_t>(p.underline) << 19;
}
inline constexpr std::uint32_t kNoPen = 0xFFFFFFFF;

struct Features;

// Fills look for the terminal that traits describe, as features decided.
void BuildLook(const TerminalTraits& traits, const Features& features, Look* look);
// The same with what the description alone decides (an output for a
// terminal that is not taken).
void BuildLook(const TerminalTraits& traits, Look* look);

// How an attribute is drawn on a terminal without colours.
struct MonochromeStyle {
  bool reverse, bold, blank;
  friend bool operator==(const MonochromeStyle&, const MonochromeStyle&) = default;
};
// MonochromeAttribute's black and white in the terminal's terms: reverse
// video, bold, or a blank cell.
MonochromeStyle MonochromeStyleOf(screen::TextAttribute attr);

}  // namespace vrex::terminal
