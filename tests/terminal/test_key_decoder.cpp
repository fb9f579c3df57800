// The key decoder: one table of the bytes terminals send and the keys,
// presses and answers they are; and the tables behind it.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "terminal/key_decoder.h"

namespace vrex::terminal {
namespace {

// One read of the terminal, and whether the Esc delay passes after it;
// afterEscEsc: the read before it ended with Esc Esc, whose second ESC
// waits at the front.
struct Read {
  std::string bytes;
  bool delayAfter = false;
  bool afterEscEsc = false;
};

// What the decoder gives for reads, one word an event: a key as its
// KeyCode in hex, a press as button and cell; answers give nothing.
std::vector<std::string> Decode(const std::vector<Read>& reads, bool utf8 = true, bool asked = false) {
  KeyDecoder d;
  ResetDecoder(d, utf8);
  AddCommonSequences(d);
  d.awaitingAnswers = asked;
  std::vector<std::string> events;
  auto drain = [&](bool delayPassed) {
    for (;;) {
      screen::InputEvent e{};
      std::string_view answer;
      const Decoded k = NextDecoded(d, delayPassed, &e, &answer);
      if (k == Decoded::Empty || k == Decoded::NeedMore) return;
      d.escEscEndedRead = false;  // the front has moved on
      if (k == Decoded::Answer) continue;
      char word[32];
      if (e.isMouse) {
        const char* b = e.mouse.button == screen::MouseButton::Left    ? "L"
                        : e.mouse.button == screen::MouseButton::Right ? "R"
                        : e.mouse.button == screen::MouseButton::Wheel ? "W"
                                                               : "M";
        std::snprintf(word, sizeof word, "%s%d,%d", b, e.mouse.col, e.mouse.row);
      } else {
        std::snprintf(word, sizeof word, "%04X", e.key);
      }
      events.push_back(word);
    }
  };
  for (const Read& r : reads) {
    d.escEscEndedRead = r.afterEscEsc;
    std::size_t fed = 0;
    while (fed < r.bytes.size()) {
      fed += FeedDecoder(d, r.bytes.data() + fed, r.bytes.size() - fed);
      drain(false);
    }
    if (r.delayAfter) drain(true);
  }
  drain(true);
  return events;
}

struct DecodeCase {
  const char* what;
  std::vector<Read> reads;
  std::vector<std::string> events;
};

const std::string kEsc = "011B", kEnter = "1C0D", kUnknown = "FF00", kUpKey = "4800", kEndKey = "4F00",
                  kY = "1579", kBigY = "1559", kX = "2D78";

TEST(KeyDecoder, BytesGiveTheirKeysPressesAndNothingElse) {
  const DecodeCase cases[] = {
      // UTF-8: a whole character is its code page 437 key, else one unknown key.
      {"e acute", {{"\xc3\xa9"}}, {"0082"}},
      {"a character code page 437 lacks", {{"\xe4\xb8\xad"}}, {kUnknown}},
      {"a character split over two reads", {{"\xc3"}, {"\xa9"}}, {"0082"}},
      // A byte that cannot start or continue a character is one unknown key,
      // and the next byte starts afresh.
      {"Latin-1 e acute, then Esc", {{"\xe9\x1b"}}, {kUnknown, kEsc}},
      {"Latin-1 e acute, then Enter", {{"\xe9\r"}}, {kUnknown, kEnter}},
      {"a lone continuation byte", {{"\x80y"}}, {kUnknown, kY}},
      {"a7", {{"\xa7y"}}, {kUnknown, kY}},
      {"bb", {{"\xbbY"}}, {kUnknown, kBigY}},
      {"fe", {{"\xfey"}}, {kUnknown, kY}},
      {"ff", {{"\xff\r"}}, {kUnknown, kEnter}},
      {"a lead byte cut short", {{"\xc3Y"}}, {kUnknown, kBigY}},
      {"a three-byte lead cut short", {{"\xe2y"}}, {kUnknown, kY}},
      {"a surrogate", {{"\xed\xa0\x80y"}}, {kUnknown, kUnknown, kUnknown, kY}},
      {"an overlong form", {{"\xc0\x80y"}}, {kUnknown, kUnknown, kY}},
      {"a lead byte alone until the delay", {{"\xc3", true}, {"y"}}, {kUnknown, kY}},
      {"U+10FFFF, the last character", {{"\xf4\x8f\xbf\xbfy"}}, {kUnknown, kY}},
      {"past U+10FFFF", {{"\xf4\x90\x80\x80y"}}, {kUnknown, kUnknown, kUnknown, kUnknown, kY}},
      // Known sequences, with the xterm modifiers 2-8.
      {"Up", {{"\x1b[A"}}, {kUpKey}},
      {"Up in application mode", {{"\x1bOA"}}, {kUpKey}},
      {"Ctrl+Up", {{"\x1b[1;5A"}}, {"8D00"}},
      {"Alt+Left", {{"\x1b[1;3D"}}, {"9B00"}},
      {"Shift+Right", {{"\x1b[1;2C"}}, {"4D00"}},
      {"Ctrl+Shift+Alt+Down", {{"\x1b[1;8B"}}, {"9100"}},
      {"a modifier past 8", {{"\x1b[1;9A"}}, {kUnknown}},
      {"Ctrl+PgUp", {{"\x1b[5;5~"}}, {"8400"}},
      {"Del", {{"\x1b[3~"}}, {"5300"}},
      {"Home, vt220", {{"\x1b[1~"}}, {"4700"}},
      {"End, vt220", {{"\x1b[4~"}}, {kEndKey}},
      {"Home, rxvt", {{"\x1b[7~"}}, {"4700"}},
      {"End, rxvt", {{"\x1b[8~"}}, {kEndKey}},
      {"Home, xterm", {{"\x1b[H"}}, {"4700"}},
      {"End, xterm", {{"\x1bOF"}}, {kEndKey}},
      {"F1, Linux console", {{"\x1b[[A"}}, {"3B00"}},
      {"F5, Linux console", {{"\x1b[[E"}}, {"3F00"}},
      {"F1, xterm", {{"\x1bOP"}}, {"3B00"}},
      {"F1, vt220", {{"\x1b[11~"}}, {"3B00"}},
      {"F12", {{"\x1b[24~"}}, {"8600"}},
      {"Shift+F1", {{"\x1b[1;2P"}}, {"5400"}},
      {"Ctrl+F5", {{"\x1b[15;5~"}}, {"6200"}},
      {"Alt+F12", {{"\x1b[24;3~"}}, {"8C00"}},
      {"Shift+Tab", {{"\x1b[Z"}}, {"0F00"}},
      {"keypad Enter", {{"\x1bOM"}}, {kEnter}},
      {"Shift+Up, rxvt", {{"\x1b[a"}}, {kUpKey}},
      {"Ctrl+Up, rxvt", {{"\x1bOa"}}, {"8D00"}},
      {"Ctrl+Up, SS3 with the modifier first", {{"\x1bO5A"}}, {"8D00"}},
      {"Ctrl+Up, SS3 with the modifier second", {{"\x1bO1;5A"}}, {"8D00"}},
      {"Shift+Ins, rxvt", {{"\x1b[2$"}}, {"5200"}},
      {"Ctrl+PgUp, rxvt", {{"\x1b[5^"}}, {"8400"}},
      {"a sequence split over two reads", {{"\x1b[1;"}, {"5A"}}, {"8D00"}},
      // An unknown CSI or SS3 sequence, read to its final byte, is one unknown key.
      {"an unknown number", {{"\x1b[99~y"}}, {kUnknown, kY}},
      {"bracketed paste's start", {{"\x1b[200~"}}, {kUnknown}},
      {"an unknown final byte", {{"\x1b[I"}}, {kUnknown}},
      {"an unknown SS3", {{"\x1bOxy"}}, {kUnknown, kY}},
      {"a CSI with intermediates", {{"\x1b[1 qy"}}, {kUnknown, kY}},
      {"a sequence broken by Esc", {{"\x1b[1;5\x1b[A"}}, {kUnknown, kUpKey}},
      {"a sequence cut short until the delay", {{"\x1b[1;5", true}, {"A"}}, {kUnknown, "1E41"}},
      {"the start of a Linux F-key alone", {{"\x1b[[", true}}, {kUnknown}},
      // Strings are answers: dropped, never keys.
      {"DCS with ST", {{"\x1bP1+r5247=382F\x1b\\y"}}, {kY}},
      {"OSC with BEL", {{"\x1b]11;rgb:0000/0000/0000\x07y"}}, {kY}},
      {"APC", {{"\x1b_Gi=1;OK\x1b\\y"}}, {kY}},
      {"PM", {{"\x1b^note\x1b\\y"}}, {kY}},
      {"XTVERSION's answer", {{"\x1bP>|tmux 3.3a\x1b\\"}}, {}},
      {"DCS over two reads", {{"\x1bP1+r52"}, {"47\x1b\\y"}}, {kY}},
      {"DCS with ST over two reads", {{"\x1bP1$r0m\x1b"}, {"\\y"}}, {kY}},
      // rxvt-unicode ends OSC answers with a lone Esc: never an Esc key.
      {"OSC ended by a lone Esc, answers in a row",
       {{"\x1b]4;1;rgb:aaaa/0000/0000\x1b\x1b]4;2;rgb:0000/aaaa/0000\x1b\x1b[?1;2cy"}}, {kY}},
      {"a string broken by a key", {{"\x1bPabc\x1b[A"}}, {kUpKey}},
      {"a string broken by a control", {{"\x1b]abc\ry"}}, {kEnter, kY}},
      {"a string longer than the buffer", {{"\x1bP" + std::string(600, 'a') + "\x1b\\y"}}, {kY}},
      {"a string that fills the buffer up to an Esc", {{"\x1bP" + std::string(253, 'a') + "\x1b"}, {"[A"}},
       {kUpKey}},
      // CSI answers (private markers) are dropped.
      {"DA1's answer", {{"\x1b[?62;22cy"}}, {kY}},
      {"DA2's answer", {{"\x1b[>41;390;0c"}}, {}},
      // Esc.
      {"Esc, then End (SS3)", {{"\x1b\x1bOF"}}, {kEsc, kEndKey}},
      {"Esc, then End (CSI)", {{"\x1b\x1b[F"}}, {kEsc, kEndKey}},
      {"Esc, then Right", {{"\x1b\x1b[C"}}, {kEsc, "4D00"}},
      {"Esc Esc", {{"\x1b\x1b"}}, {kEsc, kEsc}},
      // Esc Esc at the end of a read, then a later read: only the rest of a
      // sequence goes with the second ESC (Emacs' term sends Esc Esc in one
      // read; the Y typed after it is Y, not Alt+Y).
      {"Esc Esc in one read, then y", {{"\x1b\x1b"}, {"y", false, true}}, {kEsc, kEsc, kY}},
      {"Esc Esc in one read, then the rest of an arrow", {{"\x1b\x1b"}, {"[C", false, true}}, {kEsc, "4D00"}},
      {"Esc Esc in one read, then the rest of an SS3 key", {{"\x1b\x1b"}, {"OF", false, true}}, {kEsc, kEndKey}},
      {"Esc Esc in one read, then the rest of an answer", {{"\x1b\x1b"}, {"P1$r0m\x1b\\y", false, true}}, {kEsc, kY}},
      {"a lone Esc once the delay has passed", {{"\x1b", true}, {"x"}}, {kEsc, kX}},
      {"Alt+x", {{"\x1bx"}}, {"2D00"}},
      {"Alt+x over two reads within the delay", {{"\x1b"}, {"x"}}, {"2D00"}},
      {"Alt+[", {{"\x1b[", true}}, {"1A00"}},
      {"Alt+O", {{"\x1bO", true}}, {"1800"}},
      {"Alt+P", {{"\x1bP", true}}, {"1900"}},
      {"Alt+Enter", {{"\x1b\r"}}, {"1C00"}},
      {"Alt+a character of several bytes", {{"\x1b\xc3\xa9y"}}, {kUnknown, kY}},
      // Mouse reports, SGR and X10: presses of the left and right buttons
      // and the wheel; releases, motion and the middle button give nothing.
      {"SGR left press", {{"\x1b[<0;10;5M"}}, {"L10,5"}},
      {"SGR left release", {{"\x1b[<0;10;5m"}}, {}},
      {"SGR right press", {{"\x1b[<2;3;4M"}}, {"R3,4"}},
      {"SGR wheel", {{"\x1b[<65;1;2M"}}, {"W1,2"}},
      {"SGR middle press", {{"\x1b[<1;1;1M"}}, {}},
      {"SGR motion", {{"\x1b[<32;1;1M"}}, {}},
      {"SGR press with Ctrl", {{"\x1b[<16;7;8M"}}, {"L7,8"}},
      {"SGR button 8 (back)", {{"\x1b[<128;7;8M"}}, {}},
      {"SGR button 9 (forward)", {{"\x1b[<129;7;8M"}}, {}},
      {"SGR button 10", {{"\x1b[<130;7;8M"}}, {}},
      {"SGR button 11", {{"\x1b[<131;7;8M"}}, {}},
      {"SGR press over two reads", {{"\x1b[<0;1"}, {"0;5M"}}, {"L10,5"}},
      {"X10 left press", {{"\x1b[M !!"}}, {"L1,1"}},
      {"X10 right press", {{"\x1b[M\"+%"}}, {"R11,5"}},
      {"X10 release", {{"\x1b[M#!!"}}, {}},
      {"X10 wheel", {{"\x1b[Ma!!"}}, {"W1,1"}},
      {"X10 far right", {{"\x1b[M \xff\x30"}}, {"L223,16"}},
      {"X10 cut short by a key", {{"\x1b[M \x1b[A"}}, {kUpKey}},
  };
  for (const DecodeCase& c : cases) EXPECT_EQ(Decode(c.reads), c.events) << c.what;
}

// The keys of typed characters, one word each.
std::vector<std::string> Typed(std::string_view text) {
  std::vector<std::string> words;
  for (char c : text) {
    char word[8];
    std::snprintf(word, sizeof word, "%04X", KeyFromTerminalChar(static_cast<unsigned char>(c)));
    words.push_back(word);
  }
  return words;
}

std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A string, or a CSI with a private marker, with no end by the time the
// delay passes: while a question is unanswered it is an answer whose rest
// may come however late; with none, it is dropped, and what follows is keys.
struct LateCase {
  const char* what;
  std::vector<Read> reads;
  std::vector<std::string> asked, notAsked;
};

TEST(KeyDecoder, OnlyAnAwaitedAnswerOutlastsTheDelay) {
  const std::string kH = "2368";
  const LateCase cases[] = {
      {"an open DCS, then h", {{"\x1bPabc", true}, {"h"}}, {}, {kH}},
      {"an open OSC, then h", {{"\x1b]0;t", true}, {"h"}}, {}, {kH}},
      {"an open APC, PM and SOS", {{"\x1b_a", true}, {"\x1b^b", true}, {"\x1bXc", true}, {"h"}}, {}, {kH}},
      {"an open string longer than the buffer", {{"\x1bP" + std::string(600, 'a'), true}, {"h"}}, {}, {kH}},
      {"XTVERSION's answer, its rest late", {{"\x1bP>|XTerm(3", true}, {"79)\x1b\\y"}}, {kY},
       Joined(Typed("79)"), {"2B00", kY})},
      {"DCS, its rest late", {{"\x1bP1$r0;", true}, {"48m\x1b\\y"}}, {kY}, Joined(Typed("48m"), {"2B00", kY})},
      {"DA1's answer, its rest late", {{"\x1b[?62;", true}, {"22c"}}, {}, Typed("22c")},
      {"an SGR mouse report, its rest late", {{"\x1b[<0;1", true}, {"0;5M"}}, {"L10,5"}, Typed("0;5M")},
      // rxvt-unicode's answer ends with a lone Esc: the answer's end while
      // one is awaited, else an Esc typed after an open string.
      {"OSC ended by a lone Esc at a read's end", {{"\x1b]4;3;rgb:a/5/0\x1b", true}, {"y"}}, {kY}, {kEsc, kY}},
  };
  for (const LateCase& c : cases) {
    EXPECT_EQ(Decode(c.reads, true, true), c.asked) << c.what << ", a question unanswered";
    EXPECT_EQ(Decode(c.reads, true, false), c.notAsked) << c.what << ", no question";
  }
}

// A stream of parameter bytes cannot hold the keys behind it: the sequence
// ends as one unknown key at a bound, and the rest are keys again.
TEST(KeyDecoder, ASequenceWithoutEndIsCutAtABound) {
  const std::vector<std::string> events = Decode({{"\x1b[" + std::string(100, '1') + "y"}});
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front(), kUnknown);
  EXPECT_EQ(events.back(), kY);
  for (std::size_t i = 1; i + 1 < events.size(); ++i) EXPECT_EQ(events[i], "0231") << i;
}

TEST(KeyDecoder, OutsideUtf8EachByteIsALatin1Character) {
  EXPECT_EQ(Decode({{"\xe9\xc4\xc3y"}}, false), (std::vector<std::string>{"0082", "008E", kUnknown, kY}));
  EXPECT_EQ(Decode({{"\x80\x1b", true}}, false), (std::vector<std::string>{kUnknown, kEsc}));
}

TEST(KeyDecoder, TheTerminalDescriptionsSequencesComeFirst) {
  KeyDecoder d;
  ResetDecoder(d, true);
  AddKnownSequence(d, "\x1b[E", screen::KeyF1);       // a form the CSI rules read otherwise
  AddKnownSequence(d, "\x1b[25;1~", screen::KeyF12);  // one longer than a known prefix
  AddKnownSequence(d, "\x7f", screen::KeyF12);        // not an escape sequence: left out
  const std::string bytes = "\x1b[E\x1b[25;1~\x7f";
  FeedDecoder(d, bytes.data(), bytes.size());
  std::vector<screen::KeyCode> keys;
  screen::InputEvent e{};
  while (NextDecoded(d, true, &e, nullptr) == Decoded::Event) keys.push_back(e.key);
  EXPECT_EQ(keys, (std::vector<screen::KeyCode>{screen::KeyF1, screen::KeyF12, screen::KeyBackspace}));
}

TEST(KeyDecoder, TheTerminfoKeyTableNamesEachCapabilityOnce) {
  for (int i = 0; i < TerminfoKeyCount; ++i) {
    EXPECT_NE(TerminfoKeys[i].key, 0) << TerminfoKeys[i].name;
    EXPECT_EQ(TerminfoKeys[i].key & 0xFF, TerminfoKeys[i].name == std::string("kent") ? 0x0D
                                            : TerminfoKeys[i].name == std::string("kbs") ? 0x08 : 0)
        << TerminfoKeys[i].name;
    for (int j = 0; j < i; ++j) EXPECT_STRNE(TerminfoKeys[i].name, TerminfoKeys[j].name);
  }
}

struct CharCase {
  char32_t ch;
  screen::KeyCode expected;
};

TEST(KeyTables, CharactersGiveUsLayoutKeyCodes) {
  const CharCase cases[] = {
      {'a', 0x1E61}, {'A', 0x1E41}, {'z', 0x2C7A}, {'Y', 0x1559}, {'1', 0x0231},
      {'0', 0x0B30}, {' ', 0x3920}, {'/', 0x352F}, {'~', 0x297E}, {'"', 0x2822},
      {'@', 0x0340}, {'_', 0x0C5F},
      // Enter, Esc, Tab, and Backspace as ^H or DEL; ^J is Ctrl+J.
      {'\r', screen::KeyEnter}, {'\n', 0x240A}, {0x1B, screen::KeyEsc}, {'\t', screen::KeyTab},
      {0x7F, screen::KeyBackspace}, {0x08, screen::KeyBackspace},
      // The control keys of the menu's key table: letter scan code, code 1-26.
      {0x05, 0x1205}, {0x17, 0x1117}, {0x18, 0x2D18}, {0x1A, 0x2C1A}, {0x13, 0x1F13},
      {0x04, 0x2004}, {0x11, 0x1011}, {0x12, 0x1312}, {0x03, 0x2E03}, {0x01, 0x1E01},
      // Other typed characters: their code page 437 character, scan code 0.
      {U'ü', 0x0081}, {U'É', 0x0090}, {U'ß', 0x00E1}, {U'½', 0x00AB},
      // A glyph of a control code must not act as that control key; no cp437 form.
      {U'♦', KeyUnknownSequence}, {U'☺', KeyUnknownSequence}, {U'中', KeyUnknownSequence},
      {U'€', KeyUnknownSequence},
  };
  for (const CharCase& c : cases)
    EXPECT_EQ(KeyFromTerminalChar(c.ch), c.expected) << "character U+" << std::hex
                                                      << static_cast<unsigned>(c.ch);
}

// Esc with a character right behind it is Alt with that key: an extended
// key with the key's scan code (the top row has its own), never Esc.
TEST(KeyTables, AltWithAKeyIsThePcsExtendedKey) {
  const CharCase cases[] = {
      {'x', 0x2D00}, {'X', 0x2D00}, {'y', 0x1500}, {'a', 0x1E00}, {'[', 0x1A00}, {'O', 0x1800},
      {'1', 0x7800}, {'9', 0x8000}, {'0', 0x8100}, {'-', 0x8200}, {'=', 0x8300}, {' ', 0x3900},
      {0x1B, KeyUnknownSequence}, {U'ü', KeyUnknownSequence}, {U'中', KeyUnknownSequence},
  };
  for (const CharCase& c : cases)
    EXPECT_EQ(AltKeyFromTerminalChar(c.ch), c.expected) << "Alt+U+" << std::hex << static_cast<unsigned>(c.ch);
  for (char32_t ch = 0; ch < 0x80; ++ch) {
    EXPECT_EQ(AltKeyFromTerminalChar(ch) & 0xFF, 0) << "Alt+" << static_cast<unsigned>(ch) << " is not extended";
    EXPECT_NE(AltKeyFromTerminalChar(ch), screen::KeyEsc);
  }
}

TEST(KeyTables, EveryPrintableAsciiCharacterKeepsItsCodeAndHasAScanCode) {
  for (char32_t ch = 0x20; ch < 0x7F; ++ch) {
    screen::KeyCode code = KeyFromTerminalChar(ch);
    EXPECT_EQ(code & 0xFF, ch) << "character " << static_cast<char>(ch);
    EXPECT_NE(code >> 8, 0) << "character " << static_cast<char>(ch);
  }
  for (char32_t ch = 'a'; ch <= 'z'; ++ch) {
    EXPECT_EQ(KeyFromTerminalChar(ch) >> 8, KeyFromTerminalChar(ch - 0x20) >> 8);
    // Ctrl+letter: the letter's scan code (bar the keys of their own).
    if (ch != 'h' && ch != 'i' && ch != 'm') {
      EXPECT_EQ(KeyFromTerminalChar(ch - 0x60), (KeyFromTerminalChar(ch) & 0xFF00) | (ch - 0x60))
          << "Ctrl+" << static_cast<char>(ch);
    }
  }
}


}  // namespace
}  // namespace vrex::terminal
