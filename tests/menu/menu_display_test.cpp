// Menu levels on the screen: where entries, hot characters, headers and help
// rows land, cutting at the screen's edge, which cells each operation writes,
// and that closing puts back exactly what was there.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "menu/menu.h"
#include "menu_fixture.h"
#include "screen/memory.h"
#include "tests/common/screen_grid.h"

using namespace vrex;

namespace {

using menu::LayoutHorizontal;
using menu::LayoutVertical;
using screen::Cell;

using menu_test::kPalette;  // slots: frame, header, plain, highlighted, hot, help, two unpainted
using menu_test::kSingle;
constexpr menu::BoxChars kDouble = {0xC9, 0xC8, 0xBB, 0xBC, 0xCD, 0xBA};

using screen_grid::Capture;
using screen_grid::Marker;
using screen_grid::PaintMarker;
using screen_grid::PaintPattern;

// The attribute of each look letter, one per palette slot; '-' is the
// untouched 0x07 blank screen.
screen::TextAttribute AttrOf(char look) {
  switch (look) {
    case 'f': return 0x1F;
    case 'd': return 0x1E;
    case 'p': return 0x17;
    case 'h': return 0x70;
    case 'k': return 0x1C;
    case 'e': return 0x30;
    default: return 0x07;
  }
}

std::string Repeat(int n, char ch) { return std::string(n, ch); }

// The whole row as it should be: the blank screen, with chars from column col
// on in the looks' attributes.
void ExpectRow(int row, int col, const std::string& chars, const std::string& looks) {
  ASSERT_EQ(chars.size(), looks.size()) << "row " << row;
  screen_grid::Grid want = screen_grid::Blank(0x07);
  for (std::size_t i = 0; i < chars.size(); ++i)
    screen_grid::Put(want, row, col + static_cast<int>(i), chars.substr(i, 1), AttrOf(looks[i]));
  EXPECT_EQ(screen_grid::RowDifference(want, Capture(), row), "");
}

struct Area {
  int left, top, right, bottom;
};
// Cells that are not the marker any more, against the cells of the given areas.
void ExpectWritten(const std::vector<Area>& areas) {
  int wrong = 0;
  for (int row = 1; row <= screen::ScreenRows; ++row)
    for (int col = 1; col <= screen::ScreenColumns; ++col) {
      bool inside = false;
      for (const Area& a : areas)
        inside |= col >= a.left && col <= a.right && row >= a.top && row <= a.bottom;
      bool written = !(screen::CellAt(row, col) == Marker(row, col));
      if (inside != written) {
        if (++wrong <= 5)
          ADD_FAILURE() << "cell row " << row << " col " << col
                        << (written ? " written" : " not written");
      }
    }
  EXPECT_EQ(wrong, 0);
}

std::vector<menu::ItemKey> hookCalls;
void RecordHook(menu::ItemKey key) { hookCalls.push_back(key); }

std::vector<std::string> hookTexts;
screen::ShortString Bracket(std::string_view text, menu::ItemKey key) {
  hookTexts.push_back(std::string(text) + "#" + std::to_string(key));
  return screen::Short("<" + std::string(text) + ">");
}

struct EntryDef {
  const char* name;
  std::uint8_t position, select;
  menu::ItemKey key;
  std::string help;
};

class MenuDisplay : public menu_test::MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    hookCalls.clear();
    hookTexts.clear();
  }
  // A tree of one level, rewound; it becomes the fixture's tree.
  menu::MenuLevel* Level(std::uint8_t left, std::uint8_t top, std::uint8_t helpRow,
                         menu::LevelLayout layout, const menu::BoxChars& frame,
                         std::string_view header, const std::vector<EntryDef>& entries,
                         menu::EntryTextHook hook = nullptr) {
    menu::FreeMenuTree(tree);
    tree = menu::CreateMenu({}, hook);
    menu::BeginLevel(left, top, helpRow, layout, frame, kPalette, header);
    for (const EntryDef& e : entries) menu::AddEntry(e.name, e.position, e.select, e.key, e.help);
    menu::EndLevel();
    menu::RewindMenu(tree);
    EXPECT_FALSE(menu::MenuError);
    return tree->root;
  }
  menu::MenuEntry* Entry(menu::MenuLevel* level, int index) {
    menu::MenuEntry* e = level->first;
    while (index-- > 0) e = e->next;
    return e;
  }
};

