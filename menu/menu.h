// A general hierarchical menu: a tree of bars and columns built by calls and
// walked from the keyboard, its command keys read through a table kept as data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "screen/text_screen.h"

namespace vrex::menu {

using screen::BoxChars;
using screen::Cell;
using screen::KeyCode;
using screen::TextAttribute;

using ItemKey = std::int32_t;

using LevelLayout = std::uint8_t;
inline constexpr LevelLayout LayoutVertical = 0;
inline constexpr LevelLayout LayoutHorizontal = 1;

// Six 0xFF bytes: the level has no frame.
inline constexpr BoxChars NoFrame = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Slots: 0 frame, 1 header, 2 interior and plain entries, 3 highlighted entry,
// 4 hot character, 5 help row, 6-7 carried but never painted.
using MenuPalette = std::array<TextAttribute, 8>;

// A set over the 256 ending-character values, one bit each.
struct ChoiceKeys {
  std::uint8_t bits[32] = {};
};
// Adds ch to the set / asks whether ch is in it.
void IncludeChoiceKey(ChoiceKeys& keys, std::uint8_t ch);
bool HasChoiceKey(const ChoiceKeys& keys, std::uint8_t ch);

// ---- Command keys ----------------------------------------------------------

using MenuCommand = std::uint8_t;
inline constexpr MenuCommand CmdNone = 0;
inline constexpr MenuCommand CmdChar = 1;
inline constexpr MenuCommand CmdUp = 2;
inline constexpr MenuCommand CmdDown = 3;
inline constexpr MenuCommand CmdLeft = 6;
inline constexpr MenuCommand CmdRight = 7;
inline constexpr MenuCommand CmdEscape = 8;
inline constexpr MenuCommand CmdSelect = 9;
inline constexpr MenuCommand CmdHelp = 10;
inline constexpr MenuCommand CmdHome = 11;
inline constexpr MenuCommand CmdEnd = 12;

inline constexpr int KeyTableAreaSize = 90;

// The key binding as it stands in the program image: identification length,
// identification text, then the packed entries (length, key bytes, command)
// ended by a 0 byte.
struct CommandKeyTableBlock {
  std::uint8_t idLength;
  char idText[16];
  std::uint8_t area[KeyTableAreaSize];
};
extern const CommandKeyTableBlock CommandKeyTable;

enum class Match { None, Partial, Full };

// The most key bytes the lookup ever holds for one sequence.
inline constexpr int LookupBufferSize = 6;

using KeyReaderProc = KeyCode (*)();

// Where a lookup reads its keys: a key already read elsewhere (the first of
// a turn that came as an input event), then the reader's.
struct KeySource {
  KeyReaderProc reader;
  bool hasPending;
  KeyCode pending;
};
// A source that reads every key through reader.
constexpr KeySource ReaderSource(KeyReaderProc reader) { return KeySource{reader, false, 0}; }
// The pending key, once, when there is one; else the reader's next key.
KeyCode NextKey(KeySource& source);

// Reads keys from source until the table's sequences decide a command;
// last holds the last key read (unfolded).
MenuCommand LookupCommand(const std::uint8_t* table, KeySource& source, KeyCode& last);
// Matches count key bytes against the table's entries, in stored order.
Match MatchKeys(const std::uint8_t* table, const std::uint8_t* keys, int count,
                MenuCommand& command);
// Upper case a-z, then A-_ to control codes 1-31.
std::uint8_t FoldKey(std::uint8_t ch);
// The key sequences the table binds to command, in stored order, named as
// they are typed and separated by blanks ("Up ^E ^W", "Home ^Q R"); empty
// when none is bound.
screen::ShortString KeyNamesOf(const std::uint8_t* table, MenuCommand command);

// ---- Model -----------------------------------------------------------------

struct MenuLevel;
struct MenuTree;

// Own copy of a string: a length byte followed by the characters.
using MenuString = std::uint8_t*;

struct MenuEntry {
  std::uint8_t position;
  std::uint8_t selectPosition;
  ItemKey key;
  MenuString name;
  MenuString help;
  MenuEntry* next;
  MenuEntry* previous;
  MenuLevel* subLevel;
};

struct MenuLevel {
  std::uint8_t left, top, right, bottom;
  std::uint8_t helpRow;
  LevelLayout layout;
  BoxChars frame;
  MenuPalette colours;
  bool unframed;
  MenuString header;  // nullptr: none
  MenuEntry* first;
  MenuEntry* last;
  MenuEntry* current;
  Cell* savedHelpRow;
  Cell* savedArea;
};

struct LevelStackNode {
  MenuLevel* level;
  LevelStackNode* next;
};

using EntryTextHook = screen::ShortString (*)(std::string_view text, ItemKey key);
using HighlightHookProc = void (*)(ItemKey key);
using HelpHookProc = void (*)(int number, MenuTree* tree, std::uint16_t key);

struct MenuTree {
  MenuLevel* root;
  MenuLevel* currentLevel;
  LevelStackNode* levelStack;  // top first
  EntryTextHook textHook;
  ChoiceKeys choiceKeys;
  bool shown;
};

// State of the menu system as a whole.
extern bool MenuError;
extern MenuTree* TreeUnderConstruction;
extern HighlightHookProc HighlightHook;
extern HelpHookProc HelpHook;
extern KeyReaderProc MenuKeyReader;

// Back to the start of the program: no error, no tree under construction, no
// hooks, ReadKeyCode as the key reader (for tests; trees are not freed).
void ResetMenuSystem();

// Construction.
MenuTree* CreateMenu(const ChoiceKeys& choiceKeys, EntryTextHook textHook);
void BeginLevel(std::uint8_t left, std::uint8_t top, std::uint8_t helpRow, LevelLayout layout,
                const BoxChars& frame, const MenuPalette& colours, std::string_view header);
void AddEntry(std::string_view name, std::uint8_t position, std::uint8_t selectPosition,
              ItemKey key, std::string_view help);
void EndLevel();
void RewindMenu(MenuTree* tree);

// Display.
void OpenLevel(MenuTree* tree, MenuLevel* level);
void CloseLevel(MenuLevel* level);
void DrawEntry(MenuTree* tree, MenuLevel* level, MenuEntry* entry);
void MoveHighlight(MenuTree* tree, MenuLevel* level, MenuEntry* from, MenuEntry* to);

// Ending characters of a choice that a leaf's choice ended (as by Enter) and
// that Esc ended.
inline constexpr std::uint8_t EndingEnter = 13;
inline constexpr std::uint8_t EndingEsc = 27;

// Choice: walks the tree until a choice; gives the entry's key and the ending character.
ItemKey RunMenu(MenuTree* tree, std::uint8_t& endingCharacter);
// The same with the keys looked up in keyTable (a table area laid out as
// CommandKeyTable's) instead of the program's own binding.
ItemKey RunMenuWith(MenuTree* tree, const std::uint8_t* keyTable, std::uint8_t& endingCharacter);

// For tests: frees every block of a tree (the program itself never does).
void FreeMenuTree(MenuTree*& tree);
// For tests: frees a level with its entries, strings, saved cells and sub-levels.
void FreeMenuLevel(MenuLevel*& level);

// The text of a menu string (empty for none).
std::string_view TextOf(const MenuString text);

}  // namespace vrex::menu
