// The 80 x 25 PC text screen held in memory, the keyboard, standard output
// and the small string helpers. Nothing here talks to a terminal: a backend
// (terminal/terminal.h for the real one, the scripted one for tests) is plugged
// in through `Backend`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vrex::screen {

// One byte: bits 0-3 foreground 0-15, bits 4-6 background 0-7, bit 7 blink.
using TextAttribute = std::uint8_t;

// Scan code in the high byte, character in the low byte (0 for extended keys).
using KeyCode = std::uint16_t;

inline constexpr int ScreenColumns = 80;
inline constexpr int ScreenRows = 25;
// The fewest rows the screen is shown in. Its last row holds nothing but
// the lower frame line of the menu's root bar, so a terminal one row short
// (80 x 24, most terminals' first size) shows everything that matters.
inline constexpr int FewestRows = 24;

inline constexpr KeyCode KeyEsc = 0x011B;
inline constexpr KeyCode KeyEnter = 0x1C0D;
inline constexpr KeyCode KeyUp = 0x4800;
inline constexpr KeyCode KeyDown = 0x5000;
inline constexpr KeyCode KeyLeft = 0x4B00;
inline constexpr KeyCode KeyRight = 0x4D00;
inline constexpr KeyCode KeyHome = 0x4700;
inline constexpr KeyCode KeyEnd = 0x4F00;
inline constexpr KeyCode KeyPgUp = 0x4900;
inline constexpr KeyCode KeyPgDn = 0x5100;
inline constexpr KeyCode KeyIns = 0x5200;
inline constexpr KeyCode KeyDel = 0x5300;
inline constexpr KeyCode KeyF1 = 0x3B00;   // F1-F10: 0x3B00-0x4400
inline constexpr KeyCode KeyF11 = 0x8500;
inline constexpr KeyCode KeyF12 = 0x8600;
inline constexpr KeyCode KeyTab = 0x0F09;
inline constexpr KeyCode KeyBackspace = 0x0E08;

