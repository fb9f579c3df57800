// The terminal around a session: job control, the signals that would end the
// program at once, a terminal left non-blocking or not read at all, and the
// keys that come as escape sequences.
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/e2e/vterm_harness.h"

namespace {

namespace fs = std::filesystem;
using e2e::FirstScreenShown;
using e2e::Press;
using e2e::ProgramPath;
using e2e::QuestionShown;
using e2e::SampleBlockOffset;

// The entry that PICK > COMMON > SELECT edits.
inline constexpr int SelectEntry = 3;

// The rows of the screen as text, for comparing whole screens.
std::vector<std::string> Rows(const e2e::Session& s) {
  std::vector<std::string> rows;
  for (int row = 1; row <= s.rows; ++row) rows.push_back(e2e::RowText(s, row));
  return rows;
}

// Whether the terminal is in the program's raw mode: no line editing, no echo, no signals.
bool InRawMode(const e2e::Session& s) {
  termios modes{};
  return e2e::CurrentModes(s, &modes) && (modes.c_lflag & (ICANON | ECHO | ISIG)) == 0;
}

class TerminalE2e : public e2e::TargetDirTest {
 protected:
  // Leaves with Esc on the root bar and the answer; the program must end with code.
  void AnswerAndEnd(e2e::Session& s, std::string_view answer, int code) {
    Press(s, "\x1b");
    AnswerQuestion(s, answer, code);
  }

};

// --- The size where the kernel knows none ---

struct UnsizedCase {
  const char* name;
  std::vector<std::string> size;  // LINES and COLUMNS, or nothing
  int rows;                       // the rows the program draws; 0: the too-small line
};

const UnsizedCase UnsizedCases[] = {
    {"LinesAndColumnsGiveTheSize", {"LINES=25", "COLUMNS=80"}, 25},
    {"TooFewLinesGiveTheSmallLine", {"LINES=20", "COLUMNS=80"}, 0},
    {"WithoutThemTheDescriptionsSize", {}, 24},
    {"WordsAreNoSize", {"LINES=many", "COLUMNS=80"}, 24},
};

class UnsizedTest : public e2e::TargetDirTest, public testing::WithParamInterface<UnsizedCase> {};

// A pty of 0 × 0, as a serial line may be: LINES and COLUMNS say the size,
// else the description does (xterm-256color: 24 × 80, the root bar's
// bottom edge left off).
TEST_P(UnsizedTest, TheEnvironmentThenTheDescriptionGiveTheSize) {
  const UnsizedCase& c = GetParam();
  e2e::LaunchOptions options;
  options.argv = {e2e::ProgramPath, target_};
  options.workDir = dir_;
  options.unsized = true;
  options.env = e2e::StandardEnvironment();
  options.env.insert(options.env.end(), c.size.begin(), c.size.end());
  e2e::Session s;
  std::string reason;
  ASSERT_TRUE(e2e::Start(s, options, &reason)) << reason;
  e2e::Settle(s);
  ASSERT_TRUE(s.altScreen) << "the program did not start";
  EXPECT_EQ(e2e::FirstScreenShown(s), c.rows != 0) << e2e::ScreenDump(s);
  if (c.rows != 0) {
    EXPECT_EQ(e2e::RowText(s, 25).starts_with("\u255a"), c.rows == 25) << e2e::ScreenDump(s);
  }
}

INSTANTIATE_TEST_SUITE_P(Unsized, UnsizedTest, testing::ValuesIn(UnsizedCases),
                         [](const auto& p) { return std::string(p.param.name); });

// --- Job control ---

// kill -TSTP under an interactive shell: the terminal is the shell's while
// the program is stopped, and fg brings the whole screen back in raw mode.
TEST_F(TerminalE2e, StoppedFromOutsideGivesTheTerminalToTheShellAndFgRepaintsIt) {
  if (!fs::exists("/bin/bash")) GTEST_SKIP() << "no /bin/bash";
  e2e::LaunchOptions options;
  options.argv = {"/bin/bash", "--norc", "--noprofile", "-i"};
  options.env = e2e::StandardEnvironment();
  options.env.push_back("PS1=prompt$ ");
  options.workDir = dir_;
  e2e::Session s;
  std::string reason;
  ASSERT_TRUE(e2e::Start(s, options, &reason)) << reason;
  ASSERT_TRUE(e2e::WaitFor(s, [](const e2e::Session& t) { return e2e::ScreenContains(t, "prompt$"); }));
  ASSERT_TRUE(e2e::Send(s, ProgramPath + " " + target_ + "\r"));
  ASSERT_TRUE(e2e::WaitFor(s, FirstScreenShown)) << e2e::ScreenDump(s);
  e2e::Settle(s);
  const std::vector<std::string> first = Rows(s);

  // The program is the shell's only child.
  const pid_t program = e2e::OnlyChild(s);
  ASSERT_GT(program, 0);

  ASSERT_EQ(::kill(program, SIGTSTP), 0);
  ASSERT_TRUE(e2e::WaitForState(program, 'T', 3000)) << "the program did not stop";
  ASSERT_TRUE(e2e::WaitFor(s, [](const e2e::Session& t) { return !t.altScreen && e2e::ScreenContains(t, "Stopped"); }))
      << e2e::ScreenDump(s);
  EXPECT_TRUE(s.cursorVisible);

  ASSERT_TRUE(e2e::Send(s, "fg\r"));
  ASSERT_TRUE(e2e::WaitFor(s, FirstScreenShown)) << e2e::ScreenDump(s);
  e2e::Settle(s);
  EXPECT_EQ(Rows(s), first) << e2e::ScreenDump(s);
  EXPECT_TRUE(InRawMode(s));
  // ^Z is a key here (Down: the PICK bar opens), not a stop.
  Press(s, "\x1a");
  EXPECT_NE(e2e::ProcessState(program), 'T');
  EXPECT_NE(Rows(s), first);
  Press(s, "\x1b");
  Press(s, "\x1b");
  ASSERT_TRUE(QuestionShown(s)) << e2e::ScreenDump(s);
  ASSERT_TRUE(e2e::Send(s, "n"));
  ASSERT_TRUE(e2e::WaitFor(s, [](const e2e::Session& t) { return !t.altScreen && e2e::ScreenContains(t, "prompt$"); }));
  ASSERT_TRUE(e2e::Send(s, "exit\r"));
  ASSERT_TRUE(e2e::WaitForExit(s));
  EXPECT_TRUE(e2e::ReadFile(target_) == sample_);
}

// SIGSTOP cannot be caught: when SIGCONT comes the shell may have put its
// own modes back and written over the screen, so the program takes the
// terminal again and repaints every cell.
TEST_F(TerminalE2e, ContinuedAfterStopTakesRawModeBackAndRepaints) {
  e2e::Session s;
  ASSERT_TRUE(StartOnTarget(s));
  const std::vector<std::string> first = Rows(s);
  ASSERT_TRUE(e2e::SendSignal(s, SIGSTOP));
  ASSERT_TRUE(e2e::WaitForState(s.pid, 'T', 3000));
  {
    // What a shell does meanwhile: cooked modes back, a line on the screen.
    const int slave = ::open(s.slaveName.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    ASSERT_EQ(::tcsetattr(slave, TCSANOW, &s.modesAtStart), 0);
    const std::string line = "\x1b[5;1H[1]+  Stopped   vrex-setup\r\n";
    ASSERT_EQ(::write(slave, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    ::close(slave);
  }
  ASSERT_TRUE(e2e::WaitFor(s, [](const e2e::Session& t) { return e2e::ScreenContains(t, "Stopped"); }));
  ASSERT_FALSE(InRawMode(s));
  ASSERT_TRUE(e2e::SendSignal(s, SIGCONT));
  ASSERT_TRUE(e2e::WaitFor(s, [&first](const e2e::Session& t) { return Rows(t) == first; }))
      << e2e::ScreenDump(s);
  EXPECT_TRUE(InRawMode(s));
  AnswerAndEnd(s, "n", 0);
  EXPECT_TRUE(e2e::ReadFile(target_) == sample_);
}

// --- Signals that end the program at once ---

class FatalSignalTest : public TerminalE2e, public testing::WithParamInterface<int> {};

TEST_P(FatalSignalTest, TheTerminalIsGivenBackAndTheSignalEndsTheProgram) {
  const int sig = GetParam();
  e2e::Session s;
  ASSERT_TRUE(StartOnTarget(s));
  // The terminal has the mouse reported to the program, so that giving it back must turn that off.
  ASSERT_TRUE(s.mouseReporting);
  ASSERT_TRUE(e2e::SendSignal(s, sig));
  ASSERT_TRUE(e2e::WaitForExit(s)) << "still running after signal " << sig;
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's own handler reports a crash signal and exits.
  const bool sanitizerReports = sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE;
#else
  const bool sanitizerReports = false;
#endif
  if (!sanitizerReports) {
    EXPECT_EQ(e2e::KilledBy(s), sig);
  }
  EXPECT_EQ(e2e::GivenBackProblems(s), "");
  EXPECT_TRUE(e2e::ReadFile(target_) == sample_) << "the target changed";
}

INSTANTIATE_TEST_SUITE_P(Signals, FatalSignalTest,
                         testing::Values(SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF,
                                         SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS),
                         [](const auto& p) {
                           std::string name = sigabbrev_np(p.param);
                           return name;
                         });

// --- Signals the program was started with ignored ---

// nohup, trap '' INT and the like leave signals ignored: they stay ignored,
// neither ending nor stopping the program, which goes on as if none came.
TEST_F(TerminalE2e, SignalsIgnoredAtStartStayIgnored) {
  const std::vector<int> ignored = {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGTSTP, SIGUSR1, SIGALRM, SIGPIPE};
  e2e::LaunchOptions options;
  options.ignoredSignals = ignored;
  e2e::Session s;
  ASSERT_TRUE(StartOnTarget(s, options));
  e2e::ScreenImage first;  // in the blink phase with more ink
  e2e::Settle(s, 80, e2e::DefaultTimeoutMs, &first);
  for (int sig : ignored) {
    ASSERT_TRUE(e2e::SendSignal(s, sig));
    e2e::Pump(s, 100 * e2e::TimeScale());
    ASSERT_FALSE(s.exited) << sigabbrev_np(sig) << " ended the program";
    EXPECT_NE(e2e::ProcessState(s.pid), 'T') << sigabbrev_np(sig) << " stopped the program";
    EXPECT_TRUE(s.altScreen) << sigabbrev_np(sig) << " gave the terminal back";
  }
  e2e::ScreenImage now;
  e2e::Settle(s, 80, e2e::DefaultTimeoutMs, &now);
  EXPECT_TRUE(now == first) << e2e::ScreenDump(s);
  AnswerAndEnd(s, "n", 0);
}

// --- A terminal that does not take the output as it comes ---

// Left non-blocking by an earlier program, the terminal refuses writes while
// it is full; nothing the screen needs may be dropped.
TEST_F(TerminalE2e, ANonBlockingTerminalGetsEveryFrameWhole) {
  e2e::LaunchOptions options;
  options.nonBlocking = true;
  e2e::Session s;
  ASSERT_TRUE(StartOnTarget(s, options));
  const std::vector<std::string> first = Rows(s);
  // Full repaints, many times the terminal's buffer, while nobody reads.
  for (int i = 0; i < 25; ++i) {
    ASSERT_TRUE(e2e::Resize(s, i % 2 == 1 ? 26 : 25, 80));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  e2e::Settle(s);
  EXPECT_EQ(Rows(s), first) << e2e::ScreenDump(s);
  // Then a session as usual: the colour is changed and saved.
  for (std::string_view key : {"\r", "c", "s", "\x1b[D", "\r", "\x1b", "\x1b"}) Press(s, key);
  AnswerAndEnd(s, "y", 0);
  EXPECT_EQ(static_cast<std::uint8_t>(e2e::ReadFile(target_)[SampleBlockOffset + SelectEntry]), 0x1E);
}

// A terminating signal ends a write stalled on a terminal nobody reads.
TEST_F(TerminalE2e, ATerminatingSignalEndsAWriteNobodyReads) {
  e2e::Session s;
  ASSERT_TRUE(StartOnTarget(s));
  for (int i = 0; i < 24; ++i) {
    ASSERT_TRUE(e2e::Resize(s, 25 + i % 2, 80));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(e2e::SendSignal(s, SIGTERM));
  // Not a byte read meanwhile: the program must end on its own.
  EXPECT_TRUE(e2e::WaitForState(s.pid, 'Z', 1000 * e2e::TimeScale())) << "the program waits on the terminal";
  ASSERT_TRUE(e2e::WaitForExit(s));
  EXPECT_EQ(e2e::ExitCode(s), 128 + SIGTERM);
  EXPECT_TRUE(e2e::ReadFile(target_) == sample_);
}

// --- Keys that come as escape sequences ---

struct EscapeKeyCase {
  const char* name;
  std::string_view bytes;  // typed at the root bar after a change
};

// None of these is Esc: the root bar stays, the next Esc leaves, and Y saves
// the change made before them.
const EscapeKeyCase EscapeKeyCases[] = {
    {"AltX", "\x1bx"},
    {"AltY", "\x1by"},
    {"AltBracket", "\x1b["},
    {"UnknownCsi", "\x1b[99~"},
    {"UnknownCsiWithParameters", "\x1b[1;5Z"},
    {"UnknownSs3", "\x1bOz"},
    {"CtrlJ", "\n"},
};

class EscapeKeyTest : public TerminalE2e, public testing::WithParamInterface<EscapeKeyCase> {};

TEST_P(EscapeKeyTest, IsOneKeyAndLeavesTheChangeToSave) {
  e2e::Session s;
  ASSERT_TRUE(StartOnTarget(s));
  for (std::string_view key : {"\r", "c", "s", "\x1b[D", "\r", "\x1b", "\x1b"}) Press(s, key);
  ASSERT_FALSE(QuestionShown(s));
  const std::vector<std::string> before = Rows(s);
  Press(s, GetParam().bytes);
  EXPECT_EQ(Rows(s), before) << e2e::ScreenDump(s);
  AnswerAndEnd(s, "y", 0);
  EXPECT_EQ(static_cast<std::uint8_t>(e2e::ReadFile(target_)[SampleBlockOffset + SelectEntry]), 0x1E);
}

INSTANTIATE_TEST_SUITE_P(Keys, EscapeKeyTest, testing::ValuesIn(EscapeKeyCases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
