// The terminal backend's tables: glyphs, colours, the capabilities read
// from a description, and the output it formats itself. No terminal needed.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "terminal/cp437.h"
#include "terminal/look.h"
#include "terminal/output.h"
#include "terminal/tty.h"

namespace vrex::terminal {
namespace {

// Compares what the terminal backend computes with literal tables of expected values, from
// character and colour lookups to whole escape sequences. The output tests append to a buffer
// without a descriptor and read its bytes back, with one helper running the tables of pen changes
// over a chosen set of pen strings. The capability test works through the process's TERM variable,
// the state it shares with other code, and sets it again after its loop. The last test sends
// through a pipe, which it fills completely before it reads.
TEST(TerminalGlyphs, CodePage437ShowsAsItsUnicodeCharacters) {
  const struct {
    std::uint8_t ch;
    char32_t expected;
  } cases[] = {
      {0x00, U' '}, {0x01, U'☺'}, {0x04, U'♦'}, {0x08, U'◘'}, {0x0D, U'♪'}, {0x10, U'►'},
      {0x1F, U'▼'}, {0x41, U'A'}, {0x7E, U'~'}, {0x7F, U'⌂'}, {0x80, U'Ç'}, {0x9E, U'₧'},
      {0xB0, U'░'}, {0xB3, U'│'}, {0xC4, U'─'}, {0xC9, U'╔'}, {0xCD, U'═'}, {0xDA, U'┌'},
      {0xDB, U'█'}, {0xE1, U'ß'}, {0xE6, U'µ'}, {0xF9, U'∙'}, {0xFA, U'·'}, {0xFE, U'■'},
      {0xFF, U'\u00A0'},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Cp437ToUnicode(c.ch), c.expected) << "character 0x" << std::hex << int{c.ch};
  // Printable ASCII stands for itself. The codes on either side do not, as the table above shows:
  // 0x01 is a face and 0x7F a house, so the range ends before 0x7F.
  for (int ch = 0x20; ch < 0x7F; ++ch) EXPECT_EQ(Cp437ToUnicode(ch), static_cast<char32_t>(ch));
}

TEST(TerminalGlyphs, UpperHalfReadsBackToTheSameCharacter) {
  // The way back works only while no two upper codes share a Unicode character. The counter is an
  // int because a byte could not pass 0xFF and the loop would not end.
  for (int ch = 0x80; ch <= 0xFF; ++ch)
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(ch)), ch) << "character 0x" << std::hex << ch;
  // 0 means "not in the upper half" and cannot be mistaken for a result there, since those start
  // at 0x80.
  EXPECT_EQ(UnicodeToCp437(U'A'), 0);
}

TEST(TerminalGlyphs, WithoutUnicodeBoxesUseLineDrawingAndTheRestAscii) {
  const struct {
    std::uint8_t ch;
    // The number 0 means no line-drawing letter. The full block 0xDB has the character '0', which
    // is a letter like the others.
    char acsLetter;
    char ascii;
  } cases[] = {
      {0xDA, 'l', '+'}, {0xC9, 'l', '+'}, {0xC0, 'm', '+'}, {0xBC, 'j', '+'}, {0xBB, 'k', '+'},
      {0xC4, 'q', '-'}, {0xCD, 'q', '-'}, {0xB3, 'x', '|'}, {0xBA, 'x', '|'}, {0xC5, 'n', '+'},
      {0xCC, 't', '+'}, {0xB9, 'u', '+'}, {0xCA, 'v', '+'}, {0xCB, 'w', '+'}, {0xDB, '0', '#'},
      {0x82, 0, 'e'},   {0x80, 0, 'C'},   {0x00, 0, ' '},   {'k', 0, 'k'},    {0xFE, 0, 'O'},
  };
  for (const auto& c : cases) {
    GlyphFallback f = Cp437Fallback(c.ch);
    EXPECT_EQ(f.acsLetter, c.acsLetter) << "character 0x" << std::hex << int{c.ch};
    EXPECT_EQ(f.ascii, c.ascii) << "character 0x" << std::hex << int{c.ch};
  }
  // The colour picker's ordinary cell, cursor cell and starting-colour mark
  // stay apart without Unicode too.
  EXPECT_NE(Cp437Fallback(0x04).ascii, Cp437Fallback(0x08).ascii);
  EXPECT_NE(Cp437Fallback(0x04).ascii, Cp437Fallback(0xFE).ascii);
  // The third pair needs its own check: two marks that both differ from 0x04's could still be
  // equal to each other.
  EXPECT_NE(Cp437Fallback(0x08).ascii, Cp437Fallback(0xFE).ascii);
  for (int ch = 0; ch <= 0xFF; ++ch) {
    char a = Cp437Fallback(ch).ascii;
    EXPECT_TRUE(a >= 0x20 && a < 0x7F) << "character 0x" << std::hex << ch;
  }
}

