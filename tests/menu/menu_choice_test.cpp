// Walking a menu tree from the keyboard: every command on bars and columns
// nested both ways, hot characters, Esc, the hooks, choice keys, resuming,
// and memory running out at each allocation of construction and of the walk.
// Then the mouse on the same tree, and signals under a binding without Esc.

#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "menu/menu.h"
#include "menu_fixture.h"
#include "screen/memory.h"
#include "tests/common/scripted_backend.h"

using namespace vrex;

namespace {

using menu::ItemKey;
using menu::LayoutHorizontal;
using menu::LayoutVertical;
using screen::KeyCode;

using menu_test::kPalette;
using menu_test::kSingle;

constexpr KeyCode Up = screen::KeyUp, Down = screen::KeyDown, Left = screen::KeyLeft,
                  Right = screen::KeyRight, Home = screen::KeyHome, End = screen::KeyEnd,
                  Enter = screen::KeyEnter, Esc = screen::KeyEsc, F1 = screen::KeyF1,
                  Tab = screen::KeyTab;
constexpr KeyCode F2 = 0x3C00;
constexpr KeyCode F10 = 0x4400;  // ending character 0xC4
constexpr KeyCode Key(char ch) { return static_cast<unsigned char>(ch); }

// The test tree, as construction calls:
//   root: framed bar  File(1) Edit(2) View(0x10003) Tools(4) "\x80tat"(5)
//   File:  framed column with help row  Open(11) Save(12) Export(13)
//     Save:   framed bar    Local(121) Remote(122)
//       Remote: framed column Host(1221)
//     Export: framed column Text(131) Html(132)
//       Html:   framed column Plain(1321)
//   Edit:  unframed column  Cut(21, hot u) Copy(22) Clear(23)
//   Tools: unframed bar     Alpha(41) Beta(42)
//     Beta:   framed column One(421) Two(422)
struct Step {
  enum Kind { kBegin, kAdd, kEnd } kind;
  std::uint8_t left, top, helpRow;  // Begin
  menu::LevelLayout layout;
  bool framed;
  const char* text;  // Begin: header; Add: name
  std::uint8_t position, select;  // Add
  ItemKey key;
  const char* help;
};
constexpr Step B(std::uint8_t left, std::uint8_t top, std::uint8_t helpRow,
                 menu::LevelLayout layout, bool framed, const char* header) {
  return {Step::kBegin, left, top, helpRow, layout, framed, header, 0, 0, 0, ""};
}
constexpr Step A(const char* name, std::uint8_t position, std::uint8_t select, ItemKey key,
                 const char* help = "") {
  return {Step::kAdd, 0, 0, 0, LayoutVertical, false, name, position, select, key, help};
}
constexpr Step E() { return {Step::kEnd, 0, 0, 0, LayoutVertical, false, "", 0, 0, 0, ""}; }

const std::vector<Step> kTree = {
    B(1, 1, 0, LayoutHorizontal, true, ""),
    A("File", 2, 1, 1, "Files"),
    B(2, 3, 25, LayoutVertical, true, "File"),
    A("Open", 1, 1, 11, "Open a file"),
    A("Save", 2, 1, 12, "Save it"),
    B(10, 6, 0, LayoutHorizontal, true, ""),
    A("Local", 1, 1, 121), A("Remote", 8, 1, 122),
    B(17, 8, 0, LayoutVertical, true, ""),
    A("Host", 1, 1, 1221),
    E(),
    E(),
    A("Export", 3, 1, 13),
    B(12, 7, 0, LayoutVertical, true, ""),
    A("Text", 1, 1, 131), A("Html", 2, 1, 132),
    B(20, 9, 0, LayoutVertical, true, ""),
    A("Plain", 1, 1, 1321),
    E(),
    E(),
    E(),
    A("Edit", 8, 1, 2),
    B(8, 3, 0, LayoutVertical, false, ""),
    A("Cut", 1, 2, 21), A("Copy", 2, 1, 22), A("Clear", 3, 1, 23),
    E(),
    A("View", 14, 1, 0x10003),
    A("Tools", 20, 1, 4),
    B(20, 3, 0, LayoutHorizontal, false, ""),
    A("Alpha", 1, 1, 41), A("Beta", 8, 1, 42),
    B(27, 4, 0, LayoutVertical, true, "Beta"),
    A("One", 1, 1, 421), A("Two", 2, 1, 422),
    E(),
    E(),
    A("\x80tat", 27, 1, 5),
    E(),
};

void RunStep(const Step& s) {
  switch (s.kind) {
    case Step::kBegin:
      menu::BeginLevel(s.left, s.top, s.helpRow, s.layout, s.framed ? kSingle : menu::NoFrame,
                       kPalette, s.text);
      break;
    case Step::kAdd:
      menu::AddEntry(s.text, s.position, s.select, s.key, s.help);
      break;
    case Step::kEnd:
      menu::EndLevel();
      break;
  }
}

std::vector<ItemKey> hookCalls;
void RecordHook(ItemKey key) { hookCalls.push_back(key); }

struct HelpCall {
  int number;
  menu::MenuTree* tree;
  std::uint16_t key;
  bool operator==(const HelpCall&) const = default;
};
std::vector<HelpCall> helpCalls;
void RecordHelp(int number, menu::MenuTree* tree, std::uint16_t key) {
  helpCalls.push_back({number, tree, key});
}

// The open path: the current entry's key of each open level, root first.
std::vector<ItemKey> OpenPath(const menu::MenuTree* tree) {
  std::vector<ItemKey> path;
  for (const menu::LevelStackNode* n = tree->levelStack; n != nullptr; n = n->next)
    path.insert(path.begin(), n->level->current != nullptr ? n->level->current->key : 0);
  return path;
}

struct WalkCase {
  const char* name;
  std::vector<KeyCode> keys;  // F10 is added at the end for the walks that do not end
  ItemKey result;
  std::uint8_t ending;
  std::vector<ItemKey> path;
  std::vector<ItemKey> hooks;  // after the first call's own, for the root's File
};

class MenuChoice : public menu_test::MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    hookCalls.clear();
    helpCalls.clear();
    menu::HighlightHook = RecordHook;
  }
  void Build(const menu::ChoiceKeys& keys = Probe(), menu::EntryTextHook hook = nullptr) {
    menu::FreeMenuTree(tree);
    tree = menu::CreateMenu(keys, hook);
    for (const Step& s : kTree) RunStep(s);
    menu::RewindMenu(tree);
    ASSERT_FALSE(menu::MenuError);
  }
  // F10 ends a choice where it stands, so that a walk can be looked at.
  static menu::ChoiceKeys Probe() {
    menu::ChoiceKeys keys;
    menu::IncludeChoiceKey(keys, 0xC4);
    return keys;
  }
  ItemKey Run(std::vector<KeyCode> keys) {
    screen::SetScriptedKeys(keys);
    ending = 0xEE;
    return menu::RunMenu(tree, ending);
  }
  // Walks the tree as built: the key it gives, its ending character, the open
  // path it leaves and the hook calls it makes, the script not run dry.
  void ExpectWalk(const WalkCase& c) {
    hookCalls.clear();
    std::vector<KeyCode> keys = c.keys;
    if (c.ending == 0xC4) keys.push_back(F10);
    EXPECT_EQ(Run(keys), c.result);
    EXPECT_EQ(ending, c.ending);
    EXPECT_FALSE(screen::ScriptExhausted());
    EXPECT_EQ(OpenPath(tree), c.path);
    std::vector<ItemKey> hooks = {1};
    hooks.insert(hooks.end(), c.hooks.begin(), c.hooks.end());
    EXPECT_EQ(hookCalls, hooks);
  }
  std::uint8_t ending = 0;
};

