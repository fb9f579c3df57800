// The menu tree and the calls that build it, the level stack, and the state
// of the menu system as a whole. All memory comes through TryAllocate; a
// shortage sets the sticky MenuError and leaves the tree as it was before the
// call that met it.

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "menu/menu.h"
#include "menu/menu_internal.h"
#include "screen/memory.h"

namespace vrex::menu {

bool MenuError = false;
MenuTree* TreeUnderConstruction = nullptr;
HighlightHookProc HighlightHook = nullptr;
HelpHookProc HelpHook = nullptr;
KeyReaderProc MenuKeyReader = screen::ReadKeyCode;

void ResetMenuSystem() {
  MenuError = false;
  TreeUnderConstruction = nullptr;
  HighlightHook = nullptr;
  HelpHook = nullptr;
  MenuKeyReader = screen::ReadKeyCode;
}

// ---- Strings ----------------------------------------------------------------

namespace {

// Own copy of text, cut at 255 characters.
bool CopyMenuString(std::string_view text, MenuString& copy) {
  std::size_t length = std::min<std::size_t>(text.size(), 255);
  if (!screen::TryAllocate(1 + length, copy)) return false;
  copy[0] = static_cast<std::uint8_t>(length);
  if (length > 0) std::memcpy(copy + 1, text.data(), length);
  return true;
}

void FreeMenuString(MenuString& text) {
  if (text == nullptr) return;
  screen::ReleaseAndClear(text, 1 + std::size_t{text[0]});
}

// A construction call that met a shortage: MenuError, and the blocks it got
// before given back (any of them may be empty).
template <class Block>
void Abandon(Block*& block, std::initializer_list<MenuString*> strings) {
  MenuError = true;
  for (MenuString* s : strings) FreeMenuString(*s);
  screen::ReleaseAndClear(block, sizeof(Block));
}

}  // namespace

std::string_view TextOf(const MenuString text) {
  if (text == nullptr) return {};
  return {reinterpret_cast<const char*>(text + 1), text[0]};
}

// ---- Level stack ------------------------------------------------------------

bool GetStackNode(LevelStackNode*& node) {
  if (screen::TryAllocate(sizeof(LevelStackNode), node)) return true;
  MenuError = true;
  return false;
}

void PushNode(MenuTree* tree, MenuLevel* level, LevelStackNode* node) {
  if (tree->root == nullptr) tree->root = level;
  node->level = level;
  node->next = tree->levelStack;
  tree->levelStack = node;
  tree->currentLevel = level;
}

void PushLevel(MenuTree* tree, MenuLevel* level) {
  LevelStackNode* node = nullptr;
  if (GetStackNode(node)) PushNode(tree, level, node);
}

void PopLevel(MenuTree* tree) {
  if (MenuError || tree->levelStack == nullptr) return;
  LevelStackNode* node = tree->levelStack;
  tree->levelStack = node->next;
  screen::ReleaseAndClear(node, sizeof(LevelStackNode));
  tree->currentLevel = tree->levelStack != nullptr ? tree->levelStack->level : nullptr;
}

// ---- Sizes ------------------------------------------------------------------

namespace {

std::uint8_t Clipped(int value, int limit) {
  return static_cast<std::uint8_t>(std::min(value, limit));
}

// Raises a bound to value when value is larger, then cuts it to the screen.
// The sum is formed in int, so a level never ends up narrower than its texts
// through 8-bit wrap-around.
void Grow(std::uint8_t& bound, int value, int limit) {
  bound = Clipped(std::max(int{bound}, value), limit);
}

}  // namespace

void ClipLevel(MenuLevel& level) {
  level.right = Clipped(level.right, screen::ScreenColumns);
  level.bottom = Clipped(level.bottom, screen::ScreenRows);
}

EntryPlace PlaceEntry(const MenuLevel& level, const MenuEntry& entry) {
  const int f = FrameWidth(level);
  const int nameLength = entry.name != nullptr ? entry.name[0] : 0;
  EntryPlace p{};
  if (level.layout == LayoutHorizontal) {
    p.row = level.top + f;
    p.col = level.left + entry.position - 1 + f;
    p.width = nameLength;
    p.lead = 0;
  } else {
    p.row = level.top + entry.position - 1 + f;
    p.col = level.left + f;
    p.width = level.right - level.left + 1 - 2 * f;
    p.lead = f;
  }
  p.right = p.col + p.lead + nameLength - 1 + 2 * f;
  p.bottom = p.row + f;
  return p;
}

screen::Rect LevelRect(const MenuLevel& level) {
  return screen::Rect{std::max(1, int{level.left}), std::max(1, int{level.top}),
                      std::min(int{level.right}, screen::ScreenColumns),
                      std::min(int{level.bottom}, screen::ScreenRows)};
}

// ---- Construction -------------------------------------------------------------

MenuTree* CreateMenu(const ChoiceKeys& choiceKeys, EntryTextHook textHook) {
  if (MenuError) return nullptr;
  MenuTree* tree = nullptr;
  if (!screen::TryAllocate(sizeof(MenuTree), tree)) {
    MenuError = true;
    return nullptr;
  }
  *tree = MenuTree{};
  tree->choiceKeys = choiceKeys;
  tree->textHook = textHook;
  TreeUnderConstruction = tree;
  return tree;
}

// A level begun where the level around it has no entry yet (or after the
// root was ended) is built all the same but hangs under no entry: it cannot
// be reached from the root. The first level begun on a tree is its root.
void BeginLevel(std::uint8_t left, std::uint8_t top, std::uint8_t helpRow, LevelLayout layout,
                const BoxChars& frame, const MenuPalette& colours, std::string_view header) {
  MenuTree* tree = TreeUnderConstruction;
  if (MenuError || tree == nullptr) return;

  // Every block first, so that a shortage leaves the tree untouched.
  MenuLevel* level = nullptr;
  MenuString headerCopy = nullptr;
  LevelStackNode* node = nullptr;
  if (!screen::TryAllocate(sizeof(MenuLevel), level) ||
      (!header.empty() && !CopyMenuString(header, headerCopy)) || !GetStackNode(node)) {
    Abandon(level, {&headerCopy});
    return;
  }

  *level = MenuLevel{};
  level->header = headerCopy;
  level->layout = layout;
  level->frame = frame;
  level->left = left;
  level->top = top;
  level->helpRow = helpRow;
  level->colours = colours;
  level->unframed = frame == NoFrame;
  int f = FrameWidth(*level);
  level->right = Clipped(std::max(0, left + 4 * f - 1), screen::ScreenColumns);
  int bottom = layout == LayoutHorizontal ? top + 2 * f : top + 2 * f - 1;
  level->bottom = Clipped(std::max(0, bottom), screen::ScreenRows);

  MenuLevel* around = tree->currentLevel;
  if (around != nullptr && around->current != nullptr) around->current->subLevel = level;
  PushNode(tree, level, node);
}

void AddEntry(std::string_view name, std::uint8_t position, std::uint8_t selectPosition,
              ItemKey key, std::string_view help) {
  MenuTree* tree = TreeUnderConstruction;
  if (MenuError || tree == nullptr || tree->currentLevel == nullptr) return;
  MenuLevel& level = *tree->currentLevel;

  MenuString nameCopy = nullptr;
  MenuString helpCopy = nullptr;
  MenuEntry* entry = nullptr;
  if (!CopyMenuString(name, nameCopy) || !CopyMenuString(help, helpCopy) ||
      !screen::TryAllocate(sizeof(MenuEntry), entry)) {
    Abandon(entry, {&nameCopy, &helpCopy});
    return;
  }
  *entry = MenuEntry{};
  entry->position = position;
  entry->selectPosition = selectPosition;
  entry->key = key;
  entry->name = nameCopy;
  entry->help = helpCopy;

  // Right after the current entry; with none, at the end of the list. While
  // a level is built its current entry is the one added last, so entries
  // keep their call order (the element menu never adds any other way); a
  // caller that makes an earlier entry current puts the next one after it.
  MenuEntry* after = level.current != nullptr ? level.current : level.last;
  entry->previous = after;
  entry->next = after != nullptr ? after->next : nullptr;
  if (after != nullptr) {
    after->next = entry;
  } else {
    level.first = entry;
  }
  if (entry->next != nullptr) {
    entry->next->previous = entry;
  } else {
    level.last = entry;
  }
  level.current = entry;

  // A bar is as wide as its last entry needs; a column as long as the new
  // entry needs and as wide as its widest entry.
  if (level.layout == LayoutHorizontal) {
    Grow(level.right, PlaceEntry(level, *level.last).right, screen::ScreenColumns);
  } else {
    const EntryPlace place = PlaceEntry(level, *entry);
    Grow(level.bottom, place.bottom, screen::ScreenRows);
    Grow(level.right, place.right, screen::ScreenColumns);
  }
}

void EndLevel() {
  if (TreeUnderConstruction == nullptr) return;
  PopLevel(TreeUnderConstruction);
}

namespace {

void RewindLevel(MenuLevel* level) {
  if (level == nullptr) return;
  level->current = level->first;
  for (MenuEntry* e = level->first; e != nullptr; e = e->next) RewindLevel(e->subLevel);
}

}  // namespace

void RewindMenu(MenuTree* tree) {
  if (MenuError || tree == nullptr) return;
  RewindLevel(tree->root);
}

// ---- Freeing (tests only) -------------------------------------------------------

void FreeMenuLevel(MenuLevel*& level) {
  if (level == nullptr) return;
  MenuEntry* e = level->first;
  while (e != nullptr) {
    MenuEntry* next = e->next;
    FreeMenuLevel(e->subLevel);
    FreeMenuString(e->name);
    FreeMenuString(e->help);
    screen::ReleaseAndClear(e, sizeof(MenuEntry));
    e = next;
  }
  FreeMenuString(level->header);
  screen::ReleaseAndClear(level->savedArea, screen::RectBytes(LevelRect(*level)));
  screen::ReleaseAndClear(level->savedHelpRow, screen::ScreenColumns * sizeof(screen::Cell));
  screen::ReleaseAndClear(level, sizeof(MenuLevel));
}

void FreeMenuTree(MenuTree*& tree) {
  if (tree == nullptr) return;
  while (tree->levelStack != nullptr) {
    LevelStackNode* node = tree->levelStack;
    tree->levelStack = node->next;
    screen::ReleaseAndClear(node, sizeof(LevelStackNode));
  }
  FreeMenuLevel(tree->root);
  if (TreeUnderConstruction == tree) TreeUnderConstruction = nullptr;
  screen::ReleaseAndClear(tree, sizeof(MenuTree));
}

}  // namespace vrex::menu
