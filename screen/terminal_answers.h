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

// What the answers so far show.
struct AnswerFacts {
  bool directColour;  // XTGETTCAP RGB or Tc, the probe's colour read back, or a name known for it
  bool colours256;    // XTGETTCAP colors at 256 or more
  bool tmux;          // XTVERSION names tmux
  bool named;         // XTVERSION answered
};

// Which questions to ask a terminal of type term that declares mode; the
// environment's TMUX and STY say whether tmux or GNU screen is in between.
Asking ChooseAsking(ColourMode declared, std::string_view term, bool tmuxSet, bool gnuScreenSet);

// Reads one answer (the bytes the key decoder gave, introducer to ST) into
// facts; an answer to nothing asked is left alone. True for DA1's answer,
// which ends a round of questions.
bool ReadAnswer(AnswerFacts& facts, std::string_view answer);

// Whether the second round is to be asked after the first: for Everything,
// where a name came and did not already show direct colour.
bool AskSecondRound(Asking asking, const AnswerFacts& facts);

// The colour mode the answers (and TMUX) show: direct where an answer shows
// it or tmux is in between, else 256 where an answer shows 256, else the
// mode declared. Never less than declared.
ColourMode AnsweredMode(ColourMode declared, const AnswerFacts& facts, bool tmuxSet);

// The traits with mode's colours where the description has fewer: direct
// colour announced, or 256 colours with the ISO 8613-6 strings 38;5 and
// 48;5 (TERM=xterm's setaf cannot name colour 130).
TerminalTraits TraitsForMode(const TerminalTraits& traits, ColourMode mode);

}  // namespace vrex::screen
