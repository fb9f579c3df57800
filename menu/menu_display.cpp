// Menu levels on the screen: opening saves the cells under a level and draws
// it, closing puts the cells back, and single entries are drawn plain, with
// their hot character, or highlighted with their help text.

#include <algorithm>

#include "menu/menu.h"
#include "menu/menu_internal.h"

namespace vrex::menu {

namespace {

using screen::ScreenColumns;
using screen::ScreenRows;
using screen::ShortString;

constexpr int SlotFrame = 0;
constexpr int SlotHeader = 1;
constexpr int SlotPlain = 2;
constexpr int SlotHighlight = 3;
constexpr int SlotHot = 4;
constexpr int SlotHelp = 5;

TextAttribute Slot(const MenuLevel& level, int slot) {
  return screen::MapAttribute(level.colours[slot]);
}

// A help row off the screen counts as none.
bool HasHelpRow(const MenuLevel& level) {
  return level.helpRow >= 1 && level.helpRow <= ScreenRows;
}

screen::Rect HelpRowRect(const MenuLevel& level) {
  return screen::Rect{1, level.helpRow, ScreenColumns, level.helpRow};
}

// The first n characters of s (all of them when n is larger).
std::string_view Head(std::string_view s, int n) {
  return std::string_view(s.data(), std::min(s.size(), static_cast<std::size_t>(std::max(0, n))));
}

struct Placement {
  ShortString text;
  int row, col, hot;  // hot: 1-based index into text, 0 for none
};

Placement PlaceEntry(const MenuLevel& level, const MenuEntry& entry) {
  Placement p;
  std::string_view name = TextOf(entry.name);
  if (level.layout == LayoutHorizontal) {
    int f = FrameWidth(level);
    p.text = screen::Short(name);
    p.row = level.top + f;
    p.col = level.left + entry.position - 1 + f;
    p.hot = entry.selectPosition;
  } else if (!level.unframed) {
    ShortString spaced = screen::Short(" ");
    std::string_view rest = Head(name, 255 - 1);
    std::copy(rest.begin(), rest.end(), spaced.chars + 1);
    spaced.length = static_cast<std::uint8_t>(1 + rest.size());
    p.text = screen::PadRight(spaced, level.right - level.left - 1);
    p.row = level.top + entry.position;
    p.col = level.left + 1;
    p.hot = entry.selectPosition == 0 ? 0 : entry.selectPosition + 1;
  } else {
    p.text = screen::PadRight(name, level.right - level.left + 1);
    p.row = level.top + entry.position - 1;
    p.col = level.left;
    p.hot = entry.selectPosition;
  }
  return p;
}

}  // namespace

void OpenLevel(MenuTree* tree, MenuLevel* level) {
  if (level == nullptr) return;
  ClipLevel(*level);

  if (HasHelpRow(*level)) {
    if (!screen::SaveRect(HelpRowRect(*level), true, level->savedHelpRow)) {
      MenuError = true;
      return;
    }
    screen::WriteAt(screen::RepeatChar(' ', ScreenColumns), level->helpRow, 1,
                    Slot(*level, SlotHelp));
  }

  screen::Rect r = LevelRect(*level);
  if (!screen::SaveRect(r, true, level->savedArea)) {
    MenuError = true;
    return;
  }
  int width = r.right - r.left + 1;
  if (width <= 0 || r.bottom < r.top) return;  // wholly off the screen: nothing to draw

  ShortString blanks = screen::RepeatChar(' ', width);
  for (int row = r.top; row <= r.bottom; ++row)
    screen::WriteAt(blanks, row, r.left, Slot(*level, SlotPlain));

  if (!level->unframed) {
    BoxChars kept = screen::GetBoxChars();
    screen::PutBoxChars(level->frame);
    screen::DrawBox(r.left, r.top, r.right, r.bottom, Slot(*level, SlotFrame),
                    Slot(*level, SlotFrame), {});
    screen::PutBoxChars(kept);
    if (level->header != nullptr) {
      std::string_view header = Head(TextOf(level->header), width);
      int col = r.left + (width - static_cast<int>(header.size())) / 2;
      screen::WriteAt(header, r.top, col, Slot(*level, SlotHeader));
    }
  }

  for (MenuEntry* e = level->first; e != nullptr; e = e->next) DrawEntry(tree, level, e);
}

void CloseLevel(MenuLevel* level) {
  if (level == nullptr) return;
  if (level->savedArea != nullptr) screen::RestoreRect(LevelRect(*level), true, level->savedArea);
  if (level->savedHelpRow != nullptr)
    screen::RestoreRect(HelpRowRect(*level), true, level->savedHelpRow);
}

// A hot index beyond the (cut) text draws the whole text plain with no hot
// character. A help text wider than the screen is cut at its last column.
void DrawEntry(MenuTree* tree, MenuLevel* level, MenuEntry* entry) {
  if (level == nullptr || entry == nullptr) return;
  Placement p = PlaceEntry(*level, *entry);
  if (p.row < 1 || p.row > ScreenRows || p.col < 1 || p.col > ScreenColumns) return;
  if (tree != nullptr && tree->textHook != nullptr) p.text = tree->textHook(p.text, entry->key);

  std::string_view text = Head(p.text, ScreenColumns + 1 - p.col);
  int length = static_cast<int>(text.size());

  if (entry == level->current) {
    screen::WriteAt(text, p.row, p.col, Slot(*level, SlotHighlight));
    screen::MoveCursorAbs(p.col, p.row);
    if (HasHelpRow(*level)) {
      ShortString help = screen::PadRight(TextOf(entry->help), ScreenColumns);
      screen::WriteAt(Head(help, ScreenColumns), level->helpRow, 1, Slot(*level, SlotHelp));
    }
  } else if (entry->selectPosition == 0 || p.hot < 1 || p.hot > length) {
    screen::WriteAt(text, p.row, p.col, Slot(*level, SlotPlain));
  } else {
    // The hot character lies within the text: the three pieces around it.
    const std::size_t h = static_cast<std::size_t>(p.hot);
    screen::WriteAt(std::string_view(text.data(), h - 1), p.row, p.col, Slot(*level, SlotPlain));
    screen::WriteAt(std::string_view(text.data() + h - 1, 1), p.row, p.col + p.hot - 1, Slot(*level, SlotHot));
    screen::WriteAt(std::string_view(text.data() + h, text.size() - h), p.row, p.col + p.hot, Slot(*level, SlotPlain));
  }
}

void MoveHighlight(MenuTree* tree, MenuLevel* level, MenuEntry* from, MenuEntry* to) {
  if (level == nullptr || to == nullptr) return;
  level->current = to;
  if (from != nullptr && from != to) DrawEntry(tree, level, from);
  DrawEntry(tree, level, to);
  if (HighlightHook != nullptr) HighlightHook(to->key);
}

}  // namespace vrex::menu
