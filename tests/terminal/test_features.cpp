// The features table: what the program uses of each terminal, from its
// description, the environment and its answers.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "terminal/answers.h"
#include "terminal/features.h"
#include "tests/terminal/xterm_traits.h"

namespace vrex::terminal {
namespace {

// The facts after reading each answer.
AnswerFacts Answered(std::initializer_list<std::string_view> answers) {
  AnswerFacts f{};
  for (std::string_view a : answers) ReadAnswer(f, a);
  return f;
}

const AnswerFacts kNoAnswer{};
const AnswerFacts kXterm = Answered({"\x1bP>|XTerm(379)\x1b\\"});
const AnswerFacts kTmux = Answered({"\x1bP>|tmux 3.3a\x1b\\"});
const AnswerFacts kKonsole = Answered({"\x1bP>|Konsole 22.12.3\x1b\\"});
const AnswerFacts kNotKonsole = Answered({"\x1bP>|Konsolette\x1b\\"});
const AnswerFacts kRgb = Answered({"\x1bP1+r524742=382F382F38\x1b\\"});
const AnswerFacts k256 = Answered({"\x1bP1+r636F6C6F7273=323536\x1b\\"});
const AnswerFacts kXterm256 = Answered({"\x1bP>|XTerm(379)\x1b\\", "\x1bP1+r636F6C6F7273=323536\x1b\\"});

// A description of that many colours (and RGB), as xterm's.
TerminalTraits Described(int colours, bool rgb = false) {
  TerminalTraits t = XtermTraits();
  t.colours = colours;
  t.directColour = rgb;
  return t;
}

TerminalEnvironment Env(std::string_view term, bool tmux = false, bool sty = false, bool colorterm = false,
                        bool same = true, bool keepPalette = false) {
  return TerminalEnvironment{term, colorterm, tmux, sty, same, keepPalette};
}

TEST(TerminalFeatures, OnlyTerminalsThatReadTheQuestionsAreAsked) {
  const struct {
    int colours;
    bool rgb;
    TerminalEnvironment env;
    Asking asking;
  } cases[] = {
      {8, false, Env("xterm"), Asking::Everything},
      {256, false, Env("xterm-256color"), Asking::Everything},
      {256, false, Env("rxvt-unicode-256color"), Asking::Everything},
      {256, false, Env("st-256color"), Asking::Everything},
      {8, false, Env("putty"), Asking::Everything},
      {256, true, Env("xterm-direct"), Asking::None},
      {256, false, Env("xterm", false, false, true), Asking::None},  // COLORTERM: direct already
      {0, false, Env("vt100"), Asking::None},
      {2, false, Env("xterm-mono"), Asking::None},
      {8, false, Env("linux"), Asking::None},
      {8, false, Env("ansi"), Asking::None},
      {8, false, Env("stterm"), Asking::None},  // not st's family by name alone
      {8, false, Env("xtermish"), Asking::None},
      {8, false, Env("eterm-color"), Asking::None},
      {256, false, Env("dvtm-256color"), Asking::None},
      {256, false, Env("xterm-256color", false, false, false, false), Asking::None},  // answers would not come back
      // Multiplexers: their name only; inside GNU screen nothing.
      {8, false, Env("screen"), Asking::NameOnly},
      {256, false, Env("screen.xterm-256color"), Asking::NameOnly},
      {256, false, Env("tmux-256color"), Asking::NameOnly},
      {8, false, Env("screen", false, true), Asking::None},
      {8, false, Env("xterm", false, true), Asking::None},
      // tmux is asked its name, which says what it repeats, whatever it declares.
      {8, false, Env("screen", true), Asking::NameOnly},
      {256, true, Env("tmux-direct", true), Asking::NameOnly},
      // TMUX with another TERM: that terminal is asked as its TERM says.
      {256, false, Env("xterm-256color", true), Asking::Everything},
      {8, false, Env("eterm-color", true), Asking::None},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecideFeatures(Described(c.colours, c.rgb), c.env, kNoAnswer).asking, c.asking)
        << c.env.term << " tmux " << c.env.tmuxSet << " sty " << c.env.gnuScreenSet;
  }
}

// The mode is the best the description, the environment and the answers
// show, never less than declared; TMUX counts only with tmux's or screen's TERM.
TEST(TerminalFeatures, TheColourModeIsTheBestShownNeverLessThanDeclared) {
  const struct {
    const char* what;
    int colours;
    bool rgb;
    TerminalEnvironment env;
    const AnswerFacts& answers;
    ColourMode declared, mode;
  } cases[] = {
      {"RGB", 256, true, Env("xterm-direct"), kNoAnswer, ColourMode::Direct, ColourMode::Direct},
      {"COLORTERM", 8, false, Env("xterm", false, false, true), kNoAnswer, ColourMode::Direct, ColourMode::Direct},
      {"many colours, no RGB", 16777216, false, Env("x"), kNoAnswer, ColourMode::Palette256, ColourMode::Palette256},
      {"88", 88, false, Env("x"), kNoAnswer, ColourMode::Sixteen, ColourMode::Sixteen},
      {"16", 16, false, Env("x"), kNoAnswer, ColourMode::Sixteen, ColourMode::Sixteen},
      {"8", 8, false, Env("x"), kNoAnswer, ColourMode::Eight, ColourMode::Eight},
      {"2, RGB", 2, true, Env("x"), kNoAnswer, ColourMode::Monochrome, ColourMode::Monochrome},
      {"none", -1, false, Env("x"), kRgb, ColourMode::Monochrome, ColourMode::Monochrome},
      {"XTGETTCAP RGB", 8, false, Env("xterm"), kRgb, ColourMode::Eight, ColourMode::Direct},
      {"XTGETTCAP colors", 8, false, Env("xterm"), kXterm256, ColourMode::Eight, ColourMode::Palette256},
      {"XTGETTCAP colors over 16", 16, false, Env("xterm"), k256, ColourMode::Sixteen, ColourMode::Palette256},
      {"XTGETTCAP colors at 256", 256, false, Env("xterm"), k256, ColourMode::Palette256, ColourMode::Palette256},
      {"xterm's name alone", 8, false, Env("xterm"), kXterm, ColourMode::Eight, ColourMode::Eight},
      {"Konsole's name", 256, false, Env("xterm-256color"), kKonsole, ColourMode::Palette256, ColourMode::Direct},
      {"not Konsole", 256, false, Env("xterm-256color"), kNotKonsole, ColourMode::Palette256, ColourMode::Palette256},
      {"tmux's name", 8, false, Env("xterm"), kTmux, ColourMode::Eight, ColourMode::Direct},
      {"TMUX, TERM=screen", 8, false, Env("screen", true), kNoAnswer, ColourMode::Eight, ColourMode::Direct},
      {"TMUX, TERM=tmux-256color", 256, false, Env("tmux-256color", true), kNoAnswer, ColourMode::Palette256,
       ColourMode::Direct},
      // A terminal inside tmux with a TERM of its own: what that TERM allows.
      {"TMUX, Emacs' term", 8, false, Env("eterm-color", true), kNoAnswer, ColourMode::Eight, ColourMode::Eight},
      {"TMUX, dvtm", 256, false, Env("dvtm-256color", true), kNoAnswer, ColourMode::Palette256,
       ColourMode::Palette256},
      {"TMUX, xterm-256color, no answer yet", 256, false, Env("xterm-256color", true), kNoAnswer,
       ColourMode::Palette256, ColourMode::Palette256},
      {"TMUX, xterm-256color, tmux answered", 256, false, Env("xterm-256color", true), kTmux, ColourMode::Palette256,
       ColourMode::Direct},
  };
  for (const auto& c : cases) {
    const Features f = DecideFeatures(Described(c.colours, c.rgb), c.env, c.answers);
    EXPECT_EQ(f.declared, c.declared) << c.what;
    EXPECT_EQ(f.colourMode, c.mode) << c.what;
  }
}

// REP goes only to a terminal that named itself as one that repeats, for
// what it repeats: never on the description's or the environment's word
// (rxvt-unicode, mosh and libvterm take xterm's TERM and answer no name).
TEST(TerminalFeatures, RepeatOnlyWhereTheTerminalNamedItselfAndForWhatItRepeats) {
  const struct {
    const char* what;
    TerminalEnvironment env;
    const AnswerFacts& answers;
    RepeatRange repeat;
  } cases[] = {
      {"xterm-256color, no name", Env("xterm-256color"), kNoAnswer, RepeatRange::None},
      {"xterm, DA1 only (rxvt-unicode, mosh)", Env("xterm"), Answered({"\x1b[?1;2c"}), RepeatRange::None},
      {"XTerm", Env("xterm-256color"), kXterm, RepeatRange::Any},
      {"tmux", Env("xterm-256color", true), kTmux, RepeatRange::Ascii},
      {"tmux, TERM=screen", Env("screen", true), kTmux, RepeatRange::Ascii},
      {"TMUX alone", Env("screen", true), kNoAnswer, RepeatRange::None},
      {"Konsole", Env("xterm-256color"), kKonsole, RepeatRange::None},
      {"XTGETTCAP only", Env("xterm"), kRgb, RepeatRange::None},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DecideFeatures(Described(256), c.env, c.answers).repeat, c.repeat) << c.what;
}

// The second round only for a terminal that named itself and may still
// show more: a terminal that answers no XTVERSION is not sent a DCS string.
TEST(TerminalFeatures, OnlyATerminalThatNamedItselfIsAskedTheSecondRound) {
  const struct {
    const char* what;
    TerminalEnvironment env;
    const AnswerFacts& answers;
    bool second;
  } cases[] = {
      {"XTerm", Env("xterm"), kXterm, true},
      {"PuTTY, st, rxvt-unicode: DA1 only", Env("xterm"), Answered({"\x1b[?6c"}), false},
      {"Konsole: known already", Env("xterm-256color"), kKonsole, false},
      {"tmux: known already", Env("xterm-256color", true), kTmux, false},
      {"GNU screen's type", Env("screen"), kXterm, false},
      {"not asked", Env("linux"), kXterm, false},
  };
  for (const auto& c : cases) {
    const Features f = DecideFeatures(Described(8), c.env, c.answers);
    EXPECT_EQ(AskSecondRound(f, c.answers), c.second) << c.what;
  }
}

// The palette is asked for and set only where the terminal is asked
// everything and the colour mode is not direct, and not where the user said
// no; it is drawn with only once its set came back as the VGA colours.
TEST(TerminalFeatures, ThePaletteIsSetOnlyWhereAskedEverythingAndNotDirectAndDrawnOnlyOnceItCameBack) {
  AnswerFacts vga{};
  vga.vgaPalette = true;
  AnswerFacts xtermVga = kXterm;
  xtermVga.vgaPalette = true;
  AnswerFacts rgbVga = kRgb;
  rgbVga.vgaPalette = true;
  const struct {
    const char* what;
    int colours;
    TerminalEnvironment env;
    const AnswerFacts& answers;
    bool palette;
    ColourMode mode;
  } cases[] = {
      {"TERM=xterm, nothing back yet", 8, Env("xterm"), kNoAnswer, true, ColourMode::Eight},
      {"TERM=xterm, the set came back", 8, Env("xterm"), vga, true, ColourMode::VgaPalette},
      {"st-256color, the set came back", 256, Env("st-256color"), vga, true, ColourMode::VgaPalette},
      {"xterm's name and the set", 8, Env("xterm"), xtermVga, true, ColourMode::VgaPalette},
      {"direct colour answered", 8, Env("xterm"), rgbVga, false, ColourMode::Direct},
      {"direct colour declared", 8, Env("xterm", false, false, true), vga, false, ColourMode::Direct},
      {"Konsole's name: direct", 256, Env("xterm-256color"), kKonsole, false, ColourMode::Direct},
      {"said no", 8, Env("xterm", false, false, false, true, true), vga, false, ColourMode::Eight},
      {"tmux", 8, Env("screen", true), vga, false, ColourMode::Direct},
      {"TERM=screen over ssh: name only", 8, Env("screen"), vga, false, ColourMode::Eight},
      {"GNU screen", 8, Env("xterm", false, true), vga, false, ColourMode::Eight},
      {"the Linux console", 8, Env("linux"), vga, false, ColourMode::Eight},
      {"answers would not come back", 8, Env("xterm", false, false, false, false), vga, false, ColourMode::Eight},
  };
  for (const auto& c : cases) {
    const Features f = DecideFeatures(Described(c.colours), c.env, c.answers);
    EXPECT_EQ(f.palette, c.palette) << c.what;
    EXPECT_EQ(f.colourMode, c.mode) << c.what;
  }
}

// Mouse reporting where the description has the mouse's report, in the
// description's form; not inside GNU screen, which then holds a lone Esc back.
TEST(TerminalFeatures, MouseReportingInTheDescriptionsFormButNotInsideGnuScreen) {
  const struct {
    const char* what;
    bool kmous, xm;
    TerminalEnvironment env;
    MouseForm mouse;
  } cases[] = {
      {"xterm", true, true, Env("xterm-256color"), MouseForm::Description},
      {"no XM", true, false, Env("rxvt-unicode"), MouseForm::Normal},
      {"no mouse", false, false, Env("vt220"), MouseForm::None},
      {"STY", true, true, Env("xterm", false, true), MouseForm::None},
      {"screen's TERM (over ssh)", true, false, Env("screen"), MouseForm::None},
      {"tmux's screen TERM", true, false, Env("screen", true), MouseForm::Normal},
  };
  for (const auto& c : cases) {
    TerminalTraits t = Described(256);
    t.kmous = c.kmous ? "\x1b[M" : nullptr;
    t.xm = c.xm ? "\x1b[?1006;1000%?%p1%{1}%=%th%el%;" : nullptr;
    EXPECT_EQ(DecideFeatures(t, c.env, kNoAnswer).mouse, c.mouse) << c.what;
  }
}

TEST(TerminalFeatures, ErasedRunsAlternateScreenAndTheBottomRightCellFollowTheDescription) {
  TerminalTraits t = Described(256);
  t.eraseInPen = true;
  t.ech = "\x1b[%p1%dX";
  t.smcup = "\x1b[?1049h";
  t.rmcup = "\x1b[?1049l";
  Features f = DescriptionFeatures(t);
  EXPECT_TRUE(f.eraseRuns);
  EXPECT_TRUE(f.altScreen);
  EXPECT_FALSE(f.lastCellScrolls);  // xenl: the cursor waits at the last column
  t.eraseInPen = false;  // erased cells in the default background: not the cells'
  t.rmcup = nullptr;
  t.wrapGlitch = false;
  f = DescriptionFeatures(t);
  EXPECT_FALSE(f.eraseRuns);
  EXPECT_FALSE(f.altScreen);
  EXPECT_TRUE(f.lastCellScrolls);
  t.autoMargin = false;
  EXPECT_FALSE(DescriptionFeatures(t).lastCellScrolls);
}

}  // namespace
}  // namespace vrex::terminal
