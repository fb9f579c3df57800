// The terminal's keys as PC KeyCodes: function keys by their ncurses codes,
// typed characters with their US-layout scan codes, and the extra input
// sequences that other terminals send for the same keys.

#define NCURSES_NOMACROS
#include <curses.h>

#include "screen/terminal.h"

namespace vrex::screen {

namespace {

struct FunctionKey {
  int cursesKey;
  KeyCode code;
};

constexpr FunctionKey kFunctionKeys[] = {
    {KEY_UP, KeyUp},
    {KEY_DOWN, KeyDown},
    {KEY_LEFT, KeyLeft},
    {KEY_RIGHT, KeyRight},
    {KEY_HOME, KeyHome},
    {KEY_END, KeyEnd},
    {KEY_PPAGE, KeyPgUp},
    {KEY_NPAGE, KeyPgDn},
    {KEY_IC, KeyIns},
    {KEY_DC, KeyDel},
    {KEY_ENTER, KeyEnter},
    {KEY_BACKSPACE, KeyBackspace},
    {KEY_BTAB, 0x0F00},  // Shift+Tab
    // The keypad without Num Lock, as some terminals report it.
    {KEY_A1, KeyHome},
    {KEY_A3, KeyPgUp},
    {KEY_B2, 0x4C00},
    {KEY_C1, KeyEnd},
    {KEY_C3, KeyPgDn},
    {KEY_BEG, 0x4C00},
    // xterm's terminal description calls \e[1~ and \e[4~ Find and Select;
    // on a PC-style keyboard those keys are Home and End.
    {KEY_FIND, KeyHome},
    {KEY_SELECT, KeyEnd},
    {KEY_F(1), KeyF1},
    {KEY_F(2), 0x3C00},
    {KEY_F(3), 0x3D00},
    {KEY_F(4), 0x3E00},
    {KEY_F(5), 0x3F00},
    {KEY_F(6), 0x4000},
    {KEY_F(7), 0x4100},
    {KEY_F(8), 0x4200},
    {KEY_F(9), 0x4300},
    {KEY_F(10), 0x4400},
    {KEY_F(11), KeyF11},
    {KEY_F(12), KeyF12},
    // Shift+F1-F12 (xterm numbers them F13-F24).
    {KEY_F(13), 0x5400},
    {KEY_F(14), 0x5500},
    {KEY_F(15), 0x5600},
    {KEY_F(16), 0x5700},
    {KEY_F(17), 0x5800},
    {KEY_F(18), 0x5900},
    {KEY_F(19), 0x5A00},
    {KEY_F(20), 0x5B00},
    {KEY_F(21), 0x5C00},
    {KEY_F(22), 0x5D00},
    {KEY_F(23), 0x8700},
    {KEY_F(24), 0x8800},
    // Ctrl+F1-F12 (F25-F36).
    {KEY_F(25), 0x5E00},
    {KEY_F(26), 0x5F00},
    {KEY_F(27), 0x6000},
    {KEY_F(28), 0x6100},
    {KEY_F(29), 0x6200},
    {KEY_F(30), 0x6300},
    {KEY_F(31), 0x6400},
    {KEY_F(32), 0x6500},
    {KEY_F(33), 0x6600},
    {KEY_F(34), 0x6700},
    {KEY_F(35), 0x8900},
    {KEY_F(36), 0x8A00},
};

// KeyCodes of the characters 0x00-0x7F on a US keyboard. Control characters
// are Ctrl+letter with the letter's scan code, except those that are keys of
// their own on a terminal: ^H Backspace, ^I Tab, ^M Enter, ^[ Esc. Enter
// sends ^M on every terminal in raw mode, so ^J is Ctrl+J, as on the PC.
// DEL is what the Backspace key sends on most terminals.
constexpr KeyCode kCharKeys[128] = {
    // 0x00-0x0F: ^@ ^A ^B ^C ^D ^E ^F ^G ^H ^I ^J ^K ^L ^M ^N ^O
    0x0300, 0x1E01, 0x3002, 0x2E03, 0x2004, 0x1205, 0x2106, 0x2207,
    KeyBackspace, KeyTab, 0x240A, 0x250B, 0x260C, KeyEnter, 0x310E, 0x180F,
    // 0x10-0x1F: ^P ^Q ^R ^S ^T ^U ^V ^W ^X ^Y ^Z ^[ ^\ ^] ^^ ^_
    0x1910, 0x1011, 0x1312, 0x1F13, 0x1414, 0x1615, 0x2F16, 0x1117,
    0x2D18, 0x1519, 0x2C1A, KeyEsc, 0x2B1C, 0x1B1D, 0x071E, 0x0C1F,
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
    0x2D78, 0x1579, 0x2C7A, 0x1A7B, 0x2B7C, 0x1B7D, 0x297E, KeyBackspace,
};

}  // namespace

const KeySequence TerminalKeySequences[] = {
    // Home and End: tmux and screen, rxvt, xterm (application and normal mode).
    {"\033[1~", KEY_HOME},
    {"\033[4~", KEY_END},
    {"\033[7~", KEY_HOME},
    {"\033[8~", KEY_END},
    {"\033OH", KEY_HOME},
    {"\033OF", KEY_END},
    {"\033[H", KEY_HOME},
    {"\033[F", KEY_END},
    // F1-F5: the Linux console, xterm's application form, rxvt and PuTTY.
    {"\033[[A", KEY_F(1)},
    {"\033[[B", KEY_F(2)},
    {"\033[[C", KEY_F(3)},
    {"\033[[D", KEY_F(4)},
    {"\033[[E", KEY_F(5)},
    {"\033OP", KEY_F(1)},
    {"\033OQ", KEY_F(2)},
    {"\033OR", KEY_F(3)},
    {"\033OS", KEY_F(4)},
    {"\033[11~", KEY_F(1)},
    {"\033[12~", KEY_F(2)},
    {"\033[13~", KEY_F(3)},
    {"\033[14~", KEY_F(4)},
    {"\033[15~", KEY_F(5)},
    // Arrows in both cursor-key modes, for terminals that ignore the switch.
    {"\033[A", KEY_UP},
    {"\033[B", KEY_DOWN},
    {"\033[C", KEY_RIGHT},
    {"\033[D", KEY_LEFT},
    {"\033OA", KEY_UP},
    {"\033OB", KEY_DOWN},
    {"\033OC", KEY_RIGHT},
    {"\033OD", KEY_LEFT},
    // The editing block.
    {"\033[2~", KEY_IC},
    {"\033[3~", KEY_DC},
    {"\033[5~", KEY_PPAGE},
    {"\033[6~", KEY_NPAGE},
    // Keypad Enter in application mode.
    {"\033OM", KEY_ENTER},
};
const int TerminalKeySequenceCount =
    static_cast<int>(sizeof(TerminalKeySequences) / sizeof(TerminalKeySequences[0]));

KeyCode KeyFromTerminalKey(int cursesKey) {
  for (const FunctionKey& k : kFunctionKeys)
    if (k.cursesKey == cursesKey) return k.code;
  return 0;
}

KeyCode AltKeyFromTerminalChar(char32_t ch) {
  // Alt with the top row's digits, - and = has scan codes of its own.
  constexpr char kTopRow[] = "1234567890-=";
  for (int i = 0; kTopRow[i] != '\0'; ++i)
    if (ch == static_cast<char32_t>(kTopRow[i])) return static_cast<KeyCode>((0x78 + i) << 8);
  if (ch >= 0x80 || ch == 0x1B) return KeyUnknownSequence;
  const KeyCode scan = kCharKeys[ch] & 0xFF00;
  return scan != 0 ? scan : KeyUnknownSequence;
}

KeyCode KeyFromTerminalChar(char32_t ch) {
  if (ch < 0x80) return kCharKeys[ch];
  // Only the printable upper half: a pasted symbol that looks like a control
  // character's glyph (a diamond, an arrow) must not act as that control key.
  return UnicodeToCp437(ch);
}

}  // namespace vrex::screen