TEST_F(MenuChoice, CommandsOnBarsAndColumns) {
  const WalkCase cases[] = {
      // Root bar.
      {"Right: next bar entry", {Right}, 2, 0xC4, {2}, {2}},
      {"Left on the first entry: the last", {Left}, 5, 0xC4, {5}, {5}},
      {"Right on the last entry: the first", {End, Right}, 1, 0xC4, {1}, {5, 1}},
      {"End, Home", {End, Home}, 1, 0xC4, {1}, {5, 1}},
      {"Down opens the sub-level", {Down}, 11, 0xC4, {1, 11}, {11}},
      {"Up opens the sub-level", {Up}, 11, 0xC4, {1, 11}, {11}},
      {"Enter opens the sub-level", {Enter}, 11, 0xC4, {1, 11}, {11}},
      {"Up and Down on a root leaf do nothing", {Right, Right, Down, Up}, 0x10003, 0xC4,
       {0x10003}, {2, 0x10003}},
      {"Esc at the root", {Esc}, 1, 27, {1}, {}},
      // Column under a bar.
      {"Down: next entry", {Down, Down}, 12, 0xC4, {1, 12}, {11, 12}},
      {"Up on the first entry: the last", {Down, Up}, 13, 0xC4, {1, 13}, {11, 13}},
      {"Down on the last entry: the first", {Down, End, Down}, 11, 0xC4, {1, 11},
       {11, 13, 11}},
      {"End, Home", {Down, End, Home}, 11, 0xC4, {1, 11}, {11, 13, 11}},
      {"Right: next bar entry, its column opened", {Down, Right}, 21, 0xC4, {2, 21},
       {11, 2, 21}},
      {"Left: previous bar entry (wrapping), its bar opened", {Down, Left}, 5, 0xC4, {5},
       {11, 5}},
      {"Right onto a bar leaf opens nothing", {Enter, Right, Right}, 0x10003, 0xC4, {0x10003},
       {11, 2, 21, 0x10003}},
      {"Right on an entry with a sub-level still steps in the bar", {Down, Down, Right}, 21,
       0xC4, {2, 21}, {11, 12, 2, 21}},
      {"Enter on a leaf chooses it", {Down, Enter}, 11, 13, {1, 11}, {11}},
      {"Esc closes the column and highlights its owner", {Down, Esc}, 1, 0xC4, {1}, {11, 1}},
      // Column under a column.
      {"Right opens the entry's sub-level", {Down, End, Enter, Down, Right}, 1321, 0xC4,
       {1, 13, 132, 1321}, {11, 13, 131, 132, 1321}},
      {"Left opens the entry's sub-level", {Down, End, Enter, Down, Left}, 1321, 0xC4,
       {1, 13, 132, 1321}, {11, 13, 131, 132, 1321}},
      {"Left and Right on a leaf do nothing", {Down, End, Enter, Right, Left}, 131, 0xC4,
       {1, 13, 131}, {11, 13, 131}},
      {"Up and Down move inside it", {Down, End, Enter, Down}, 132, 0xC4, {1, 13, 132},
       {11, 13, 131, 132}},
      {"Esc goes back one level only", {Down, End, Enter, Esc}, 13, 0xC4, {1, 13},
       {11, 13, 131, 13}},
      // Bar under a column.
      {"Enter opens it", {Down, Down, Enter}, 121, 0xC4, {1, 12, 121}, {11, 12, 121}},
      {"Down on a leaf: next entry of the column, its sub-level opened",
       {Down, Down, Enter, Down}, 131, 0xC4, {1, 13, 131}, {11, 12, 121, 13, 131}},
      {"Up on a leaf: previous entry of the column", {Down, Down, Enter, Up}, 11, 0xC4,
       {1, 11}, {11, 12, 121, 11}},
      {"Right moves inside it", {Down, Down, Enter, Right}, 122, 0xC4, {1, 12, 122},
       {11, 12, 121, 122}},
      {"Down on an entry with a sub-level opens it", {Down, Down, Enter, Right, Down}, 1221,
       0xC4, {1, 12, 122, 1221}, {11, 12, 121, 122, 1221}},
      // Bar under a bar.
      {"Down opens the bar", {End, Left, Down}, 41, 0xC4, {4, 41}, {5, 4, 41}},
      {"Up and Down on a leaf do nothing", {End, Left, Down, Up, Down}, 41, 0xC4, {4, 41},
       {5, 4, 41}},
      {"Down on an entry with a sub-level opens it", {End, Left, Down, Right, Down}, 421, 0xC4,
       {4, 42, 421}, {5, 4, 41, 42, 421}},
      {"Right in its column steps in the bar", {End, Left, Down, Right, Down, Right}, 41, 0xC4,
       {4, 41}, {5, 4, 41, 42, 421, 41}},
      // Keys that do nothing.
      {"F1 without a help hook, Tab, F2, DEL, ^Q x", {F1, Tab, F2, 0x0E7F, 0x1011, Key('x')}, 1,
       0xC4, {1}, {}},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.name);
    Build();
    ExpectWalk(c);
  }
}

