// A small end-to-end harness: runs a program in a pseudo-terminal and reads
// its output back through a libvterm screen, so tests can look at cells,
// colours, the alternate screen, the cursor and the tty modes.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace e2e {

// Colour index of a cell that uses the terminal's default colour.
inline constexpr int DefaultColour = -1;
// Colour index of a cell that was given a direct RGB colour.
inline constexpr int RgbColour = -2;

inline constexpr int DefaultTimeoutMs = 5000;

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

// How to start a program: argv[0] is the path that is executed.
struct LaunchOptions {
  std::vector<std::string> argv;
  int rows = 25;
  int cols = 80;
  // The whole environment, "NAME=value" each; empty means StandardEnvironment().
  std::vector<std::string> env;
  // Working directory of the program; empty keeps the caller's.
  std::string workDir;
  // Run as this user and group instead of the caller's (needs root); -1 keeps them.
  int uid = -1;
  int gid = -1;
  // RLIMIT_FSIZE for the program; -1 sets none. SIGXFSZ is left at its
  // default: the program must ignore it itself.
  long long fileSizeLimit = -1;
  // The terminal's open file left non-blocking, as an earlier program may leave it.
  bool nonBlocking = false;
  // RLIMIT_AS for the program (ulimit -v), in bytes; -1 sets none.
  long long addressSpaceLimit = -1;
  // Standard descriptors (0, 1, 2) the program starts with closed.
  std::vector<int> closedDescriptors;
  // libvterm's answers to the program's questions go back to it; without,
  // the terminal answers nothing (a test sends answers of its own).
  bool terminalAnswers = true;
};

// Words of VREX_E2E_WRAPPER, put before every program that Start runs (the
// first word looked up on PATH), e.g. a valgrind command line; empty when unset.
std::vector<std::string> WrapperCommand();

// The factor by which waits are stretched: VREX_E2E_TIME_SCALE, or 1.
int TimeScale();

// One program running in a pty, with the terminal state read back from it.
struct Session {
  pid_t pid = -1;
  int master = -1;
  std::string slaveName;
  termios modesAtStart{};  // the slave's modes before the program started
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  int rows = 0;
  int cols = 0;
  bool altScreen = false;         // the alternate screen is active now
  bool altScreenEntered = false;  // it was active at some time
  bool cursorVisible = true;
  std::string output;  // every byte the program wrote, as written
  bool outputClosed = false;  // the slave side is closed: no more output
  bool exited = false;
  int waitStatus = 0;  // as waitpid gives it, once exited

  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session();
};

// One screen cell as the terminal shows it.
struct TermCell {
  char32_t ch = U' ';  // blank for a cell never written
  int fg = DefaultColour;  // colour index, DefaultColour or RgbColour
  int bg = DefaultColour;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  // The colours as the terminal shows them, 0xRRGGBB: libvterm's palette
  // for colours 0-15, xterm's own for 16-255, or the RGB sent.
  std::uint32_t fgRgb = 0;
  std::uint32_t bgRgb = 0;
};

// The PC colour (0-15) whose VGA value lies within ΔE76 8 of rgb, the
// nearest one; -1 when none does.
int PcColourShown(std::uint32_t rgb);

// TERM=xterm-256color, LANG and LC_ALL C.UTF-8, a plain PATH and the caller's HOME.
std::vector<std::string> StandardEnvironment();

// Opens a pty of the given size and starts the program in it; false with a reason on failure.
bool Start(Session& s, const LaunchOptions& options, std::string* reason = nullptr);

// Writes bytes to the program's terminal input.
bool Send(Session& s, std::string_view bytes);

// Sends one key and lets the program answer it (Settle).
void Press(Session& s, std::string_view key);
// Presses each key in turn.
void PressAll(Session& s, const std::vector<std::string_view>& keys);

// Sets the pty's window size (the kernel sends SIGWINCH) and resizes the screen.
bool Resize(Session& s, int rows, int cols);

// Sends a signal to the program.
bool SendSignal(Session& s, int signal);

// Reads whatever output arrives within timeoutMs and feeds it to the screen.
void Pump(Session& s, int timeoutMs);

// Reads output until pred holds (true) or the deadline passes (false).
bool WaitFor(Session& s, const std::function<bool(const Session&)>& pred,
             int timeoutMs = DefaultTimeoutMs);

// Reads output until none has come for quietMs (stretched by TimeScale), or
// only blinking goes on (the screen swaps between two images: it stops at
// the one with more ink), or maxMs have passed; false in that case.
bool Settle(Session& s, int quietMs = 80, int maxMs = DefaultTimeoutMs);

// Feeds bytes to the terminal as if the program had written them.
void FeedTerminal(Session& s, std::string_view bytes);

// Reads output until the program has ended and its output is drained.
bool WaitForExit(Session& s, int timeoutMs = DefaultTimeoutMs);

// Exit code of a program that ended by returning; -1 otherwise or while running.
int ExitCode(const Session& s);

// Signal that ended the program; 0 if it returned or is running.
int KilledBy(const Session& s);

// The cell at 1-based row and column; a default cell outside the screen.
TermCell CellAt(const Session& s, int row, int col);

// One 1-based row as UTF-8, trailing blanks removed.
std::string RowText(const Session& s, int row);

// The whole screen, one line per row, for failure messages.
std::string ScreenDump(const Session& s);

// True when some row contains text.
bool ScreenContains(const Session& s, std::string_view text);

// The cursor's 1-based row and column.
void CursorPos(const Session& s, int* row, int* col);

// Reads the pty slave's current modes by opening it by name.
bool CurrentModes(const Session& s, termios* modes);

// True when two sets of tty modes are the same in every field that stty shows.
bool SameModes(const termios& a, const termios& b);

// The modes as stty -g would print them, for failure messages.
std::string DescribeModes(const termios& modes);

// What is wrong with the terminal after the program took it and ended: the
// alternate screen not left, the cursor hidden, the tty modes changed; empty
// when it was given back.
std::string GivenBackProblems(const Session& s);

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
