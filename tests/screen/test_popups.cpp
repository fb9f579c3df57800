// The pop-up window stack: what a window draws when shown, what it puts back
// when hidden, and how it behaves when memory runs short.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "screen/memory.h"
#include "screen/popup_windows.h"
#include "screen/text_screen.h"
#include "tests/common/screen_grid.h"

using namespace vrex;

namespace {

using screen::BoxChars;
using screen::Cell;
using screen::CursorState;
using screen::PopupWindow;
using screen::Rect;
using screen::ScreenColumns;
using screen::ScreenRows;
using screen::TextAttribute;
using namespace screen_grid;

// The same six bytes that the first test gives to SetBoxChars, which takes them in the opposite
// order: 0xC9 stands first here and last there.
constexpr BoxChars kDouble{0xC9, 0xC8, 0xBB, 0xBC, 0xCD, 0xBA};

// What the caller had before showing a window.
struct Surroundings {
  Rect window;
  TextAttribute attribute;
  CursorState cursor;
};

Surroundings Current() {
  return {screen::GetWindow(), screen::GetCurrentAttribute(), screen::GetCursorState()};
}

// Attributes are compared as int so that a mismatch is printed as a number and not as a character.
void ExpectSurroundings(const Surroundings& want) {
  EXPECT_EQ(screen::GetWindow(), want.window);
  EXPECT_EQ(int{screen::GetCurrentAttribute()}, int{want.attribute});
  EXPECT_EQ(screen::GetCursorState(), want.cursor);
}

class Popups : public testing::Test {
 protected:
  // The screen, the pop-up stack and the allocation counts are reached through free functions and
  // outlast a test, so each test starts by resetting them. Without that, checks such as
  // BlocksHeld() == 0 would depend on the tests run before.
  void SetUp() override {
    screen::InitScreen();
    screen::ResetPopups();
    screen::ResetAllocationCounts();
  }
  void TearDown() override {
    // A failed ASSERT leaves a test at once, possibly with monochrome still on; resetting it here
    // keeps that from the next test.
    screen::SetMonochrome(false);
    screen::ResetPopups();
  }
};

// Follows one framed window through its whole life: created, shown, written in, hidden and freed.
// The screen is compared cell by cell after each step that could touch it.
TEST_F(Popups, ShowDrawsTheWindowAndHidePutsEverythingBack) {
  screen::SetBoxChars(0xBA, 0xCD, 0xBC, 0xBB, 0xC8, 0xC9);
  const Grid before = PaintPattern();
  screen::SetWindow(5, 3, 60, 20);
  screen::SetCurrentAttribute(0x2C);
  screen::SetCursorState(CursorState{7, 9, screen::CursorBlock});
  // Window, attribute and cursor all differ from what the pop-up will set, so a value that is not
  // put back shows up.
  const Surroundings caller = Current();

  PopupWindow* w = nullptr;
  ASSERT_TRUE(screen::CreatePopup(w, 10, 5, 29, 12, true, true, false, 0x1B, 0x17, 0x70, "Hdr"));
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(ScreenIs(before));  // creating draws nothing
  // The frame takes one cell on each side: 10,5-29,12 leaves 11,6-28,11.
  EXPECT_EQ(screen::PopupInner(w), (Rect{11, 6, 28, 11}));

  ASSERT_TRUE(screen::ShowPopup(w));
  EXPECT_EQ(screen::PopupDepth(), 1);
  Grid shown = before;
  Frame(shown, Rect{10, 5, 29, 12}, kDouble, 0x17);
  // The header is centred in the 20 columns of the frame: (20 - 3) / 2 is 8, so "Hdr" starts at
  // column 18. It must come after Frame, as it replaces cells of the top edge.
  Put(shown, 5, 10 + (20 - 3) / 2, "Hdr", 0x70);
  Fill(shown, Rect{11, 6, 28, 11}, Cell{' ', 0x1B});
  EXPECT_TRUE(ScreenIs(shown));
  // While shown, the inside is the current window, the attribute is the window's, and the cursor
  // sits in the upper left cell of the inside, given in screen coordinates.
  ExpectSurroundings({{11, 6, 28, 11}, 0x1B, {11, 6, screen::CursorBlock}});

  // Changes the inside before hiding, so that the comparison below also covers cells written after
  // the show.
  screen::WriteInWindow("inside", 3, 2, 0x1E);
  // Hiding gives back the window itself, still allocated: it can be shown again until FreePopup or
  // DisposePopup is called.
  EXPECT_EQ(screen::HideTopPopup(), w);
  EXPECT_EQ(screen::PopupDepth(), 0);
  EXPECT_TRUE(ScreenIs(before));
  ExpectSurroundings(caller);
  EXPECT_GT(screen::BlocksHeld(), 0);  // hidden, still allocated
  EXPECT_EQ(screen::HideTopPopup(), nullptr);

  screen::FreePopup(w);
  EXPECT_EQ(screen::BlocksHeld(), 0);
  EXPECT_TRUE(ScreenIs(before));
}

// The cursor is normal at creation and a block at the show. The window must use the first, and
// hiding must return the caller's block.
TEST_F(Popups, TheCursorGetsTheShapeFoundWhenTheWindowWasMade) {
  screen::SetCursorState(CursorState{3, 4, screen::CursorNormal});
  PopupWindow* w = nullptr;
  ASSERT_TRUE(screen::CreatePopup(w, 30, 10, 50, 15, false, true, false, 0x07, 0, 0, ""));
  screen::SetCursorState(CursorState{3, 4, screen::CursorBlock});
  ASSERT_TRUE(screen::ShowPopup(w));
  EXPECT_EQ(screen::GetCursorState(), (CursorState{30, 10, screen::CursorNormal}));
  screen::HideTopPopup();
  EXPECT_EQ(screen::GetCursorState(), (CursorState{3, 4, screen::CursorBlock}));
  screen::DisposePopup(w);
}

// Framed is dropped under 3 cells; an unframed window draws no frame at all,
// in its frame attribute or any other: its whole rectangle is its window.
TEST_F(Popups, NarrowWindowsAndUnframedWindowsHaveNoFrame) {
  // inner is the window expected inside outer. The two are equal exactly when no frame is to be
  // drawn, which the loop uses to decide what to expect.
  struct Case {
    Rect outer;
    bool framed;
    bool clear;
    Rect inner;
  };
  const Case cases[] = {
      {{10, 5, 11, 10}, true, true, {10, 5, 11, 10}},    // 2 wide
      {{10, 5, 30, 6}, true, true, {10, 5, 30, 6}},      // 2 high
      {{10, 5, 10, 5}, true, true, {10, 5, 10, 5}},      // one cell
      {{10, 5, 30, 6}, true, false, {10, 5, 30, 6}},     // and nothing to clear
      {{10, 5, 12, 7}, true, true, {11, 6, 11, 6}},      // 3 by 3: framed
      {{10, 5, 30, 12}, false, true, {10, 5, 30, 12}},
      {{10, 5, 30, 12}, false, false, {10, 5, 30, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.outer.left) + "," + std::to_string(c.outer.top) + "-" +
                 std::to_string(c.outer.right) + "," + std::to_string(c.outer.bottom) +
                 (c.framed ? " framed" : "") + (c.clear ? " clear" : ""));
    // Each case starts from a fresh screen and fresh counts, so a failure in one does not spread
    // to the next.
    screen::InitScreen();
    screen::ResetAllocationCounts();
    const Grid before = PaintPattern();
    const Surroundings caller = Current();
    PopupWindow* w = nullptr;
    ASSERT_TRUE(screen::CreatePopup(w, c.outer.left, c.outer.top, c.outer.right, c.outer.bottom,
                                    c.framed, c.clear, false, 0x1B, 0x4E, 0x70, "Head"));
    EXPECT_EQ(screen::PopupInner(w), c.inner);
    ASSERT_TRUE(screen::ShowPopup(w));
    Grid shown = before;
    // Of the table, only the 3 by 3 case gets here. Its width is 12 - 10 + 1 = 3, which leaves one
    // column between the corners, so "Head" is cut to "H" at column 11.
    if (c.inner != c.outer) {
      Frame(shown, c.outer, screen::GetBoxChars(), 0x4E);
      const int width = c.outer.right - c.outer.left + 1;
      Put(shown, c.outer.top, c.outer.left + 1, std::string("Head").substr(0, width - 2), 0x70);
    }
    if (c.clear) Fill(shown, c.inner, Cell{' ', 0x1B});
    EXPECT_TRUE(ScreenIs(shown));
    // Without a frame the whole outer rectangle is the current window, even when it is a single
    // cell.
    EXPECT_EQ(screen::GetWindow(), c.inner);
    screen::DisposePopup(w);
    // DisposePopup takes its argument by reference and empties it, so no dangling pointer is left
    // with the caller.
    EXPECT_EQ(w, nullptr);
    EXPECT_TRUE(ScreenIs(before));
    ExpectSurroundings(caller);
    EXPECT_EQ(screen::BlocksHeld(), 0);
  }
}

// Only the frame is expected to change: no Fill is applied to the copy, so the pattern must still
// stand inside it. The window's attribute becomes current all the same.
TEST_F(Popups, WithoutClearOnShowTheInsideIsLeftAsItWas) {
  const Grid before = PaintPattern();
  PopupWindow* w = nullptr;
  ASSERT_TRUE(screen::CreatePopup(w, 20, 8, 40, 14, true, false, false, 0x1B, 0x17, 0, ""));
  ASSERT_TRUE(screen::ShowPopup(w));
  Grid shown = before;
  Frame(shown, Rect{20, 8, 40, 14}, screen::GetBoxChars(), 0x17);
  EXPECT_TRUE(ScreenIs(shown));
  EXPECT_EQ(int{screen::GetCurrentAttribute()}, 0x1B);
  screen::DisposePopup(w);
  EXPECT_TRUE(ScreenIs(before));
}

// The header is copied when the window is made, not read again when shown.
TEST_F(Popups, TheWindowKeepsItsOwnCopyOfTheHeader) {
  const Grid before = PaintPattern();
  PopupWindow* w = nullptr;
  {
    std::string header = "Files";
    ASSERT_TRUE(screen::CreatePopup(w, 1, 1, 20, 5, true, true, false, 0x07, 0x07, 0x0F, header));
    // Overwrites the string with a longer one, and the block then ends its life. A window that had
    // kept a reference would show the wrong text or read freed memory.
    header.assign("XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX");
  }
  ASSERT_TRUE(screen::ShowPopup(w));
  Grid shown = before;
  Frame(shown, Rect{1, 1, 20, 5}, screen::GetBoxChars(), 0x07);
  // (20 - 5) / 2 is 7, so "Files" starts at column 8.
  Put(shown, 1, 1 + (20 - 5) / 2, "Files", 0x0F);
  Fill(shown, Rect{2, 2, 19, 4}, Cell{' ', 0x07});
  EXPECT_TRUE(ScreenIs(shown));
  screen::DisposePopup(w);
}

TEST_F(Popups, TheFrameUsesTheBoxCharsOfCreationAndLeavesTheCallersAlone) {
  // Six different characters, so that two exchanged corners or edges cannot pass unnoticed.
  const BoxChars atCreation{'a', 'b', 'c', 'd', 'h', 'v'};
  const BoxChars later{'1', '2', '3', '4', '5', '6'};
  screen::PutBoxChars(atCreation);
  const Grid before = PaintPattern();
  PopupWindow* w = nullptr;
  ASSERT_TRUE(screen::CreatePopup(w, 50, 15, 60, 20, true, true, false, 0x1B, 0x17, 0, ""));
  // Changed between creation and show: the frame must still use the first set, and the second must
  // be in force again after the show and after the dispose.
  screen::PutBoxChars(later);
  ASSERT_TRUE(screen::ShowPopup(w));
  Grid shown = before;
  Frame(shown, Rect{50, 15, 60, 20}, atCreation, 0x17);
  Fill(shown, Rect{51, 16, 59, 19}, Cell{' ', 0x1B});
  EXPECT_TRUE(ScreenIs(shown));
  EXPECT_EQ(screen::GetBoxChars(), later);
  screen::DisposePopup(w);
  EXPECT_EQ(screen::GetBoxChars(), later);
}

TEST_F(Popups, AttributesAreMappedWhenTheWindowIsMade) {
  const Grid before = PaintPattern();
  screen::SetMonochrome(true);
  PopupWindow* w = nullptr;
  ASSERT_TRUE(screen::CreatePopup(w, 10, 10, 20, 14, true, true, false, 0x1B, 0x4E, 0, ""));
  // Monochrome is on for the creation and off for the show, so mapped attributes on the screen can
  // only come from the creation.
  screen::SetMonochrome(false);
  ASSERT_TRUE(screen::ShowPopup(w));
  // Switched on once more just to work out the expected values, as the result of MapAttribute
  // depends on the mode.
  screen::SetMonochrome(true);
  const TextAttribute windowAttr = screen::MapAttribute(0x1B);
  const TextAttribute frameAttr = screen::MapAttribute(0x4E);
  screen::SetMonochrome(false);
  Grid shown = before;
  Frame(shown, Rect{10, 10, 20, 14}, screen::GetBoxChars(), frameAttr);
  Fill(shown, Rect{11, 11, 19, 13}, Cell{' ', windowAttr});
  EXPECT_TRUE(ScreenIs(shown));
  EXPECT_EQ(int{screen::GetCurrentAttribute()}, int{windowAttr});
  screen::DisposePopup(w);
}

// With keep set, hiding saves the window's own cells and the next show puts them back, frame and
// text included, without drawing anything anew.
TEST_F(Popups, KeepContentsBringsBackTheWindowsOwnCellsOnTheNextShow) {
  const Grid before = PaintPattern();
  const Surroundings caller = Current();
  PopupWindow* w = nullptr;
  ASSERT_TRUE(screen::CreatePopup(w, 20, 5, 45, 12, true, true, true, 0x1B, 0x17, 0x70, "Keep"));
  ASSERT_TRUE(screen::ShowPopup(w));
  screen::WriteInWindow("first visit", 2, 3, 0x1E);
  // Moves the cursor away from the corner; the second show is expected to start at 21,6 again, so
  // the position is not among the things kept.
  screen::MoveCursor(5, 4);
  Grid ownCells = Capture();
  screen::HideTopPopup();
  EXPECT_TRUE(ScreenIs(before));
  ExpectSurroundings(caller);

  // The screen beneath changes while the window is hidden.
  const Grid changed = PaintPattern(5);
  ASSERT_TRUE(screen::ShowPopup(w));
  Grid expected = changed;
  // Only the window's rectangle is taken from the earlier capture; around it the new pattern must
  // stand.
  CopyRect(expected, ownCells, Rect{20, 5, 45, 12});
  EXPECT_TRUE(ScreenIs(expected));  // not drawn or cleared again
  ExpectSurroundings({{21, 6, 44, 11}, 0x1B, {21, 6, screen::CursorNormal}});

  screen::HideTopPopup();
  EXPECT_TRUE(ScreenIs(changed));
  screen::FreePopup(w);
  EXPECT_EQ(screen::BlocksHeld(), 0);
}

TEST_F(Popups, WithoutKeepContentsTheNextShowDrawsAfresh) {
  const Grid before = PaintPattern();
  PopupWindow* w = nullptr;
  ASSERT_TRUE(screen::CreatePopup(w, 20, 5, 45, 12, true, true, false, 0x1B, 0x17, 0, ""));
  ASSERT_TRUE(screen::ShowPopup(w));
  // Taken before anything is written inside, so the second show has to equal a first one, with no
  // trace of the scribble.
  const Grid fresh = Capture();
  screen::WriteInWindow("scribble", 1, 1, 0x1E);
  screen::HideTopPopup();
  ASSERT_TRUE(screen::ShowPopup(w));
  EXPECT_TRUE(ScreenIs(fresh));
  screen::DisposePopup(w);
  EXPECT_TRUE(ScreenIs(before));
}

// A refused show must change nothing: neither the screen nor the caller's window, attribute and
// cursor, nor the depth of the stack.
TEST_F(Popups, ShowPopupRefusesNoWindowAndAWindowAlreadyShown) {
  const Grid before = PaintPattern();
  const Surroundings caller = Current();
  EXPECT_FALSE(screen::ShowPopup(nullptr));
  EXPECT_TRUE(ScreenIs(before));
  ExpectSurroundings(caller);
  EXPECT_EQ(screen::PopupDepth(), 0);

  PopupWindow* w = nullptr;
  ASSERT_TRUE(screen::CreatePopup(w, 5, 5, 25, 10, true, true, false, 0x1B, 0x17, 0, ""));
  ASSERT_TRUE(screen::ShowPopup(w));
  screen::WriteInWindow("mark", 1, 1, 0x1E);
  const Grid shown = Capture();
  const Surroundings inside = Current();
  // If this show went through, the cells saved as the background would be the pop-up's own, and
  // the single hide below could not bring back the pattern.
  EXPECT_FALSE(screen::ShowPopup(w));
  EXPECT_TRUE(ScreenIs(shown));
  ExpectSurroundings(inside);
  EXPECT_EQ(screen::PopupDepth(), 1);

  // One hide is enough to get back to the start.
  EXPECT_EQ(screen::HideTopPopup(), w);
  EXPECT_TRUE(ScreenIs(before));
  ExpectSurroundings(caller);
  EXPECT_EQ(screen::HideTopPopup(), nullptr);
  EXPECT_TRUE(screen::ShowPopup(w));  // hidden again: may be shown again
  screen::DisposePopup(w);
  EXPECT_TRUE(ScreenIs(before));
}

// Every allocation CreatePopup makes is made to fail in turn; each failure
// gives false, an empty reference and nothing held, and draws nothing.
TEST_F(Popups, CreatePopupFailsCleanlyAtEachOfItsAllocations) {
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "keep contents" : "no keep contents");
    screen::InitScreen();
    const Grid before = PaintPattern();
    long failures = 0;
    bool made = false;
    // Lets allocation 1 fail, then 2, and so on until a creation succeeds. If CreatePopup makes k
    // allocations, the first k rounds fail and round k + 1 succeeds. The bound of 20 ends the loop
    // if that does not happen.
    for (long n = 1; n <= 20 && !made; ++n) {
      SCOPED_TRACE("allocation " + std::to_string(n));
      screen::ResetAllocationCounts();
      screen::FailAllocationAt(n);
      PopupWindow* w = nullptr;
      made = screen::CreatePopup(w, 10, 5, 40, 15, true, true, keep, 0x1B, 0x17, 0, "Head");
      if (made) {
        // Success means that the allocation chosen to fail was not reached, so fewer than n were
        // asked for.
        EXPECT_LT(screen::AllocationRequests(), n);
        ASSERT_NE(w, nullptr);
        // The failure is still armed for allocation n and could otherwise strike in ShowPopup.
        screen::FailAllocationAt(0);
        ASSERT_TRUE(screen::ShowPopup(w));
        screen::DisposePopup(w);
      } else {
        ++failures;
        EXPECT_EQ(w, nullptr);
        // The failing request must be the last one: after it, CreatePopup gives up and asks for
        // nothing more.
        EXPECT_EQ(screen::AllocationRequests(), n);
      }
      EXPECT_EQ(screen::BlocksHeld(), 0);
      EXPECT_TRUE(ScreenIs(before));
      EXPECT_EQ(screen::PopupDepth(), 0);
    }
    EXPECT_TRUE(made);
    // Guards the loop itself: a creation that succeeded at once would have tested no failure.
    // Keeping the contents needs at least one allocation more.
    EXPECT_GE(failures, keep ? 2 : 1);  // the window, its buffers
  }
}

