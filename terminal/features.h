// What the program uses of the terminal, decided in one place: the colour
// mode, runs sent as REP or ECH, mouse reporting and its form, which
// questions are asked, the alternate screen and the bottom-right cell. Each
// comes from the terminal's description (terminfo), the environment and the
// terminal's answers; every other file reads the decided set. Pure but for
// ReadEnvironment. docs/terminals.md gives the table.
#pragma once

#include <cstdint>
#include <string_view>

#include "terminal/answers.h"
#include "terminal/look.h"

namespace vrex::terminal {

// What the environment says about the terminal.
struct TerminalEnvironment {
  std::string_view term;  // TERM ("" where unset)
  bool colortermDirect;   // COLORTERM is truecolor or 24bit
  bool tmuxSet;           // TMUX is set
  bool gnuScreenSet;      // STY is set
  bool sameTerminal;      // standard input and output are one terminal: answers come back
  bool paletteKept;       // VREX_SETUP_KEEP_PALETTE is set and not empty: the palette is not touched
};

// The variable that, set and not empty, keeps the program off the
// terminal's palette.
inline constexpr const char* KeepPaletteVariable = "VREX_SETUP_KEEP_PALETTE";

// Reads TERM, COLORTERM, TMUX, STY and KeepPaletteVariable; sameTerminal as the caller knows it
// (the taken terminal: standard input and output are one).
TerminalEnvironment ReadEnvironment(bool sameTerminal);

// Which characters a run may be sent as one glyph and REP for.
enum class RepeatRange : std::uint8_t {
  None,
  Ascii,  // printable ASCII only: tmux 3.3a repeats nothing else
  Any,
};

// How mouse reporting is switched on and off.
enum class MouseForm : std::uint8_t {
  None,        // not at all
  Normal,      // ESC [ ? 1000 h / l
  Description, // the description's XM string (xterm's: the SGR reports as well)
};

// The decided set.
struct Features {
  ColourMode declared;    // what the description and the environment declare
  ColourMode colourMode;  // what is used: the declared mode or the better one the answers show
  Asking asking;          // the questions the terminal is asked
  bool insideTmux;        // tmux is in between: TMUX with a tmux or screen TERM, or tmux's own answer
  RepeatRange repeat;     // REP: only where the terminal named itself as one that implements it
  bool eraseRuns;         // ECH, with erased cells in the pen's background (bce)
  MouseForm mouse;
  bool altScreen;         // smcup: the user's screen comes back at the release
  bool lastCellScrolls;   // writing the bottom-right cell scrolls (am without xenl)
  // The terminal's 16 palette entries may be asked and set to the VGA
  // colours for the session: it is asked everything, the colour mode is
  // not direct, and the user has not said no (paletteKept).
  bool palette;
  friend bool operator==(const Features&, const Features&) = default;
};

// Decides every feature from the description, the environment and the
// answers read so far (empty before any came).
Features DecideFeatures(const TerminalTraits& description, const TerminalEnvironment& env,
                        const AnswerFacts& answers);
// What the description alone decides: no environment, nothing asked.
Features DescriptionFeatures(const TerminalTraits& description);

// Whether the second round of questions is to be asked after the first
// round's answers: for Everything, where a name came and did not already
// show direct colour.
bool AskSecondRound(const Features& features, const AnswerFacts& answers);

// Whether the answers name tmux (XTVERSION).
bool NamesTmux(const AnswerFacts& answers);

// Whether term is the family's name or a variant of it (xterm-256color,
// screen.xterm-256color).
bool InTermFamily(std::string_view term, std::string_view family);

}  // namespace vrex::terminal
