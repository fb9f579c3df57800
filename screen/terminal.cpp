// The terminal backend: takes the terminal through ncursesw, draws the
// in-memory screen on it (only the cells that changed since the last time),
// reads keys as PC KeyCodes and mouse presses as MouseEvents, and turns
// SIGINT, SIGTERM, SIGHUP and SIGQUIT into an orderly end of the key wait.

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
#include "screen/terminal_output.h"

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
  Pen pen;
  std::uint32_t penKey;  // the pen as one number, for a quick comparison
  bool blank;            // draw a space whatever the character
};

// The pen as one number; kNoPen stands for a pen not known.
constexpr std::uint32_t PenKey(const Pen& p) {
  return static_cast<std::uint32_t>(p.fg + 1) | static_cast<std::uint32_t>(p.bg + 1) << 8 |
         static_cast<std::uint32_t>(p.bold) << 16 | static_cast<std::uint32_t>(p.blink) << 17 |
         static_cast<std::uint32_t>(p.reverse) << 18 | static_cast<std::uint32_t>(p.underline) << 19;
}
constexpr std::uint32_t kNoPen = 0xFFFFFFFF;

// The bytes that draw one code page 437 character.
struct Glyph {
  std::uint8_t length;
  bool lineDrawing;  // a letter of the terminal's line-drawing character set
  char bytes[4];
};

enum class Charset : std::uint8_t { Normal, LineDrawing, Unknown };

// The terminal's strings, looked up once when it is first taken.
struct Strings {
  PenStrings pen;
  bool cupAnsi;        // cup is ESC [ row ; col H: formatted here
  const char* cupRaw;  // else expanded by tiparm
  Capability clear, civis, cnorm, smacs, rmacs, sgr0, rmam, smam;
  Capability insertOne, smir, rmir;  // insert one blank (ich1 or ich); insert mode
  bool moveKeepsPen;      // msgr: the cursor moves safely with attributes on
  bool lastCellScrolls;   // am without xenl: the bottom-right cell scrolls the screen
  bool resetKeepsCharset;
  Charset charsetAfterReset;  // ... otherwise the character set after a pen reset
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
  Strings strings;
  Style styles[256];
  Glyph glyphs[256];
  bool lineDrawing;  // some glyph uses the line-drawing character set
  // What the terminal shows and how it stands, as far as this code knows.
  Cell shown[ScreenRows][ScreenColumns];  // the frame last sent to the terminal
  bool shownValid;
  bool blankAfterTake;  // ncurses has just cleared the terminal
  Pen pen;
  std::uint32_t penKey;  // PenKey(pen), kNoPen while the terminal's pen is not known
  Charset charset;
  int atRow, atCol;      // the cursor; -1 not known
  int cursorVisibility;  // 1 shown, 0 hidden, -1 not known
  int rows, cols;        // the terminal's size
  bool noticeShown;
  int noticeRows, noticeCols;
};
Terminal T;

// The frame being sent: written out once it is complete (to standard
// output, set at the take; zero-initialised, it takes no room in the file).
alignas(4096) OutputBuffer gOut;

constexpr Pen kPlainPen{-1, -1, false, false, false, false};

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

// Brings ncurses' idea of the size in line with the terminal's. ncurses
// draws nothing after the take, so stdscr is kept untouched: the key wait
// must never find a reason to refresh it.
void SyncSize() {
  winsize ws;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row != 0 && ws.ws_col != 0 &&
      (ws.ws_row != getmaxy(stdscr) || ws.ws_col != getmaxx(stdscr))) {
    resizeterm(ws.ws_row, ws.ws_col);
    untouchwin(stdscr);
  }
  T.rows = getmaxy(stdscr);
  T.cols = getmaxx(stdscr);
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

Capability Lookup(const char* name) { return MakeCapability(tigetstr(name)); }

bool Usable(const char* cap) { return cap != nullptr && cap != reinterpret_cast<const char*>(-1); }

// The string that sets ANSI colour n as foreground (or background): setaf
// (setab), else setf (setb), which number the colours the PC's way.
Capability ColourString(const char* ansiCap, const char* pcCap, int n) {
  const char* ansi = tigetstr(ansiCap);
  if (Usable(ansi)) return MakeCapability(tiparm(ansi, n));
  const char* pc = tigetstr(pcCap);
  constexpr int kPcOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  if (Usable(pc)) return MakeCapability(tiparm(pc, kPcOfAnsi[n & 7] + (n & 8)));
  return Capability{};
}

