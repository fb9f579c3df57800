// The main loop: the element menu drives the blinking preview, a chosen
// element opens the colour picker on its colour, Esc on the root bar leaves.
#pragma once

#include "menu/menu.h"

namespace vrex::setup {

// The element menu, built once and kept until the program ends.
extern menu::MenuTree* ElementMenu;

// How the main loop ended.
enum class LoopEnd { Leave, OutOfMemory };
// Builds the element menu.
void PrepareMainLoop();
// Walks the menu and the pickers until the user leaves.
LoopEnd RunMainLoop();

}  // namespace vrex::setup
