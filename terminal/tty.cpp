// The terminal device: its description through terminfo, its modes through
// termios, the signals and the fatal-signal give-back. Only the terminfo
// library is used: no curses screen is made, so nothing here grows with the
// terminal's size, and nothing is sent but what the presenter sends.

#define NCURSES_NOMACROS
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

#include "terminal/tty.h"

#include "terminal/capabilities.h"
#include "terminal/features.h"

namespace vrex::terminal {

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

// What gives the terminal back from a signal handler: the give-back bytes,
// written with one write; then the tty modes go back.
struct RestoreString {
  char bytes[512];
  std::size_t length;
  volatile sig_atomic_t armed;  // the terminal is taken and not yet given back
};

// The few words the signal handlers read and write, apart from the
// session's state: what came, the pipe that wakes the key wait, and what
// gives the terminal back.
struct SignalWords {
  volatile sig_atomic_t pending;  // the terminating signal that came, or 0
  volatile sig_atomic_t resize, stop, resume;
  int wakeRead, wakeWrite;
  RestoreString restore;
  RestoreString palette;  // the user's palette, set back after restore
  bool haveModes;
  termios modes;  // the modes to give back
  bool caught[kCaughtCount];
  struct sigaction previous[kCaughtCount];
};
SignalWords gSignals{0, 0, 0, 0, -1, -1, {}, {}, false, {}, {}, {}};

// Records the signal and wakes the key wait through the pipe.
void OnSignal(int sig) {
  int savedErrno = errno;
  if (sig == SIGWINCH) {
    gSignals.resize = 1;
  } else if (sig == SIGTSTP) {
    gSignals.stop = 1;
  } else if (sig == SIGCONT) {
    gSignals.resume = 1;
  } else if (gSignals.pending == 0) {
    gSignals.pending = sig;
  }
  if (gSignals.wakeWrite >= 0) {
    char byte = 0;
    ssize_t ignored = write(gSignals.wakeWrite, &byte, 1);
    (void)ignored;
  }
  errno = savedErrno;
}

// A signal that ends the program now: the terminal is given back with
// async-signal-safe calls only, then the signal takes its earlier action.
void OnFatalSignal(int sig, siginfo_t* info, void*) {
  int savedErrno = errno;
  if (gSignals.restore.armed != 0) {
    gSignals.restore.armed = 0;
    ssize_t ignored = write(STDOUT_FILENO, gSignals.restore.bytes, gSignals.restore.length);
    (void)ignored;
    if (gSignals.palette.armed != 0) {
      gSignals.palette.armed = 0;
      ignored = write(STDOUT_FILENO, gSignals.palette.bytes, gSignals.palette.length);
      (void)ignored;
    }
    if (gSignals.haveModes) tcsetattr(STDIN_FILENO, TCSANOW, &gSignals.modes);
  }
  for (int i = 0; i < kCaughtCount; ++i) {
    if (kSignals[i].number == sig) sigaction(sig, &gSignals.previous[i], nullptr);
  }
  // A real fault comes back when the instruction runs again; a signal sent
  // by kill or raise (si_code 0 or below) is sent again. It stays blocked
  // until the handler returns.
  if (!IsFault(sig) || info == nullptr || info->si_code <= 0) raise(sig);
  errno = savedErrno;
}

bool OpenWakePipe() {
  if (gSignals.wakeRead >= 0) return true;
  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  gSignals.wakeRead = fds[0];
  gSignals.wakeWrite = fds[1];
  return true;
}

void DrainWakePipe() {
  char buffer[64];
  while (read(gSignals.wakeRead, buffer, sizeof buffer) > 0) {
  }
}

// No SA_RESTART: the wait must come back when a signal arrives. A signal
// the program was started with ignored stays ignored (nohup, trap '' INT).
void CatchSignals() {
  SignalWords& t = gSignals;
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
  SignalWords& t = gSignals;
  for (int i = 0; i < kCaughtCount; ++i) {
    if (t.caught[i]) sigaction(kSignals[i].number, &t.previous[i], nullptr);
    t.caught[i] = false;
  }
}

// The program's modes: keys arrive byte by byte as typed, ^C ^Z ^S ^Q ^\\ ^V
// as keys (no signals, no flow control), no echo, Enter stays ^M.
termios RawModes(const termios& found) {
  termios t = found;
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ISIG | IEXTEN | ECHO | ECHONL);
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | BRKINT | PARMRK | ICRNL | INLCR | IGNCR);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

// Puts modes on the terminal for a release or a resume. A failure is tried
// once more, at once rather than after the output has drained (a signal
// cuts that wait short), and is then left: the program goes on or ends
// either way, and waits on nothing.
void PutModes(const termios& modes) {
  if (tcsetattr(STDIN_FILENO, TCSADRAIN, &modes) == 0) return;
  (void)tcsetattr(STDIN_FILENO, TCSANOW, &modes);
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

// What the terminal's description (the current one) declares, read
// through the capability table.
TerminalTraits ReadTraits(bool utf8) {
  TerminalTraits t{};
  t.expand = ExpandTerminalString;
  t.utf8 = utf8;
  for (const CapabilityRow& row : TerminalCapabilities) {
    switch (row.kind) {
      case CapabilityKind::String: t.*row.string = String(row.name); break;
      case CapabilityKind::Number: t.*row.number = tigetnum(row.name); break;
      case CapabilityKind::Flag: t.*row.flag = t.*row.flag || tigetflag(row.name) > 0; break;
      case CapabilityKind::AnyType: t.*row.flag = t.*row.flag || HasExtended(row.name); break;
    }
  }
  return t;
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
bool RefuseTerminal(screen::ShortString* reason, const screen::ShortString& text) {
  RestoreSignals();
  if (reason != nullptr) *reason = text;
  return false;
}

// Reads the terminal's description once, for the session.
bool Describe(Tty& t, screen::ShortString* reason) {
  const char* type = std::getenv("TERM");
  if (type == nullptr) {
    return RefuseTerminal(reason, screen::Short("the terminal type is not known: TERM is not set"));
  }
  if (*type == '\0') {
    return RefuseTerminal(reason, screen::Short("the terminal type is not known: TERM is empty"));
  }
  int status = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &status) != 0) {
    return RefuseTerminal(reason, screen::ShortWithEscaped("cannot use the terminal type \"", type, "\""));
  }
  // A terminal that cannot place the cursor (TERM=dumb, say) would show
  // the screen as a scroll of lines: refuse it while nothing is drawn yet.
  if (String("cup") == nullptr) {
    del_curterm(cur_term);
    return RefuseTerminal(reason,
                          screen::ShortWithEscaped("the terminal type \"", type, "\" cannot place the cursor"));
  }
  t.facts.traits = ReadTraits(t.utf8);
  t.described = true;
  return true;
}

}  // namespace

