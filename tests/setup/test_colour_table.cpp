// The colour table's blink operation and the element key tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "setup/colour_setup.h"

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

// Every element key with its kind and colour entries, as the element menu
// defines them.
struct KeyCase {
  std::int32_t key;
  bool group;
  std::vector<int> entries;
};

const std::vector<KeyCase>& ElementKeys() {
  static const std::vector<KeyCase> keys = {
      {1, true, {0, 1, 2, 3, 4, 5}}, {2, true, {6, 10}},  {3, true, {7, 8, 9, 20}},
      {4, true, {11, 15}},           {5, true, {12, 13}}, {6, true, {14, 16}},
      {7, true, {17, 18}},           {8, false, {19}},    {9, true, {0, 3}},
      {10, true, {4, 5}},            {11, false, {1}},    {12, false, {2}},
      {13, false, {3}},              {14, false, {0}},    {15, false, {5}},
      {16, false, {4}},              {17, false, {10}},   {18, false, {6}},
      {19, false, {8}},              {20, false, {7}},    {21, false, {9}},
      {22, false, {15}},             {23, false, {11}},   {24, false, {13}},
      {25, false, {12}},             {26, false, {16}},   {27, false, {14}},
      {28, false, {17}},             {29, false, {18}},   {50, false, {20}},
  };
  return keys;
}

std::vector<int> EntriesOf(std::int32_t key) {
  auto span = setup::EntriesOfKey(key);
  return {span.begin(), span.end()};
}

TEST(ElementKeys, KindsAndEntriesOfEveryKey) {
  for (const KeyCase& c : ElementKeys()) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(setup::IsGroupKey(c.key), c.group);
    EXPECT_EQ(EntriesOf(c.key), c.entries);
    EXPECT_EQ(setup::EntryOfLeafKey(c.key), c.group ? -1 : c.entries[0]);
    if (!c.group) {
      EXPECT_EQ(setup::LeafKeyOfEntry(c.entries[0]), c.key);
    }
  }
}

TEST(ElementKeys, EachEntryHasOneLeafKey) {
  for (int entry = 0; entry < setup::ColorCount; ++entry) {
    int leaves = 0;
    for (const KeyCase& c : ElementKeys())
      if (!c.group && c.entries[0] == entry) ++leaves;
    EXPECT_EQ(leaves, 1) << "entry " << entry;
    EXPECT_EQ(setup::EntryOfLeafKey(setup::LeafKeyOfEntry(entry)), entry);
  }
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
