// The real terminal behind the text screen. UseTerminal() plugs it in as
// the screen service's backend. This header itself does not include ncurses.
#pragma once

namespace vrex::terminal {

// Installs the terminal backend (and an exit hook that gives the terminal back).
void UseTerminal();

}  // namespace vrex::terminal
