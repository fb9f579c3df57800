// The terminal backend's tables: keys, glyphs, colours. No terminal needed.

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#define NCURSES_NOMACROS
// The rename must end straight after curses.h: left in place, it would also rewrite the namespace
// named in terminal.h and below.
#define screen ncurses_screen  // curses.h's "struct screen" would clash with the namespace
#include <curses.h>
#undef screen

#include "screen/terminal.h"

namespace screen {
namespace {

struct KeyCase {
  int cursesKey;
  // The high byte is the PC scan code and the low byte the character, so 0x3C00 is a key without a
  // character. 0 means the key is ignored.
  KeyCode expected;
};

TEST(TerminalKeys, FunctionKeysGiveTheirPcKeyCodes) {
  // Several ncurses keys may share one code: KEY_FIND and KEY_A1 both give Home. F13 gives 0x5400,
  // the PC code of Shift+F1, and KEY_BTAB gives 0x0F00, that of Shift+Tab.
  const KeyCase cases[] = {
      {KEY_UP, KeyUp},          {KEY_DOWN, KeyDown},     {KEY_LEFT, KeyLeft},
      {KEY_RIGHT, KeyRight},    {KEY_HOME, KeyHome},     {KEY_END, KeyEnd},
      {KEY_PPAGE, KeyPgUp},     {KEY_NPAGE, KeyPgDn},    {KEY_IC, KeyIns},
      {KEY_DC, KeyDel},         {KEY_F(1), KeyF1},       {KEY_F(2), 0x3C00},
      {KEY_F(10), 0x4400},      {KEY_F(11), KeyF11},     {KEY_F(12), KeyF12},
      {KEY_ENTER, KeyEnter},    {KEY_BACKSPACE, KeyBackspace},
      {KEY_FIND, KeyHome},      {KEY_SELECT, KeyEnd},    {KEY_A1, KeyHome},
      {KEY_C3, KeyPgDn},        {KEY_F(13), 0x5400},     {KEY_BTAB, 0x0F00},
      // Not keys of the PC keyboard: ignored.
      {KEY_MOUSE, 0},           {KEY_RESIZE, 0},         {KEY_F(60), 0},
  };
  for (const KeyCase& c : cases)
    EXPECT_EQ(KeyFromTerminalKey(c.cursesKey), c.expected) << "ncurses key " << c.cursesKey;
}

struct CharCase {
  char32_t ch;
  KeyCode expected;
};

TEST(TerminalKeys, CharactersGiveUsLayoutKeyCodes) {
  // Both cases of a letter share the scan code and differ in the low byte: 'a' is 0x1E61 and 'A'
  // is 0x1E41.
  const CharCase cases[] = {
      {'a', 0x1E61}, {'A', 0x1E41}, {'z', 0x2C7A}, {'Y', 0x1559}, {'1', 0x0231},
      {'0', 0x0B30}, {' ', 0x3920}, {'/', 0x352F}, {'~', 0x297E}, {'"', 0x2822},
      {'@', 0x0340}, {'_', 0x0C5F},
      // Enter in all its forms, Esc, Tab, and Backspace as ^H or DEL.
      {'\r', KeyEnter}, {'\n', KeyEnter}, {0x1B, KeyEsc}, {'\t', KeyTab},
      {0x7F, KeyBackspace}, {0x08, KeyBackspace},
      // The control keys of the menu's key table: letter scan code, code 1-26.
      {0x05, 0x1205}, {0x17, 0x1117}, {0x18, 0x2D18}, {0x1A, 0x2C1A}, {0x13, 0x1F13},
      {0x04, 0x2004}, {0x11, 0x1011}, {0x12, 0x1312}, {0x03, 0x2E03}, {0x01, 0x1E01},
      // Other typed characters: their code page 437 character, scan code 0.
      {U'ü', 0x0081}, {U'É', 0x0090}, {U'ß', 0x00E1}, {U'½', 0x00AB},
      // A glyph of a control code must not act as that control key; no cp437 form.
      {U'♦', 0}, {U'☺', 0}, {U'中', 0}, {U'€', 0},
  };
  for (const CharCase& c : cases)
    EXPECT_EQ(KeyFromTerminalChar(c.ch), c.expected) << "character U+" << std::hex
                                                      << static_cast<unsigned>(c.ch);
}

TEST(TerminalKeys, EveryPrintableAsciiCharacterKeepsItsCodeAndHasAScanCode) {
  // The range stops before 0x7F because DEL is read as Backspace and so doesn't keep its own code.
  for (char32_t ch = 0x20; ch < 0x7F; ++ch) {
    KeyCode code = KeyFromTerminalChar(ch);
    EXPECT_EQ(code & 0xFF, ch) << "character " << static_cast<char>(ch);
    // Scan code 0 marks characters outside the US layout, such as 0x0081 for U+00FC, so an ASCII
    // character must not have it.
    EXPECT_NE(code >> 8, 0) << "character " << static_cast<char>(ch);
  }
  for (char32_t ch = 'a'; ch <= 'z'; ++ch) {
    EXPECT_EQ(KeyFromTerminalChar(ch) >> 8, KeyFromTerminalChar(ch - 0x20) >> 8);
    // Ctrl+letter: the letter's scan code (bar the keys of their own).
    if (ch != 'h' && ch != 'i' && ch != 'j' && ch != 'm') {
      // Subtracting 0x60 turns a lower-case letter into its control code: 'e' is 0x65, so Ctrl+E
      // is 0x05 and the result 0x1205. The four letters left out give 0x08, 0x09, 0x0A and 0x0D,
      // which are read as Backspace, Tab and Enter.
      EXPECT_EQ(KeyFromTerminalChar(ch - 0x60), (KeyFromTerminalChar(ch) & 0xFF00) | (ch - 0x60))
          << "Ctrl+" << static_cast<char>(ch);
    }
  }
}

// Looks a sequence up by its content, so the caller's literal need not be the table's own pointer.
// It returns the ncurses key of the first match, or -1 if the table has none.
int SequenceKey(const char* bytes) {
  for (int i = 0; i < TerminalKeySequenceCount; ++i)
    if (std::strcmp(TerminalKeySequences[i].bytes, bytes) == 0)
      return TerminalKeySequences[i].cursesKey;
  return -1;
}

TEST(TerminalKeys, OtherTerminalsFormsOfHomeEndAndFunctionKeysAreTaught) {
  const struct {
    const char* bytes;
    KeyCode expected;
  } cases[] = {
      {"\033[1~", KeyHome}, {"\033[4~", KeyEnd},  // tmux, screen
      {"\033OH", KeyHome},  {"\033OF", KeyEnd},  {"\033[H", KeyHome}, {"\033[F", KeyEnd},
      {"\033[[A", KeyF1},   {"\033[[B", 0x3C00}, {"\033[[E", 0x3F00},  // the Linux console
      {"\033OP", KeyF1},    {"\033OS", 0x3E00},  {"\033[A", KeyUp},    {"\033OD", KeyLeft},
  };
  for (const auto& c : cases) {
    int cursesKey = SequenceKey(c.bytes);
    // ASSERT ends the test here, so the -1 of a failed lookup is never passed on as a key. The
    // message skips the first byte, because a raw ESC would act on the terminal that prints it.
    ASSERT_NE(cursesKey, -1) << "sequence ESC" << (c.bytes + 1) << " not taught";
    EXPECT_EQ(KeyFromTerminalKey(cursesKey), c.expected) << "sequence ESC" << (c.bytes + 1);
  }
}

TEST(TerminalKeys, EveryTaughtSequenceIsAnEscapeSequenceOfAKnownKeyOnce) {
  // Holds std::string copies, so two table entries with equal bytes count as duplicates even when
  // their pointers differ.
  std::set<std::string> seen;
  for (int i = 0; i < TerminalKeySequenceCount; ++i) {
    const KeySequence& s = TerminalKeySequences[i];
    EXPECT_EQ(s.bytes[0], '\033') << i;
    // ESC and one more byte is what a terminal sends for Alt with a character, so a taught
    // sequence needs at least three bytes.
    EXPECT_GE(std::strlen(s.bytes), 3u) << i;
    // A key that maps to 0 would be ignored, and teaching its sequence would then have no effect.
    EXPECT_NE(KeyFromTerminalKey(s.cursesKey), 0) << "sequence ESC" << (s.bytes + 1);
    EXPECT_TRUE(seen.insert(s.bytes).second) << "sequence ESC" << (s.bytes + 1) << " twice";
  }
}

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
  // 0x7F is left out because code page 437 shows it as a house, not as the ASCII control.
  for (int ch = 0x20; ch < 0x7F; ++ch) EXPECT_EQ(Cp437ToUnicode(ch), static_cast<char32_t>(ch));
}

TEST(TerminalGlyphs, UpperHalfReadsBackToTheSameCharacter) {
  // The round trip also proves that no two characters of the upper half share a Unicode form.
  for (int ch = 0x80; ch <= 0xFF; ++ch)
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(ch)), ch) << "character 0x" << std::hex << ch;
  // The reverse lookup covers the upper half only: even a plain 'A' gives 0, so callers must deal
  // with ASCII themselves.
  EXPECT_EQ(UnicodeToCp437(U'A'), 0);
}

