// The program's exit codes besides 0, which ends a normal run and the
// interactive program's stops alike, and 128 + signal, for a run a signal
// ended.
#pragma once

namespace vrex::setup {

// The work asked for was not done: a save refused or failed, or an option
// that could not do its work (the target cannot be opened or holds no colour
// block, a bad theme, output that could not be written, or --check found
// text that cannot be read). Scripts must see it: not 0, as the interactive
// program's stops are.
inline constexpr int ExitNotDone = 1;
// The program could not start as asked: a command line it does not
// understand, or no terminal to run on.
inline constexpr int ExitUsage = 2;

}  // namespace vrex::setup
