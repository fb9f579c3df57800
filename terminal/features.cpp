// The one place that decides what the program uses of the terminal.

#include "terminal/features.h"

#include <cstdlib>
#include <cstring>

namespace vrex::terminal {

namespace {

// The terminal families that read CSI > q to its end, shown nothing, and
// whose members that answer XTVERSION read DCS strings too; any other type
// (the Linux console, which prints the body of a DCS string, a VT100,
// ANSI, Emacs' eterm, dvtm) is asked nothing. A multiplexer's type is asked
// its name only: GNU screen hands DCS strings to the terminal outside it,
// whose answers would speak for that terminal, not for screen.
struct Family {
  std::string_view name;
  Asking asking;
};
constexpr Family kFamilies[] = {
    {"xterm", Asking::Everything}, {"rxvt", Asking::Everything}, {"st", Asking::Everything},
    {"putty", Asking::Everything}, {"vte", Asking::Everything},  {"gnome", Asking::Everything},
    {"konsole", Asking::Everything}, {"screen", Asking::NameOnly}, {"tmux", Asking::NameOnly},
};

// Terminals known by their XTVERSION name. Many terminals take xterm's TERM
// and lack its newer controls, so REP is sent only to one that named itself
// as implementing it, for the characters it repeats; a name alone shows
// direct colour for terminals that answer neither XTGETTCAP nor the probe.
// Each has been checked with scripts/check_terminals.sh or the end-to-end
// tests.
struct KnownName {
  std::string_view prefix;
  bool directColour;
  RepeatRange repeat;
};
constexpr KnownName kNames[] = {
    {"XTerm(", false, RepeatRange::Any},   // it answers XTGETTCAP and the probe for its colours
    {"tmux ", true, RepeatRange::Ascii},   // 3.3a drops REP after any character but ASCII
    {"Konsole ", true, RepeatRange::None},
};

const KnownName* KnownNameOf(const AnswerFacts& answers) {
  if (!answers.named) return nullptr;
  const std::string_view name = answers.Name();
  for (const KnownName& k : kNames) {
    if (name.starts_with(k.prefix)) return &k;
  }
  return nullptr;
}

bool EnvironmentHasDirectColour() {
  const char* word = std::getenv("COLORTERM");
  return word != nullptr && (std::strcmp(word, "truecolor") == 0 || std::strcmp(word, "24bit") == 0);
}

// The mode the description and the environment declare.
ColourMode DeclaredMode(const TerminalTraits& d, bool colortermDirect) {
  if (d.colours < 8) return ColourMode::Monochrome;
  if (d.directColour || colortermDirect) return ColourMode::Direct;
  if (d.colours >= 256) return ColourMode::Palette256;
  if (d.colours >= 16) return ColourMode::Sixteen;
  return ColourMode::Eight;
}

// TMUX counts only where TERM is tmux's or screen's: a terminal started
// inside a tmux pane (Emacs' term, dvtm, an xterm started from a shell
// there) inherits TMUX but sets a TERM of its own.
bool TmuxByEnvironment(const TerminalEnvironment& env) {
  return env.tmuxSet && (InTermFamily(env.term, "tmux") || InTermFamily(env.term, "screen"));
}

// Whether the terminal is GNU screen's. While the program has mouse
// reporting on, screen holds a lone Esc back until the next key comes and
// sends both together, which reads as Alt with that key: Esc could never
// leave. Without mouse reporting it passes a lone Esc after its own delay.
// screen sets STY for what runs inside it, however deep (tmux inside
// screen passes it on too); over ssh only its TERM is left, and tmux, whose
// default TERM is screen's too, sets TMUX and passes Esc either way.
bool InsideGnuScreen(const TerminalEnvironment& env) {
  return env.gnuScreenSet || (!env.tmuxSet && InTermFamily(env.term, "screen"));
}

Asking ChooseAsking(ColourMode declared, const TerminalEnvironment& env) {
  // An answer must come back where the question went; direct colour needs
  // no answer; a terminal without colours is a VT100 or a console, which
  // may print the questions; GNU screen would pass them to the terminal
  // outside it. tmux is asked its name, which says what it repeats.
  if (!env.sameTerminal) return Asking::None;
  if (declared == ColourMode::Monochrome) return Asking::None;
  if (env.gnuScreenSet) return Asking::None;
  if (TmuxByEnvironment(env)) return Asking::NameOnly;
  if (declared == ColourMode::Direct) return Asking::None;
  for (const Family& f : kFamilies) {
    if (InTermFamily(env.term, f.name)) return f.asking;
  }
  return Asking::None;
}

}  // namespace

bool InTermFamily(std::string_view term, std::string_view family) {
  if (!term.starts_with(family)) return false;
  return term.size() == family.size() || term[family.size()] == '-' || term[family.size()] == '.';
}

TerminalEnvironment ReadEnvironment(bool sameTerminal) {
  TerminalEnvironment env{};
  const char* term = std::getenv("TERM");
  env.term = term != nullptr ? std::string_view(term) : std::string_view{};
  env.colortermDirect = EnvironmentHasDirectColour();
  env.tmuxSet = std::getenv("TMUX") != nullptr;
  env.gnuScreenSet = std::getenv("STY") != nullptr;
  env.sameTerminal = sameTerminal;
  const char* keep = std::getenv(KeepPaletteVariable);
  env.paletteKept = keep != nullptr && *keep != '\0';
  return env;
}

bool NamesTmux(const AnswerFacts& answers) {
  const KnownName* k = KnownNameOf(answers);
  return k != nullptr && k->prefix == "tmux ";
}

Features DecideFeatures(const TerminalTraits& d, const TerminalEnvironment& env, const AnswerFacts& answers) {
  Features f{};
  f.declared = DeclaredMode(d, env.colortermDirect);
  f.asking = ChooseAsking(f.declared, env);
  const KnownName* known = KnownNameOf(answers);
  f.insideTmux = TmuxByEnvironment(env) || NamesTmux(answers);
  f.colourMode = f.declared;
  if (f.declared != ColourMode::Monochrome && f.declared != ColourMode::Direct) {
    if (answers.directColour || (known != nullptr && known->directColour) || f.insideTmux) {
      f.colourMode = ColourMode::Direct;
    } else if (answers.colours256 && f.declared < ColourMode::Palette256) {
      f.colourMode = ColourMode::Palette256;
    }
  }
  // Inside tmux or GNU screen the terminal is asked its name or nothing, so
  // never this: a multiplexer keeps a palette of its own, or none.
  f.palette = f.asking == Asking::Everything && f.colourMode != ColourMode::Direct && !env.paletteKept;
  if (f.palette && answers.vgaPalette) f.colourMode = ColourMode::VgaPalette;
  f.repeat = known != nullptr ? known->repeat : RepeatRange::None;
  f.eraseRuns = d.eraseInPen && MakeCapability(d.ech).view() == "\x1b[%p1%dX";
  f.mouse = MakeCapability(d.kmous).present() && !InsideGnuScreen(env)
                ? (MakeCapability(d.xm).present() ? MouseForm::Description : MouseForm::Normal)
                : MouseForm::None;
  f.altScreen = MakeCapability(d.smcup).present() && MakeCapability(d.rmcup).present();
  f.lastCellScrolls = d.autoMargin && !d.wrapGlitch;
  return f;
}

Features DescriptionFeatures(const TerminalTraits& description) {
  return DecideFeatures(description, TerminalEnvironment{}, AnswerFacts{});
}

bool AskSecondRound(const Features& features, const AnswerFacts& answers) {
  const KnownName* known = KnownNameOf(answers);
  return features.asking == Asking::Everything && answers.named && !answers.directColour &&
         !(known != nullptr && known->directColour);
}

}  // namespace vrex::terminal
