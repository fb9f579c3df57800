// The terminal's look: colour mode, pen strings, the style of every
// attribute and the glyph of every character.

#include "terminal/look.h"

#include <cstdio>
#include <cwchar>
#include <string_view>

#include "terminal/capabilities.h"
#include "terminal/cp437.h"
#include "terminal/features.h"

namespace vrex::terminal {

// VGA's text palette. The 256-colour column is the nearest of xterm's
// colours 16-255 by CIE ΔE: themes restyle colours 0-15 but leave that range
// alone. ANSI numbers colours black, red, green, yellow, blue, magenta, cyan,
// white, the PC black, blue, green, cyan, red, magenta, brown, grey.
constexpr PcColour PcColours[16] = {
    {0x00, 0x00, 0x00, 16, 0},  {0x00, 0x00, 0xAA, 19, 4},  {0x00, 0xAA, 0x00, 34, 2},
    {0x00, 0xAA, 0xAA, 37, 6},  {0xAA, 0x00, 0x00, 124, 1}, {0xAA, 0x00, 0xAA, 127, 5},
    {0xAA, 0x55, 0x00, 130, 3}, {0xAA, 0xAA, 0xAA, 248, 7}, {0x55, 0x55, 0x55, 240, 8},
    {0x55, 0x55, 0xFF, 63, 12}, {0x55, 0xFF, 0x55, 83, 10}, {0x55, 0xFF, 0xFF, 87, 14},
    {0xFF, 0x55, 0x55, 203, 9}, {0xFF, 0x55, 0xFF, 207, 13}, {0xFF, 0xFF, 0x55, 227, 11},
    {0xFF, 0xFF, 0xFF, 231, 15},
};

namespace {

constexpr double Luminance(int pc) {
  const PcColour& c = PcColours[pc];
  return 0.2126 * LinearLight(c.red) + 0.7152 * LinearLight(c.green) + 0.0722 * LinearLight(c.blue);
}

}  // namespace

constexpr double PcLuminances[16] = {
    Luminance(0),  Luminance(1),  Luminance(2),  Luminance(3),  Luminance(4),  Luminance(5),  Luminance(6),  Luminance(7),
    Luminance(8),  Luminance(9),  Luminance(10), Luminance(11), Luminance(12), Luminance(13), Luminance(14), Luminance(15),
};

MonochromeStyle MonochromeStyleOf(screen::TextAttribute attr) {
  // The screen service's rule, so that an attribute mapped by it (a pop-up's,
  // a picker swatch's) and the same one written as it is (the mock-up's)
  // look alike.
  const screen::TextAttribute m = screen::MonochromeAttribute(attr);
  MonochromeStyle s{};
  s.reverse = (m & 0x70) != 0;
  s.bold = (m & 0x08) != 0;
  s.blank = (m & 0x7F) == 0;
  return s;
}

namespace {

// The string that sets a PC colour as foreground (or background) in the
// terminal's own numbering: setaf (setab), else setf (setb), which number
// the colours the PC's way. Direct colour is sent as RGB.
Capability ColourString(const TerminalTraits& t, ColourMode mode, bool background, int pc) {
  const PcColour& c = PcColours[pc];
  if (mode == ColourMode::Direct) {
    char text[32];
    std::snprintf(text, sizeof text, "\x1b[%d;2;%d;%d;%dm", background ? 48 : 38, c.red, c.green, c.blue);
    return MakeCapability(text);
  }
  if (mode == ColourMode::VgaPalette) {
    // The entry the palette set to this VGA colour. A description of 16
    // colours or more has its own strings for the bright ones; TERM=xterm's
    // names only 0-7, and a terminal that answered for entries 8-15 takes
    // SGR 90-97. Backgrounds are PC colours 0-7: ANSI 0-7 too.
    const char* own = background ? t.setab : t.setaf;
    if (t.colours >= 16 && IsTerminalString(own) && t.expand != nullptr) return t.expand(own, c.ansi, 0);
    char text[16];
    std::snprintf(text, sizeof text, "\x1b[%dm", background ? 40 + c.ansi % 8 : c.ansi < 8 ? 30 + c.ansi : 82 + c.ansi);
    return MakeCapability(text);
  }
  const char* ansi = background ? t.setab : t.setaf;
  if (IsTerminalString(ansi) && t.expand != nullptr) return t.expand(ansi, mode == ColourMode::Palette256 ? c.xterm256 : c.ansi, 0);
  const char* own = background ? t.setb : t.setf;
  if (IsTerminalString(own) && t.expand != nullptr) return t.expand(own, pc, 0);
  return Capability{};
}

// The strings that change the pen, the description's reset and attributes
// already in look.pen: the colours added, then one SGR sequence per change
// where every string the terminal has for it is SGR, else the strings one
// after another.
void SetUpPenStrings(const TerminalTraits& t, Look& look) {
  PenStrings& pen = look.pen;
  const int colours = look.mode == ColourMode::Monochrome ? 0 : look.mode == ColourMode::Eight ? 8 : 16;
  for (int n = 0; n < colours; ++n) {
    pen.fg[n] = ColourString(t, look.mode, false, n);
    pen.bg[n] = ColourString(t, look.mode, true, n);
  }
  Capability* const changes[] = {&pen.bold, &pen.reverse, &pen.underline};
  bool sgr = IsSgrReset(pen.reset.view());
  Capability params;
  for (Capability* c : changes) sgr = sgr && (!c->present() || SgrParameters(c->view(), &params));
  for (int n = 0; n < colours; ++n) {
    sgr = sgr && (!pen.fg[n].present() || SgrParameters(pen.fg[n].view(), &params));
    sgr = sgr && (!pen.bg[n].present() || SgrParameters(pen.bg[n].view(), &params));
  }
  if (sgr) {
    // Every string is SGR: keep only the parameters.
    pen.sgr = true;
    pen.reset = MakeCapability("0");
    auto keepParameters = [&params](Capability* c) {
      if (c->present() && SgrParameters(c->view(), &params)) *c = params;
    };
    for (Capability* c : changes) keepParameters(c);
    for (int n = 0; n < colours; ++n) {
      keepParameters(&pen.fg[n]);
      keepParameters(&pen.bg[n]);
    }
  }
  // Where the line-drawing set is itself switched by SGR, a reset may end it.
  const std::string_view smacs = look.smacs.view();
  if (sgr) {
    look.resetKeepsCharset = !(smacs.starts_with("\x1b[") && smacs.ends_with("m"));
    look.charsetAfterReset = Charset::Unknown;
  } else {
    look.resetKeepsCharset = false;
    look.charsetAfterReset =
        look.rmacs.present() && look.sgr0.view().find(look.rmacs.view()) != std::string_view::npos
            ? Charset::Normal
            : Charset::Unknown;
  }
}

Style StyleFor(ColourMode mode, int attr) {
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x07;
  Style s{PlainPen, 0, false};
  switch (mode) {
    case ColourMode::Direct:
    case ColourMode::VgaPalette:
    case ColourMode::Palette256:
    case ColourMode::Sixteen:
      s.pen.fg = static_cast<std::int8_t>(fg);
      s.pen.bg = static_cast<std::int8_t>(bg);
      break;
    case ColourMode::Eight:
      s.pen.fg = static_cast<std::int8_t>(fg & 0x07);
      s.pen.bg = static_cast<std::int8_t>(bg);
      s.pen.bold = (fg & 0x08) != 0;
      break;
    case ColourMode::Monochrome: {
      MonochromeStyle m = MonochromeStyleOf(static_cast<screen::TextAttribute>(attr));
      s.blank = m.blank;
      s.pen.reverse = m.reverse;
      s.pen.bold = m.bold;
      break;
    }
  }
  s.penKey = PenKey(s.pen);
  return s;
}

// The glyph of every character: its UTF-8 form where the locale is UTF-8,
// else a letter of the line-drawing set where the terminal has one for it,
// else an ASCII stand-in.
void SetUpGlyphs(const TerminalTraits& t, RepeatRange repeat, Look& look) {
  char lineLetters[128] = {};  // VT100 letter -> the terminal's character (acsc)
  if (IsTerminalString(t.acsc)) {
    for (const char* p = t.acsc; p[0] != '\0' && p[1] != '\0'; p += 2)
      lineLetters[static_cast<unsigned char>(p[0]) & 0x7F] = p[1];
  }
  look.lineDrawing = false;
  for (int ch = 0; ch < 256; ++ch) {
    Glyph& g = look.glyphs[ch];
    g = Glyph{};
    GlyphFallback fallback = Cp437Fallback(static_cast<std::uint8_t>(ch));
    if (t.utf8) {
      wchar_t u = static_cast<wchar_t>(Cp437ToUnicode(static_cast<std::uint8_t>(ch)));
      // A glyph the locale cannot show in one column would shift the line.
      if (wcwidth(u) != 1) u = static_cast<unsigned char>(fallback.ascii);
      g.length = static_cast<std::uint8_t>(EncodeUtf8(static_cast<char32_t>(u), g.bytes));
      g.repeatable = repeat == RepeatRange::Any || (repeat == RepeatRange::Ascii && u >= 0x20 && u < 0x7F);
      continue;
    }
    char letter = fallback.acsLetter != 0 ? lineLetters[static_cast<unsigned char>(fallback.acsLetter)] : 0;
    g.length = 1;
    if (letter != 0) {
      g.bytes[0] = letter;
      g.lineDrawing = look.smacs.present();
      look.lineDrawing = look.lineDrawing || g.lineDrawing;
    } else {
      g.bytes[0] = fallback.ascii;
    }
    const unsigned char b = static_cast<unsigned char>(g.bytes[0]);
    g.repeatable = repeat == RepeatRange::Any || (repeat == RepeatRange::Ascii && !g.lineDrawing && b >= 0x20 && b < 0x7F);
  }
}

}  // namespace

void BuildLook(const TerminalTraits& traits, const Features& f, Look* look) {
  TerminalTraits t = traits;
  // 256 colours the answers showed, where the description has fewer: the
  // ISO 8613-6 strings (TERM=xterm's setaf cannot name colour 130).
  if (f.colourMode == ColourMode::Palette256 && t.colours < 256) {
    t.setaf = "\x1b[38;5;%p1%dm";
    t.setab = "\x1b[48;5;%p1%dm";
  }
  Look& l = *look;
  l.mode = f.colourMode;
  l.expand = t.expand;
  l.cupRaw = t.cup;
  l.cupAnsi = MakeCapability(t.cup).view() == "\x1b[%i%p1%d;%p2%dH";
  l.pen = PenStrings{};
  for (const CapabilityRow& row : TerminalCapabilities) {
    if (row.sent != nullptr) l.*row.sent = MakeCapability(t.*row.string);
    if (row.pen != nullptr) l.pen.*row.pen = MakeCapability(t.*row.string);
  }
  // A terminal whose smacs is SO (vt100, screen, tmux, linux, PuTTY) shows
  // the line-drawing set only once enacs has made it G1.
  if (!l.smacs.present()) l.enacs = Capability{};
  if (!f.altScreen) l.smcup = l.rmcup = Capability{};
  l.mouseOn = Capability{};
  l.mouseOff = Capability{};
  if (f.mouse == MouseForm::Description && t.expand != nullptr) {
    l.mouseOn = t.expand(t.xm, 1, 0);
    l.mouseOff = t.expand(t.xm, 0, 0);
  } else if (f.mouse != MouseForm::None) {
    l.mouseOn = MakeCapability("\x1b[?1000h");
    l.mouseOff = MakeCapability("\x1b[?1000l");
  }
  if (!l.insertOne.present() && IsTerminalString(t.ich) && t.expand != nullptr) l.insertOne = t.expand(t.ich, 1, 0);
  l.eraseRuns = f.eraseRuns;
  l.repeatRuns = f.repeat != RepeatRange::None;
  l.moveKeepsPen = t.moveKeepsPen;
  l.lastCellScrolls = f.lastCellScrolls;
  SetUpPenStrings(t, l);
  for (int attr = 0; attr < 256; ++attr) l.styles[attr] = StyleFor(l.mode, attr);
  SetUpGlyphs(t, f.repeat, l);
}

void BuildLook(const TerminalTraits& traits, Look* look) { BuildLook(traits, DescriptionFeatures(traits), look); }

}  // namespace vrex::terminal
