// The colour table's blink operation and the element key tables, checked
// against the element menu and over every key value.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "menu/menu.h"
#include "screen/text_screen.h"
#include "setup/colour_table.h"
#include "setup/element_menu.h"

using namespace vrex;

namespace {

using setup::BlinkIf;
using setup::TextAttribute;

struct BlinkCase {
  bool flag;
  TextAttribute in;
  TextAttribute out;
};

constexpr BlinkCase BlinkCases[] = {
    {true, 0x1E, 0x9E},
    {false, 0x1E, 0x1E},
    {false, 0x8F, 0x8F},  // a loaded blink bit is never cleared
    {true, 0x8F, 0x8F},
    {true, 0x00, 0x80},
    {false, 0x00, 0x00},
    {true, 0x7F, 0xFF},
};

TEST(BlinkIf, SetsBitSevenOnlyWhenAsked) {
  for (const BlinkCase& c : BlinkCases)
    EXPECT_EQ(BlinkIf(c.flag, c.in), c.out) << "flag " << c.flag << " attribute " << int(c.in);
}

std::vector<int> EntriesOf(std::int32_t key) {
  auto span = setup::EntriesOfKey(key);
  return {span.begin(), span.end()};
}

// What a walk over the element menu found.
struct MenuKeys {
  std::set<std::int32_t> keys;
  std::array<int, setup::ColorCount> leavesOfEntry{};
};

// Checks every entry of level and the levels beneath it against the key
// tables; gives the colour entries of the leaves beneath it.
std::vector<int> CheckLevel(const menu::MenuLevel& level, MenuKeys& found) {
  std::vector<int> beneath;
  for (const menu::MenuEntry* e = level.first; e != nullptr; e = e->next) {
    const std::int32_t key = e->key;
    SCOPED_TRACE("menu entry " + std::string(menu::TextOf(e->name)) + ", key " +
                 std::to_string(key));
    EXPECT_TRUE(found.keys.insert(key).second) << "two menu entries carry the key";
    EXPECT_NE(setup::PainterOfKey(key), setup::Painter::None);
    if (e->subLevel != nullptr) {
      std::vector<int> entries = CheckLevel(*e->subLevel, found);
      std::sort(entries.begin(), entries.end());
      EXPECT_TRUE(setup::IsGroupKey(key));
      EXPECT_EQ(setup::EntryOfLeafKey(key), -1);
      // In entry order: the order of the file.
      EXPECT_EQ(EntriesOf(key), entries);
      for (int entry : entries)
        EXPECT_EQ(setup::PainterOfKey(setup::LeafKeyOfEntry(entry)), setup::PainterOfKey(key))
            << "entry " << entry << " is shown by another painter than its group";
      beneath.insert(beneath.end(), entries.begin(), entries.end());
    } else {
      const int entry = setup::EntryOfLeafKey(key);
      EXPECT_FALSE(setup::IsGroupKey(key));
      EXPECT_EQ(EntriesOf(key), std::vector<int>{entry});
      if (entry < 0 || entry >= setup::ColorCount) {
        ADD_FAILURE() << "a leaf that names no colour entry";
        continue;
      }
      EXPECT_EQ(setup::LeafKeyOfEntry(entry), key);
      ++found.leavesOfEntry[static_cast<std::size_t>(entry)];
      beneath.push_back(entry);
    }
  }
  return beneath;
}

// The key tables and the element menu tell the same story: a menu entry with
// a sub-bar carries a group key standing for the entries of the leaves
// beneath it, in entry order, all shown by one painter; a leaf carries the
// leaf key of one entry; every entry has one leaf; and no key the tables
// know is missing from the menu.
TEST(ElementKeys, AgreeWithTheElementMenu) {
  screen::InitScreen();
  menu::ResetMenuSystem();
  menu::MenuTree* tree = nullptr;
  setup::BuildElementMenu(tree);
  ASSERT_FALSE(menu::MenuError);
  ASSERT_NE(tree, nullptr);
  ASSERT_NE(tree->root, nullptr);

  MenuKeys found;
  CheckLevel(*tree->root, found);
  for (int entry = 0; entry < setup::ColorCount; ++entry)
    EXPECT_EQ(found.leavesOfEntry[static_cast<std::size_t>(entry)], 1) << "entry " << entry;
  std::set<std::int32_t> known;
  for (std::int32_t key = 0; key <= 0xFFFF; ++key)
    if (!setup::EntriesOfKey(key).empty()) known.insert(key);
  EXPECT_EQ(known, found.keys);
  EXPECT_EQ(found.keys.size(), 30u);
  menu::FreeMenuTree(tree);
}

// Over every key value, each entry is named by exactly one key, the one
// LeafKeyOfEntry gives.
TEST(ElementKeys, EachEntryHasOneLeafKey) {
  std::array<std::vector<std::int32_t>, setup::ColorCount> keysOf;
  for (std::int32_t key = 0; key <= 0xFFFF; ++key) {
    const int entry = setup::EntryOfLeafKey(key);
    if (entry == -1) continue;
    ASSERT_GE(entry, 0);
    ASSERT_LT(entry, setup::ColorCount);
    keysOf[static_cast<std::size_t>(entry)].push_back(key);
  }
  for (int entry = 0; entry < setup::ColorCount; ++entry)
    EXPECT_EQ(keysOf[static_cast<std::size_t>(entry)],
              std::vector<std::int32_t>{setup::LeafKeyOfEntry(entry)})
        << "entry " << entry;
}

// Pairs that are easy to swap: the entry order is the file's, not the menu's.
TEST(ElementKeys, SelectAndUnselectLeavesAreNotSwapped) {
  constexpr struct {
    int entry;
    std::int32_t key;
  } pairs[] = {{0, 14}, {3, 13}, {11, 23}, {15, 22}, {12, 25}, {13, 24}, {14, 27}, {16, 26}};
  for (const auto& p : pairs) EXPECT_EQ(setup::LeafKeyOfEntry(p.entry), p.key) << p.entry;
}

TEST(ElementKeys, KeysNoElementHas) {
  constexpr std::int32_t unused[] = {0, 30, 31, 40, 49, 51, 100, 255, 0xFFFF, -1};
  for (std::int32_t key : unused) {
    SCOPED_TRACE(key);
    EXPECT_EQ(setup::EntryOfLeafKey(key), -1);
    EXPECT_FALSE(setup::IsGroupKey(key));
    EXPECT_TRUE(setup::EntriesOfKey(key).empty());
    EXPECT_EQ(setup::PainterOfKey(key), setup::Painter::None);
    EXPECT_FALSE(setup::HasDirectoryFocus(key));
  }
}

TEST(ElementKeys, OnlyTheLowSixteenBitsCount) {
  EXPECT_EQ(setup::EntryOfLeafKey(0x10032), 20);
  EXPECT_EQ(setup::EntryOfLeafKey(static_cast<std::int32_t>(0xFFFF000E)), 0);
  EXPECT_TRUE(setup::IsGroupKey(0x20001));
  EXPECT_EQ(EntriesOf(0x7FFF0009), (std::vector<int>{0, 3}));
  EXPECT_EQ(setup::EntryOfLeafKey(0x10000), -1);
}

TEST(ElementKeys, EntryOutOfRangeHasNoLeafKey) {
  EXPECT_EQ(setup::LeafKeyOfEntry(-1), 0);
  EXPECT_EQ(setup::LeafKeyOfEntry(setup::ColorCount), 0);
}

}  // namespace
