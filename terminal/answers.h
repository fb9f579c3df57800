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

// What the answers so far show; terminal/features.h decides from it.
struct AnswerFacts {
  bool directColour;  // XTGETTCAP RGB or Tc, or the probe's colour read back
  bool colours256;    // XTGETTCAP colors at 256 or more
  bool named;         // XTVERSION answered
  std::uint8_t nameLength;
  char name[40];      // its text, cut to this length
  std::string_view Name() const { return {name, nameLength}; }
};

// Reads one answer (the bytes the key decoder gave, introducer to ST) into
// facts; an answer to nothing asked is left alone. True for DA1's answer,
// which ends a round of questions.
bool ReadAnswer(AnswerFacts& facts, std::string_view answer);

}  // namespace vrex::terminal
