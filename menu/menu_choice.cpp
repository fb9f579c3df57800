// Walking a built menu from the keyboard and the mouse until an entry is
// chosen or Esc is pressed on the root; the open levels stay on the screen
// for the next call.

#include <algorithm>

#include "menu/menu.h"
#include "menu/menu_internal.h"

namespace vrex::menu {

void IncludeChoiceKey(ChoiceKeys& keys, std::uint8_t ch) {
  keys.bits[ch >> 3] = static_cast<std::uint8_t>(keys.bits[ch >> 3] | (1u << (ch & 7)));
}

bool HasChoiceKey(const ChoiceKeys& keys, std::uint8_t ch) {
  return (keys.bits[ch >> 3] >> (ch & 7)) & 1u;
}

namespace {

// What a turn did to the choice: it goes on, or it ended with the highlighted
// entry of the current level.
enum class Turn { Goes, Ends };

ItemKey KeyOf(const MenuEntry* entry) { return entry != nullptr ? entry->key : 0; }

// The ending character of a key: its character, or scan code | 0x80 for an
// extended key.
std::uint8_t EndingOf(KeyCode key) {
  std::uint8_t ch = static_cast<std::uint8_t>(key & 0xFF);
  if (ch != 0) return ch;
  return static_cast<std::uint8_t>((key >> 8) | 0x80);
}

// The level under the current one on the stack, or none at the root.
MenuLevel* ParentLevel(const MenuTree* tree) {
  const LevelStackNode* top = tree->levelStack;
  if (top == nullptr || top->next == nullptr) return nullptr;
  return top->next->level;
}

bool IsVertical(const MenuLevel* level) {
  return level != nullptr && level->layout == LayoutVertical;
}
bool IsHorizontal(const MenuLevel* level) {
  return level != nullptr && level->layout == LayoutHorizontal;
}

// The highlight hook for a level that has just come up; an empty level has
// no entry to tell about.
void TellHighlight(const MenuLevel* level) {
  if (HighlightHook != nullptr && level->current != nullptr) HighlightHook(level->current->key);
}

void OpenSubLevel(MenuTree* tree) {
  MenuLevel* sub = tree->currentLevel->current->subLevel;
  PushLevel(tree, sub);
  if (MenuError) return;
  OpenLevel(tree, sub);
  if (MenuError) return;
  TellHighlight(sub);
}

void StepBack(MenuTree* tree, MenuLevel* level) {
  MenuEntry* from = level->current;
  if (from == nullptr) return;
  MenuEntry* to = from->previous != nullptr ? from->previous : level->last;
  MoveHighlight(tree, level, from, to);
}

void StepOn(MenuTree* tree, MenuLevel* level) {
  MenuEntry* from = level->current;
  if (from == nullptr) return;
  MenuEntry* to = from->next != nullptr ? from->next : level->first;
  MoveHighlight(tree, level, from, to);
}

// Closes the current level and moves to the previous (back) or next entry of
// its parent, opening that entry's sub-level when it has one.
void StepInParent(MenuTree* tree, bool back) {
  CloseLevel(tree->currentLevel);
  PopLevel(tree);
  MenuLevel* parent = tree->currentLevel;
  if (back) {
    StepBack(tree, parent);
  } else {
    StepOn(tree, parent);
  }
  if (parent->current != nullptr && parent->current->subLevel != nullptr) OpenSubLevel(tree);
}

Turn Select(MenuTree* tree) {
  MenuEntry* entry = tree->currentLevel->current;
  if (entry == nullptr) return Turn::Goes;
  if (entry->subLevel == nullptr) return Turn::Ends;
  OpenSubLevel(tree);
  return Turn::Goes;
}

Turn Escape(MenuTree* tree) {
  if (ParentLevel(tree) == nullptr) return Turn::Ends;
  CloseLevel(tree->currentLevel);
  PopLevel(tree);
  MenuLevel* parent = tree->currentLevel;
  DrawEntry(tree, parent, parent->current);
  TellHighlight(parent);
  return Turn::Goes;
}

// Highlights an entry of the current level and chooses it: a leaf ends the
// choice, an entry with a sub-level opens it.
Turn Choose(MenuTree* tree, MenuEntry* entry) {
  MenuLevel* level = tree->currentLevel;
  MoveHighlight(tree, level, level->current, entry);
  return Select(tree);
}

// Only the stored names of the current level are searched; a select position
// past the end of a name never matches.
Turn HotCharacter(MenuTree* tree, std::uint8_t ch) {
  if (ch < 0x20 || ch > 0x7F) return Turn::Goes;
  MenuLevel* level = tree->currentLevel;
  std::uint8_t wanted = screen::UpCaseChar(ch);
  for (MenuEntry* e = level->first; e != nullptr; e = e->next) {
    int at = e->selectPosition;
    if (at == 0 || at > e->name[0]) continue;
    if (screen::UpCaseChar(e->name[at]) != wanted) continue;
    return Choose(tree, e);
  }
  return Turn::Goes;
}

// ---- The mouse ----------------------------------------------------------------

bool Inside(const screen::Rect& r, int col, int row) {
  return col >= r.left && col <= r.right && row >= r.top && row <= r.bottom;
}

// The cells an entry is drawn on, cut at the screen's right edge; empty when
// it starts off the screen, where it is not drawn. A text hook's text is
// taken to stand where the name does.
screen::Rect EntryRect(const MenuLevel& level, const MenuEntry& entry) {
  const EntryPlace p = PlaceEntry(level, entry);
  if (!StartsOnScreen(p)) return {1, 1, 0, 0};
  const int width = std::min(p.width, screen::ScreenColumns + 1 - p.col);
  return screen::Rect{p.col, p.row, p.col + width - 1, p.row};
}

// What a cell of the screen shows of the open levels: the entry drawn there
// and its level, or no entry. Levels higher on the stack lie over lower
// ones; a level covers its rectangle and its help row.
struct Hit {
  MenuLevel* level;
  MenuEntry* entry;
};
Hit HitAt(const MenuTree* tree, int col, int row) {
  for (const LevelStackNode* n = tree->levelStack; n != nullptr; n = n->next) {
    MenuLevel* level = n->level;
    for (MenuEntry* e = level->first; e != nullptr; e = e->next) {
      if (Inside(EntryRect(*level, *e), col, row)) return Hit{level, e};
    }
    const bool onHelpRow = HasHelpRow(*level) && Inside(HelpRowRect(*level), col, row);
    if (onHelpRow || Inside(LevelRect(*level), col, row)) break;
  }
  return Hit{nullptr, nullptr};
}

// A left press on an entry chooses it as the keys would reach it: the levels
// above its own are closed first. A right press is Esc; any other press, or
// one on no entry, does nothing.
Turn Click(MenuTree* tree, const screen::MouseEvent& mouse) {
  if (mouse.button == screen::MouseButton::Right) return Escape(tree);
  if (mouse.button != screen::MouseButton::Left) return Turn::Goes;
  Hit hit = HitAt(tree, mouse.col, mouse.row);
  if (hit.entry == nullptr) return Turn::Goes;
  while (tree->currentLevel != hit.level && ParentLevel(tree) != nullptr) {
    CloseLevel(tree->currentLevel);
    PopLevel(tree);
  }
  return Choose(tree, hit.entry);
}

// ---- Keys -----------------------------------------------------------------------

// One command on the current level, by the level's layout and its parent's.
Turn Carry(MenuTree* tree, MenuCommand command) {
  MenuLevel* level = tree->currentLevel;
  MenuLevel* parent = ParentLevel(tree);
  MenuEntry* current = level->current;
  bool hasEntry = current != nullptr;
  bool opens = hasEntry && current->subLevel != nullptr;
  bool vertical = IsVertical(level);

  switch (command) {
    case CmdNone:
      return Turn::Goes;
    case CmdUp:
    case CmdDown: {
      bool back = command == CmdUp;
      if (!hasEntry) return Turn::Goes;
      if (vertical) {
        if (back) {
          StepBack(tree, level);
        } else {
          StepOn(tree, level);
        }
      } else if (opens) {
        OpenSubLevel(tree);
      } else if (IsVertical(parent)) {
        StepInParent(tree, back);
      }
      return Turn::Goes;
    }
    case CmdLeft:
    case CmdRight: {
      bool back = command == CmdLeft;
      if (!hasEntry) return Turn::Goes;
      if (!vertical) {
        if (back) {
          StepBack(tree, level);
        } else {
          StepOn(tree, level);
        }
      } else if (IsHorizontal(parent)) {
        StepInParent(tree, back);
      } else if (opens) {
        OpenSubLevel(tree);
      }
      return Turn::Goes;
    }
    case CmdHome:
      if (hasEntry) MoveHighlight(tree, level, current, level->first);
      return Turn::Goes;
    case CmdEnd:
      if (hasEntry) MoveHighlight(tree, level, current, level->last);
      return Turn::Goes;
    case CmdSelect:
      return Select(tree);
    case CmdEscape:
      return Escape(tree);
    case CmdHelp:
      if (HelpHook != nullptr) HelpHook(3, tree, static_cast<std::uint16_t>(KeyOf(current)));
      return Turn::Goes;
    default:  // a command the menu has no meaning for ends the choice
      return Turn::Ends;
  }
}

}  // namespace

ItemKey RunMenu(MenuTree* tree, std::uint8_t& endingCharacter) {
  return RunMenuWith(tree, CommandKeyTable.area, endingCharacter);
}

// Each turn reads one key sequence or one mouse event. With the screen's own
// key reader the turn's first read is an input event, so mouse events reach
// the menu; they never go through the key lookup. The further keys of a
// sequence are read as keys: a press while a sequence is half typed is
// passed over. A plugged-in key reader gives keys only.
//
// After a signal the choice ends at once as Esc on the root would end it,
// whatever the table binds (after a signal every read is Esc, which a table
// may bind to nothing).
ItemKey RunMenuWith(MenuTree* tree, const std::uint8_t* keyTable, std::uint8_t& endingCharacter) {
  endingCharacter = 0;
  if (MenuError || tree == nullptr || tree->root == nullptr) return 0;

  screen::CursorState cursor = screen::GetCursorState();
  screen::HideCursor();

  if (tree->shown) {
    MenuLevel* level = tree->currentLevel;
    if (level != nullptr) DrawEntry(tree, level, level->current);
  } else {
    while (tree->levelStack != nullptr && !MenuError) PopLevel(tree);
    PushLevel(tree, tree->root);
    if (!MenuError) OpenLevel(tree, tree->root);
    if (!MenuError) {
      TellHighlight(tree->root);
      tree->shown = true;
    }
  }

  KeyReaderProc reader = MenuKeyReader != nullptr ? MenuKeyReader : screen::ReadKeyCode;
  const bool takesMouse = reader == screen::ReadKeyCode;
  ItemKey result = 0;
  for (;;) {
    if (MenuError || tree->currentLevel == nullptr) {
      result = 0;
      endingCharacter = 0;
      break;
    }
    if (screen::EndsAtOnce()) {
      result = KeyOf(tree->root->current);
      endingCharacter = EndingEsc;
      break;
    }

    KeySource keys = ReaderSource(reader);
    if (takesMouse) {
      screen::InputEvent event = screen::ReadInput();
      if (screen::EndsAtOnce()) continue;
      if (event.isMouse) {
        Turn turn = Click(tree, event.mouse);
        if (turn == Turn::Ends && !MenuError) {
          endingCharacter = event.mouse.button == screen::MouseButton::Right ? EndingEsc : EndingEnter;
          result = KeyOf(tree->currentLevel->current);
          break;
        }
        continue;
      }
      keys.hasPending = true;
      keys.pending = event.key;
    }
    KeyCode last = 0;
    MenuCommand command = LookupCommand(keyTable, keys, last);
    if (screen::EndsAtOnce()) continue;
    endingCharacter = EndingOf(last);

    Turn turn = Turn::Goes;
    if (HasChoiceKey(tree->choiceKeys, endingCharacter)) {
      turn = Turn::Ends;
    } else if (command == CmdChar) {
      turn = HotCharacter(tree, endingCharacter);
      endingCharacter = EndingEnter;
    } else {
      turn = Carry(tree, command);
    }
    if (turn == Turn::Ends && !MenuError) {
      result = KeyOf(tree->currentLevel->current);
      break;
    }
  }

  screen::SetCursorState(cursor);
  return result;
}

}  // namespace vrex::menu
