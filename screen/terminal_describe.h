// The look of the terminal that TERM names, read from its description
// without taking the terminal: for output that shows PC colours the way the
// interactive program does, but is no session (a list, a rendered picture).
#pragma once

#include "screen/terminal_look.h"

namespace vrex::screen {

// Fills look for the terminal TERM and COLORTERM describe, as the program
// would build it on taking the terminal at fd (-1: none); false, look
// untouched, when TERM names no description that terminfo has.
bool DescribeTerminal(int fd, Look* look);

}  // namespace vrex::screen
