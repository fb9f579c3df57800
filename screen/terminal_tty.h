// The terminal device through ncursesw: taking it for full-screen use and
// giving it back, its modes, the signals and the string that gives it back
// from a fatal signal, and what its description says. The only file that
// includes ncurses; this header does not.
#pragma once

#include <csignal>

#include "screen/key_decoder.h"
#include "screen/terminal_look.h"
#include "screen/text_screen.h"

namespace vrex::screen {

// What the terminal declares, read when it is first taken.
struct TtyFacts {
  TerminalTraits traits;
  bool hasAltScreen;  // smcup: the user's screen comes back at the release
};

// Takes the terminal: raw modes, keypad mode, the signals caught, the
// screen cleared (the alternate one where there is one), mouse reporting on
// where the terminal has it. False, with a reason and nothing left changed,
// when it cannot.
bool TakeTty(ShortString* reason);
// Gives the terminal back as it was found: modes, signals, mouse, screen.
// The caller has left the pen plain and the cursor at the top left first.
void ReleaseTty();
// Puts the program's tty modes and keypad mode back after a stop the
// program did not see coming (SIGSTOP, then SIGCONT).
void ResumeTty();
// What the terminal declares (valid once it has been taken).
const TtyFacts& Facts();
// Fills look for the terminal TERM and COLORTERM describe, as the program
// would build it on taking the terminal at fd (-1: none), without taking
// it: for output that shows PC colours the way a session does (a list, a
// rendered picture). False, look untouched, when terminfo has no such TERM.
bool DescribeTerminal(int fd, Look* look);
// Adds the terminal description's key strings to the decoder's known table.
void AddTerminfoKeys(KeyDecoder& d);
// The terminal's size now.
void TtySize(int* rows, int* cols);
// The terminal string with its parameters filled in (tiparm); empty for none.
Capability ExpandTerminalString(const char* text, int p1, int p2);

// The signals, as the handlers left them.
// The descriptor that has a byte whenever a signal came.
int WakeDescriptor();
// The terminating signal that came (SIGINT, SIGTERM, SIGHUP, SIGQUIT), or 0.
int PendingSignal();
// Non-zero once a terminating signal came: a write that would wait gives up.
const volatile sig_atomic_t* AbandonFlag();
// Whether SIGWINCH, SIGTSTP or SIGCONT came since the last call; each call
// takes its own notice.
bool TakeResize();
bool TakeStop();
bool TakeContinue();
// Forgets a stop and a continue that came with a suspension.
void ClearStopAndContinue();
// Sets the terminating signal unless one is already there.
void KeepPendingSignal(int sig);

}  // namespace vrex::screen
