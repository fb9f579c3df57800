// Building menu trees: level sizes as entries are added, list order, nesting,
// RewindMenu, own copies of strings, and levels begun where no entry owns them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menu/menu.h"
#include "menu_fixture.h"
#include "screen/memory.h"

using namespace vrex;

namespace {

using menu::LayoutHorizontal;
using menu::LayoutVertical;
using menu::LevelLayout;

using menu_test::kPalette;
using menu_test::kSingle;

using MenuModel = menu_test::MenuTest;

struct EntryShape {
  std::uint8_t position;
  int nameLength;
};

struct LayoutCase {
  const char* name;
  std::uint8_t left, top;
  LevelLayout layout;
  bool framed;
  std::vector<EntryShape> entries;
  int right, bottom;
};

TEST_F(MenuModel, LevelSizeFollowsItsEntries) {
  const LayoutCase cases[] = {
      {"framed bar, last entry at 52 with a 4-char name", 1, 1, LayoutHorizontal, true,
       {{2, 4}, {20, 6}, {52, 4}}, 58, 3},
      {"framed column at 10,5, widest name 6", 10, 5, LayoutVertical, true,
       {{1, 3}, {2, 6}, {3, 4}}, 19, 9},
      {"unframed bar: one row, texts from its first column", 5, 2, LayoutHorizontal, false,
       {{1, 4}, {7, 3}}, 13, 2},
      {"unframed column: one row per entry, as wide as the widest name", 20, 3, LayoutVertical,
       false, {{1, 5}, {2, 2}}, 24, 4},
      {"bar cut at the last column", 70, 1, LayoutHorizontal, true, {{20, 5}}, 80, 3},
      {"column cut at the last row", 10, 20, LayoutVertical, true, {{1, 3}, {8, 3}}, 16, 25},
      {"column with a long name cut at the last column", 50, 1, LayoutVertical, true,
       {{1, 100}}, 80, 3},
      {"no 8-bit wrap: a sum past 255 still reaches the edge", 1, 1, LayoutHorizontal, true,
       {{200, 55}}, 80, 3},
      {"column positions out of order never shrink it", 10, 5, LayoutVertical, true,
       {{3, 8}, {1, 2}}, 21, 9},
      {"bar positions out of order never shrink it", 1, 1, LayoutHorizontal, true,
       {{30, 5}, {10, 3}}, 37, 3},
      {"empty framed bar is 4 x 3", 7, 4, LayoutHorizontal, true, {}, 10, 6},
      {"empty framed column is 4 x 2", 7, 4, LayoutVertical, true, {}, 10, 5},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    tree = menu::CreateMenu({}, nullptr);
    menu::BeginLevel(c.left, c.top, 0, c.layout, c.framed ? kSingle : menu::NoFrame, kPalette,
                     "");
    for (const EntryShape& e : c.entries)
      menu::AddEntry(std::string(e.nameLength, 'n'), e.position, 1, 1, "");
    menu::EndLevel();
    ASSERT_FALSE(menu::MenuError);
    const menu::MenuLevel& level = *tree->root;
    EXPECT_EQ(level.unframed, !c.framed);
    EXPECT_EQ(level.left, c.left);
    EXPECT_EQ(level.top, c.top);
    EXPECT_EQ(level.right, c.right);
    EXPECT_EQ(level.bottom, c.bottom);
    menu::FreeMenuTree(tree);
  }
}

// The keys of a level's entries, following next links and then previous links back.
std::vector<menu::ItemKey> ForwardKeys(const menu::MenuLevel& level) {
  std::vector<menu::ItemKey> keys;
  for (const menu::MenuEntry* e = level.first; e != nullptr; e = e->next) keys.push_back(e->key);
  return keys;
}
std::vector<menu::ItemKey> BackwardKeys(const menu::MenuLevel& level) {
  std::vector<menu::ItemKey> keys;
  for (const menu::MenuEntry* e = level.last; e != nullptr; e = e->previous)
    keys.insert(keys.begin(), e->key);
  return keys;
}

TEST_F(MenuModel, NestingAttachesSubLevelsToTheLastEntryAndRewindGoesToFirsts) {
  tree = menu::CreateMenu({}, nullptr);
  EXPECT_EQ(menu::TreeUnderConstruction, tree);
  menu::BeginLevel(1, 1, 0, LayoutHorizontal, kSingle, kPalette, "");
  menu::AddEntry("One", 2, 1, 1, "");
  menu::AddEntry("Two", 8, 1, 2, "");
  menu::BeginLevel(7, 3, 24, LayoutVertical, kSingle, kPalette, "Sub");
  menu::AddEntry("Alpha", 1, 1, 21, "first");
  menu::AddEntry("Beta", 2, 1, 22, "");
  menu::BeginLevel(14, 5, 0, LayoutVertical, menu::NoFrame, kPalette, "");
  menu::AddEntry("Deep", 1, 1, 221, "");
  menu::AddEntry("Deeper", 2, 1, 222, "");
  menu::EndLevel();
  menu::EndLevel();
  menu::AddEntry("Three", 14, 1, 3, "");
  menu::EndLevel();
  ASSERT_FALSE(menu::MenuError);
  EXPECT_EQ(tree->levelStack, nullptr);
  EXPECT_EQ(tree->currentLevel, nullptr);

  menu::MenuLevel* root = tree->root;
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(ForwardKeys(*root), (std::vector<menu::ItemKey>{1, 2, 3}));
  EXPECT_EQ(BackwardKeys(*root), (std::vector<menu::ItemKey>{1, 2, 3}));
  EXPECT_EQ(root->first->subLevel, nullptr);
  menu::MenuLevel* sub = root->first->next->subLevel;
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(root->last->subLevel, nullptr);
  EXPECT_EQ(sub->helpRow, 24);
  ASSERT_NE(sub->header, nullptr);
  EXPECT_EQ(menu::TextOf(sub->header), "Sub");
  EXPECT_EQ(ForwardKeys(*sub), (std::vector<menu::ItemKey>{21, 22}));
  EXPECT_EQ(menu::TextOf(sub->first->help), "first");
  menu::MenuLevel* deep = sub->last->subLevel;
  ASSERT_NE(deep, nullptr);
  EXPECT_EQ(deep->header, nullptr);
  EXPECT_EQ(sub->first->subLevel, nullptr);

  // Until rewound, the current entry of each level is the one added last.
  EXPECT_EQ(root->current->key, 3);
  EXPECT_EQ(sub->current->key, 22);
  EXPECT_EQ(deep->current->key, 222);
  menu::RewindMenu(tree);
  EXPECT_EQ(root->current->key, 1);
  EXPECT_EQ(sub->current->key, 21);
  EXPECT_EQ(deep->current->key, 221);
}

// An entry goes in right after the level's current entry and becomes
// current: at the end while the entries come in order, as the element menu
// adds them, and after any entry a caller makes current.
TEST_F(MenuModel, AddEntryInsertsAfterTheCurrentEntry) {
  struct Case {
    const char* name;
    int currentIndex;  // the entry made current before the third is added; -1: leave it
    std::vector<menu::ItemKey> order;
  };
  const Case cases[] = {
      {"in order: appended", -1, {1, 2, 3}},
      {"after the first", 0, {1, 3, 2}},
      {"after the last", 1, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    menu::FreeMenuTree(tree);
    menu::ResetMenuSystem();
    tree = menu::CreateMenu({}, nullptr);
    menu::BeginLevel(1, 1, 0, LayoutHorizontal, kSingle, kPalette, "");
    menu::AddEntry("One", 2, 1, 1, "");
    menu::AddEntry("Two", 8, 1, 2, "");
    menu::MenuLevel* level = tree->currentLevel;
    ASSERT_NE(level, nullptr);
    if (c.currentIndex == 0) level->current = level->first;
    if (c.currentIndex == 1) level->current = level->last;
    menu::AddEntry("Three", 14, 1, 3, "");
    menu::EndLevel();
    ASSERT_FALSE(menu::MenuError);
    EXPECT_EQ(ForwardKeys(*level), c.order);
    EXPECT_EQ(BackwardKeys(*level), c.order);
    EXPECT_EQ(level->current->key, 3);
    // A bar is as wide as its last entry needs: Two (8 + 3) or Three (14 + 5).
    EXPECT_EQ(level->right, c.order.back() == 3 ? 1 + 14 + 5 + 1 : 1 + 8 + 3 + 1);
  }
}

TEST_F(MenuModel, KeepsItsOwnCopiesOfTexts) {
  std::string name = "Name";
  std::string help = "Help";
  std::string header = "Head";
  tree = menu::CreateMenu({}, nullptr);
  menu::BeginLevel(1, 1, 0, LayoutVertical, kSingle, kPalette, header);
  menu::AddEntry(name, 1, 1, 1, help);
  menu::AddEntry(std::string(300, 'x'), 2, 1, 2, "");
  menu::EndLevel();
  name.assign("XXXX");
  help.assign("YYYY");
  header.assign("ZZZZ");
  const menu::MenuLevel& level = *tree->root;
  EXPECT_EQ(menu::TextOf(level.header), "Head");
  EXPECT_EQ(menu::TextOf(level.first->name), "Name");
  EXPECT_EQ(menu::TextOf(level.first->help), "Help");
  EXPECT_EQ(menu::TextOf(level.last->name), std::string(255, 'x'));
}

// A level begun under a level that has no entry yet hangs under nothing: the
// root keeps its shape, the outer level is again the one built after its
// EndLevel, and the lost level stays held until freed on its own.
TEST_F(MenuModel, LevelUnderALevelWithoutEntryIsBuiltButAttachedToNothing) {
  tree = menu::CreateMenu({}, nullptr);
  menu::BeginLevel(1, 1, 0, LayoutHorizontal, kSingle, kPalette, "");
  menu::BeginLevel(5, 5, 0, LayoutVertical, kSingle, kPalette, "");
  menu::MenuLevel* lost = tree->currentLevel;
  menu::AddEntry("Lost", 1, 1, 99, "");
  menu::EndLevel();
  menu::AddEntry("Kept", 2, 1, 1, "");
  menu::EndLevel();
  ASSERT_FALSE(menu::MenuError);
  ASSERT_NE(lost, tree->root);
  EXPECT_EQ(ForwardKeys(*tree->root), (std::vector<menu::ItemKey>{1}));
  EXPECT_EQ(tree->root->first->subLevel, nullptr);
  EXPECT_EQ(ForwardKeys(*lost), (std::vector<menu::ItemKey>{99}));
  menu::FreeMenuLevel(lost);
}

TEST_F(MenuModel, CallsWithoutATreeOrLevelDoNothing) {
  menu::BeginLevel(1, 1, 0, LayoutHorizontal, kSingle, kPalette, "Header");
  menu::AddEntry("Entry", 1, 1, 1, "");
  menu::EndLevel();
  EXPECT_EQ(screen::AllocationRequests(), 0);
  tree = menu::CreateMenu({}, nullptr);
  menu::AddEntry("Entry", 1, 1, 1, "");  // no level begun
  EXPECT_EQ(tree->root, nullptr);
  EXPECT_EQ(screen::BlocksHeld(), 1);
  EXPECT_FALSE(menu::MenuError);
}

}  // namespace
