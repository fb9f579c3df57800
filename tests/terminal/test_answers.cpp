// The questions to the terminal and the reading of their answers: what
// each real terminal's answer shows, and answers that show nothing.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "terminal/answers.h"
#include "terminal/features.h"
#include "terminal/tty.h"
#include "tests/terminal/xterm_traits.h"

namespace vrex::terminal {
namespace {

// What an answer shows, read into no facts.
struct Shown {
  bool directColour, colours256, named;
};

struct AnswerCase {
  const char* what;
  std::string_view answer;
  Shown facts;
  bool endsRound;         // DA1's answer
  std::string_view name = {};  // XTVERSION's
};

TEST(TerminalAnswers, EachAnswerShowsWhatItSays) {
  const AnswerCase cases[] = {
      // XTGETTCAP: known (1) with its value, unknown (0).
      {"RGB known", "\x1bP1+r524742=382F382F38\x1b\\", {true, false, false}, false},
      {"Tc known", "\x1bP1+r5463\x1b\\", {true, false, false}, false},
      {"RGB unknown", "\x1bP0+r524742\x1b\\", {}, false},
      {"colors 256", "\x1bP1+r636F6C6F7273=323536\x1b\\", {false, true, false}, false},
      {"colors 88", "\x1bP1+r636F6C6F7273=3838\x1b\\", {}, false},
      {"colors 16777216", "\x1bP1+r636F6C6F7273=3136373737323136\x1b\\", {false, true, false}, false},
      {"colors not a number", "\x1bP1+r636F6C6F7273=3235G6\x1b\\", {}, false},
      {"two entries", "\x1bP1+r6B637575=1B4F41;524742\x1b\\", {true, false, false}, false},
      {"lower-case hex", "\x1bP1+r726762\x1b\\", {}, false},  // rgb, not RGB
      {"ended by BEL", "\x1bP1+r5463\a", {true, false, false}, false},
      // DECRQSS SGR: the probe's colour kept, in each form, or not.
      {"probe, semicolons", "\x1bP1$r0;48;2;1;2;3m\x1b\\", {true, false, false}, false},
      {"probe, colons", "\x1bP1$r0;48:2:1:2:3m\x1b\\", {true, false, false}, false},
      {"probe, colour space", "\x1bP1$r48:2::1:2:3m\x1b\\", {true, false, false}, false},
      {"probe, indexed", "\x1bP1$r0;48;5;16m\x1b\\", {}, false},
      {"probe, other colour", "\x1bP1$r0;48;2;1;2;4m\x1b\\", {}, false},
      {"probe, cut short", "\x1bP1$r0;48;2;1;2m\x1b\\", {}, false},
      {"probe, foreground", "\x1bP1$r38;2;1;2;3m\x1b\\", {}, false},
      {"probe, invalid (VTE)", "\x1bP0$r\x1b\\", {}, false},
      // XTVERSION: a name, kept as it came (what it shows: the features).
      {"tmux", "\x1bP>|tmux 3.3a\x1b\\", {false, false, true}, false, "tmux 3.3a"},
      {"xterm", "\x1bP>|XTerm(379)\x1b\\", {false, false, true}, false, "XTerm(379)"},
      {"Konsole", "\x1bP>|Konsole 22.12.3\x1b\\", {false, false, true}, false, "Konsole 22.12.3"},
      {"a long name, cut", "\x1bP>|A terminal with a name longer than forty characters\x1b\\", {false, false, true},
       false, "A terminal with a name longer than forty"},
      // DA1 ends a round; DA2 (>) and others do not.
      {"DA1", "\x1b[?64;1;2;6;9;15;18;21;22c", {}, true},
      {"DA1 of a VT100", "\x1b[?1;2c", {}, true},
      {"DA2", "\x1b[>41;379;0c", {}, false},
      {"OSC", "\x1b]11;rgb:0000/0000/0000\x1b\\", {}, false},
      {"a string cut off", "\x1bP1+r52", {}, false},
      {"empty", "", {}, false},
  };
  for (const AnswerCase& c : cases) {
    AnswerFacts f{};
    EXPECT_EQ(ReadAnswer(f, c.answer), c.endsRound) << c.what;
    EXPECT_EQ(f.directColour, c.facts.directColour) << c.what;
    EXPECT_EQ(f.colours256, c.facts.colours256) << c.what;
    EXPECT_EQ(f.named, c.facts.named) << c.what;
    EXPECT_EQ(f.Name(), c.name) << c.what;
  }
}

// The first round holds no DCS string (PuTTY prints their bodies; GNU
// screen hands them to the terminal outside it); each round ends with DA1.
TEST(TerminalAnswers, EachRoundEndsWithDa1AndTheFirstHoldsNoDcsString) {
  EXPECT_EQ(FirstQuestions(Asking::Everything).find("\x1bP"), std::string_view::npos);
  EXPECT_EQ(FirstQuestions(Asking::NameOnly), FirstQuestions(Asking::Everything));
  EXPECT_TRUE(FirstQuestions(Asking::None).empty());
  EXPECT_TRUE(FirstQuestions(Asking::Everything).ends_with("\x1b[c"));
  EXPECT_TRUE(SecondQuestions().ends_with("\x1b[c"));
}

// TERM=xterm as its description has it: 8 colours, setaf of 3N only.
TerminalTraits EightColourXterm() {
  TerminalTraits t = XtermTraits();
  t.colours = 8;
  t.setaf = "\x1b[3%p1%dm";
  t.setab = "\x1b[4%p1%dm";
  return t;
}

// The look built for a colour mode the answers showed.
Features InMode(const TerminalTraits& traits, ColourMode mode) {
  Features f = DescriptionFeatures(traits);
  f.colourMode = mode;
  return f;
}

TEST(TerminalAnswers, AnUpgradedLookSendsTheBetterModesOwnStrings) {
  const TerminalTraits declared = EightColourXterm();
  Look look{};
  BuildLook(declared, InMode(declared, ColourMode::Eight), &look);
  EXPECT_EQ(look.mode, ColourMode::Eight);
  EXPECT_EQ(look.pen.fg[6].view(), "33");

  BuildLook(declared, InMode(declared, ColourMode::Palette256), &look);
  ASSERT_EQ(look.mode, ColourMode::Palette256);
  ASSERT_TRUE(look.pen.sgr);
  for (int pc = 0; pc < 16; ++pc) {
    EXPECT_EQ(look.pen.fg[pc].view(), "38;5;" + std::to_string(PcColours[pc].xterm256)) << pc;
    EXPECT_EQ(look.pen.bg[pc].view(), "48;5;" + std::to_string(PcColours[pc].xterm256)) << pc;
  }
  EXPECT_FALSE(look.styles[0x0E].pen.bold);  // bright without bold

  BuildLook(declared, InMode(declared, ColourMode::Direct), &look);
  ASSERT_EQ(look.mode, ColourMode::Direct);
  EXPECT_EQ(look.pen.bg[6].view(), "48;2;170;85;0");

  // A description that has 256 colours keeps its own strings.
  TerminalTraits wide = declared;
  wide.colours = 256;
  wide.setaf = "\x1b[38;5;%p1%d;1m";
  BuildLook(wide, InMode(wide, ColourMode::Palette256), &look);
  EXPECT_EQ(look.pen.fg[6].view(), "38;5;130;1");
}

}  // namespace
}  // namespace vrex::terminal