screen::ShortString Disguise(std::string_view text, ItemKey) {
  return screen::Short(std::string(text.size(), 'z'));
}

TEST_F(MenuChoice, HotCharacters) {
  const WalkCase cases[] = {
      {"lower case opens as its capital", {Key('e')}, 21, 0xC4, {2, 21}, {2, 21}},
      {"capital", {Key('E')}, 21, 0xC4, {2, 21}, {2, 21}},
      {"a leaf is chosen, ending 13", {Key('v')}, 0x10003, 13, {0x10003}, {0x10003}},
      {"the hot character need not be the first letter", {Key('e'), Key('U')}, 21, 13,
       {2, 21}, {2, 21, 21}},
      {"of two with the same hot character, the first", {Key('e'), Key('c')}, 22, 13, {2, 22},
       {2, 21, 22}},
      {"only the current level is searched", {Key('e'), Key('f')}, 21, 0xC4, {2, 21}, {2, 21}},
      {"no match: nothing", {Key('q'), Key('1')}, 1, 0xC4, {1}, {}},
      {"characters from 0x80 take no part", {Key('\x87'), Key('\x80')}, 1, 0xC4, {1}, {}},
  };
  for (menu::EntryTextHook hook : {menu::EntryTextHook{nullptr}, Disguise}) {
    for (const WalkCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (hook ? " (with a text hook)" : ""));
      Build(Probe(), hook);
      ExpectWalk(c);
    }
  }
  // The text the hook shows is not what is matched.
  Build(Probe(), Disguise);
  EXPECT_EQ(Run({Key('z'), F10}), 1);
  EXPECT_EQ(OpenPath(tree), (std::vector<ItemKey>{1}));
}

