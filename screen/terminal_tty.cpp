// The terminal device through ncursesw: taking and giving back, the tty
// modes, the signals, the fatal-signal restore string and the terminal's
// description. ncurses draws nothing after the take and reads no key: the
// presenter draws every frame and the key decoder reads the bytes.

#define NCURSES_NOMACROS
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

#include <fcntl.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "screen/terminal_tty.h"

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

struct Tty {
  bool localeSet;
  bool utf8;
  SCREEN* term;
  bool taken;
  bool haveModes;
  termios modes;  // the tty modes found at take, given back at release
  bool caught[kCaughtCount];
  struct sigaction previous[kCaughtCount];
  bool mouse;     // mouse reporting is asked for while the terminal is taken
  Capability mouseOn, mouseOff;
  TtyFacts facts;
};
Tty gTty;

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
    if (gTty.haveModes) tcsetattr(STDIN_FILENO, TCSANOW, &gTty.modes);
  }
  for (int i = 0; i < kCaughtCount; ++i) {
    if (kSignals[i].number == sig) sigaction(sig, &gTty.previous[i], nullptr);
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
  Tty& t = gTty;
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
  Tty& t = gTty;
  for (int i = 0; i < kCaughtCount; ++i) {
    if (t.caught[i]) sigaction(kSignals[i].number, &t.previous[i], nullptr);
    t.caught[i] = false;
  }
}

void SetUpInput() {
  raw();  // ^C ^Z ^S ^Q ^\ ^V arrive as keys: no signals, no flow control
  noecho();
  nonl();  // Enter stays ^M
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);  // the take's refresh sends smkx: keys in the form terminfo names
  meta(stdscr, TRUE);
}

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

// What the terminal declares, read from its description (the current one)
// and the environment, with its number of colours (0 or less: none).
TerminalTraits ReadTraits(bool utf8, int colours) {
  TerminalTraits t{};
  t.expand = ExpandTerminalString;
  t.colours = colours;
  t.directColour = EnvironmentHasDirectColour() || HasExtended("RGB") || HasExtended("Tc");
  t.utf8 = utf8;
  t.moveKeepsPen = tigetflag("msgr") > 0;
  t.autoMargin = tigetflag("am") > 0;
  t.wrapGlitch = tigetflag("xenl") > 0;
  t.eraseInPen = tigetflag("bce") > 0;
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
  t.ech = String("ech");
  t.rep = String("rep");
  return t;
}

// Whether the terminal is GNU screen's. While the program has mouse
// reporting on, screen holds a lone Esc back until the next key comes and
// sends both together, which reads as Alt with that key: Esc could never
// leave. Without mouse reporting it passes a lone Esc after its own delay.
// screen sets STY for what runs inside it, however deep (tmux inside
// screen passes it on too); over ssh only its TERM is left, and tmux, whose
// default TERM is screen's too, sets TMUX and passes Esc either way.
bool InsideGnuScreen() {
  if (std::getenv("STY") != nullptr) return true;
  const char* type = std::getenv("TERM");
  return std::getenv("TMUX") == nullptr && type != nullptr && std::strncmp(type, "screen", 6) == 0;
}

// Mouse reporting: presses (and the releases that come with them, read and
// dropped) of every button, the wheel's as presses too, so that a terminal
// that reports the mouse never sends the wheel as arrow keys. The form
// follows the description: with XM (xterm's) the SGR reports as well.
void SetUpMouse(Tty& t) {
  t.mouse = String("kmous") != nullptr && !InsideGnuScreen();
  const char* xm = String("XM");
  t.mouseOn = xm != nullptr ? ExpandTerminalString(xm, 1, 0) : MakeCapability("\x1b[?1000h");
  t.mouseOff = xm != nullptr ? ExpandTerminalString(xm, 0, 0) : MakeCapability("\x1b[?1000l");
}

void WriteString(const Capability& c) { WriteAll(STDOUT_FILENO, c.view().data(), c.view().size(), &gPendingSignal); }

// The restore string for this terminal, armed for the fatal-signal handler.
void ArmRestore() {
  const Tty& t = gTty;
  gRestore.length = 0;
  AddToRestore(MakeCapability(String("rmacs")).view());
  AddToRestore(MakeCapability(String("sgr0")).view());
  AddToRestore(MakeCapability(String("cnorm")).view());
  AddToRestore(MakeCapability(String("rmkx")).view());
  if (t.mouse) AddToRestore(t.mouseOff.view());
  AddToRestore(MakeCapability(String(t.facts.hasAltScreen ? "rmcup" : "clear")).view());
  gRestore.armed = 1;
}

// Whether standard input and output are one terminal: the same device, or
// /dev/tty beside the controlling terminal it stands for.
bool SameTerminal() {
  struct stat in;
  struct stat out;
  if (fstat(STDIN_FILENO, &in) != 0 || fstat(STDOUT_FILENO, &out) != 0) return false;
  if (in.st_rdev == out.st_rdev) return true;
  const pid_t inSession = tcgetsid(STDIN_FILENO);
  return inSession > 0 && inSession == tcgetsid(STDOUT_FILENO);
}

