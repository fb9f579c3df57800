// The key decoder: the bytes a terminal sends, in, and PC KeyCodes, mouse
// presses and the terminal's answers, out. Pure: no I/O and no clock. The
// caller says when the Esc delay has passed since the undecoded bytes began.
//
// The rules, in the order they are tried on the bytes not yet decoded:
// - a sequence the terminal description or a common terminal names (the
//   known table) is its key; where the bytes so far begin a longer known
//   sequence, the decoder waits for more until the delay has passed;
// - ESC [ and ESC O start CSI and SS3 sequences, read to their final byte:
//   the xterm, rxvt and Linux console forms of the cursor, editing and
//   function keys (with the modifier parameters 2-8) are their keys, the
//   SGR (1006) and X10 mouse reports are mouse presses, a CSI with a private
//   marker (? > =) is an answer, and any other is one unknown key;
// - ESC P, ESC ], ESC _, ESC ^ and ESC X with more behind them open a
//   string (DCS, OSC, APC, PM, SOS) read to ST or BEL: an answer, never keys;
//   an open string, or CSI with a private marker, waits for its end past the
//   delay only while a question is unanswered (an answer may come split over
//   reads, however late); else the delay ends it and its bytes are dropped;
// - ESC right before another ESC is Esc, and the second ESC starts the next
//   key; ESC with a character behind it is Alt with that key, unless the
//   ESC was the second of Esc Esc at the end of a read and the character
//   came in a later one; a lone ESC is Esc once the delay has passed;
// - in a UTF-8 locale a whole character is its code page 437 key, else one
//   unknown key; a byte that cannot start or continue a character, or a
//   character cut short, is one unknown key and decoding starts again at the
//   next byte. Elsewhere each byte is a Latin-1 character.
// A byte that cannot be part of the sequence it is in ends that sequence as
// one unknown key (an answer: dropped) and starts the next one, so no byte
// ever delays or swallows a later key beyond the delay.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "screen/text_screen.h"

namespace vrex::terminal {

// The one KeyCode of a key the program does not know (an escape sequence
// of no known key, a character code page 437 lacks, a broken byte): an
// extended key whose scan code no PC key has, so that no key table binds it.
inline constexpr screen::KeyCode KeyUnknownSequence = 0xFF00;

// How long an Esc waits for the rest of an escape sequence, in ms.
inline constexpr int EscDelayMs = 25;
// How long the rest may take of a sequence begun at the end of a read that
// brought other bytes before it, in ms: no key a person presses alone, but
// one that a relay (GNU screen passing on a paste, a slow link) cut in two.
inline constexpr int CutDelayMs = 250;

// A sequence of the known table and the key it stands for.
struct KnownSequence {
  std::uint8_t length;
  char bytes[23];
  screen::KeyCode key;
};

// A terminfo key capability and the PC key it stands for.
struct TerminfoKey {
  const char* name;
  screen::KeyCode key;
};
// Every key capability the decoder takes from the terminal description.
extern const TerminfoKey TerminfoKeys[];
extern const int TerminfoKeyCount;

inline constexpr int MaxKnownSequences = 128;
inline constexpr std::size_t DecoderBytes = 256;

struct KeyDecoder {
  bool utf8;  // the locale's characters are UTF-8
  int knownCount;
  KnownSequence known[MaxKnownSequences];
  std::size_t length;  // bytes not yet decoded
  unsigned char bytes[DecoderBytes];
  // Inside a string longer than the buffer: the rest of it is dropped up to
  // its end.
  bool skippingString;
  // A question to the terminal is unanswered: an answer begun may end
  // however late. Set by the caller.
  bool awaitingAnswers;
  // The front is the second ESC of Esc Esc that ended a read (as Emacs'
  // term sends Esc Esc), and the bytes after it came in a later read: only
  // the rest of a sequence (CSI, SS3, a string, a known sequence) is taken
  // with it; a character is a key of its own (the Y typed after Esc Esc),
  // not Alt with it, and the ESC is Esc. Set by the caller.
  bool escEscEndedRead;
  unsigned char answer[DecoderBytes];  // the last answer's bytes, for the caller to read
};

// What NextDecoded found at the front of the bytes.
enum class Decoded : std::uint8_t {
  Event,     // a key or a mouse press, in *event
  Answer,    // a terminal's answer (or a mouse report no press comes of), in *answer
  NeedMore,  // the bytes so far begin something: more bytes, or the delay
  Empty,     // no bytes left
};

// Starts over with no bytes and the known table empty.
void ResetDecoder(KeyDecoder& d, bool utf8);
// Adds a sequence to the known table (a terminfo key string); ignored when
// it is empty, does not start with ESC, is too long, is already known or the
// table is full.
void AddKnownSequence(KeyDecoder& d, std::string_view bytes, screen::KeyCode key);
// Adds the Linux console's F1-F5 (ESC [ [ A-E), which the CSI rules do not read.
void AddCommonSequences(KeyDecoder& d);
// How many more bytes FeedDecoder takes now.
std::size_t DecoderRoom(const KeyDecoder& d);
// Appends up to DecoderRoom bytes; gives how many were taken.
std::size_t FeedDecoder(KeyDecoder& d, const char* bytes, std::size_t count);
// Takes the next key, mouse press or answer off the front of the bytes.
// With delayPassed, bytes that only begin something are decided now (a
// lone ESC is Esc; an open string is dropped unless answers are awaited).
// An answer's bytes stay valid until the next call.
Decoded NextDecoded(KeyDecoder& d, bool delayPassed, screen::InputEvent* event, std::string_view* answer);
// Whether the undecoded bytes are inside a string (DCS, OSC, APC, PM, SOS),
// whose delay runs from its latest byte rather than from its ESC.
bool InString(const KeyDecoder& d);

// The KeyCode of a typed character (a byte below 0x80 or a decoded Unicode
// character); KeyUnknownSequence where no PC key gives it.
screen::KeyCode KeyFromTerminalChar(char32_t ch);
// The KeyCode of Alt with the key that types ch: the PC's extended key of
// that scan code; KeyUnknownSequence where the PC has none.
screen::KeyCode AltKeyFromTerminalChar(char32_t ch);

}  // namespace vrex::terminal