// The PC numbers its colour bits blue, green, red; ANSI red, green, blue;
// both add 8 for the bright ones.
TEST(TerminalColours, PcColoursMapToAnsiOnes) {
  for (int pc = 0; pc < 16; ++pc) {
    const int ansi = PcColours[pc].ansi;
    EXPECT_EQ(ansi & 8, pc & 8) << "PC colour " << pc;
    // Red and blue trade places while green stays. PC 1 (blue) becomes ANSI 4, and PC 14 (binary
    // 1110, bright red and green) becomes ANSI 11 (binary 1011).
    EXPECT_EQ((ansi >> 0) & 1, (pc >> 2) & 1) << "PC colour " << pc << ": red";
    EXPECT_EQ((ansi >> 1) & 1, (pc >> 1) & 1) << "PC colour " << pc << ": green";
    EXPECT_EQ((ansi >> 2) & 1, (pc >> 0) & 1) << "PC colour " << pc << ": blue";
  }
}

TEST(TerminalColours, MonochromeKeepsAttributesReadable) {
  // In these rows bit 3 of the attribute gives bold and a background other than black gives
  // reverse, so 0x1F gets both. Black on black, 0x00, is the blank one, while 0x01 stays readable
  // as plain text.
  const struct {
    screen::TextAttribute attr;
    MonochromeStyle expected;  // reverse, bold, blank
  } cases[] = {
      {0x07, {false, false, false}}, {0x0F, {false, true, false}},
      {0x70, {true, false, false}},  {0x1F, {true, true, false}},
      {0x01, {false, false, false}}, {0x00, {false, false, true}},
      // The blink bit changes nothing here: the program blinks by itself.
      {0x87, {false, false, false}}, {0xF0, {true, false, false}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MonochromeStyleOf(c.attr), c.expected) << "attribute 0x" << std::hex << int{c.attr};
}

// A picker swatch is written through MapAttribute, the mock-up's cell of the
// same colour as it is: on a terminal without colours both must look alike.
TEST(TerminalColours, MonochromeDrawsAnAttributeAsItsMappedSelf) {
  for (int a = 0; a < 256; ++a) {
    const auto attr = static_cast<screen::TextAttribute>(a);
    // The mapping may change the attribute's value; what has to survive is the style drawn from
    // it.
    EXPECT_EQ(MonochromeStyleOf(attr), MonochromeStyleOf(screen::MonochromeAttribute(attr)))
        << "attribute 0x" << std::hex << a;
  }
}

// The strings the look sends come from the description's capability of
// their name: xterm's, and the Linux console's for the two xterm lacks
// (enacs, which its SO line-drawing set needs, and ich1).
TEST(TerminalCapabilities, TheLookSendsEachStringOfItsName) {
  const struct {
    const char* term;
    // A pointer to member, so that a row can name the field it checks. It is applied to the look
    // below with .* and needs the parentheses there, because the call to view() would bind first.
    const Capability Look::*field;
    const char* expected;
  } cases[] = {
      {"xterm-256color", &Look::clear, "\x1b[H\x1b[2J"},
      {"xterm-256color", &Look::civis, "\x1b[?25l"},
      {"xterm-256color", &Look::cnorm, "\x1b[?12l\x1b[?25h"},
      {"xterm-256color", &Look::smacs, "\x1b(0"},
      {"xterm-256color", &Look::rmacs, "\x1b(B"},
      {"xterm-256color", &Look::sgr0, "\x1b(B\x1b[m"},
      {"xterm-256color", &Look::rmam, "\x1b[?7l"},
      {"xterm-256color", &Look::smam, "\x1b[?7h"},
      {"xterm-256color", &Look::smcup, "\x1b[?1049h\x1b[22;0;0t"},
      {"xterm-256color", &Look::rmcup, "\x1b[?1049l\x1b[23;0;0t"},
      {"xterm-256color", &Look::smkx, "\x1b[?1h\x1b="},
      {"xterm-256color", &Look::rmkx, "\x1b[?1l\x1b>"},
      {"xterm-256color", &Look::smir, "\x1b[4h"},
      {"xterm-256color", &Look::rmir, "\x1b[4l"},
      {"xterm-256color", &Look::insertOne, "\x1b[1@"},  // ich with 1: no ich1
      {"xterm-256color", &Look::enacs, ""},
      {"linux", &Look::enacs, "\x1b)0"},
      {"linux", &Look::insertOne, "\x1b[@"},
      {"linux", &Look::smcup, ""},
  };
  const char* const term = std::getenv("TERM");
  // Copied before the first setenv, which may invalidate the string getenv returned. Afterwards
  // the old pointer serves only to tell whether TERM was set at all.
  const std::string kept = term != nullptr ? term : "";
  auto look = std::make_unique<Look>();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.term) + " " + c.expected);
    ASSERT_EQ(setenv("TERM", c.term, 1), 0);
    // The same Look is filled again for each row, so a capability the new terminal lacks must not
    // keep its old value: linux expects an empty smcup after xterm has set one.
    ASSERT_TRUE(DescribeTerminal(-1, look.get()));
    EXPECT_EQ((*look.*c.field).view(), c.expected);
  }
  if (term != nullptr) setenv("TERM", kept.c_str(), 1);
  else unsetenv("TERM");
}

