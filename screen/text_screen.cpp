// The in-memory text screen, cursor, window, keyboard and standard output.

#include "screen/text_screen.h"

#include <algorithm>
#include <csignal>
#include <cstring>

#include "screen/memory.h"

namespace vrex::screen {

// The scripted backend (tests/common/scripted_backend.h) is the default where it is
// linked in, as in the tests. The program installs the terminal's before it
// reads anything and leaves it out: with it would come its growing
// containers and, through them, the C++ exception runtime.
[[gnu::weak]] Backend ScriptedBackend();
[[gnu::weak]] void ResetScript();

namespace {

// The backend without the scripted one: no terminal, and every wait ends
// as if the terminal had gone.
bool NoTake(ShortString* reason) {
  if (reason != nullptr) *reason = Short("no terminal backend is installed");
  return false;
}
int NoRelease() { return 0; }
int NoInput(const Frame&, const CursorState&, InputEvent*) { return SIGHUP; }
int NoPause(const Frame&, const CursorState&, int) { return SIGHUP; }
void NoOutput(std::string_view) {}
void NoSkip() {}
constexpr Backend kNoBackend{NoTake, NoRelease, NoInput, NoPause, NoOutput, NoOutput, NoSkip};

// The whole state of the text screen service (the PC's video memory and
// BIOS data, in effect).
struct TextScreen {
  Frame frame;
  Rect window;       // the current window
  Rect savedWindow;  // kept by SaveWindowBounds
  TextAttribute currentAttribute;
  BoxChars boxChars;
  CursorState cursor;
  bool monochrome;       // MapAttribute maps for a screen without colours
  bool taken;            // the terminal is taken by the program
  int interruptSignal;   // set once a signal ended a wait
  bool leaveRequested;   // the user asked to leave from a terminal too small for the screen
  ShortString prompt;    // what stands in place of the screen where it cannot be shown
  bool hasPendingScan;   // ReadChar: an extended key's scan code is due
  std::uint8_t pendingScan;
  Backend backend;
};

constexpr BoxChars kSingleLine = {0xDA, 0xC0, 0xBF, 0xD9, 0xC4, 0xB3};

TextScreen StartState() {
  TextScreen s{};
  s.backend = ScriptedBackend != nullptr ? ScriptedBackend() : kNoBackend;
  for (auto& row : s.frame.cells)
    for (auto& cell : row) cell = Cell{' ', 0x07};
  s.window = Rect{1, 1, ScreenColumns, ScreenRows};
  s.savedWindow = s.window;
  s.currentAttribute = 0x07;
  s.boxChars = kSingleLine;
  s.cursor = CursorState{1, 1, CursorNormal};
  return s;
}

// The service is in its start state before anything runs, as a PC screen is.
TextScreen gScreen = StartState();

bool OnScreen(int row, int col) {
  return row >= 1 && row <= ScreenRows && col >= 1 && col <= ScreenColumns;
}

void PutCell(int row, int col, std::uint8_t ch, TextAttribute attr) {
  if (OnScreen(row, col)) gScreen.frame.cells[row - 1][col - 1] = Cell{ch, attr};
}

void FillRect(const Rect& r, TextAttribute attr) {
  for (int row = r.top; row <= r.bottom; ++row)
    for (int col = r.left; col <= r.right; ++col) PutCell(row, col, ' ', attr);
}

int RectWidth(const Rect& r) { return r.right >= r.left ? r.right - r.left + 1 : 0; }
int RectHeight(const Rect& r) { return r.bottom >= r.top ? r.bottom - r.top + 1 : 0; }
std::size_t RectCells(const Rect& r) { return static_cast<std::size_t>(RectWidth(r)) * RectHeight(r); }

// A signal ended a wait: from here on every read is Esc, so that each loop
// leaves by its normal path.
void RecordSignal(int signal) {
  if (signal != 0 && gScreen.interruptSignal == 0) gScreen.interruptSignal = signal;
}

}  // namespace

ShortString Short(std::string_view s) {
  ShortString r;
  r.length = static_cast<std::uint8_t>(s.size() > 255 ? 255 : s.size());
  s.copy(r.chars, r.length);
  return r;
}

void AppendShort(ShortString& s, std::string_view text) {
  const std::size_t n = std::min<std::size_t>(text.size(), sizeof s.chars - s.length);
  text.copy(s.chars + s.length, n);
  s.length = static_cast<std::uint8_t>(s.length + n);
}

void InitScreen() {
  Backend backend = gScreen.backend;
  gScreen = StartState();
  gScreen.backend = backend;
  if (ResetScript != nullptr) ResetScript();
}

void SetBackend(const Backend& backend) { gScreen.backend = backend; }
void SetMonochrome(bool monochrome) { gScreen.monochrome = monochrome; }

bool TakeScreen(ShortString* reason) {
  if (gScreen.taken) return true;
  gScreen.taken = gScreen.backend.take(reason);
  return gScreen.taken;
}

void ReleaseScreen() {
  if (!gScreen.taken) return;
  gScreen.taken = false;
  RecordSignal(gScreen.backend.release());
}

void WriteStdOut(std::string_view line) {
  ReleaseScreen();
  gScreen.backend.writeOut(line);
}

void WriteStdErr(std::string_view line) {
  ReleaseScreen();
  gScreen.backend.writeErr(line);
}

int InterruptSignal() { return gScreen.interruptSignal; }
bool EndsAtOnce() { return gScreen.interruptSignal != 0 || gScreen.leaveRequested; }
void SetPrompt(std::string_view text) { gScreen.prompt = Short(text); }
std::string_view Prompt() { return gScreen.prompt; }

const Cell& CellAt(int row, int col) {
  static const Cell kOff{0, 0};
  return OnScreen(row, col) ? gScreen.frame.cells[row - 1][col - 1] : kOff;
}

const Frame& CurrentFrame() { return gScreen.frame; }

void WriteAt(std::string_view s, int row, int col, TextAttribute attr) {
  if (row < 1 || row > ScreenRows) return;
  for (std::size_t i = 0; i < s.size(); ++i) {
    int c = col + static_cast<int>(i);
    if (c > ScreenColumns) break;
    PutCell(row, c, static_cast<std::uint8_t>(s[i]), attr);
  }
}

void WriteInWindow(std::string_view s, int row, int col, TextAttribute attr) {
  WriteAt(s, gScreen.window.top + row - 1, gScreen.window.left + col - 1, MapAttribute(attr));
}

void DrawBox(int left, int top, int right, int bottom, TextAttribute frameAttr,
             TextAttribute headerAttr, std::string_view header) {
  if (right < left || bottom < top) return;
  const BoxChars& b = gScreen.boxChars;
  for (int col = left + 1; col < right; ++col) {
    PutCell(top, col, b.horizontal, frameAttr);
    PutCell(bottom, col, b.horizontal, frameAttr);
  }
  for (int row = top + 1; row < bottom; ++row) {
    PutCell(row, left, b.vertical, frameAttr);
    PutCell(row, right, b.vertical, frameAttr);
  }
  PutCell(top, left, b.upperLeft, frameAttr);
  PutCell(top, right, b.upperRight, frameAttr);
  PutCell(bottom, left, b.lowerLeft, frameAttr);
  PutCell(bottom, right, b.lowerRight, frameAttr);
  if (header.empty()) return;
  int width = right - left + 1;
  int room = width - 2;
  if (room <= 0) return;
  if (static_cast<int>(header.size()) > room) header = header.substr(0, room);
  WriteAt(header, top, left + (width - static_cast<int>(header.size())) / 2, headerAttr);
}

void SetBoxChars(std::uint8_t vertical, std::uint8_t horizontal, std::uint8_t lowerRight,
                 std::uint8_t upperRight, std::uint8_t lowerLeft, std::uint8_t upperLeft) {
  gScreen.boxChars = BoxChars{upperLeft, lowerLeft, upperRight, lowerRight, horizontal, vertical};
}

BoxChars GetBoxChars() { return gScreen.boxChars; }
void PutBoxChars(const BoxChars& chars) { gScreen.boxChars = chars; }

void SetWindow(int left, int top, int right, int bottom) {
  if (right < left || bottom < top) return;
  if (left < 1 || top < 1 || right > ScreenColumns || bottom > ScreenRows) return;
  gScreen.window = Rect{left, top, right, bottom};
  gScreen.cursor.col = left;
  gScreen.cursor.row = top;
}

Rect GetWindow() { return gScreen.window; }
void PutWindow(const Rect& r) { gScreen.window = r; }
void SaveWindowBounds() { gScreen.savedWindow = gScreen.window; }
void RestoreWindowBounds() { gScreen.window = gScreen.savedWindow; }

void ClearWindow() {
  FillRect(gScreen.window, gScreen.currentAttribute);
  gScreen.cursor.col = gScreen.window.left;
  gScreen.cursor.row = gScreen.window.top;
}

TextAttribute GetCurrentAttribute() { return gScreen.currentAttribute; }
void SetCurrentAttribute(TextAttribute attr) { gScreen.currentAttribute = attr; }

void MoveCursor(int col, int row) {
  int c = gScreen.window.left + col - 1;
  int r = gScreen.window.top + row - 1;
  if (col < 1 || row < 1 || c > gScreen.window.right || r > gScreen.window.bottom) return;
  gScreen.cursor.col = c;
  gScreen.cursor.row = r;
}

void MoveCursorAbs(int col, int row) {
  if (!OnScreen(row, col)) return;
  gScreen.cursor.col = col;
  gScreen.cursor.row = row;
}

void HideCursor() { gScreen.cursor.shape = CursorHidden; }
CursorState GetCursorState() { return gScreen.cursor; }
void SetCursorState(const CursorState& state) {
  gScreen.cursor.shape = state.shape;
  MoveCursorAbs(state.col, state.row);
}

bool SaveRect(const Rect& r, bool allocate, Cell*& buffer) {
  if (allocate) buffer = nullptr;
  if (RectCells(r) == 0) return true;
  if (allocate && !TryAllocate(RectBytes(r), buffer)) return false;
  if (buffer == nullptr) return false;
  Cell* out = buffer;
  for (int row = r.top; row <= r.bottom; ++row)
    for (int col = r.left; col <= r.right; ++col) *out++ = CellAt(row, col);
  return true;
}

std::size_t RectBytes(const Rect& r) { return RectCells(r) * sizeof(Cell); }

void RestoreRect(const Rect& r, bool release, Cell*& buffer) {
  if (buffer != nullptr) {
    const Cell* in = buffer;
    for (int row = r.top; row <= r.bottom; ++row)
      for (int col = r.left; col <= r.right; ++col, ++in) PutCell(row, col, in->ch, in->attr);
  }
  if (release) ReleaseAndClear(buffer, RectBytes(r));
}

TextAttribute MapAttribute(TextAttribute attr) { return gScreen.monochrome ? MonochromeAttribute(attr) : attr; }

TextAttribute MonochromeAttribute(TextAttribute attr) {
  // What tells two elements apart in black and white is whether they stand
  // on a background and whether they are bright; the hue itself is lost.
  TextAttribute blink = attr & 0x80;
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x07;
  TextAttribute bright = fg >= 8 ? 0x08 : 0x00;
  if (bg != 0) return blink | 0x70 | bright;
  if (fg == 0) return blink;
  return blink | 0x07 | bright;
}

InputEvent ReadInput() {
  if (gScreen.interruptSignal != 0) return KeyInput(KeyEsc);
  InputEvent event = KeyInput(KeyEsc);
  const int signal = gScreen.backend.readInput(gScreen.frame, gScreen.cursor, &event);
  if (signal == LeaveRequest) {
    // As Esc on the root bar: the loops end, and the closing question is asked.
    gScreen.leaveRequested = true;
    return KeyInput(KeyEsc);
  }
  if (signal != 0) {
    RecordSignal(signal);
    return KeyInput(KeyEsc);
  }
  return event;
}

KeyCode ReadKeyCode() {
  for (;;) {
    InputEvent event = ReadInput();
    if (!event.isMouse) return event.key;
  }
}

std::uint8_t ReadChar() {
  if (gScreen.hasPendingScan) {
    gScreen.hasPendingScan = false;
    return gScreen.pendingScan;
  }
  KeyCode key = ReadKeyCode();
  std::uint8_t ch = key & 0xFF;
  if (ch == 0) {
    gScreen.hasPendingScan = true;
    gScreen.pendingScan = static_cast<std::uint8_t>(key >> 8);
  }
  return ch;
}

void SkipKeysSentWithLast() { gScreen.backend.skipSentWithLast(); }

int Pause(int milliseconds) {
  if (gScreen.interruptSignal != 0) return gScreen.interruptSignal;
  RecordSignal(gScreen.backend.pause(gScreen.frame, gScreen.cursor, milliseconds));
  return gScreen.interruptSignal;
}

}  // namespace vrex::screen
