// The help window: what the keys and the mouse do where F1 or ? was pressed, the
// element in hand by its menu path and its colour, and what leaving does.
#pragma once

#include <cstdint>

#include "menu/menu.h"
#include "screen/text_screen.h"

namespace vrex::setup {

// Where help was asked for: the keys differ between the two.
enum class HelpPlace { Menu, Picker };

// Shows the help for place over the screen, naming the menu entry of key
// (colour its colour, for a leaf), and waits for any key or mouse press,
// which does nothing else; the screen, the window, the attribute and the
// cursor are then as they were. False, nothing drawn, when there is no
// memory for the window.
bool ShowHelp(HelpPlace place, std::int32_t key, screen::TextAttribute colour);

// The menu's help hook: help on the menu for the highlighted entry's key,
// with its colour from the colour table.
void MenuHelp(int number, menu::MenuTree* tree, std::uint16_t key);

}  // namespace vrex::setup
