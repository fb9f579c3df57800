// The terminal's output as the terminal backend formats it itself: a buffer
// that goes out in one write per frame, pen changes (one combined SGR
// sequence where the terminal takes them, else the terminal's own strings),
// cursor addresses and glyph bytes. Pure functions: no ncurses here.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace vrex::terminal {

// Bytes on their way to the terminal.
struct OutputBuffer {
  int fd;  // where FlushOutput writes; -1 nowhere
  // Once it points at a non-zero value, a write that would have to wait is
  // given up: a terminating signal must not wait on a terminal nobody reads.
  const volatile sig_atomic_t* abandon;
  std::size_t length;
  char bytes[16384];
};

// Sets out up empty, writing nowhere and giving nothing up (its bytes are
// left as they are: an initialiser would copy 16 KB of zeros).
inline void ClearOutput(OutputBuffer& out) {
  out.fd = -1;
  out.abandon = nullptr;
  out.length = 0;
}

// Writes length bytes to fd whole: on through interruptions and partial
// writes, waiting for room where the descriptor is non-blocking. Gives up
// (false) when fd fails, or when it would wait once *abandon is non-zero.
bool WriteAll(int fd, const char* data, std::size_t length, const volatile sig_atomic_t* abandon);

// Appends text where the buffer has no room left for it: writes it out first.
void AppendAfterFlush(OutputBuffer& out, std::string_view text);
// Appends text, first writing out a buffer that has no room left for it.
inline void Append(OutputBuffer& out, std::string_view text) {
  if (out.length + text.size() > sizeof out.bytes) return AppendAfterFlush(out, text);
  std::memcpy(out.bytes + out.length, text.data(), text.size());
  out.length += text.size();
}
// Writes the buffer's bytes whole (through interruptions) and empties it.
void FlushOutput(OutputBuffer& out);

// Whether text is a string the terminal has: terminfo gives nullptr for a
// string it lacks and (char*)-1 for a name that is not a string.
inline bool IsTerminalString(const char* text) {
  return text != nullptr && text != reinterpret_cast<const char*>(-1);
}

// A terminal string looked up once; empty when the terminal has none.
struct Capability {
  std::uint8_t length;
  char text[47];
  std::string_view view() const { return {text, length}; }
  bool present() const { return length != 0; }
};

// The string with its padding marks ($<...>) left out; empty for none
// (nullptr, ncurses' (char*)-1) and for a string longer than a Capability holds.
Capability MakeCapability(const char* text);

// The parameters of an SGR sequence, ESC [ params m ("1", "38;5;9"): true
// and the parameters in *params; false for a string of any other form.
bool SgrParameters(std::string_view sequence, Capability* params);

// Whether sgr0 is a plain SGR reset, up to charset resets (ESC ( B, SI).
bool IsSgrReset(std::string_view sgr0);

// How the terminal draws the characters that come next.
struct Pen {
  std::int8_t fg, bg;  // PC colour 0-15, as PenStrings number them; -1 the terminal's default
  bool bold, reverse, underline;
  friend bool operator==(const Pen&, const Pen&) = default;
};
// The pen a reset leaves: the terminal's own colours, no attributes.
inline constexpr Pen PlainPen{-1, -1, false, false, false};

// The strings that change the pen. With sgr set, every one of them is an
// SGR sequence and holds only its parameters, so that a change goes out as
// one sequence; otherwise they are the terminal's whole strings. An empty
// one is a change the terminal cannot show.
struct PenStrings {
  bool sgr;
  Capability reset, bold, reverse, underline;
  Capability fg[16], bg[16];  // by PC colour
};

// Appends what takes the terminal from pen from (nullptr: not known) to pen
// to; true when that includes a reset (which may touch the character set).
bool AppendPenChange(OutputBuffer& out, const PenStrings& strings, const Pen* from, const Pen& to);

// Appends ESC [ row ; col H for the 0-based row and column.
void AppendCursorAddress(OutputBuffer& out, int row, int col);
// The length of AppendCursorAddress's sequence for row and col.
int CursorAddressLength(int row, int col);

// Writes the UTF-8 form of u into bytes (room for 4); returns its length.
int EncodeUtf8(char32_t u, char* bytes);

}  // namespace vrex::terminal