// The strings that change the pen: one SGR sequence per change where every
// string the terminal has for it is SGR, else the strings one after another.
void SetUpPenStrings(int colours) {
  Strings& s = T.strings;
  PenStrings& pen = s.pen;
  pen = PenStrings{};
  pen.reset = Lookup("sgr0");
  pen.bold = Lookup("bold");
  pen.blink = Lookup("blink");
  pen.reverse = Lookup("rev");
  pen.underline = Lookup("smul");
  for (int n = 0; n < colours; ++n) {
    pen.fg[n] = ColourString("setaf", "setf", n);
    pen.bg[n] = ColourString("setab", "setb", n);
  }
  s.sgr0 = pen.reset;
  Capability* const changes[] = {&pen.bold, &pen.blink, &pen.reverse, &pen.underline};
  bool sgr = IsSgrReset(pen.reset.view());
  Capability params;
  for (Capability* c : changes) sgr = sgr && (!c->present() || SgrParameters(c->view(), &params));
  for (int n = 0; n < colours; ++n) {
    sgr = sgr && (!pen.fg[n].present() || SgrParameters(pen.fg[n].view(), &params));
    sgr = sgr && (!pen.bg[n].present() || SgrParameters(pen.bg[n].view(), &params));
  }
  if (sgr) {
    // Every string is SGR: keep only the parameters.
    pen.sgr = true;
    pen.reset = MakeCapability("0");
    auto keepParameters = [&params](Capability* c) {
      if (c->present() && SgrParameters(c->view(), &params)) *c = params;
    };
    for (Capability* c : changes) keepParameters(c);
    for (int n = 0; n < colours; ++n) {
      keepParameters(&pen.fg[n]);
      keepParameters(&pen.bg[n]);
    }
  }
  // Where the line-drawing set is itself switched by SGR, a reset may end it.
  const std::string_view smacs = s.smacs.view();
  if (sgr) {
    s.resetKeepsCharset = !(smacs.starts_with("\x1b[") && smacs.ends_with("m"));
    s.charsetAfterReset = Charset::Unknown;
  } else {
    s.resetKeepsCharset = false;
    s.charsetAfterReset = s.rmacs.present() && s.sgr0.view().find(s.rmacs.view()) != std::string_view::npos
                              ? Charset::Normal
                              : Charset::Unknown;
  }
}

Style StyleFor(int attr) {
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x07;
  Style s{kPlainPen, 0, false};
  bool blink = (attr & 0x80) != 0;
  switch (T.mode) {
    case ColourMode::Sixteen:
      s.pen.fg = static_cast<std::int8_t>(PcToAnsiColour(fg));
      s.pen.bg = static_cast<std::int8_t>(PcToAnsiColour(bg));
      s.pen.blink = blink;
      break;
    case ColourMode::Eight:
      s.pen.fg = static_cast<std::int8_t>(PcToAnsiColour(fg & 0x07));
      s.pen.bg = static_cast<std::int8_t>(PcToAnsiColour(bg));
      s.pen.bold = (fg & 0x08) != 0;
      s.pen.blink = blink;
      break;
    case ColourMode::Monochrome: {
      MonochromeStyle m = MonochromeStyleOf(static_cast<TextAttribute>(attr));
      s.blank = m.blank;
      s.pen.reverse = m.reverse;
      s.pen.bold = m.bold;
      s.pen.underline = m.underline;
      s.pen.blink = m.blink;
      break;
    }
  }
  s.penKey = PenKey(s.pen);
  return s;
}

// Picks the colour mode: 16 foregrounds where the terminal has 16 colours and
// pairs for all 128 combinations, 8 with bold for the bright ones where it has
// 8 colours and 64 pairs, no colour otherwise. Then the terminal's strings
// and the look of every attribute.
void SetUpDrawing() {
  T.mode = ColourMode::Monochrome;
  if (has_colors() && start_color() == OK) {
    if (COLORS >= 16 && COLOR_PAIRS >= 128) {
      T.mode = ColourMode::Sixteen;
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
      T.mode = ColourMode::Eight;
    }
  }
  Strings& s = T.strings;
  const char* cup = tigetstr("cup");
  s.cupRaw = cup;
  s.cupAnsi = MakeCapability(cup).view() == "\x1b[%i%p1%d;%p2%dH";
  s.clear = Lookup("clear");
  s.civis = Lookup("civis");
  s.cnorm = Lookup("cnorm");
  s.smacs = Lookup("smacs");
  s.rmacs = Lookup("rmacs");
  s.rmam = Lookup("rmam");
  s.smam = Lookup("smam");
  s.insertOne = Lookup("ich1");
  const char* ich = tigetstr("ich");
  if (!s.insertOne.present() && Usable(ich)) s.insertOne = MakeCapability(tiparm(ich, 1));
  s.smir = Lookup("smir");
  s.rmir = Lookup("rmir");
  s.moveKeepsPen = tigetflag("msgr") > 0;
  s.lastCellScrolls = tigetflag("am") > 0 && tigetflag("xenl") <= 0;
  SetUpPenStrings(T.mode == ColourMode::Sixteen ? 16 : T.mode == ColourMode::Eight ? 8 : 0);
  for (int attr = 0; attr < 256; ++attr) T.styles[attr] = StyleFor(attr);
}

