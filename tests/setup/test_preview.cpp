// The preview mock-up, checked cell for cell against a model of the layout
// that this file builds on its own from the texts, columns and colour entries
// of each region.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "screen/popup_windows.h"
#include "screen/text_screen.h"
#include "setup/colour_setup.h"

namespace {

using screen::Cell;
using screen::TextAttribute;
using namespace setup;

std::string Blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// 21 colours, all different, none with bit 7.
std::array<TextAttribute, ColorCount> DistinctColours() {
  std::array<TextAttribute, ColorCount> t{};
  for (int e = 0; e < ColorCount; ++e) t[e] = static_cast<TextAttribute>(0x11 + 5 * e);
  return t;
}

// A pattern that no painter writes, so that any cell left alone is seen.
Cell Marker(int row, int col) {
  return Cell{static_cast<std::uint8_t>('a' + (row * 7 + col) % 26),
              static_cast<TextAttribute>(0x40 | ((row + col) % 8))};
}

using Grid = std::array<std::array<Cell, screen::ScreenColumns>, screen::ScreenRows>;

Grid MarkerGrid() {
  Grid g{};
  for (int r = 1; r <= screen::ScreenRows; ++r)
    for (int c = 1; c <= screen::ScreenColumns; ++c) g[r - 1][c - 1] = Marker(r, c);
  return g;
}

void FillScreenWithMarker() {
  for (int r = 1; r <= screen::ScreenRows; ++r)
    for (int c = 1; c <= screen::ScreenColumns; ++c) screen::Screen.cells[r - 1][c - 1] = Marker(r, c);
}

// The expected screen, written region by region.
struct Model {
  Grid cells;
  std::vector<int> blinking;  // colour entries drawn with bit 7

  TextAttribute Of(int entry) const {
    TextAttribute a = ColorTable[entry];
    for (int b : blinking)
      if (b == entry) a |= 0x80;
    return a;
  }
  void Put(int row, int col, std::string_view text, TextAttribute attr) {
    for (std::size_t i = 0; i < text.size(); ++i)
      cells[row - 1][col - 1 + i] = Cell{static_cast<std::uint8_t>(text[i]), attr};
  }
  void Blank(int row, int fromCol, int toCol, TextAttribute attr) {
    for (int c = fromCol; c <= toCol; ++c) cells[row - 1][c - 1] = Cell{' ', attr};
  }
  // Double-line frame; the interior is left alone.
  void Frame(int left, int top, int right, int bottom, TextAttribute attr) {
    for (int c = left + 1; c < right; ++c) {
      cells[top - 1][c - 1] = Cell{0xCD, attr};
      cells[bottom - 1][c - 1] = Cell{0xCD, attr};
    }
    for (int r = top + 1; r < bottom; ++r) {
      cells[r - 1][left - 1] = Cell{0xBA, attr};
      cells[r - 1][right - 1] = Cell{0xBA, attr};
    }
    cells[top - 1][left - 1] = Cell{0xC9, attr};
    cells[top - 1][right - 1] = Cell{0xBB, attr};
    cells[bottom - 1][left - 1] = Cell{0xC8, attr};
    cells[bottom - 1][right - 1] = Cell{0xBC, attr};
  }

