// Fuzzes the menu walk: RunMenu called in a loop, as the program's main loop
// does, over the element menu or over a test menu of every level shape (bars
// and columns, framed and unframed, a column under a bar, a column under a
// column, a bar under a column and under a bar, an empty column, headers,
// help rows, hot characters, texts cut at the screen's edge), on any key
// stream, with an allocation failing at any point.
//
// Input: a variant byte, a byte N for the allocation that fails (0: none),
// then the keys: a byte below 0xF0 picks one of the keys the menu reacts to
// (arrows, Esc, Enter, letters, control keys); 0xF0 and above takes the next
// two bytes as a raw KeyCode. Once the keys run out the scripted keyboard
// gives Esc, so every walk has to come back to the root and end.
//
// Variant byte: bits 0-1 the menu (0 element menu, 1 test menu, 2 test menu
// with an entry text hook, 3 the program's whole main loop with its colour
// picker); bit 2 the failing allocation counts from the first RunMenu rather
// than from the start of construction; bit 3 a monochrome screen; bit 4 a
// help hook; bit 5 choice keys.
//
// Checked beyond ASan/UBSan/LSan: every walk ends within a bound of calls
// and key reads; RunMenu puts the cursor back; its ending character and key
// fit what ended the choice; the hooks get keys of the tree; cells outside
// the open levels and their help rows never change; closing every open level
// gives back the screen as it was before the first call; MenuError only with
// a failing allocation; nothing is left allocated once the tree is freed.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "menu/menu.h"
#include "screen/memory.h"
#include "screen/popup_windows.h"
#include "tests/common/scripted_backend.h"
#include "screen/text_screen.h"
#include "setup/colour_table.h"
#include "setup/element_menu.h"
#include "setup/main_loop.h"

using namespace vrex;

