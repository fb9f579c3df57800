// The program driver: start-up in a fixed order, the main loop, the closing
// question and the way out.
#pragma once

#include <span>

#include "screen/popup_windows.h"

namespace vrex::setup {

// The full-screen window that keeps the user's screen while the program runs.
extern screen::PopupWindow* MainWindow;

// Makes the process safe to run in before anything else is opened: a closed
// standard input, output or error gets /dev/null (so that no file the program
// opens later takes its number), and SIGXFSZ is ignored (so that a write past
// the file size limit fails with EFBIG and is reported). False when /dev/null
// cannot be opened.
bool PrepareProcess();

// The whole program on the screen service as it stands (the caller installs
// the backend); gives the exit code. The arguments are put in another order
// as they are read (the targets first), as GNU getopt does.
int RunProgram(std::span<char*> args);

}  // namespace vrex::setup
