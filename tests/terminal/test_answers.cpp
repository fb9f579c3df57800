// The questions to the terminal and the reading of their answers: what
// each real terminal's answer shows, and answers that show nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>
#include <string_view>

#include "terminal/answers.h"
#include "terminal/features.h"
#include "terminal/palette.h"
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

// An entry as the reader keeps it: its colour in 8 bits a channel and its
// text; "" for an entry that did not answer.
struct Entry {
  int n;
  std::uint32_t rgb;
  std::string_view text;
};

std::uint32_t RgbOf(const PaletteEntry& e) {
  return static_cast<std::uint32_t>(e.red) << 16 | static_cast<std::uint32_t>(e.green) << 8 | e.blue;
}

// The palette's answers in every form the terminals send them: each ending,
// channels of 1 to 4 digits, several entries in one answer, and what is no
// answer to the question asked.
TEST(TerminalAnswers, ThePalettesAnswersInEveryFormTheyCome) {
  const struct {
    const char* what;
    std::vector<std::string_view> answers;
    std::vector<Entry> entries;  // every other entry unanswered
  } cases[] = {
      {"ST (xterm, VTE)", {"\x1b]4;1;rgb:cdcd/0000/0000\x1b\\"}, {{1, 0xCD0000, "rgb:cdcd/0000/0000"}}},
      {"BEL (st)", {"\x1b]4;3;rgb:cdcd/cdcd/0000\a"}, {{3, 0xCDCD00, "rgb:cdcd/cdcd/0000"}}},
      {"a lone ESC (rxvt-unicode)", {"\x1b]4;6;rgb:0000/cdcd/cdcd\x1b"}, {{6, 0x00CDCD, "rgb:0000/cdcd/cdcd"}}},
      {"2 digits", {"\x1b]4;15;rgb:ff/fe/01\a"}, {{15, 0xFFFE01, "rgb:ff/fe/01"}}},
      {"1 digit", {"\x1b]4;8;rgb:8/f/0\a"}, {{8, 0x88FF00, "rgb:8/f/0"}}},
      {"3 digits", {"\x1b]4;9;rgb:fff/800/000\a"}, {{9, 0xFF8000, "rgb:fff/800/000"}}},
      {"channels of differing lengths", {"\x1b]4;2;rgb:f/80/1234\a"}, {{2, 0xFF8012, "rgb:f/80/1234"}}},
      {"upper-case digits", {"\x1b]4;4;rgb:AAAA/5555/0000\a"}, {{4, 0xAA5500, "rgb:AAAA/5555/0000"}}},
      {"two entries in one answer", {"\x1b]4;0;rgb:00/00/00;7;rgb:c0/c0/c0\a"},
       {{0, 0x000000, "rgb:00/00/00"}, {7, 0xC0C0C0, "rgb:c0/c0/c0"}}},
      {"entries in turn, one twice: the last counts",
       {"\x1b]4;5;rgb:11/22/33\a", "\x1b]4;10;rgb:44/55/66\a", "\x1b]4;5;rgb:77/88/99\a"},
       {{5, 0x778899, "rgb:77/88/99"}, {10, 0x445566, "rgb:44/55/66"}}},
      {"5 digits", {"\x1b]4;1;rgb:fffff/0/0\a"}, {}},
      {"not hex", {"\x1b]4;1;rgb:gg/00/00\a"}, {}},
      {"two channels", {"\x1b]4;1;rgb:ff/00\a"}, {}},
      {"four channels", {"\x1b]4;1;rgb:ff/00/00/00\a"}, {}},
      {"an empty channel", {"\x1b]4;1;rgb://00\a"}, {}},
      {"another colour space", {"\x1b]4;1;rgbi:1/0/0\a"}, {}},
      {"the question echoed", {"\x1b]4;1;?\a"}, {}},
      {"entry 16, not asked", {"\x1b]4;16;rgb:ff/00/00\a"}, {}},
      {"entry 01", {"\x1b]4;01;rgb:ff/00/00\a"}, {}},
      {"no index", {"\x1b]4;rgb:ff/00/00\a"}, {}},
      {"the foreground's OSC 10", {"\x1b]10;rgb:ffff/ffff/ffff\a"}, {}},
      {"OSC 104", {"\x1b]104;1\a"}, {}},
  };
  for (const auto& c : cases) {
    AnswerFacts f{};
    for (std::string_view a : c.answers) EXPECT_FALSE(ReadAnswer(f, a)) << c.what;
    std::uint16_t answered = 0;
    for (const Entry& e : c.entries) {
      answered |= static_cast<std::uint16_t>(1u << e.n);
      EXPECT_EQ(RgbOf(f.palette.entries[e.n]), e.rgb) << c.what << ": entry " << e.n;
      EXPECT_EQ(f.palette.entries[e.n].Text(), e.text) << c.what << ": entry " << e.n;
    }
    EXPECT_EQ(f.palette.answered, answered) << c.what;
    EXPECT_FALSE(f.palette.Complete()) << c.what;
  }
}

