// The key decoder: bytes to PC keys, mouse presses and answers.

#include "terminal/key_decoder.h"

#include <cstring>

#include "terminal/cp437.h"

namespace vrex::terminal {

namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kBel = 0x07;

// KeyCodes of the characters 0x00-0x7F on a US keyboard. Control characters
// are Ctrl+letter with the letter's scan code, except those that are keys of
// their own on a terminal: ^H Backspace, ^I Tab, ^M Enter, ^[ Esc. Enter
// sends ^M on every terminal in raw mode, so ^J is Ctrl+J, as on the PC.
// DEL is what the Backspace key sends on most terminals.
constexpr screen::KeyCode kCharKeys[128] = {
    // 0x00-0x0F: ^@ ^A ^B ^C ^D ^E ^F ^G ^H ^I ^J ^K ^L ^M ^N ^O
    0x0300, 0x1E01, 0x3002, 0x2E03, 0x2004, 0x1205, 0x2106, 0x2207,
    screen::KeyBackspace, screen::KeyTab, 0x240A, 0x250B, 0x260C, screen::KeyEnter, 0x310E, 0x180F,
    // 0x10-0x1F: ^P ^Q ^R ^S ^T ^U ^V ^W ^X ^Y ^Z ^[ ^\ ^] ^^ ^_
    0x1910, 0x1011, 0x1312, 0x1F13, 0x1414, 0x1615, 0x2F16, 0x1117,
    0x2D18, 0x1519, 0x2C1A, screen::KeyEsc, 0x2B1C, 0x1B1D, 0x071E, 0x0C1F,
    // 0x20-0x2F:  ! " # $ % & ' ( ) * + , - . /
    0x3920, 0x0221, 0x2822, 0x0423, 0x0524, 0x0625, 0x0826, 0x2827,
    0x0A28, 0x0B29, 0x092A, 0x0D2B, 0x332C, 0x0C2D, 0x342E, 0x352F,
    // 0x30-0x3F: 0-9 : ; < = > ?
    0x0B30, 0x0231, 0x0332, 0x0433, 0x0534, 0x0635, 0x0736, 0x0837,
    0x0938, 0x0A39, 0x273A, 0x273B, 0x333C, 0x0D3D, 0x343E, 0x353F,
    // 0x40-0x4F: @ A-O
    0x0340, 0x1E41, 0x3042, 0x2E43, 0x2044, 0x1245, 0x2146, 0x2247,
    0x2348, 0x1749, 0x244A, 0x254B, 0x264C, 0x324D, 0x314E, 0x184F,
    // 0x50-0x5F: P-Z [ \ ] ^ _
    0x1950, 0x1051, 0x1352, 0x1F53, 0x1454, 0x1655, 0x2F56, 0x1157,
    0x2D58, 0x1559, 0x2C5A, 0x1A5B, 0x2B5C, 0x1B5D, 0x075E, 0x0C5F,
    // 0x60-0x6F: ` a-o
    0x2960, 0x1E61, 0x3062, 0x2E63, 0x2064, 0x1265, 0x2166, 0x2267,
    0x2368, 0x1769, 0x246A, 0x256B, 0x266C, 0x326D, 0x316E, 0x186F,
    // 0x70-0x7F: p-z { | } ~ DEL
    0x1970, 0x1071, 0x1372, 0x1F73, 0x1474, 0x1675, 0x2F76, 0x1177,
    0x2D78, 0x1579, 0x2C7A, 0x1A7B, 0x2B7C, 0x1B7D, 0x297E, screen::KeyBackspace,
};

// A PC key in its four forms: alone, with Shift, with Ctrl, with Alt.
struct KeyForms {
  screen::KeyCode plain, shift, ctrl, alt;
};

constexpr KeyForms kUp{screen::KeyUp, screen::KeyUp, 0x8D00, 0x9800};
constexpr KeyForms kDown{screen::KeyDown, screen::KeyDown, 0x9100, 0xA000};
constexpr KeyForms kLeft{screen::KeyLeft, screen::KeyLeft, 0x7300, 0x9B00};
constexpr KeyForms kRight{screen::KeyRight, screen::KeyRight, 0x7400, 0x9D00};
constexpr KeyForms kHome{screen::KeyHome, screen::KeyHome, 0x7700, 0x9700};
constexpr KeyForms kEnd{screen::KeyEnd, screen::KeyEnd, 0x7500, 0x9F00};
constexpr KeyForms kPgUp{screen::KeyPgUp, screen::KeyPgUp, 0x8400, 0x9900};
constexpr KeyForms kPgDn{screen::KeyPgDn, screen::KeyPgDn, 0x7600, 0xA100};
constexpr KeyForms kIns{screen::KeyIns, screen::KeyIns, 0x9200, 0xA200};
constexpr KeyForms kDel{screen::KeyDel, screen::KeyDel, 0x9300, 0xA300};
constexpr KeyForms kCentre{0x4C00, 0x4C00, 0x8F00, 0x4C00};  // keypad 5 without Num Lock
constexpr KeyForms kPadEnter{screen::KeyEnter, screen::KeyEnter, 0x1C0A, 0xA600};
constexpr KeyForms kBackTab{0x0F00, 0x0F00, 0x9400, 0xA500};
// F1-F10 are scan codes 0x3B-0x44, with Shift 0x54-0x5D, Ctrl 0x5E-0x67,
// Alt 0x68-0x71; F11 and F12 came later and sit at 0x85-0x8C.
constexpr KeyForms FunctionKey(int n) {
  if (n == 11) return {screen::KeyF11, 0x8700, 0x8900, 0x8B00};
  if (n == 12) return {screen::KeyF12, 0x8800, 0x8A00, 0x8C00};
  return {static_cast<screen::KeyCode>((0x3A + n) << 8), static_cast<screen::KeyCode>((0x53 + n) << 8),
          static_cast<screen::KeyCode>((0x5D + n) << 8), static_cast<screen::KeyCode>((0x67 + n) << 8)};
}

// The form of key for the xterm modifier parameter m (1 + Shift 1, Alt 2,
// Ctrl 4): Ctrl wins over Alt, Alt over Shift, as the PC has one code a key.
// A parameter outside 1-8 is no key.
screen::KeyCode WithModifier(const KeyForms& key, int m) {
  if (m < 1 || m > 8) return KeyUnknownSequence;
  const int bits = m - 1;
  if ((bits & 4) != 0) return key.ctrl;
  if ((bits & 2) != 0) return key.alt;
  if ((bits & 1) != 0) return key.shift;
  return key.plain;
}

// The key of a final letter in CSI or SS3 form (ESC [ 1 ; m A, ESC O A);
// nullptr for none.
const KeyForms* LetterKey(unsigned char final) {
  static constexpr KeyForms kF1 = FunctionKey(1), kF2 = FunctionKey(2), kF3 = FunctionKey(3),
                            kF4 = FunctionKey(4);
  switch (final) {
    case 'A': return &kUp;
    case 'B': return &kDown;
    case 'C': return &kRight;
    case 'D': return &kLeft;
    case 'H': return &kHome;
    case 'F': return &kEnd;
    case 'E': return &kCentre;
    case 'P': return &kF1;
    case 'Q': return &kF2;
    case 'R': return &kF3;
    case 'S': return &kF4;
    case 'Z': return &kBackTab;
    default: return nullptr;
  }
}

// The key of a CSI number ~ sequence (ESC [ 5 ~): vt220 and xterm numbers,
// with rxvt's Home and End and its shifted function keys; nullptr for none.
const KeyForms* NumberedKey(int n) {
  struct Numbered {
    int number;
    KeyForms key;
  };
  // xterm's description calls 1 and 4 Find and Select; on a PC-style
  // keyboard those keys are Home and End. rxvt numbers Shift+F3-F10 25-34.
  static constexpr Numbered kKeys[] = {
      {1, kHome},   {2, kIns},  {3, kDel},  {4, kEnd},  {5, kPgUp}, {6, kPgDn}, {7, kHome}, {8, kEnd},
      {11, FunctionKey(1)},  {12, FunctionKey(2)},  {13, FunctionKey(3)},  {14, FunctionKey(4)},
      {15, FunctionKey(5)},  {17, FunctionKey(6)},  {18, FunctionKey(7)},  {19, FunctionKey(8)},
      {20, FunctionKey(9)},  {21, FunctionKey(10)}, {23, FunctionKey(11)}, {24, FunctionKey(12)},
      {25, {FunctionKey(3).shift, FunctionKey(3).shift, FunctionKey(3).ctrl, FunctionKey(3).alt}},
      {26, {FunctionKey(4).shift, FunctionKey(4).shift, FunctionKey(4).ctrl, FunctionKey(4).alt}},
      {28, {FunctionKey(5).shift, FunctionKey(5).shift, FunctionKey(5).ctrl, FunctionKey(5).alt}},
      {29, {FunctionKey(6).shift, FunctionKey(6).shift, FunctionKey(6).ctrl, FunctionKey(6).alt}},
      {31, {FunctionKey(7).shift, FunctionKey(7).shift, FunctionKey(7).ctrl, FunctionKey(7).alt}},
      {32, {FunctionKey(8).shift, FunctionKey(8).shift, FunctionKey(8).ctrl, FunctionKey(8).alt}},
      {33, {FunctionKey(9).shift, FunctionKey(9).shift, FunctionKey(9).ctrl, FunctionKey(9).alt}},
      {34, {FunctionKey(10).shift, FunctionKey(10).shift, FunctionKey(10).ctrl, FunctionKey(10).alt}},
  };
  for (const Numbered& k : kKeys)
    if (k.number == n) return &k.key;
  return nullptr;
}

// A CSI or SS3 sequence split into its parts.
struct Sequence {
  unsigned char marker;  // private marker (< = > ?) or 0
  int params[4];         // -1 where left out
  int paramCount;
  unsigned char final;
};

// Reads the parameters of bytes[from, to): numbers between semicolons (or
// colons) after an optional private marker; other bytes are passed over.
void ParseParameters(const unsigned char* b, std::size_t from, std::size_t to, Sequence* s) {
  s->marker = 0;
  s->paramCount = 0;
  for (int& p : s->params) p = -1;
  std::size_t i = from;
  if (i < to && b[i] >= '<' && b[i] <= '?') s->marker = b[i++];
  int value = -1;
  for (; i < to; ++i) {
    if (b[i] >= '0' && b[i] <= '9') {
      value = (value < 0 ? 0 : value) * 10 + (b[i] - '0');
      if (value > 99999) value = 99999;
    } else if (b[i] == ';' || b[i] == ':') {
      if (s->paramCount < 4) s->params[s->paramCount] = value;
      ++s->paramCount;
      value = -1;
    }
  }
  if (s->paramCount < 4) s->params[s->paramCount] = value;
  ++s->paramCount;
}

int ParamOr(const Sequence& s, int index, int fallback) {
  return index < s.paramCount && index < 4 && s.params[index] >= 0 ? s.params[index] : fallback;
}

// The key of a complete CSI sequence without a private marker;
// KeyUnknownSequence for none.
screen::KeyCode CsiKey(const Sequence& s) {
  if (s.final == '~' || s.final == '^' || s.final == '@' || s.final == '$') {
    const KeyForms* key = NumberedKey(ParamOr(s, 0, -1));
    if (key == nullptr) return KeyUnknownSequence;
    if (s.final == '^') return key->ctrl;   // rxvt: Ctrl
    if (s.final == '@') return key->ctrl;   // rxvt: Ctrl+Shift
    if (s.final == '$') return key->shift;  // rxvt: Shift
    return WithModifier(*key, ParamOr(s, 1, 1));
  }
  // rxvt's Shift+arrows: ESC [ a-d.
  if (s.final >= 'a' && s.final <= 'd' && s.paramCount == 1 && s.params[0] < 0)
    return LetterKey(static_cast<unsigned char>(s.final - 'a' + 'A'))->shift;
  const KeyForms* key = LetterKey(s.final);
  if (key == nullptr) return KeyUnknownSequence;
  if (s.final == 'Z') return key->shift;  // ESC [ Z is Shift+Tab itself
  return WithModifier(*key, ParamOr(s, 1, 1));
}

// The key of a complete SS3 sequence (ESC O A, xterm's ESC O 5 A).
screen::KeyCode Ss3Key(const Sequence& s) {
  if (s.final == 'M') return WithModifier(kPadEnter, ParamOr(s, 0, 1));
  // rxvt's Ctrl+arrows: ESC O a-d.
  if (s.final >= 'a' && s.final <= 'd') return LetterKey(static_cast<unsigned char>(s.final - 'a' + 'A'))->ctrl;
  const KeyForms* key = LetterKey(s.final);
  if (key == nullptr || s.final == 'Z') return KeyUnknownSequence;
  // Some terminals put the modifier right after the O (ESC O 5 A), others
  // as the second parameter (ESC O 1 ; 5 A).
  return WithModifier(*key, s.paramCount > 1 ? ParamOr(s, 1, 1) : ParamOr(s, 0, 1));
}

// A mouse report as a press this program takes; false for none (releases,
// motion, the middle button, buttons past the wheel).
bool MousePress(int code, int col, int row, screen::InputEvent* event) {
  if ((code & 32) != 0 || (code & 128) != 0) return false;  // motion, extra buttons
  screen::MouseButton button;
  if ((code & 64) != 0) {
    button = screen::MouseButton::Wheel;
  } else if ((code & 3) == 0) {
    button = screen::MouseButton::Left;
  } else if ((code & 3) == 2) {
    button = screen::MouseButton::Right;
  } else {
    return false;  // the middle button is not asked for; 3 is a release
  }
  if (col < 1 || row < 1) return false;
  *event = screen::MouseInput(button, col, row);
  return true;
}

// What the front of the bytes holds, how long it is, and what it gives.
struct Piece {
  Decoded kind;
  std::size_t length;
  screen::InputEvent event;
};

Piece KeyPiece(std::size_t length, screen::KeyCode key) {
  return {Decoded::Event, length, screen::KeyInput(key)};
}
Piece AnswerPiece(std::size_t length) { return {Decoded::Answer, length, screen::KeyInput(0)}; }
constexpr Piece kNeedMore{Decoded::NeedMore, 0, {false, 0, {screen::MouseButton::Left, 0, 0}}};

// One UTF-8 character (or, outside UTF-8, one Latin-1 byte) at the front
// of b[0, length).
Piece DecodeCharacter(const unsigned char* b, std::size_t length, bool utf8, bool delayPassed) {
  const unsigned char lead = b[0];
  if (lead < 0x80 || !utf8) return KeyPiece(1, KeyFromTerminalChar(lead));
  const screen::Utf8Front c = screen::DecodeUtf8(std::string_view(reinterpret_cast<const char*>(b), length));
  switch (c.kind) {
    case screen::Utf8Kind::Character: return KeyPiece(c.length, KeyFromTerminalChar(c.value));
    case screen::Utf8Kind::Incomplete:
      return delayPassed ? KeyPiece(c.length, KeyUnknownSequence) : kNeedMore;
    case screen::Utf8Kind::Invalid: break;
  }
  return KeyPiece(c.length, KeyUnknownSequence);  // no character, or one cut short
}

// A string (DCS, OSC, APC, PM, SOS) whose content starts at from: read to
// ST (ESC \) or BEL. rxvt-unicode ends its OSC answers with a lone ESC: one
// right before another ESC (the next answer's), or, while a question is
// unanswered, last once the delay has passed, ends the string with it. Any
// other ESC, or any other C0 control, ends it where it stands: the next key
// starts there (with no question out, a lone Esc after a string is Esc).
Piece DecodeString(const KeyDecoder& d, std::size_t from, bool delayPassed) {
  const unsigned char* b = d.bytes;
  for (std::size_t i = from; i < d.length; ++i) {
    if (b[i] == kBel) return AnswerPiece(i + 1);
    if (b[i] == kEsc) {
      if (i + 1 >= d.length) return delayPassed ? AnswerPiece(d.awaitingAnswers ? i + 1 : i) : kNeedMore;
      if (b[i + 1] == kEsc) return AnswerPiece(i + 1);
      return AnswerPiece(b[i + 1] == '\\' ? i + 2 : i);
    }
    if (b[i] < 0x20) return AnswerPiece(i);
  }
  return delayPassed && !d.awaitingAnswers ? AnswerPiece(d.length) : kNeedMore;
}

// A CSI sequence: parameter bytes 0x30-0x3F, intermediates 0x20-0x2F, one
// final byte 0x40-0x7E. Bounded, so that a stream of digits cannot hold keys.
Piece DecodeCsi(const KeyDecoder& d, bool delayPassed) {
  const unsigned char* b = d.bytes;
  constexpr std::size_t kLongest = 40;
  // A private marker: an answer, or (with <) an SGR mouse report; never a key.
  const bool answer = d.length > 2 && b[2] >= '<' && b[2] <= '?';
  // X10 mouse report: ESC [ M and three bytes of 32 + value.
  if (d.length > 2 && b[2] == 'M') {
    for (std::size_t k = 3; k < 6; ++k) {
      if (k >= d.length) return delayPassed ? AnswerPiece(k) : kNeedMore;
      if (b[k] < 0x20) return AnswerPiece(k);
    }
    Piece p = AnswerPiece(6);
    if (MousePress(b[3] - 32, b[4] - 32, b[5] - 32, &p.event)) p.kind = Decoded::Event;
    return p;
  }
  bool intermediate = false;
  bool digitsOnly = true;
  std::size_t i = 2;
  for (; i < d.length && i < kLongest; ++i) {
    const unsigned char c = b[i];
    Sequence s{};
    if (c >= 0x30 && c <= 0x3F && !intermediate) {
      digitsOnly = digitsOnly && c <= '9';
      continue;
    }
    // rxvt's Shift form ends on a $ straight after the number.
    const bool rxvtShift = c == '$' && digitsOnly && i > 2;
    if (c >= 0x20 && c <= 0x2F && !rxvtShift) {
      intermediate = true;
      continue;
    }
    if (!rxvtShift && (c < 0x40 || c > 0x7E)) {
      // No part of a sequence: what came so far is one unknown key (an
      // answer's beginning is dropped), and this byte starts the next one.
      return answer ? AnswerPiece(i) : KeyPiece(i, KeyUnknownSequence);
    }
    ParseParameters(b, 2, i, &s);
    s.final = c;
    if (s.marker == '<') {
      // SGR mouse report: ESC [ < code ; col ; row M (press) or m (release).
      Piece p = AnswerPiece(i + 1);
      if (c == 'M' && MousePress(ParamOr(s, 0, -1), ParamOr(s, 1, -1), ParamOr(s, 2, -1), &p.event))
        p.kind = Decoded::Event;
      return p;
    }
    if (answer) return AnswerPiece(i + 1);
    if (intermediate) return KeyPiece(i + 1, KeyUnknownSequence);
    return KeyPiece(i + 1, CsiKey(s));
  }
  if (i >= kLongest) return answer ? AnswerPiece(i) : KeyPiece(i, KeyUnknownSequence);
  // An awaited answer cut over two reads stays an answer, however late its
  // rest; any other is dropped once the delay has passed.
  if (!delayPassed || (answer && d.awaitingAnswers)) return kNeedMore;
  if (answer) return AnswerPiece(d.length);
  if (d.length == 2) return KeyPiece(2, AltKeyFromTerminalChar('['));
  return KeyPiece(d.length, KeyUnknownSequence);
}

// An SS3 sequence: ESC O, optional digits and semicolons, one final byte.
Piece DecodeSs3(const KeyDecoder& d, bool delayPassed) {
  const unsigned char* b = d.bytes;
  for (std::size_t i = 2; i < d.length && i < 12; ++i) {
    const unsigned char c = b[i];
    if ((c >= '0' && c <= '9') || c == ';') continue;
    if (c >= 0x40 && c <= 0x7E) {
      Sequence s{};
      ParseParameters(b, 2, i, &s);
      s.final = c;
      return KeyPiece(i + 1, Ss3Key(s));
    }
    if (i == 2) return KeyPiece(2, AltKeyFromTerminalChar('O'));  // Alt+O, then this byte
    return KeyPiece(i, KeyUnknownSequence);
  }
  if (d.length >= 12) return KeyPiece(12, KeyUnknownSequence);
  if (!delayPassed) return kNeedMore;
  if (d.length == 2) return KeyPiece(2, AltKeyFromTerminalChar('O'));
  return KeyPiece(d.length, KeyUnknownSequence);
}

// Whether c after ESC opens a string.
bool OpensString(unsigned char c) { return c == 'P' || c == ']' || c == '_' || c == '^' || c == 'X'; }

// Everything that starts with ESC.
Piece DecodeEscape(const KeyDecoder& d, bool delayPassed) {
  const unsigned char* b = d.bytes;
  if (d.length == 1) return delayPassed ? KeyPiece(1, screen::KeyEsc) : kNeedMore;
  const unsigned char next = b[1];
  if (next == kEsc) return KeyPiece(1, screen::KeyEsc);
  if (d.escEscEndedRead && next != '[' && next != 'O' && !OpensString(next)) return KeyPiece(1, screen::KeyEsc);
  if (next == '[') return DecodeCsi(d, delayPassed);
  if (next == 'O') return DecodeSs3(d, delayPassed);
  if (OpensString(next)) {
    // Alt with that key when nothing follows it within the delay.
    if (d.length == 2) return delayPassed ? KeyPiece(2, AltKeyFromTerminalChar(next)) : kNeedMore;
    return DecodeString(d, 2, delayPassed);
  }
  if (next < 0x80 || !d.utf8) return KeyPiece(2, AltKeyFromTerminalChar(next));
  // Alt with a character of several bytes: one key, with no PC form.
  Piece p = DecodeCharacter(b + 1, d.length - 1, true, delayPassed);
  if (p.kind == Decoded::NeedMore) return p;
  return KeyPiece(p.length + 1, KeyUnknownSequence);
}

// The known sequence that the bytes begin with, longest first; or whether
// the bytes so far begin a longer one.
Piece DecodeKnown(const KeyDecoder& d, bool delayPassed, bool* found) {
  *found = false;
  std::size_t best = 0;
  screen::KeyCode key = 0;
  bool longer = false;
  for (int i = 0; i < d.knownCount; ++i) {
    const KnownSequence& k = d.known[i];
    if (k.length <= d.length) {
      if (k.length > best && std::memcmp(d.bytes, k.bytes, k.length) == 0) {
        best = k.length;
        key = k.key;
      }
    } else if (std::memcmp(d.bytes, k.bytes, d.length) == 0) {
      longer = true;
    }
  }
  if (longer && !delayPassed) {
    *found = true;
    return kNeedMore;
  }
  if (best == 0) return kNeedMore;
  *found = true;
  return KeyPiece(best, key);
}

Piece DecodeFront(const KeyDecoder& d, bool delayPassed) {
  if (d.skippingString) return DecodeString(d, 0, delayPassed);
  if (d.bytes[0] != kEsc) return DecodeCharacter(d.bytes, d.length, d.utf8, delayPassed);
  bool found = false;
  Piece known = DecodeKnown(d, delayPassed, &found);
  if (found) return known;
  return DecodeEscape(d, delayPassed);
}

}  // namespace