// A window that does not lie wholly on the screen is refused: its callers
// write by its own coordinates, and nothing it did not save may be written.
TEST_F(Popups, AWindowNotWhollyOnTheScreenIsRefused) {
  // On the 80 by 25 screen these are, in turn: left edge 0, top edge 0, right edge 81, bottom edge
  // 26, right before left, bottom above top, and both far edges outside at once.
  const Rect refused[] = {
      {0, 5, 20, 10}, {5, 0, 20, 10}, {70, 5, 81, 10}, {5, 20, 20, 26},
      {20, 5, 10, 10}, {5, 10, 20, 5}, {64, 17, 81, 26},
  };
  for (const Rect& r : refused) {
    SCOPED_TRACE(std::to_string(r.left) + "," + std::to_string(r.top) + "-" +
                 std::to_string(r.right) + "," + std::to_string(r.bottom));
    // Starts as some pointer that is not null and is not followed here, so the check below proves
    // that a refused creation empties the reference.
    PopupWindow* w = reinterpret_cast<PopupWindow*>(&w);
    EXPECT_FALSE(screen::CreatePopup(w, r.left, r.top, r.right, r.bottom, true, true, false, 0x1B,
                                     0x17, 0, ""));
    EXPECT_EQ(w, nullptr);
    EXPECT_EQ(screen::BlocksHeld(), 0);
  }
}

