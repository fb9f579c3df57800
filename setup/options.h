// The command line: options that show, share and script a colour setup
// without the interactive program, read from a constant table that also
// gives the usage.
#pragma once

#include <array>
#include <span>

#include "setup/exit_codes.h"
#include "setup/render.h"

namespace vrex::setup {

// What a command line asks for: the interactive program when no option is given.
enum class Action { Interactive, Help, Version, List, Export, Import, Render };

struct Options {
  Action action = Action::Interactive;
  RenderFormat format = RenderFormat::Svg;
  char* target = nullptr;           // the first argument that is no option; nullptr: none
  const char* themeFile = nullptr;  // --import's FILE
  std::span<char* const> args;      // the whole command line, for the --set values
};

// Reads the arguments (args[0] the program): an argument that begins with
// "--" is an option, "--" ends them, the first other argument is the target.
// True with *options; false after a one-line message on standard error (the
// exit code is then ExitUsage).
bool ReadOptions(std::span<char* const> args, Options* options);
// The command line LoadColorBlock takes for options' target, made in room:
// the program and the target, or the program alone for the default target.
std::span<char* const> TargetArgs(const Options& options, std::array<char*, 2>& room);
// Does what options ask for, other than the interactive program; gives the
// exit code.
int RunAction(const Options& options);

}  // namespace vrex::setup