namespace {

using menu::ItemKey;
using menu::KeyCode;
using menu::MenuEntry;
using menu::MenuLevel;
using menu::MenuTree;
using screen::Cell;
using screen::ScreenColumns;
using screen::ScreenRows;

[[noreturn]] void Fail(const char* what, long expected, long got) {
  std::fprintf(stderr, "fuzz_menu: %s: expected %ld, got %ld\n", what, expected, got);
  std::abort();
}

// ---- Keys ----------------------------------------------------------------------

constexpr KeyCode Ctrl(char letter, std::uint8_t scan) {
  return static_cast<KeyCode>((scan << 8) | (letter - '@'));
}
constexpr KeyCode Char(char ch, std::uint8_t scan) {
  return static_cast<KeyCode>((scan << 8) | static_cast<std::uint8_t>(ch));
}

// The keys the menu reacts to, the moves several times over so that walks go
// deep; then hot characters of both menus, keys of two-key sequences and keys
// that do nothing.
constexpr std::array<KeyCode, 64> FrequentKeys = {
    screen::KeyUp, screen::KeyDown, screen::KeyLeft, screen::KeyRight, screen::KeyEsc,
    screen::KeyEnter, screen::KeyUp, screen::KeyDown, screen::KeyLeft, screen::KeyRight,
    screen::KeyEnter, screen::KeyEnter, screen::KeyDown, screen::KeyRight, screen::KeyEsc,
    screen::KeyHome, screen::KeyEnd, screen::KeyF1, 0x4400 /* F10 */, 0x3C00 /* F2 */,
    Ctrl('E', 0x12), Ctrl('W', 0x11), Ctrl('X', 0x2D), Ctrl('Z', 0x2C), Ctrl('S', 0x1F),
    Ctrl('D', 0x20), Ctrl('Q', 0x10), Ctrl('R', 0x13), Ctrl('C', 0x2E), Char('r', 0x13),
    Char('c', 0x2E), Char('x', 0x2D), Char('p', 0x19), Char('m', 0x32), Char('b', 0x30),
    Char('s', 0x1F), Char('e', 0x12), Char('R', 0x13), Char('h', 0x23), Char('d', 0x1E),
    Char('f', 0x21), Char('u', 0x16), Char('n', 0x31), Char('S', 0x1F), Char('F', 0x21),
    Char('o', 0x18), Char('a', 0x1E), Char('t', 0x14), Char('v', 0x2F), Char('y', 0x15),
    Char('z', 0x2C), Char('l', 0x26), Char('i', 0x17), Char('q', 0x10), Char('1', 0x02),
    Char(' ', 0x39), screen::KeyTab, 0x0E7F /* DEL */, 0x0082 /* 0x82 alone */,
    0x00E9 /* 0xE9 alone */, screen::KeyPgDn, screen::KeyIns, 0x0000, screen::KeyBackspace,
};

std::vector<KeyCode> KeysOf(const std::uint8_t* data, std::size_t size) {
  std::vector<KeyCode> keys;
  for (std::size_t i = 0; i < size;) {
    const std::uint8_t b = data[i++];
    if (b >= 0xF0 && i + 2 <= size) {
      keys.push_back(static_cast<KeyCode>(data[i] | (data[i + 1] << 8)));
      i += 2;
    } else {
      keys.push_back(FrequentKeys[b % FrequentKeys.size()]);
    }
  }
  return keys;
}

// Every key read goes through here: a walk that keeps reading long after the
// script has run out would never end.
long readLimit = 0;
long reads = 0;
int CountingReadKey(const screen::Frame& frame, const screen::CursorState& cursor, screen::InputEvent* event) {
  if (++reads > readLimit) Fail("key reads in one run", readLimit, reads);
  return screen::ScriptedBackend().readInput(frame, cursor, event);
}

// ---- The test menu ------------------------------------------------------------

constexpr screen::BoxChars SingleFrame = {0xDA, 0xC0, 0xBF, 0xD9, 0xC4, 0xB3};
constexpr screen::BoxChars DoubleFrame = {0xC9, 0xC8, 0xBB, 0xBC, 0xCD, 0xBA};
constexpr menu::MenuPalette BarColours = {0x1F, 0x1E, 0x17, 0x70, 0x1C, 0x0E, 0x00, 0x00};
constexpr menu::MenuPalette ColumnColours = {0x2F, 0x2E, 0x27, 0x4F, 0x2C, 0x3E, 0x01, 0x02};

// Same length or shorter than the text, so that a hooked text never reaches
// past the level it is drawn in: reversed for odd keys, halved for even ones.
screen::ShortString ShrinkingHook(std::string_view text, ItemKey key) {
  screen::ShortString s = screen::Short(text);
  if (key % 2 != 0) {
    std::reverse(s.chars, s.chars + s.length);
  } else {
    s.length = static_cast<std::uint8_t>(s.length / 2);
  }
  return s;
}

void BuildTestMenu(MenuTree*& tree, bool textHook, bool choiceKeys) {
  using menu::AddEntry;
  using menu::BeginLevel;
  using menu::EndLevel;
  using menu::LayoutHorizontal;
  using menu::LayoutVertical;
  using menu::NoFrame;

  menu::ChoiceKeys keys{};
  if (choiceKeys) {
    menu::IncludeChoiceKey(keys, 'q');
    menu::IncludeChoiceKey(keys, 0xC4);  // F10
    menu::IncludeChoiceKey(keys, 0x09);  // Tab
  }
  const std::string longHelp(300, 'h');

  tree = menu::CreateMenu(keys, textHook ? ShrinkingHook : nullptr);
  BeginLevel(1, 1, 25, LayoutHorizontal, DoubleFrame, BarColours, "Fuzz test menu");
  AddEntry("File", 2, 1, 100, "Files");
  BeginLevel(2, 3, 25, LayoutVertical, SingleFrame, ColumnColours, "File");
  AddEntry("Open", 1, 1, 110, "Open a file");
  AddEntry("Save", 2, 1, 111, "");
  AddEntry("Save as", 3, 6, 112, "");
  AddEntry("Recent", 4, 1, 113, "Recently used");
  BeginLevel(12, 7, 24, LayoutVertical, NoFrame, ColumnColours, "Not shown: no frame");
  AddEntry("one", 1, 1, 120, "");
  AddEntry("two", 2, 2, 121, "");
  AddEntry("three", 3, 9, 122, "hot position past the name");
  AddEntry("Sub bar", 4, 1, 123, "");
  BeginLevel(30, 12, 0, LayoutHorizontal, SingleFrame, BarColours, "");
  AddEntry("Left", 1, 1, 130, "");
  AddEntry("Middle", 6, 1, 131, "");
  AddEntry("Right", 13, 1, 132, "");
  EndLevel();
  EndLevel();
  AddEntry("Quit", 6, 1, 114, longHelp);
  EndLevel();
  AddEntry("Edit", 8, 1, 101, "");
  BeginLevel(8, 3, 0, LayoutVertical, DoubleFrame, ColumnColours,
             "A header far longer than the column is wide");
  AddEntry("Cut", 1, 1, 140, "");
  AddEntry("Copy", 2, 1, 141, "");
  AddEntry("Paste", 3, 1, 142, "");
  AddEntry("Deep", 4, 1, 143, "");
  BeginLevel(50, 5, 23, LayoutVertical, SingleFrame, ColumnColours, "Deep");
  AddEntry("A name long enough to run past the last column of the screen", 1, 3, 150, "");
  AddEntry("Empty", 2, 1, 151, "");
  BeginLevel(60, 8, 0, LayoutVertical, SingleFrame, BarColours, "");
  EndLevel();
  AddEntry("Last", 3, 0, 152, "");
  EndLevel();
  EndLevel();
  AddEntry("View", 14, 1, 102, "");
  BeginLevel(14, 18, 2, LayoutVertical, SingleFrame, ColumnColours, "View");
  static constexpr std::array<std::string_view, 10> ViewNames = {
      "Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot", "Golf", "Hotel", "India", "Juliet"};
  for (std::size_t i = 0; i < ViewNames.size(); ++i)
    AddEntry(ViewNames[i], static_cast<std::uint8_t>(i + 1), 1, static_cast<ItemKey>(160 + i), "");
  EndLevel();
  AddEntry("Bars", 20, 1, 103, "");
  BeginLevel(20, 3, 25, LayoutHorizontal, NoFrame, BarColours, "");
  AddEntry("x", 1, 1, 170, "");
  AddEntry("y", 3, 1, 171, "");
  AddEntry("z", 5, 0, 172, "");
  EndLevel();
  AddEntry("Help", 27, 1, 104, "Press F1");
  AddEntry("Wide entry at the edge", 70, 2, 105, "");
  EndLevel();
  menu::RewindMenu(tree);
}

// ---- Checks -------------------------------------------------------------------

using Snapshot = std::array<std::array<Cell, ScreenColumns>, ScreenRows>;

Snapshot TakeSnapshot() {
  Snapshot s;
  for (int row = 1; row <= ScreenRows; ++row)
    for (int col = 1; col <= ScreenColumns; ++col) s[row - 1][col - 1] = screen::CellAt(row, col);
  return s;
}

// Something on every cell, so that a cell the menu should have put back shows.
void PaintBackground() {
  for (int row = 1; row <= ScreenRows; ++row) {
    std::string line;
    for (int col = 1; col <= ScreenColumns; ++col)
      line.push_back(static_cast<char>('!' + (row * 7 + col) % 90));
    screen::WriteAt(line, row, 1, static_cast<screen::TextAttribute>(0x10 + row));
  }
}

std::vector<ItemKey> treeKeys;
MenuTree* runningTree = nullptr;

void CollectKeys(const MenuLevel* level) {
  if (level == nullptr) return;
  for (const MenuEntry* e = level->first; e != nullptr; e = e->next) {
    treeKeys.push_back(e->key);
    CollectKeys(e->subLevel);
  }
}

bool KnownKey(ItemKey key) {
  return std::find(treeKeys.begin(), treeKeys.end(), key) != treeKeys.end();
}

void CheckingHighlightHook(ItemKey key) {
  if (!KnownKey(key)) Fail("highlight hook key", -1, key);
}

void CheckingHelpHook(int number, MenuTree* tree, std::uint16_t key) {
  if (number != 3) Fail("help hook number", 3, number);
  if (tree != runningTree) Fail("help hook tree", 0, 1);
  const MenuEntry* current = tree->currentLevel->current;
  const std::uint16_t expected =
      current != nullptr ? static_cast<std::uint16_t>(current->key) : 0;
  if (key != expected) Fail("help hook key", expected, key);
}

// Whether (row, col) lies in an open level's rectangle or on its help row.
bool OnOpenLevel(const MenuTree* tree, int row, int col) {
  for (const menu::LevelStackNode* n = tree->levelStack; n != nullptr; n = n->next) {
    const MenuLevel& level = *n->level;
    if (row >= level.top && row <= level.bottom && col >= level.left && col <= level.right)
      return true;
    if (level.helpRow == row) return true;
  }
  return false;
}

void CheckOnlyOpenLevelsDrawn(const MenuTree* tree, const Snapshot& before) {
  for (int row = 1; row <= ScreenRows; ++row)
    for (int col = 1; col <= ScreenColumns; ++col)
      if (!(screen::CellAt(row, col) == before[row - 1][col - 1]) && !OnOpenLevel(tree, row, col))
        Fail("changed cell outside the open levels (row * 100 + col)", 0, row * 100 + col);
}

void CheckScreenIs(const Snapshot& before) {
  for (int row = 1; row <= ScreenRows; ++row)
    for (int col = 1; col <= ScreenColumns; ++col)
      if (!(screen::CellAt(row, col) == before[row - 1][col - 1]))
        Fail("cell not put back after closing every level (row * 100 + col)", 0, row * 100 + col);
}

// What one RunMenu call gave back must fit how the choice can end.
void CheckResult(const MenuTree* tree, const menu::ChoiceKeys& choiceKeys, ItemKey key,
                 std::uint8_t ending) {
  if (ending == 0) {
    if (!menu::MenuError) Fail("ending character 0 without MenuError", 1, 0);
    if (key != 0) Fail("key with MenuError", 0, key);
    return;
  }
  const MenuEntry* current = tree->currentLevel != nullptr ? tree->currentLevel->current : nullptr;
  const ItemKey currentKey = current != nullptr ? current->key : 0;
  if (menu::HasChoiceKey(choiceKeys, ending)) {
    if (key != currentKey) Fail("key on a choice key", currentKey, key);
  } else if (ending == 13) {
    if (current == nullptr || current->subLevel != nullptr) Fail("Enter ended on a non-leaf", 0, 1);
    if (key != currentKey) Fail("key of the chosen leaf", currentKey, key);
  } else if (ending == 27) {
    const menu::LevelStackNode* top = tree->levelStack;
    if (top == nullptr || top->next != nullptr || top->level != tree->root)
      Fail("Esc ended the choice away from the root", 0, 1);
    if (key != currentKey) Fail("key on Esc at the root", currentKey, key);
  } else {
    Fail("ending character", 13, ending);
  }
}

// ---- One run ------------------------------------------------------------------

void ResetAll() {
  screen::InitScreen();
  screen::ResetPopups();
  menu::ResetMenuSystem();
  screen::ResetAllocationCounts();
  screen::Backend counting = screen::ScriptedBackend();
  counting.readInput = CountingReadKey;
  screen::SetBackend(counting);
}

// Frees the tree and checks that nothing is left allocated.
void FreeAndCheck(MenuTree*& tree) {
  menu::FreeMenuTree(tree);
  if (screen::BlocksHeld() != 0) Fail("blocks held after freeing the tree", 0, screen::BlocksHeld());
}

void RunMenuLoop(int which, std::uint8_t variant, long failAt, const std::vector<KeyCode>& keys) {
  const bool failDuringWalk = variant & 0x04;
  if (!failDuringWalk) screen::FailAllocationAt(failAt);

  MenuTree* tree = nullptr;
  menu::ChoiceKeys choiceKeys{};
  if (which == 0) {
    setup::BuildElementMenu(tree);
  } else {
    BuildTestMenu(tree, which == 2, variant & 0x20);
    if (variant & 0x20) choiceKeys = tree != nullptr ? tree->choiceKeys : choiceKeys;
  }
  if (menu::MenuError && failAt == 0) Fail("MenuError while building without a failure", 0, 1);
  if (failDuringWalk) screen::FailAllocationAt(failAt);

  treeKeys.clear();
  if (tree != nullptr) CollectKeys(tree->root);
  runningTree = tree;
  menu::HighlightHook = CheckingHighlightHook;
  if (variant & 0x10) menu::HelpHook = CheckingHelpHook;

  PaintBackground();
  const Snapshot before = TakeSnapshot();
  screen::SetScriptedKeys(keys);

  // Each call reads at least one key; once they are gone every Esc closes a
  // level or ends the walk at the root.
  const std::size_t callLimit = keys.size() + 16;
  bool ended = false;
  for (std::size_t calls = 0; calls < callLimit; ++calls) {
    const screen::CursorState cursor = screen::GetCursorState();
    std::uint8_t ending = 0xAA;
    const ItemKey key = menu::RunMenu(tree, ending);
    if (!(screen::GetCursorState() == cursor)) Fail("cursor not put back", 0, 1);
    if (tree == nullptr) {
      if (ending != 0 || key != 0) Fail("result without a tree", 0, ending);
      ended = true;
      break;
    }
    CheckResult(tree, choiceKeys, key, ending);
    CheckOnlyOpenLevelsDrawn(tree, before);
    if (ending == 27 || menu::MenuError) {
      ended = true;
      break;
    }
  }
  if (!ended) Fail("RunMenu calls without reaching Esc at the root", static_cast<long>(callLimit), -1);
  if (menu::MenuError && failAt == 0) Fail("MenuError without a failing allocation", 0, 1);

  // Close what is still open, innermost first (the stack is not popped: under
  // MenuError popping does nothing), and the screen must be as it was.
  if (tree != nullptr) {
    for (menu::LevelStackNode* n = tree->levelStack; n != nullptr; n = n->next)
      menu::CloseLevel(n->level);
  }
  CheckScreenIs(before);
  runningTree = nullptr;
  FreeAndCheck(tree);
}

// The program's own main loop over the element menu, colour picker included.
void RunProgramLoop(std::uint8_t variant, long failAt, const std::vector<KeyCode>& keys) {
  const bool failDuringWalk = variant & 0x04;
  for (int i = 0; i < setup::ColorCount; ++i)
    setup::ColorTable[i] = static_cast<screen::TextAttribute>(0x17 + 0x13 * i);
  if (!failDuringWalk) screen::FailAllocationAt(failAt);
  setup::PrepareMainLoop();
  if (failDuringWalk) screen::FailAllocationAt(failAt);
  screen::SetScriptedKeys(keys);
  const setup::LoopEnd end = setup::RunMainLoop();
  if (failAt == 0 && (menu::MenuError || end != setup::LoopEnd::Leave))
    Fail("main loop ended short without a failing allocation", 0, 1);
  if (screen::PopupDepth() != 0) Fail("pop-ups left shown", 0, screen::PopupDepth());
  FreeAndCheck(setup::ElementMenu);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t variant = data[0];
  const long failAt = data[1];
  const std::vector<KeyCode> keys = KeysOf(data + 2, size - 2);

  ResetAll();
  screen::SetMonochrome(variant & 0x08);
  reads = 0;
  readLimit = static_cast<long>(keys.size()) + 64;

  const int which = variant & 0x03;
  if (which == 3) {
    RunProgramLoop(variant, failAt, keys);
  } else {
    RunMenuLoop(which, variant, failAt, keys);
  }
  return 0;
}