TEST_F(MenuDisplay, FramedBarNearTheBottom) {
  menu::MenuLevel* bar = Level(1, 23, 0, LayoutHorizontal, kDouble, "",
                               {{"File", 2, 1, 1, ""}, {"Edit", 8, 1, 2, ""}});
  menu::OpenLevel(tree, bar);
  ExpectRow(23, 1, "\xC9" + Repeat(12, '\xCD') + "\xBB", Repeat(14, 'f'));
  ExpectRow(24, 1, "\xBA File  Edit \xBA", "fphhhhppkppppf");
  ExpectRow(25, 1, "\xC8" + Repeat(12, '\xCD') + "\xBC", Repeat(14, 'f'));
  // The level's own frame was used and the one in force is back.
  EXPECT_EQ(screen::GetBoxChars(), kSingle);
  screen::CursorState cursor = screen::GetCursorState();
  EXPECT_EQ(cursor.col, 3);
  EXPECT_EQ(cursor.row, 24);
  menu::CloseLevel(bar);
}

TEST_F(MenuDisplay, FramedColumnWithHeaderHotCharactersAndHelpRow) {
  menu::MenuLevel* column = Level(10, 5, 25, LayoutVertical, kSingle, "Menu",
                                  {{"Open", 1, 1, 11, "Open a file"},
                                   {"Save as", 2, 6, 12, ""},
                                   {"Quit", 3, 0, 13, "Leave"}});
  menu::OpenLevel(tree, column);
  ExpectRow(5, 10, "\xDA\xC4\xC4Menu\xC4\xC4\xC4\xBF", "fffddddffff");
  ExpectRow(6, 10, "\xB3 Open    \xB3", "fhhhhhhhhhf");
  ExpectRow(7, 10, "\xB3 Save as \xB3", "fppppppkppf");
  ExpectRow(8, 10, "\xB3 Quit    \xB3", "fpppppppppf");
  ExpectRow(9, 10, "\xC0" + Repeat(9, '\xC4') + "\xD9", Repeat(11, 'f'));
  ExpectRow(25, 1, Repeat(80, ' ').replace(0, 11, "Open a file"), Repeat(80, 'e'));

  menu::HighlightHook = RecordHook;
  menu::MoveHighlight(tree, column, Entry(column, 0), Entry(column, 1));
  ExpectRow(6, 10, "\xB3 Open    \xB3", "fpkpppppppf");
  ExpectRow(7, 10, "\xB3 Save as \xB3", "fhhhhhhhhhf");
  // An empty help text blanks the whole help row.
  ExpectRow(25, 1, Repeat(80, ' '), Repeat(80, 'e'));
  EXPECT_EQ(hookCalls, (std::vector<menu::ItemKey>{12}));
  EXPECT_EQ(column->current, Entry(column, 1));
  menu::CloseLevel(column);
}

TEST_F(MenuDisplay, UnframedLevelsHaveNoFrameAndNoHeader) {
  menu::MenuLevel* column = Level(30, 10, 0, LayoutVertical, menu::NoFrame, "Hdr",
                                  {{"One", 1, 0, 1, ""}, {"Three", 2, 1, 2, ""}});
  menu::OpenLevel(tree, column);
  ExpectRow(9, 1, "", "");
  ExpectRow(10, 30, "One  ", "hhhhh");
  ExpectRow(11, 30, "Three", "kpppp");
  ExpectRow(12, 1, "", "");
  menu::CloseLevel(column);

  menu::MenuLevel* bar = Level(1, 1, 0, LayoutHorizontal, menu::NoFrame, "Hdr",
                               {{"Alpha", 1, 1, 1, ""}, {"Beta", 8, 2, 2, ""}});
  menu::OpenLevel(tree, bar);
  ExpectRow(1, 1, "Alpha  Beta", "hhhhhpppkpp");
  ExpectRow(2, 1, "", "");
  menu::CloseLevel(bar);
}

