// Asking the terminal what it can show when its description declares less
// than direct colour: the questions, sent once without waiting, and what
// their answers show. TERM=xterm (what xterm as Debian starts it and PuTTY
// send), tmux's and GNU screen's "screen" and an xterm-256color without
// COLORTERM (over ssh) all declare less than the terminal shows. Pure: the
// caller sends the questions and hands in each answer the key decoder finds.
// Which terminal is asked what: terminal/features.h.
#pragma once

#include <cstdint>
#include <string_view>


namespace vrex::terminal {

// Which questions a terminal is asked.
enum class Asking : std::uint8_t {
  None,      // nothing: the terminal may print what it does not know
  NameOnly,  // XTVERSION and DA1 (a multiplexer's TERM)
  Everything // XTVERSION and DA1, then, where a name came, XTGETTCAP and the probe
};

// The first round of questions: XTVERSION, then DA1, which every
// VT100-like terminal answers, so that its answer ends the round. Only CSI
// questions, which terminals that do not know them drop; empty for None.
std::string_view FirstQuestions(Asking asking);
// The second round, asked once the first is answered, where it may still
// show more: XTGETTCAP for RGB, Tc and colors, the direct-colour probe and
// DA1 again. Only a terminal that named itself is asked: PuTTY (TERM=xterm)
// prints the body of a DCS string, and it answers no XTVERSION.
std::string_view SecondQuestions();

// The terminal's palette entries 0-15 (the ANSI colours and their bright
// forms) as it answered OSC 4, each colour kept in the form it came in, so
// that it can be set back exactly.
inline constexpr int PaletteEntries = 16;
struct PaletteEntry {
  std::uint8_t red, green, blue;  // scaled to 8 bits a channel
  std::uint8_t length;            // of text; 0 where the entry has not answered
  char text[19];                  // "rgb:" and its channels, 1 to 4 hex digits each
  std::string_view Text() const { return {text, length}; }
};
struct PaletteAnswers {
  std::uint16_t answered;  // bit n: entry n answered
  PaletteEntry entries[PaletteEntries];
  bool Complete() const { return answered == 0xFFFF; }
};

// The palette questions: OSC 4 for each of the 16 entries, then DA1, so
// that its answer ends the round. Asked only once the first round's DA1
// has come (the terminal answers), where the features allow it.
std::string_view PaletteQuestions();

// What the answers so far show; terminal/features.h decides from it.
struct AnswerFacts {
  bool directColour;  // XTGETTCAP RGB or Tc, or the probe's colour read back
  bool colours256;    // XTGETTCAP colors at 256 or more
  bool named;         // XTVERSION answered
  std::uint8_t nameLength;
  char name[40];      // its text, cut to this length
  std::string_view Name() const { return {name, nameLength}; }
  PaletteAnswers palette;  // the answers to the palette questions asked last
  // The palette, set to the VGA colours, answered them back: the terminal
  // shows what its 16 entries are set to.
  bool vgaPalette;
};

// Reads one answer (the bytes the key decoder gave, introducer to its end:
// ST, BEL, or a lone ESC as rxvt-unicode ends OSC) into facts; an answer to
// nothing asked is left alone. True for DA1's answer,
// which ends a round of questions.
bool ReadAnswer(AnswerFacts& facts, std::string_view answer);
// Reads an OSC 4 colour, "rgb:R/G/B" with 1 to 4 hex digits a channel (the
// channels may differ in length), into entry; false, entry untouched, for
// any other form.
bool ReadPaletteColour(std::string_view colour, PaletteEntry* entry);

}  // namespace vrex::terminal
