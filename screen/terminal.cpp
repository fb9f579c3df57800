// The terminal backend: takes the terminal through ncursesw and gives it
// back, keeps the signals, reads keys as PC KeyCodes and mouse presses as
// MouseEvents, and runs the blink clock. What the terminal looks like is
// terminal_look.cpp's business and what it is sent is the presenter's
// (terminal_present.cpp).

#define NCURSES_NOMACROS
#define NCURSES_WIDECHAR 1
#include <curses.h>

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "screen/terminal.h"
#include "screen/terminal_look.h"
#include "screen/terminal_present.h"

namespace vrex::screen {

Capability ExpandTerminalString(const char* text, int p1, int p2) {
  if (!IsTerminalString(text)) return Capability{};
  return MakeCapability(tiparm(text, p1, p2));
}

namespace {

// What a caught signal does: ends the key wait, asks for a redraw, stops
// the program (the terminal given back meanwhile) or brings it back, or
// would end it at once, so that the handler gives the terminal back first.
enum class SignalRole : std::uint8_t { Ends, Resize, Stop, Continue, Fatal };

struct CaughtSignal {
  int number;
  SignalRole role;
};

constexpr CaughtSignal kSignals[] = {
    {SIGINT, SignalRole::Ends},     {SIGTERM, SignalRole::Ends},      {SIGHUP, SignalRole::Ends},
    {SIGQUIT, SignalRole::Ends},    {SIGWINCH, SignalRole::Resize},   {SIGTSTP, SignalRole::Stop},
    {SIGCONT, SignalRole::Continue}, {SIGPIPE, SignalRole::Fatal},    {SIGALRM, SignalRole::Fatal},
    {SIGUSR1, SignalRole::Fatal},   {SIGUSR2, SignalRole::Fatal},     {SIGXCPU, SignalRole::Fatal},
    {SIGVTALRM, SignalRole::Fatal}, {SIGPROF, SignalRole::Fatal},     {SIGSEGV, SignalRole::Fatal},
    {SIGBUS, SignalRole::Fatal},    {SIGFPE, SignalRole::Fatal},      {SIGILL, SignalRole::Fatal},
    {SIGABRT, SignalRole::Fatal},   {SIGTRAP, SignalRole::Fatal},     {SIGSYS, SignalRole::Fatal},
};
constexpr int kCaughtCount = sizeof(kSignals) / sizeof(kSignals[0]);

// The signals that a fault raises; sent by kill, they are raised again.
bool IsFault(int sig) {
  return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL || sig == SIGTRAP || sig == SIGSYS;
}

// How long a lone Esc waits for the rest of an escape sequence, in ms.
constexpr int kEscDelay = 25;

// How long each blink phase lasts, in ms: about what the PC's display
// adapter shows (16 frames at 70 Hz).
constexpr int kBlinkPhaseMs = 250;

struct Terminal {
  bool installed;
  bool localeSet;
  bool utf8;
  SCREEN* term;
  bool taken;
  bool haveModes;
  termios modes;  // the tty modes found at take, given back at release
  bool caught[kCaughtCount];
  struct sigaction previous[kCaughtCount];
  bool hasAltScreen;
  bool blinkOn;            // the phase blinking cells are shown in
  long long nextFlipMs;    // when the phase changes next, on the monotonic clock
  Look look;
  Presenter presenter;
};
Terminal gTerminal;

volatile sig_atomic_t gPendingSignal = 0;
volatile sig_atomic_t gResizePending = 0;
volatile sig_atomic_t gStopPending = 0;
volatile sig_atomic_t gContinuePending = 0;
int gWakeRead = -1;
int gWakeWrite = -1;

// What gives the terminal back from a signal handler, made at the take:
// the pen reset, the cursor shown, the keypad and the alternate screen
// left, written with one write; then the tty modes go back.
struct RestoreString {
  char bytes[512];
  std::size_t length;
  volatile sig_atomic_t armed;  // the terminal is taken and not yet given back
};
RestoreString gRestore;

void AddToRestore(std::string_view text) {
  if (gRestore.length + text.size() > sizeof gRestore.bytes) return;
  std::memcpy(gRestore.bytes + gRestore.length, text.data(), text.size());
  gRestore.length += text.size();
}

long long NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Records the signal and wakes the key wait through the pipe.
void OnSignal(int sig) {
  int savedErrno = errno;
  if (sig == SIGWINCH) {
    gResizePending = 1;
  } else if (sig == SIGTSTP) {
    gStopPending = 1;
  } else if (sig == SIGCONT) {
    gContinuePending = 1;
  } else if (gPendingSignal == 0) {
    gPendingSignal = sig;
  }
  if (gWakeWrite >= 0) {
    char byte = 0;
    ssize_t ignored = write(gWakeWrite, &byte, 1);
    (void)ignored;
  }
  errno = savedErrno;
}

// A signal that ends the program now: the terminal is given back with
// async-signal-safe calls only, then the signal takes its earlier action.
void OnFatalSignal(int sig, siginfo_t* info, void*) {
  int savedErrno = errno;
  if (gRestore.armed != 0) {
    gRestore.armed = 0;
    ssize_t ignored = write(STDOUT_FILENO, gRestore.bytes, gRestore.length);
    (void)ignored;
    if (gTerminal.haveModes) tcsetattr(STDIN_FILENO, TCSANOW, &gTerminal.modes);
  }
  for (int i = 0; i < kCaughtCount; ++i) {
    if (kSignals[i].number == sig) sigaction(sig, &gTerminal.previous[i], nullptr);
  }
  // A real fault comes back when the instruction runs again; a signal sent
  // by kill or raise (si_code 0 or below) is sent again. It stays blocked
  // until the handler returns.
  if (!IsFault(sig) || info == nullptr || info->si_code <= 0) raise(sig);
  errno = savedErrno;
}

bool OpenWakePipe() {
  if (gWakeRead >= 0) return true;
  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  gWakeRead = fds[0];
  gWakeWrite = fds[1];
  return true;
}

void DrainWakePipe() {
  char buffer[64];
  while (read(gWakeRead, buffer, sizeof buffer) > 0) {
  }
}

// Installed before ncurses starts, so that it leaves SIGINT, SIGTERM,
// SIGTSTP and SIGWINCH to us (it only catches signals whose action is the
// default). No SA_RESTART: the wait must come back when a signal arrives. A
// signal the program was started with ignored stays ignored.
void CatchSignals() {
  Terminal& t = gTerminal;
  struct sigaction plain;
  std::memset(&plain, 0, sizeof plain);
  plain.sa_handler = OnSignal;
  sigemptyset(&plain.sa_mask);
  struct sigaction fatal;
  std::memset(&fatal, 0, sizeof fatal);
  fatal.sa_sigaction = OnFatalSignal;
  fatal.sa_flags = SA_SIGINFO;
  sigemptyset(&fatal.sa_mask);
  for (int i = 0; i < kCaughtCount; ++i) {
    const int sig = kSignals[i].number;
    t.caught[i] = false;
    if (sigaction(sig, nullptr, &t.previous[i]) != 0) continue;
    if (t.previous[i].sa_handler == SIG_IGN) continue;
    t.caught[i] = sigaction(sig, kSignals[i].role == SignalRole::Fatal ? &fatal : &plain, nullptr) == 0;
  }
}

void RestoreSignals() {
  Terminal& t = gTerminal;
  for (int i = 0; i < kCaughtCount; ++i) {
    if (t.caught[i]) sigaction(kSignals[i].number, &t.previous[i], nullptr);
    t.caught[i] = false;
  }
}

// The terminal's size, with ncurses' idea of it brought in line. ncurses
// draws nothing after the take, so stdscr is kept untouched: the key wait
// must never find a reason to refresh it.
void SyncSize(int* rows, int* cols) {
  winsize ws;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row != 0 && ws.ws_col != 0 &&
      (ws.ws_row != getmaxy(stdscr) || ws.ws_col != getmaxx(stdscr))) {
    resizeterm(ws.ws_row, ws.ws_col);
    untouchwin(stdscr);
  }
  *rows = getmaxy(stdscr);
  *cols = getmaxx(stdscr);
}

// Blinking cells show in the given phase from now for one phase's time.
void StartBlinkPhase(bool on) {
  gTerminal.blinkOn = on;
  gTerminal.nextFlipMs = NowMs() + kBlinkPhaseMs;
}

// The next present repaints every cell of a terminal of the current size,
// blinking cells in their on phase.
void Repaint() {
  int rows = 0;
  int cols = 0;
  SyncSize(&rows, &cols);
  InvalidatePresenter(gTerminal.presenter, rows, cols);
  StartBlinkPhase(true);
}

void SetUpInput() {
  raw();  // ^C ^Z ^S ^Q ^\ ^V arrive as keys: no signals, no flow control
  noecho();
  nonl();  // Enter stays ^M
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  set_escdelay(kEscDelay);
  for (int i = 0; i < TerminalKeySequenceCount; ++i) {
    const KeySequence& s = TerminalKeySequences[i];
    // Only where the terminal description leaves the sequence free; one it
    // binds to another key (xterm's Find and Select) is in the key table.
    if (key_defined(s.bytes) == 0) define_key(s.bytes, s.cursesKey);
  }
}

// ---- Mouse reporting: on while the terminal is taken --------------------------
//
// Presses of buttons 1 and 3 are asked for, and the wheel's, which are read
// and dropped: a terminal that reports the mouse sends the wheel as reports
// too, never as keys. No click timing (mouseinterval 0): a press is reported
// at once, and releases are not asked for. ncurses picks the form from the
// terminal description: with kmous "\E[<" and XM (xterm, xterm-256color) it
// sends XM, "\E[?1006;1000h" on and "\E[?1006;1000l" off, and reads the SGR
// reports; with kmous "\E[M" the older "\E[?1000h" form. It writes those
// strings on its own output and flushes them at once, so they never fall
// inside a frame of ours: StartMouse runs after the take's refresh, before
// the first frame, and StopMouse after the last frame is flushed.
constexpr mmask_t kMouseEvents = BUTTON1_PRESSED | BUTTON3_PRESSED | BUTTON4_PRESSED | BUTTON5_PRESSED;

void StartMouse() {
  mouseinterval(0);
  mousemask(kMouseEvents, nullptr);
}

// endwin would turn reporting off too while the mask is set, and the next
// take's refresh on again; with the mask emptied here the off does not hang
// on that, and reporting comes back only by StartMouse.
void StopMouse() { mousemask(0, nullptr); }

// ---- End of mouse reporting -----------------------------------------------------

// The terminal's string of that name; nullptr where it has none.
const char* String(const char* name) {
  const char* s = tigetstr(name);
  return IsTerminalString(s) ? s : nullptr;
}

// Whether the terminal description has the extended capability, whatever
// its type (RGB is a flag in some descriptions, a number or a string in others).
bool HasExtended(const char* name) {
  if (tigetflag(name) > 0) return true;
  if (tigetnum(name) > 0) return true;
  return String(name) != nullptr;
}

// Whether the environment announces direct colour, as terminals that have
// it do: COLORTERM=truecolor or 24bit.
bool EnvironmentHasDirectColour() {
  const char* word = std::getenv("COLORTERM");
  return word != nullptr && (std::strcmp(word, "truecolor") == 0 || std::strcmp(word, "24bit") == 0);
}

// What the terminal declares, read from its description and the environment.
TerminalTraits ReadTraits(bool utf8) {
  TerminalTraits t{};
  t.colours = has_colors() && start_color() == OK ? COLORS : 0;
  t.directColour = EnvironmentHasDirectColour() || HasExtended("RGB") || HasExtended("Tc");
  t.utf8 = utf8;
  t.moveKeepsPen = tigetflag("msgr") > 0;
  t.autoMargin = tigetflag("am") > 0;
  t.wrapGlitch = tigetflag("xenl") > 0;
  t.sgr0 = String("sgr0");
  t.bold = String("bold");
  t.reverse = String("rev");
  t.underline = String("smul");
  t.setaf = String("setaf");
  t.setab = String("setab");
  t.setf = String("setf");
  t.setb = String("setb");
  t.cup = String("cup");
  t.clear = String("clear");
  t.civis = String("civis");
  t.cnorm = String("cnorm");
  t.smacs = String("smacs");
  t.rmacs = String("rmacs");
  t.acsc = String("acsc");
  t.rmam = String("rmam");
  t.smam = String("smam");
  t.ich1 = String("ich1");
  t.ich = String("ich");
  t.smir = String("smir");
  t.rmir = String("rmir");
  return t;
}

enum class Input { None, Char, FunctionKey, Gone, Timeout };

// One input from ncurses: a key already buffered, else the next one after a
// wait that a signal also ends, as does the timeout (-1: none).
Input NextInput(wint_t* value, int timeoutMs) {
  wtimeout(stdscr, 0);
  int r = wget_wch(stdscr, value);
  if (r == OK) return Input::Char;
  if (r == KEY_CODE_YES) return Input::FunctionKey;
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {gWakeRead, POLLIN, 0}};
  int ready = poll(fds, 2, timeoutMs);
  if (ready < 0) return Input::None;
  if (ready == 0) return Input::Timeout;
  if ((fds[1].revents & POLLIN) != 0) DrainWakePipe();
  if (gPendingSignal != 0 || gResizePending != 0 || gStopPending != 0 || gContinuePending != 0)
    return Input::None;
  short in = fds[0].revents;
  if ((in & (POLLERR | POLLNVAL)) != 0) return Input::Gone;
  if ((in & (POLLIN | POLLHUP)) == 0) return Input::None;
  // In raw mode the terminal reports input once a byte is there; a hang-up
  // comes with POLLHUP, and then only what is still unread counts.
  int available = 0;
  if ((in & POLLHUP) != 0 && ioctl(STDIN_FILENO, FIONREAD, &available) == 0 && available == 0)
    return Input::Gone;
  // Bytes are there: wait for the whole key (a UTF-8 character, an escape
  // sequence up to the Esc delay).
  wtimeout(stdscr, -1);
  r = wget_wch(stdscr, value);
  if (r == OK) return Input::Char;
  if (r == KEY_CODE_YES) return Input::FunctionKey;
  return Input::None;
}

