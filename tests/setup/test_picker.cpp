// The colour picker, driven by scripted keys. The key reader takes a picture
// of the screen at every read, so each step is checked as the user sees it
// while the picker waits: the palette, the cursor cell and the starting
// colour's mark, the value display, the text cursor and the live preview.
// The mouse is checked the same way, a picture at every read of a key or a
// mouse event.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "expected_screen.h"
#include "screen/memory.h"
#include "screen/popup_windows.h"
#include "tests/common/scripted_backend.h"
#include "screen/text_screen.h"
#include "setup/colour_table.h"
#include "setup/picker.h"
#include "setup/preview.h"

using namespace vrex;

namespace {

using expected::At;
using expected::Capture;
using expected::Grid;
using expected::Hex;
using screen::Cell;
using screen::KeyCode;
using screen::TextAttribute;
using namespace setup;

// What the user sees while the picker waits for a key.
struct Picture {
  Grid cells;
  screen::CursorState cursor;
  screen::Rect window;
  int edited;  // the entry's value at that moment
};

std::vector<Picture> Pictures;
const TextAttribute* Edited = nullptr;

void TakePicture() {
  Picture p{};
  p.cells = Capture();
  p.cursor = screen::GetCursorState();
  p.window = screen::GetWindow();
  p.edited = Edited ? *Edited : -1;
  Pictures.push_back(p);
}

// A picture at every read of a key or a mouse event; the signal, when asked
// for, comes once the script has run out.
bool signalAtEnd = false;
int PicturingRead(const screen::Frame& frame, const screen::CursorState& cursor, screen::InputEvent* event) {
  if (signalAtEnd && screen::ScriptedKeysLeft() == 0) screen::InjectSignal(SIGTERM);
  TakePicture();
  return screen::ScriptedBackend().readInput(frame, cursor, event);
}

constexpr KeyCode Esc = screen::KeyEsc, Enter = screen::KeyEnter, Up = screen::KeyUp,
                  Down = screen::KeyDown, Left = screen::KeyLeft, Right = screen::KeyRight;

// The state the caller leaves before opening the picker.
constexpr screen::Rect CallerWindow{3, 12, 79, 25};
constexpr TextAttribute CallerAttribute = 0x2E;
constexpr screen::CursorState CallerCursor{7, 13, screen::CursorBlock};

class Picker : public ::testing::Test {
 protected:
  void SetUp() override {
    screen::InitScreen();
    screen::ResetPopups();
    screen::ResetAllocationCounts();
    screen::SetBoxChars(0xBA, 0xCD, 0xBC, 0xBB, 0xC8, 0xC9);
    screen::Backend b = screen::ScriptedBackend();
    b.readInput = PicturingRead;
    screen::SetBackend(b);
    Pictures.clear();
    ColorTable = expected::SteppedColours();
    PaintBase();
    // Rows below the preview hold a pattern, so that a wrong restore shows.
    for (int r = 11; r <= screen::ScreenRows; ++r)
      for (int c = 1; c <= screen::ScreenColumns; ++c)
        screen::WriteAt(std::string(1, static_cast<char>('A' + (r + c) % 26)), r, c,
                        static_cast<TextAttribute>(0x40 + (r * c) % 16));
    screen::SetWindow(CallerWindow.left, CallerWindow.top, CallerWindow.right, CallerWindow.bottom);
    screen::SetCurrentAttribute(CallerAttribute);
    screen::SetCursorState(CallerCursor);
  }
  void TearDown() override {
    screen::FailAllocationAt(0);
    screen::SetBackend(screen::ScriptedBackend());
    Edited = nullptr;
  }

