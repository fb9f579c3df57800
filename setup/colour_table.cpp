// The colour table and the element keys of the element menu: which key is a
// group and which a leaf, which colour entries each key stands for, and which
// leaf key names each entry.
#include <array>
#include <cstdint>
#include <span>

#include "setup/colour_setup.h"

namespace setup {

std::array<TextAttribute, ColorCount> ColorTable{};

namespace {

enum class KeyKind : std::uint8_t { Unused, Group, Leaf };

// One element key: its kind and the colour entries it stands for, in the
// order of the colour block.
struct KeyRow {
  KeyKind kind;
  std::uint8_t count;
  std::array<int, 6> entries;
};

inline constexpr int HighestKey = 50;

constexpr KeyRow Group(std::uint8_t count, std::array<int, 6> entries) {
  return {KeyKind::Group, count, entries};
}
constexpr KeyRow Leaf(int entry) { return {KeyKind::Leaf, 1, {entry}}; }

// Keys 0 to 50; 0 and 30 to 49 belong to no element.
constexpr std::array<KeyRow, HighestKey + 1> MakeKeyTable() {
  std::array<KeyRow, HighestKey + 1> t{};
  t[1] = Group(6, {PickCommonUnselect, PickFrame, PickHeader, PickCommonSelect,
                   PickDirectoryUnselect, PickDirectorySelect});
  t[2] = Group(2, {MarkUnselect, MarkSelect});
  t[3] = Group(4, {BodyUndef, BodyDef, BodyFix, BodyNotst});
  t[4] = Group(2, {StatusUnselect, StatusSelect});
  t[5] = Group(2, {ErrorUnselect, ErrorSelect});
  t[6] = Group(2, {RequestUnselect, RequestSelect});
  t[7] = Group(2, {EditorBody, EditorFrame});
  t[8] = Leaf(Help);
  t[9] = Group(2, {PickCommonUnselect, PickCommonSelect});
  t[10] = Group(2, {PickDirectoryUnselect, PickDirectorySelect});
  t[11] = Leaf(PickFrame);
  t[12] = Leaf(PickHeader);
  t[13] = Leaf(PickCommonSelect);
  t[14] = Leaf(PickCommonUnselect);
  t[15] = Leaf(PickDirectorySelect);
  t[16] = Leaf(PickDirectoryUnselect);
  t[17] = Leaf(MarkSelect);
  t[18] = Leaf(MarkUnselect);
  t[19] = Leaf(BodyDef);
  t[20] = Leaf(BodyUndef);
  t[21] = Leaf(BodyFix);
  t[22] = Leaf(StatusSelect);
  t[23] = Leaf(StatusUnselect);
  t[24] = Leaf(ErrorSelect);
  t[25] = Leaf(ErrorUnselect);
  t[26] = Leaf(RequestSelect);
  t[27] = Leaf(RequestUnselect);
  t[28] = Leaf(EditorBody);
  t[29] = Leaf(EditorFrame);
  t[50] = Leaf(BodyNotst);
  return t;
}

constexpr std::array<KeyRow, HighestKey + 1> KeyTable = MakeKeyTable();

// The leaf key of each colour entry, in entry order.
constexpr std::array<std::int32_t, ColorCount> LeafKeys = {
    14, 11, 12, 13, 16, 15, 18, 20, 19, 21, 17, 23, 25, 24, 27, 22, 26, 28, 29, 8, 50,
};

// Every entry has exactly one leaf key, and the two tables agree.
constexpr bool TablesAgree() {
  for (int e = 0; e < ColorCount; ++e) {
    int leaves = 0;
    for (int k = 0; k <= HighestKey; ++k)
      if (KeyTable[k].kind == KeyKind::Leaf && KeyTable[k].entries[0] == e) ++leaves;
    if (leaves != 1) return false;
    const KeyRow& row = KeyTable[LeafKeys[e]];
    if (row.kind != KeyKind::Leaf || row.entries[0] != e) return false;
  }
  return true;
}
static_assert(TablesAgree());

// The row of a key, by its low 16 bits; nullptr for a key no element has.
const KeyRow* RowOf(std::int32_t key) {
  const int low = static_cast<int>(static_cast<std::uint32_t>(key) & 0xFFFFu);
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
  return entry >= 0 && entry < ColorCount ? LeafKeys[entry] : 0;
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

}  // namespace setup