// ---- Mouse reports: KEY_MOUSE into a MouseEvent --------------------------------

// The press ncurses has just reported with KEY_MOUSE, taken off its queue (it
// must be, even when the press is to be ignored). False for a report that is
// no press this program takes.
bool TakeMouseEvent(MouseEvent* mouse) {
  MEVENT report;
  if (getmouse(&report) != OK) return false;
  const mmask_t state = report.bstate;
  if ((state & BUTTON1_PRESSED) != 0) {
    mouse->button = MouseButton::Left;
  } else if ((state & BUTTON3_PRESSED) != 0) {
    mouse->button = MouseButton::Right;
  } else if ((state & BUTTON2_PRESSED) != 0) {
    mouse->button = MouseButton::Middle;
  } else if ((state & (BUTTON4_PRESSED | BUTTON5_PRESSED)) != 0) {
    mouse->button = MouseButton::Wheel;
  } else {
    return false;
  }
  mouse->col = report.x + 1;
  mouse->row = report.y + 1;
  return true;
}

// ---- End of mouse reports ---------------------------------------------------------

// Writes text and a line end to fd, whole.
void WriteLine(int fd, std::string_view line) {
  WriteAll(fd, line.data(), line.size(), nullptr);
  WriteAll(fd, "\n", 1, nullptr);
}

