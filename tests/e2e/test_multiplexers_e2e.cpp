// Whole sessions inside the real terminal multiplexers, with their default
// configurations: GNU screen and tmux each run the program in the pseudo-
// terminal. A keyboard user must be able to close a sub-bar with Esc, reach
// the question with Esc on the root bar and save with Y. And the layers
// people run every day with an xterm TERM inside (tmux with default-terminal
// xterm-256color, mosh) show the same cells as plain tmux.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/vterm_harness.h"


namespace {

using e2e::Multiplexer;
using e2e::Multiplexers;

class MultiplexerTest : public e2e::TargetDirTest, public testing::WithParamInterface<Multiplexer> {};

bool MarkBarOpen(const e2e::Session& s) { return e2e::RowText(s, 22).find("SELECT  UNSELECT") != std::string::npos; }

TEST_P(MultiplexerTest, EscClosesASubBarAndLeavesAndYSaves) {
  const Multiplexer& m = GetParam();
  if (::access(m.path, X_OK) != 0) GTEST_SKIP() << m.path << " is not installed";
  e2e::LaunchOptions options;
  ASSERT_TRUE(e2e::InMultiplexer(m, dir_ + "/home", target_, dir_, &options));
  e2e::Session s;
  std::string reason;
  ASSERT_TRUE(e2e::Start(s, options, &reason)) << reason;
  ASSERT_TRUE(e2e::WaitFor(s, e2e::FirstScreenShown)) << e2e::ScreenDump(s);
  e2e::Settle(s);

  // MARK > UNSELECT, black on grey: up a row, right a column, kept.
  for (std::string_view key : {e2e::KeyRight, e2e::KeyDown, e2e::KeyRight, e2e::KeyEnter, e2e::KeyUp,
                               e2e::KeyRight, e2e::KeyEnter}) {
    ASSERT_TRUE(e2e::Send(s, key));
    e2e::Settle(s);
  }
  ASSERT_TRUE(e2e::WaitFor(s, MarkBarOpen)) << e2e::ScreenDump(s);
  // One Esc on its own: the sub-bar closes, with no key after it.
  ASSERT_TRUE(e2e::Send(s, e2e::KeyEsc));
  EXPECT_TRUE(e2e::WaitFor(s, [](const e2e::Session& t) { return !MarkBarOpen(t); }, 3000))
      << "a lone Esc did not close the sub-bar:\n" << e2e::ScreenDump(s);
  EXPECT_FALSE(e2e::QuestionShown(s));
  ASSERT_TRUE(e2e::Send(s, e2e::KeyEsc));
  ASSERT_TRUE(e2e::WaitFor(s, e2e::QuestionShown, 3000)) << "no question:\n" << e2e::ScreenDump(s);
  ASSERT_TRUE(e2e::Send(s, "y"));
  ASSERT_TRUE(e2e::WaitForExit(s)) << e2e::ScreenDump(s);

  std::string expected = sample_;
  expected[e2e::SampleBlockOffset + 6] = 0x61;
  EXPECT_TRUE(e2e::ReadFile(target_) == expected) << "the edited colour was not saved";
}

INSTANTIATE_TEST_SUITE_P(Multiplexers, MultiplexerTest, testing::ValuesIn(Multiplexers),
                         [](const auto& p) { return std::string(p.param.name); });

class GnuScreenExitTest : public e2e::TargetDirTest {};

// GNU screen at its defaults shows no alternate screen: the program's last
// frame stays after it. What the shell writes next (here a prompt) must
// stand on a clean last row below the frame, not inside it.
TEST_F(GnuScreenExitTest, TheShellsNextOutputStandsOnACleanLineBelowTheFrame) {
  if (::access("/usr/bin/screen", X_OK) != 0) GTEST_SKIP() << "/usr/bin/screen is not installed";
  const std::string home = dir_ + "/home";
  ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
  e2e::LaunchOptions options;
  options.env = e2e::MultiplexerEnvironment(home);
  options.workDir = dir_;
  const std::string script = "'" + e2e::ProgramPath + "' '" + target_ + "'; printf 'PROMPT$ '; read line";
  options.argv = {"/usr/bin/screen", "-c", "/dev/null", "-q", "/bin/sh", "-c", script};
  e2e::Session s;
  std::string reason;
  ASSERT_TRUE(e2e::Start(s, options, &reason)) << reason;
  ASSERT_TRUE(e2e::WaitFor(s, e2e::FirstScreenShown)) << e2e::ScreenDump(s);
  e2e::Settle(s);
  ASSERT_TRUE(e2e::Send(s, e2e::KeyEsc));
  ASSERT_TRUE(e2e::WaitFor(s, e2e::QuestionShown, 3000)) << "no question:\n" << e2e::ScreenDump(s);
  ASSERT_TRUE(e2e::Send(s, "n"));
  ASSERT_TRUE(e2e::WaitFor(s, [](const e2e::Session& t) { return e2e::ScreenContains(t, "PROMPT$"); }))
      << e2e::ScreenDump(s);
  e2e::Settle(s);
  EXPECT_EQ(e2e::RowText(s, 25), "PROMPT$") << e2e::ScreenDump(s);
  int row = 0;
  int col = 0;
  e2e::CursorPos(s, &row, &col);
  EXPECT_EQ(row, 25);
  EXPECT_EQ(col, 9);
  // The frame above it stays as screen leaves it: the root bar on row 24.
  EXPECT_NE(e2e::RowText(s, 24).find("HELP"), std::string::npos) << e2e::ScreenDump(s);
  ASSERT_TRUE(e2e::Send(s, "\r"));
  EXPECT_TRUE(e2e::WaitForExit(s)) << e2e::ScreenDump(s);
}

// A layer between the program and the terminal, and how it is started.
enum class Layer { PlainTmux, TmuxXterm256, Mosh };

struct LayerCase {
  const char* name;
  Layer layer;
  const char* needs;  // the program it needs
};

class LayerTest : public e2e::TargetDirTest {
 protected:
  void TearDown() override {
    // mosh-server detaches; it ends with the program, but not if the test gave up.
    const std::string pid = e2e::ReadFile(dir_ + "/mosh-server.pid");
    if (!pid.empty()) ::kill(std::atoi(pid.c_str()), SIGTERM);
    e2e::TargetDirTest::TearDown();
  }

