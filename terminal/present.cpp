// The presenter: the changed cells of a frame, with the fewest bytes that
// bring the terminal's pen, character set and cursor along.

#include "terminal/present.h"

#include <cstdio>
#include <cstring>

namespace vrex::terminal {

namespace {

constexpr screen::Cell kBlank{' ', 0x07};

void FillShown(Presenter& p, screen::Cell cell) {
  for (auto& row : p.shown)
    for (screen::Cell& c : row) c = cell;
}

// The terminal's pen, character set, cursor visibility and cursor place
// are no longer known: after its taking, its release, or a clear that may
// be a full reset.
void ForgetTerminalState(Presenter& p) {
  p.penKey = kNoPen;
  p.charset = Charset::Unknown;
  p.cursorVisibility = -1;
  p.atRow = -1;
}

void SetPen(Presenter& p, const Look& look, const Pen& to) {
  const std::uint32_t key = PenKey(to);
  if (key == p.penKey) return;
  bool reset = AppendPenChange(p.out, look.pen, p.penKey != kNoPen ? &p.pen : nullptr, to);
  if (reset && !look.resetKeepsCharset) p.charset = look.charsetAfterReset;
  p.pen = to;
  p.penKey = key;
}

void SetCharset(Presenter& p, const Look& look, bool lineDrawing) {
  if (!look.lineDrawing) return;  // no glyph ever leaves the normal set
  Charset want = lineDrawing ? Charset::LineDrawing : Charset::Normal;
  if (p.charset == want) return;
  Append(p.out, lineDrawing ? look.smacs.view() : look.rmacs.view());
  p.charset = want;
}

void MoveTo(Presenter& p, const Look& look, int row, int col) {
  if (p.atRow == row && p.atCol == col) return;
  if (!look.moveKeepsPen) SetPen(p, look, PlainPen);
  if (look.cupAnsi) {
    AppendCursorAddress(p.out, row, col);
  } else {
    Append(p.out, look.expand(look.cupRaw, row, col).view());
  }
  p.atRow = row;
  p.atCol = col;
}

// Draws one cell (blink phase applied) at the cursor; the cursor moves on by one.
inline void PutGlyph(Presenter& p, const Look& look, const screen::Cell& cell) {
  const Style& s = look.styles[cell.attr];
  const Glyph& g = look.glyphs[s.blank ? ' ' : cell.ch];
  if (s.penKey != p.penKey) SetPen(p, look, s.pen);
  if (look.lineDrawing) SetCharset(p, look, g.lineDrawing);
  if (p.out.length + sizeof g.bytes > sizeof p.out.bytes) FlushOutput(p.out);
  std::memcpy(p.out.bytes + p.out.length, g.bytes, sizeof g.bytes);
  p.out.length += g.length;
  // After the terminal's last column the cursor waits to wrap: not a place to go on from.
  if (++p.atCol >= p.cols) p.atRow = -1;
}

// Draws the unchanged cells from the cursor up to col where that is shorter
// than a cursor move: same pen, same character set. False when it is not.
bool BridgeTo(Presenter& p, const Look& look, const screen::Cell* line, int row, int col) {
  if (p.atRow != row || p.atCol >= col || p.atCol < 0) return false;
  int cost = 0;
  const int moveCost = look.cupAnsi ? CursorAddressLength(row, col) : 6;
  for (int c = p.atCol; c < col; ++c) {
    const Style& s = look.styles[line[c].attr];
    const Glyph& g = look.glyphs[s.blank ? ' ' : line[c].ch];
    if (s.penKey != p.penKey || (look.lineDrawing && g.lineDrawing != (p.charset == Charset::LineDrawing)))
      return false;
    cost += g.length;
    if (cost > moveCost) return false;
  }
  for (int c = p.atCol; c < col; ++c) {
    const Style& s = look.styles[line[c].attr];
    const Glyph& g = look.glyphs[s.blank ? ' ' : line[c].ch];
    Append(p.out, std::string_view(g.bytes, g.length));
  }
  p.atCol = col;
  return true;
}

// Draws the terminal's bottom-right cell where writing it would scroll the
// terminal: with the automatic margin off, or written one cell to the left
// and pushed into place by inserting its neighbour before it. Left alone
// where the terminal can do neither.
void PutLastCell(Presenter& p, const Look& look, const screen::Cell* line, int row, int col) {
  if (look.rmam.present() && look.smam.present()) {
    MoveTo(p, look, row, col);
    Append(p.out, look.rmam.view());
    PutGlyph(p, look, line[col]);
    Append(p.out, look.smam.view());
  } else if (col > 0 && (look.insertOne.present() || (look.smir.present() && look.rmir.present()))) {
    MoveTo(p, look, row, col - 1);
    PutGlyph(p, look, line[col]);
    MoveTo(p, look, row, col - 1);
    if (look.insertOne.present()) {
      Append(p.out, look.insertOne.view());
      PutGlyph(p, look, line[col - 1]);
    } else {
      Append(p.out, look.smir.view());
      PutGlyph(p, look, line[col - 1]);
      Append(p.out, look.rmir.view());
    }
  }
  p.atRow = -1;
}

void AppendCount(Presenter& p, int n, char final) {
  char text[16];
  const int length = std::snprintf(text, sizeof text, "\x1b[%d%c", n, final);
  Append(p.out, std::string_view(text, static_cast<std::size_t>(length)));
}

int Digits(int n) { return n >= 1000 ? 4 : n >= 100 ? 3 : n >= 10 ? 2 : 1; }

// Draws a run of count cells like line[col] from the cursor (at col) with
// one glyph and a repeat, or as erased blanks, where that is shorter than
// the glyphs one by one; false where it is not.
bool PutRun(Presenter& p, const Look& look, const screen::Cell* line, int row, int col, int count) {
  const Style& s = look.styles[line[col].attr];
  const Glyph& g = look.glyphs[s.blank ? ' ' : line[col].ch];
  const int plain = count * g.length;
  const bool blank = s.blank || line[col].ch == ' ' || line[col].ch == 0;
  // Erasing leaves the cursor where it was: a move follows unless the run
  // ends the terminal's row.
  const int eraseCost = 3 + Digits(count) + (col + count < p.cols ? CursorAddressLength(row, col + count) : 0);
  const int repeatCost = g.length + 3 + Digits(count - 1);
  const bool repeat = look.repeatRuns && g.repeatable;
  const bool erase = look.eraseRuns && blank && !g.lineDrawing && (!repeat || eraseCost < repeatCost);
  if (erase && eraseCost < plain) {
    if (s.penKey != p.penKey) SetPen(p, look, s.pen);
    AppendCount(p, count, 'X');
    return true;  // the cursor stays at col
  }
  if (!repeat || repeatCost >= plain) return false;
  PutGlyph(p, look, line[col]);
  AppendCount(p, count - 1, 'b');
  p.atCol = col + count;
  if (p.atCol >= p.cols) p.atRow = -1;
  return true;
}

// Runs shorter than this always go out glyph by glyph.
constexpr int kShortestRun = 4;

// How many cells from col on are like line[col], up to the row's end and
// short of a bottom-right cell that scrolls.
int RunLength(const Presenter& p, const Look& look, const screen::Cell* line, int row, int col) {
  if (!look.eraseRuns && !look.repeatRuns) return 1;
  int end = col + 1;
  const int last = look.lastCellScrolls && row == p.rows - 1 ? p.cols - 1 : screen::ScreenColumns;
  while (end < screen::ScreenColumns && end < last && line[end] == line[col]) ++end;
  return end - col;
}

// Draws the cell at row, col of line (blink phase applied).
void PutCellAt(Presenter& p, const Look& look, const screen::Cell* line, int row, int col) {
  if (look.lastCellScrolls && row == p.rows - 1 && col == p.cols - 1) {
    PutLastCell(p, look, line, row, col);
    return;
  }
  if (p.atRow != row || p.atCol != col) {
    if (!BridgeTo(p, look, line, row, col)) MoveTo(p, look, row, col);
  }
  PutGlyph(p, look, line[col]);
}

void ShowCursorAs(Presenter& p, const Look& look, int visibility) {
  if (visibility == p.cursorVisibility) return;
  const Capability& cap = visibility != 0 ? look.cnorm : look.civis;
  if (!cap.present()) return;
  Append(p.out, cap.view());
  p.cursorVisibility = visibility;
}

// Clears the whole terminal to blanks that look like grey on black ones and
// takes the frame shown to be such blanks.
void ClearTerminal(Presenter& p, const Look& look) {
  SetPen(p, look, look.styles[0x07].pen);
  SetCharset(p, look, false);
  Append(p.out, look.clear.view());
  // Some terminals clear by a full reset (ESC c): pen, character set and
  // cursor are not known after it, but the cursor is home.
  ForgetTerminalState(p);
  p.atRow = 0;
  p.atCol = 0;
  FillShown(p, kBlank);
}

// In place of the screen while the terminal is too small for it: the line
// given, or the size notice.
void ShowSizeNotice(Presenter& p, const Look& look, std::string_view line) {
  char text[sizeof p.noticeText];
  int length = line.empty() ? std::snprintf(text, sizeof text, "Terminal too small: needs %d x %d, has %d x %d",
                                            screen::ScreenColumns, screen::FewestRows, p.cols, p.rows)
                            : static_cast<int>(line.copy(text, sizeof text));
  // One line, cut to the terminal's width so that it never wraps.
  if (length > p.cols - 1) length = p.cols - 1;
  if (length < 0) length = 0;
  const std::string_view shown(text, static_cast<std::size_t>(length));
  if (p.noticeShown && p.noticeRows == p.rows && p.noticeCols == p.cols &&
      shown == std::string_view(p.noticeText, p.noticeLength))
    return;
  ClearTerminal(p, look);
  Append(p.out, shown);
  p.atCol = length;
  ShowCursorAs(p, look, 0);
  FlushOutput(p.out);
  p.noticeShown = true;
  p.noticeRows = p.rows;
  p.noticeCols = p.cols;
  shown.copy(p.noticeText, sizeof p.noticeText);
  p.noticeLength = shown.size();
  p.shownValid = false;
}

static_assert(sizeof(screen::Cell) == 2 && screen::ScreenColumns % 4 == 0);

std::uint64_t FourCells(const screen::Cell* c) {
  std::uint64_t x;
  std::memcpy(&x, c, sizeof x);
  return x;
}

// Whether some cell of the row has the blink bit: four cells hold it in
// bits 15, 31, 47 and 63 of their eight bytes.
bool RowBlinks(const screen::Cell* row) {
  std::uint64_t any = 0;
  for (int c = 0; c < screen::ScreenColumns; c += 4) any |= FourCells(row + c);
  return (any & 0x8000800080008000ULL) != 0;
}

}  // namespace

bool FrameBlinks(const screen::Cell (&frame)[screen::ScreenRows][screen::ScreenColumns]) {
  for (const auto& row : frame)
    if (RowBlinks(row)) return true;
  return false;
}

void ResetPresenter(Presenter& p, int fd, int rows, int cols) {
  p.out.fd = fd;
  p.out.length = 0;
  InvalidatePresenter(p, rows, cols);
  p.blankAfterTake = true;
  ForgetTerminalState(p);
}

void InvalidatePresenter(Presenter& p, int rows, int cols) {
  p.rows = rows;
  p.cols = cols;
  p.shownValid = false;
  p.noticeShown = false;
  p.blankAfterTake = false;
  p.cursorVisibility = -1;
  p.atRow = -1;
}

bool PresentFrame(Presenter& p, const Look& look,
                  const screen::Cell (&frame)[screen::ScreenRows][screen::ScreenColumns],
                  const screen::CursorState& cursor, bool blinkOn, std::string_view smallLine) {
  if (p.rows < screen::FewestRows || p.cols < screen::ScreenColumns) {
    ShowSizeNotice(p, look, smallLine);
    return false;
  }
  // One row short, the screen's last row is left out.
  const int rows = p.rows < screen::ScreenRows ? p.rows : screen::ScreenRows;
  p.noticeShown = false;
  bool all = false;
  if (!p.shownValid) {
    if (p.blankAfterTake) {
      FillShown(p, kBlank);
    } else if (look.clear.present()) {
      ClearTerminal(p, look);  // a larger terminal: blank beyond the 80 x 25 cells
    } else {
      all = true;
    }
    p.blankAfterTake = false;
  }
  if (cursor.shape == screen::CursorHidden) ShowCursorAs(p, look, 0);
  screen::Cell line[screen::ScreenColumns];
  for (int r = 0; r < rows; ++r) {
    // The row as it is to look in this phase: only a row with blinking cells
    // needs a copy.
    const screen::Cell* now = frame[r];
    if (RowBlinks(now)) {
      for (int c = 0; c < screen::ScreenColumns; ++c) line[c] = PhaseCell(now[c], blinkOn);
      now = line;
    }
    screen::Cell* was = p.shown[r];
    if (!all && std::memcmp(now, was, sizeof p.shown[r]) == 0) continue;
    for (int c = 0; c < screen::ScreenColumns; ++c) {
      if (!all) {
        // Four cells at a time over the unchanged stretches.
        if (c % 4 == 0 && FourCells(now + c) == FourCells(was + c)) {
          c += 3;
          continue;
        }
        if (now[c] == was[c]) continue;
      }
      const int run = RunLength(p, look, now, r, c);
      if (run >= kShortestRun) {
        if (p.atRow != r || p.atCol != c) {
          if (!BridgeTo(p, look, now, r, c)) MoveTo(p, look, r, c);
        }
        if (PutRun(p, look, now, r, c, run)) {
          for (int k = c; k < c + run; ++k) was[k] = now[k];
          c += run - 1;
          continue;
        }
      }
      PutCellAt(p, look, now, r, c);
      was[c] = now[c];
    }
  }
  p.shownValid = true;
  if (cursor.shape != screen::CursorHidden) {
    int row = cursor.row < 1 ? 1 : cursor.row > rows ? rows : cursor.row;
    int col = cursor.col < 1 ? 1 : cursor.col > screen::ScreenColumns ? screen::ScreenColumns : cursor.col;
    MoveTo(p, look, row - 1, col - 1);
    ShowCursorAs(p, look, 1);
  }
  FlushOutput(p.out);
  return true;
}

void BuildGiveBack(const Look& look, int rows, GiveBack* out) {
  out->length = 0;
  auto add = [out](const Capability& c) {
    const std::string_view v = c.view();
    if (out->length + v.size() > sizeof out->bytes) return;
    v.copy(out->bytes + out->length, v.size());
    out->length += v.size();
  };
  add(look.rmacs);
  add(look.sgr0);
  add(look.rmkx);
  add(look.mouseOff);
  add(look.cnorm);
  // Without an alternate screen the user's old screen is gone anyway: a
  // clean one rather than the program's last frame. Last, so that what the
  // program prints then follows the user's screen.
  if (!look.rmcup.present()) {
    add(look.clear);
    return;
  }
  // A terminal may ignore the alternate screen (GNU screen at its
  // defaults): the last frame stays, and the shell's prompt comes on a
  // clean last row below it rather than into it, as after curses programs.
  if (rows > 0 && look.expand != nullptr && IsTerminalString(look.cupRaw)) {
    add(look.expand(look.cupRaw, rows - 1, 0));
  }
  add(look.el);
  add(look.rmcup);
}

void PresentTake(Presenter& p, const Look& look) {
  Append(p.out, look.smcup.view());
  Append(p.out, look.enacs.view());
  Append(p.out, look.smkx.view());
  Append(p.out, look.mouseOn.view());
  Append(p.out, look.sgr0.view());
  Append(p.out, look.clear.view());
  ForgetTerminalState(p);
}

void PresentRelease(Presenter& p, const Look& look) {
  GiveBack bytes;
  BuildGiveBack(look, p.rows, &bytes);
  Append(p.out, bytes.view());
  FlushOutput(p.out);
  ForgetTerminalState(p);
}

}  // namespace vrex::terminal
