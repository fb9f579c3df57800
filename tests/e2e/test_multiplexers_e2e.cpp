// Whole sessions inside the real terminal multiplexers, with their default
// configurations: GNU screen and tmux each run the program in the pseudo-
// terminal. A keyboard user must be able to close a sub-bar with Esc, reach
// the question with Esc on the root bar and save with Y.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/e2e/vterm_harness.h"


namespace {

struct Multiplexer {
  const char* name;
  const char* path;
};

const Multiplexer Multiplexers[] = {{"GnuScreen", "/usr/bin/screen"}, {"Tmux", "/usr/bin/tmux"}};

class MultiplexerTest : public e2e::TargetDirTest, public testing::WithParamInterface<Multiplexer> {};

bool MarkBarOpen(const e2e::Session& s) { return e2e::RowText(s, 22).find("SELECT  UNSELECT") != std::string::npos; }

TEST_P(MultiplexerTest, EscClosesASubBarAndLeavesAndYSaves) {
  const Multiplexer& m = GetParam();
  if (::access(m.path, X_OK) != 0) GTEST_SKIP() << m.path << " is not installed";
  // A home of its own: no user's configuration, only the system's defaults.
  const std::string home = dir_ + "/home";
  ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
  e2e::LaunchOptions options;
  options.env = {"TERM=xterm-256color", "LANG=C.UTF-8", "LC_ALL=C.UTF-8", "PATH=/usr/bin:/bin", "HOME=" + home,
                 "SCREENDIR=" + home, "TMUX_TMPDIR=" + home};
  if (std::string(m.name) == "GnuScreen") {
    options.argv = {m.path, "-q", e2e::ProgramPath, target_};
  } else {
    options.argv = {m.path, "-f", "/dev/null", "new-session", e2e::ProgramPath, target_};
  }
  options.workDir = dir_;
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

}  // namespace

