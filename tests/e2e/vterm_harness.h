// The end-to-end harness: the program under test run in a pseudo-terminal
// (tests/pty/pty_session.h) and what the tests look at besides its cells,
// colours and cursor: the tty modes, the files, the first screen and the
// question, and a fixture with a sample target of its own.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/pty/pty_session.h"

namespace e2e {

// The program under test and the tool that makes its sample target.
inline const std::string ProgramPath = VREX_BINARY_DIR "/vrex-setup";
inline const std::string SampleToolPath = VREX_BINARY_DIR "/vrex-sample-target";

// The 12 characters in front of the colour bytes.
inline constexpr std::string_view Marker = "Colors setup";
// The sample target's first colour byte.
inline constexpr std::size_t SampleBlockOffset = 2662;
inline constexpr int ColourCount = 21;
inline constexpr int QuestionRow = 15;
inline constexpr std::string_view Question = "Save setup?";
// The user and group nobody.
inline constexpr int NobodyId = 65534;

// A path of the program that the user nobody can run on a file in dir: the
// build's own, or, where that is out of nobody's reach (a fresh clone in a
// private directory), a copy in dir; empty when there is none.
std::string ProgramNobodyCanRun(const std::string& dir);

// Key sequences as an xterm sends them.
inline constexpr std::string_view KeyEsc = "\x1b";
inline constexpr std::string_view KeyEnter = "\r";
inline constexpr std::string_view KeyUp = "\x1b[A";
inline constexpr std::string_view KeyDown = "\x1b[B";
inline constexpr std::string_view KeyRight = "\x1b[C";
inline constexpr std::string_view KeyLeft = "\x1b[D";
inline constexpr std::string_view KeyHome = "\x1b[H";
inline constexpr std::string_view KeyEnd = "\x1b[F";
inline constexpr std::string_view KeyF1 = "\x1bOP";

// The PC colour (0-15) whose VGA value lies within ΔE76 8 of rgb, the
// nearest one; -1 when none does.
int PcColourShown(std::uint32_t rgb);

// Sends one key and lets the program answer it (Settle).
void Press(Session& s, std::string_view key);
// Presses each key in turn.
void PressAll(Session& s, const std::vector<std::string_view>& keys);

// Reads the pty slave's current modes by opening it by name.
bool CurrentModes(const Session& s, termios* modes);

// True when two sets of tty modes are the same in every field that stty shows.
bool SameModes(const termios& a, const termios& b);

// The modes as stty -g would print them, for failure messages.
std::string DescribeModes(const termios& modes);

// What is wrong with the terminal after the program took it and ended: the
// alternate screen not left, the cursor hidden, mouse reporting, the pen,
// the line-drawing set or keypad mode left on, the tty modes changed, or
// something changed that cannot be given back (the palette reset, meta
// mode); empty when it was given back.
std::string GivenBackProblems(const Session& s);

// The process state letter of pid as /proc shows it ('T' stopped, 'Z'
// ended), 0 if unknown.
char ProcessState(pid_t pid);
// Waits up to timeoutMs for pid to be in state; whether it came to be.
bool WaitForState(pid_t pid, char state, int timeoutMs);

// The environment a multiplexer (tmux, GNU screen, mosh) runs the program
// in: xterm-256color, a UTF-8 locale, a plain PATH, and home as HOME and as
// the multiplexers' socket folders, so that no user's configuration or
// server is met.
std::vector<std::string> MultiplexerEnvironment(const std::string& home);

// The multiplexers the program is run in, where installed.
struct Multiplexer {
  const char* name;
  const char* path;
  bool gnuScreen;  // GNU screen, else tmux
};
inline constexpr Multiplexer Multiplexers[] = {{"GnuScreen", "/usr/bin/screen", true},
                                               {"Tmux", "/usr/bin/tmux", false}};
// Sets options to run the program on target inside m at its defaults, in
// workDir, with home (made here) as its home and socket folder; false where
// home cannot be made.
bool InMultiplexer(const Multiplexer& m, const std::string& home, const std::string& target,
                   const std::string& workDir, LaunchOptions* options);

// The only child of the process the session runs (a shell's job): 0 where
// there is none.
pid_t OnlyChild(const Session& s);

// Runs argv (argv[0] a path) outside the pty, stdin and stdout on /dev/null,
// and gives its exit code, -1 when it did not start or return.
int RunCommand(const std::vector<std::string>& argv);

// The whole content of a file, empty when it cannot be read.
std::string ReadFile(const std::string& path);

// Writes bytes as the whole content of a file; false on failure.
bool WriteFile(const std::string& path, std::string_view bytes);

// The closing question stands on its row.
bool QuestionShown(const Session& s);
// The first screen stands: the sample's listing in the preview and the root bar.
bool FirstScreenShown(const Session& s);

// A fresh directory under the temporary directory for each test, holding the
// sample target, removed afterwards; skips when the program is not built.
class TargetDirTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the program on the target (the built program in dir_ unless the
  // options name another argv or directory) and waits for the first screen;
  // false, with the failure recorded, when it does not come.
  bool StartOnTarget(Session& s, LaunchOptions options = {});

  // At the question: types the answer, and the program must end with
  // exitCode and the terminal given back.
  void AnswerQuestion(Session& s, std::string_view answer, int exitCode);

  std::string dir_;     // the directory
  std::string target_;  // dir_/vrex.exe, the sample target
  std::string sample_;  // its bytes as made
};

}  // namespace e2e
