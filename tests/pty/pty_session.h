// A program run in a pseudo-terminal whose output is read back through a
// libvterm screen: the one launcher of the end-to-end tests and of the pty
// benchmark, with the one rule for when the screen has settled.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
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

// A terminal that keeps a palette of 16 entries and answers OSC 4 questions
// about it, as st, rxvt-unicode or PuTTY do (libvterm keeps none). Where it
// is on, it answers DA1 itself (as a VT102) and libvterm answers nothing, so
// that the answers come in the order of the questions.
struct PaletteTerminal {
  bool on = false;
  bool answers = true;           // answers OSC 4 and DA1 at all
  std::string ending = "\a";     // of its OSC answers: "\a" (st, PuTTY), "\x1b" (rxvt-unicode), "\x1b\\"
  bool takesSet = true;          // OSC 4 with a colour sets the entry (PuTTY, Konsole: ignored)
  bool takesReset = true;        // OSC 104 brings back the defaults (rxvt-unicode: ignored)
  std::uint32_t entries[16] = {};   // 0xRRGGBB, now
  std::uint32_t defaults[16] = {};  // what OSC 104 brings back
  int questions = 0;  // OSC 4 questions read
  int sets = 0;       // OSC 4 settings read, taken or not
  int resets = 0;     // OSC 104 read
  std::size_t scanned = 0;  // the program's output before this is read
};

// How to start a program: argv[0] is the path that is executed.
struct LaunchOptions {
  std::vector<std::string> argv;
  int rows = 25;
  int cols = 80;
  // The pty reports no size (0 × 0), as a serial line may; the screen read
  // back is still rows × cols.
  bool unsized = false;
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
  // Signals the program starts with ignored (as nohup or trap '' INT leave them).
  std::vector<int> ignoredSignals;
  // A file (another terminal, say) the program's standard output is opened
  // on instead of the pty; empty keeps the pty.
  std::string stdoutPath;
  // libvterm's answers to the program's questions go back to it; without,
  // the terminal answers nothing (a test sends answers of its own).
  bool terminalAnswers = true;
  // The palette the terminal keeps and answers for; off: none.
  PaletteTerminal palette;
  // The program runs in the background of its terminal in a process group
  // that is orphaned, as one left running by a shell that ended: the
  // terminal refuses it any change of its modes (EIO).
  bool orphanedBackground = false;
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
  std::chrono::steady_clock::time_point started{};  // right before the fork
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  int rows = 0;
  int cols = 0;
  bool altScreen = false;         // the alternate screen is active now
  bool altScreenEntered = false;  // it was active at some time
  bool cursorVisible = true;
  bool mouseReporting = false;         // the terminal reports the mouse now
  bool mouseReportingEntered = false;  // it did at some time
  std::string output;  // every byte the program wrote, as written
  std::size_t modesScanned = 0;  // output before this looked at for DEC private modes
  bool outputClosed = false;  // the slave side is closed: no more output
  bool exited = false;
  int waitStatus = 0;  // as waitpid gives it, once exited
  rusage usage{};      // the program's, once exited
  PaletteTerminal palette;  // as the options gave it, kept up with the program's output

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
  friend bool operator==(const TermCell&, const TermCell&) = default;
};

// The whole screen, row by row, and how many of its cells are not blank.
struct ScreenImage {
  std::vector<TermCell> cells;
  int inked = 0;
  friend bool operator==(const ScreenImage& a, const ScreenImage& b) { return a.cells == b.cells; }
};

// TERM=xterm-256color, LANG and LC_ALL C.UTF-8, a plain PATH and the caller's HOME.
std::vector<std::string> StandardEnvironment();

// Opens a pty of the given size and starts the program in it; false with a reason on failure.
bool Start(Session& s, const LaunchOptions& options, std::string* reason = nullptr);

// Writes bytes to the program's terminal input.
bool Send(Session& s, std::string_view bytes);

// Writes bytes to the program's terminal input while reading its output,
// so that neither side waits on the other however many bytes there are;
// false when they are not all written within timeoutMs.
bool SendWhileReading(Session& s, std::string_view bytes, int timeoutMs = DefaultTimeoutMs);

// Writes as many of the bytes as the terminal's input takes without
// waiting (the program stopped, say); gives how many it took.
std::size_t SendWhatFits(Session& s, std::string_view bytes);

// Sets the pty's window size (the kernel sends SIGWINCH) and resizes the screen.
bool Resize(Session& s, int rows, int cols);

// Sends a signal to the program.
bool SendSignal(Session& s, int signal);

// Reads once, waiting at most timeoutMs, and feeds it to the screen; false when nothing came.
bool ReadOnce(Session& s, int timeoutMs);

// Reads whatever output arrives within timeoutMs and feeds it to the screen.
void Pump(Session& s, int timeoutMs);

// Reads output until pred holds (true) or the deadline passes (false).
bool WaitFor(Session& s, const std::function<bool(const Session&)>& pred,
             int timeoutMs = DefaultTimeoutMs);

// Reads output until none has come for quietMs (stretched by TimeScale), or
// only blinking goes on (the screen swaps between two images: it stops at
// the one with more ink), or the output ends, or maxMs have passed (false
// then). settled, when given, gets the screen it stopped at; when the
// program has left a blank screen behind (as one does that leaves the
// alternate screen as it ends), the last one that was not blank.
bool Settle(Session& s, int quietMs = 80, int maxMs = DefaultTimeoutMs,
            ScreenImage* settled = nullptr);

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

// The whole screen as it stands.
ScreenImage ImageOf(const Session& s);

// One 1-based row as UTF-8, trailing blanks removed.
std::string RowText(const Session& s, int row);

// The whole screen, one line per row, for failure messages.
std::string ScreenDump(const Session& s);

// True when some row contains text.
bool ScreenContains(const Session& s, std::string_view text);

// The cursor's 1-based row and column.
void CursorPos(const Session& s, int* row, int* col);

}  // namespace e2e