// --- The output formatted without ncurses ---

std::unique_ptr<OutputBuffer> KeptOutput() {
  auto out = std::make_unique<OutputBuffer>();
  // With no descriptor the bytes have to stay in the buffer, where Bytes finds them. A test that
  // wants them sent sets fd before its first Append.
  out->fd = -1;
  out->length = 0;
  return out;
}

std::string Bytes(const OutputBuffer& out) { return std::string(out.bytes, out.length); }

// An ANSI terminal's pen strings in SGR form, as a 16-colour xterm has them.
PenStrings SgrPenStrings() {
  PenStrings s{};
  // The strings are then bare parameters, "1" and not a whole sequence, so that several can be
  // joined with semicolons into one.
  s.sgr = true;
  s.reset = MakeCapability("0");
  s.bold = MakeCapability("1");
  s.reverse = MakeCapability("7");
  s.underline = MakeCapability("4");
  for (int n = 0; n < 16; ++n) {
    // Colours 8 to 15 have their own range: 1 gives "31" and 15 gives "97".
    s.fg[n] = MakeCapability((n < 8 ? "3" + std::to_string(n) : "9" + std::to_string(n - 8)).c_str());
    // The bright backgrounds start at 100: 1 gives "41" and 15 gives "107".
    s.bg[n] = MakeCapability((n < 8 ? "4" + std::to_string(n) : "10" + std::to_string(n - 8)).c_str());
  }
  return s;
}

// Whole strings that show which change went out in which order.
PenStrings MarkedPenStrings() {
  // Zeroed, so sgr is false, and underline and colours 8 to 15 are absent.
  PenStrings s{};
  s.reset = MakeCapability("<0>");
  s.bold = MakeCapability("<b>");
  s.reverse = MakeCapability("<r>");
  for (int n = 0; n < 8; ++n) {
    s.fg[n] = MakeCapability(("<f" + std::to_string(n) + ">").c_str());
    s.bg[n] = MakeCapability(("<g" + std::to_string(n) + ">").c_str());
  }
  return s;
}

// One step from a pen to the next. Without fromKnown, from is ignored and a null pointer is
// passed; reset is the return value expected, true in the rows whose bytes begin with a reset.
struct PenCase {
  bool fromKnown;
  Pen from;
  Pen to;
  const char* expected;
  bool reset;
};

// Foreground, background, bold, reverse, underline. A colour of -1 is the terminal's default, for
// which no colour parameter goes out.
constexpr Pen kGrey{7, 0, false, false, false};

void ExpectPenChanges(const PenStrings& strings, const PenCase* cases, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const PenCase& c = cases[i];
    // A fresh buffer for each case, so that the bytes compared are those of this change alone.
    auto out = KeptOutput();
    EXPECT_EQ(AppendPenChange(*out, strings, c.fromKnown ? &c.from : nullptr, c.to), c.reset) << "case " << i;
    EXPECT_EQ(Bytes(*out), c.expected) << "case " << i;
  }
}

