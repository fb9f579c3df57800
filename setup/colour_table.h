// The colour table and the element keys: the target's 21 colours as the
// program holds them, the key of every entry of the element menu, which
// colour entries each key stands for and which preview painter shows them.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "screen/text_screen.h"

namespace vrex::setup {

using screen::TextAttribute;

inline constexpr int ColorCount = 21;

// The target's 21 colours, entry i being byte i of its colour block.
extern std::array<TextAttribute, ColorCount> ColorTable;

// Entry names, in file order.
enum ColorEntry : int {
  PickCommonUnselect = 0, PickFrame = 1, PickHeader = 2, PickCommonSelect = 3,
  PickDirectoryUnselect = 4, PickDirectorySelect = 5, MarkUnselect = 6, BodyUndef = 7,
  BodyDef = 8, BodyFix = 9, MarkSelect = 10, StatusUnselect = 11, ErrorUnselect = 12,
  ErrorSelect = 13, RequestUnselect = 14, StatusSelect = 15, RequestSelect = 16,
  EditorBody = 17, EditorFrame = 18, Help = 19, BodyNotst = 20,
};

// The element keys: the ItemKey of each entry of the element menu, named
// after its menu path. Groups open a bar; leaves name one colour entry.
enum ElementKey : std::int32_t {
  KeyPick = 1, KeyMark = 2, KeyBody = 3, KeyStatus = 4, KeyError = 5, KeyRequest = 6,
  KeyEditor = 7, KeyHelp = 8, KeyPickCommon = 9, KeyPickDirectory = 10, KeyPickFrame = 11,
  KeyPickHeader = 12, KeyPickCommonSelect = 13, KeyPickCommonUnselect = 14,
  KeyPickDirectorySelect = 15, KeyPickDirectoryUnselect = 16, KeyMarkSelect = 17,
  KeyMarkUnselect = 18, KeyBodyDef = 19, KeyBodyUndef = 20, KeyBodyFix = 21,
  KeyStatusSelect = 22, KeyStatusUnselect = 23, KeyErrorSelect = 24, KeyErrorUnselect = 25,
  KeyRequestSelect = 26, KeyRequestUnselect = 27, KeyEditorBody = 28, KeyEditorFrame = 29,
  KeyBodyNotst = 50,
};

// The entry's name as a theme writes it ("PickCommonSelect"); empty outside 0-20.
std::string_view EntryName(int entry);

// The attribute with bit 7 set when flag is true; never clears bit 7.
TextAttribute BlinkIf(bool flag, TextAttribute attribute);
// The colour entry a leaf key names, or -1 for a group key or any other value
// (only the key's low 16 bits count).
int EntryOfLeafKey(std::int32_t key);
// The leaf key that names entry 0-20.
std::int32_t LeafKeyOfEntry(int entry);
// The colour entries a key stands for (a group's entries, a leaf's one), empty
// for a key no element has.
std::span<const int> EntriesOfKey(std::int32_t key);
// Whether a key is a group key (1-7, 9, 10).
bool IsGroupKey(std::int32_t key);

// The preview painter that shows an element.
enum class Painter : std::uint8_t {
  None, StatusLine, ErrorLine, RequestLine, HelpLine, Listing, EditorWindow, PickWindows
};
// The painter that shows every entry a key stands for; None for a key no
// element has.
Painter PainterOfKey(std::int32_t key);
// Whether the key's elements are shown with the directory window focused
// (10, 15 and 16).
bool HasDirectoryFocus(std::int32_t key);

}  // namespace vrex::setup
