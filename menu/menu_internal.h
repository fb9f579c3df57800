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
// Whether the level has a help row on the screen (one off it counts as none).
inline bool HasHelpRow(const MenuLevel& level) {
  return level.helpRow >= 1 && level.helpRow <= screen::ScreenRows;
}
// The level's help row, the screen's width.
inline screen::Rect HelpRowRect(const MenuLevel& level) {
  return screen::Rect{1, level.helpRow, screen::ScreenColumns, level.helpRow};
}

// Where an entry stands in its level. On a bar it covers its name; on a
// column, the whole row inside the frame, the name after `lead` blanks (one
// in a framed column). The level must reach `right` and `bottom` to hold it:
// its frame, and in a framed level one blank after the name.
struct EntryPlace {
  int row, col;  // the first cell, unclipped
  int width;     // the cells it covers from col on
  int lead;
  int right, bottom;
};
// The one rule for an entry's cells, used to draw it, to find it under the
// mouse and to size its level.
EntryPlace PlaceEntry(const MenuLevel& level, const MenuEntry& entry);
// Whether the entry's first cell is on the screen: an entry is drawn, and
// found under the mouse, only then.
inline bool StartsOnScreen(const EntryPlace& place) {
  return place.row >= 1 && place.row <= screen::ScreenRows && place.col >= 1 &&
         place.col <= screen::ScreenColumns;
}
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
