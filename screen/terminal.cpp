// The terminal backend: the device (screen/terminal_tty.h), the key input,
// the presenter and the loop between them, put together behind the screen
// service's Backend. No ncurses here.

#include "screen/terminal.h"

#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "screen/terminal_input.h"
#include "screen/terminal_loop.h"
#include "screen/terminal_present.h"
#include "screen/terminal_tty.h"

namespace vrex::screen {

namespace {

struct Terminal {
  bool installed;
  bool taken;
  bool built;  // look and known keys made, at the first take
  Look look;
  Presenter presenter;
  InputReader input;
  BlinkClock blink;
};
Terminal gTerminal;

long long NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The next present repaints every cell of a terminal of the current size.
void Repaint() {
  int rows = 0;
  int cols = 0;
  TtySize(&rows, &cols);
  InvalidatePresenter(gTerminal.presenter, rows, cols);
}

bool TakeTerminal(ShortString* reason) {
  Terminal& t = gTerminal;
  if (t.taken) return true;
  if (!TakeTty(reason)) return false;
  if (!t.built) {
    BuildLook(Facts().traits, &t.look);
    ResetDecoder(t.input.decoder, Facts().traits.utf8);
    AddTerminfoKeys(t.input.decoder);
    AddCommonSequences(t.input.decoder);
    t.built = true;
  }
  ResetInput(t.input, STDIN_FILENO);
  SetMonochrome(t.look.mode == ColourMode::Monochrome);
  t.taken = true;
  int rows = 0;
  int cols = 0;
  TtySize(&rows, &cols);
  ResetPresenter(t.presenter, STDOUT_FILENO, rows, cols);
  t.presenter.out.abandon = AbandonFlag();
  return true;
}

int ReleaseTerminal() {
  Terminal& t = gTerminal;
  if (!t.taken) return 0;
  t.taken = false;
  // A signal that came after the last key wait still counts.
  const int pending = PendingSignal();
  // Output a terminal may never read is dropped, so that giving it back
  // cannot wait on it.
  if (pending != 0) tcflush(STDOUT_FILENO, TCOFLUSH);
  // ncurses then finds the terminal as it believes it to be.
  PresentRelease(t.presenter, t.look);
  ReleaseTty();
  return pending;
}

// SIGTSTP: the terminal goes back to the shell while the program is
// stopped, and is taken again, every cell repainted, when it continues.
// False when the terminal cannot be taken again.
bool Suspend() {
  const int pending = ReleaseTerminal();  // SIGTSTP has its earlier action again: stop
  raise(SIGTSTP);
  if (!TakeTerminal(nullptr)) return false;
  KeepPendingSignal(pending);
  ClearStopAndContinue();
  return true;
}

bool PresentToTerminal(const Frame& frame, const CursorState& cursor, bool blinkOn, std::string_view smallLine) {
  return PresentFrame(gTerminal.presenter, gTerminal.look, frame.cells, cursor, blinkOn, smallLine);
}

WaitResult WaitOnTerminal(long long deadlineMs, InputEvent* event) {
  for (;;) {
    if (const int sig = PendingSignal(); sig != 0) return {Wakeup::Signal, sig};
    if (TakeStop()) {
      if (!Suspend()) return {Wakeup::Gone, 0};
      return {Wakeup::Repaint, 0};
    }
    if (TakeContinue()) {
      // After a stop the program did not see coming (SIGSTOP): the shell
      // may have put back its own tty modes and written over the screen.
      ResumeTty();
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
    }
  }
}

constexpr LoopDevice kDevice{PresentToTerminal, WaitOnTerminal, NowMs};

int ReadTerminalInput(const Frame& frame, const CursorState& cursor, InputEvent* event) {
  if (!gTerminal.taken) return SIGHUP;
  return RunTerminalLoop(gTerminal.blink, kDevice, frame, cursor, Prompt(), event);
}

// Writes text and a line end to fd, whole.
void WriteLine(int fd, std::string_view line) {
  WriteAll(fd, line.data(), line.size(), nullptr);
  WriteAll(fd, "\n", 1, nullptr);
}

// Shows the frame, then waits milliseconds for a signal only: keys stay
// in the terminal's queue.
int PauseTerminal(const Frame& frame, const CursorState& cursor, int milliseconds) {
  if (!gTerminal.taken) return SIGHUP;
  return RunTerminalPause(kDevice, frame, cursor, Prompt(), milliseconds);
}

void WriteTerminalOut(std::string_view line) { WriteLine(STDOUT_FILENO, line); }
void WriteTerminalErr(std::string_view line) { WriteLine(STDERR_FILENO, line); }

// Gives the terminal back when the program ends without releasing it.
void ReleaseAtExit() {
  if (!gTerminal.taken) return;
  ReleaseScreen();
}

}  // namespace

void UseTerminal() {
  if (!gTerminal.installed) {
    std::atexit(ReleaseAtExit);
    gTerminal.installed = true;
  }
  SetBackend(Backend{TakeTerminal, ReleaseTerminal, ReadTerminalInput, PauseTerminal, WriteTerminalOut,
                     WriteTerminalErr});
}

}  // namespace vrex::screen