// Gives up taking the terminal with the reason given: what was set up so
// far is undone.
bool RefuseTerminal(ShortString* reason, const ShortString& text) {
  Tty& t = gTty;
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

}  // namespace

bool TakeTty(ShortString* reason) {
  Tty& t = gTty;
  if (t.taken) return true;
  auto fail = [reason](const char* text) {
    if (reason != nullptr) *reason = Short(text);
    return false;
  };
  if (isatty(STDIN_FILENO) == 0) return fail("standard input is not a terminal");
  if (isatty(STDOUT_FILENO) == 0) return fail("standard output is not a terminal");
  // Keys typed on one terminal while the screen shows on another could
  // never reach it, and answers to questions asked on the output must come
  // back on the input.
  if (!SameTerminal()) return fail("standard input and output are not the same terminal");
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
      if (type == nullptr) return RefuseTerminal(reason, Short("the terminal type is not known: TERM is not set"));
      if (*type == '\0') return RefuseTerminal(reason, Short("the terminal type is not known: TERM is empty"));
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
    SetUpMouse(t);
    t.facts.traits = ReadTraits(t.utf8, has_colors() && start_color() == OK ? COLORS : 0);
    t.facts.hasAltScreen = String("smcup") != nullptr;
  } else {
    // Back after a release: the next refresh puts the terminal in full-screen
    // mode again.
    reset_prog_mode();
  }
  t.taken = true;
  // ncurses' one refresh: it takes the terminal into full-screen mode and
  // clears it, its cursor left at the top left. From here on the presenter
  // draws every frame and ncurses writes nothing until the release.
  leaveok(stdscr, FALSE);
  wmove(stdscr, 0, 0);
  clearok(curscr, TRUE);
  wrefresh(stdscr);
  if (t.mouse) WriteString(t.mouseOn);
  ArmRestore();
  return true;
}

void ReleaseTty() {
  Tty& t = gTty;
  if (!t.taken) return;
  t.taken = false;
  gRestore.armed = 0;
  if (t.mouse) WriteString(t.mouseOff);
  endwin();
  // Without an alternate screen the user's old screen is gone anyway; leave
  // a clean one rather than the program's last frame.
  if (!t.facts.hasAltScreen) WriteString(MakeCapability(String("clear")));
  if (t.haveModes) tcsetattr(STDIN_FILENO, TCSADRAIN, &t.modes);
  RestoreSignals();
}

void ResumeTty() {
  reset_prog_mode();
  WriteString(MakeCapability(String("smkx")));
  if (gTty.mouse) WriteString(gTty.mouseOn);
}

const TtyFacts& Facts() { return gTty.facts; }

bool DescribeTerminal(int fd, Look* look) {
  int status = 0;
  // Without a terminal the description is still read: it says which colours
  // the output is meant for. setupterm wants some descriptor to ask about.
  if (setupterm(nullptr, fd >= 0 ? fd : STDERR_FILENO, &status) != OK) return false;
  BuildLook(ReadTraits(false, tigetnum("colors")), look);
  del_curterm(cur_term);
  return true;
}

void AddTerminfoKeys(KeyDecoder& d) {
  for (int i = 0; i < TerminfoKeyCount; ++i) {
    const char* s = String(TerminfoKeys[i].name);
    if (s != nullptr) AddKnownSequence(d, s, TerminfoKeys[i].key);
  }
}

// The terminal's size, with ncurses' idea of it brought in line. ncurses
// draws nothing after the take, so stdscr is kept untouched.
void TtySize(int* rows, int* cols) {
  winsize ws;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row != 0 && ws.ws_col != 0 &&
      (ws.ws_row != getmaxy(stdscr) || ws.ws_col != getmaxx(stdscr))) {
    resizeterm(ws.ws_row, ws.ws_col);
    untouchwin(stdscr);
  }
  *rows = getmaxy(stdscr);
  *cols = getmaxx(stdscr);
}

int WakeDescriptor() { return gWakeRead; }
int PendingSignal() { return gPendingSignal; }
const volatile sig_atomic_t* AbandonFlag() { return &gPendingSignal; }
bool TakeResize() {
  const bool r = gResizePending != 0;
  gResizePending = 0;
  return r;
}
bool TakeStop() {
  const bool r = gStopPending != 0;
  gStopPending = 0;
  return r;
}
bool TakeContinue() {
  const bool r = gContinuePending != 0;
  gContinuePending = 0;
  return r;
}
void ClearStopAndContinue() {
  gStopPending = 0;
  gContinuePending = 0;
}
void KeepPendingSignal(int sig) {
  if (gPendingSignal == 0) gPendingSignal = sig;
}

}  // namespace vrex::screen
