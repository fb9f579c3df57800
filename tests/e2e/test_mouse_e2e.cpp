// The built program's input on a real terminal: a whole session by the
// mouse, with mouse reporting on while the program runs and off after it
// (read from the program's output, and from tmux, which keeps a pane's
// modes), presses at the size notice; and a signal that ends the program at
// once under a key binding that holds no Esc.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/vterm_harness.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using e2e::FirstScreenShown;
using e2e::Marker;
using e2e::ProgramPath;
using e2e::QuestionShown;
using e2e::SampleBlockOffset;
using e2e::SampleToolPath;

inline constexpr int StatusUnselectEntry = 11;

// What ncurses sends for xterm and xterm-256color (their XM) to turn SGR
// reports of presses and releases off.
inline constexpr std::string_view MouseOff = "\x1b[?1006;1000l";

// SGR reports of a press and its release at a 1-based cell: button 0 left,
// 1 middle, 2 right, 64 the wheel up.
std::string Report(int button, int col, int row) {
  const std::string cell = std::to_string(button) + ";" + std::to_string(col) + ";" + std::to_string(row);
  return "\x1b[<" + cell + "M" + "\x1b[<" + cell + "m";
}
std::string LeftClick(int col, int row) { return Report(0, col, row); }
std::string RightClick(int col, int row) { return Report(2, col, row); }

// The STATUS bar (row 22) is open.
bool StatusBarShown(const e2e::Session& s) {
  return e2e::RowText(s, 22).find("SELECT  UNSELECT") != std::string::npos;
}
// The picker's cursor cell (code page 437 character 8) at a 1-based cell.
bool PickerCursorAt(const e2e::Session& s, int col, int row) {
  return e2e::CellAt(s, row, col).ch == U'\u25D8';
}

// The mouse modes (9, 1000-1003, 1005, 1006, 1015) that the program's output
// leaves set, as a terminal reading it would have them at the end: every
// DEC private mode set and reset, each of its parameters, in order.
std::string MouseModesLeftOn(const std::string& output) {
  std::map<int, bool> on;
  for (std::size_t at = output.find("\x1b[?"); at != std::string::npos; at = output.find("\x1b[?", at + 1)) {
    std::size_t end = output.find_first_not_of("0123456789;", at + 3);
    if (end == std::string::npos) break;
    if (output[end] != 'h' && output[end] != 'l') continue;
    std::istringstream params(output.substr(at + 3, end - at - 3));
    for (std::string n; std::getline(params, n, ';');) {
      if (!n.empty()) on[std::stoi(n)] = output[end] == 'h';
    }
  }
  std::string left;
  for (int mode : {9, 1000, 1001, 1002, 1003, 1005, 1006, 1015}) {
    if (on[mode]) left += std::to_string(mode) + " ";
  }
  return left;
}

std::vector<std::string> EnvironmentWithTerm(const std::string& term) {
  std::vector<std::string> env = e2e::StandardEnvironment();
  for (std::string& v : env) {
    if (v.starts_with("TERM=")) v = "TERM=" + term;
  }
  return env;
}

class MouseE2e : public e2e::TargetDirTest {
 protected:

  bool StartOnTarget(e2e::Session& s, const std::string& program, const std::string& term) {
    e2e::LaunchOptions options;
    options.argv = {program, target_};
    options.env = EnvironmentWithTerm(term);
    return TargetDirTest::StartOnTarget(s, options);
  }
};

void Type(e2e::Session& s, std::string_view bytes) {
  e2e::Send(s, bytes);
  e2e::Settle(s);
}

// --- A session by the mouse ---

class MouseSessionTest : public MouseE2e, public testing::WithParamInterface<const char*> {};