// The restore string for this terminal, armed for the fatal-signal handler.
void ArmRestore() {
  const Look& look = gTerminal.look;
  gRestore.length = 0;
  if (look.lineDrawing) AddToRestore(look.rmacs.view());
  AddToRestore(look.sgr0.view());
  AddToRestore(look.cnorm.view());
  AddToRestore(MakeCapability(String("rmkx")).view());
  // Mouse reporting off, in the form ncurses turned it on by.
  if (String("kmous") != nullptr) {
    const char* xm = String("XM");
    AddToRestore(xm != nullptr ? ExpandTerminalString(xm, 0, 0).view() : std::string_view("\x1b[?1000l"));
  }
  AddToRestore(gTerminal.hasAltScreen ? MakeCapability(String("rmcup")).view() : look.clear.view());
  gRestore.armed = 1;
}

// Gives up taking the terminal with the reason given: what was set up so
// far is undone.
bool RefuseTerminal(ShortString* reason, const ShortString& text) {
  Terminal& t = gTerminal;
  if (t.term != nullptr) {
    endwin();
    delscreen(t.term);
    t.term = nullptr;
  }
  if (t.haveModes) tcsetattr(STDIN_FILENO, TCSADRAIN, &t.modes);
  RestoreSignals();
  if (reason != nullptr) *reason = text;
  return false;
}