TEST_F(MenuChoice, ChoiceKeysEndTheChoiceBeforeAnythingElse) {
  menu::ChoiceKeys keys;
  menu::IncludeChoiceKey(keys, 0xC4);       // F10
  menu::IncludeChoiceKey(keys, 'f');        // also File's hot character
  menu::IncludeChoiceKey(keys, 0x50 | 0x80);  // Down arrow
  EXPECT_TRUE(menu::HasChoiceKey(keys, 'f'));
  EXPECT_FALSE(menu::HasChoiceKey(keys, 'F'));
  EXPECT_FALSE(menu::HasChoiceKey(keys, 0x44));
  const WalkCase cases[] = {
      {"F10 as 0xC4", {F10}, 1, 0xC4, {1}, {}},
      {"a hot character in the set", {Key('f')}, 1, 'f', {1}, {}},
      {"a bound extended key in the set", {Right, Down}, 2, 0xD0, {2}, {2}},
      {"the same hot character outside the set", {Key('F'), F10}, 11, 0xC4, {1, 11}, {1, 11}},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.name);
    Build(keys);
    ExpectWalk(c);
  }
}

TEST_F(MenuChoice, HelpHookGetsThreeTheTreeAndTheKeysLowBits) {
  Build();
  menu::HelpHook = RecordHelp;
  EXPECT_EQ(Run({Right, Right, F1, Down, Down, F1, F10}), 0x10003);
  EXPECT_EQ(helpCalls, (std::vector<HelpCall>{{3, tree, 0x0003}, {3, tree, 0x0003}}));
  EXPECT_EQ(Run({Left, Left, Down, F1, F10}), 11);
  EXPECT_EQ(helpCalls.back(), (HelpCall{3, tree, 11}));
}

TEST_F(MenuChoice, CallsResumeWhereTheLastOneEnded) {
  Build();
  screen::CursorState cursor = {33, 12, screen::CursorBlock};
  screen::SetCursorState(cursor);
  EXPECT_EQ(Run({Down, Enter}), 11);
  EXPECT_EQ(ending, 13);
  EXPECT_EQ(screen::GetCursorState(), cursor);
  EXPECT_EQ(hookCalls, (std::vector<ItemKey>{1, 11}));

  // The chosen leaf (row 4, columns 3-10 of the File column) is drawn again,
  // highlighted, and the hook is not called.
  for (int col = 3; col <= 10; ++col) screen::WriteAt("#", 4, col, 0x07);
  hookCalls.clear();
  EXPECT_EQ(Run({F10}), 11);
  EXPECT_TRUE(hookCalls.empty());
  for (int col = 3; col <= 10; ++col) {
    EXPECT_EQ(screen::CellAt(4, col).ch, " Open   "[col - 3]);
    EXPECT_EQ(screen::CellAt(4, col).attr, 0x70);
  }
  EXPECT_EQ(OpenPath(tree), (std::vector<ItemKey>{1, 11}));

  // Esc, Esc: back on the root and out; the next call resumes on the root,
  // with the screen under the closed column as it was before it opened.
  EXPECT_EQ(Run({Esc, Esc}), 1);
  EXPECT_EQ(ending, 27);
  EXPECT_EQ(Run({Right, F10}), 2);
  EXPECT_EQ(OpenPath(tree), (std::vector<ItemKey>{2}));
}

