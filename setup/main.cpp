// vrex-setup: sets the screen colours of the disassembler vrex.exe.

#include <span>

#include "terminal/terminal.h"
#include "setup/driver.h"
#include "setup/exit_codes.h"

using namespace vrex;

int main(int argc, char** argv) {
  // Nothing to report on, nor any safe place to open the target in.
  if (!setup::PrepareProcess()) return setup::ExitUsage;
  terminal::UseTerminal();
  return setup::RunProgram(std::span<char*>(argv, static_cast<std::size_t>(argc)));
}