TEST(TerminalOutput, PenChangesGoOutAsOneShortSgrSequence) {
  // The 0 has to lead, since SGR parameters apply from left to right and a later 0 would undo
  // those before it. It clears the colours too, which is why dropping underline from {15, 1} sends
  // 97 and 41 again.
  const PenCase cases[] = {
      // Not known: reset first, then all of the new pen.
      {false, {}, kGrey, "\x1b[0;37;40m", true},
      {false, {}, {-1, -1, false, false, false}, "\x1b[0m", true},
      // Known: only what differs.
      {true, kGrey, kGrey, "", false},
      {true, kGrey, {15, 1, false, false, false}, "\x1b[97;41m", false},
      {true, {0, 6, false, false, false}, {0, 7, false, false, false}, "\x1b[47m", false},
      {true, {15, 1, false, false, false}, {15, 1, false, false, true}, "\x1b[4m", false},
      {true, {-1, -1, false, false, false}, {-1, -1, true, true, false}, "\x1b[1;7m", false},
      // Dropping an attribute or a colour takes a reset and the rest again.
      {true, {15, 1, false, false, true}, {15, 1, false, false, false}, "\x1b[0;97;41m", true},
      {true, {3, 4, true, false, false}, {3, 4, false, false, false}, "\x1b[0;33;44m", true},
      {true, {-1, -1, true, true, false}, {-1, -1, false, false, true}, "\x1b[0;4m", true},
      {true, {3, -1, false, false, false}, {-1, -1, false, false, false}, "\x1b[0m", true},
  };
  ExpectPenChanges(SgrPenStrings(), cases, std::size(cases));
}

TEST(TerminalOutput, AttributesTheTerminalLacksAreLeftOut) {
  PenStrings strings = SgrPenStrings();
  // An absent string must add nothing, not even an empty sequence: "\x1b[m" counts as a reset and
  // would lose the colours in the second row.
  strings.underline = Capability{};
  const PenCase cases[] = {
      {false, {}, {7, 0, false, false, true}, "\x1b[0;37;40m", true},
      {true, kGrey, {7, 0, false, false, true}, "", false},
  };
  ExpectPenChanges(strings, cases, std::size(cases));
}

TEST(TerminalOutput, PenChangesWithoutSgrUseTheTerminalsStringsInTurn) {
  // The same rules with separate strings: the reset, then attributes, foreground and background.
  // Dropping bold from {2, 4} sends <0> and both colours again.
  const PenCase cases[] = {
      {false, {}, {2, 4, true, false, false}, "<0><b><f2><g4>", true},
      {true, {2, 4, true, false, false}, {2, 5, true, false, false}, "<g5>", false},
      {true, {2, 4, true, false, false}, {2, 4, false, false, false}, "<0><f2><g4>", true},
      {true, {-1, -1, false, false, false}, {-1, -1, true, true, false}, "<b><r>", false},
  };
  ExpectPenChanges(MarkedPenStrings(), cases, std::size(cases));
}

TEST(TerminalOutput, CapabilitiesLosePaddingAndSgrFormsAreRecognised) {
  // A $<2> mark in a terminal description asks for a delay and is not text to send. Parameter
  // codes such as %p1 stay for later expansion.
  EXPECT_EQ(MakeCapability("\x1b[1m$<2>").view(), "\x1b[1m");
  EXPECT_EQ(MakeCapability("\x1b[%i%p1%d;%p2%dH$<5/>").view(), "\x1b[%i%p1%d;%p2%dH");
  EXPECT_EQ(MakeCapability("a$<b").view(), "a$<b");  // no closing mark: kept
  EXPECT_FALSE(MakeCapability(nullptr).present());
  // The curses lookup returns this pointer for a name that is not a string capability, so it must
  // be recognised before anything is read through it.
  EXPECT_FALSE(MakeCapability(reinterpret_cast<const char*>(-1)).present());
  constexpr std::size_t kRoom = sizeof Capability{}.text;
  // A string too long is dropped whole, as part of an escape sequence would garble the screen. One
  // of exactly kRoom bytes fits, which leaves no terminator: readers go by length.
  EXPECT_FALSE(MakeCapability(std::string(kRoom + 1, 'x').c_str()).present());
  EXPECT_EQ(MakeCapability(std::string(kRoom, 'x').c_str()).length, kRoom);

  const struct {
    const char* sequence;
    // Only a single sequence with parameters can be joined with others. An empty list is refused,
    // as are two sequences in a row and the private form with a question mark.
    const char* params;  // nullptr: not SGR
  } sgr[] = {
      {"\x1b[1m", "1"}, {"\x1b[38;5;9m", "38;5;9"}, {"\x1b[97m", "97"},
      {"\x1b[m", nullptr}, {"\x1b[1H", nullptr}, {"\x1b(0", nullptr}, {"\x0e", nullptr},
      {"\x1b[1m\x1b[2m", nullptr}, {"\x1b[?5m", nullptr},
  };
  for (const auto& c : sgr) {
    Capability params{};
    // The message skips the first byte, so that a failure does not send a live escape sequence to
    // the terminal showing it.
    EXPECT_EQ(SgrParameters(c.sequence, &params), c.params != nullptr) << c.sequence + 1;
    if (c.params != nullptr) {
      EXPECT_EQ(params.view(), c.params) << c.sequence + 1;
    }
  }

  const struct {
    const char* sgr0;
    // Whether the string leaves the pen plain. A character set switch beside the reset does no
    // harm, but "0;1" ends with bold on, and a switch alone resets nothing.
    bool plain;
  } resets[] = {
      {"\x1b[m", true},   {"\x1b[0m", true},        {"\x1b(B\x1b[m", true}, {"\x1b[m\x0f", true},
      {"\x1b[0;10m", true}, {"\x1b[m\x1b(B", true}, {"\x1b[0;1m", false},   {"\x1b(B", false},
      {"", false},
  };
  for (const auto& c : resets) EXPECT_EQ(IsSgrReset(c.sgr0), c.plain) << c.sgr0;
}