bool TakeTty(Tty& t, screen::ShortString* reason) {
  auto fail = [reason](const char* text) {
    if (reason != nullptr) *reason = screen::Short(text);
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
  gSignals.pending = 0;
  gSignals.resize = 0;
  DrainWakePipe();
  CatchSignals();
  if (!t.described && !Describe(t, reason)) return false;
  t.haveModes = tcgetattr(STDIN_FILENO, &t.modes) == 0;
  if (t.haveModes) {
    t.raw = RawModes(t.modes);
    // A terminal that refuses the modes (to a process in an orphaned
    // background group, say) cannot be read key by key: refused as the
    // other terminals are that cannot be used, nothing changed.
    if (tcsetattr(STDIN_FILENO, TCSADRAIN, &t.raw) != 0) {
      const int error = errno;
      t.haveModes = false;
      return RefuseTerminal(reason, screen::ShortWithEscaped("cannot set the terminal's modes: ",
                                                             std::strerror(error), ""));
    }
  }
  gSignals.modes = t.modes;
  gSignals.haveModes = t.haveModes;
  return true;
}

void ArmGiveBack(std::string_view bytes) {
  gSignals.restore.armed = 0;
  gSignals.restore.length = bytes.copy(gSignals.restore.bytes, sizeof gSignals.restore.bytes);
  gSignals.restore.armed = 1;
}

void ArmPaletteRestore(std::string_view bytes) {
  gSignals.palette.armed = 0;
  gSignals.palette.length = bytes.copy(gSignals.palette.bytes, sizeof gSignals.palette.bytes);
  gSignals.palette.armed = bytes.empty() ? 0 : 1;
}

void ReleaseTty(const Tty& t) {
  gSignals.restore.armed = 0;
  gSignals.palette.armed = 0;
  if (t.haveModes) PutModes(t.modes);
  RestoreSignals();
}

void ResumeTty(const Tty& t) {
  if (t.haveModes) PutModes(t.raw);
}

bool DescribeTerminal(int fd, Look* look) {
  // Without a terminal the description is still read: it says which colours
  // the output is meant for. setupterm wants some descriptor to ask about.
  // The session's own description, where there is one, stays current.
  TERMINAL* const session = cur_term;
  int status = 0;
  if (setupterm(nullptr, fd >= 0 ? fd : STDERR_FILENO, &status) != 0) {
    set_curterm(session);
    return false;
  }
  const TerminalTraits traits = ReadTraits(false);
  BuildLook(traits, DecideFeatures(traits, ReadEnvironment(false), AnswerFacts{}), look);
  del_curterm(cur_term);
  set_curterm(session);
  return true;
}

void AddTerminfoKeys(KeyDecoder& d) {
  for (int i = 0; i < TerminfoKeyCount; ++i) {
    const char* s = String(TerminfoKeys[i].name);
    if (s != nullptr) AddKnownSequence(d, s, TerminfoKeys[i].key);
  }
}

void TtySize(const Tty& t, int* rows, int* cols) {
  winsize ws;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row != 0 && ws.ws_col != 0) {
    *rows = ws.ws_row;
    *cols = ws.ws_col;
    return;
  }
  // Where the kernel knows no size (a serial line, say): the description's,
  // which setupterm has already taken from LINES and COLUMNS where the user
  // set them, as curses programs do; else the VT100's own. (term.h takes
  // the capability names lines and columns as macros.)
  const int describedRows = t.described ? tigetnum("lines") : -1;
  const int describedCols = t.described ? tigetnum("cols") : -1;
  *rows = describedRows > 0 ? describedRows : 24;
  *cols = describedCols > 0 ? describedCols : 80;
}

int WakeDescriptor() { return gSignals.wakeRead; }
int PendingSignal() { return gSignals.pending; }
const volatile sig_atomic_t* AbandonFlag() { return &gSignals.pending; }
bool TakeResize() {
  const bool r = gSignals.resize != 0;
  gSignals.resize = 0;
  return r;
}
bool TakeStop() {
  const bool r = gSignals.stop != 0;
  gSignals.stop = 0;
  return r;
}
bool TakeContinue() {
  const bool r = gSignals.resume != 0;
  gSignals.resume = 0;
  return r;
}
void ClearStopAndContinue() {
  gSignals.stop = 0;
  gSignals.resume = 0;
}
void KeepPendingSignal(int sig) {
  if (gSignals.pending == 0) gSignals.pending = sig;
}

}  // namespace vrex::terminal
