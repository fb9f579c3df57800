// Keys however fast they come and from where: thousands of arrows in one
// write, or piled up while the program is stopped, in the pty and through
// real tmux, must not lose an edit to an Esc nobody typed; a string left
// open must not swallow the keys after it; and a screen shown on one
// terminal while the keys are typed on another is refused before either
// is taken.

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "tests/e2e/vterm_harness.h"

namespace {

using e2e::ProgramPath;

// From the first screen: HELP (entry 19) one column right, black on cyan to
// blue on cyan, kept; the root bar stays open.
const std::vector<std::string_view> EditHelp = {e2e::KeyEnd, e2e::KeyEnter, e2e::KeyRight, e2e::KeyEnter};
inline constexpr std::size_t HelpEntry = 19;
inline constexpr char HelpAfterEdit = 0x31;
// The root bar's eight entries: a number of Rights that is a multiple of
// eight ends on HELP again, where the same edit once more makes it 0x32; a
// key lost or added on the way edits another element.
const std::vector<std::string_view> EditAgain = {e2e::KeyEnter, e2e::KeyRight, e2e::KeyEnter};
inline constexpr char HelpAfterTwoEdits = 0x32;

// How the arrows reach the program.
enum class Arrival { OneWrite, WhileStopped };
// What stands between the test's pty and the program.
enum class Through { Pty, Tmux, GnuScreen };

struct BurstCase {
  const char* name;
  int arrows;
  Arrival arrival;
  Through through;
};

// tmux continues a pane's program at once when it stops, so keys pile up
// in front of a stopped program in the pty only. GNU screen hands 10,000
// keys in one write on at a trickle (about 255 bytes every 10 s for the
// first minutes while the program draws) and drops a block of them on the
// way (docs/terminals.md), so it has the 1,000 here and the 10,000 in a
// test run by hand (DISABLED_ below).
const BurstCase BurstCases[] = {
    {"ThousandInOneWrite", 1000, Arrival::OneWrite, Through::Pty},
    {"TenThousandInOneWrite", 10000, Arrival::OneWrite, Through::Pty},
    {"ThousandWhileStopped", 1000, Arrival::WhileStopped, Through::Pty},
    {"TenThousandWhileStopped", 10000, Arrival::WhileStopped, Through::Pty},
    {"ThousandInOneWriteThroughTmux", 1000, Arrival::OneWrite, Through::Tmux},
    {"TenThousandInOneWriteThroughTmux", 10000, Arrival::OneWrite, Through::Tmux},
    {"ThousandInOneWriteThroughGnuScreen", 1000, Arrival::OneWrite, Through::GnuScreen},
};

// What the keys after the burst may show: that none was lost or added, or,
// through a layer that drops keys itself, only that the edit made before it
// outlives it.
enum class Kept { EveryKey, TheEdit };

class BurstTest : public e2e::TargetDirTest, public testing::WithParamInterface<BurstCase> {
 protected:
  void TearDown() override {
    // The tmux server and the GNU screen session outlive their clients:
    // ended with the test.
    if (!tmuxSocket_.empty()) e2e::RunCommand({"/usr/bin/tmux", "-S", tmuxSocket_, "kill-server"});
    if (!screenHome_.empty()) {
      e2e::RunCommand({"/usr/bin/env", "SCREENDIR=" + screenHome_, "/usr/bin/screen", "-S", "vrex-burst", "-X", "quit"});
    }
    e2e::TargetDirTest::TearDown();
  }
  void Burst(const BurstCase& c, Kept kept, int timeoutMs);
  std::string tmuxSocket_;
  std::string screenHome_;
};

TEST_P(BurstTest, AnEditOutlivesABurstOfArrowsAndEscThenYSavesIt) { Burst(GetParam(), Kept::EveryKey, 60000); }

INSTANTIATE_TEST_SUITE_P(Bursts, BurstTest, testing::ValuesIn(BurstCases),
                         [](const auto& p) { return std::string(p.param.name); });

// 10,000 arrows through GNU screen at its defaults take it some minutes, and
// it drops a block of them (docs/terminals.md): by hand, with
// --gtest_also_run_disabled_tests. Where the block it drops leaves an ESC
// right before an arrow, that is Esc, as typed, and the session asks.
TEST_F(BurstTest, DISABLED_TenThousandInOneWriteThroughGnuScreen) {
  Burst({"TenThousandInOneWriteThroughGnuScreen", 10000, Arrival::OneWrite, Through::GnuScreen}, Kept::TheEdit,
        900000);
}

void BurstTest::Burst(const BurstCase& c, Kept kept, int timeoutMs) {
  e2e::LaunchOptions options;
  if (c.through != Through::Pty) {
    const char* path = c.through == Through::Tmux ? "/usr/bin/tmux" : "/usr/bin/screen";
    if (::access(path, X_OK) != 0) GTEST_SKIP() << path << " is not installed";
    // A home of its own: no user's configuration, only the system's defaults.
    const std::string home = dir_ + "/home";
    ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
    options.env = e2e::MultiplexerEnvironment(home);
    if (c.through == Through::Tmux) {
      tmuxSocket_ = dir_ + "/tmux.sock";
      options.argv = {path, "-S", tmuxSocket_, "-f", "/dev/null", "new-session", ProgramPath, target_};
    } else {
      screenHome_ = home;
      options.argv = {path, "-q", "-S", "vrex-burst", ProgramPath, target_};
    }
  }
  e2e::Session s;
  ASSERT_TRUE(StartOnTarget(s, options));
  e2e::PressAll(s, EditHelp);

  std::string arrows;
  for (int i = 0; i < c.arrows; ++i) arrows += e2e::KeyRight;
  if (c.arrival == Arrival::OneWrite) {
    ASSERT_TRUE(e2e::SendWhileReading(s, arrows, timeoutMs)) << "the arrows were not all taken";
  } else {
    ASSERT_TRUE(e2e::SendSignal(s, SIGSTOP));
    ASSERT_TRUE(e2e::WaitForState(s.pid, 'T', 3000)) << "the program did not stop";
    // They pile up as far as the terminal holds them (about 19,000 bytes);
    // the rest come once it runs again.
    const std::size_t piled = e2e::SendWhatFits(s, arrows);
    ASSERT_GE(piled, std::size_t{3000}) << "too few keys piled up to tell";
    ASSERT_TRUE(e2e::SendSignal(s, SIGCONT));
    ASSERT_TRUE(e2e::SendWhileReading(s, arrows.substr(piled), timeoutMs));
  }
  ASSERT_TRUE(e2e::Settle(s, 300, timeoutMs)) << e2e::ScreenDump(s);
  EXPECT_FALSE(e2e::QuestionShown(s)) << "the arrows asked the question:\n" << e2e::ScreenDump(s);
  if (kept == Kept::EveryKey) e2e::PressAll(s, EditAgain);

  ASSERT_TRUE(e2e::Send(s, e2e::KeyEsc));
  ASSERT_TRUE(e2e::WaitFor(s, e2e::QuestionShown, timeoutMs)) << "no question:\n" << e2e::ScreenDump(s);
  ASSERT_TRUE(e2e::Send(s, "y"));
  ASSERT_TRUE(e2e::WaitForExit(s, timeoutMs)) << e2e::ScreenDump(s);
  // The multiplexer ends with its own code.
  if (c.through == Through::Pty) {
    EXPECT_EQ(e2e::ExitCode(s), 0);
  }

  std::string expected = sample_;
  expected[e2e::SampleBlockOffset + HelpEntry] = kept == Kept::EveryKey ? HelpAfterTwoEdits : HelpAfterEdit;
  EXPECT_TRUE(e2e::ReadFile(target_) == expected) << "the edits were not saved, or a key was lost or added";
}

class TrickleTest : public e2e::TargetDirTest {};

// A relay that passes a paste on at a trickle (a slow link, a
// multiplexer): 3,000 arrows in pieces of 52 to 899 bytes, 40 ms apart, so
// that pieces end right after an ESC, after ESC [ and between arrows. The
// ESC a piece ends with begins the arrow the next piece ends; taken alone,
// it would ask the question and the next piece would answer it. No key is
// lost or added, and the edits are saved.
TEST_F(TrickleTest, ArrowsCutAnywhereOverPiecesKeepTheEditAndEscThenYSavesIt) {
  e2e::Session s;
  ASSERT_TRUE(StartOnTarget(s));
  e2e::PressAll(s, EditHelp);
  std::string arrows;
  for (int i = 0; i < 3000; ++i) arrows += e2e::KeyRight;
  // The ends fall 1, 2 and 0 bytes into an arrow in turn: 151, 752, 804, ...
  const std::size_t pieces[] = {151, 601, 52, 899, 400, 250};
  int cutAfterEsc = 0;
  int cutAfterBracket = 0;
  for (std::size_t at = 0, i = 0; at < arrows.size(); ++i) {
    const std::size_t n = std::min(pieces[i % std::size(pieces)], arrows.size() - at);
    ASSERT_TRUE(e2e::Send(s, std::string_view(arrows).substr(at, n)));
    at += n;
    if (at % 3 == 1) ++cutAfterEsc;
    if (at % 3 == 2) ++cutAfterBracket;
    e2e::Pump(s, 40);
  }
  ASSERT_GT(cutAfterEsc, 3);
  ASSERT_GT(cutAfterBracket, 3);
  ASSERT_TRUE(e2e::Settle(s, 300, 20000)) << e2e::ScreenDump(s);
  ASSERT_FALSE(e2e::QuestionShown(s)) << "a cut arrow asked the question:\n" << e2e::ScreenDump(s);
  e2e::PressAll(s, EditAgain);
  ASSERT_TRUE(e2e::Send(s, e2e::KeyEsc));
  ASSERT_TRUE(e2e::WaitFor(s, e2e::QuestionShown)) << "no question:\n" << e2e::ScreenDump(s);
  AnswerQuestion(s, "y", 0);
  std::string expected = sample_;
  expected[e2e::SampleBlockOffset + HelpEntry] = HelpAfterTwoEdits;
  EXPECT_TRUE(e2e::ReadFile(target_) == expected) << "the edits were not saved, or a key was lost or added";
}

// The picker opened on HELP: the top left corner of its frame.
bool PickerShown(const e2e::Session& s) { return e2e::CellAt(s, 14, 61).ch == U'\u2554'; }

struct OpenStringCase {
  const char* name;
  std::string_view bytes;
  bool answering;  // the terminal answers the program's questions
};

const OpenStringCase OpenStrings[] = {
    {"Dcs", "\x1bPabc", true},
    {"Osc", "\x1b]0;t", true},
    {"Apc", "\x1b_x", true},
    // Its questions never answered, the program stops taking an open string
    // for an answer's beginning a while after it asked.
    {"DcsToATerminalThatAnswersNothing", "\x1bP1", false},
    {"PrivateCsiToATerminalThatAnswersNothing", "\x1b[?1", false},
};

class OpenStringTest : public e2e::TargetDirTest, public testing::WithParamInterface<OpenStringCase> {};

// A string typed or pasted with no end, then a key a moment later: the
// string is dropped and the key acts (h opens HELP's picker).
TEST_P(OpenStringTest, TheKeyAfterItActs) {
  const OpenStringCase& c = GetParam();
  e2e::LaunchOptions options;
  options.terminalAnswers = c.answering;
  e2e::Session s;
  ASSERT_TRUE(StartOnTarget(s, options));
  if (!c.answering) e2e::Pump(s, 1500);
  ASSERT_TRUE(e2e::Send(s, c.bytes));
  e2e::Pump(s, 300);
  ASSERT_TRUE(e2e::Send(s, "h"));
  EXPECT_TRUE(e2e::WaitFor(s, PickerShown, 3000)) << "h did not open the picker:\n" << e2e::ScreenDump(s);
}

INSTANTIATE_TEST_SUITE_P(OpenStrings, OpenStringTest, testing::ValuesIn(OpenStrings),
                         [](const auto& p) { return std::string(p.param.name); });

struct EscEscCase {
  const char* name;
  std::vector<std::string_view> before;  // after HELP's edit, before Esc Esc
};

const EscEscCase EscEscCases[] = {
    {"OnTheRootBar", {}},
    // The first Esc closes the bar, the second asks.
    {"OnASubBar", {e2e::KeyHome, e2e::KeyEnter}},
};

class EscEscTest : public e2e::TargetDirTest, public testing::WithParamInterface<EscEscCase> {};

// Esc Esc in one read, as Emacs' term sends it (it holds a lone Esc back):
// the question stands and waits for a key of its own, which the second
// Esc is not; Y then saves.
TEST_P(EscEscTest, InOneReadAsksAndWaitsAndYSaves) {
  e2e::Session s;
  ASSERT_TRUE(StartOnTarget(s));
  e2e::PressAll(s, EditHelp);
  e2e::PressAll(s, GetParam().before);
  ASSERT_TRUE(e2e::Send(s, "\x1b\x1b"));
  ASSERT_TRUE(e2e::WaitFor(s, e2e::QuestionShown, 3000)) << "no question:\n" << e2e::ScreenDump(s);
  // Answered by the second Esc, the program would end at once.
  e2e::Pump(s, 500);
  ASSERT_FALSE(s.outputClosed) << "the question did not wait:\n" << e2e::ScreenDump(s);
  EXPECT_TRUE(e2e::QuestionShown(s)) << e2e::ScreenDump(s);
  AnswerQuestion(s, "y", 0);
  std::string expected = sample_;
  expected[e2e::SampleBlockOffset + HelpEntry] = HelpAfterEdit;
  EXPECT_TRUE(e2e::ReadFile(target_) == expected) << "the edit was not saved";
}

INSTANTIATE_TEST_SUITE_P(EscEsc, EscEscTest, testing::ValuesIn(EscEscCases),
                         [](const auto& p) { return std::string(p.param.name); });

class KeysOverAStopTest : public e2e::TargetDirTest {};

// Ctrl+Z (SIGTSTP) while a burst is being read: the terminal goes back and
// is taken again, and no key read before the stop is lost. 4807 Rights
// from PICK end on HELP (4807 = 8 × 600 + 7), which the keys after them
// edit; a key lost anywhere edits another element or none.
TEST_F(KeysOverAStopTest, KeysReadBeforeAStopAreNotLost) {
  e2e::Session s;
  ASSERT_TRUE(StartOnTarget(s));
  std::string arrows;
  for (int i = 0; i < 4807; ++i) arrows += e2e::KeyRight;
  ASSERT_TRUE(e2e::SendWhileReading(s, arrows, 60000));
  ASSERT_TRUE(e2e::SendSignal(s, SIGTSTP));
  // Without a job-control shell the stop does not hold (an orphaned process
  // group is not stopped): the program gives the terminal back and takes it
  // again at once.
  e2e::Pump(s, 100);
  ASSERT_TRUE(e2e::SendSignal(s, SIGCONT));
  ASSERT_TRUE(e2e::Settle(s, 300, 60000)) << e2e::ScreenDump(s);
  e2e::PressAll(s, {e2e::KeyEnter, e2e::KeyRight, e2e::KeyEnter, e2e::KeyEsc});
  ASSERT_TRUE(e2e::WaitFor(s, e2e::QuestionShown, 5000)) << "no question:\n" << e2e::ScreenDump(s);
  ASSERT_TRUE(e2e::Send(s, "y"));
  ASSERT_TRUE(e2e::WaitForExit(s)) << e2e::ScreenDump(s);
  std::string expected = sample_;
  expected[e2e::SampleBlockOffset + HelpEntry] = HelpAfterEdit;
  EXPECT_TRUE(e2e::ReadFile(target_) == expected) << "not HELP, or not it alone, was edited";
}

class TwoTerminalsTest : public e2e::TargetDirTest {};

// Standard output on another terminal: said on standard error, exit 2, and
// neither terminal taken; the target untouched.
TEST_F(TwoTerminalsTest, StandardOutputOnAnotherTerminalIsRefused) {
  int otherMaster = -1;
  int otherSlave = -1;
  char otherName[128];
  ASSERT_EQ(::openpty(&otherMaster, &otherSlave, otherName, nullptr, nullptr), 0);
  termios otherModes{};
  ASSERT_EQ(::tcgetattr(otherSlave, &otherModes), 0);

  e2e::LaunchOptions options;
  options.argv = {ProgramPath, target_};
  options.workDir = dir_;
  options.stdoutPath = otherName;
  e2e::Session s;
  std::string reason;
  ASSERT_TRUE(e2e::Start(s, options, &reason)) << reason;
  ASSERT_TRUE(e2e::WaitForExit(s)) << "still running:\n" << e2e::ScreenDump(s);
  EXPECT_EQ(e2e::ExitCode(s), 2);
  EXPECT_EQ(s.output, "vrex-setup: standard input and output are not the same terminal\r\n");
  termios modes{};
  ASSERT_TRUE(e2e::CurrentModes(s, &modes));
  EXPECT_TRUE(e2e::SameModes(s.modesAtStart, modes)) << e2e::DescribeModes(modes);
  EXPECT_FALSE(s.altScreenEntered);

  // Nothing reached the other terminal, and its modes are as they were.
  pollfd p{otherMaster, POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 50), 0) << "the other terminal was written to";
  termios after{};
  ASSERT_EQ(::tcgetattr(otherSlave, &after), 0);
  EXPECT_TRUE(e2e::SameModes(otherModes, after)) << e2e::DescribeModes(after);
  EXPECT_TRUE(e2e::ReadFile(target_) == sample_);
  ::close(otherSlave);
  ::close(otherMaster);
}

}  // namespace
