// The terminal's palette: the program in a pseudo-terminal whose scripted
// terminal keeps a palette of 16 entries (a user's theme, not the
// terminal's defaults) and answers for it like st (BEL), like rxvt-unicode
// (a lone ESC, OSC 104 ignored), like PuTTY (answers, ignores the set) and
// not at all. Where the set is taken, every cell shows, through the
// palette, the colour direct colour shows; on every way out the palette is
// the user's again, entry by entry.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/common/vga.h"
#include "tests/e2e/vterm_harness.h"

namespace {

// A user's theme, set at run time: neither VGA's colours nor the defaults.
constexpr std::uint32_t kTheme[16] = {0x073642, 0xDC322F, 0x859900, 0xB58900, 0x268BD2, 0xD33682, 0x2AA198, 0xEEE8D5,
                                      0x002B36, 0xCB4B16, 0x586E75, 0x657B83, 0x839496, 0x6C71C4, 0x93A1A1, 0xFDF6E3};
// What the terminal brings back for OSC 104.
constexpr std::uint32_t kDefaults[16] = {0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD, 0x00CDCD, 0xE5E5E5,
                                         0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00, 0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

// ANSI entry n as the VGA shows it.
std::uint32_t VgaEntry(int n) {
  for (int pc = 0; pc < 16; ++pc)
    if (vrex::terminal::PcColours[pc].ansi == n) return vga::Rgb(pc);
  return 0;
}

enum class Kind { St, Rxvt, Putty, Silent };

e2e::PaletteTerminal TerminalLike(Kind kind) {
  e2e::PaletteTerminal t;
  t.on = true;
  std::copy(std::begin(kTheme), std::end(kTheme), std::begin(t.entries));
  std::copy(std::begin(kDefaults), std::end(kDefaults), std::begin(t.defaults));
  switch (kind) {
    case Kind::St: t.ending = "\a"; break;
    case Kind::Rxvt:
      t.ending = "\x1b";
      t.takesReset = false;
      break;
    case Kind::Putty:
      t.ending = "\a";
      t.takesSet = false;
      break;
    case Kind::Silent: t.answers = false; break;
  }
  return t;
}

// How the palette differs from the one given, entry by entry; empty where it does not.
std::string PaletteDiffers(const e2e::PaletteTerminal& t, const std::uint32_t (&want)[16]) {
  std::string d;
  for (int n = 0; n < 16; ++n) {
    if (t.entries[n] == want[n]) continue;
    char text[64];
    std::snprintf(text, sizeof text, "entry %d is %06X, not %06X; ", n, t.entries[n], want[n]);
    d += text;
  }
  return d;
}

bool PaletteIsVga(const e2e::PaletteTerminal& t) {
  for (int n = 0; n < 16; ++n)
    if (t.entries[n] != VgaEntry(n)) return false;
  return true;
}

// The colours a cell shows through the terminal's palette: 0xRRGGBB of
// foreground and background, or an indexed colour past 15 as -1.
struct Shown {
  long long fg, bg;
  friend bool operator==(const Shown&, const Shown&) = default;
};

Shown ThroughPalette(const e2e::Session& s, const e2e::TermCell& c) {
  auto of = [&s](int index, std::uint32_t rgb) -> long long {
    if (index == e2e::RgbColour) return rgb;
    if (index >= 0 && index < 16) return s.palette.entries[index];
    return -1;
  };
  return {of(c.fg, c.fgRgb), of(c.bg, c.bgRgb)};
}

// The screen's cells as shown, row by row.
std::vector<Shown> ScreenShown(const e2e::Session& s) {
  std::vector<Shown> cells;
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col) cells.push_back(ThroughPalette(s, e2e::CellAt(s, row, col)));
  return cells;
}

int Count(std::string_view text, std::string_view part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class PaletteE2e : public e2e::TargetDirTest {
 protected:
  e2e::LaunchOptions Options(Kind kind, std::vector<std::string> env = {"TERM=xterm"}) {
    e2e::LaunchOptions options;
    options.env = e2e::StandardEnvironment();
    options.env[0] = env[0];
    options.env.insert(options.env.end(), env.begin() + 1, env.end());
    options.palette = TerminalLike(kind);
    return options;
  }

  // The first screen as direct colour shows it: what every cell must show.
  std::vector<Shown> DirectScreen() {
    e2e::LaunchOptions options;
    options.env = e2e::StandardEnvironment();
    options.env[0] = "TERM=xterm";
    options.env.push_back("COLORTERM=truecolor");
    e2e::Session s;
    if (!StartOnTarget(s, options)) return {};
    std::vector<Shown> cells = ScreenShown(s);
    e2e::Press(s, e2e::KeyEsc);
    AnswerQuestion(s, "n", 0);
    return cells;
  }

  // Starts the program on the terminal and waits until its questions are
  // answered and the screen drawn after them.
  bool StartAndSettle(e2e::Session& s, const e2e::LaunchOptions& options, int questions) {
    if (!StartOnTarget(s, options)) return false;
    const bool asked = e2e::WaitFor(s, [questions](const e2e::Session& t) { return t.palette.questions >= questions; });
    e2e::Settle(s, 200);
    EXPECT_TRUE(asked) << s.palette.questions << " palette questions, not " << questions;
    return asked;
  }
};

struct KindCase {
  const char* name;
  Kind kind;
  int questions;  // OSC 4 questions: none, the palette's, or those and the check's
  bool taken;     // the set is taken: the screen shows the VGA colours through the palette
};

const KindCase KindCases[] = {
    {"LikeSt", Kind::St, 32, true},
    {"LikeRxvtUnicode", Kind::Rxvt, 32, true},
    {"LikePutty", Kind::Putty, 32, false},
    {"AnsweringNothing", Kind::Silent, 0, false},
};

class PaletteKindTest : public PaletteE2e, public testing::WithParamInterface<KindCase> {};

TEST_P(PaletteKindTest, SetCheckedDrawnWithAndPutBackExactly) {
  const KindCase& c = GetParam();
  const std::vector<Shown> direct = c.taken ? DirectScreen() : std::vector<Shown>{};
  e2e::Session s;
  ASSERT_TRUE(StartAndSettle(s, Options(c.kind), c.questions));
  e2e::Pump(s, 200);  // nothing more is asked
  EXPECT_EQ(s.palette.questions, c.questions);
  EXPECT_EQ(s.palette.resets, 0) << "OSC 104 brings back the terminal's defaults, not the user's palette";
  if (c.taken) {
    EXPECT_EQ(s.palette.sets, 16);
    EXPECT_TRUE(PaletteIsVga(s.palette)) << PaletteDiffers(s.palette, kTheme);
    const std::vector<Shown> shown = ScreenShown(s);
    ASSERT_EQ(shown.size(), direct.size());
    int differ = 0;
    std::string first;
    for (std::size_t i = 0; i < shown.size(); ++i) {
      if (shown[i] == direct[i]) continue;
      if (++differ == 1) {
        char text[128];
        std::snprintf(text, sizeof text, "row %zu col %zu shows %06llX on %06llX, direct colour %06llX on %06llX",
                      i / 80 + 1, i % 80 + 1, shown[i].fg, shown[i].bg, direct[i].fg, direct[i].bg);
        first = text;
      }
    }
    EXPECT_EQ(differ, 0) << "cells not in their VGA colours through the palette; first: " << first;
    // Drawn with the 16 entries only: SGR 30-37, 90-97 and 40-47.
    EXPECT_EQ(s.output.find("38;5;"), std::string::npos);
    EXPECT_EQ(s.output.find("38;2;"), std::string::npos);
  } else {
    // Nothing changes: PuTTY's palette is set back at once (it took
    // nothing), and the screen is drawn as before, in the 8 ANSI colours.
    EXPECT_EQ(s.palette.sets, c.questions == 0 ? 0 : 32);
    EXPECT_EQ(PaletteDiffers(s.palette, kTheme), "");
    int past7 = 0;
    for (int row = 1; row <= 25; ++row) {
      for (int col = 1; col <= 80; ++col) {
        const e2e::TermCell cell = e2e::CellAt(s, row, col);
        if (cell.fg > 7 || cell.bg > 7 || cell.fg == e2e::RgbColour || cell.bg == e2e::RgbColour) ++past7;
      }
    }
    EXPECT_EQ(past7, 0) << "cells drawn in other than the 8 ANSI colours";
  }
  e2e::Press(s, e2e::KeyEsc);
  AnswerQuestion(s, "n", 0);
  EXPECT_EQ(PaletteDiffers(s.palette, kTheme), "");
  EXPECT_EQ(s.palette.resets, 0);
}

INSTANTIATE_TEST_SUITE_P(Palette, PaletteKindTest, testing::ValuesIn(KindCases),
                         [](const testing::TestParamInfo<KindCase>& p) { return std::string(p.param.name); });

// Every way out gives the user's palette back, and a stop gives it back
// while stopped and sets the VGA colours again at the continue.
enum class Way { End, FailedSave, RefusedSave, Sigterm, Sighup, FatalSignal, SmallTerminal };

struct WayCase {
  const char* name;
  Way way;
  Kind kind;
};

const WayCase WayCases[] = {
    {"End", Way::End, Kind::St},
    {"EndLikeRxvtUnicode", Way::End, Kind::Rxvt},
    {"FailedSave", Way::FailedSave, Kind::St},
    {"RefusedSave", Way::RefusedSave, Kind::St},
    {"Sigterm", Way::Sigterm, Kind::St},
    {"SigtermLikeRxvtUnicode", Way::Sigterm, Kind::Rxvt},
    {"Sighup", Way::Sighup, Kind::St},
    {"FatalSignal", Way::FatalSignal, Kind::St},
    {"FatalSignalLikeRxvtUnicode", Way::FatalSignal, Kind::Rxvt},
    {"SmallTerminal", Way::SmallTerminal, Kind::St},
};

class PaletteWayOutTest : public PaletteE2e, public testing::WithParamInterface<WayCase> {};

TEST_P(PaletteWayOutTest, ThePaletteIsTheUsersAgain) {
  const WayCase& c = GetParam();
  e2e::LaunchOptions options = Options(c.kind);
  if (c.way == Way::FailedSave) options.fileSizeLimit = static_cast<long long>(e2e::SampleBlockOffset);
  e2e::Session s;
  ASSERT_TRUE(StartAndSettle(s, options, 32));
  ASSERT_TRUE(PaletteIsVga(s.palette)) << PaletteDiffers(s.palette, kTheme);
  switch (c.way) {
    case Way::End:
      e2e::Press(s, e2e::KeyEsc);
      AnswerQuestion(s, "n", 0);
      break;
    case Way::FailedSave:
    case Way::RefusedSave:
      // A colour changed, then saved where nothing can be written, or
      // refused: the target changed since it was read.
      e2e::PressAll(s, {e2e::KeyEnter, "c", "s", e2e::KeyLeft, e2e::KeyEnter});
      for (int i = 0; i < 4 && !e2e::QuestionShown(s); ++i) e2e::Press(s, e2e::KeyEsc);
      ASSERT_TRUE(e2e::QuestionShown(s)) << e2e::ScreenDump(s);
      if (c.way == Way::RefusedSave) {
        std::string other = sample_;
        other[e2e::SampleBlockOffset + 19] = 0x71;
        ASSERT_TRUE(e2e::WriteFile(target_, other));
      }
      AnswerQuestion(s, "y", 1);
      if (c.way == Way::RefusedSave) {
        EXPECT_NE(s.output.find("the file changed since it was read"), std::string::npos);
      }
      break;
    case Way::Sigterm:
    case Way::Sighup: {
      const int sig = c.way == Way::Sigterm ? SIGTERM : SIGHUP;
      ASSERT_TRUE(e2e::SendSignal(s, sig));
      ASSERT_TRUE(e2e::WaitForExit(s));
      EXPECT_EQ(e2e::ExitCode(s), 128 + sig);
      break;
    }
    case Way::FatalSignal:
      // A signal that ends the program at once: its handler gives back.
      ASSERT_TRUE(e2e::SendSignal(s, SIGUSR1));
      ASSERT_TRUE(e2e::WaitForExit(s));
      EXPECT_EQ(e2e::KilledBy(s), SIGUSR1);
      break;
    case Way::SmallTerminal:
      ASSERT_TRUE(e2e::Resize(s, 20, 60));
      ASSERT_TRUE(e2e::WaitFor(s, [](const e2e::Session& t) { return e2e::ScreenContains(t, "Terminal too small"); }))
          << e2e::ScreenDump(s);
      e2e::Press(s, e2e::KeyEsc);
      ASSERT_TRUE(e2e::WaitFor(s, [](const e2e::Session& t) { return e2e::ScreenContains(t, "Save setup?"); }))
          << e2e::ScreenDump(s);
      ASSERT_TRUE(e2e::Send(s, "n"));
      ASSERT_TRUE(e2e::WaitForExit(s));
      EXPECT_EQ(e2e::ExitCode(s), 0);
      break;
  }
  EXPECT_EQ(PaletteDiffers(s.palette, kTheme), "");
  EXPECT_EQ(s.palette.resets, 0);
}

INSTANTIATE_TEST_SUITE_P(Palette, PaletteWayOutTest, testing::ValuesIn(WayCases),
                         [](const testing::TestParamInfo<WayCase>& p) { return std::string(p.param.name); });

// Stopped from an interactive shell (a stop holds only under job control):
// the user's palette while stopped, the VGA colours again after fg.
TEST_F(PaletteE2e, AStopGivesThePaletteBackAndFgSetsItAgain) {
  if (::access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no /bin/bash";
  e2e::LaunchOptions options = Options(Kind::St);
  options.argv = {"/bin/bash", "--norc", "--noprofile", "-i"};
  options.env.push_back("PS1=prompt$ ");
  options.workDir = dir_;
  e2e::Session s;
  std::string reason;
  ASSERT_TRUE(e2e::Start(s, options, &reason)) << reason;
  ASSERT_TRUE(e2e::WaitFor(s, [](const e2e::Session& t) { return e2e::ScreenContains(t, "prompt$"); }));
  ASSERT_TRUE(e2e::Send(s, e2e::ProgramPath + " " + target_ + "\r"));
  ASSERT_TRUE(e2e::WaitFor(s, [](const e2e::Session& t) { return PaletteIsVga(t.palette); }))
      << PaletteDiffers(s.palette, kTheme) << e2e::ScreenDump(s);
  e2e::Settle(s);
  const pid_t program = e2e::OnlyChild(s);
  ASSERT_GT(program, 0);

  ASSERT_EQ(::kill(program, SIGTSTP), 0);
  ASSERT_TRUE(e2e::WaitForState(program, 'T', 3000)) << "the program did not stop";
  ASSERT_TRUE(e2e::WaitFor(s, [](const e2e::Session& t) { return e2e::ScreenContains(t, "Stopped"); }))
      << e2e::ScreenDump(s);
  EXPECT_EQ(PaletteDiffers(s.palette, kTheme), "") << "while stopped";

  ASSERT_TRUE(e2e::Send(s, "fg\r"));
  EXPECT_TRUE(e2e::WaitFor(s, [](const e2e::Session& t) { return PaletteIsVga(t.palette); }))
      << "not set again when it continued: " << PaletteDiffers(s.palette, kTheme);
  e2e::Settle(s);
  e2e::Press(s, e2e::KeyEsc);
  ASSERT_TRUE(e2e::WaitFor(s, e2e::QuestionShown)) << e2e::ScreenDump(s);
  ASSERT_TRUE(e2e::Send(s, "n"));
  ASSERT_TRUE(e2e::WaitFor(s, [](const e2e::Session& t) { return !t.altScreen && e2e::ScreenContains(t, "prompt$"); }));
  EXPECT_EQ(PaletteDiffers(s.palette, kTheme), "") << "after the end";
  EXPECT_EQ(s.palette.resets, 0);
  ASSERT_TRUE(e2e::Send(s, "exit\r"));
  ASSERT_TRUE(e2e::WaitForExit(s));
}

// Where the palette is not asked for: the user said no, a multiplexer is in
// between, or direct colour is declared. Nothing of it is sent.
struct NotAskedCase {
  const char* name;
  std::vector<std::string> env;  // TERM first
};

const NotAskedCase NotAskedCases[] = {
    {"SaidNo", {"TERM=xterm", "VREX_SETUP_KEEP_PALETTE=1"}},
    {"InsideTmux", {"TERM=screen", "TMUX=/tmp/tmux-0/default,1,0"}},
    {"InsideTmuxXtermTerm", {"TERM=tmux-256color", "TMUX=/tmp/tmux-0/default,1,0"}},
    {"InsideGnuScreen", {"TERM=screen", "STY=1.pts-0.host"}},
    {"ScreenOverSsh", {"TERM=screen"}},
    {"DirectColourDeclared", {"TERM=xterm-256color", "COLORTERM=truecolor"}},
};

class PaletteNotAskedTest : public PaletteE2e, public testing::WithParamInterface<NotAskedCase> {};

TEST_P(PaletteNotAskedTest, NothingOfItIsSent) {
  const NotAskedCase& c = GetParam();
  e2e::Session s;
  ASSERT_TRUE(StartOnTarget(s, Options(Kind::St, c.env)));
  e2e::Settle(s, 300);
  EXPECT_EQ(Count(s.output, "\x1b]4;"), 0);
  e2e::Press(s, e2e::KeyEsc);
  AnswerQuestion(s, "n", 0);
  EXPECT_EQ(Count(s.output, "\x1b]4;"), 0);
  EXPECT_EQ(Count(s.output, "\x1b]104"), 0);
  EXPECT_EQ(PaletteDiffers(s.palette, kTheme), "");
}

INSTANTIATE_TEST_SUITE_P(Palette, PaletteNotAskedTest, testing::ValuesIn(NotAskedCases),
                         [](const testing::TestParamInfo<NotAskedCase>& p) { return std::string(p.param.name); });

// Inside the real tmux and GNU screen, default configurations, in a
// terminal that keeps a palette: nothing of the palette reaches it.
class PaletteMultiplexerTest : public PaletteE2e, public testing::WithParamInterface<e2e::Multiplexer> {};

TEST_P(PaletteMultiplexerTest, ThePaletteOutsideIsNotTouched) {
  const e2e::Multiplexer& m = GetParam();
  if (::access(m.path, X_OK) != 0) GTEST_SKIP() << m.path << " is not installed";
  e2e::LaunchOptions options;
  ASSERT_TRUE(e2e::InMultiplexer(m, dir_ + "/home", target_, dir_, &options));
  options.palette = TerminalLike(Kind::St);
  e2e::Session s;
  std::string reason;
  ASSERT_TRUE(e2e::Start(s, options, &reason)) << reason;
  ASSERT_TRUE(e2e::WaitFor(s, e2e::FirstScreenShown)) << e2e::ScreenDump(s);
  e2e::Settle(s, 300);
  ASSERT_TRUE(e2e::Send(s, e2e::KeyEsc));
  ASSERT_TRUE(e2e::WaitFor(s, e2e::QuestionShown, 3000)) << e2e::ScreenDump(s);
  ASSERT_TRUE(e2e::Send(s, "n"));
  ASSERT_TRUE(e2e::WaitForExit(s)) << e2e::ScreenDump(s);
  EXPECT_EQ(s.palette.sets, 0);
  EXPECT_EQ(s.palette.resets, 0);
  EXPECT_EQ(PaletteDiffers(s.palette, kTheme), "");
}

INSTANTIATE_TEST_SUITE_P(Palette, PaletteMultiplexerTest, testing::ValuesIn(e2e::Multiplexers),
                         [](const testing::TestParamInfo<e2e::Multiplexer>& p) { return std::string(p.param.name); });

// The bytes the program sends to a terminal that takes the set, in order:
// the palette asked after the first round's DA1, set and asked again after
// its own, and at the end each entry as it was answered, in its own form.
TEST_F(PaletteE2e, TheBytesInTheirOrder) {
  e2e::Session s;
  ASSERT_TRUE(StartAndSettle(s, Options(Kind::Rxvt), 32));
  const std::size_t firstDa1 = s.output.find("\x1b[c");
  const std::size_t firstQuestion = s.output.find("\x1b]4;0;?\x1b\\");
  const std::size_t set = s.output.find("\x1b]4;3;rgb:aa/55/00\x1b\\");
  ASSERT_NE(firstDa1, std::string::npos);
  ASSERT_NE(firstQuestion, std::string::npos);
  ASSERT_NE(set, std::string::npos) << "entry 3 not set to VGA brown";
  EXPECT_LT(firstDa1, firstQuestion);
  EXPECT_LT(firstQuestion, set);
  EXPECT_NE(s.output.find("\x1b]4;0;?\x1b\\", set), std::string::npos) << "the set is not asked again";
  e2e::Press(s, e2e::KeyEsc);
  AnswerQuestion(s, "n", 0);
  // rgb:dcdc/322f/... as the terminal answered it, with ST.
  EXPECT_NE(s.output.find("\x1b]4;1;rgb:dcdc/3232/2f2f\x1b\\", set), std::string::npos);
  EXPECT_EQ(PaletteDiffers(s.palette, kTheme), "");
}

}  // namespace