bool TakeTerminal(ShortString* reason) {
  Terminal& t = gTerminal;
  if (t.taken) return true;
  auto fail = [reason](const char* text) {
    if (reason != nullptr) *reason = Short(text);
    return false;
  };
  if (isatty(STDIN_FILENO) == 0) return fail("standard input is not a terminal");
  if (isatty(STDOUT_FILENO) == 0) return fail("standard output is not a terminal");
  if (!OpenWakePipe()) return fail("cannot set up signal handling (no pipe)");
  if (!t.localeSet) {
    std::setlocale(LC_ALL, "");
    t.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    t.localeSet = true;
  }
  t.haveModes = tcgetattr(STDIN_FILENO, &t.modes) == 0;
  gPendingSignal = 0;
  gResizePending = 0;
  DrainWakePipe();
  CatchSignals();
  if (t.term == nullptr) {
    t.term = newterm(nullptr, stdout, stdin);
    const char* type = std::getenv("TERM");
    if (t.term == nullptr) {
      if (type == nullptr || *type == '\0')
        return RefuseTerminal(reason, Short(type == nullptr ? "the terminal type is not known: TERM is not set"
                                                            : "the terminal type is not known: TERM is empty"));
      return RefuseTerminal(reason, ShortWithEscaped("cannot use the terminal type \"", type, "\""));
    }
    set_term(t.term);
    // A terminal that cannot place the cursor (TERM=dumb, say) would show
    // the screen as a scroll of lines: refuse it while nothing is drawn yet.
    if (String("cup") == nullptr) {
      return RefuseTerminal(
          reason, ShortWithEscaped("the terminal type \"", type != nullptr ? type : "", "\" cannot place the cursor"));
    }
    // Until it has once been through endwin, ncurses flushes its output after
    // every cursor movement: one write per jump. Leaving and taking the
    // screen back once, before anything is drawn, makes it write each
    // refresh in one piece.
    endwin();
    SetUpInput();
    BuildLook(ReadTraits(t.utf8), &t.look);
    t.hasAltScreen = String("smcup") != nullptr;
  } else {
    // Back after a release: the next refresh puts the terminal in full-screen
    // mode again.
    reset_prog_mode();
  }
  SetMonochrome(t.look.mode == ColourMode::Monochrome);
  t.taken = true;
  // ncurses' one refresh: it takes the terminal into full-screen mode and
  // clears it, its cursor left at the top left. From here on this code draws
  // every frame itself and ncurses writes nothing until the release.
  leaveok(stdscr, FALSE);
  wmove(stdscr, 0, 0);
  clearok(curscr, TRUE);
  wrefresh(stdscr);
  StartMouse();
  int rows = 0;
  int cols = 0;
  SyncSize(&rows, &cols);
  ResetPresenter(t.presenter, STDOUT_FILENO, rows, cols);
  t.presenter.out.abandon = &gPendingSignal;
  ArmRestore();
  return true;
}

