// The terminal backend: the device (terminal/tty.h), the key input,
// the presenter and the loop between them, put together behind the screen
// service's Backend. No ncurses here.

#include "terminal/terminal.h"

#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "screen/clock.h"
#include "terminal/answers.h"
#include "terminal/features.h"
#include "terminal/input.h"
#include "terminal/loop.h"
#include "terminal/palette.h"
#include "terminal/present.h"
#include "terminal/tty.h"

namespace vrex::terminal {

namespace {

// What the terminal part keeps for the session; the signal handlers' few
// words stay apart, in tty.cpp.
struct Terminal {
  bool installed;
  bool taken;
  Tty tty;
  bool built;  // look and known keys made, at the first take
  TerminalEnvironment env;
  Features features;    // decided from the description, the environment and the answers so far
  // The round of questions sent last: 0 none, 1 or 2 (terminal/answers.h),
  // 3 the palette's questions, 4 the palette set to the VGA colours and
  // asked again.
  int round;
  AnswerFacts answers;  // read while input.answers points here: a round is out, its last answer not yet read
  // The VGA colours are set in the terminal's palette (round 4 is out, or
  // its answers showed them): restore puts the user's back at every
  // release, and each take sets them again.
  bool paletteSet;
  PaletteBytes restore;  // built from the palette's first answers
  Look look;
  Presenter presenter;
  InputReader input;
  BlinkClock blink;
};
Terminal gTerminal;

constexpr auto NowMs = screen::MonotonicMs;

// How long the release waits for answers still on their way, in ms: a
// terminal answers within a few ms, and an answer read by the shell would
// show as typed text there.
constexpr long long kLastAnswerMs = 100;

// How long after a round of questions an answer may come split over reads,
// in ms: a terminal answers within a few ms, over a slow link in a few
// hundred. Until then a string left open may be an answer's beginning;
// after it, one ends with the Esc delay, so that a terminal that answers
// nothing cannot leave keys swallowed. Whole answers are read however late.
constexpr long long kAnswerWaitMs = 1000;

// The features and the look from what the terminal declares; the
// answers come later.
void ChooseLook(Terminal& t) {
  t.env = ReadEnvironment(true);  // the terminal is refused where they differ
  t.answers = AnswerFacts{};
  t.features = DecideFeatures(t.tty.facts.traits, t.env, t.answers);
  BuildLook(t.tty.facts.traits, t.features, &t.look);
}

// What a fatal signal writes: the give-back for the look and the
// terminal's size as they are now.
void ArmTerminalGiveBack(const Terminal& t) {
  GiveBack giveBack;
  BuildGiveBack(t.look, t.presenter.rows, &giveBack);
  ArmGiveBack(giveBack.view());
}

// The next present repaints every cell of a terminal of the current size,
// whose last row the give-back now clears.
void Repaint() {
  int rows = 0;
  int cols = 0;
  TtySize(gTerminal.tty, &rows, &cols);
  InvalidatePresenter(gTerminal.presenter, rows, cols);
  ArmTerminalGiveBack(gTerminal);
}

bool TakeTerminal(screen::ShortString* reason) {
  Terminal& t = gTerminal;
  if (t.taken) return true;
  if (!TakeTty(t.tty, reason)) return false;
  if (!t.built) {
    ChooseLook(t);
    ResetDecoder(t.input.decoder, t.tty.facts.traits.utf8);
    AddTerminfoKeys(t.input.decoder);
    AddCommonSequences(t.input.decoder);
    // Only at the first take: keys read before a stop (Ctrl+Z) are still
    // the program's when it takes the terminal back.
    ResetInput(t.input, STDIN_FILENO);
    t.built = true;
  }
  screen::SetMonochrome(t.look.mode == ColourMode::Monochrome);
  t.taken = true;
  int rows = 0;
  int cols = 0;
  TtySize(t.tty, &rows, &cols);
  ResetPresenter(t.presenter, STDOUT_FILENO, rows, cols);
  t.presenter.out.abandon = AbandonFlag();
  PresentTake(t.presenter, t.look);
  ArmTerminalGiveBack(t);
  if (t.paletteSet) {
    // Back from a stop: the VGA colours again.
    PaletteBytes set;
    BuildVgaPaletteSet(&set);
    Append(t.presenter.out, set.view());
    ArmPaletteRestore(t.restore.view());
  }
  // The first round of questions, once and without waiting: it goes out in
  // the first frame's write, ahead of the frame, which is drawn at once in
  // the mode declared; the answers come in with the keys.
  if (t.round == 0 && t.features.asking != Asking::None) {
    Append(t.presenter.out, FirstQuestions(t.features.asking));
    t.round = 1;
    t.input.answers = &t.answers;
    t.input.answersDueUntilMs = NowMs() + kAnswerWaitMs;
  }
  return true;
}

// Reads the answers still on their way (keys typed meanwhile are dropped
// with them), for at most kLastAnswerMs.
void AwaitLastAnswer(Terminal& t) {
  const long long until = NowMs() + kLastAnswerMs;
  screen::InputEvent ignored;
  while (t.input.answers != nullptr) {
    const InputWait w = WaitForInput(t.input, -1, until, NowMs, &ignored);
    if (w == InputWait::Answered || w == InputWait::Timeout || w == InputWait::Gone) break;
  }
  // No further round: the asking ends here.
  t.input.answers = nullptr;
}

// Once the last answer is in: the features decided again and the look
// built from them; every cell is repainted where the colour mode is a
// better one. True when it is.
bool UpgradeLook(Terminal& t) {
  const Features now = DecideFeatures(t.tty.facts.traits, t.env, t.answers);
  if (now == t.features) return false;
  const bool better = now.colourMode > t.features.colourMode;
  t.features = now;
  BuildLook(t.tty.facts.traits, t.features, &t.look);
  ArmTerminalGiveBack(t);
  t.presenter.penKey = kNoPen;  // the pen strings are new
  if (!better) return false;
  Repaint();
  return true;
}

// Sends the next round of questions (or settings and questions) at once.
void AskRound(Terminal& t, int round, std::string_view bytes) {
  WriteAll(STDOUT_FILENO, bytes.data(), bytes.size(), AbandonFlag());
  t.round = round;
  t.input.answersDueUntilMs = NowMs() + kAnswerWaitMs;
}

// Puts the user's palette back now and for good.
void PutPaletteBack(Terminal& t) {
  WriteAll(STDOUT_FILENO, t.restore.bytes, t.restore.length, AbandonFlag());
  t.paletteSet = false;
  ArmPaletteRestore({});
}

// A round of questions answered: the next round asked where it may still
// show more, else the asking ends and the look follows the answers. After
// the first two, where the colour mode is not direct, the palette is asked
// for; where all 16 entries answered, they are set to the VGA colours and
// asked again, and the look draws with them only where the terminal then
// answers the VGA colours (Konsole and PuTTY answer but ignore the set).
// True when every cell is to be repainted.
bool RoundAnswered(Terminal& t) {
  if (t.round == 1 && AskSecondRound(t.features, t.answers)) {
    AskRound(t, 2, SecondQuestions());
    t.presenter.penKey = kNoPen;  // the probe ends with a pen reset
    return false;
  }
  if (t.round == 3 && t.features.palette && t.answers.palette.Complete()) {
    // The way back is ready before the set goes out, for a signal too.
    BuildPaletteRestore(t.answers.palette, &t.restore);
    t.paletteSet = true;
    ArmPaletteRestore(t.restore.view());
    t.answers.palette = PaletteAnswers{};
    PaletteBytes set;
    BuildVgaPaletteSet(&set);
    WriteAll(STDOUT_FILENO, set.bytes, set.length, AbandonFlag());
    AskRound(t, 4, PaletteQuestions());
    return false;
  }
  if (t.round == 4) {
    t.answers.vgaPalette = PaletteIsVga(t.answers.palette);
    // Not taken, or not all of it: whatever it took goes back.
    if (!t.answers.vgaPalette && t.paletteSet) PutPaletteBack(t);
  }
  // The look follows what the answers show so far, the palette's round
  // still to come or not (a terminal may answer it late, or never).
  const bool repaint = UpgradeLook(t);
  if (t.round < 3 && t.features.palette) {
    t.answers.palette = PaletteAnswers{};
    AskRound(t, 3, PaletteQuestions());
    return repaint;
  }
  t.input.answers = nullptr;  // answers to nothing asked are dropped
  return repaint;
}

// Gives the terminal back. At the end (not at a stop, which must not drop
// the keys read so far) the answers still on their way are read first.
int GiveTerminalBack(bool stopping) {
  Terminal& t = gTerminal;
  if (!t.taken) return 0;
  t.taken = false;
  // A signal that came after the last key wait still counts.
  const int pending = PendingSignal();
  if (pending == 0 && !stopping) AwaitLastAnswer(t);
  // Output a terminal may never read is dropped, so that giving it back
  // cannot wait on it.
  if (pending != 0) tcflush(STDOUT_FILENO, TCOFLUSH);
  // The user's palette, as it answered, entry by entry; at a stop too (it
  // is set again when the program continues).
  if (t.paletteSet) Append(t.presenter.out, t.restore.view());
  PresentRelease(t.presenter, t.look);
  ReleaseTty(t.tty);
  return pending;
}

int ReleaseTerminal() { return GiveTerminalBack(false); }

// SIGTSTP: the terminal goes back to the shell while the program is
// stopped, and is taken again, every cell repainted, when it continues.
// False when the terminal cannot be taken again.
bool Suspend() {
  const int pending = GiveTerminalBack(true);  // SIGTSTP has its earlier action again: stop
  raise(SIGTSTP);
  if (!TakeTerminal(nullptr)) return false;
  KeepPendingSignal(pending);
  ClearStopAndContinue();
  return true;
}

bool PresentToTerminal(const screen::Frame& frame, const screen::CursorState& cursor, bool blinkOn, std::string_view smallLine) {
  return PresentFrame(gTerminal.presenter, gTerminal.look, frame.cells, cursor, blinkOn, smallLine);
}

WaitResult WaitOnTerminal(long long deadlineMs, screen::InputEvent* event) {
  for (;;) {
    if (const int sig = PendingSignal(); sig != 0) return {Wakeup::Signal, sig};
    if (TakeStop()) {
      if (!Suspend()) return {Wakeup::Gone, 0};
      return {Wakeup::Repaint, 0};
    }
    if (TakeContinue()) {
      // After a stop the program did not see coming (SIGSTOP): the shell
      // may have put back its own tty modes and written over the screen.
      ResumeTty(gTerminal.tty);
      Append(gTerminal.presenter.out, gTerminal.look.enacs.view());
      Append(gTerminal.presenter.out, gTerminal.look.smkx.view());
      Append(gTerminal.presenter.out, gTerminal.look.mouseOn.view());
      Repaint();
      return {Wakeup::Repaint, 0};
    }
    if (TakeResize()) {
      Repaint();
      return {Wakeup::Repaint, 0};
    }
    switch (WaitForInput(gTerminal.input, WakeDescriptor(), deadlineMs, NowMs, event)) {
      case InputWait::Event: return {Wakeup::Input, 0};
      case InputWait::Timeout: return {Wakeup::Timeout, 0};
      case InputWait::Gone: return {Wakeup::Gone, 0};
      case InputWait::Woken: continue;
      case InputWait::Answered:
        if (RoundAnswered(gTerminal)) return {Wakeup::Repaint, 0};
        continue;
    }
  }
}

constexpr LoopDevice kDevice{PresentToTerminal, WaitOnTerminal, NowMs};

int ReadTerminalInput(const screen::Frame& frame, const screen::CursorState& cursor,
                      screen::InputEvent* event) {
  if (!gTerminal.taken) return SIGHUP;
  return RunTerminalLoop(gTerminal.blink, kDevice, frame, cursor, screen::Prompt(), event);
}

// Writes text and a line end to fd, whole.
void WriteLine(int fd, std::string_view line) {
  WriteAll(fd, line.data(), line.size(), nullptr);
  WriteAll(fd, "\n", 1, nullptr);
}

// Shows the frame, then waits milliseconds for a signal only: keys stay
// in the terminal's queue.
int PauseTerminal(const screen::Frame& frame, const screen::CursorState& cursor, int milliseconds) {
  if (!gTerminal.taken) return SIGHUP;
  return RunTerminalPause(kDevice, frame, cursor, screen::Prompt(), milliseconds);
}

void SkipTerminalKeysSentWithLast() { SkipKeysSentWithLast(gTerminal.input); }

void WriteTerminalOut(std::string_view line) { WriteLine(STDOUT_FILENO, line); }
void WriteTerminalErr(std::string_view line) { WriteLine(STDERR_FILENO, line); }

// Gives the terminal back when the program ends without releasing it.
void ReleaseAtExit() {
  if (!gTerminal.taken) return;
  screen::ReleaseScreen();
}

}  // namespace

void UseTerminal() {
  if (!gTerminal.installed) {
    std::atexit(ReleaseAtExit);
    gTerminal.installed = true;
  }
  screen::SetBackend(screen::Backend{TakeTerminal, ReleaseTerminal, ReadTerminalInput, PauseTerminal,
                                     WriteTerminalOut, WriteTerminalErr, SkipTerminalKeysSentWithLast});
}

}  // namespace vrex::terminal
