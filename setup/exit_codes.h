// The program's exit codes besides 0, which ends a run that did its work
// (saved or not, as the user chose), and 128 + signal, for a run a signal
// ended.
#pragma once

namespace vrex::setup {

// The work asked for was not done: a stop (the target cannot be opened or
// holds no colour block, or memory ran out), a save refused or failed, or an
// option that could not do its work (a bad theme, output that could not be
// written, or --check found text that cannot be read). Scripts must see it.
inline constexpr int ExitNotDone = 1;
// The program could not start as asked: a command line it does not
// understand, or no terminal to run on.
inline constexpr int ExitUsage = 2;

}  // namespace vrex::setup
