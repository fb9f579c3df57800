// Asking the terminal: the program in a pseudo-terminal whose answers the
// test scripts (libvterm's own are off), as xterm, tmux, a terminal that
// answers DA1 only (PuTTY, st) and one that answers nothing would give
// them, at once with a key, split over two reads and two seconds late. The
// first frame never waits for them, the look follows what they show, a DCS
// question goes only to a terminal that named itself, and no answer acts
// as a key.

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>

#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/vterm_harness.h"

namespace {

constexpr std::string_view kDa1 = "\x1b[?1;2c";
constexpr std::string_view kXtermProbe = "\x1bP1$r0;48:2::1:2:3m\x1b\\";  // as xterm 379 reads it back
constexpr std::string_view kXtermVersion = "\x1bP>|XTerm(379)\x1b\\";
constexpr std::string_view kOtherVersion = "\x1bP>|foot(1.13.1)\x1b\\";
constexpr std::string_view kRgbUnknown = "\x1bP0+r524742\x1b\\";
constexpr std::string_view kTmuxVersion = "\x1bP>|tmux 3.3a\x1b\\";
constexpr std::string_view kRgbKnown = "\x1bP1+r524742=382F382F38\x1b\\";
constexpr std::string_view kColours256 = "\x1bP1+r636F6C6F7273=323536\x1b\\";
constexpr std::string_view kXtversionQuestion = "\x1b[>0q";
constexpr std::string_view kDa1Question = "\x1b[c";
constexpr std::string_view kXtgettcapQuestion = "\x1bP+q";

// How the preview's cells (rows 1-10, every one in a target colour) are sent.
enum class Form { Ansi8, Indexed256, Direct, Mixed };

const char* FormName(Form f) {
  switch (f) {
    case Form::Ansi8: return "8 ANSI colours";
    case Form::Indexed256: return "colours 16-255";
    case Form::Direct: return "direct colour";
    case Form::Mixed: return "mixed";
  }
  return "?";
}

Form PreviewForm(const e2e::Session& s) {
  int ansi = 0, indexed = 0, direct = 0, cells = 0;
  for (int row = 1; row <= 10; ++row) {
    for (int col = 1; col <= 80; ++col) {
      const e2e::TermCell c = e2e::CellAt(s, row, col);
      ++cells;
      if (c.fg == e2e::RgbColour && c.bg == e2e::RgbColour) ++direct;
      else if (c.fg >= 16 && c.bg >= 16) ++indexed;
      else if (c.fg >= 0 && c.fg < 8 && c.bg >= 0 && c.bg < 8) ++ansi;
    }
  }
  if (direct == cells) return Form::Direct;
  if (indexed == cells) return Form::Indexed256;
  if (ansi == cells) return Form::Ansi8;
  return Form::Mixed;
}

int Count(std::string_view text, std::string_view part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The bytes right before each REP (ESC [ n b) in the output: the last
// byte of the glyph it repeats.
std::string RepeatedBytes(std::string_view out) {
  std::string before;
  for (std::size_t at = out.find("\x1b["); at != std::string_view::npos; at = out.find("\x1b[", at + 2)) {
    const std::size_t end = out.find_first_not_of("0123456789", at + 2);
    if (end == std::string_view::npos || end == at + 2 || out[end] != 'b' || at == 0) continue;
    before += out[at - 1];
  }
  return before;
}

// Which glyphs may be repeated with REP: the terminal named itself as one
// that repeats them, or none.
enum class Repeats { None, AsciiOnly, Any };

// What the output's REPs show against what may be repeated; empty where they agree.
std::string RepeatProblems(std::string_view out, Repeats repeats) {
  const std::string before = RepeatedBytes(out);
  if (repeats == Repeats::None) return before.empty() ? "" : std::to_string(before.size()) + " REPs sent";
  if (before.empty()) return "no REP sent";
  if (repeats == Repeats::AsciiOnly) {
    for (char c : before)
      if (static_cast<unsigned char>(c) >= 0x7F || static_cast<unsigned char>(c) < 0x20) return "REP after a byte that is not ASCII";
  }
  return "";
}

// The PICK group's bar, open over the root bar after Down.
bool PickBarOpen(const e2e::Session& s) { return e2e::RowText(s, 22).find("COMMON") != std::string::npos; }

// What the test sends, in turn: bytes in one write (once the program has
// asked the second round, where it waits for that), then a pause.
struct Step {
  std::string bytes;
  int pauseMs;
  bool afterSecondRound;
};

struct AskCase {
  const char* name;
  std::vector<Step> steps;  // Down (the only key) among the answers
  bool secondRound;         // the program asks XTGETTCAP and the probe
  bool paletteRound;        // ... and then the palette (nothing showed direct colour)
  Form form;                // how the preview is sent afterwards
  Repeats repeats;          // what REP may and must be sent for afterwards
};

std::string Cat(std::initializer_list<std::string_view> parts) {
  std::string s;
  for (std::string_view p : parts) s += p;
  return s;
}

const AskCase AskCases[] = {
    {"XtermInOneReadWithAKey",
     {{Cat({kXtermVersion, kDa1, e2e::KeyDown}), 0, false}, {Cat({kXtermProbe, kDa1}), 0, true}},
     true, false, Form::Direct, Repeats::Any},
    {"RgbSplitOverTwoReads",
     {{Cat({kOtherVersion, kDa1}), 0, false},
      {std::string(kRgbKnown.substr(0, 9)), 300, true},
      {Cat({kRgbKnown.substr(9), kDa1, e2e::KeyDown}), 0, false}},
     true, false, Form::Direct, Repeats::None},
    {"TmuxTwoSecondsLate", {{std::string(e2e::KeyDown), 2000, false}, {Cat({kTmuxVersion, kDa1}), 0, false}}, false,
     false, Form::Direct, Repeats::AsciiOnly},
    // The palette is asked for and never answered: the look follows the
    // rounds before it all the same.
    {"Colours256", {{Cat({kOtherVersion, kDa1}), 0, false}, {Cat({kColours256, kDa1, e2e::KeyDown}), 0, true}}, true,
     true, Form::Indexed256, Repeats::None},
    {"NamedButNothingMore", {{Cat({kOtherVersion, kDa1}), 0, false}, {Cat({kRgbUnknown, kDa1, e2e::KeyDown}), 0, true}},
     true, true, Form::Ansi8, Repeats::None},
    {"Da1Only", {{Cat({kDa1, e2e::KeyDown}), 0, false}}, false, true, Form::Ansi8, Repeats::None},
    {"NoAnswer", {{std::string(e2e::KeyDown), 0, false}}, false, false, Form::Ansi8, Repeats::None},
};

// The program on target in dir with the environment's variables (TERM
// first) on a terminal that answers only what the test sends.
e2e::LaunchOptions ScriptedTerminal(const std::string& target, const std::string& dir,
                                    const std::vector<std::string>& env) {
  e2e::LaunchOptions options;
  options.argv = {e2e::ProgramPath, target};
  options.workDir = dir;
  options.env = e2e::StandardEnvironment();
  options.env[0] = env[0];
  options.env.insert(options.env.end(), env.begin() + 1, env.end());
  options.terminalAnswers = false;
  return options;
}

class AskTest : public e2e::TargetDirTest, public testing::WithParamInterface<AskCase> {};

TEST_P(AskTest, TheLookFollowsTheAnswersAndNoAnswerIsAKey) {
  const AskCase& c = GetParam();
  // 8 colours, as xterm as Debian starts it declares.
  const e2e::LaunchOptions options = ScriptedTerminal(target_, dir_, {"TERM=xterm"});
  e2e::Session s;
  std::string reason;
  ASSERT_TRUE(e2e::Start(s, options, &reason)) << reason;
  // The first frame comes with nothing answered.
  ASSERT_TRUE(e2e::WaitFor(s, e2e::FirstScreenShown)) << e2e::ScreenDump(s);
  e2e::Settle(s);
  EXPECT_EQ(PreviewForm(s), Form::Ansi8) << FormName(PreviewForm(s));
  EXPECT_EQ(Count(s.output, kXtversionQuestion), 1);
  EXPECT_EQ(RepeatProblems(s.output, Repeats::None), "") << "before any answer";

  EXPECT_EQ(Count(s.output, kXtgettcapQuestion), 0) << "a DCS question before the terminal named itself";
  for (const Step& step : c.steps) {
    if (step.afterSecondRound) {
      ASSERT_TRUE(e2e::WaitFor(s, [](const e2e::Session& t) { return Count(t.output, kXtgettcapQuestion) > 0; }))
          << "no second round";
    }
    ASSERT_TRUE(e2e::Send(s, step.bytes));
    if (step.pauseMs > 0) e2e::Pump(s, step.pauseMs * e2e::TimeScale());
  }
  e2e::Settle(s);
  EXPECT_EQ(Count(s.output, kXtgettcapQuestion), c.secondRound ? 3 : 0);
  EXPECT_EQ(Count(s.output, kDa1Question), (c.secondRound ? 2 : 1) + (c.paletteRound ? 1 : 0));
  EXPECT_EQ(Count(s.output, "\x1b]4;0;?"), c.paletteRound ? 1 : 0);
  ASSERT_TRUE(e2e::WaitFor(s, PickBarOpen, 3000)) << "Down did not act once:\n" << e2e::ScreenDump(s);
  EXPECT_FALSE(e2e::QuestionShown(s)) << e2e::ScreenDump(s);
  EXPECT_EQ(PreviewForm(s), c.form) << FormName(PreviewForm(s));
  EXPECT_EQ(RepeatProblems(s.output, c.repeats), "");

  // One Esc closes the bar, one more asks the question: no Esc came from an answer.
  e2e::Press(s, e2e::KeyEsc);
  ASSERT_TRUE(e2e::WaitFor(s, [](const e2e::Session& t) { return !PickBarOpen(t); }, 3000)) << e2e::ScreenDump(s);
  EXPECT_FALSE(e2e::QuestionShown(s)) << e2e::ScreenDump(s);
  e2e::Press(s, e2e::KeyEsc);
  ASSERT_TRUE(e2e::WaitFor(s, e2e::QuestionShown)) << e2e::ScreenDump(s);
  AnswerQuestion(s, "n", 0);
}

INSTANTIATE_TEST_SUITE_P(Asking, AskTest, testing::ValuesIn(AskCases),
                         [](const testing::TestParamInfo<AskCase>& p) { return std::string(p.param.name); });

// Who is asked what: only terminals that read the questions to their end,
// nothing where the description or the environment already says enough.
struct WhoCase {
  const char* name;
  std::vector<std::string> env;  // added to the standard environment, TERM first
  bool version;                  // XTVERSION and DA1 asked
  Form form;                     // the first frame, where the harness reads the first screen
  bool shown;                    // ... which it does not on the Linux console's and a VT100's glyphs
};

const WhoCase WhoCases[] = {
    {"Xterm", {"TERM=xterm"}, true, Form::Ansi8, true},
    {"Xterm256", {"TERM=xterm-256color"}, true, Form::Indexed256, true},
    {"Truecolor", {"TERM=xterm-256color", "COLORTERM=truecolor"}, false, Form::Direct, true},
    {"LinuxConsole", {"TERM=linux"}, false, Form::Mixed, false},
    {"Vt100", {"TERM=vt100"}, false, Form::Mixed, false},
    {"ScreenOverSsh", {"TERM=screen"}, true, Form::Ansi8, true},
    {"InsideGnuScreen", {"TERM=screen", "STY=1.pts-0.host"}, false, Form::Ansi8, true},
    // tmux is asked its name, which says what it repeats.
    {"InsideTmux", {"TERM=screen", "TMUX=/tmp/tmux-0/default,1,0"}, true, Form::Direct, true},
    // TMUX counts only with tmux's or screen's TERM: a terminal run inside
    // a tmux pane (Emacs' term, dvtm) is shown the colours its TERM allows.
    {"EmacsTermInsideTmux", {"TERM=eterm-color", "TMUX=/tmp/tmux-0/default,1,0"}, false, Form::Ansi8, true},
    {"DvtmInsideTmux", {"TERM=dvtm-256color", "TMUX=/tmp/tmux-0/default,1,0"}, false, Form::Indexed256, true},
    {"XtermTermInsideTmux", {"TERM=xterm-256color", "TMUX=/tmp/tmux-0/default,1,0"}, true, Form::Indexed256, true},
};

class WhoIsAskedTest : public e2e::TargetDirTest, public testing::WithParamInterface<WhoCase> {};

TEST_P(WhoIsAskedTest, OnlyTerminalsThatReadTheQuestions) {
  const WhoCase& c = GetParam();
  const e2e::LaunchOptions options = ScriptedTerminal(target_, dir_, c.env);
  e2e::Session s;
  std::string reason;
  ASSERT_TRUE(e2e::Start(s, options, &reason)) << reason;
  if (c.shown) {
    // On the screen itself where the description has no alternate one (eterm, dvtm).
    ASSERT_TRUE(e2e::WaitFor(s, [](const e2e::Session& t) {
      return e2e::RowText(t, 3).find("8000:           CALL sub1") != std::string::npos &&
             e2e::RowText(t, 24).find("HELP") != std::string::npos;
    })) << e2e::ScreenDump(s);
  }
  e2e::Settle(s, 300);
  // No DCS string goes out before the terminal has named itself.
  EXPECT_EQ(s.output.find("\x1bP"), std::string::npos);
  EXPECT_EQ(Count(s.output, kXtversionQuestion), c.version ? 1 : 0);
  EXPECT_EQ(Count(s.output, kDa1Question), c.version ? 1 : 0);
  if (c.shown) {
    EXPECT_EQ(PreviewForm(s), c.form) << FormName(PreviewForm(s));
    e2e::Press(s, e2e::KeyEsc);
    ASSERT_TRUE(e2e::WaitFor(s, e2e::QuestionShown)) << e2e::ScreenDump(s);
    AnswerQuestion(s, "n", 0);
  } else {
    ASSERT_TRUE(e2e::SendSignal(s, SIGTERM));
    ASSERT_TRUE(e2e::WaitForExit(s));
    EXPECT_EQ(e2e::ExitCode(s), 128 + SIGTERM);
    // The Linux console's palette (ESC ] R would reset it) is the user's too.
    EXPECT_EQ(e2e::GivenBackProblems(s), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Asking, WhoIsAskedTest, testing::ValuesIn(WhoCases),
                         [](const testing::TestParamInfo<WhoCase>& p) { return std::string(p.param.name); });

}  // namespace

// The probe changes the pen and resets it: a session whose terminal was
// asked the second round (and showed nothing more) looks, cell for cell,
// as one whose terminal answered DA1 only.
class SecondRoundTest : public e2e::TargetDirTest {
 protected:
  // The screen after the answers, then Right, Down and Right.
  std::vector<e2e::TermCell> ScreenAfter(const std::vector<Step>& steps) {
    const e2e::LaunchOptions options = ScriptedTerminal(target_, dir_, {"TERM=xterm"});
    e2e::Session s;
    std::string reason;
    std::vector<e2e::TermCell> cells;
    EXPECT_TRUE(e2e::Start(s, options, &reason)) << reason;
    EXPECT_TRUE(e2e::WaitFor(s, e2e::FirstScreenShown)) << e2e::ScreenDump(s);
    for (const Step& step : steps) {
      if (step.afterSecondRound) {
        EXPECT_TRUE(e2e::WaitFor(s, [](const e2e::Session& t) { return Count(t.output, kXtgettcapQuestion) > 0; }));
      }
      EXPECT_TRUE(e2e::Send(s, step.bytes));
    }
    e2e::Settle(s);
    e2e::PressAll(s, {e2e::KeyRight, e2e::KeyDown, e2e::KeyRight});
    for (int row = 1; row <= 25; ++row)
      for (int col = 1; col <= 80; ++col) cells.push_back(e2e::CellAt(s, row, col));
    e2e::Press(s, e2e::KeyEsc);
    e2e::Press(s, e2e::KeyEsc);
    EXPECT_TRUE(e2e::WaitFor(s, e2e::QuestionShown)) << e2e::ScreenDump(s);
    AnswerQuestion(s, "n", 0);
    return cells;
  }
};

TEST_F(SecondRoundTest, LeavesNoPenBehind) {
  const std::vector<e2e::TermCell> asked =
      ScreenAfter({{Cat({kOtherVersion, kDa1}), 0, false}, {Cat({kRgbUnknown, kDa1}), 0, true}});
  const std::vector<e2e::TermCell> plain = ScreenAfter({{std::string(kDa1), 0, false}});
  ASSERT_EQ(asked.size(), plain.size());
  int differ = 0;
  for (std::size_t i = 0; i < asked.size(); ++i) {
    const e2e::TermCell& a = asked[i];
    const e2e::TermCell& b = plain[i];
    if (a.ch != b.ch || a.fg != b.fg || a.bg != b.bg || a.bold != b.bold) ++differ;
  }
  EXPECT_EQ(differ, 0) << "cells differ after the second round";
}