// One screen cell: a code page 437 character and its attribute.
struct Cell {
  std::uint8_t ch;
  TextAttribute attr;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// Six frame characters in the order upper-left, lower-left, upper-right,
// lower-right, horizontal, vertical.
struct BoxChars {
  std::uint8_t upperLeft, lowerLeft, upperRight, lowerRight, horizontal, vertical;
  friend bool operator==(const BoxChars&, const BoxChars&) = default;
};

// A rectangle of screen cells, 1-based, all bounds inclusive.
struct Rect {
  int left, top, right, bottom;
  friend bool operator==(const Rect&, const Rect&) = default;
};

inline constexpr std::uint8_t CursorHidden = 0;
inline constexpr std::uint8_t CursorNormal = 1;  // underline
inline constexpr std::uint8_t CursorBlock = 2;

// Cursor position (1-based, absolute) and shape; shape 0 means hidden.
struct CursorState {
  int col, row;
  std::uint8_t shape;
  friend bool operator==(const CursorState&, const CursorState&) = default;
};

// A length-prefixed string of 0-255 code page 437 characters, held by value
// so that no helper needs the heap. Short makes one of any string, cutting
// it at 255.
struct ShortString {
  std::uint8_t length = 0;
  char chars[255] = {};
  operator std::string_view() const { return {chars, length}; }
};

ShortString Short(std::string_view s);
// Appends text to s, cutting it where s is full.
void AppendShort(ShortString& s, std::string_view text);

// A mouse button; both ways of the wheel count as one.
enum class MouseButton : std::uint8_t { Left, Middle, Right, Wheel };

// A press of a mouse button over a screen cell (1-based, absolute).
struct MouseEvent {
  MouseButton button;
  int col, row;
  friend bool operator==(const MouseEvent&, const MouseEvent&) = default;
};

// One thing the user did: a key, or a mouse event.
struct InputEvent {
  bool isMouse;
  KeyCode key;       // when !isMouse
  MouseEvent mouse;  // when isMouse
  friend bool operator==(const InputEvent&, const InputEvent&) = default;
};

// An input event that is the key.
constexpr InputEvent KeyInput(KeyCode key) { return {false, key, {MouseButton::Left, 0, 0}}; }
// An input event that is a press of button over (col, row).
constexpr InputEvent MouseInput(MouseButton button, int col, int row) {
  return {true, 0, {button, col, row}};
}

// The whole screen's cells, row by row: what a backend shows.
struct Frame {
  Cell cells[ScreenRows][ScreenColumns];
};

// What a backend's wait gives when the user asked to leave from a terminal
// too small to show the screen (Esc there); no signal has this number.
inline constexpr int LeaveRequest = -1;

// The plugged-in outside world: the terminal's in the program (SetBackend);
// until one is installed, the tests' scripted one where it is linked in, else
// one without a terminal, whose every wait ends as if the terminal had gone.
struct Backend {
  // Takes the terminal for full-screen use; false (with a reason) when it cannot.
  bool (*take)(ShortString* reason);
  // Gives the terminal back as it was found; safe to call when not taken.
  // Returns a terminating signal that came since the last wait, or 0.
  int (*release)();
  // Shows the frame with the cursor as given, then waits for a key or a
  // mouse event: 0 with the event, the signal that ended the wait instead,
  // or LeaveRequest. The prompt (Prompt()) stands in place of the frame
  // where the terminal cannot show it.
  int (*readInput)(const Frame& frame, const CursorState& cursor, InputEvent* event);
  // Shows the frame with the cursor as given, then waits milliseconds for
  // nothing but a signal, keys left unread: 0, or the signal that ended the
  // wait first.
  int (*pause)(const Frame& frame, const CursorState& cursor, int milliseconds);
  // Writes one line (a line end is added) to standard output / standard error.
  void (*writeOut)(std::string_view line);
  void (*writeErr)(std::string_view line);
  // The next reads pass over the keys that came in the same read of the
  // terminal as the last one given.
  void (*skipSentWithLast)();
};

// Puts the screen service back to its start: blanks in 0x07, cursor at (1, 1)
// shown, whole-screen window, CurrentAttribute 0x07, single-line frames, in
// colour, no signal; the scripted backend's input and captured output are
// emptied. The installed backend stays (the scripted one unless SetBackend
// changed it).
void InitScreen();

// Installs a backend (the terminal's in the program; tests keep the scripted one).
void SetBackend(const Backend& backend);
// Whether MapAttribute maps for a screen without colours (the backend says
// so when it takes the terminal).
void SetMonochrome(bool monochrome);

// Takes the terminal for full-screen use (false, with a reason, when standard
// input or output is not a terminal).
bool TakeScreen(ShortString* reason);
// Gives the terminal back; does nothing when it is not taken.
void ReleaseScreen();
// Writes one line on standard output; gives the terminal back first if taken.
void WriteStdOut(std::string_view line);
// Writes one line on standard error; gives the terminal back first if taken.
void WriteStdErr(std::string_view line);
// The signal that ended a key wait, or 0.
int InterruptSignal();
// Whether every loop is to end at once: a signal ended a wait, or the user
// asked to leave where the terminal is too small to show the screen.
bool EndsAtOnce();
// The line that stands in place of the screen, and takes every key, where
// the terminal is too small to show it (the size notice while empty).
void SetPrompt(std::string_view text);
std::string_view Prompt();

// The cell at (row, col), 1-based; for reading the screen (tests, backends).
const Cell& CellAt(int row, int col);
// The whole screen as it stands.
const Frame& CurrentFrame();

// Writes s from (row, col) on in attr, unmapped, cursor unchanged; cells past
// the last column are dropped (not wrapped), as are rows off the screen.
void WriteAt(std::string_view s, int row, int col, TextAttribute attr);
// The same relative to the current window's upper-left cell, attr mapped.
void WriteInWindow(std::string_view s, int row, int col, TextAttribute attr);
// Frame in frameAttr with the BoxChars in force, interior untouched; a
// non-empty header, cut to W - 2, centred on the top row in headerAttr.
void DrawBox(int left, int top, int right, int bottom, TextAttribute frameAttr,
             TextAttribute headerAttr, std::string_view header);
// Makes the six characters the BoxChars in force (this parameter order).
void SetBoxChars(std::uint8_t vertical, std::uint8_t horizontal, std::uint8_t lowerRight,
                 std::uint8_t upperRight, std::uint8_t lowerLeft, std::uint8_t upperLeft);
// The BoxChars in force; replaces them as a whole set.
BoxChars GetBoxChars();
void PutBoxChars(const BoxChars& chars);
// New current window and cursor to its upper-left; ignored if empty or off the screen.
void SetWindow(int left, int top, int right, int bottom);
// The current window.
Rect GetWindow();
// Makes r the current window as it is, cursor untouched (a pop-up putting a
// window in force or back).
void PutWindow(const Rect& r);
// Keeps the current window; puts the kept one back.
void SaveWindowBounds();
void RestoreWindowBounds();
// Blanks the current window in CurrentAttribute; cursor to its upper-left.
void ClearWindow();
// The attribute used by ClearWindow and standard output.
TextAttribute GetCurrentAttribute();
void SetCurrentAttribute(TextAttribute attr);
// Cursor to (col, row) relative to the window (ignored outside it) / absolute.
void MoveCursor(int col, int row);
void MoveCursorAbs(int col, int row);
// Hides the cursor; reads its position and shape; puts both back.
void HideCursor();
CursorState GetCursorState();
void SetCursorState(const CursorState& state);
// Copies the rectangle's cells into buffer (w * h cells, row by row). With
// allocate, the buffer is first got through TryAllocate; false, nothing
// allocated, when memory is short.
bool SaveRect(const Rect& r, bool allocate, Cell*& buffer);
// Copies the cells back; with release, frees the buffer and empties the reference.
void RestoreRect(const Rect& r, bool release, Cell*& buffer);
// Bytes of a saved copy of r (0 for an empty rectangle).
std::size_t RectBytes(const Rect& r);
// How a screen without colours shows attr, the one rule for black and white
// (the terminal draws every attribute by it too): a coloured background as
// reverse video (0x70), a bright foreground as intense (0x08), black on
// black blank (0x00), anything else grey on black (0x07); blink kept.
TextAttribute MonochromeAttribute(TextAttribute attr);
// Attr unchanged on a colour screen; MonochromeAttribute(attr) otherwise.
TextAttribute MapAttribute(TextAttribute attr);
// Waits for a key (presenting the screen first), passing over mouse events.
// After a signal: Esc.
KeyCode ReadKeyCode();
// Waits for a key or a mouse event (presenting the screen first). After a
// signal: the key Esc.
InputEvent ReadInput();
// The character of the next key; an extended key gives 0, then its scan code.
std::uint8_t ReadChar();
// The next reads pass over the keys that came in one read with the last
// key (sent in the same instant, as Esc Esc is where a terminal holds Esc
// back): a question that key asked waits for a key of its own. Keys that
// came in later reads, however soon, are read as ever.
void SkipKeysSentWithLast();
// Presents the screen, then waits milliseconds with keys left unread: 0, or
// the signal that ended the wait (from then on InterruptSignal, as after a
// read); after a signal, that signal at once.
int Pause(int milliseconds);

// Two upper-case hex digits.
ShortString HexOfByte(std::uint8_t b);
// The value of a hex digit in either case (0-15); -1 for any other character.
int HexDigitValue(char c);
// How the front of a byte string reads as UTF-8: a character (its length
// and code point; an ASCII byte is one), bytes that begin none (a byte that
// cannot lead, an overlong form, a surrogate, past U+10FFFF, or a character
// cut short by a byte that does not continue it: length the bytes up to that
// one, at least 1), or a character not yet whole at the end (length the
// bytes there are). The one reading of UTF-8, for keys and for file names.
enum class Utf8Kind : std::uint8_t { Character, Invalid, Incomplete };
struct Utf8Front {
  Utf8Kind kind;
  std::size_t length;
  char32_t value;  // for a Character
};
// The front of s, which must not be empty.
Utf8Front DecodeUtf8(std::string_view s);
// The first n bytes of s, all of it when n is past its end; and what follows
// them, empty then (string_view's substr would check by throwing).
std::string_view Before(std::string_view s, std::size_t n);
std::string_view After(std::string_view s, std::size_t n);
// count copies of ch; empty for 0 or less.
ShortString RepeatChar(char ch, int count);
// s with blanks appended up to width (s itself if not shorter).
ShortString PadRight(std::string_view s, int width);
// s inside width blanks after (width - length) div 2 (s itself if not shorter).
ShortString CenterText(std::string_view s, int width);
// Code page 437 upper case: a-z, accented letters up to 0xA7 to their capitals
// or to plain A, E, I, O, U, Y.
std::uint8_t UpCaseChar(std::uint8_t ch);
// Writes s into out (at most room bytes, whole escapes only; nullptr only counts) with controls, DEL, C1 controls, invalid UTF-8 and \ escaped in the manner of ls -b (\n \e \\ \ooo ...); gives the bytes written.
std::size_t EscapeNonPrintable(std::string_view s, char* out, std::size_t room);
// head, then outside through EscapeNonPrintable, then tail, cut inside outside so that tail fits.
ShortString ShortWithEscaped(std::string_view head, std::string_view outside, std::string_view tail);

}  // namespace vrex::screen