TEST_P(MouseSessionTest, SavesTheClickedColourAndLeavesReportingOff) {
  e2e::Session s;
  ASSERT_TRUE(StartOnTarget(s, ProgramPath, GetParam()));
  EXPECT_EQ(MouseModesLeftOn(s.output), "1000 1006 ") << "mouse reporting is not on";
  // The wheel and the middle button over STATUS do nothing.
  Type(s, Report(64, 22, 24) + Report(65, 22, 24) + Report(1, 22, 24));
  EXPECT_FALSE(StatusBarShown(s)) << e2e::ScreenDump(s);

  // STATUS on the root bar opens its bar; UNSELECT opens the picker on its
  // colour (black on cyan).
  Type(s, LeftClick(22, 24));
  ASSERT_TRUE(StatusBarShown(s)) << e2e::ScreenDump(s);
  Type(s, LeftClick(48, 22));
  ASSERT_TRUE(PickerCursorAt(s, 62, 18)) << e2e::ScreenDump(s);

  // Yellow on blue, then the same cell again keeps it.
  Type(s, LeftClick(76, 16));
  ASSERT_TRUE(PickerCursorAt(s, 76, 16)) << e2e::ScreenDump(s);
  Type(s, LeftClick(76, 16));
  EXPECT_FALSE(PickerCursorAt(s, 76, 16)) << "the picker stays open:\n" << e2e::ScreenDump(s);

  // Right presses close the STATUS bar and leave the root: the question,
  // which presses do not answer.
  Type(s, RightClick(1, 1));
  EXPECT_FALSE(StatusBarShown(s)) << e2e::ScreenDump(s);
  Type(s, RightClick(1, 1));
  ASSERT_TRUE(QuestionShown(s)) << e2e::ScreenDump(s);
  Type(s, LeftClick(1, 15) + RightClick(1, 15) + LeftClick(40, 24));
  ASSERT_FALSE(s.exited) << "a press answered the question";
  ASSERT_TRUE(QuestionShown(s)) << e2e::ScreenDump(s);

  ASSERT_TRUE(e2e::Send(s, "y"));
  ASSERT_TRUE(e2e::WaitForExit(s));
  EXPECT_EQ(e2e::ExitCode(s), 0);
  EXPECT_EQ(e2e::GivenBackProblems(s), "");
  std::string expected = sample_;
  expected[SampleBlockOffset + StatusUnselectEntry] = 0x1E;
  EXPECT_TRUE(e2e::ReadFile(target_) == expected) << "the saved target is not as clicked";

  // Reporting was turned off before the alternate screen was left, and
  // nothing turned it on again.
  const std::size_t off = s.output.rfind(MouseOff);
  ASSERT_NE(off, std::string::npos) << "mouse reporting was never turned off";
  EXPECT_LT(off, s.output.rfind("\x1b[?1049l"));
  EXPECT_EQ(MouseModesLeftOn(s.output), "") << "mouse modes left on";
}

INSTANTIATE_TEST_SUITE_P(Terminals, MouseSessionTest, testing::Values("xterm-256color", "xterm"),
                         [](const auto& p) { return std::string(p.param) == "xterm" ? "Xterm" : "Xterm256"; });

// --- Reporting as a real terminal keeps it: tmux ---

