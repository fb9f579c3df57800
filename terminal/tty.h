// The terminal device: its description read through terminfo (setupterm;
// no curses screen), its modes set through termios, the signals, and the
// bytes that give it back from a fatal signal. The only file that includes
// ncurses' headers; this header does not.
#pragma once

#include <termios.h>

#include <csignal>

#include "terminal/key_decoder.h"
#include "terminal/look.h"
#include "screen/text_screen.h"

namespace vrex::terminal {

// What the terminal declares, read when it is first taken.
struct TtyFacts {
  TerminalTraits traits;
};

// What the device keeps for the session, a part of the terminal's state.
struct Tty {
  bool localeSet;
  bool utf8;       // the locale's character set is UTF-8
  bool described;  // setupterm has read the description: cur_term is the terminal's
  bool haveModes;
  termios modes;   // the tty modes found at take, given back at release
  termios raw;     // the program's modes while taken
  TtyFacts facts;
};

// Takes the terminal device: its description read (the first time), the
// signals caught, raw modes (keys as bytes, no echo, no signals from ^C ^Z
// ^\, no flow control, Enter as ^M). Nothing is written to it. False, with
// a reason and nothing left changed, when it cannot.
bool TakeTty(Tty& t, screen::ShortString* reason);
// What a fatal signal writes before the modes go back: the give-back bytes
// (at most a GiveBack's), armed until the release.
void ArmGiveBack(std::string_view bytes);
// What a fatal signal writes after the give-back bytes: the user's palette
// set back (at most a PaletteBytes'), armed while the program's is set;
// empty bytes disarm it.
void ArmPaletteRestore(std::string_view bytes);
// Gives the device back as it was found: modes and signals. The caller
// has written the give-back first.
void ReleaseTty(const Tty& t);
// Puts the program's tty modes back after a stop the program did not see
// coming (SIGSTOP, then SIGCONT).
void ResumeTty(const Tty& t);
// Fills look for the terminal TERM and COLORTERM describe, as the program
// would build it on taking the terminal at fd (-1: none), without taking
// it: for output that shows PC colours the way a session does (a list, a
// rendered picture). False, look untouched, when terminfo has no such TERM.
bool DescribeTerminal(int fd, Look* look);
// Adds the terminal description's key strings to the decoder's known table.
void AddTerminfoKeys(KeyDecoder& d);
// The terminal's size now: the kernel's, else the description's, else 24 x 80.
void TtySize(const Tty& t, int* rows, int* cols);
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

}  // namespace vrex::terminal