const TerminfoKey TerminfoKeys[] = {
    {"kcuu1", screen::KeyUp},   {"kcud1", screen::KeyDown}, {"kcub1", screen::KeyLeft}, {"kcuf1", screen::KeyRight},
    {"khome", screen::KeyHome}, {"kend", screen::KeyEnd},   {"kpp", screen::KeyPgUp},   {"knp", screen::KeyPgDn},
    {"kich1", screen::KeyIns},  {"kdch1", screen::KeyDel},  {"kent", screen::KeyEnter}, {"kcbt", 0x0F00},
    {"kbs", screen::KeyBackspace},
    // The keypad without Num Lock, as some terminals report it.
    {"ka1", screen::KeyHome},   {"ka3", screen::KeyPgUp},   {"kb2", 0x4C00},            {"kc1", screen::KeyEnd},
    {"kc3", screen::KeyPgDn},   {"kbeg", 0x4C00},
    // xterm's description calls ESC [ 1 ~ and ESC [ 4 ~ Find and Select; on
    // a PC-style keyboard those keys are Home and End.
    {"kfnd", screen::KeyHome},  {"kslt", screen::KeyEnd},
    {"kf1", screen::KeyF1},     {"kf2", 0x3C00},     {"kf3", 0x3D00},      {"kf4", 0x3E00},
    {"kf5", 0x3F00},    {"kf6", 0x4000},     {"kf7", 0x4100},      {"kf8", 0x4200},
    {"kf9", 0x4300},    {"kf10", 0x4400},    {"kf11", screen::KeyF11}, {"kf12", screen::KeyF12},
    // Shift+F1-F12 (xterm numbers them F13-F24).
    {"kf13", 0x5400},   {"kf14", 0x5500},    {"kf15", 0x5600},     {"kf16", 0x5700},
    {"kf17", 0x5800},   {"kf18", 0x5900},    {"kf19", 0x5A00},     {"kf20", 0x5B00},
    {"kf21", 0x5C00},   {"kf22", 0x5D00},    {"kf23", 0x8700},     {"kf24", 0x8800},
    // Ctrl+F1-F12 (F25-F36).
    {"kf25", 0x5E00},   {"kf26", 0x5F00},    {"kf27", 0x6000},     {"kf28", 0x6100},
    {"kf29", 0x6200},   {"kf30", 0x6300},    {"kf31", 0x6400},     {"kf32", 0x6500},
    {"kf33", 0x6600},   {"kf34", 0x6700},    {"kf35", 0x8900},     {"kf36", 0x8A00},
};
const int TerminfoKeyCount = static_cast<int>(sizeof(TerminfoKeys) / sizeof(TerminfoKeys[0]));