// A ShowPopup that cannot get memory must draw nothing and leave the caller's
// state; one that needs none simply succeeds.
TEST_F(Popups, ShowPopupShortOfMemoryDrawsNothing) {
  const Grid before = PaintPattern();
  const Surroundings caller = Current();
  PopupWindow* w = nullptr;
  ASSERT_TRUE(screen::CreatePopup(w, 10, 5, 40, 15, true, true, false, 0x1B, 0x17, 0, ""));
  bool shown = false;
  // Success in the first round is accepted, and unlike the creation test this one does not ask for
  // a number of failures: a show that allocates nothing is right too.
  for (long n = 1; n <= 5 && !shown; ++n) {
    screen::FailAllocationAt(n);
    shown = screen::ShowPopup(w);
    if (!shown) {
      EXPECT_TRUE(ScreenIs(before));
      ExpectSurroundings(caller);
      EXPECT_EQ(screen::PopupDepth(), 0);
    }
  }
  EXPECT_TRUE(shown);
  // Switches the failure off before the clean-up, so that disposing runs under ordinary
  // conditions.
  screen::FailAllocationAt(0);
  screen::DisposePopup(w);
  EXPECT_EQ(screen::BlocksHeld(), 0);
  EXPECT_TRUE(ScreenIs(before));
}