// The palette's question, each entry's own, and the set: ANSI entry n is the
// VGA colour of the PC colour that ANSI numbers n.
TEST(TerminalAnswers, ThePaletteIsAskedEntryByEntryAndSetInTheAnsiOrder) {
  const std::string_view q = PaletteQuestions();
  for (int n = 0; n < PaletteEntries; ++n)
    EXPECT_NE(q.find("\x1b]4;" + std::to_string(n) + ";?\x1b\\"), std::string_view::npos) << n;
  EXPECT_TRUE(q.ends_with("\x1b[c"));
  PaletteBytes set;
  BuildVgaPaletteSet(&set);
  const std::string_view expected =
      "\x1b]4;0;rgb:00/00/00\x1b\\\x1b]4;1;rgb:aa/00/00\x1b\\\x1b]4;2;rgb:00/aa/00\x1b\\"
      "\x1b]4;3;rgb:aa/55/00\x1b\\\x1b]4;4;rgb:00/00/aa\x1b\\\x1b]4;5;rgb:aa/00/aa\x1b\\"
      "\x1b]4;6;rgb:00/aa/aa\x1b\\\x1b]4;7;rgb:aa/aa/aa\x1b\\\x1b]4;8;rgb:55/55/55\x1b\\"
      "\x1b]4;9;rgb:ff/55/55\x1b\\\x1b]4;10;rgb:55/ff/55\x1b\\\x1b]4;11;rgb:ff/ff/55\x1b\\"
      "\x1b]4;12;rgb:55/55/ff\x1b\\\x1b]4;13;rgb:ff/55/ff\x1b\\\x1b]4;14;rgb:55/ff/ff\x1b\\"
      "\x1b]4;15;rgb:ff/ff/ff\x1b\\";
  EXPECT_EQ(set.view(), expected);
}

// The answers of a whole palette in a terminal's own form.
PaletteAnswers PaletteOf(const std::uint32_t (&rgb)[16], const char* format) {
  AnswerFacts f{};
  for (int n = 0; n < PaletteEntries; ++n) {
    char answer[64];
    const unsigned r = rgb[n] >> 16, g = rgb[n] >> 8 & 0xFF, b = rgb[n] & 0xFF;
    // 4 digits a channel repeat the byte, as 16-bit terminals answer it.
    if (std::string_view(format).find("%02x%02x") != std::string_view::npos) {
      std::snprintf(answer, sizeof answer, format, n, r, r, g, g, b, b);
    } else {
      std::snprintf(answer, sizeof answer, format, n, r, g, b);
    }
    ReadAnswer(f, answer);
  }
  return f.palette;
}

constexpr std::uint32_t kVga[16] = {0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA, 0x00AAAA, 0xAAAAAA,
                                    0x555555, 0xFF5555, 0x55FF55, 0xFFFF55, 0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF};