void ResetDecoder(KeyDecoder& d, bool utf8) {
  d.utf8 = utf8;
  d.knownCount = 0;
  d.length = 0;
  d.skippingString = false;
  d.awaitingAnswers = false;
  d.escEscEndedRead = false;
}

bool InString(const KeyDecoder& d) {
  return d.length > 0 && (d.skippingString || (d.length > 2 && d.bytes[0] == kEsc && OpensString(d.bytes[1])));
}

void AddKnownSequence(KeyDecoder& d, std::string_view bytes, screen::KeyCode key) {
  if (bytes.size() < 2 || bytes.size() > sizeof d.known[0].bytes || bytes[0] != '\x1b') return;
  if (d.knownCount >= MaxKnownSequences) return;
  for (int i = 0; i < d.knownCount; ++i)
    if (std::string_view(d.known[i].bytes, d.known[i].length) == bytes) return;
  KnownSequence& k = d.known[d.knownCount++];
  k.length = static_cast<std::uint8_t>(bytes.size());
  std::memcpy(k.bytes, bytes.data(), bytes.size());
  k.key = key;
}

void AddCommonSequences(KeyDecoder& d) {
  // F1-F5 of the Linux console: ESC [ [ A-E.
  const char forms[] = "ABCDE";
  for (int i = 0; i < 5; ++i) {
    const char bytes[] = {'\x1b', '[', '[', forms[i]};
    AddKnownSequence(d, std::string_view(bytes, sizeof bytes), FunctionKey(i + 1).plain);
  }
}