int ReleaseTerminal() {
  Terminal& t = gTerminal;
  if (!t.taken) return 0;
  t.taken = false;
  gRestore.armed = 0;
  // A signal that came after the last key wait still counts.
  const int pending = gPendingSignal;
  if (pending != 0) {
    // Output a terminal may never read is dropped, so that giving it back
    // cannot wait on it.
    tcflush(STDOUT_FILENO, TCOFLUSH);
  }
  // endwin then finds the terminal as it believes it to be.
  PresentRelease(t.presenter, t.look);
  StopMouse();
  endwin();
  // Without an alternate screen the user's old screen is gone anyway; leave
  // a clean one rather than the program's last frame.
  if (!t.hasAltScreen) {
    Append(t.presenter.out, t.look.clear.view());
    FlushOutput(t.presenter.out);
  }
  if (t.haveModes) tcsetattr(STDIN_FILENO, TCSADRAIN, &t.modes);
  RestoreSignals();
  return pending;
}

// SIGTSTP: the terminal goes back to the shell while the program is
// stopped, and is taken again, every cell repainted, when it continues.
// False when the terminal cannot be taken again.
bool Suspend() {
  const int pending = ReleaseTerminal();  // SIGTSTP has its earlier action again: stop
  raise(SIGTSTP);
  if (!TakeTerminal(nullptr)) return false;
  if (gPendingSignal == 0) gPendingSignal = pending;
  gContinuePending = 0;
  StartBlinkPhase(true);
  return true;
}

