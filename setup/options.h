// The command line: options that show, share and script a colour setup
// without the interactive program, read from a constant table that also
// gives the usage.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "setup/colour_block.h"
#include "setup/exit_codes.h"
#include "setup/render.h"

namespace vrex::setup {

// What a command line asks for: the interactive program when no option is given.
enum class Action { Interactive, Help, Version, List, Export, Import, Render, Check, Themes };

struct Options {
  Action action = Action::Interactive;
  RenderFormat format = RenderFormat::Svg;
  char* program = nullptr;            // args[0]
  const char* themeFile = nullptr;    // --import's FILE or shipped theme's NAME
  std::span<char* const> sets;        // the --set values, in the order given
  std::span<char* const> targets;     // the arguments that are no option, in order
};

// Reads the arguments (args[0] the program) once, through the option table:
// an argument that begins with "--" is an option, "--" ends them, every
// other argument is a target. --help and --version win wherever they stand,
// unless one is given a value. A value is given once, but --set's, which
// may be repeated. The targets and the --set values are moved to the front
// of args (the targets first), which options' spans then show. True with
// *options; false after a one-line message on standard error (the exit
// code is then ExitUsage).
bool ReadOptions(std::span<char*> args, Options* options);
// The command line LoadColorBlock takes for the target at index, made in
// room: the program and that target, or the program alone for the default
// target where there is none.
std::span<char* const> TargetArgs(const Options& options, std::size_t index, std::array<char*, 2>& room);
// Opens the target at index as LoadColorBlock does, with its messages as the
// options' (on standard error); false when it cannot.
bool OpenTarget(const Options& options, std::size_t index, TargetAccess access);
// Does what options ask for, other than the interactive program; gives the
// exit code.
int RunAction(const Options& options);

}  // namespace vrex::setup