TEST_F(MenuChoice, ClosingASubLevelPutsBackTheScreenUnderIt) {
  for (int row = 1; row <= screen::ScreenRows; ++row)
    for (int col = 1; col <= screen::ScreenColumns; ++col)
      screen::WriteAt(std::string(1, static_cast<char>('a' + (row + col) % 26)), row, col,
                      static_cast<std::uint8_t>(row));
  Build();
  Run({F10});
  const screen::Frame rootShown = screen::CurrentFrame();
  Run({Down, End, Enter, Esc, Esc, F10});
  EXPECT_EQ(ending, 0xC4);
  EXPECT_EQ(std::memcmp(rootShown.cells, screen::CurrentFrame().cells, sizeof rootShown.cells), 0);
}

// ---- Memory running out ------------------------------------------------------

// The tree as a plain description, to see that a failed call changed nothing.
std::string Describe(const menu::MenuLevel* level) {
  if (level == nullptr) return "-";
  std::string s = "[" + std::to_string(level->left) + "," + std::to_string(level->top) + "," +
                  std::to_string(level->right) + "," + std::to_string(level->bottom) + " " +
                  std::string(menu::TextOf(level->header)) + ":";
  for (const menu::MenuEntry* e = level->first; e != nullptr; e = e->next) {
    s += " " + std::string(menu::TextOf(e->name)) + "=" + std::to_string(e->key);
    if (e == level->current) s += "*";
    if (e->subLevel != nullptr) s += Describe(e->subLevel);
  }
  return s + "]";
}
std::string Describe(const menu::MenuTree* tree) {
  if (tree == nullptr) return "no tree";
  std::string s = Describe(tree->root) + " open:";
  for (const menu::LevelStackNode* n = tree->levelStack; n != nullptr; n = n->next)
    s += " " + Describe(n->level).substr(0, 12);
  return s + (tree->shown ? " shown" : "");
}

// Builds the tree step by step; when a step meets MenuError, the tree must
// stay as it was before that step through all the steps after it.
TEST_F(MenuChoice, EveryAllocationOfConstructionMayFail) {
  // The description after CreateMenu and after each step of a build that
  // meets no failure.
  std::vector<std::string> clean;
  tree = menu::CreateMenu(Probe(), nullptr);
  clean.push_back(Describe(tree));
  for (const Step& s : kTree) {
    RunStep(s);
    clean.push_back(Describe(tree));
  }
  menu::FreeMenuTree(tree);
  const long total = screen::AllocationRequests();

  for (long n = 1;; ++n) {
    SCOPED_TRACE("failing allocation " + std::to_string(n));
    menu::ResetMenuSystem();
    screen::ResetAllocationCounts();
    screen::FailAllocationAt(n);
    tree = menu::CreateMenu(Probe(), nullptr);
    // The state the tree froze in: "no tree" when CreateMenu failed.
    std::string frozen;
    if (menu::MenuError) frozen = "no tree";
    for (std::size_t i = 0; i < kTree.size(); ++i) {
      RunStep(kTree[i]);
      if (menu::MenuError && frozen.empty()) frozen = clean[i];
      if (menu::MenuError) {
        EXPECT_EQ(Describe(tree), frozen) << "after step " << i;
      }
    }
    if (!menu::MenuError) {
      EXPECT_EQ(n, total + 1) << "every allocation was made to fail once";
      menu::FreeMenuTree(tree);
      break;
    }
    EXPECT_EQ(screen::AllocationRequests(), n) << "no request after the failure";
    EXPECT_EQ(menu::CreateMenu(Probe(), nullptr), nullptr);
    menu::RewindMenu(tree);
    EXPECT_EQ(Describe(tree), frozen);
    screen::SetScriptedKeys(std::vector<KeyCode>{Down, Enter});
    std::uint8_t end = 0xEE;
    EXPECT_EQ(menu::RunMenu(tree, end), 0);
    EXPECT_EQ(end, 0);
    EXPECT_EQ(screen::ScriptedKeysLeft(), 2u);
    menu::FreeMenuTree(tree);
    EXPECT_EQ(screen::BlocksHeld(), 0);
    ASSERT_LT(n, 1000);
  }
}