// The glyph of every character: its UTF-8 form where the locale is UTF-8,
// else a letter of the line-drawing set where the terminal has one for it,
// else an ASCII stand-in.
void SetUpGlyphs() {
  char lineLetters[128] = {};  // VT100 letter -> the terminal's character (acsc)
  const char* acsc = tigetstr("acsc");
  if (Usable(acsc)) {
    for (const char* p = acsc; p[0] != '\0' && p[1] != '\0'; p += 2)
      lineLetters[static_cast<unsigned char>(p[0]) & 0x7F] = p[1];
  }
  T.lineDrawing = false;
  for (int ch = 0; ch < 256; ++ch) {
    Glyph& g = T.glyphs[ch];
    g = Glyph{};
    GlyphFallback fallback = Cp437Fallback(static_cast<std::uint8_t>(ch));
    if (T.utf8) {
      wchar_t u = static_cast<wchar_t>(Cp437ToUnicode(static_cast<std::uint8_t>(ch)));
      // A glyph the locale cannot show in one column would shift the line.
      if (wcwidth(u) != 1) u = static_cast<unsigned char>(fallback.ascii);
      g.length = static_cast<std::uint8_t>(EncodeUtf8(static_cast<char32_t>(u), g.bytes));
      continue;
    }
    char letter = fallback.acsLetter != 0 ? lineLetters[static_cast<unsigned char>(fallback.acsLetter)] : 0;
    g.length = 1;
    if (letter != 0) {
      g.bytes[0] = letter;
      g.lineDrawing = T.strings.smacs.present();
      T.lineDrawing = T.lineDrawing || g.lineDrawing;
    } else {
      g.bytes[0] = fallback.ascii;
    }
  }
}

// --- Drawing: the pieces of a frame go into gOut ---

void SetPen(const Pen& to) {
  const std::uint32_t key = PenKey(to);
  if (key == T.penKey) return;
  bool reset = AppendPenChange(gOut, T.strings.pen, T.penKey != kNoPen ? &T.pen : nullptr, to);
  if (reset && !T.strings.resetKeepsCharset) T.charset = T.strings.charsetAfterReset;
  T.pen = to;
  T.penKey = key;
}

void SetCharset(bool lineDrawing) {
  if (!T.lineDrawing) return;  // no glyph ever leaves the normal set
  Charset want = lineDrawing ? Charset::LineDrawing : Charset::Normal;
  if (T.charset == want) return;
  Append(gOut, lineDrawing ? T.strings.smacs.view() : T.strings.rmacs.view());
  T.charset = want;
}

void MoveTo(int row, int col) {
  if (T.atRow == row && T.atCol == col) return;
  if (!T.strings.moveKeepsPen) SetPen(kPlainPen);
  if (T.strings.cupAnsi) {
    AppendCursorAddress(gOut, row, col);
  } else {
    Append(gOut, MakeCapability(tiparm(T.strings.cupRaw, row, col)).view());
  }
  T.atRow = row;
  T.atCol = col;
}

// Draws one cell at the cursor; the cursor moves on by one.
inline void PutGlyph(const Cell& cell) {
  const Style& s = T.styles[cell.attr];
  const Glyph& g = T.glyphs[s.blank ? ' ' : cell.ch];
  if (s.penKey != T.penKey) SetPen(s.pen);
  if (T.lineDrawing) SetCharset(g.lineDrawing);
  if (gOut.length + sizeof g.bytes > sizeof gOut.bytes) FlushOutput(gOut);
  std::memcpy(gOut.bytes + gOut.length, g.bytes, sizeof g.bytes);
  gOut.length += g.length;
  // After the terminal's last column the cursor waits to wrap: not a place to go on from.
  if (++T.atCol >= T.cols) T.atRow = -1;
}