std::size_t DecoderRoom(const KeyDecoder& d) { return DecoderBytes - d.length; }

std::size_t FeedDecoder(KeyDecoder& d, const char* bytes, std::size_t count) {
  const std::size_t room = DecoderRoom(d);
  if (count > room) count = room;
  std::memcpy(d.bytes + d.length, bytes, count);
  d.length += count;
  return count;
}

Decoded NextDecoded(KeyDecoder& d, bool delayPassed, screen::InputEvent* event, std::string_view* answer) {
  if (d.length == 0) return Decoded::Empty;
  Piece p = DecodeFront(d, delayPassed);
  if (d.skippingString && p.kind == Decoded::Answer && p.length == 0) {
    // The string ended right at the front: what follows is decoded afresh.
    d.skippingString = false;
    p = DecodeFront(d, delayPassed);
  } else if (d.skippingString && p.kind == Decoded::Answer) {
    d.skippingString = false;
  }
  if (p.kind == Decoded::NeedMore) {
    if (d.length < DecoderBytes) return Decoded::NeedMore;
    // A full buffer that only begins something can only be a long string:
    // what is there is dropped, and the rest of the string after it. An ESC
    // at its very end may begin ST or the next key: it stays.
    d.skippingString = true;
    p = AnswerPiece(d.bytes[d.length - 1] == kEsc ? d.length - 1 : d.length);
  }
  if (p.kind == Decoded::Answer) {
    std::memcpy(d.answer, d.bytes, p.length);
    if (answer != nullptr) *answer = std::string_view(reinterpret_cast<const char*>(d.answer), p.length);
  } else if (event != nullptr) {
    *event = p.event;
  }
  std::memmove(d.bytes, d.bytes + p.length, d.length - p.length);
  d.length -= p.length;
  return p.kind;
}

screen::KeyCode AltKeyFromTerminalChar(char32_t ch) {
  // Alt with the top row's digits, - and = has scan codes of its own.
  constexpr char kTopRow[] = "1234567890-=";
  for (int i = 0; kTopRow[i] != '\0'; ++i)
    if (ch == static_cast<char32_t>(kTopRow[i])) return static_cast<screen::KeyCode>((0x78 + i) << 8);
  if (ch >= 0x80 || ch == 0x1B) return KeyUnknownSequence;
  const screen::KeyCode scan = kCharKeys[ch] & 0xFF00;
  return scan != 0 ? scan : KeyUnknownSequence;
}

screen::KeyCode KeyFromTerminalChar(char32_t ch) {
  if (ch < 0x80) return kCharKeys[ch];
  // Only the printable upper half: a pasted symbol that looks like a control
  // character's glyph (a diamond, an arrow) must not act as that control key.
  const std::uint8_t cp437 = UnicodeToCp437(ch);
  return cp437 != 0 ? cp437 : KeyUnknownSequence;
}

}  // namespace vrex::terminal