TEST(TerminalGlyphs, WithoutUnicodeBoxesUseLineDrawingAndTheRestAscii) {
  const struct {
    std::uint8_t ch;
    // The letter that selects a shape in the VT100 line-drawing set, or 0 if there is none. Single
    // and double lines share letters: 0xDA and 0xC9 are both 'l', the upper left corner.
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
  // Inequality doesn't carry over from one pair to the next, so all three pairs are compared.
  EXPECT_NE(Cp437Fallback(0x04).ascii, Cp437Fallback(0xFE).ascii);
  EXPECT_NE(Cp437Fallback(0x08).ascii, Cp437Fallback(0xFE).ascii);
  for (int ch = 0; ch <= 0xFF; ++ch) {
    char a = Cp437Fallback(ch).ascii;
    EXPECT_TRUE(a >= 0x20 && a < 0x7F) << "character 0x" << std::hex << ch;
  }
}

TEST(TerminalColours, PcColoursMapToAnsiOnes) {
  // PC order: black, blue, green, cyan, red, magenta, brown, light grey.
  const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  // The two orders swap the red and blue bits and keep green and brightness: PC 3 (binary 0011)
  // becomes 6 (0110), and PC 9 (1001) becomes 12 (1100).
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(PcToAnsiColour(pc), expected[pc]) << "PC colour " << pc;
}

TEST(TerminalColours, MonochromeKeepsAttributesReadable) {
  const struct {
    // Bits 0-3 are the foreground, bits 4-6 the background and bit 7 blink. 0x1F thus has a bright
    // foreground on a coloured background, giving bold and reverse, while 0xF0 is black on light
    // grey with blink, giving reverse and blink.
    TextAttribute attr;
    MonochromeStyle expected;  // reverse, bold, underline, blink, blank
  } cases[] = {
      {0x07, {false, false, false, false, false}}, {0x0F, {false, true, false, false, false}},
      {0x70, {true, false, false, false, false}},  {0x1F, {true, true, false, false, false}},
      {0x01, {false, false, true, false, false}},  {0x87, {false, false, false, true, false}},
      {0x00, {false, false, false, false, true}},  {0xF0, {true, false, false, true, false}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MonochromeStyleOf(c.attr), c.expected) << "attribute 0x" << std::hex << int{c.attr};
}

}  // namespace
}  // namespace screen