// Draws the unchanged cells from the cursor up to col where that is shorter
// than a cursor move: same pen, same character set. False when it is not.
bool BridgeTo(const Cell* line, int row, int col) {
  if (T.atRow != row || T.atCol >= col || T.atCol < 0) return false;
  int cost = 0;
  const int moveCost = T.strings.cupAnsi ? CursorAddressLength(row, col) : 6;
  for (int c = T.atCol; c < col; ++c) {
    const Style& s = T.styles[line[c].attr];
    const Glyph& g = T.glyphs[s.blank ? ' ' : line[c].ch];
    if (s.penKey != T.penKey || (T.lineDrawing && g.lineDrawing != (T.charset == Charset::LineDrawing)))
      return false;
    cost += g.length;
    if (cost > moveCost) return false;
  }
  for (int c = T.atCol; c < col; ++c) {
    const Style& s = T.styles[line[c].attr];
    const Glyph& g = T.glyphs[s.blank ? ' ' : line[c].ch];
    Append(gOut, std::string_view(g.bytes, g.length));
  }
  T.atCol = col;
  return true;
}

// Draws the terminal's bottom-right cell where writing it would scroll the
// terminal: with the automatic margin off, or written one cell to the left
// and pushed into place by inserting its neighbour before it. Left alone
// where the terminal can do neither.
void PutLastCell(const Cell* line, int row, int col) {
  const Strings& s = T.strings;
  if (s.rmam.present() && s.smam.present()) {
    MoveTo(row, col);
    Append(gOut, s.rmam.view());
    PutGlyph(line[col]);
    Append(gOut, s.smam.view());
  } else if (col > 0 && (s.insertOne.present() || (s.smir.present() && s.rmir.present()))) {
    MoveTo(row, col - 1);
    PutGlyph(line[col]);
    MoveTo(row, col - 1);
    if (s.insertOne.present()) {
      Append(gOut, s.insertOne.view());
      PutGlyph(line[col - 1]);
    } else {
      Append(gOut, s.smir.view());
      PutGlyph(line[col - 1]);
      Append(gOut, s.rmir.view());
    }
  }
  T.atRow = -1;
}

// Draws the cell at row, col.
void PutCellAt(const Cell* line, int row, int col) {
  if (T.strings.lastCellScrolls && row == T.rows - 1 && col == T.cols - 1) {
    PutLastCell(line, row, col);
    return;
  }
  if (T.atRow != row || T.atCol != col) {
    if (!BridgeTo(line, row, col)) MoveTo(row, col);
  }
  PutGlyph(line[col]);
}

void ShowCursorAs(int visibility) {
  if (visibility == T.cursorVisibility) return;
  const Capability& cap = visibility != 0 ? T.strings.cnorm : T.strings.civis;
  if (!cap.present()) return;
  Append(gOut, cap.view());
  T.cursorVisibility = visibility;
}

// Clears the whole terminal to blanks that look like grey on black ones and
// takes the frame shown to be such blanks.
void ClearTerminal() {
  SetPen(T.styles[0x07].pen);
  SetCharset(false);
  Append(gOut, T.strings.clear.view());
  // Some terminals clear by a full reset (ESC c): pen, character set and
  // cursor are not known after it.
  T.penKey = kNoPen;
  T.charset = Charset::Unknown;
  T.cursorVisibility = -1;
  T.atRow = 0;
  T.atCol = 0;
  for (auto& row : T.shown)
    for (Cell& c : row) c = Cell{' ', 0x07};
}

// In place of the screen while the terminal is too small for it.
void ShowSizeNotice(int rows, int cols) {
  if (T.noticeShown && T.noticeRows == rows && T.noticeCols == cols) return;
  // One line, cut to the terminal's width so that it never wraps.
  char text[128];
  int length = std::snprintf(text, sizeof text, "Terminal too small: needs %d x %d, has %d x %d",
                             ScreenColumns, ScreenRows, cols, rows);
  if (length > cols - 1) length = cols - 1;
  ClearTerminal();
  if (length > 0) Append(gOut, std::string_view(text, static_cast<std::size_t>(length)));
  T.atCol = length > 0 ? length : 0;
  ShowCursorAs(0);
  FlushOutput(gOut);
  T.noticeShown = true;
  T.noticeRows = rows;
  T.noticeCols = cols;
  T.shownValid = false;
}

static_assert(sizeof(Cell) == 2 && ScreenColumns % 4 == 0);

bool SameFour(const Cell* a, const Cell* b) {
  std::uint64_t x, y;
  std::memcpy(&x, a, sizeof x);
  std::memcpy(&y, b, sizeof y);
  return x == y;
}