  void Status() {
    Put(1, 1, "ADRESS:8000" + Blanks(8) + "MODE:ASM" + Blanks(8) + "UNDEFINE:", Of(StatusUnselect));
    Put(1, 45, "HEX", Of(StatusSelect));
    Put(1, 48, Blanks(8) + "MODIFIED" + Blanks(8) + "Mem:340k" + Blanks(1), Of(StatusUnselect));
  }
  void Error() {
    Blank(1, 1, 39, Of(ErrorUnselect));
    Put(1, 1, "Control information modified", Of(ErrorUnselect));
    Put(1, 40, "ABANDON CHANGES", Of(ErrorSelect));
    Blank(1, 55, 80, Of(ErrorUnselect));
    Put(1, 63, "SAVE CHANGES", Of(ErrorUnselect));
  }
  void Request() {
    Blank(1, 1, 21, Of(RequestUnselect));
    Put(1, 1, "Mark type:", Of(RequestUnselect));
    Put(1, 22, "DATA BYTE", Of(RequestSelect));
    Blank(1, 31, 80, Of(RequestUnselect));
    Put(1, 43, "DATA WORD", Of(RequestUnselect));
    Put(1, 63, "PROGRAM", Of(RequestUnselect));
  }
  void HelpLine() {
    Blank(10, 1, 80, Of(Help));
    Put(10, 33, "It's help string", Of(Help));
  }
  void ListingLine(int row, int col, std::string_view text, int entry) {
    Blank(row, 1, 80, Of(entry));
    Put(row, col, text, Of(entry));
  }
  void Listing() {
    Put(2, 1, Blanks(10) + "CALL ", Of(MarkUnselect));
    Put(2, 16, "sub1", Of(MarkSelect));
    Blank(2, 20, 80, ColorTable[MarkUnselect]);  // never takes the highlight
    ListingLine(3, 1, "sub1:     MOV A,' '", BodyDef);
    ListingLine(4, 11, "RST 10H", BodyDef);
    Put(4, 36, "; Out space", Of(BodyDef));
    ListingLine(5, 11, "LD HX,A", BodyNotst);
    std::string bytes;
    for (int b : {0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x41, 0x42, 0x43,
                  0x44, 0x45, 0x46}) {
      bytes += std::string(screen::HexOfByte(static_cast<std::uint8_t>(b))) + " ";
    }
    ListingLine(6, 1, "8007:" + bytes, BodyUndef);
    Put(6, 58, ":0123456789ABCDEF", Of(BodyUndef));
    ListingLine(7, 1, "8017:10 11 12 13 14 15 16 61", BodyUndef);
    Put(7, 58, ":.......a", Of(BodyUndef));
    ListingLine(8, 1, "tabl:", BodyFix);
    Put(8, 11, "DB 'table1'", Of(BodyFix));
    ListingLine(9, 1, "tabl2:", BodyFix);
    Put(9, 11, "DB 'table1 continue'", Of(BodyFix));
  }
  void Editor() {
    Frame(20, 2, 60, 9, Of(EditorFrame));
    for (int r = 3; r <= 8; ++r) Blank(r, 21, 59, Of(EditorBody));
    Put(5, 25, "This is editors window", Of(EditorBody));
  }
  void Pick(bool focus) {
    const TextAttribute selection = focus ? Of(PickCommonUnselect) : Of(PickCommonSelect);
    const TextAttribute directory = focus ? Of(PickDirectorySelect) : Of(PickDirectoryUnselect);
    Frame(7, 2, 72, 4, Of(PickFrame));
    Blank(3, 8, 71, selection);
    Put(3, 8, "8000:", selection);
    Put(3, 24, "CALL sub1", selection);
    Frame(18, 6, 63, 9, Of(PickFrame));
    Put(6, 37, "C:\\*.dct", Of(PickHeader));
    Blank(8, 19, 31, selection);
    Put(8, 19, "test.dct", selection);
    Blank(8, 32, 62, Of(PickCommonUnselect));
    Put(8, 32, "notest.dct", Of(PickCommonUnselect));
    Blank(7, 19, 46, Of(PickDirectoryUnselect));
    Put(7, 19, "..\\", Of(PickDirectoryUnselect));
    Put(7, 33, "SYS\\", Of(PickDirectoryUnselect));
    Blank(7, 49, 62, directory);
    Put(7, 49, "EXE\\", directory);
  }
};

enum class Region { None, Status, Error, Request, Help, Listing, Editor, Pick };

// What each key shows: its region, the entries that blink there, whether the
// directory has the focus, and whether it is a leaf (repainted while edited).
struct KeyView {
  std::int32_t key;
  Region region;
  std::vector<int> blinking;
  bool focus;
  bool leaf;
};

const std::vector<KeyView>& KeyViews() {
  static const std::vector<KeyView> views = {
      {1, Region::Pick,
       {PickCommonUnselect, PickFrame, PickHeader, PickCommonSelect, PickDirectoryUnselect,
        PickDirectorySelect},
       false, false},
      {2, Region::Listing, {MarkUnselect, MarkSelect}, false, false},
      {3, Region::Listing, {BodyUndef, BodyDef, BodyFix, BodyNotst}, false, false},
      {4, Region::Status, {StatusUnselect, StatusSelect}, false, false},
      {5, Region::Error, {ErrorUnselect, ErrorSelect}, false, false},
      {6, Region::Request, {RequestUnselect, RequestSelect}, false, false},
      {7, Region::Editor, {EditorBody, EditorFrame}, false, false},
      {8, Region::Help, {Help}, false, true},
      {9, Region::Pick, {PickCommonUnselect, PickCommonSelect}, false, false},
      {10, Region::Pick, {PickDirectoryUnselect, PickDirectorySelect}, true, false},
      {11, Region::Pick, {PickFrame}, false, true},
      {12, Region::Pick, {PickHeader}, false, true},
      {13, Region::Pick, {PickCommonSelect}, false, true},
      {14, Region::Pick, {PickCommonUnselect}, false, true},
      {15, Region::Pick, {PickDirectorySelect}, true, true},
      {16, Region::Pick, {PickDirectoryUnselect}, true, true},
      {17, Region::Listing, {MarkSelect}, false, true},
      {18, Region::Listing, {MarkUnselect}, false, true},
      {19, Region::Listing, {BodyDef}, false, true},
      {20, Region::Listing, {BodyUndef}, false, true},
      {21, Region::Listing, {BodyFix}, false, true},
      {22, Region::Status, {StatusSelect}, false, true},
      {23, Region::Status, {StatusUnselect}, false, true},
      {24, Region::Error, {ErrorSelect}, false, true},
      {25, Region::Error, {ErrorUnselect}, false, true},
      {26, Region::Request, {RequestSelect}, false, true},
      {27, Region::Request, {RequestUnselect}, false, true},
      {28, Region::Editor, {EditorBody}, false, true},
      {29, Region::Editor, {EditorFrame}, false, true},
      {50, Region::Listing, {BodyNotst}, false, true},
  };
  return views;
}

KeyView ViewOf(std::int32_t key) {
  for (const KeyView& v : KeyViews())
    if (v.key == (key & 0xFFFF)) return v;
  return {key, Region::None, {}, false, false};
}

void Draw(Model& m, Region region, bool focus) {
  switch (region) {
    case Region::None: break;
    case Region::Status: m.Status(); break;
    case Region::Error: m.Error(); break;
    case Region::Request: m.Request(); break;
    case Region::Help: m.HelpLine(); break;
    case Region::Listing: m.Listing(); break;
    case Region::Editor: m.Editor(); break;
    case Region::Pick: m.Pick(focus); break;
  }
}

// Rows 1-10 after PreviewElement(key), over a screen holding the marker.
Grid ExpectedPreview(std::int32_t key) {
  Model m{MarkerGrid(), {}};
  m.Listing();
  m.Status();
  m.HelpLine();
  const KeyView v = ViewOf(key);
  m.blinking = v.blinking;
  Draw(m, v.region, v.focus);
  return m.cells;
}

// The screen after RepaintCurrent with ChosenKey = key, over the marker.
Grid ExpectedRepaint(std::int32_t key) {
  Model m{MarkerGrid(), {}};
  const KeyView v = ViewOf(key);
  if (v.leaf) Draw(m, v.region, v.focus);
  return m.cells;
}

std::string Describe(const Cell& c) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "'%c'(%02X) attr %02X", c.ch >= 32 && c.ch < 127 ? c.ch : '?',
                c.ch, c.attr);
  return buf;
}

