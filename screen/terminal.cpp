// The terminal backend: takes the terminal through ncursesw, draws the
// in-memory screen on it (only the cells that changed since the last time),
// reads keys as PC KeyCodes and turns SIGINT, SIGTERM, SIGHUP and SIGQUIT
// into an orderly end of the key wait.

#define NCURSES_NOMACROS
#define NCURSES_WIDECHAR 1
// curses.h names its opaque screen type "struct screen", which would clash
// with this system's screen namespace; the tag is renamed while it is read.
#define screen ncurses_screen
#include <curses.h>
#undef screen

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/uio.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "screen/terminal.h"

namespace screen {

namespace {

// The signals that end a key wait; SIGWINCH only asks for a redraw.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kCaughtSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH};
constexpr int kCaughtCount = sizeof(kCaughtSignals) / sizeof(kCaughtSignals[0]);

// How long a lone Esc waits for the rest of an escape sequence, in ms.
constexpr int kEscDelay = 25;

enum class ColourMode { Monochrome, Eight, Sixteen };

// How one attribute byte is drawn.
struct Style {
  bool ready;
  bool blank;  // draw a space whatever the character
  attr_t attrs;
  short pair;
};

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
  ColourMode mode;
  short pairs[16][8];  // colour pair per (foreground, background) ANSI colour; -1 unallocated
  short nextPair;
  Style styles[256];
  wchar_t wide[256];  // the glyph of each character in a UTF-8 locale
  chtype narrow[256];  // ... and elsewhere: line drawing or ASCII
  Cell shown[ScreenRows][ScreenColumns];  // the frame last sent to the terminal
  bool shownValid;
  int cursorVisibility;  // last curs_set value, -1 unknown
  bool noticeShown;
  int noticeRows, noticeCols;
};
Terminal T;

volatile sig_atomic_t gPendingSignal = 0;
volatile sig_atomic_t gResizePending = 0;
int gWakeRead = -1;
int gWakeWrite = -1;

// Records the signal and wakes the key wait through the pipe.
void OnSignal(int sig) {
  int savedErrno = errno;
  if (sig == SIGWINCH) {
    gResizePending = 1;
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

// Installed before ncurses starts, so that it leaves SIGINT, SIGTERM and
// SIGWINCH to us (it only catches signals whose action is the default). No
// SA_RESTART: the wait must come back when a signal arrives. A signal the
// program was started with ignored stays ignored.
void CatchSignals() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < kCaughtCount; ++i) {
    T.caught[i] = false;
    if (sigaction(kCaughtSignals[i], nullptr, &T.previous[i]) != 0) continue;
    if (T.previous[i].sa_handler == SIG_IGN) continue;
    T.caught[i] = sigaction(kCaughtSignals[i], &action, nullptr) == 0;
  }
}

void RestoreSignals() {
  for (int i = 0; i < kCaughtCount; ++i) {
    if (T.caught[i]) sigaction(kCaughtSignals[i], &T.previous[i], nullptr);
    T.caught[i] = false;
  }
}

// Brings ncurses' idea of the size in line with the terminal's.
void SyncSize() {
  winsize ws;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return;
  if (ws.ws_row != getmaxy(stdscr) || ws.ws_col != getmaxx(stdscr))
    resizeterm(ws.ws_row, ws.ws_col);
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

// Picks the colour mode: 16 foregrounds where the terminal has 16 colours and
// pairs for all 128 combinations, 8 with bold for the bright ones where it has
// 8 colours and 64 pairs, no colour otherwise. Pair 0 is grey on black.
void SetUpColours() {
  T.mode = ColourMode::Monochrome;
  if (has_colors() && start_color() == OK) {
    if (COLORS >= 16 && COLOR_PAIRS >= 128) {
      T.mode = ColourMode::Sixteen;
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
      T.mode = ColourMode::Eight;
    }
  }
  for (auto& row : T.pairs)
    for (short& p : row) p = -1;
  T.pairs[COLOR_WHITE][COLOR_BLACK] = 0;
  T.nextPair = 1;
  for (Style& s : T.styles) s.ready = false;
}

void SetUpGlyphs() {
  for (int ch = 0; ch < 256; ++ch) {
    GlyphFallback fallback = Cp437Fallback(static_cast<std::uint8_t>(ch));
    wchar_t u = static_cast<wchar_t>(Cp437ToUnicode(static_cast<std::uint8_t>(ch)));
    // A glyph the locale cannot show in one column would shift the line.
    if (wcwidth(u) != 1) u = static_cast<unsigned char>(fallback.ascii);
    T.wide[ch] = u;
    T.narrow[ch] = fallback.acsLetter != 0 ? NCURSES_ACS(fallback.acsLetter)
                                           : static_cast<chtype>(static_cast<unsigned char>(fallback.ascii));
  }
}

short PairFor(int fg, int bg) {
  short& p = T.pairs[fg][bg];
  if (p < 0) {
    if (T.nextPair < COLOR_PAIRS && init_pair(T.nextPair, static_cast<short>(fg),
                                              static_cast<short>(bg)) == OK) {
      p = T.nextPair++;
    } else {
      p = 0;
    }
  }
  return p;
}

const Style& StyleOf(TextAttribute attr) {
  Style& s = T.styles[attr];
  if (s.ready) return s;
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x07;
  s.blank = false;
  s.attrs = (attr & 0x80) != 0 ? A_BLINK : A_NORMAL;
  s.pair = 0;
  switch (T.mode) {
    case ColourMode::Sixteen:
      s.pair = PairFor(PcToAnsiColour(fg), PcToAnsiColour(bg));
      break;
    case ColourMode::Eight:
      s.pair = PairFor(PcToAnsiColour(fg & 0x07), PcToAnsiColour(bg));
      if ((fg & 0x08) != 0) s.attrs |= A_BOLD;
      break;
    case ColourMode::Monochrome: {
      MonochromeStyle m = MonochromeStyleOf(attr);
      s.blank = m.blank;
      if (m.reverse) s.attrs |= A_REVERSE;
      if (m.bold) s.attrs |= A_BOLD;
      if (m.underline) s.attrs |= A_UNDERLINE;
      if (!m.blink) s.attrs &= ~A_BLINK;
      break;
    }
  }
  s.ready = true;
  return s;
}

// Draws one cell at ncurses' cursor, which moves on by one.
void PutCell(const Cell& cell) {
  const Style& s = StyleOf(cell.attr);
  std::uint8_t ch = s.blank ? ' ' : cell.ch;
  if (T.utf8) {
    wchar_t text[2] = {T.wide[ch], L'\0'};
    cchar_t c;
    setcchar(&c, text, s.attrs, s.pair, nullptr);
    wadd_wch(stdscr, &c);
  } else {
    waddch(stdscr, T.narrow[ch] | s.attrs | static_cast<chtype>(COLOR_PAIR(s.pair)));
  }
}

void ShowCursorAs(int visibility) {
  if (visibility != T.cursorVisibility && curs_set(visibility) != ERR)
    T.cursorVisibility = visibility;
}

// In place of the screen while the terminal is too small for it.
void ShowSizeNotice(int rows, int cols) {
  if (T.noticeShown && T.noticeRows == rows && T.noticeCols == cols) return;
  // One line, cut to the terminal's width so that it never wraps.
  char text[128];
  int length = std::snprintf(text, sizeof text, "Terminal too small: needs %d x %d, has %d x %d",
                             ScreenColumns, ScreenRows, cols, rows);
  if (length > cols - 1) length = cols - 1;
  werase(stdscr);
  wattrset(stdscr, A_NORMAL);
  if (length > 0) mvwaddnstr(stdscr, 0, 0, text, length);
  ShowCursorAs(0);
  wrefresh(stdscr);
  T.noticeShown = true;
  T.noticeRows = rows;
  T.noticeCols = cols;
  T.shownValid = false;
}

// Sends the in-memory screen: every cell after a resize or at the first
// time, otherwise only those that differ from the frame sent last.
void Present() {
  int rows = getmaxy(stdscr);
  int cols = getmaxx(stdscr);
  if (rows < ScreenRows || cols < ScreenColumns) {
    ShowSizeNotice(rows, cols);
    return;
  }
  T.noticeShown = false;
  bool all = !T.shownValid;
  if (all) werase(stdscr);  // a larger terminal: blank beyond the 80 x 25 cells
  for (int r = 0; r < ScreenRows; ++r) {
    const Cell* now = Screen.cells[r];
    Cell* was = T.shown[r];
    if (!all && std::memcmp(now, was, sizeof T.shown[r]) == 0) continue;
    int at = -1;  // where ncurses' cursor stands after the last cell drawn
    for (int c = 0; c < ScreenColumns; ++c) {
      if (!all && now[c] == was[c]) continue;
      if (at != c) wmove(stdscr, r, c);
      PutCell(now[c]);
      at = c + 1;
      was[c] = now[c];
    }
  }
  T.shownValid = true;
  const CursorState& cursor = Screen.cursor;
  if (cursor.shape == CursorHidden) {
    ShowCursorAs(0);
    leaveok(stdscr, TRUE);
  } else {
    int row = cursor.row < 1 ? 1 : cursor.row > ScreenRows ? ScreenRows : cursor.row;
    int col = cursor.col < 1 ? 1 : cursor.col > ScreenColumns ? ScreenColumns : cursor.col;
    ShowCursorAs(1);
    leaveok(stdscr, FALSE);
    wmove(stdscr, row - 1, col - 1);
  }
  wrefresh(stdscr);
}

// The next full present repaints the whole terminal.
void InvalidateFrame() {
  T.shownValid = false;
  T.noticeShown = false;
  T.cursorVisibility = -1;
  clearok(curscr, TRUE);
}

enum class Input { None, Char, FunctionKey, Gone };

// One input from ncurses: a key already buffered, else the next one after a
// wait that a signal also ends.
Input NextInput(wint_t* value) {
  wtimeout(stdscr, 0);
  int r = wget_wch(stdscr, value);
  if (r == OK) return Input::Char;
  if (r == KEY_CODE_YES) return Input::FunctionKey;
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {gWakeRead, POLLIN, 0}};
  if (poll(fds, 2, -1) < 0) return Input::None;
  if ((fds[1].revents & POLLIN) != 0) DrainWakePipe();
  if (gPendingSignal != 0 || gResizePending != 0) return Input::None;
  short in = fds[0].revents;
  if ((in & (POLLERR | POLLNVAL)) != 0) return Input::Gone;
  if ((in & (POLLIN | POLLHUP)) == 0) return Input::None;
  int available = 0;
  if (ioctl(STDIN_FILENO, FIONREAD, &available) == 0 && available == 0) return Input::Gone;
  // Bytes are there: wait for the whole key (a UTF-8 character, an escape
  // sequence up to the Esc delay).
  wtimeout(stdscr, -1);
  r = wget_wch(stdscr, value);
  if (r == OK) return Input::Char;
  if (r == KEY_CODE_YES) return Input::FunctionKey;
  return Input::None;
}

void EndSignal(int sig) {
  if (Screen.interruptSignal == 0) Screen.interruptSignal = sig;
}

// Writes text (and a line end) to fd, whole, through interruptions.
void WriteLine(int fd, std::string_view line, bool lineEnd = true) {
  char end = '\n';
  iovec parts[2] = {{const_cast<char*>(line.data()), line.size()}, {&end, lineEnd ? 1u : 0u}};
  int first = 0;
  while (first < 2) {
    ssize_t n = writev(fd, parts + first, 2 - first);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    while (first < 2 && static_cast<std::size_t>(n) >= parts[first].iov_len) {
      n -= static_cast<ssize_t>(parts[first].iov_len);
      ++first;
    }
    if (first < 2) {
      parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + n;
      parts[first].iov_len -= static_cast<std::size_t>(n);
    }
  }
}

bool TakeTerminal(std::string* reason) {
  if (T.taken) return true;
  auto fail = [reason](const char* text) {
    if (reason != nullptr) *reason = text;
    return false;
  };
  if (isatty(STDIN_FILENO) == 0) return fail("standard input is not a terminal");
  if (isatty(STDOUT_FILENO) == 0) return fail("standard output is not a terminal");
  if (!OpenWakePipe()) return fail("cannot set up signal handling (no pipe)");
  if (!T.localeSet) {
    std::setlocale(LC_ALL, "");
    T.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    T.localeSet = true;
  }
  T.haveModes = tcgetattr(STDIN_FILENO, &T.modes) == 0;
  gPendingSignal = 0;
  gResizePending = 0;
  DrainWakePipe();
  CatchSignals();
  if (T.term == nullptr) {
    T.term = newterm(nullptr, stdout, stdin);
    if (T.term == nullptr) {
      RestoreSignals();
      const char* type = std::getenv("TERM");
      if (type == nullptr || *type == '\0') return fail("the terminal type is not known: TERM is not set");
      std::string text = "cannot use the terminal type \"";
      text += type;
      text += "\"";
      if (reason != nullptr) *reason = text;
      return false;
    }
    set_term(T.term);
    // A terminal that cannot place the cursor (TERM=dumb, say) would show
    // the screen as a scroll of lines: refuse it while nothing is drawn yet.
    const char* place = tigetstr("cup");
    if (place == nullptr || place == reinterpret_cast<const char*>(-1)) {
      endwin();
      delscreen(T.term);
      T.term = nullptr;
      if (T.haveModes) tcsetattr(STDIN_FILENO, TCSADRAIN, &T.modes);
      RestoreSignals();
      const char* type = std::getenv("TERM");
      std::string text = "the terminal type \"";
      text += type != nullptr ? type : "";
      text += "\" cannot place the cursor";
      if (reason != nullptr) *reason = text;
      return false;
    }
    // Until it has once been through endwin, ncurses flushes its output after
    // every cursor movement: one write per jump. Leaving and taking the
    // screen back once, before anything is drawn, makes it write each
    // refresh in one piece.
    endwin();
    SetUpInput();
    SetUpColours();
    SetUpGlyphs();
  } else {
    // Back after a release: the next refresh puts the terminal in full-screen
    // mode again.
    reset_prog_mode();
  }
  SyncSize();
  InvalidateFrame();
  Screen.monochrome = T.mode == ColourMode::Monochrome;
  T.taken = true;
  wrefresh(stdscr);
  return true;
}

// Writes a terminal capability string straight to standard output, without
// its padding marks ($<...>): ncurses no longer writes once it has ended.
void PutCapability(const char* cap) {
  char buffer[128];
  std::size_t n = 0;
  for (const char* p = cap; *p != '\0' && n < sizeof buffer; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    buffer[n++] = *p;
  }
  WriteLine(STDOUT_FILENO, std::string_view(buffer, n), false);
}

void ReleaseTerminal() {
  if (!T.taken) return;
  T.taken = false;
  // A signal that came after the last key wait still counts.
  if (gPendingSignal != 0) EndSignal(gPendingSignal);
  ShowCursorAs(1);
  endwin();
  // Without an alternate screen the user's old screen is gone anyway; leave
  // a clean one rather than the program's last frame.
  char* altScreen = tigetstr("smcup");
  if (altScreen == nullptr || altScreen == reinterpret_cast<char*>(-1) || *altScreen == '\0') {
    char* clearScreen = tigetstr("clear");
    if (clearScreen != nullptr && clearScreen != reinterpret_cast<char*>(-1))
      PutCapability(clearScreen);
  }
  if (T.haveModes) tcsetattr(STDIN_FILENO, TCSADRAIN, &T.modes);
  RestoreSignals();
}

bool ReadTerminalKey(KeyCode* key) {
  if (!T.taken) return false;
  bool present = true;
  for (;;) {
    if (gPendingSignal != 0) {
      EndSignal(gPendingSignal);
      return false;
    }
    if (gResizePending != 0) {
      gResizePending = 0;
      SyncSize();
      InvalidateFrame();
      present = true;
    }
    if (present) {
      Present();
      present = false;
    }
    wint_t value = 0;
    Input input = NextInput(&value);
    if (input == Input::Gone) {
      EndSignal(SIGHUP);
      return false;
    }
    if (input == Input::None) continue;
    if (input == Input::FunctionKey && value == KEY_RESIZE) {
      SyncSize();
      InvalidateFrame();
      present = true;
      continue;
    }
    // Too small a terminal acts on no key.
    if (T.noticeShown) continue;
    KeyCode code = input == Input::FunctionKey ? KeyFromTerminalKey(static_cast<int>(value))
                                               : KeyFromTerminalChar(static_cast<char32_t>(value));
    if (code != 0) {
      *key = code;
      return true;
    }
  }
}

void WriteTerminalOut(std::string_view line) { WriteLine(STDOUT_FILENO, line); }
void WriteTerminalErr(std::string_view line) { WriteLine(STDERR_FILENO, line); }

// Gives the terminal back when the program ends without releasing it.
void ReleaseAtExit() {
  if (!T.taken) return;
  ReleaseTerminal();
  Screen.taken = false;
}

}  // namespace

int PcToAnsiColour(int pcColour) {
  // PC: black, blue, green, cyan, red, magenta, brown, grey; ANSI: black,
  // red, green, yellow, blue, magenta, cyan, white. Bright ones alike, +8.
  constexpr int kAnsi[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                            COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
  return kAnsi[pcColour & 0x07] + (pcColour & 0x08);
}

MonochromeStyle MonochromeStyleOf(TextAttribute attr) {
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x07;
  MonochromeStyle s{};
  s.reverse = bg != 0;
  s.bold = fg >= 8;
  s.underline = bg == 0 && fg == 1;
  s.blink = (attr & 0x80) != 0;
  s.blank = bg == 0 && fg == 0;
  return s;
}

void UseTerminal() {
  if (!T.installed) {
    std::atexit(ReleaseAtExit);
    T.installed = true;
  }
  SetBackend(Backend{TakeTerminal, ReleaseTerminal, ReadTerminalKey, WriteTerminalOut,
                     WriteTerminalErr});
}

}  // namespace screen