TEST_F(MenuDisplay, HeaderIsCentredAndCutToTheLevelWidth) {
  struct HeaderCase {
    const char* header;
    std::string chars, looks;
  };
  // A framed column 10 wide at column 5: left + (W - length) div 2.
  const HeaderCase cases[] = {
      {"Menu", "\xDA\xC4\xC4Menu\xC4\xC4\xBF", "fffddddfff"},
      {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJ", "dddddddddd"},
      {"Odd", "\xDA\xC4\xC4Odd\xC4\xC4\xC4\xBF", "fffdddffff"},
      {"", "\xDA" + Repeat(8, '\xC4') + "\xBF", "ffffffffff"},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.header);
    menu::MenuLevel* level =
        Level(5, 2, 0, LayoutVertical, kSingle, c.header, {{"abcdef", 1, 0, 1, ""}});
    ASSERT_EQ(level->right, 14);
    menu::OpenLevel(tree, level);
    ExpectRow(2, 5, c.chars, c.looks);
    menu::CloseLevel(level);
  }
}

TEST_F(MenuDisplay, TextsStopAtTheScreenEdge) {
  // Bar at column 60: "Ab" has its hot index past its text, "LongerName" is cut
  // at column 80 before its hot character, "Far" starts beyond the screen.
  menu::MenuLevel* bar = Level(60, 1, 0, LayoutHorizontal, kSingle, "",
                               {{"X", 1, 1, 1, ""},
                                {"Ab", 4, 5, 2, ""},
                                {"LongerName", 15, 8, 3, ""},
                                {"Far", 30, 1, 4, ""}});
  EXPECT_EQ(bar->right, 80);
  menu::OpenLevel(tree, bar);
  ExpectRow(2, 60, "\xB3X  Ab         Longer", "fh" + Repeat(19, 'p'));
  menu::CloseLevel(bar);

  // Column from row 22: entries 4 and 5 lie below the screen; entry 3 sits on
  // the cut bottom row between the frame's corners.
  menu::MenuLevel* column = Level(1, 22, 0, LayoutVertical, kSingle, "",
                                  {{"e1", 1, 0, 1, ""}, {"e2", 2, 0, 2, ""}, {"e3", 3, 0, 3, ""},
                                   {"e4", 4, 0, 4, ""}, {"e5", 5, 0, 5, ""}});
  EXPECT_EQ(column->bottom, 25);
  menu::OpenLevel(tree, column);
  ExpectRow(22, 1, "\xDA\xC4\xC4\xC4\xC4\xBF", "ffffff");
  ExpectRow(23, 1, "\xB3 e1 \xB3", "fhhhhf");
  ExpectRow(25, 1, "\xC0 e3 \xD9", "fppppf");
  // The highlight moved below the screen draws nothing there and leaves the old entry plain.
  menu::MoveHighlight(tree, column, Entry(column, 0), Entry(column, 4));
  ExpectRow(23, 1, "\xB3 e1 \xB3", "fppppf");
  menu::CloseLevel(column);

  // A help text wider than the screen is cut at the last column of its row.
  std::string longHelp = Repeat(70, 'a') + Repeat(30, 'b');
  menu::MenuLevel* withHelp =
      Level(1, 1, 24, LayoutVertical, kSingle, "", {{"e", 1, 0, 1, longHelp}});
  menu::OpenLevel(tree, withHelp);
  ExpectRow(24, 1, Repeat(70, 'a') + Repeat(10, 'b'), Repeat(80, 'e'));
  ExpectRow(25, 1, "", "");
  menu::CloseLevel(withHelp);
}

TEST_F(MenuDisplay, EntryTextHookReplacesTheTextDrawn) {
  menu::MenuLevel* column = Level(1, 1, 0, LayoutVertical, kSingle, "",
                                  {{"Ab", 1, 1, 7, ""}, {"Cd", 2, 2, 8, ""}}, Bracket);
  menu::OpenLevel(tree, column);
  EXPECT_EQ(hookTexts, (std::vector<std::string>{" Ab #7", " Cd #8"}));
  ExpectRow(2, 1, "\xB3< Ab >", "fhhhhhh");
  // The hot index counts in the hook's text: index 3 is 'C' after "< ".
  ExpectRow(3, 1, "\xB3< Cd >", "fppkppp");
  menu::CloseLevel(column);
}