// Compares whole rows; names the first cell that differs in each wrong row.
void ExpectScreen(const Grid& expected, const std::string& what) {
  for (int r = 1; r <= screen::ScreenRows; ++r) {
    bool same = true;
    int firstDiff = 0;
    for (int c = 1; c <= screen::ScreenColumns && same; ++c) {
      if (!(screen::CellAt(r, c) == expected[r - 1][c - 1])) {
        same = false;
        firstDiff = c;
      }
    }
    if (!same) {
      ADD_FAILURE() << what << ", row " << r << ": first difference at column " << firstDiff
                    << ": expected " << Describe(expected[r - 1][firstDiff - 1]) << ", got "
                    << Describe(screen::CellAt(r, firstDiff));
    }
  }
}

class Preview : public ::testing::Test {
 protected:
  void SetUp() override {
    screen::InitScreen();
    screen::ResetPopups();
    screen::SetBoxChars(0xBA, 0xCD, 0xBC, 0xBB, 0xC8, 0xC9);
    ColorTable = DistinctColours();
    ChosenKey = 0;
    FillScreenWithMarker();
  }
};

std::vector<std::int32_t> PreviewKeys() {
  std::vector<std::int32_t> keys;
  for (const KeyView& v : KeyViews()) keys.push_back(v.key);
  // Keys no element has, and one whose high bits must not count.
  for (std::int32_t k : {0, 30, 49, 51, 0x10005}) keys.push_back(k);
  return keys;
}