// Runs a walk that opens and closes levels of every kind, with the nth
// allocation from the first call on failing.
TEST_F(MenuChoice, EveryAllocationOfTheWalkMayFail) {
  const std::vector<KeyCode> walk = {Down, Down, Enter, Down, Right, Esc, Esc, Right,
                                     End,  Left, Down,  Right, Down, Left, Enter};
  for (long n = 1;; ++n) {
    SCOPED_TRACE("failing allocation " + std::to_string(n));
    menu::ResetMenuSystem();
    menu::HighlightHook = RecordHook;
    Build();
    screen::FailAllocationAt(n);
    ItemKey result = Run(walk);
    if (!menu::MenuError) {
      EXPECT_EQ(result, 41) << "the walk ends on Alpha";
      EXPECT_EQ(ending, 13);
      EXPECT_GT(n, 1);
      break;
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ending, 0);
    // Nothing more happens: no key is read, nothing is drawn.
    const std::string before = Describe(tree);
    const screen::Frame screenBefore = screen::CurrentFrame();
    std::size_t left = screen::ScriptedKeysLeft();
    ending = 0xEE;
    EXPECT_EQ(menu::RunMenu(tree, ending), 0);
    EXPECT_EQ(ending, 0);
    EXPECT_EQ(screen::ScriptedKeysLeft(), left);
    EXPECT_EQ(Describe(tree), before);
    EXPECT_EQ(std::memcmp(screenBefore.cells, screen::CurrentFrame().cells, sizeof screenBefore.cells), 0);
    menu::FreeMenuTree(tree);
    EXPECT_EQ(screen::BlocksHeld(), 0);
    ASSERT_LT(n, 1000);
  }
}

// ---- The mouse ------------------------------------------------------------------

// Where the test tree's entries stand (column, row), from the construction above:
//   root bar rows 1-3:     File 3-6, Edit 9-12, View 15-18, Tools 21-25, row 2
//   File column 2-11:      Open row 4, Save row 5, Export row 6, columns 3-10
//   Save bar 10-23, 6-8:   Local 11-15, Remote 18-23, row 7 (over the File
//                          column's right edge on rows 6-7)
//   Tools bar (unframed):  Alpha 20-24, Beta 27-30, row 3
//   Edit column (unframed) at column 8: Cut row 3, Copy row 4, Clear row 5
screen::InputEvent L(int col, int row) { return screen::MouseInput(screen::MouseButton::Left, col, row); }
screen::InputEvent R(int col, int row) { return screen::MouseInput(screen::MouseButton::Right, col, row); }
screen::InputEvent M(int col, int row) { return screen::MouseInput(screen::MouseButton::Middle, col, row); }
screen::InputEvent W(int col, int row) { return screen::MouseInput(screen::MouseButton::Wheel, col, row); }
screen::InputEvent K(KeyCode key) { return screen::KeyInput(key); }

struct MouseCase {
  const char* name;
  std::vector<screen::InputEvent> input;  // F10 is added at the end for the walks that do not end
  ItemKey result;
  std::uint8_t ending;
  std::vector<ItemKey> path;
  std::vector<ItemKey> hooks;  // after the first call's own, for the root's File
};

constexpr KeyCode CtrlQ = 0x1011, CtrlR = 0x1312;