// Put back is each entry as the terminal answered it, in its own form: never
// OSC 104, which brings back the terminal's defaults. The set counts as
// taken only where every entry came back as its VGA colour.
TEST(TerminalAnswers, TheUsersPaletteGoesBackInItsOwnFormAndTheSetCountsOnlyWhereItCameBack) {
  std::uint32_t theme[16];
  for (int n = 0; n < 16; ++n) theme[n] = 0x102030u + static_cast<std::uint32_t>(n) * 0x010101u;
  const PaletteAnswers answered = PaletteOf(theme, "\x1b]4;%d;rgb:%02x%02x/%02x%02x/%02x%02x\x1b");
  ASSERT_TRUE(answered.Complete());
  PaletteBytes back;
  BuildPaletteRestore(answered, &back);
  std::string expected;
  for (int n = 0; n < 16; ++n) {
    char entry[64];
    const unsigned r = theme[n] >> 16, g = theme[n] >> 8 & 0xFF, b = theme[n] & 0xFF;
    std::snprintf(entry, sizeof entry, "\x1b]4;%d;rgb:%02x%02x/%02x%02x/%02x%02x\x1b\\", n, r, r, g, g, b, b);
    expected += entry;
  }
  EXPECT_EQ(back.view(), expected);
  EXPECT_EQ(back.view().find("\x1b]104"), std::string_view::npos);
  EXPECT_FALSE(PaletteIsVga(answered));

  // 4 digits and 2 alike; one entry short of the VGA colours, or one missing.
  EXPECT_TRUE(PaletteIsVga(PaletteOf(kVga, "\x1b]4;%d;rgb:%02x/%02x/%02x\a")));
  EXPECT_TRUE(PaletteIsVga(PaletteOf(kVga, "\x1b]4;%d;rgb:%02x%02x/%02x%02x/%02x%02x\x1b")));
  std::uint32_t swapped[16];
  std::copy(std::begin(kVga), std::end(kVga), swapped);
  std::swap(swapped[3], swapped[6]);
  EXPECT_FALSE(PaletteIsVga(PaletteOf(swapped, "\x1b]4;%d;rgb:%02x/%02x/%02x\a")));
  PaletteAnswers missing = PaletteOf(kVga, "\x1b]4;%d;rgb:%02x/%02x/%02x\a");
  missing.answered &= static_cast<std::uint16_t>(~(1u << 9));
  EXPECT_FALSE(PaletteIsVga(missing));
  BuildPaletteRestore(missing, &back);
  EXPECT_EQ(back.length, 0u) << "a palette not all answered is not set, so never put back";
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

  // The palette set to the VGA colours: each PC colour its ANSI entry, the
  // bright ones as 90-97 where the description names only 0-7, without bold.
  BuildLook(declared, InMode(declared, ColourMode::VgaPalette), &look);
  ASSERT_EQ(look.mode, ColourMode::VgaPalette);
  ASSERT_TRUE(look.pen.sgr);
  const char* const fg[16] = {"30", "34", "32", "36", "31", "35", "33", "37",
                              "90", "94", "92", "96", "91", "95", "93", "97"};
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(look.pen.fg[pc].view(), fg[pc]) << pc;
  for (int pc = 0; pc < 8; ++pc) EXPECT_EQ(look.pen.bg[pc].view(), std::string("4") + fg[pc][1]) << pc;
  EXPECT_FALSE(look.styles[0x0E].pen.bold);
  EXPECT_EQ(look.styles[0x6E].pen.fg, 14);
  EXPECT_EQ(look.styles[0x6E].pen.bg, 6);

  // A description that has 256 colours keeps its own strings.
  TerminalTraits wide = declared;
  wide.colours = 256;
  wide.setaf = "\x1b[38;5;%p1%d;1m";
  BuildLook(wide, InMode(wide, ColourMode::Palette256), &look);
  EXPECT_EQ(look.pen.fg[6].view(), "38;5;130;1");
}

}  // namespace
}  // namespace vrex::terminal
