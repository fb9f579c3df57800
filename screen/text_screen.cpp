// The in-memory text screen, cursor, window, keyboard and standard output.

#include "screen/text_screen.h"

#include <csignal>
#include <cstring>
#include <vector>

#include "screen/memory.h"

namespace screen {

namespace {

// The scripted backend: keys and mouse events from a list, output into strings.
struct Script {
  std::vector<InputEvent> events;
  std::size_t next = 0;
  bool exhausted = false;
  int signal = 0;
  std::string out;
  std::string err;
};
Script& TheScript() {
  static Script script;
  return script;
}

bool ScriptTake(ShortString*) { return true; }
void ScriptRelease() {}

// The pending signal ends the wait: false, the signal recorded.
bool ScriptSignalled() {
  Script& s = TheScript();
  if (s.signal == 0) return false;
  Screen.interruptSignal = s.signal;
  s.signal = 0;
  return true;
}

// A key-only read: mouse events in the script are passed over.
bool ScriptReadKey(KeyCode* key) {
  Script& s = TheScript();
  if (ScriptSignalled()) return false;
  while (s.next < s.events.size() && s.events[s.next].isMouse) ++s.next;
  if (s.next < s.events.size()) {
    *key = s.events[s.next++].key;
  } else {
    s.exhausted = true;
    *key = KeyEsc;
  }
  return true;
}

// A mouse event next in the script is given here; anything else (a key, the
// end of the script, a signal) goes through the installed backend's readKey.
bool ScriptReadInput(InputEvent* event) {
  Script& s = TheScript();
  if (s.signal == 0 && s.next < s.events.size() && s.events[s.next].isMouse) {
    *event = s.events[s.next++];
    return true;
  }
  KeyCode key = KeyEsc;
  bool read = Screen.backend.readKey(&key);
  *event = KeyInput(key);
  return read;
}
void ScriptWriteOut(std::string_view line) {
  TheScript().out.append(line).push_back('\n');
}
void ScriptWriteErr(std::string_view line) {
  TheScript().err.append(line).push_back('\n');
}

constexpr Backend kScripted = {ScriptTake,     ScriptRelease,  ScriptReadKey,
                               ScriptWriteOut, ScriptWriteErr, ScriptReadInput};

constexpr BoxChars kSingleLine = {0xDA, 0xC0, 0xBF, 0xD9, 0xC4, 0xB3};

bool OnScreen(int row, int col) {
  return row >= 1 && row <= ScreenRows && col >= 1 && col <= ScreenColumns;
}

void PutCell(int row, int col, std::uint8_t ch, TextAttribute attr) {
  if (OnScreen(row, col)) Screen.cells[row - 1][col - 1] = Cell{ch, attr};
}

void FillRect(const Rect& r, TextAttribute attr) {
  for (int row = r.top; row <= r.bottom; ++row)
    for (int col = r.left; col <= r.right; ++col) PutCell(row, col, ' ', attr);
}

int RectWidth(const Rect& r) { return r.right >= r.left ? r.right - r.left + 1 : 0; }
int RectHeight(const Rect& r) { return r.bottom >= r.top ? r.bottom - r.top + 1 : 0; }

}  // namespace

namespace {
State StartState() {
  State s{};
  s.backend = kScripted;
  for (auto& row : s.cells)
    for (auto& cell : row) cell = Cell{' ', 0x07};
  s.window = Rect{1, 1, ScreenColumns, ScreenRows};
  s.savedWindow = s.window;
  s.currentAttribute = 0x07;
  s.boxChars = kSingleLine;
  s.cursor = CursorState{1, 1, CursorNormal};
  return s;
}
}  // namespace

// The service is in its start state before anything runs, as a PC screen is.
State Screen = StartState();

ShortString Short(std::string_view s) {
  ShortString r;
  r.length = static_cast<std::uint8_t>(s.size() > 255 ? 255 : s.size());
  s.copy(r.chars, r.length);
  return r;
}

void InitScreen() {
  Backend backend = Screen.backend;
  Screen = StartState();
  Screen.backend = backend;
  TheScript() = Script{};
}

void SetBackend(const Backend& backend) { Screen.backend = backend; }
Backend ScriptedBackend() { return kScripted; }

void SetScriptedKeys(std::span<const KeyCode> keys) {
  Script& s = TheScript();
  s.events.clear();
  for (KeyCode key : keys) s.events.push_back(KeyInput(key));
  s.next = 0;
  s.exhausted = false;
}
void SetScriptedInput(std::span<const InputEvent> events) {
  Script& s = TheScript();
  s.events.assign(events.begin(), events.end());
  s.next = 0;
  s.exhausted = false;
}
std::size_t ScriptedKeysLeft() { return TheScript().events.size() - TheScript().next; }
bool ScriptExhausted() { return TheScript().exhausted; }
const std::string& CapturedOutput() { return TheScript().out; }
const std::string& CapturedErrors() { return TheScript().err; }
void InjectSignal(int signal) { TheScript().signal = signal; }

bool TakeScreen(ShortString* reason) {
  if (Screen.taken) return true;
  Screen.taken = Screen.backend.take(reason);
  return Screen.taken;
}

void ReleaseScreen() {
  if (!Screen.taken) return;
  Screen.backend.release();
  Screen.taken = false;
}

void WriteStdOut(std::string_view line) {
  ReleaseScreen();
  Screen.backend.writeOut(line);
}

void WriteStdErr(std::string_view line) {
  ReleaseScreen();
  Screen.backend.writeErr(line);
}

int InterruptSignal() { return Screen.interruptSignal; }

const Cell& CellAt(int row, int col) {
  static const Cell kOff{0, 0};
  return OnScreen(row, col) ? Screen.cells[row - 1][col - 1] : kOff;
}

void WriteAt(std::string_view s, int row, int col, TextAttribute attr) {
  if (row < 1 || row > ScreenRows) return;
  for (std::size_t i = 0; i < s.size(); ++i) {
    int c = col + static_cast<int>(i);
    if (c > ScreenColumns) break;
    PutCell(row, c, static_cast<std::uint8_t>(s[i]), attr);
  }
}

void WriteInWindow(std::string_view s, int row, int col, TextAttribute attr) {
  WriteAt(s, Screen.window.top + row - 1, Screen.window.left + col - 1, MapAttribute(attr));
}

void DrawBox(int left, int top, int right, int bottom, TextAttribute frameAttr,
             TextAttribute headerAttr, std::string_view header) {
  if (right < left || bottom < top) return;
  const BoxChars& b = Screen.boxChars;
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
  Screen.boxChars = BoxChars{upperLeft, lowerLeft, upperRight, lowerRight, horizontal, vertical};
}

BoxChars GetBoxChars() { return Screen.boxChars; }
void PutBoxChars(const BoxChars& chars) { Screen.boxChars = chars; }

void SetWindow(int left, int top, int right, int bottom) {
  if (right < left || bottom < top) return;
  if (left < 1 || top < 1 || right > ScreenColumns || bottom > ScreenRows) return;
  Screen.window = Rect{left, top, right, bottom};
  Screen.cursor.col = left;
  Screen.cursor.row = top;
}

Rect GetWindow() { return Screen.window; }
void SaveWindowBounds() { Screen.savedWindow = Screen.window; }
void RestoreWindowBounds() { Screen.window = Screen.savedWindow; }

void ClearWindow() {
  FillRect(Screen.window, Screen.currentAttribute);
  Screen.cursor.col = Screen.window.left;
  Screen.cursor.row = Screen.window.top;
}

TextAttribute GetCurrentAttribute() { return Screen.currentAttribute; }
void SetCurrentAttribute(TextAttribute attr) { Screen.currentAttribute = attr; }

void MoveCursor(int col, int row) {
  int c = Screen.window.left + col - 1;
  int r = Screen.window.top + row - 1;
  if (col < 1 || row < 1 || c > Screen.window.right || r > Screen.window.bottom) return;
  Screen.cursor.col = c;
  Screen.cursor.row = r;
}

void MoveCursorAbs(int col, int row) {
  if (!OnScreen(row, col)) return;
  Screen.cursor.col = col;
  Screen.cursor.row = row;
}

void HideCursor() { Screen.cursor.shape = CursorHidden; }
CursorState GetCursorState() { return Screen.cursor; }
void SetCursorState(const CursorState& state) {
  Screen.cursor.shape = state.shape;
  MoveCursorAbs(state.col, state.row);
}

bool SaveRect(const Rect& r, bool allocate, Cell*& buffer) {
  std::size_t cells = static_cast<std::size_t>(RectWidth(r)) * RectHeight(r);
  if (allocate) buffer = nullptr;
  if (cells == 0) return true;
  if (allocate && !TryAllocate(cells * sizeof(Cell), buffer)) return false;
  if (buffer == nullptr) return false;
  Cell* out = buffer;
  for (int row = r.top; row <= r.bottom; ++row)
    for (int col = r.left; col <= r.right; ++col) *out++ = CellAt(row, col);
  return true;
}

std::size_t RectBytes(const Rect& r) {
  return static_cast<std::size_t>(RectWidth(r)) * RectHeight(r) * sizeof(Cell);
}

void RestoreRect(const Rect& r, bool release, Cell*& buffer) {
  std::size_t cells = static_cast<std::size_t>(RectWidth(r)) * RectHeight(r);
  if (buffer != nullptr) {
    const Cell* in = buffer;
    for (int row = r.top; row <= r.bottom; ++row)
      for (int col = r.left; col <= r.right; ++col, ++in) PutCell(row, col, in->ch, in->attr);
  }
  if (release) ReleaseAndClear(buffer, cells * sizeof(Cell));
}

TextAttribute MapAttribute(TextAttribute attr) {
  if (!Screen.monochrome) return attr;
  // Black and white: a coloured background reads as reverse video, a bright
  // foreground as intense; blink is kept.
  TextAttribute blink = attr & 0x80;
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x07;
  TextAttribute bright = fg >= 8 ? 0x08 : 0x00;
  if (bg != 0) return blink | 0x70 | bright;
  if (fg == 0) return blink;
  return blink | 0x07 | bright;
}

InputEvent ReadInput() {
  if (Screen.interruptSignal != 0) return KeyInput(KeyEsc);
  InputEvent event = KeyInput(KeyEsc);
  bool read = Screen.backend.readInput != nullptr ? Screen.backend.readInput(&event)
                                                  : Screen.backend.readKey(&event.key);
  if (!read) {
    // The wait was ended by a signal (or the terminal went away): from here
    // on every read is Esc, so that each loop leaves by its normal path.
    if (Screen.interruptSignal == 0) Screen.interruptSignal = SIGHUP;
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
  if (Screen.hasPendingScan) {
    Screen.hasPendingScan = false;
    return Screen.pendingScan;
  }
  KeyCode key = ReadKeyCode();
  std::uint8_t ch = key & 0xFF;
  if (ch == 0) {
    Screen.hasPendingScan = true;
    Screen.pendingScan = static_cast<std::uint8_t>(key >> 8);
  }
  return ch;
}

}  // namespace screen