const MouseCase kMouseCases[] = {
    // Left press on an entry of the current level: as its hot character.
    {"a root leaf is chosen, ending 13", {L(15, 2)}, 0x10003, 13, {0x10003}, {0x10003}},
    {"a root entry opens its column", {L(3, 2)}, 11, 0xC4, {1, 11}, {1, 11}},
    {"its last cell counts", {L(12, 2)}, 21, 0xC4, {2, 21}, {2, 21}},
    {"a column entry opens its bar", {K(Enter), L(4, 5)}, 121, 0xC4, {1, 12, 121}, {11, 12, 121}},
    {"anywhere on a column's row inside the frame", {K(Enter), L(10, 6)}, 131, 0xC4,
     {1, 13, 131}, {11, 13, 131}},
    {"a sub-bar entry opens its column", {K(Down), K(Down), K(Enter), L(23, 7)}, 1221, 0xC4,
     {1, 12, 122, 1221}, {11, 12, 121, 122, 1221}},
    {"a sub-bar leaf is chosen", {L(21, 2), L(24, 3)}, 41, 13, {4, 41}, {4, 41, 41}},
    {"an unframed column's entry", {L(9, 2), L(8, 5)}, 23, 13, {2, 23}, {2, 21, 23}},
    // Left press on an entry of a lower open level.
    {"a lower column's entry, a bar open above it", {K(Down), K(Down), K(Enter), L(4, 6)}, 131,
     0xC4, {1, 13, 131}, {11, 12, 121, 13, 131}},
    {"a lower column's leaf is chosen", {K(Down), K(Down), K(Enter), L(4, 4)}, 11, 13, {1, 11},
     {11, 12, 121, 11}},
    {"the entry whose bar is open: closed and opened again", {K(Down), K(Down), K(Enter), L(4, 5)},
     121, 0xC4, {1, 12, 121}, {11, 12, 121, 12, 121}},
    {"the root's entry, two levels open", {K(Down), K(Down), K(Enter), L(22, 2)}, 41, 0xC4,
     {4, 41}, {11, 12, 121, 4, 41}},
    {"the root's leaf, three levels open", {K(Down), K(Down), K(Enter), K(Right), K(Down), L(16, 2)},
     0x10003, 13, {0x10003}, {11, 12, 121, 122, 1221, 0x10003}},
    // Anywhere else: nothing.
    {"a lower entry's cell under an upper level's frame", {K(Down), K(Down), K(Enter), L(10, 6)},
     121, 0xC4, {1, 12, 121}, {11, 12, 121}},
    {"outside every level", {L(60, 20), L(80, 25), L(1, 12)}, 1, 0xC4, {1}, {}},
    {"frames and the room between bar entries", {L(1, 1), L(7, 2), L(26, 2), L(33, 3)}, 1, 0xC4,
     {1}, {}},
    {"outside every level, a column open", {K(Enter), L(60, 20), L(2, 4), L(11, 4)}, 11, 0xC4,
     {1, 11}, {11}},
    // Right press: Esc at every depth, wherever it is.
    {"right at the root ends the choice, ending 27", {R(60, 20)}, 1, 27, {1}, {}},
    {"right in a column closes it", {K(Enter), R(4, 4)}, 1, 0xC4, {1}, {11, 1}},
    {"right in a sub-bar closes it", {K(Down), K(Down), K(Enter), R(1, 1)}, 12, 0xC4, {1, 12},
     {11, 12, 121, 12}},
    {"right in the fourth level closes it", {K(Down), K(Down), K(Enter), K(Right), K(Down), R(5, 5)},
     122, 0xC4, {1, 12, 122}, {11, 12, 121, 122, 1221, 122}},
    // The middle button and the wheel do nothing.
    {"middle and wheel", {M(3, 2), W(3, 2), M(60, 20), W(60, 20)}, 1, 0xC4, {1}, {}},
    // Keys go on as before between presses; a press while a key sequence is
    // half typed is passed over.
    {"a key after a press", {L(3, 2), K(Down)}, 12, 0xC4, {1, 12}, {1, 11, 12}},
    {"a press inside ^Q ^R", {K(Right), K(Right), K(CtrlQ), L(3, 2), K(CtrlR)}, 1, 0xC4, {1},
     {2, 0x10003, 1}},
};

TEST_F(MenuChoice, MousePresses) {
  for (const MouseCase& c : kMouseCases) {
    SCOPED_TRACE(c.name);
    Build();
    hookCalls.clear();
    std::vector<screen::InputEvent> input = c.input;
    if (c.ending == 0xC4) input.push_back(K(F10));
    screen::SetScriptedInput(input);
    ending = 0xEE;
    EXPECT_EQ(menu::RunMenu(tree, ending), c.result);
    EXPECT_EQ(ending, c.ending);
    EXPECT_EQ(screen::ScriptedKeysLeft(), 0u);
    EXPECT_FALSE(screen::ScriptExhausted());
    EXPECT_EQ(OpenPath(tree), c.path);
    std::vector<ItemKey> hooks = {1};
    hooks.insert(hooks.end(), c.hooks.begin(), c.hooks.end());
    EXPECT_EQ(hookCalls, hooks);
  }
}

// A binding that holds nothing, not even Esc or Enter: presses work as
// before, since they never go through the key lookup.
TEST_F(MenuChoice, PressesDoNotDependOnTheKeyBinding) {
  const std::uint8_t empty[menu::KeyTableAreaSize] = {};
  Build();
  const std::vector<screen::InputEvent> input = {L(3, 2), K(Esc), R(1, 1), L(9, 2), K(Enter),
                                                 L(8, 4)};
  screen::SetScriptedInput(input);
  ending = 0xEE;
  EXPECT_EQ(menu::RunMenuWith(tree, empty, ending), 22);
  EXPECT_EQ(ending, 13);
  EXPECT_EQ(OpenPath(tree), (std::vector<ItemKey>{2, 22}));
  EXPECT_EQ(hookCalls, (std::vector<ItemKey>{1, 1, 11, 1, 2, 21, 22}));
}

