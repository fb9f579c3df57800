// The help window. The menu's keys are named from the key table the menu
// reads, so that the help says what the table binds; the picker compares
// whole keys and names its own.

#include "setup/help.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "screen/popup_windows.h"
#include "setup/colour_table.h"
#include "setup/element_menu.h"
#include "setup/theme.h"

namespace vrex::setup {

namespace {

using screen::ShortString;
using screen::TextAttribute;

// The window: framed, 72 columns wide, from row 2 down as far as its lines
// need, so that it stays within 80 x 24.
constexpr int HelpLeft = 5;
constexpr int HelpRight = 76;
constexpr int HelpTop = 2;
constexpr int LastRow = 24;
// Inside the frame one blank column on each side; key names in a column of
// their own.
constexpr int TextWidth = HelpRight - HelpLeft - 1 - 2;
constexpr int NameWidth = 14;
constexpr int MostLines = LastRow - HelpTop - 1;

constexpr TextAttribute WindowAttr = 0x1F;  // white on blue
constexpr TextAttribute FrameAttr = 0x1E;   // yellow on blue, as the menu's frames
constexpr TextAttribute NameAttr = 0x1E;
constexpr std::string_view Header = " Help ";

struct Line {
  ShortString name;
  ShortString text;
};

struct Lines {
  std::array<Line, MostLines> line{};
  int count = 0;
  void Add(std::string_view name, std::string_view text) {
    if (count < MostLines) line[static_cast<std::size_t>(count++)] = Line{screen::Short(name), screen::Short(text)};
  }
};

// "yellow on blue (1E)".
ShortString ColourText(TextAttribute colour) {
  ShortString s = ColourInWords(colour);
  screen::AppendShort(s, " (");
  screen::AppendShort(s, screen::HexOfByte(colour));
  screen::AppendShort(s, ")");
  return s;
}

// The element in hand: its path, and its colour or, for a group, what the
// group is.
void AddElement(Lines& lines, HelpPlace place, std::int32_t key, TextAttribute colour) {
  const MenuElement element = MenuPathOf(key);
  if (element.depth == 0) return;
  lines.Add(place == HelpPlace::Picker ? "Editing" : "Highlighted", MenuPathText(element));
  if (element.leafKey == 0) {
    lines.Add("Colour", "one for each element of the group: Enter opens its bar");
  } else {
    ShortString text = ColourText(colour);
    if (place == HelpPlace::Picker) screen::AppendShort(text, ", the one under the cursor");
    lines.Add("Colour", text);
  }
  lines.Add("", "");
}

// What each command of the menu does, in the order the help lists them.
struct CommandHelp {
  menu::MenuCommand command;
  std::string_view text;
};
constexpr CommandHelp MenuCommands[] = {
    {menu::CmdLeft, "previous entry of the bar"},
    {menu::CmdRight, "next entry of the bar"},
    {menu::CmdUp, "on a group, open its bar"},
    {menu::CmdDown, "on a group, open its bar"},
    {menu::CmdHome, "first entry of the bar"},
    {menu::CmdEnd, "last entry of the bar"},
    {menu::CmdSelect, "open a group's bar, or edit the element's colour"},
    {menu::CmdEscape, "close the bar; on the root bar, leave"},
    {menu::CmdHelp, "this help"},
};

void AddMenuKeys(Lines& lines) {
  for (const CommandHelp& c : MenuCommands) {
    const ShortString keys = menu::KeyNamesOf(menu::CommandKeyTable.area, c.command);
    if (keys.length > 0) lines.Add(keys, c.text);
  }
  lines.Add("A letter", "chooses the entry whose highlighted letter it is");
  lines.Add("Mouse", "left press: choose an entry; right press: as Esc");
}

// A line of the help as it stands: a name in the key column, then its text.
struct FixedLine {
  const char* name;
  const char* text;
};

// The picker reads its keys itself, not through the menu's key table.
constexpr FixedLine PickerKeys[] = {
    {"Left, Right", "previous or next foreground (the palette's columns)"},
    {"Up, Down", "previous or next background (the palette's rows)"},
    {"Enter", "keep the colour under the cursor"},
    {"Esc", "put the starting colour back"},
    {"F1, ?", "this help"},
    {"Mouse", "left press on a cell: go there; on the cursor: keep it"},
    {"", "right press: as Esc"},
};

constexpr FixedLine Leaving[] = {
    {"", ""},
    {"Leaving", "Esc on the root bar asks \"Save setup?\": Y saves the"},
    {"", "colours, any other key leaves the file as it was."},
    {"", "Where a terminal holds a lone Esc back, Esc Esc asks."},
    {"", ""},
    {"", "Any key or click closes this help."},
};

void AddFixed(Lines& lines, std::span<const FixedLine> fixed) {
  for (const FixedLine& f : fixed) lines.Add(f.name, f.text);
}

// One line on row of the window, cut to the text's width.
void WriteLine(const Line& line, int row) {
  const std::string_view name(line.name);
  const std::string_view text(line.text);
  screen::WriteInWindow(screen::Before(name, TextWidth), row, 2, NameAttr);
  const int at = std::max(NameWidth, static_cast<int>(name.size()) + 1);
  if (at >= TextWidth) return;
  screen::WriteInWindow(screen::Before(text, static_cast<std::size_t>(TextWidth - at)), row, 2 + at, WindowAttr);
}

}  // namespace

bool ShowHelp(HelpPlace place, std::int32_t key, TextAttribute colour) {
  Lines lines;
  AddElement(lines, place, key, colour);
  if (place == HelpPlace::Picker) {
    AddFixed(lines, PickerKeys);
  } else {
    AddMenuKeys(lines);
  }
  AddFixed(lines, Leaving);

  screen::PopupWindow* window = nullptr;
  if (!screen::CreatePopup(window, HelpLeft, HelpTop, HelpRight, HelpTop + lines.count + 1, true, true,
                           false, WindowAttr, FrameAttr, FrameAttr, Header)) {
    return false;
  }
  if (!screen::ShowPopup(window)) {
    screen::FreePopup(window);
    return false;
  }
  screen::HideCursor();
  for (int i = 0; i < lines.count; ++i) WriteLine(lines.line[static_cast<std::size_t>(i)], i + 1);

  // Whatever comes closes the help and is used for nothing else; after a
  // signal the read gives at once, and the caller's loop ends on it.
  (void)screen::ReadInput();
  screen::FreePopup(screen::HideTopPopup());
  return true;
}

void MenuHelp(int, menu::MenuTree*, std::uint16_t key) {
  const int entry = EntryOfLeafKey(key);
  ShowHelp(HelpPlace::Menu, key, entry >= 0 ? ColorTable[static_cast<std::size_t>(entry)] : TextAttribute{0});
}

}  // namespace vrex::setup
