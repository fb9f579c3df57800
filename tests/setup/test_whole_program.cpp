// The whole program run in-process on the in-memory screen with scripted
// keys: start-up, the menu driving the preview, the picker on every element,
// the closing question and what reaches the target file.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "expected_screen.h"
#include "menu/menu.h"
#include "screen/memory.h"
#include "screen/popup_windows.h"
#include "tests/common/scripted_backend.h"
#include "setup/colour_block.h"
#include "setup/colour_table.h"
#include "setup/driver.h"
#include "setup/exit_codes.h"
#include "setup/main_loop.h"
#include "setup/preview.h"

using namespace vrex;

namespace {

using screen::KeyCode;
using namespace expected;

constexpr KeyCode Ch(char c) { return static_cast<KeyCode>(static_cast<unsigned char>(c)); }
constexpr KeyCode kEsc = screen::KeyEsc, kEnter = screen::KeyEnter, kLeft = screen::KeyLeft,
                  kRight = screen::KeyRight, kUp = screen::KeyUp, kDown = screen::KeyDown,
                  kEnd = screen::KeyEnd;

// All 21 colours differ, and none has a foreground of 15 or the blink bit, so
// a Right in the picker always changes the colour by one.
Colours DistinctColours() {
  Colours c{};
  for (int i = 0; i < 21; ++i) c[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(((i / 7) + 1) << 4 | (i % 7));
  return c;
}

constexpr std::size_t kMarkerOffset = 300;  // block offset 45 of the second block

std::vector<std::uint8_t> TargetBytes(const Colours& colours) {
  std::vector<std::uint8_t> bytes(700, 0x90);
  bytes[0] = 'M';
  bytes[1] = 'Z';
  std::string marker = "Colors setup";
  std::copy(marker.begin(), marker.end(), bytes.begin() + kMarkerOffset);
  std::copy(colours.begin(), colours.end(), bytes.begin() + kMarkerOffset + 12);
  return bytes;
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A snapshot of the screen taken each time the program waits for a key.
struct Moment {
  Grid grid;
  screen::CursorState cursor;
};
std::vector<Moment> moments;

int SnapshotReadKey(const screen::Frame& frame, const screen::CursorState& cursor, screen::InputEvent* event) {
  moments.push_back(Moment{Capture(), screen::GetCursorState()});
  return screen::ScriptedBackend().readInput(frame, cursor, event);
}

class WholeProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    Fresh();
    char pattern[] = "/tmp/vrex-whole-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/vrex.exe";
    colours_ = DistinctColours();
    before_ = TargetBytes(colours_);
    WriteFile(path_, before_);
  }
  void TearDown() override {
    Fresh();
    std::remove(path_.c_str());
    rmdir(dir_.c_str());
  }

  static void Fresh() {
    setup::CloseTarget();
    menu::FreeMenuTree(setup::ElementMenu);
    menu::ResetMenuSystem();
    screen::ResetPopups();
    setup::MainWindow = nullptr;
    setup::ChosenKey = 0;
    screen::SetBackend(screen::ScriptedBackend());
    screen::InitScreen();
    screen::ResetAllocationCounts();
    moments.clear();
  }

  // Runs the program on the target with these keys; gives its exit code.
  int Run(std::vector<KeyCode> keys, bool snapshots = false) {
    std::vector<screen::InputEvent> input;
    for (KeyCode key : keys) input.push_back(screen::KeyInput(key));
    return RunInput(input, snapshots);
  }

  // Runs the program with these keys and mouse events, with a snapshot of
  // the screen at every wait when asked; gives its exit code.
  int RunInput(const std::vector<screen::InputEvent>& input, bool snapshots = false) {
    screen::SetScriptedInput(input);
    if (snapshots) {
      screen::Backend b = screen::ScriptedBackend();
      b.readInput = SnapshotReadKey;
      screen::SetBackend(b);
    }
    char program[] = "vrex-setup";
    std::vector<char*> args = {program, path_.data()};
    return setup::RunProgram(args);
  }

  std::vector<std::uint8_t> With(int entry, std::uint8_t value) const {
    std::vector<std::uint8_t> b = before_;
    b[kMarkerOffset + 12 + static_cast<std::size_t>(entry)] = value;
    return b;
  }

  std::string dir_, path_;
  Colours colours_{};
  std::vector<std::uint8_t> before_;
};

// The screen right after start-up, with the root bar's entry `current`
// highlighted and row 1-10 as `paint` draws them over the normal state.
template <class Paint>
Grid MenuScreen(const Colours& colours, int current, Paint paint) {
  Grid g = Blank(0x00);
  Base(g, colours);
  paint(g);
  HelpRowBlank(g);
  RootBar(g, current);
  return g;
}

void ExpectScreen(const Grid& want, const Grid& got, const char* moment) {
  std::string diff = FirstDifference(want, got);
  EXPECT_EQ(diff, "") << "at " << moment;
}

TEST_F(WholeProgram, FirstScreenShowsPreviewWithPickGroupBlinkingAndTheRootBar) {
  EXPECT_EQ(Run({kEsc, Ch('n')}, true), 0);
  ASSERT_GE(moments.size(), 1u);
  Grid want = MenuScreen(colours_, 0, [&](Grid& g) {
    PickWindows(g, Look{colours_, {ePickUnsel, ePickFrame, ePickHeader, ePickSel, eDirUnsel, eDirSel}},
                false);
  });
  ExpectScreen(want, moments[0].grid, "the first key wait");
  EXPECT_EQ(moments[0].cursor.shape, screen::CursorHidden);
}

TEST_F(WholeProgram, RootBarMovesWrapAndBlinkTheHighlightedGroup) {
  // Right to MARK, Left back to PICK, Left wraps to HELP, Right wraps to PICK.
  EXPECT_EQ(Run({kRight, kLeft, kLeft, kRight, kEsc, Ch('n')}, true), 0);
  ASSERT_GE(moments.size(), 5u);
  ExpectScreen(MenuScreen(colours_, 1,
                          [&](Grid& g) { Listing(g, Look{colours_, {eMarkUnsel, eMarkSel}}); }),
               moments[1].grid, "MARK");
  Grid pick = MenuScreen(colours_, 0, [&](Grid& g) {
    PickWindows(g, Look{colours_, {ePickUnsel, ePickFrame, ePickHeader, ePickSel, eDirUnsel, eDirSel}},
                false);
  });
  ExpectScreen(pick, moments[2].grid, "back on PICK");
  ExpectScreen(MenuScreen(colours_, 7, [&](Grid& g) { HelpLine(g, Look{colours_, {eHelp}}); }),
               moments[3].grid, "wrapped to HELP");
  ExpectScreen(pick, moments[4].grid, "wrapped to PICK");
}

TEST_F(WholeProgram, UpAndDownOpenAGroupAndDoNothingOnHelp) {
  // Up on PICK opens its bar; Esc closes it; End to HELP; Up and Down do nothing there.
  EXPECT_EQ(Run({kUp, kEsc, kEnd, kUp, kDown, kEsc, Ch('n')}, true), 0);
  ASSERT_GE(moments.size(), 6u);
  Grid pickBar = MenuScreen(colours_, 0, [&](Grid& g) {
    PickWindows(g, Look{colours_, {ePickUnsel, ePickSel}}, false);
  });
  Bar(pickBar, 1, 21, 35, {{"COMMON", 2, 1}, {"DIRECTORY", 10, 1}, {"FRAME", 21, 1}, {"HEADER", 28, 1}},
      0, 0xCC, 0xCA);
  ExpectScreen(pickBar, moments[1].grid, "the PICK bar open");

  // Esc puts back rows 21-23 as they were, the root bar's upper frame line included.
  Grid closed = MenuScreen(colours_, 0, [&](Grid& g) {
    PickWindows(g, Look{colours_, {ePickUnsel, ePickFrame, ePickHeader, ePickSel, eDirUnsel, eDirSel}},
                false);
  });
  ExpectScreen(closed, moments[2].grid, "the PICK bar closed");

  Grid help = MenuScreen(colours_, 7, [&](Grid& g) { HelpLine(g, Look{colours_, {eHelp}}); });
  ExpectScreen(help, moments[3].grid, "HELP");
  ExpectScreen(help, moments[4].grid, "Up on HELP");
  ExpectScreen(help, moments[5].grid, "Down on HELP");
}

TEST_F(WholeProgram, SecondRankBarsOpenBesideThePickBar) {
  // Enter opens PICK, D chooses DIRECTORY, whose bar opens at column 38.
  EXPECT_EQ(Run({kEnter, Ch('d'), kEsc, kEsc, kEsc, Ch('n')}, true), 0);
  ASSERT_GE(moments.size(), 3u);
  Grid want = MenuScreen(colours_, 0, [&](Grid& g) {
    PickWindows(g, Look{colours_, {eDirSel}}, true);
  });
  Bar(want, 1, 21, 35, {{"COMMON", 2, 1}, {"DIRECTORY", 10, 1}, {"FRAME", 21, 1}, {"HEADER", 28, 1}},
      1, 0xCC, 0xCA);
  Bar(want, 38, 21, 56, {{"SELECT", 39, 1}, {"UNSELECT", 47, 1}}, 0, 0xCA, 0xCA);
  ExpectScreen(want, moments[2].grid, "the DIRECTORY bar open");
}

TEST_F(WholeProgram, QuestionStandsOverTheUnblinkedPreviewAndTheScreenComesBack) {
  EXPECT_EQ(Run({kEsc, Ch('n')}, true), 0);
  ASSERT_EQ(moments.size(), 2u);
  Grid want = MenuScreen(colours_, 0, [](Grid&) {});
  Put(want, 15, 1, "Save setup?", 0x0F);
  ExpectScreen(want, moments[1].grid, "the question");
  // The user's screen, cursor and all, is back as it was before the program.
  ExpectScreen(Blank(0x07), Capture(), "the end");
  EXPECT_EQ(screen::GetCursorState(), (screen::CursorState{1, 1, screen::CursorNormal}));
  EXPECT_EQ(screen::PopupDepth(), 0);
}

// How to reach each leaf from the root bar with PICK highlighted, and how
// many levels are open above the root once it is chosen.
struct LeafCase {
  const char* name;
  std::vector<KeyCode> keys;
  int entry;
  int depth;
};

const std::vector<LeafCase>& Leaves() {
  static const std::vector<LeafCase> leaves = {
      {"HELP", {Ch('h')}, setup::Help, 0},
      {"PICK FRAME", {kEnter, Ch('f')}, setup::PickFrame, 1},
      {"PICK HEADER", {kEnter, Ch('H')}, setup::PickHeader, 1},
      {"PICK COMMON SELECT", {kEnter, Ch('c'), Ch('s')}, setup::PickCommonSelect, 2},
      {"PICK COMMON UNSELECT", {kEnter, Ch('c'), Ch('u')}, setup::PickCommonUnselect, 2},
      {"PICK DIRECTORY SELECT", {kEnter, Ch('d'), Ch('s')}, setup::PickDirectorySelect, 2},
      {"PICK DIRECTORY UNSELECT", {kEnter, Ch('D'), Ch('U')}, setup::PickDirectoryUnselect, 2},
      {"MARK SELECT", {Ch('m'), Ch('s')}, setup::MarkSelect, 1},
      {"MARK UNSELECT", {Ch('m'), Ch('u')}, setup::MarkUnselect, 1},
      {"BODY DEF", {Ch('b'), Ch('d')}, setup::BodyDef, 1},
      {"BODY UNDEF", {Ch('b'), Ch('u')}, setup::BodyUndef, 1},
      {"BODY FIX", {Ch('b'), Ch('f')}, setup::BodyFix, 1},
      {"BODY NOTST", {Ch('b'), Ch('n')}, setup::BodyNotst, 1},
      {"STATUS SELECT", {Ch('s'), Ch('s')}, setup::StatusSelect, 1},
      {"STATUS UNSELECT", {Ch('s'), Ch('u')}, setup::StatusUnselect, 1},
      {"ERROR SELECT", {Ch('e'), Ch('s')}, setup::ErrorSelect, 1},
      {"ERROR UNSELECT", {Ch('e'), Ch('u')}, setup::ErrorUnselect, 1},
      {"REQUEST SELECT", {Ch('q'), Ch('s')}, setup::RequestSelect, 1},
      {"REQUEST UNSELECT", {Ch('q'), Ch('u')}, setup::RequestUnselect, 1},
      {"EDITOR BODY", {kEnd, kLeft, kEnter, Ch('b')}, setup::EditorBody, 1},
      {"EDITOR FRAME", {kEnd, kLeft, kDown, Ch('f')}, setup::EditorFrame, 1},
  };
  return leaves;
}

TEST_F(WholeProgram, EveryLeafOpensThePickerOnItsEntryAndSaveWritesOnlyThatByte) {
  ASSERT_EQ(Leaves().size(), 21u);
  for (const LeafCase& leaf : Leaves()) {
    SCOPED_TRACE(leaf.name);
    TearDown();
    SetUp();
    std::vector<KeyCode> keys = leaf.keys;
    keys.push_back(kRight);  // in the picker: the next foreground
    keys.push_back(kEnter);
    keys.insert(keys.end(), static_cast<std::size_t>(leaf.depth + 1), kEsc);
    keys.push_back(Ch('y'));
    EXPECT_EQ(Run(keys, true), 0);
    EXPECT_FALSE(screen::ScriptExhausted());
    EXPECT_EQ(screen::ScriptedKeysLeft(), 0u);

    // The picker's first wait: its value display shows the entry's colour and
    // the cursor cell sits on it.
    std::uint8_t start = colours_[static_cast<std::size_t>(leaf.entry)];
    std::size_t firstPickerWait = leaf.keys.size();
    ASSERT_GT(moments.size(), firstPickerWait);
    const Moment& m = moments[firstPickerWait];
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", start);
    std::string display;
    for (int c = 68; c <= 71; ++c) display.push_back(static_cast<char>(m.grid.cells[13][c - 1].ch));
    EXPECT_EQ(display, std::string(" ") + hex + " ");
    int col = 61 + 1 + (start & 0x0F), row = 14 + 1 + (start >> 4);
    EXPECT_EQ(m.grid.cells[row - 1][col - 1], (screen::Cell{8, start}));
    EXPECT_EQ(m.cursor.col, col);
    EXPECT_EQ(m.cursor.row, row);

    EXPECT_EQ(ReadFile(path_), With(leaf.entry, static_cast<std::uint8_t>(start + 1)));
  }
}

TEST_F(WholeProgram, OnlyYSavesTheAnswer) {
  struct Answer {
    KeyCode key;
    bool saves;
  };
  const Answer answers[] = {{Ch('Y'), true},  {Ch('y'), true},  {Ch('N'), false}, {Ch('n'), false},
                            {Ch(' '), false}, {kEnter, false},  {kEsc, false},    {kUp, false}};
  for (const Answer& a : answers) {
    SCOPED_TRACE(a.key);
    TearDown();
    SetUp();
    EXPECT_EQ(Run({Ch('h'), kRight, kEnter, kEsc, a.key}), 0);
    std::uint8_t help = colours_[setup::Help];
    EXPECT_EQ(ReadFile(path_), a.saves ? With(setup::Help, static_cast<std::uint8_t>(help + 1)) : before_);
    EXPECT_EQ(screen::PopupDepth(), 0);
    EXPECT_EQ(screen::CapturedOutput(), "");
  }
}

// A key sent in one read with the Esc that asks the question is no answer
// to it (Esc Esc, as a terminal that holds a lone Esc back sends it): the
// question waits for a key of its own. Keys of later reads answer as ever,
// however soon; Esc Esc on a sub-bar closes it and asks.
TEST_F(WholeProgram, AKeySentWithTheEscThatAsksIsNoAnswer) {
  struct Case {
    const char* name;
    std::vector<std::vector<KeyCode>> reads;  // after HELP's edit, on the root bar
    bool saves;
  };
  const Case cases[] = {
      {"Esc Esc, then y", {{kEsc, kEsc}, {Ch('y')}}, true},
      {"Esc y, then n", {{kEsc, Ch('y')}, {Ch('n')}}, false},
      {"Esc n Esc, then y", {{kEsc, Ch('n'), kEsc}, {Ch('y')}}, true},
      {"on the BODY bar Esc Esc, then y", {{Ch('b')}, {kEsc, kEsc}, {Ch('y')}}, true},
      {"Esc, then Esc, then y", {{kEsc}, {kEsc}, {Ch('y')}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    std::vector<std::vector<KeyCode>> reads = {{Ch('h')}, {kRight}, {kEnter}};
    reads.insert(reads.end(), c.reads.begin(), c.reads.end());
    screen::SetScriptedReads(reads);
    char program[] = "vrex-setup";
    std::vector<char*> args = {program, path_.data()};
    EXPECT_EQ(setup::RunProgram(args), 0);
    EXPECT_EQ(ReadFile(path_), c.saves ? With(setup::Help, static_cast<std::uint8_t>(colours_[setup::Help] + 1)) : before_);
    EXPECT_FALSE(screen::ScriptExhausted()) << "the question read past the script";
  }
}

TEST_F(WholeProgram, TheSameElementTwiceStartsFromWhatTheFirstPickerLeft) {
  // HELP, Right, Enter; the menu resumes on HELP: Enter opens the picker again.
  EXPECT_EQ(Run({Ch('h'), kRight, kEnter, kEnter, kRight, kEnter, kEsc, Ch('y')}), 0);
  EXPECT_EQ(ReadFile(path_), With(setup::Help, static_cast<std::uint8_t>(colours_[setup::Help] + 2)));
}

TEST_F(WholeProgram, EscInThePickerPutsTheStartingColourBack) {
  EXPECT_EQ(Run({Ch('h'), kRight, kDown, kRight, kEsc, kEsc, Ch('y')}), 0);
  EXPECT_EQ(ReadFile(path_), before_);
}

TEST_F(WholeProgram, StopsBeforeTheScreenIsTaken) {
  struct Stop {
    const char* name;
    std::vector<std::uint8_t> contents;  // empty: no file at all
    std::string message;  // "PATH" stands for the target's path
  };
  std::vector<std::uint8_t> noMarker(600, 'x');
  std::vector<std::uint8_t> lowerCase = before_;
  lowerCase[kMarkerOffset] = 'c';
  const Stop stops[] = {
      {"missing", {}, "Unable to open file PATH: No such file or directory\n"},
      {"no marker", noMarker, "Illegal file format\n"},
      {"marker in other case", lowerCase, "Illegal file format\n"},
  };
  for (const Stop& s : stops) {
    SCOPED_TRACE(s.name);
    TearDown();
    SetUp();
    std::remove(path_.c_str());
    if (!s.contents.empty()) WriteFile(path_, s.contents);
    EXPECT_EQ(Run({Ch('y')}), setup::ExitNotDone) << "a stop is no normal end";
    std::string message = s.message;
    if (auto at = message.find("PATH"); at != std::string::npos) message.replace(at, 4, path_);
    EXPECT_EQ(screen::CapturedOutput(), message);
    EXPECT_EQ(screen::ScriptedKeysLeft(), 1u) << "no key is read";
    EXPECT_EQ(screen::PopupDepth(), 0);
    ExpectScreen(Blank(0x07), Capture(), "after the stop");
    if (!s.contents.empty()) {
      EXPECT_EQ(ReadFile(path_), s.contents);
    }
  }
}

// The mouse all the way: STATUS on the root bar (row 24), UNSELECT on its
// bar (row 22), a palette cell, the same cell again to keep it, a right press
// twice to leave; then presses at the question, which answer nothing.
TEST_F(WholeProgram, TheMouseEditsAndOnlyAKeyAnswersTheQuestion) {
  using screen::MouseButton;
  using screen::MouseInput;
  const std::vector<screen::InputEvent> walk = {
      MouseInput(MouseButton::Left, 22, 24),  MouseInput(MouseButton::Left, 48, 22),
      MouseInput(MouseButton::Left, 71, 20),  MouseInput(MouseButton::Left, 71, 20),
      MouseInput(MouseButton::Right, 48, 22), MouseInput(MouseButton::Right, 1, 1)};
  const std::vector<screen::InputEvent> atQuestion = {
      MouseInput(MouseButton::Left, 1, 15), MouseInput(MouseButton::Right, 5, 15),
      MouseInput(MouseButton::Middle, 1, 15), MouseInput(MouseButton::Wheel, 1, 15)};
  struct Ending {
    const char* name;
    std::vector<screen::InputEvent> last;  // after the presses at the question
    bool saves;
  };
  const Ending endings[] = {
      {"y after the presses saves", {screen::KeyInput(Ch('y'))}, true},
      {"n after the presses does not", {screen::KeyInput(Ch('n'))}, false},
      {"presses only: the script runs out (Esc)", {}, false},
  };
  for (const Ending& e : endings) {
    SCOPED_TRACE(e.name);
    TearDown();
    SetUp();
    std::vector<screen::InputEvent> input = walk;
    input.insert(input.end(), atQuestion.begin(), atQuestion.end());
    input.insert(input.end(), e.last.begin(), e.last.end());
    EXPECT_EQ(RunInput(input), 0);
    EXPECT_EQ(screen::ScriptedKeysLeft(), 0u);
    EXPECT_EQ(screen::ScriptExhausted(), e.last.empty()) << "the presses answered the question";
    EXPECT_EQ(ReadFile(path_), e.saves ? With(setup::StatusUnselect, 0x59) : before_);
  }
}

// A left press that opens a level leaves the screen as the keys to that
// entry do: the level open and the element of its highlighted entry blinking
// at once, bit 7 and all. Each case presses an entry of the open bar.
TEST_F(WholeProgram, APressThatOpensALevelBlinksAsTheKeysDo) {
  struct OpenCase {
    const char* name;
    std::vector<KeyCode> before;  // keys that open the bar the press lands on
    int col, row;                 // the press
    std::vector<KeyCode> keys;    // the same choice by keys: its letter where it has one
  };
  const OpenCase cases[] = {
      {"PICK", {kRight}, 3, 24, {Ch('p')}},
      {"MARK", {}, 9, 24, {Ch('m')}},
      {"BODY", {}, 15, 24, {Ch('b')}},
      {"STATUS", {}, 21, 24, {Ch('s')}},
      {"ERROR", {}, 29, 24, {Ch('e')}},
      {"REQUEST", {}, 36, 24, {Ch('q')}},
      {"EDITOR (E chooses ERROR)", {}, 45, 24, {kEnd, kLeft, kEnter}},
      {"PICK COMMON", {kEnter}, 2, 22, {Ch('c')}},
      {"PICK DIRECTORY", {kEnter}, 10, 22, {Ch('d')}},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The screen at the wait after the events that follow c.before.
    auto screenAfter = [&](const std::vector<screen::InputEvent>& events) {
      TearDown();
      SetUp();
      std::vector<screen::InputEvent> input;
      for (KeyCode key : c.before) input.push_back(screen::KeyInput(key));
      input.insert(input.end(), events.begin(), events.end());
      EXPECT_EQ(RunInput(input, true), 0);
      EXPECT_GT(moments.size(), input.size());
      return moments.size() > input.size() ? moments[input.size()].grid : Grid{};
    };
    std::vector<screen::InputEvent> keys;
    for (KeyCode key : c.keys) keys.push_back(screen::KeyInput(key));
    const Grid byKeys = screenAfter(keys);
    const Grid byPress = screenAfter({screen::MouseInput(screen::MouseButton::Left, c.col, c.row)});
    ExpectScreen(byKeys, byPress, "the press, against the keys");
    int blinking = 0;
    for (const auto& row : byPress.cells)
      for (const screen::Cell& cell : row) blinking += (cell.attr & 0x80) != 0;
    EXPECT_GT(blinking, 0) << "nothing blinks after the press";
  }
}

TEST_F(WholeProgram, ASignalEndsTheRunWithoutWriting) {
  screen::InjectSignal(SIGTERM);
  EXPECT_EQ(Run({Ch('h'), kRight, kEnter, kEsc, Ch('y')}), 128 + SIGTERM);
  EXPECT_EQ(ReadFile(path_), before_);
  EXPECT_EQ(screen::PopupDepth(), 0);
}

TEST_F(WholeProgram, ASignalInThePickerPutsTheColourBackAndWritesNothing) {
  // The signal comes at the picker's second key wait.
  std::vector<KeyCode> keys = {Ch('h'), kRight};
  screen::SetScriptedKeys(keys);
  screen::Backend b = screen::ScriptedBackend();
  b.readInput = [](const screen::Frame& frame, const screen::CursorState& cursor, screen::InputEvent* event) {
    if (screen::ScriptedKeysLeft() == 0) screen::InjectSignal(SIGHUP);
    return screen::ScriptedBackend().readInput(frame, cursor, event);
  };
  screen::SetBackend(b);
  char program[] = "vrex-setup";
  std::vector<char*> args = {program, path_.data()};
  EXPECT_EQ(setup::RunProgram(args), 128 + SIGHUP);
  EXPECT_EQ(ReadFile(path_), before_);
  EXPECT_EQ(setup::ColorTable[setup::Help], colours_[setup::Help]);
}

// Every allocation of a whole session fails in turn: each run ends through a
// defined path, holds nothing afterwards, and the file holds either what it
// held or exactly the saved change.
TEST_F(WholeProgram, EveryAllocationFailingInTurnEndsCleanly) {
  std::vector<KeyCode> session = {kEnter, Ch('c'), Ch('s'), kRight, kEnter, kEsc, kEsc,
                                  Ch('h'), kDown, kEnter, kEsc, Ch('y')};
  long n = 1;
  for (;; ++n) {
    SCOPED_TRACE(n);
    TearDown();
    SetUp();
    screen::FailAllocationAt(n);
    int code = Run(session);
    long requests = screen::AllocationRequests();
    std::string out = screen::CapturedOutput();
    EXPECT_TRUE(out == "" || out == "Insufficient memory\n") << out;
    EXPECT_EQ(code, out == "" ? 0 : setup::ExitNotDone) << out;
    std::vector<std::uint8_t> after = ReadFile(path_);
    std::vector<std::uint8_t> saved = With(setup::PickCommonSelect, colours_[setup::PickCommonSelect] + 1);
    saved[kMarkerOffset + 12 + setup::Help] = static_cast<std::uint8_t>(colours_[setup::Help] + 0x10);
    if (out != "") {
      EXPECT_EQ(after, before_);
    } else {
      // The menu's error state leads to the question with the remaining keys;
      // whatever was saved is a prefix of the session's changes.
      std::vector<std::uint8_t> firstOnly = With(setup::PickCommonSelect, colours_[setup::PickCommonSelect] + 1);
      EXPECT_TRUE(after == before_ || after == saved || after == firstOnly);
    }
    EXPECT_EQ(screen::PopupDepth(), 0);
    menu::FreeMenuTree(setup::ElementMenu);
    EXPECT_EQ(screen::BlocksHeld(), 0);
    if (requests < n) {
      EXPECT_EQ(after, saved) << "the run without a failure saves both changes";
      break;
    }
  }
  EXPECT_GT(n, 10);
}

}  // namespace

// ---- Help: F1 or ? -------------------------------------------------------------

constexpr KeyCode kF1 = screen::KeyF1;
// The keys that open the help: ? too, where F1 is the terminal's own (Emacs, byobu).
const std::pair<const char*, KeyCode> kHelpKeys[] = {{"F1", kF1}, {"?", 0x353F}};

struct HelpText {
  std::string name, text;
};

// The help window over `under`: framed in yellow on blue from column 5 to
// 76 and row 2 down, " Help " on its top line, each line's name from column
// 7 in yellow and its text in white on blue from column 21 (or one blank
// after a longer name).
Grid WithHelp(Grid g, const std::vector<HelpText>& lines) {
  const int bottom = 2 + static_cast<int>(lines.size()) + 1;
  EXPECT_LE(bottom, 24) << "the help does not fit 80 x 24";
  screen_grid::Fill(g, screen::Rect{5, 2, 76, bottom}, screen::Cell{' ', 0x1F});
  DoubleFrame(g, 5, 2, 76, bottom, 0x1E);
  Put(g, 2, 38, " Help ", 0x1E);
  int row = 3;
  for (const HelpText& l : lines) {
    Put(g, row, 7, l.name, 0x1E);
    const int at = std::max(14, static_cast<int>(l.name.size()) + 1);
    Put(g, row, 7 + at, l.text, 0x1F);
    ++row;
  }
  return g;
}

// The lines under the element: the keys of the menu, as the key table binds
// them, and what leaving does.
std::vector<HelpText> MenuHelpLines(std::vector<HelpText> element) {
  std::vector<HelpText> lines = std::move(element);
  const std::vector<HelpText> keys = {
      {"Left ^S", "previous entry of the bar"},
      {"Right ^D", "next entry of the bar"},
      {"Up ^E ^W", "on a group, open its bar"},
      {"Down ^X ^Z", "on a group, open its bar"},
      {"Home ^Q R", "first entry of the bar"},
      {"End ^Q C", "last entry of the bar"},
      {"Enter", "open a group's bar, or edit the element's colour"},
      {"Esc", "close the bar; on the root bar, leave"},
      {"F1 ?", "this help"},
      {"A letter", "chooses the entry whose highlighted letter it is"},
      {"Mouse", "left press: choose an entry; right press: as Esc"},
      {"", ""},
      {"Leaving", "Esc on the root bar asks \"Save setup?\": Y saves the"},
      {"", "colours, any other key leaves the file as it was."},
      {"", "Where a terminal holds a lone Esc back, Esc Esc asks."},
      {"", ""},
      {"", "Any key or click closes this help."},
  };
  lines.insert(lines.end(), keys.begin(), keys.end());
  return lines;
}

// What closes the help: any key or press, none of which does anything else.
const std::vector<std::pair<const char*, screen::InputEvent>>& HelpClosers() {
  static const std::vector<std::pair<const char*, screen::InputEvent>> closers = {
      {"q", screen::KeyInput(Ch('q'))},
      {"Enter", screen::KeyInput(kEnter)},
      {"Esc", screen::KeyInput(kEsc)},
      {"Right", screen::KeyInput(kRight)},
      {"F1", screen::KeyInput(kF1)},
      {"a left press on MARK", screen::MouseInput(screen::MouseButton::Left, 9, 24)},
      {"a left press on a palette cell", screen::MouseInput(screen::MouseButton::Left, 63, 16)},
      {"a right press", screen::MouseInput(screen::MouseButton::Right, 40, 10)},
  };
  return closers;
}

// F1 or ? on every level of the menu: the help over the screen as it stood,
// and after any key or press the screen exactly as before, the menu where
// it was.
TEST_F(WholeProgram, F1OrQuestionMarkOnTheMenuShowsHelpAndAnyKeyPutsTheScreenBack) {
  const std::string sep = " \xAF ";
  struct Place {
    const char* name;
    std::vector<KeyCode> keys;  // to the entry
    std::vector<HelpText> element;
  };
  const std::string group = "one for each element of the group: Enter opens its bar";
  const Place places[] = {
      {"the root bar's PICK", {}, {{"Highlighted", "PICK"}, {"Colour", group}, {"", ""}}},
      // HELP is entry 19: 0x35.
      {"the root bar's HELP", {kEnd}, {{"Highlighted", "HELP"}, {"Colour", "magenta on cyan (35)"}, {"", ""}}},
      {"the PICK bar's COMMON", {kEnter}, {{"Highlighted", "PICK" + sep + "COMMON"}, {"Colour", group}, {"", ""}}},
      // PICK > COMMON > SELECT is entry 3: 0x13.
      {"the COMMON bar's SELECT",
       {kEnter, kEnter},
       {{"Highlighted", "PICK" + sep + "COMMON" + sep + "SELECT"}, {"Colour", "cyan on blue (13)"}, {"", ""}}},
      // BODY > NOTST is entry 20: 0x36, on the BODY bar (left 33).
      {"the BODY bar's NOTST",
       {Ch('b'), kEnd},
       {{"Highlighted", "BODY" + sep + "NOTST"}, {"Colour", "brown on cyan (36)"}, {"", ""}}},
  };
  for (const Place& p : places) {
    for (const auto& [closerName, closer] : HelpClosers()) {
      for (const auto& [openerName, opener] : kHelpKeys) {
        SCOPED_TRACE(std::string(p.name) + ", opened by " + openerName + ", closed by " + closerName);
        TearDown();
        SetUp();
        std::vector<screen::InputEvent> input;
        for (KeyCode key : p.keys) input.push_back(screen::KeyInput(key));
        input.push_back(screen::KeyInput(opener));
        input.push_back(closer);
        // Back to the root bar and out, declining the save.
        for (int i = 0; i < 4; ++i) input.push_back(screen::KeyInput(kEsc));
        input.push_back(screen::KeyInput(Ch('n')));
        EXPECT_EQ(RunInput(input, true), 0);
        const std::size_t before = p.keys.size();
        ASSERT_GT(moments.size(), before + 2);
        ExpectScreen(WithHelp(moments[before].grid, MenuHelpLines(p.element)), moments[before + 1].grid, "the help");
        EXPECT_EQ(moments[before + 1].cursor.shape, screen::CursorHidden);
        ExpectScreen(moments[before].grid, moments[before + 2].grid, "the help closed");
        EXPECT_EQ(moments[before + 2].cursor, moments[before].cursor);
        EXPECT_EQ(ReadFile(path_), before_);
      }
    }
  }
}

// F1 or ? in the picker: the help names the element edited and the colour
// under the cursor; whatever closes it leaves the picker and its colour as
// they were, and Enter then keeps that colour.
TEST_F(WholeProgram, F1OrQuestionMarkInThePickerShowsHelpAndLeavesTheColourAsItWas) {
  for (const auto& [closerName, closer] : HelpClosers()) {
    for (const auto& [openerName, opener] : kHelpKeys) {
      SCOPED_TRACE(std::string("opened by ") + openerName + ", closed by " + closerName);
      TearDown();
      SetUp();
      // HELP (entry 19, 0x35), Right to 0x36, the help, the closer, Enter keeps, Esc leaves, y saves.
      const std::vector<screen::InputEvent> input = {
          screen::KeyInput(Ch('h')), screen::KeyInput(kRight), screen::KeyInput(opener), closer,
          screen::KeyInput(kEnter),  screen::KeyInput(kEsc),   screen::KeyInput(Ch('y'))};
      EXPECT_EQ(RunInput(input, true), 0);
      ASSERT_GE(moments.size(), 4u);
      const std::vector<HelpText> lines = {
          {"Editing", "HELP"},
          {"Colour", "brown on cyan (36), the one under the cursor"},
          {"", ""},
          {"Left, Right", "previous or next foreground (the palette's columns)"},
          {"Up, Down", "previous or next background (the palette's rows)"},
          {"Enter", "keep the colour under the cursor"},
          {"Esc", "put the starting colour back"},
          {"F1, ?", "this help"},
          {"Mouse", "left press on a cell: go there; on the cursor: keep it"},
          {"", "right press: as Esc"},
          {"", ""},
          {"Leaving", "Esc on the root bar asks \"Save setup?\": Y saves the"},
          {"", "colours, any other key leaves the file as it was."},
          {"", "Where a terminal holds a lone Esc back, Esc Esc asks."},
          {"", ""},
          {"", "Any key or click closes this help."},
      };
      ExpectScreen(WithHelp(moments[2].grid, lines), moments[3].grid, "the help over the picker");
      EXPECT_EQ(moments[3].cursor.shape, screen::CursorHidden);
      ASSERT_GE(moments.size(), 5u);
      ExpectScreen(moments[2].grid, moments[4].grid, "the help closed");
      EXPECT_EQ(moments[4].cursor, moments[2].cursor);
      EXPECT_EQ(ReadFile(path_), With(setup::Help, 0x36));
    }
  }
}