// The keys reach the menu through a plugged-in reader only: no presses then.
KeyCode PluggedReader() { return screen::ReadKeyCode(); }

TEST_F(MenuChoice, APluggedInKeyReaderGivesKeysOnly) {
  Build();
  menu::MenuKeyReader = PluggedReader;
  const std::vector<screen::InputEvent> input = {L(15, 2), K(Right), R(1, 1), K(F10)};
  screen::SetScriptedInput(input);
  EXPECT_EQ(menu::RunMenu(tree, ending), 2);
  EXPECT_EQ(ending, 0xC4);
  EXPECT_EQ(OpenPath(tree), (std::vector<ItemKey>{2}));
}

// ---- Signals ----------------------------------------------------------------------

// Arrows and Enter only: after a signal every read is Esc, which this binds to nothing.
constexpr std::uint8_t kNoEscBinding[menu::KeyTableAreaSize] = {
    3, 0x00, 0x48, menu::CmdUp,    3, 0x00, 0x50, menu::CmdDown, 3, 0x00, 0x4B, menu::CmdLeft,
    3, 0x00, 0x4D, menu::CmdRight, 2, 0x0D,       menu::CmdSelect, 0};

// Reads keys for the menu, and brings the signal once the script has run out.
// A menu that keeps reading after the signal is stopped by an Enter after
// 100 reads, so that the fault shows as a wrong ending instead of a hang.
// Through the screen's own reader a menu that goes on after the signal never
// calls out again; there an alarm ends the test program instead.
int readsAfterSignal = 0;
KeyCode SignallingReader() {
  if (screen::InterruptSignal() != 0 && ++readsAfterSignal > 100) return Enter;
  if (screen::ScriptedKeysLeft() == 0) screen::InjectSignal(SIGTERM);
  return screen::ReadKeyCode();
}

TEST_F(MenuChoice, ASignalEndsTheChoiceAtOnceWhateverTheBinding) {
  struct SignalCase {
    const char* name;
    std::vector<KeyCode> keys;  // read before the signal
    bool plugged;               // through a plugged-in key reader, else the screen's own
    std::vector<ItemKey> path;  // the levels left open
  };
  const SignalCase cases[] = {
      {"at the first wait, the screen's reader", {}, false, {1}},
      {"at the first wait, a plugged-in reader", {}, true, {1}},
      {"two levels down", {Down, Down}, false, {1, 12}},
      {"three levels down, a plugged-in reader", {Down, Down, Enter}, true, {1, 12, 121}},
  };
  for (const SignalCase& c : cases) {
    SCOPED_TRACE(c.name);
    screen::InitScreen();
    Build();
    readsAfterSignal = 0;
    menu::MenuKeyReader = c.plugged ? SignallingReader : screen::ReadKeyCode;
    screen::SetScriptedKeys(c.keys);
    screen::Backend b = screen::ScriptedBackend();
    b.readInput = [](const screen::Frame& frame, const screen::CursorState& cursor, screen::InputEvent* event) {
      if (screen::ScriptedKeysLeft() == 0) screen::InjectSignal(SIGTERM);
      return screen::ScriptedBackend().readInput(frame, cursor, event);
    };
    screen::SetBackend(b);
    ending = 0xEE;
    alarm(10);
    ItemKey result = menu::RunMenuWith(tree, kNoEscBinding, ending);
    alarm(0);
    screen::SetBackend(screen::ScriptedBackend());
    EXPECT_EQ(screen::InterruptSignal(), SIGTERM);
    EXPECT_EQ(ending, 27) << "not ended as Esc on the root";
    EXPECT_EQ(result, 1) << "the root's highlighted entry";
    EXPECT_EQ(readsAfterSignal, 0);
    EXPECT_EQ(OpenPath(tree), c.path);
    // A later call ends at once too, reading nothing.
    ending = 0xEE;
    EXPECT_EQ(menu::RunMenuWith(tree, kNoEscBinding, ending), 1);
    EXPECT_EQ(ending, 27);
  }
  menu::MenuKeyReader = screen::ReadKeyCode;
}

}  // namespace
