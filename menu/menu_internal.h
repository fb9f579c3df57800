// What the menu's own files share beyond the public interface.
#pragma once

#include <cstddef>

#include "menu/menu.h"

namespace vrex::menu {

// The cells a level covers, saves and puts back: its rectangle cut to the screen
// (empty when the level lies wholly off it).
screen::Rect LevelRect(const MenuLevel& level);
// 1 for a framed level, 0 for an unframed one: the frame's width on each side.
inline int FrameWidth(const MenuLevel& level) { return level.unframed ? 0 : 1; }
// Lowers the level's right and bottom to the screen's last column and row.
void ClipLevel(MenuLevel& level);
// Gets a stack node (false and MenuError set when memory is short).
bool GetStackNode(LevelStackNode*& node);
// Puts level with its node on top of the stack; the first level pushed is the root.
void PushNode(MenuTree* tree, MenuLevel* level, LevelStackNode* node);
// Push: a new node for level on top (MenuError and nothing else when memory is short).
void PushLevel(MenuTree* tree, MenuLevel* level);
// Pop: nothing under MenuError or on an empty stack; else frees the top node.
void PopLevel(MenuTree* tree);

}  // namespace vrex::menu