// Every key in turn on the same screen, so that whatever one highlight leaves
// behind shows in the next. The second table has bit 7 loaded on two entries,
// one of them the marked line whose tail never takes the highlight's blink.
TEST_F(Preview, EveryKeyPaintsItsLayout) {
  std::array<TextAttribute, ColorCount> withBlink = DistinctColours();
  withBlink[MarkUnselect] |= 0x80;
  withBlink[PickDirectoryUnselect] |= 0x80;
  for (const auto& table : {DistinctColours(), withBlink}) {
    ColorTable = table;
    for (std::int32_t key : PreviewKeys()) {
      PreviewElement(key);
      ExpectScreen(ExpectedPreview(key),
                   "PreviewElement(" + std::to_string(key) + ")" +
                       (table == withBlink ? " with bit 7 loaded" : ""));
    }
  }
}

// The painters read the table when they run: a change shows at the next painting.
TEST_F(Preview, ColoursAreReadAtPaintingTime) {
  PreviewElement(1);
  ColorTable[PickFrame] = 0x5A;
  ColorTable[BodyUndef] = 0x3C;
  PreviewElement(1);
  ExpectScreen(ExpectedPreview(1), "after changing two entries");
}

// RepaintCurrent writes only the edited leaf's region (so row 7, columns
// 47-48 and row 5 keep the marker under the pick windows), nothing for a
// group or another key, and leaves the caller's window, attribute and cursor
// as they were: the picker calls it with its own pop-up current.
TEST_F(Preview, RepaintCurrentPaintsOnlyTheLeafRegion) {
  std::vector<std::int32_t> keys;
  for (std::int32_t k = 0; k <= 31; ++k) keys.push_back(k);
  for (std::int32_t k : {49, 50, 51, 0x1000B, 0x10000, -1}) keys.push_back(k);
  for (std::int32_t key : keys) {
    FillScreenWithMarker();
    screen::SetWindow(62, 15, 77, 22);
    screen::SetCurrentAttribute(0x1B);
    screen::SetCursorState(screen::CursorState{66, 18, screen::CursorBlock});
    ChosenKey = key;
    RepaintCurrent();
    const std::string what = "RepaintCurrent with ChosenKey " + std::to_string(key);
    ExpectScreen(ExpectedRepaint(key), what);
    EXPECT_EQ(screen::GetWindow(), (screen::Rect{62, 15, 77, 22})) << what;
    EXPECT_EQ(screen::GetCurrentAttribute(), 0x1B) << what;
    EXPECT_EQ(screen::GetCursorState(), (screen::CursorState{66, 18, screen::CursorBlock}))
        << what;
  }
}

}  // namespace
