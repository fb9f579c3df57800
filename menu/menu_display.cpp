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

// The first n characters of s (all of them when n is larger).
std::string_view Head(std::string_view s, int n) {
  return std::string_view(s.data(), std::min(s.size(), static_cast<std::size_t>(std::max(0, n))));
}

// The text an entry shows where PlaceEntry puts it: its lead blanks and its
// name, padded to the entry's width.
ShortString EntryText(const EntryPlace& place, const MenuEntry& entry) {
  ShortString text = screen::RepeatChar(' ', place.lead);
  std::string_view name = Head(TextOf(entry.name), 255 - place.lead);
  std::copy(name.begin(), name.end(), text.chars + text.length);
  text.length = static_cast<std::uint8_t>(text.length + name.size());
  return screen::PadRight(text, place.width);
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
  const EntryPlace place = PlaceEntry(*level, *entry);
  if (!StartsOnScreen(place)) return;
  const int row = place.row, col = place.col;
  ShortString shown = EntryText(place, *entry);
  if (tree != nullptr && tree->textHook != nullptr) shown = tree->textHook(shown, entry->key);
  // hot: 1-based index into the text, 0 for none
  const int hot = entry->selectPosition == 0 ? 0 : entry->selectPosition + place.lead;

  std::string_view text = Head(shown, ScreenColumns + 1 - col);
  int length = static_cast<int>(text.size());

  if (entry == level->current) {
    screen::WriteAt(text, row, col, Slot(*level, SlotHighlight));
    screen::MoveCursorAbs(col, row);
    if (HasHelpRow(*level)) {
      ShortString help = screen::PadRight(TextOf(entry->help), ScreenColumns);
      screen::WriteAt(Head(help, ScreenColumns), level->helpRow, 1, Slot(*level, SlotHelp));
    }
  } else if (entry->selectPosition == 0 || hot < 1 || hot > length) {
    screen::WriteAt(text, row, col, Slot(*level, SlotPlain));
  } else {
    // The hot character lies within the text: the three pieces around it.
    const std::size_t h = static_cast<std::size_t>(hot);
    screen::WriteAt(std::string_view(text.data(), h - 1), row, col, Slot(*level, SlotPlain));
    screen::WriteAt(std::string_view(text.data() + h - 1, 1), row, col + hot - 1, Slot(*level, SlotHot));
    screen::WriteAt(std::string_view(text.data() + h, text.size() - h), row, col + hot, Slot(*level, SlotPlain));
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
