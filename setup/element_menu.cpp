// The element menu: a root bar of element groups along the bottom of the
// screen, a sub-bar per group, every entry keyed by its element key.

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "setup/element_menu.h"

#include "setup/colour_table.h"

namespace vrex::setup {

namespace {

using menu::MenuPalette;
using screen::ShortString;
using screen::BoxChars;

// Yellow on blue frames and hot characters, light red on blue entries, light
// green on black highlight, yellow on black help row.
constexpr MenuPalette ElementMenuPalette = {0x1E, 0x2E, 0x1C, 0x0A, 0x1E, 0x0E, 0x19, 0x78};

// Double-line frames; the sub-bars' lower corners are T-pieces that join the
// root bar's upper frame line (the PICK bar's left one lies on its left edge).
constexpr BoxChars BarBoxChars = {0xC9, 0xC8, 0xBB, 0xBC, 0xCD, 0xBA};
constexpr BoxChars LeftSubBarBoxChars = {0xC9, 0xCC, 0xBB, 0xCA, 0xCD, 0xBA};
constexpr BoxChars SubBarBoxChars = {0xC9, 0xCA, 0xBB, 0xCA, 0xCD, 0xBA};

// Every level shows its (empty) help on this row.
constexpr std::uint8_t HelpRow = 12;

struct LevelSpec;

struct EntrySpec {
  std::string_view label;
  std::uint8_t position;
  std::uint8_t selectPosition;
  menu::ItemKey key;
  const LevelSpec* subLevel;  // nullptr for a leaf
};

struct LevelSpec {
  std::uint8_t left;
  std::uint8_t top;
  BoxChars frame;
  std::span<const EntrySpec> entries;
};

constexpr std::uint8_t SubBarTop = 21;

// Two leaves at positions 1 and 9 of a sub-bar, each hot on its first character.
constexpr std::array<EntrySpec, 2> LeafPair(std::string_view first, menu::ItemKey firstKey,
                                            std::string_view second, menu::ItemKey secondKey) {
  return {{{first, 1, 1, firstKey, nullptr}, {second, 9, 1, secondKey, nullptr}}};
}
// The SELECT and UNSELECT leaves of an element.
constexpr std::array<EntrySpec, 2> SelectPair(menu::ItemKey select, menu::ItemKey unselect) {
  return LeafPair("SELECT", select, "UNSELECT", unselect);
}

constexpr std::array<EntrySpec, 2> CommonEntries = SelectPair(KeyPickCommonSelect, KeyPickCommonUnselect);
constexpr std::array<EntrySpec, 2> DirectoryEntries = SelectPair(KeyPickDirectorySelect, KeyPickDirectoryUnselect);
constexpr std::array<EntrySpec, 2> MarkEntries = SelectPair(KeyMarkSelect, KeyMarkUnselect);
constexpr std::array<EntrySpec, 4> BodyEntries = {{
    {"DEF", 1, 1, KeyBodyDef, nullptr},
    {"UNDEF", 6, 1, KeyBodyUndef, nullptr},
    {"FIX", 13, 1, KeyBodyFix, nullptr},
    {"NOTST", 18, 1, KeyBodyNotst, nullptr},
}};
constexpr std::array<EntrySpec, 2> StatusEntries = SelectPair(KeyStatusSelect, KeyStatusUnselect);
constexpr std::array<EntrySpec, 2> ErrorEntries = SelectPair(KeyErrorSelect, KeyErrorUnselect);
constexpr std::array<EntrySpec, 2> RequestEntries = SelectPair(KeyRequestSelect, KeyRequestUnselect);
// Padded like SELECT and UNSELECT, so that the highlights have the same widths.
constexpr std::array<EntrySpec, 2> EditorEntries = LeafPair("BODY  ", KeyEditorBody, "FRAME   ", KeyEditorFrame);

// A sub-bar standing on the root bar.
constexpr LevelSpec SubBar(std::uint8_t left, std::span<const EntrySpec> entries) {
  return {left, SubBarTop, SubBarBoxChars, entries};
}

constexpr LevelSpec CommonBar = SubBar(38, CommonEntries);
constexpr LevelSpec DirectoryBar = SubBar(38, DirectoryEntries);
constexpr LevelSpec MarkBar = SubBar(38, MarkEntries);
constexpr LevelSpec BodyBar = SubBar(33, BodyEntries);
constexpr LevelSpec StatusBar = SubBar(38, StatusEntries);
constexpr LevelSpec ErrorBar = SubBar(38, ErrorEntries);
constexpr LevelSpec RequestBar = SubBar(38, RequestEntries);
constexpr LevelSpec EditorBar = SubBar(38, EditorEntries);

constexpr std::array<EntrySpec, 4> PickEntries = {{
    {"COMMON", 1, 1, KeyPickCommon, &CommonBar},
    {"DIRECTORY", 9, 1, KeyPickDirectory, &DirectoryBar},
    {"FRAME", 20, 1, KeyPickFrame, nullptr},
    {"HEADER", 27, 1, KeyPickHeader, nullptr},
}};
constexpr LevelSpec PickBar = {1, SubBarTop, LeftSubBarBoxChars, PickEntries};

constexpr std::array<EntrySpec, 8> RootEntries = {{
    {"PICK", 2, 1, KeyPick, &PickBar},
    {"MARK", 8, 1, KeyMark, &MarkBar},
    {"BODY", 14, 1, KeyBody, &BodyBar},
    {"STATUS", 20, 1, KeyStatus, &StatusBar},
    {"ERROR", 28, 1, KeyError, &ErrorBar},
    {"REQUEST", 35, 3, KeyRequest, &RequestBar},
    {"EDITOR", 44, 1, KeyEditor, &EditorBar},
    {"HELP", 52, 1, KeyHelp, nullptr},
}};
constexpr LevelSpec RootBar = {1, 23, BarBoxChars, RootEntries};

// A label without the blanks that pad it to its highlight's width.
constexpr std::string_view Trimmed(std::string_view label) {
  while (!label.empty() && label.back() == ' ') label.remove_suffix(1);
  return label;
}

// Adds the leaves under level to order, in the order the bars show them (a
// group's leaves where the group stands), each with the labels above it.
constexpr void CollectLeaves(const LevelSpec& level, MenuElement above, MenuElement* order, int& count) {
  for (const EntrySpec& entry : level.entries) {
    MenuElement here = above;
    here.path[here.depth++] = Trimmed(entry.label);
    if (entry.subLevel != nullptr) {
      CollectLeaves(*entry.subLevel, here, order, count);
    } else {
      here.leafKey = entry.key;
      order[count++] = here;
    }
  }
}

constexpr std::array<MenuElement, ColorCount> MakeMenuOrder() {
  std::array<MenuElement, ColorCount + 1> collected{};
  int count = 0;
  CollectLeaves(RootBar, MenuElement{}, collected.data(), count);
  std::array<MenuElement, ColorCount> order{};
  for (int i = 0; i < ColorCount; ++i) order[i] = collected[i];
  return order;
}

// Counts the leaves the bars hold (at most ColorCount + 1, so that one too
// many shows).
constexpr int LeafCount(const LevelSpec& level) {
  int n = 0;
  for (const EntrySpec& entry : level.entries) n += entry.subLevel != nullptr ? LeafCount(*entry.subLevel) : 1;
  return n;
}
static_assert(LeafCount(RootBar) == ColorCount, "every colour entry has one leaf in the menu");

constexpr std::array<MenuElement, ColorCount> MenuOrder = MakeMenuOrder();

// Finds key under level, adding the labels that lead to it to *path: true
// when found.
bool FindPath(const LevelSpec& level, std::int32_t key, MenuElement* path) {
  for (const EntrySpec& entry : level.entries) {
    path->path[path->depth++] = Trimmed(entry.label);
    if (entry.key == key) return true;
    if (entry.subLevel != nullptr && FindPath(*entry.subLevel, key, path)) return true;
    --path->depth;
  }
  return false;
}

// Begins the level, adds its entries (each group's bar right after it) and ends it.
void BuildLevel(const LevelSpec& level) {
  menu::BeginLevel(level.left, level.top, HelpRow, menu::LayoutHorizontal, level.frame,
                   ElementMenuPalette, "");
  for (const EntrySpec& entry : level.entries) {
    menu::AddEntry(entry.label, entry.position, entry.selectPosition, entry.key, "");
    if (entry.subLevel != nullptr) BuildLevel(*entry.subLevel);
  }
  menu::EndLevel();
}

}  // namespace

std::span<const MenuElement> ElementsInMenuOrder() { return MenuOrder; }

MenuElement MenuPathOf(std::int32_t key) {
  MenuElement found{};
  const auto low = static_cast<std::int32_t>(static_cast<std::uint32_t>(key) & 0xFFFFu);
  if (!FindPath(RootBar, low, &found)) return MenuElement{};
  found.leafKey = EntryOfLeafKey(low) >= 0 ? low : 0;
  return found;
}

ShortString MenuPathText(const MenuElement& element) {
  constexpr std::string_view Separator = " \xAF ";
  ShortString s;
  for (int d = 0; d < element.depth; ++d) {
    if (d > 0) screen::AppendShort(s, Separator);
    screen::AppendShort(s, element.path[static_cast<std::size_t>(d)]);
  }
  return s;
}

void BuildElementMenu(menu::MenuTree*& tree) {
  tree = menu::CreateMenu(menu::ChoiceKeys{}, nullptr);
  BuildLevel(RootBar);
  menu::RewindMenu(tree);
}

}  // namespace vrex::setup