  // Opens the picker on a colour entry with ChosenKey naming its element.
  bool Run(int col, int row, std::int32_t key, int entry, std::vector<KeyCode> keys) {
    screen::SetScriptedKeys(keys);
    ChosenKey = key;
    Edited = &ColorTable[entry];
    return PickColor(col, row, ColorTable[entry]);
  }
};

// Checks one picture of the pop-up at (col, row): the frame, all 128 palette
// cells, the value display, the text cursor and the entry, for the cursor on
// candidate and the picker started on start.
void CheckPicture(const Picture& p, int col, int row, int start, int candidate,
                  const std::string& what) {
  Grid model = expected::Blank(0x00);
  expected::PickerPopup(model, col, row, start, candidate);
  const int fg = candidate & 15, bgRow = (candidate >> 4) & 7;

  EXPECT_EQ(p.edited, candidate) << what;
  for (int b = 0; b < 8; ++b) {
    for (int f = 0; f < 16; ++f) {
      const Cell want = At(model, row + 1 + b, col + 1 + f);
      const Cell got = At(p.cells, row + 1 + b, col + 1 + f);
      EXPECT_TRUE(got == want) << what << ": palette cell f " << f << " b " << b << " is "
                               << int(got.ch) << "/" << Hex(got.attr) << ", expected "
                               << int(want.ch) << "/" << Hex(want.attr);
    }
  }
  // The frame, with the value display in the middle of its top line.
  for (int c = col; c <= col + 17; ++c) {
    EXPECT_TRUE(At(p.cells, row, c) == At(model, row, c)) << what << ": top line, column " << c;
    EXPECT_TRUE(At(p.cells, row + 9, c) == At(model, row + 9, c))
        << what << ": bottom line, column " << c;
  }
  for (int r = row + 1; r <= row + 8; ++r) {
    EXPECT_TRUE(At(p.cells, r, col) == At(model, r, col)) << what << ": left side, row " << r;
    EXPECT_TRUE(At(p.cells, r, col + 17) == At(model, r, col + 17))
        << what << ": right side, row " << r;
  }
  EXPECT_EQ(p.cursor.col, col + 1 + fg) << what;
  EXPECT_EQ(p.cursor.row, row + 1 + bgRow) << what;
  EXPECT_NE(p.cursor.shape, screen::CursorHidden) << what;
  EXPECT_EQ(p.window, (screen::Rect{col + 1, row + 1, col + 16, row + 8})) << what;
}

// The whole script was read, and the picture at each read shows the picker
// at (61, 14) on that read's candidate, the preview region in it too.
void ExpectEveryReadShowsItsCandidate(const char* name, int start, const std::vector<int>& candidates,
                                      int probeRow, int probeCol) {
  EXPECT_EQ(screen::ScriptedKeysLeft(), 0u) << name;
  EXPECT_FALSE(screen::ScriptExhausted()) << name;
  ASSERT_EQ(Pictures.size(), candidates.size()) << name;
  for (std::size_t i = 0; i < Pictures.size(); ++i) {
    const std::string what = std::string(name) + ", read " + std::to_string(i + 1);
    CheckPicture(Pictures[i], 61, 14, start, candidates[i], what);
    EXPECT_EQ(At(Pictures[i].cells, probeRow, probeCol).attr, candidates[i])
        << what << ": the preview region does not show the candidate";
  }
}

struct PickCase {
  const char* name;
  std::int32_t key;   // the element being edited
  int entry;          // its colour entry
  int probeRow, probeCol;  // a cell of its preview region
  int start;
  std::vector<KeyCode> keys;
  std::vector<int> candidates;  // the entry's value at each key read
  int final;
};

const std::vector<PickCase>& PickCases() {
  static const std::vector<PickCase> cases = {
      {"Enter first", 8, Help, 10, 33, 0x07, {Enter}, {0x07}, 0x07},
      {"Esc after moves", 19, BodyDef, 3, 1, 0x34,
       {Right, Right, Down, Up, Up, Left, Esc},
       {0x34, 0x35, 0x36, 0x46, 0x36, 0x26, 0x25}, 0x34},
      {"top left edge", 11, PickFrame, 2, 7, 0x00, {Left, Up, Right, Enter},
       {0x00, 0x00, 0x00, 0x01}, 0x01},
      {"bottom right edge", 28, EditorBody, 5, 25, 0x7F, {Right, Down, Left, Enter},
       {0x7F, 0x7F, 0x7F, 0x7E}, 0x7E},
      {"keys that are none of the six", 22, StatusSelect, 1, 45, 0x4A,
       {0x1E61, screen::KeyF12, screen::KeyHome, 0x001B, 0x000D, 0xE00D, Enter},
       {0x4A, 0x4A, 0x4A, 0x4A, 0x4A, 0x4A, 0x4A}, 0x4A},
      {"starting colour left, come back to, left again", 15, PickDirectorySelect, 7, 49, 0x25,
       {Right, Left, Right, Left, Left, Down, Enter},
       {0x25, 0x26, 0x25, 0x26, 0x25, 0x24, 0x34}, 0x34},
      {"bit 7 loaded", 20, BodyUndef, 6, 1, 0x9E,
       {Down, Right, Left, Up, Up, Down, Up, Esc},
       {0x9E, 0x9E, 0x9F, 0x9E, 0x8E, 0x7E, 0x7E, 0x6E}, 0x9E},
      {"bit 7 loaded, highest background", 50, BodyNotst, 5, 11, 0xF0, {Down, Up, Enter},
       {0xF0, 0xF0, 0xE0}, 0xE0},
  };
  return cases;
}

// At every key read the entry holds the candidate, the pop-up shows it, and
// the edited element's region is painted in it; afterwards the screen, the
// window, the attribute and the cursor are as before, but for the region's
// final repaint in the kept (or restored) colour.
TEST_F(Picker, EveryStepShowsTheCandidate) {
  for (const PickCase& c : PickCases()) {
    SetUp();
    ColorTable[c.entry] = static_cast<TextAttribute>(c.start);
    // The edited region as the user sees it when the picker opens.
    ChosenKey = c.key;
    RepaintCurrent();
    const Grid before = Capture();

    ASSERT_TRUE(Run(61, 14, c.key, c.entry, c.keys)) << c.name;
    ExpectEveryReadShowsItsCandidate(c.name, c.start, c.candidates, c.probeRow, c.probeCol);

    EXPECT_EQ(ColorTable[c.entry], c.final) << c.name;
    const Grid after = Capture();
    EXPECT_EQ(At(after, c.probeRow, c.probeCol).attr, c.final) << c.name;
    for (int r = 11; r <= screen::ScreenRows; ++r)
      EXPECT_TRUE(after.cells[r - 1] == before.cells[r - 1]) << c.name << ": row " << r << " not restored";
    if (c.final == c.start) {
      EXPECT_TRUE(after == before) << c.name;
    }
    EXPECT_EQ(screen::GetWindow(), CallerWindow) << c.name;
    EXPECT_EQ(screen::GetCurrentAttribute(), CallerAttribute) << c.name;
    EXPECT_EQ(screen::GetCursorState(), CallerCursor) << c.name;
    EXPECT_EQ(screen::PopupDepth(), 0) << c.name;
    EXPECT_EQ(screen::BlocksHeld(), 0) << c.name;
    TearDown();
  }
}

// The walk-through at the picker's usual place, in screen coordinates.
TEST_F(Picker, OpenedAtColumn61Row14On07) {
  std::vector<KeyCode> keys(7, Down);
  keys.insert(keys.end(), 8, Right);
  keys.push_back(Enter);
  ColorTable[Help] = 0x07;
  ASSERT_TRUE(Run(61, 14, 8, Help, keys));
  ASSERT_EQ(Pictures.size(), 16u);

  const Picture& first = Pictures.front();
  EXPECT_TRUE(At(first.cells, 15, 69) == (Cell{8, 0x07}));
  EXPECT_EQ(first.cursor.col, 69);
  EXPECT_EQ(first.cursor.row, 15);
  const Cell display07[] = {{' ', 0x17}, {'0', 0x17}, {'7', 0x17}, {' ', 0x17}};
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(At(first.cells, 14, 68 + i) == display07[i]) << i;

  const Picture& last = Pictures.back();
  EXPECT_EQ(last.edited, 0x7F);
  EXPECT_TRUE(At(last.cells, 22, 77) == (Cell{8, 0x7F}));
  EXPECT_EQ(last.cursor.col, 77);
  EXPECT_EQ(last.cursor.row, 22);
  const Cell display7F[] = {{' ', 0x17}, {'7', 0x17}, {'F', 0x17}, {' ', 0x17}};
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(At(last.cells, 14, 68 + i) == display7F[i]) << i;
  EXPECT_EQ(ColorTable[Help], 0x7F);
}

// With no memory for the pop-up the picker gives false at once: the entry,
// the screen and the caller's state are untouched, no key is read and no
// block is left held. Every allocation the pop-up makes is failed in turn.
TEST_F(Picker, NoMemoryForThePopup) {
  ColorTable[BodyDef] = 0x34;
  const Grid before = Capture();
  int failures = 0;
  bool opened = false;
  for (long n = 1; n <= 10 && !opened; ++n) {
    Pictures.clear();
    screen::FailAllocationAt(n);
    opened = Run(61, 14, 19, BodyDef, {Right, Enter});
    screen::FailAllocationAt(0);
    if (opened) break;
    ++failures;
    const std::string what = "allocation " + std::to_string(n) + " failed";
    EXPECT_EQ(ColorTable[BodyDef], 0x34) << what;
    EXPECT_TRUE(Capture() == before) << what;
    EXPECT_TRUE(Pictures.empty()) << what;
    EXPECT_EQ(screen::GetWindow(), CallerWindow) << what;
    EXPECT_EQ(screen::GetCurrentAttribute(), CallerAttribute) << what;
    EXPECT_EQ(screen::GetCursorState(), CallerCursor) << what;
    EXPECT_EQ(screen::BlocksHeld(), 0) << what;
    EXPECT_EQ(screen::PopupDepth(), 0) << what;
  }
  EXPECT_GE(failures, 1);
  ASSERT_TRUE(opened) << "the picker never opened";
  EXPECT_EQ(ColorTable[BodyDef], 0x35);
  EXPECT_EQ(screen::BlocksHeld(), 0);
}

// ---- The mouse ------------------------------------------------------------------

// The picker at column 61, row 14: palette cell (f, b) stands at column
// 62 + f, row 15 + b.
screen::InputEvent Press(int f, int b) { return screen::MouseInput(screen::MouseButton::Left, 62 + f, 15 + b); }
screen::InputEvent MouseAt(screen::MouseButton button, int col, int row) {
  return screen::MouseInput(button, col, row);
}
screen::InputEvent Key(KeyCode key) { return screen::KeyInput(key); }
constexpr auto LeftButton = screen::MouseButton::Left, RightButton = screen::MouseButton::Right,
               Middle = screen::MouseButton::Middle, Wheel = screen::MouseButton::Wheel;

struct MouseCase {
  const char* name;
  std::int32_t key;
  int entry;
  int probeRow, probeCol;
  int start;
  std::vector<screen::InputEvent> input;
  std::vector<int> candidates;  // the entry's value at each read
  int final;
  bool signal = false;  // a signal ends the last wait
};

TEST_F(Picker, MousePresses) {
  const MouseCase cases[] = {
      {"a press moves the cursor, a second one on it keeps the colour", 19, BodyDef, 3, 1, 0x34,
       {Press(10, 5), Press(10, 5)}, {0x34, 0x5A}, 0x5A},
      {"a press on the starting cell keeps it at once", 19, BodyDef, 3, 1, 0x34, {Press(4, 3)},
       {0x34}, 0x34},
      {"presses across the palette's corners, then on the cursor", 8, Help, 10, 33, 0x07,
       {Press(0, 0), Press(15, 7), Press(15, 0), Press(0, 7), Press(0, 7)},
       {0x07, 0x00, 0x7F, 0x0F, 0x70}, 0x70},
      {"a right press puts the start back, wherever it is", 19, BodyDef, 3, 1, 0x34,
       {Key(Right), Press(8, 2), MouseAt(RightButton, 1, 1)}, {0x34, 0x35, 0x28}, 0x34},
      {"the frame, outside, the middle button and the wheel do nothing", 19, BodyDef, 3, 1, 0x34,
       {MouseAt(LeftButton, 61, 14), MouseAt(LeftButton, 78, 15), MouseAt(LeftButton, 62, 23),
        MouseAt(LeftButton, 61, 22), MouseAt(LeftButton, 1, 1), MouseAt(Middle, 70, 20), MouseAt(Wheel, 70, 20),
        Key(Enter)},
       {0x34, 0x34, 0x34, 0x34, 0x34, 0x34, 0x34, 0x34}, 0x34},
      {"keys and presses mixed", 19, BodyDef, 3, 1, 0x34,
       {Key(Down), Press(0, 0), Key(Right), Press(1, 0)}, {0x34, 0x44, 0x00, 0x01}, 0x01},
      {"bit 7 loaded: a press on the cursor keeps the blinking value", 20, BodyUndef, 6, 1, 0x9E,
       {Press(14, 1)}, {0x9E}, 0x9E},
      {"bit 7 loaded: a press elsewhere takes the palette's colour", 20, BodyUndef, 6, 1, 0x9E,
       {Press(14, 2), Key(Esc)}, {0x9E, 0x2E}, 0x9E},
      {"a signal after a press puts the start back", 19, BodyDef, 3, 1, 0x34, {Press(8, 2)},
       {0x34, 0x28}, 0x34, true},
  };
  for (const MouseCase& c : cases) {
    SetUp();
    signalAtEnd = c.signal;
    ColorTable[c.entry] = static_cast<TextAttribute>(c.start);
    ChosenKey = c.key;
    RepaintCurrent();
    const Grid before = Capture();

    screen::SetScriptedInput(c.input);
    Edited = &ColorTable[c.entry];
    ASSERT_TRUE(PickColor(61, 14, ColorTable[c.entry])) << c.name;
    ExpectEveryReadShowsItsCandidate(c.name, c.start, c.candidates, c.probeRow, c.probeCol);
    EXPECT_EQ(ColorTable[c.entry], c.final) << c.name;
    EXPECT_EQ(At(Capture(), c.probeRow, c.probeCol).attr, c.final) << c.name;
    if (c.final == c.start) {
      EXPECT_TRUE(Capture() == before) << c.name;
    }
    EXPECT_EQ(screen::PopupDepth(), 0) << c.name;
    EXPECT_EQ(screen::BlocksHeld(), 0) << c.name;
    signalAtEnd = false;
    TearDown();
  }
}

}  // namespace