// The two windows overlap in columns 20 to 40 and rows 10 to 15, so what b saves there belongs to
// a. The exact screen comes back only if b is hidden first.
TEST_F(Popups, StackedWindowsHiddenInOrderGiveBackTheScreenExactly) {
  const Grid before = PaintPattern();
  screen::SetCurrentAttribute(0x2C);
  screen::MoveCursorAbs(70, 3);
  const Surroundings caller = Current();

  PopupWindow* a = nullptr;
  PopupWindow* b = nullptr;
  ASSERT_TRUE(screen::CreatePopup(a, 5, 3, 40, 15, true, true, false, 0x1B, 0x17, 0x70, "A"));
  ASSERT_TRUE(screen::CreatePopup(b, 20, 10, 60, 20, true, true, false, 0x4F, 0x47, 0x70, "B"));
  ASSERT_TRUE(screen::ShowPopup(a));
  screen::WriteInWindow("under the second", 9, 15, 0x1E);
  screen::MoveCursor(3, 2);
  // Taken after writing in a and moving its cursor: hiding b must return a as it was left, not as
  // it looked when first shown.
  const Grid withA = Capture();
  const Surroundings insideA = Current();

  ASSERT_TRUE(screen::ShowPopup(b));
  EXPECT_EQ(screen::PopupDepth(), 2);
  EXPECT_EQ(screen::GetWindow(), (Rect{21, 11, 59, 19}));
  screen::WriteInWindow("on top", 1, 1, 0x4E);

  EXPECT_EQ(screen::HideTopPopup(), b);
  EXPECT_TRUE(ScreenIs(withA));
  ExpectSurroundings(insideA);
  EXPECT_EQ(screen::HideTopPopup(), a);
  EXPECT_TRUE(ScreenIs(before));
  ExpectSurroundings(caller);
  EXPECT_EQ(screen::PopupDepth(), 0);

  // Both windows are hidden by now, so disposing them just frees their memory; the screen was
  // already checked above.
  screen::DisposePopup(b);
  screen::DisposePopup(a);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(screen::BlocksHeld(), 0);
}