TEST_F(MenuDisplay, OpenThenCloseLeavesTheScreenAsItWas) {
  struct LevelCase {
    const char* name;
    std::uint8_t left, top, helpRow;
    menu::LevelLayout layout;
    menu::BoxChars frame;
    const char* header;
  };
  const LevelCase cases[] = {
      {"framed column with header and help row", 10, 5, 25, LayoutVertical, kDouble, "Head"},
      {"framed bar with help row above it", 1, 3, 1, LayoutHorizontal, kSingle, ""},
      {"unframed column", 40, 12, 0, LayoutVertical, menu::NoFrame, ""},
      {"unframed bar at the last row", 1, 25, 24, LayoutHorizontal, menu::NoFrame, ""},
      {"framed column cut at the screen's corner", 75, 22, 0, LayoutVertical, kSingle, "Corner"},
  };
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(c.name);
    menu::FreeMenuTree(tree);
    tree = menu::CreateMenu({}, nullptr);
    menu::BeginLevel(c.left, c.top, c.helpRow, c.layout, c.frame, kPalette, c.header);
    menu::AddEntry("First", 1, 1, 1, "help one");
    menu::AddEntry("Second", 9, 2, 2, "help two");
    menu::BeginLevel(30, 8, 20, LayoutVertical, kSingle, kPalette, "Sub");
    menu::AddEntry("Inner", 1, 1, 21, "inner help");
    menu::EndLevel();
    menu::EndLevel();
    menu::RewindMenu(tree);
    menu::MenuLevel* level = tree->root;
    menu::MenuLevel* sub = level->last->subLevel;

    PaintPattern();
    const screen::Frame before = screen::CurrentFrame();
    long held = screen::BlocksHeld();
    menu::OpenLevel(tree, level);
    menu::MoveHighlight(tree, level, level->first, level->last);
    menu::OpenLevel(tree, sub);
    menu::CloseLevel(sub);
    menu::CloseLevel(level);
    EXPECT_EQ(std::memcmp(before.cells, screen::CurrentFrame().cells, sizeof before.cells), 0);
    EXPECT_EQ(level->savedArea, nullptr);
    EXPECT_EQ(level->savedHelpRow, nullptr);
    EXPECT_EQ(screen::BlocksHeld(), held);
  }
}

// Opening writes the level's rectangle and its help row; a highlight move
// writes the two entries and the help row (one entry when they coincide);
// closing writes back the rectangle and the help row, as they were.
TEST_F(MenuDisplay, EachOperationWritesOnlyItsOwnCells) {
  menu::MenuLevel* column = Level(10, 5, 25, LayoutVertical, kSingle, "Menu",
                                  {{"Open", 1, 1, 11, "Open a file"},
                                   {"Save as", 2, 6, 12, ""},
                                   {"Quit", 3, 0, 13, ""}});
  menu::HighlightHook = RecordHook;
  const Area rect = {10, 5, 20, 9};
  const Area helpRow = {1, 25, 80, 25};

  PaintMarker();
  menu::OpenLevel(tree, column);
  ExpectWritten({rect, helpRow});
  EXPECT_TRUE(hookCalls.empty());

  PaintMarker();
  menu::MoveHighlight(tree, column, Entry(column, 0), Entry(column, 1));
  ExpectWritten({{11, 6, 19, 6}, {11, 7, 19, 7}, helpRow});

  PaintMarker();
  menu::MoveHighlight(tree, column, Entry(column, 1), Entry(column, 1));
  ExpectWritten({{11, 7, 19, 7}, helpRow});
  EXPECT_EQ(hookCalls, (std::vector<menu::ItemKey>{12, 12}));
  menu::CloseLevel(column);

  // Closing over marker cells: it writes the rectangle and the help row, and
  // what it writes is what lay there when the level opened.
  PaintPattern();
  const screen::Frame before = screen::CurrentFrame();
  menu::OpenLevel(tree, column);
  PaintMarker();
  menu::CloseLevel(column);
  ExpectWritten({rect, helpRow});
  for (const Area& a : {rect, helpRow})
    for (int row = a.top; row <= a.bottom; ++row)
      for (int col = a.left; col <= a.right; ++col)
        EXPECT_EQ(screen::CellAt(row, col), before.cells[row - 1][col - 1]);
}

}  // namespace