// SIGCONT after a stop the program did not see coming (SIGSTOP): the shell
// may have put back its own tty modes and written over the screen.
void Resume() {
  reset_prog_mode();
  const Capability keypadOn = MakeCapability(String("smkx"));
  WriteAll(STDOUT_FILENO, keypadOn.view().data(), keypadOn.view().size(), &gPendingSignal);
  Repaint();
}

// The next character already there (timeoutMs 0) or arriving within
// timeoutMs; false when none comes.
bool NextCharWithin(int timeoutMs, wint_t* value, bool* functionKey) {
  wtimeout(stdscr, timeoutMs);
  int r = wget_wch(stdscr, value);
  *functionKey = r == KEY_CODE_YES;
  return r == OK || r == KEY_CODE_YES;
}

// What an Esc begins, by what came with it within the Esc delay: nothing,
// or another Esc (put back to start the next key), is Esc; a character is
// Alt with its key; a CSI or SS3 sequence that ncurses did not know is one
// unknown key, read to its end.
KeyCode KeyAfterEsc() {
  wint_t next = 0;
  bool functionKey = false;
  if (!NextCharWithin(0, &next, &functionKey)) return KeyEsc;
  if (functionKey) return KeyUnknownSequence;
  if (next == 0x1B) {
    unget_wch(next);
    return KeyEsc;
  }
  if (next != '[' && next != 'O') return AltKeyFromTerminalChar(static_cast<char32_t>(next));
  const bool csi = next == '[';
  // Parameter and intermediate bytes, then one final byte 0x40-0x7E; an
  // SS3 sequence is its final byte alone. Bounded, so that a stream of
  // digits cannot hold the key.
  for (int length = 0; length < 32; ++length) {
    wint_t c = 0;
    if (!NextCharWithin(kEscDelay, &c, &functionKey))
      return length == 0 ? AltKeyFromTerminalChar(next) : KeyUnknownSequence;
    if (functionKey) return KeyUnknownSequence;
    if (c >= 0x40 && c <= 0x7E) return KeyUnknownSequence;
    if (!csi || c < 0x20 || c > 0x3F) {
      unget_wch(c);  // no part of a sequence: the next key
      return KeyUnknownSequence;
    }
  }
  return KeyUnknownSequence;
}

// How long the key wait may last before the blink phase changes: not at all
// (-1) while nothing blinks or the size notice stands.
int BlinkTimeout(const Frame& frame) {
  Terminal& t = gTerminal;
  if (t.presenter.noticeShown || !FrameBlinks(frame.cells)) return -1;
  long long left = t.nextFlipMs - NowMs();
  return left < 0 ? 0 : static_cast<int>(left);
}