// Sends the in-memory screen: every cell after a resize or at the first
// time, otherwise only those that differ from the frame sent last; all of
// it in one write.
void Present() {
  if (T.rows < ScreenRows || T.cols < ScreenColumns) {
    ShowSizeNotice(T.rows, T.cols);
    return;
  }
  T.noticeShown = false;
  bool all = false;
  if (!T.shownValid) {
    if (T.blankAfterTake) {
      for (auto& row : T.shown)
        for (Cell& c : row) c = Cell{' ', 0x07};
    } else if (T.strings.clear.present()) {
      ClearTerminal();  // a larger terminal: blank beyond the 80 x 25 cells
    } else {
      all = true;
    }
    T.blankAfterTake = false;
  }
  const CursorState& cursor = Screen.cursor;
  if (cursor.shape == CursorHidden) ShowCursorAs(0);
  for (int r = 0; r < ScreenRows; ++r) {
    const Cell* now = Screen.cells[r];
    Cell* was = T.shown[r];
    if (!all && std::memcmp(now, was, sizeof T.shown[r]) == 0) continue;
    for (int c = 0; c < ScreenColumns; ++c) {
      if (!all) {
        // Four cells at a time over the unchanged stretches.
        if (c % 4 == 0 && SameFour(now + c, was + c)) {
          c += 3;
          continue;
        }
        if (now[c] == was[c]) continue;
      }
      PutCellAt(now, r, c);
      was[c] = now[c];
    }
  }
  T.shownValid = true;
  if (cursor.shape != CursorHidden) {
    int row = cursor.row < 1 ? 1 : cursor.row > ScreenRows ? ScreenRows : cursor.row;
    int col = cursor.col < 1 ? 1 : cursor.col > ScreenColumns ? ScreenColumns : cursor.col;
    MoveTo(row - 1, col - 1);
    ShowCursorAs(1);
  }
  FlushOutput(gOut);
}

// The next full present repaints the whole terminal.
void InvalidateFrame() {
  T.shownValid = false;
  T.noticeShown = false;
  T.blankAfterTake = false;
  T.cursorVisibility = -1;
  T.atRow = -1;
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
    SetUpDrawing();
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
  // ncurses' one refresh: it takes the terminal into full-screen mode and
  // clears it, its cursor left at the top left. From here on this code draws
  // every frame itself and ncurses writes nothing until the release.
  leaveok(stdscr, FALSE);
  wmove(stdscr, 0, 0);
  clearok(curscr, TRUE);
  wrefresh(stdscr);
  StartMouse();
  T.blankAfterTake = true;
  T.penKey = kNoPen;
  gOut.fd = STDOUT_FILENO;
  T.charset = Charset::Unknown;
  return true;
}

void ReleaseTerminal() {
  if (!T.taken) return;
  T.taken = false;
  // A signal that came after the last key wait still counts.
  if (gPendingSignal != 0) EndSignal(gPendingSignal);
  // Plain pen, normal character set, cursor shown, and the cursor where
  // ncurses left it: endwin then finds the terminal as it believes it to be.
  SetCharset(false);
  Append(gOut, T.strings.sgr0.view());
  T.penKey = kNoPen;
  ShowCursorAs(1);
  T.atRow = -1;
  MoveTo(0, 0);
  FlushOutput(gOut);
  StopMouse();
  endwin();
  // Without an alternate screen the user's old screen is gone anyway; leave
  // a clean one rather than the program's last frame.
  if (!Lookup("smcup").present()) {
    Append(gOut, T.strings.clear.view());
    FlushOutput(gOut);
  }
  if (T.haveModes) tcsetattr(STDIN_FILENO, TCSADRAIN, &T.modes);
  RestoreSignals();
}

bool ReadTerminalInput(InputEvent* event) {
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
    if (input == Input::FunctionKey && value == KEY_MOUSE) {
      MouseEvent mouse{};
      // Too small a terminal acts on no press either.
      if (!TakeMouseEvent(&mouse) || T.noticeShown) continue;
      *event = MouseInput(mouse.button, mouse.col, mouse.row);
      return true;
    }
    // Too small a terminal acts on no key.
    if (T.noticeShown) continue;
    KeyCode code = input == Input::FunctionKey ? KeyFromTerminalKey(static_cast<int>(value))
                                               : KeyFromTerminalChar(static_cast<char32_t>(value));
    if (code != 0) {
      *event = KeyInput(code);
      return true;
    }
  }
}

// Keys only: mouse presses are passed over.
bool ReadTerminalKey(KeyCode* key) {
  InputEvent event{};
  do {
    if (!ReadTerminalInput(&event)) return false;
  } while (event.isMouse);
  *key = event.key;
  return true;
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
                     WriteTerminalErr, ReadTerminalInput});
}

}  // namespace screen