// Runs a tmux command on the test's own server; gives what it printed.
std::string Tmux(const std::string& socket, const std::string& args) {
  const std::string command = "tmux -L " + socket + " -f /dev/null " + args + " 2>/dev/null";
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    ::pclose(pipe);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// tmux follows the modes the program sets and, after the program has ended,
// shows what it left: a pane whose mouse flags are off sends no reports
// when the user clicks or turns the wheel.
TEST_F(MouseE2e, ATerminalReportsPressesOnlyWhileTheProgramRuns) {
  const std::string socket = "vrex-mouse-" + std::to_string(::getpid());
  if (Tmux(socket, "-V").empty()) GTEST_SKIP() << "tmux is not installed";
  const std::string flags = "display -p '#{mouse_standard_flag} #{mouse_sgr_flag} #{mouse_any_flag} #{pane_dead}'";
  Tmux(socket, "start-server \\; set -g default-terminal xterm-256color \\; set -g remain-on-exit on \\; "
               "new-session -d -x 80 -y 25 '" + ProgramPath + " " + target_ + "'");
  const auto shown = [&] { return Tmux(socket, "capture-pane -p").find("HELP") != std::string::npos; };
  for (int i = 0; i < 100 * e2e::TimeScale() && !shown(); ++i) ::usleep(50000);
  ASSERT_TRUE(shown()) << Tmux(socket, "capture-pane -p");
  EXPECT_EQ(Tmux(socket, flags), "1 1 1 0") << "presses, SGR, any: on while the program runs";

  Tmux(socket, "send-keys -l \"$(printf '\\033[<0;22;24M\\033[<0;22;24m')\"");
  const auto statusBar = [&] { return Tmux(socket, "capture-pane -p").find("SELECT  UNSELECT") != std::string::npos; };
  for (int i = 0; i < 40 * e2e::TimeScale() && !statusBar(); ++i) ::usleep(50000);
  EXPECT_TRUE(statusBar()) << "the press did not open STATUS:\n" << Tmux(socket, "capture-pane -p");
  Tmux(socket, "send-keys Escape");
  ::usleep(200000);
  Tmux(socket, "send-keys Escape");
  ::usleep(200000);
  Tmux(socket, "send-keys n");
  const auto dead = [&] { return Tmux(socket, "display -p '#{pane_dead}'") == "1"; };
  for (int i = 0; i < 100 * e2e::TimeScale() && !dead(); ++i) ::usleep(50000);
  EXPECT_EQ(Tmux(socket, flags), "0 0 0 1") << "mouse flags after the end";
  Tmux(socket, "kill-server");
}

// --- Presses while the terminal is too small ---

TEST_F(MouseE2e, PressesAtTheSizeNoticeAreIgnored) {
  e2e::Session s;
  ASSERT_TRUE(StartOnTarget(s, ProgramPath, "xterm-256color"));
  ASSERT_TRUE(e2e::Resize(s, 23, 80));
  ASSERT_TRUE(e2e::WaitFor(s, [](const e2e::Session& t) { return e2e::ScreenContains(t, "80 x 24"); }))
      << e2e::ScreenDump(s);
  // Presses that would open STATUS and leave the root if they were acted on or kept.
  Type(s, LeftClick(22, 24) + RightClick(1, 1) + RightClick(1, 1));
  // One row short the screen is back, all but its last row, and presses act.
  ASSERT_TRUE(e2e::Resize(s, 24, 80));
  ASSERT_TRUE(e2e::WaitFor(s, FirstScreenShown)) << e2e::ScreenDump(s);
  e2e::Settle(s);
  EXPECT_FALSE(StatusBarShown(s)) << e2e::ScreenDump(s);
  EXPECT_FALSE(QuestionShown(s)) << e2e::ScreenDump(s);
  // The session goes on by the mouse.
  Type(s, LeftClick(22, 24));
  EXPECT_TRUE(StatusBarShown(s)) << e2e::ScreenDump(s);
  Type(s, "\x1b");
  Type(s, "\x1b");
  AnswerQuestion(s, "n", 0);
  EXPECT_TRUE(e2e::ReadFile(target_) == sample_);
}

// --- A signal under a key binding that holds no Esc ---

// Arrows and Enter only. After a signal every key read gives Esc, which this
// binding maps to nothing: the program must end all the same.
const std::uint8_t NoEscBinding[] = {3, 0x00, 0x48, 2, 3, 0x00, 0x50, 3, 3, 0x00, 0x4B, 6,
                                     3, 0x00, 0x4D, 7, 2, 0x0D, 9, 0};
inline constexpr std::size_t KeyTableAreaSize = 90;

// A copy of the program with its key binding (the 90 bytes after the text
// "menu key binding") replaced; empty when the text is not found once.
std::string PatchedProgram(const std::string& dir) {
  std::string image = e2e::ReadFile(ProgramPath);
  const std::string id = "menu key binding";
  const std::size_t at = image.find(id);
  if (at == std::string::npos || image.find(id, at + 1) != std::string::npos) return {};
  if (at + id.size() + KeyTableAreaSize > image.size()) return {};
  std::string area(KeyTableAreaSize, '\0');
  for (std::size_t i = 0; i < sizeof NoEscBinding; ++i) area[i] = static_cast<char>(NoEscBinding[i]);
  image.replace(at + id.size(), KeyTableAreaSize, area);
  const std::string path = dir + "/vrex-setup-no-esc";
  std::ofstream(path, std::ios::binary).write(image.data(), static_cast<std::streamsize>(image.size()));
  if (::chmod(path.c_str(), 0755) != 0) return {};
  return path;
}

struct NoEscCase {
  const char* name;
  std::vector<std::string_view> keys;  // from the first screen
  int signal;
};

const NoEscCase NoEscCases[] = {
    {"RootTerm", {}, SIGTERM},
    {"SubBarTerm", {"\r", "\x1b[C"}, SIGTERM},
    {"SubBarHup", {"\r", "c"}, SIGHUP},
    {"PickerTerm", {"\r", "c", "s", "\x1b[D"}, SIGTERM},
};

void PrintTo(const NoEscCase& c, std::ostream* os) { *os << c.name; }

class NoEscSignalTest : public MouseE2e, public testing::WithParamInterface<NoEscCase> {};

TEST_P(NoEscSignalTest, EndsWithinASecond) {
  const NoEscCase& c = GetParam();
  const std::string program = PatchedProgram(dir_);
  ASSERT_FALSE(program.empty()) << "the key binding was not found in " << ProgramPath;
  e2e::Session s;
  ASSERT_TRUE(StartOnTarget(s, program, "xterm-256color"));
  // The binding is in force: Esc does not leave the root.
  Type(s, "\x1b");
  Type(s, "\x1b");
  ASSERT_FALSE(QuestionShown(s)) << "Esc acted although the binding has none";
  for (std::string_view key : c.keys) Type(s, key);
  ASSERT_FALSE(s.exited);

  const auto sent = Clock::now();
  ASSERT_TRUE(e2e::SendSignal(s, c.signal));
  // A second (stretched by the time scale, as every wait of the harness is).
  const bool ended = e2e::WaitForExit(s, 1000);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count();
  if (!ended) {
    e2e::SendSignal(s, SIGKILL);
    e2e::WaitForExit(s);
  }
  ASSERT_TRUE(ended) << "still running " << ms << " ms after the signal";
  EXPECT_EQ(e2e::ExitCode(s), 128 + c.signal);
  EXPECT_EQ(e2e::GivenBackProblems(s), "");
  EXPECT_TRUE(e2e::ReadFile(target_) == sample_) << "the target changed";
}

INSTANTIATE_TEST_SUITE_P(Signals, NoEscSignalTest, testing::ValuesIn(NoEscCases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
