// The colour table and the element keys of the element menu: which key is a
// group and which a leaf, which colour entries each key stands for, which
// leaf key names each entry and which preview painter shows it. All of it
// comes from one row per colour entry.
#include <array>
#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>

#include "setup/colour_table.h"

namespace vrex::setup {

std::array<TextAttribute, ColorCount> ColorTable{};

namespace {

// One colour entry: its name (as a theme writes it), the leaf key that names
// it, the group keys it stands under (outermost first, 0 for none) and the
// preview painter that shows it. The rows are in entry order, the order of
// the file.
struct ElementRow {
  ColorEntry entry;
  std::string_view name;
  std::int32_t leafKey;
  std::array<std::int32_t, 2> groups;
  Painter painter;
};

using P = Painter;

constexpr ElementRow Elements[] = {
    {PickCommonUnselect, "PickCommonUnselect", KeyPickCommonUnselect, {KeyPick, KeyPickCommon}, P::PickWindows},
    {PickFrame, "PickFrame", KeyPickFrame, {KeyPick, 0}, P::PickWindows},
    {PickHeader, "PickHeader", KeyPickHeader, {KeyPick, 0}, P::PickWindows},
    {PickCommonSelect, "PickCommonSelect", KeyPickCommonSelect, {KeyPick, KeyPickCommon}, P::PickWindows},
    {PickDirectoryUnselect, "PickDirectoryUnselect", KeyPickDirectoryUnselect, {KeyPick, KeyPickDirectory}, P::PickWindows},
    {PickDirectorySelect, "PickDirectorySelect", KeyPickDirectorySelect, {KeyPick, KeyPickDirectory}, P::PickWindows},
    {MarkUnselect, "MarkUnselect", KeyMarkUnselect, {KeyMark, 0}, P::Listing},
    {BodyUndef, "BodyUndef", KeyBodyUndef, {KeyBody, 0}, P::Listing},
    {BodyDef, "BodyDef", KeyBodyDef, {KeyBody, 0}, P::Listing},
    {BodyFix, "BodyFix", KeyBodyFix, {KeyBody, 0}, P::Listing},
    {MarkSelect, "MarkSelect", KeyMarkSelect, {KeyMark, 0}, P::Listing},
    {StatusUnselect, "StatusUnselect", KeyStatusUnselect, {KeyStatus, 0}, P::StatusLine},
    {ErrorUnselect, "ErrorUnselect", KeyErrorUnselect, {KeyError, 0}, P::ErrorLine},
    {ErrorSelect, "ErrorSelect", KeyErrorSelect, {KeyError, 0}, P::ErrorLine},
    {RequestUnselect, "RequestUnselect", KeyRequestUnselect, {KeyRequest, 0}, P::RequestLine},
    {StatusSelect, "StatusSelect", KeyStatusSelect, {KeyStatus, 0}, P::StatusLine},
    {RequestSelect, "RequestSelect", KeyRequestSelect, {KeyRequest, 0}, P::RequestLine},
    {EditorBody, "EditorBody", KeyEditorBody, {KeyEditor, 0}, P::EditorWindow},
    {EditorFrame, "EditorFrame", KeyEditorFrame, {KeyEditor, 0}, P::EditorWindow},
    {Help, "Help", KeyHelp, {0, 0}, P::HelpLine},
    {BodyNotst, "BodyNotst", KeyBodyNotst, {KeyBody, 0}, P::Listing},
};

// The directory group and its two leaves show the directory window focused.
constexpr std::int32_t DirectoryFocusKeys[] = {KeyPickDirectory, KeyPickDirectorySelect, KeyPickDirectoryUnselect};

inline constexpr int HighestKey = KeyBodyNotst;
inline constexpr int MostGroupEntries = 6;

enum class KeyKind : std::uint8_t { Unused, Group, Leaf };

// One element key, made from the rows above: its kind, the colour entries it
// stands for in entry order, and the painter that shows them.
struct KeyRow {
  KeyKind kind;
  std::uint8_t count;
  std::array<int, MostGroupEntries> entries;
  Painter painter;
};

// The rows make a key table: one row per entry in entry order, keys 1 to
// HighestKey, a key either one entry's leaf or a group, a group of at most
// MostGroupEntries entries that one painter shows.
constexpr bool ElementsAreSound() {
  if (std::size(Elements) != ColorCount) return false;
  std::array<int, HighestKey + 1> leaves{};
  std::array<int, HighestKey + 1> members{};
  std::array<Painter, HighestKey + 1> painters{};
  for (int e = 0; e < ColorCount; ++e) {
    const ElementRow& row = Elements[e];
    if (row.entry != e || row.painter == Painter::None) return false;
    if (row.leafKey < 1 || row.leafKey > HighestKey || ++leaves[row.leafKey] > 1) return false;
    for (std::int32_t g : row.groups) {
      if (g == 0) continue;
      if (g < 1 || g > HighestKey || ++members[g] > MostGroupEntries) return false;
      if (painters[g] != Painter::None && painters[g] != row.painter) return false;
      painters[g] = row.painter;
    }
  }
  for (int k = 0; k <= HighestKey; ++k)
    if (leaves[k] > 0 && members[k] > 0) return false;
  return true;
}
static_assert(ElementsAreSound());

constexpr std::array<KeyRow, HighestKey + 1> MakeKeyTable() {
  std::array<KeyRow, HighestKey + 1> t{};
  for (const ElementRow& row : Elements) {
    t[row.leafKey] = {KeyKind::Leaf, 1, {row.entry}, row.painter};
    for (std::int32_t g : row.groups) {
      if (g == 0) continue;
      KeyRow& group = t[g];
      group.kind = KeyKind::Group;
      group.entries[group.count++] = row.entry;
      group.painter = row.painter;
    }
  }
  return t;
}

constexpr std::array<KeyRow, HighestKey + 1> KeyTable = MakeKeyTable();

// The focus is a state of the pick windows: only their keys have it.
constexpr bool FocusKeysShowThePickWindows() {
  for (std::int32_t k : DirectoryFocusKeys)
    if (k < 0 || k > HighestKey || KeyTable[k].painter != Painter::PickWindows) return false;
  return true;
}
static_assert(FocusKeysShowThePickWindows());

// Element keys are dispatched on their low 16 bits.
constexpr int LowBits(std::int32_t key) {
  return static_cast<int>(static_cast<std::uint32_t>(key) & 0xFFFFu);
}

// The row of a key; nullptr for a key no element has.
const KeyRow* RowOf(std::int32_t key) {
  const int low = LowBits(key);
  if (low > HighestKey || KeyTable[low].kind == KeyKind::Unused) return nullptr;
  return &KeyTable[low];
}

}  // namespace

TextAttribute BlinkIf(bool flag, TextAttribute attribute) {
  return flag ? static_cast<TextAttribute>(attribute | 0x80u) : attribute;
}

int EntryOfLeafKey(std::int32_t key) {
  const KeyRow* row = RowOf(key);
  return row != nullptr && row->kind == KeyKind::Leaf ? row->entries[0] : -1;
}

std::int32_t LeafKeyOfEntry(int entry) {
  return entry >= 0 && entry < ColorCount ? Elements[entry].leafKey : 0;
}

std::string_view EntryName(int entry) {
  return entry >= 0 && entry < ColorCount ? Elements[entry].name : std::string_view();
}

std::span<const int> EntriesOfKey(std::int32_t key) {
  const KeyRow* row = RowOf(key);
  if (row == nullptr) return {};
  return std::span<const int>(row->entries.data(), row->count);
}

bool IsGroupKey(std::int32_t key) {
  const KeyRow* row = RowOf(key);
  return row != nullptr && row->kind == KeyKind::Group;
}

Painter PainterOfKey(std::int32_t key) {
  const KeyRow* row = RowOf(key);
  return row != nullptr ? row->painter : Painter::None;
}

bool HasDirectoryFocus(std::int32_t key) {
  for (std::int32_t k : DirectoryFocusKeys)
    if (k == LowBits(key)) return true;
  return false;
}

}  // namespace vrex::setup