// An empty reference is accepted and stays empty, and a window that was not shown is freed without
// a change to the screen.
TEST_F(Popups, DisposePopupHidesAShownWindowAndIgnoresAnEmptyReference) {
  const Grid before = PaintPattern();
  PopupWindow* none = nullptr;
  screen::DisposePopup(none);
  EXPECT_EQ(none, nullptr);
  EXPECT_TRUE(ScreenIs(before));

  PopupWindow* hidden = nullptr;
  ASSERT_TRUE(screen::CreatePopup(hidden, 5, 5, 25, 10, true, true, false, 0x1B, 0x17, 0, ""));
  screen::DisposePopup(hidden);  // never shown: just freed
  EXPECT_EQ(hidden, nullptr);
  EXPECT_EQ(screen::BlocksHeld(), 0);
  EXPECT_TRUE(ScreenIs(before));
}

// The program's own full-screen window: unframed, cleared on show, attribute 0.
TEST_F(Popups, TheFullScreenWindowBlanksTheScreenAndGivesItBackExactly) {
  const Grid before = PaintPattern();
  screen::SetCurrentAttribute(0x1F);
  screen::SetCursorState(CursorState{12, 7, screen::CursorNormal});
  const Surroundings caller = Current();

  // Covers 1,1-80,25, the whole screen. Hiding it thus depends on every cell having been saved.
  PopupWindow* mainWindow = nullptr;
  ASSERT_TRUE(
      screen::CreatePopup(mainWindow, 1, 1, 80, 25, false, true, false, 0, 0, 0, ""));
  ASSERT_TRUE(screen::ShowPopup(mainWindow));
  const Grid blank = Filled(Cell{' ', 0x00});
  EXPECT_TRUE(ScreenIs(blank));
  ExpectSurroundings({{1, 1, 80, 25}, 0x00, {1, 1, screen::CursorNormal}});
  // The pop-up's window and attribute are still in force, so clearing gives the same picture:
  // blanks in attribute 0.
  screen::ClearWindow();
  EXPECT_TRUE(ScreenIs(blank));

  screen::WriteAt("Save setup?", 15, 1, 0x0F);
  // Disposed while still shown: this hides the window first, which removes the text just written
  // and restores the caller's state, and then frees it.
  screen::DisposePopup(mainWindow);
  EXPECT_EQ(mainWindow, nullptr);
  EXPECT_TRUE(ScreenIs(before));
  ExpectSurroundings(caller);
  EXPECT_EQ(screen::PopupDepth(), 0);
  EXPECT_EQ(screen::BlocksHeld(), 0);
}

}  // namespace
