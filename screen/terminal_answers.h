// Asking the terminal what it can show when its description declares less
// than direct colour: the questions, sent once without waiting, and what
// their answers show. TERM=xterm (what xterm as Debian starts it and PuTTY
// send), tmux's and GNU screen's "screen" and an xterm-256color without
// COLORTERM (over ssh) all declare less than the terminal shows. Pure: the
// caller sends the questions and hands in each answer the key decoder finds.
#pragma once

#include <cstdint>
#include <string_view>

#include "screen/terminal_look.h"

namespace vrex::screen {

// Which questions a terminal is asked.
enum class Asking : std::uint8_t {
  None,       // nothing: the terminal may print what it does not know
  Version,    // the terminal's name and DA1 only (a multiplexer's TERM)
  Everything  // XTGETTCAP, the direct-colour probe, the name and DA1
};

// The questions, in the order sent; DA1, which every VT100-like terminal
// answers, comes last, so that its answer ends the asking.
std::string_view QuestionsFor(Asking asking);

// What the answers so far show.
struct AnswerFacts {
  bool directColour;  // XTGETTCAP RGB or Tc, the probe's colour read back, or a name known for it
  bool colours256;    // XTGETTCAP colors at 256 or more
  bool tmux;          // XTVERSION names tmux
  bool ended;         // DA1 answered: nothing more comes
};

// Which questions to ask a terminal of type term that declares mode; the
// environment's TMUX and STY say whether tmux or GNU screen is in between.
Asking ChooseAsking(ColourMode declared, std::string_view term, bool tmuxSet, bool gnuScreenSet);

// Reads one answer (the bytes the key decoder gave, introducer to ST) into
// facts; an answer to nothing asked is left alone.
void ReadAnswer(AnswerFacts& facts, std::string_view answer);

// The colour mode the answers (and TMUX) show: direct where an answer shows
// it or tmux is in between, else 256 where an answer shows 256, else the
// mode declared. Never less than declared.
ColourMode AnsweredMode(ColourMode declared, const AnswerFacts& facts, bool tmuxSet);

// The traits with mode's colours where the description has fewer: direct
// colour announced, or 256 colours with the ISO 8613-6 strings 38;5 and
// 48;5 (TERM=xterm's setaf cannot name colour 130).
TerminalTraits TraitsForMode(const TerminalTraits& traits, ColourMode mode);

}  // namespace vrex::screen