TEST(TerminalOutput, CursorAddressesAreOneBased) {
  const struct {
    int row, col;
    const char* expected;
  } cases[] = {
      {0, 0, "\x1b[1;1H"}, {24, 79, "\x1b[25;80H"}, {8, 9, "\x1b[9;10H"}, {99, 199, "\x1b[100;200H"},
  };
  for (const auto& c : cases) {
    auto out = KeptOutput();
    AppendCursorAddress(*out, c.row, c.col);
    EXPECT_EQ(Bytes(*out), c.expected);
    // The length must count the digits after adding one: column 9 is sent as 10, so {8, 9} takes
    // three digits and four fixed bytes, 7 in all.
    EXPECT_EQ(CursorAddressLength(c.row, c.col), static_cast<int>(std::strlen(c.expected)));
  }
}

TEST(TerminalOutput, GlyphsAreEncodedAsUtf8) {
  const struct {
    char32_t u;
    const char* expected;
  } cases[] = {
      {U'A', "A"}, {U'\u00A0', "\xc2\xa0"}, {U'Ç', "\xc3\x87"}, {U'═', "\xe2\x95\x90"},
      {U'♦', "\xe2\x99\xa6"}, {U'\U0001F600', "\xf0\x9f\x98\x80"},
  };
  for (const auto& c : cases) {
    // Four bytes are the longest UTF-8 form, as the last row needs. No terminator is written, so
    // the returned count sets the string's length.
    char bytes[4];
    int n = EncodeUtf8(c.u, bytes);
    EXPECT_EQ(std::string(bytes, static_cast<std::size_t>(n)), c.expected) << static_cast<int>(c.u);
  }
}

// A frame larger than the buffer reaches the terminal whole and in order.
TEST(TerminalOutput, AFullBufferIsWrittenOutFirst) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Nothing reads until all is written, so the pipe must hold everything, a little over three
  // buffers; otherwise a write would block for good.
  ASSERT_GE(fcntl(fds[1], F_SETPIPE_SZ, 1 << 17), 1 << 17);
  auto out = KeptOutput();
  out->fd = fds[1];
  std::string sent;
  // Enough to fill the buffer twice over, in pieces of 6 to 8 bytes whose changing numbers reveal
  // a lost or swapped one.
  for (int i = 0; sent.size() < 2 * sizeof out->bytes + 100; ++i) {
    std::string piece = "\x1b[" + std::to_string(i % 25 + 1) + ";" + std::to_string(i % 80 + 1) + "H";
    Append(*out, piece);
    sent += piece;
  }
  // This cannot fit even into an emptied buffer; the short piece after it shows that the order
  // still holds.
  const std::string big(sizeof out->bytes + 10, 'z');  // more than the whole buffer at once
  Append(*out, big);
  sent += big;
  Append(*out, "end");
  sent += "end";
  FlushOutput(*out);
  EXPECT_EQ(out->length, 0u);
  // Without this close, the read loop below would wait for more instead of seeing the end.
  close(fds[1]);
  std::string got;
  char chunk[4096];
  ssize_t n;
  while ((n = read(fds[0], chunk, sizeof chunk)) > 0) got.append(chunk, static_cast<std::size_t>(n));
  close(fds[0]);
  EXPECT_EQ(got.size(), sent.size());
  // Compared as a truth value, so that a mismatch does not print both long strings.
  EXPECT_TRUE(got == sent);
}

}  // namespace
}  // namespace vrex::terminal