int ReadTerminalInput(const Frame& frame, const CursorState& cursor, InputEvent* event) {
  Terminal& t = gTerminal;
  if (!t.taken) return SIGHUP;
  // Every new frame starts in the on phase, so that what a key changed is
  // seen at once.
  StartBlinkPhase(true);
  bool present = true;
  for (;;) {
    if (gPendingSignal != 0) return gPendingSignal;
    if (gStopPending != 0) {
      gStopPending = 0;
      if (!Suspend()) return SIGHUP;
      present = true;
      continue;
    }
    if (gContinuePending != 0) {
      gContinuePending = 0;
      Resume();
      present = true;
    }
    if (gResizePending != 0) {
      gResizePending = 0;
      Repaint();
      present = true;
    }
    if (present) {
      PresentFrame(t.presenter, t.look, frame.cells, cursor, t.blinkOn);
      present = false;
    }
    wint_t value = 0;
    Input input = NextInput(&value, BlinkTimeout(frame));
    if (input == Input::Timeout) {
      StartBlinkPhase(!t.blinkOn);
      present = true;
      continue;
    }
    if (input == Input::Gone) return SIGHUP;
    if (input == Input::None) continue;
    if (input == Input::FunctionKey && value == KEY_RESIZE) {
      Repaint();
      present = true;
      continue;
    }
    if (input == Input::FunctionKey && value == KEY_MOUSE) {
      MouseEvent mouse{};
      // Too small a terminal acts on no press either.
      if (!TakeMouseEvent(&mouse) || t.presenter.noticeShown) continue;
      *event = MouseInput(mouse.button, mouse.col, mouse.row);
      return 0;
    }
    // Too small a terminal acts on no key.
    if (t.presenter.noticeShown) continue;
    KeyCode code = input == Input::FunctionKey ? KeyFromTerminalKey(static_cast<int>(value))
                   : value == 0x1B                ? KeyAfterEsc()
                                                  : KeyFromTerminalChar(static_cast<char32_t>(value));
    if (code != 0) {
      *event = KeyInput(code);
      return 0;
    }
  }
}

// Shows the frame, then waits milliseconds for a signal only: keys stay
// in the terminal's queue. A stop, a continue and a resize are dealt with
// as in the key wait.
int PauseTerminal(const Frame& frame, const CursorState& cursor, int milliseconds) {
  Terminal& t = gTerminal;
  if (!t.taken) return SIGHUP;
  StartBlinkPhase(true);
  const long long until = NowMs() + milliseconds;
  bool present = true;
  for (;;) {
    if (gPendingSignal != 0) return gPendingSignal;
    if (gStopPending != 0) {
      gStopPending = 0;
      if (!Suspend()) return SIGHUP;
      present = true;
      continue;
    }
    if (gContinuePending != 0) {
      gContinuePending = 0;
      Resume();
      present = true;
    }
    if (gResizePending != 0) {
      gResizePending = 0;
      Repaint();
      present = true;
    }
    if (present) {
      PresentFrame(t.presenter, t.look, frame.cells, cursor, t.blinkOn);
      present = false;
    }
    const long long left = until - NowMs();
    if (left <= 0) return 0;
    pollfd wake = {gWakeRead, POLLIN, 0};
    if (poll(&wake, 1, static_cast<int>(left)) > 0) DrainWakePipe();
  }
}

void WriteTerminalOut(std::string_view line) { WriteLine(STDOUT_FILENO, line); }
void WriteTerminalErr(std::string_view line) { WriteLine(STDERR_FILENO, line); }

// Gives the terminal back when the program ends without releasing it.
void ReleaseAtExit() {
  if (!gTerminal.taken) return;
  ReleaseScreen();
}

}  // namespace

void UseTerminal() {
  if (!gTerminal.installed) {
    std::atexit(ReleaseAtExit);
    gTerminal.installed = true;
  }
  SetBackend(Backend{TakeTerminal, ReleaseTerminal, ReadTerminalInput, PauseTerminal, WriteTerminalOut,
                     WriteTerminalErr});
}

}  // namespace vrex::screen
