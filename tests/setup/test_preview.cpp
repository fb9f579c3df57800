// The preview mock-up, checked cell for cell against the tests' model of the
// layout, which writes each region from its texts, columns and colour entries.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "expected_screen.h"
#include "screen/popup_windows.h"
#include "screen/text_screen.h"
#include "setup/colour_table.h"
#include "setup/preview.h"

using namespace vrex;

namespace {

using expected::Grid;
using expected::Look;
using screen::TextAttribute;
using namespace setup;

enum class Region { None, Status, Error, Request, Help, Listing, Editor, Pick };

// What each key shows: its region, the entries that blink there, whether the
// directory has the focus, and whether it is a leaf (repainted while edited).
struct KeyView {
  std::int32_t key;
  Region region;
  std::set<int> blinking;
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

void Draw(Grid& g, const Look& k, Region region, bool focus) {
  switch (region) {
    case Region::None: break;
    case Region::Status: expected::StatusLine(g, k); break;
    case Region::Error: expected::ErrorLine(g, k); break;
    case Region::Request: expected::RequestLine(g, k); break;
    case Region::Help: expected::HelpLine(g, k); break;
    case Region::Listing: expected::Listing(g, k); break;
    case Region::Editor: expected::EditorWindow(g, k); break;
    case Region::Pick: expected::PickWindows(g, k, focus); break;
  }
}

// Rows 1-10 after PreviewElement(key), over a screen holding the marker.
Grid ExpectedPreview(std::int32_t key) {
  Grid g = expected::MarkerGrid();
  expected::Base(g, ColorTable);
  const KeyView v = ViewOf(key);
  Draw(g, Look{ColorTable, v.blinking}, v.region, v.focus);
  return g;
}

// The screen after RepaintCurrent with ChosenKey = key, over the marker.
Grid ExpectedRepaint(std::int32_t key) {
  Grid g = expected::MarkerGrid();
  const KeyView v = ViewOf(key);
  if (v.leaf) Draw(g, Look{ColorTable, {}}, v.region, v.focus);
  return g;
}

// Compares whole rows; names the first cell that differs in each wrong row.
void ExpectScreen(const Grid& want, const std::string& what) {
  const Grid got = expected::Capture();
  for (int r = 1; r <= screen::ScreenRows; ++r) {
    const std::string d = expected::RowDifference(want, got, r);
    if (!d.empty()) ADD_FAILURE() << what << ", " << d;
  }
}

class Preview : public ::testing::Test {
 protected:
  void SetUp() override {
    screen::InitScreen();
    screen::ResetPopups();
    screen::SetBoxChars(0xBA, 0xCD, 0xBC, 0xBB, 0xC8, 0xC9);
    ColorTable = expected::SteppedColours();
    ChosenKey = 0;
    expected::PaintMarker();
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
  std::array<TextAttribute, ColorCount> withBlink = expected::SteppedColours();
  withBlink[MarkUnselect] |= 0x80;
  withBlink[PickDirectoryUnselect] |= 0x80;
  for (const auto& table : {expected::SteppedColours(), withBlink}) {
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
    expected::PaintMarker();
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