  // The program shown through the layer, the picker open on PICK > COMMON >
  // SELECT (every attribute, long runs of one character): the program's 25
  // rows in the blink phase with more ink. False, recorded, when it is not shown.
  bool PickerThrough(Layer layer, e2e::ScreenImage* image, std::string* dump) {
    const std::string home = dir_ + "/home-" + std::to_string(static_cast<int>(layer));
    if (::mkdir(home.c_str(), 0700) != 0) return false;
    e2e::LaunchOptions options;
    options.env = e2e::MultiplexerEnvironment(home);
    options.workDir = dir_;
    if (layer == Layer::Mosh) {
      // A mosh session on this machine: mosh-server starts the program and
      // says where to connect; mosh-client is the terminal's side.
      const std::string script =
          "out=$(mosh-server new -i 127.0.0.1 -c 256 -l LANG=C.UTF-8 -l LC_ALL=C.UTF-8 -- '" + e2e::ProgramPath +
          "' '" + target_ + "' 2>mosh-server.log) || exit 1\n"
          "sed -n 's/.*detached, pid = \\([0-9]*\\).*/\\1/p' mosh-server.log > mosh-server.pid\n"
          "set -- $(printf '%s\\n' \"$out\" | sed -n 's/^MOSH CONNECT \\([0-9]*\\) \\(.*\\)$/\\1 \\2/p')\n"
          "MOSH_KEY=$2 exec mosh-client 127.0.0.1 $1\n";
      options.argv = {"/bin/sh", "-c", script};
    } else {
      // tmux's status line takes a row: one more keeps the program at 80 x 25.
      options.rows = 26;
      const std::string conf = home + "/tmux.conf";
      if (!e2e::WriteFile(conf, layer == Layer::TmuxXterm256 ? "set -g default-terminal xterm-256color\n" : "")) return false;
      options.argv = {"/usr/bin/tmux", "-f", conf, "new-session", e2e::ProgramPath, target_};
    }
    e2e::Session s;
    std::string reason;
    if (!e2e::Start(s, options, &reason)) {
      ADD_FAILURE() << reason;
      return false;
    }
    const auto shown = [](const e2e::Session& t) {
      return e2e::RowText(t, 3).find("8000:           CALL sub1") != std::string::npos &&
             e2e::RowText(t, 24).find("HELP") != std::string::npos;
    };
    if (!e2e::WaitFor(s, shown, 10000)) {
      ADD_FAILURE() << "no first screen:\n" << e2e::ScreenDump(s);
      return false;
    }
    e2e::Settle(s, 300);
    for (std::string_view key : {e2e::KeyEnter, std::string_view("c"), std::string_view("s")}) {
      e2e::Send(s, key);
      e2e::Settle(s, 300);
    }
    e2e::ScreenImage whole;
    e2e::Settle(s, 500, e2e::DefaultTimeoutMs, &whole);
    image->cells.assign(whole.cells.begin(), whole.cells.begin() + 25 * 80);
    *dump = e2e::ScreenDump(s);
    // Leave without saving: the picker, two bars, the root bar, then N.
    for (std::string_view key : {e2e::KeyEsc, e2e::KeyEsc, e2e::KeyEsc, e2e::KeyEsc}) {
      e2e::Send(s, key);
      e2e::Settle(s, 200);
    }
    e2e::Send(s, "n");
    e2e::WaitForExit(s, 5000);
    return true;
  }
};

// rxvt-unicode and mosh take xterm's TERM and ignore REP; tmux 3.3a repeats
// ASCII only: with REP sent on terminfo's word, runs of characters went
// missing through them. Every cell's character and colours must be as
// plain tmux shows them.
TEST_F(LayerTest, TmuxWithAnXtermTermAndMoshShowTheSameCellsAsPlainTmux) {
  if (::access("/usr/bin/tmux", X_OK) != 0) GTEST_SKIP() << "tmux is not installed";
  e2e::ScreenImage plain;
  std::string plainDump;
  ASSERT_TRUE(PickerThrough(Layer::PlainTmux, &plain, &plainDump));
  const LayerCase layers[] = {{"tmux, default-terminal xterm-256color", Layer::TmuxXterm256, "/usr/bin/tmux"},
                              {"mosh", Layer::Mosh, "/usr/bin/mosh-server"}};
  for (const LayerCase& c : layers) {
    if (::access(c.needs, X_OK) != 0) {
      ADD_FAILURE() << c.needs << " is not installed (scripts/deps.sh test)";
      continue;
    }
    e2e::ScreenImage image;
    std::string dump;
    if (!PickerThrough(c.layer, &image, &dump)) continue;
    int wrongChars = 0, wrongColours = 0;
    for (std::size_t i = 0; i < plain.cells.size(); ++i) {
      const e2e::TermCell& a = plain.cells[i];
      const e2e::TermCell& b = image.cells[i];
      if (a.ch != b.ch) ++wrongChars;
      const bool blank = a.ch == U' ' && b.ch == U' ';
      if (e2e::PcColourShown(a.bgRgb) != e2e::PcColourShown(b.bgRgb) ||
          (!blank && e2e::PcColourShown(a.fgRgb) != e2e::PcColourShown(b.fgRgb)))
        ++wrongColours;
    }
    EXPECT_EQ(wrongChars, 0) << c.name << ":\n" << dump << "\nplain tmux:\n" << plainDump;
    EXPECT_EQ(wrongColours, 0) << c.name << ":\n" << dump;
  }
}

}  // namespace

