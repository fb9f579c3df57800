// The element menu: a root bar of element groups along the bottom of the
// screen and a bar per group, every entry keyed by its element key; and the
// menu paths it gives the elements.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "menu/menu.h"
#include "screen/text_screen.h"

namespace vrex::setup {

// One element of the menu: its leaf key and the labels that lead to it
// (PICK, COMMON, SELECT), depth of them.
struct MenuElement {
  std::int32_t leafKey;
  int depth;
  std::array<std::string_view, 3> path;
};
// The 21 elements in the order the menu shows them: the root bar left to
// right, each group's bar where the group stands.
std::span<const MenuElement> ElementsInMenuOrder();
// The labels that lead to the menu entry of key, a group's or a leaf's, with
// leafKey the key for a leaf and 0 for a group; depth 0 for a key no entry
// has (only the key's low 16 bits count).
MenuElement MenuPathOf(std::int32_t key);
// The element's menu path as the screen shows it, in code page 437: its
// labels with " \xAF " (») between them.
screen::ShortString MenuPathText(const MenuElement& element);

// Builds the element menu into tree through the construction calls.
void BuildElementMenu(menu::MenuTree*& tree);

}  // namespace vrex::setup
