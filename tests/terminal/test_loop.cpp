// The loop between the screen and the terminal, on a fake terminal and a
// fake clock: the blink phase, the waits' deadlines, and what acts while the
// terminal is too small.

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "terminal/loop.h"

namespace vrex::terminal {
namespace {

// One scripted wake-up: Timeout moves the clock to the deadline asked for.
struct Step {
  Wakeup kind;
  screen::InputEvent event = screen::KeyInput(0);
  int signal = 0;
};

// The fake terminal: what it was asked to show, and the deadlines it got.
struct Fake {
  long long now = 1000;
  bool fits = true;  // the terminal shows the frame
  std::vector<Step> script;
  std::size_t next = 0;
  std::string presents;  // one letter a present: + on phase, - off phase, n the line instead
  std::vector<long long> waits;  // each wait's time left to its deadline, -1 for none
  std::string smallLine;
  std::vector<bool> readsKeys;  // each wait was asked for keys
};
Fake gFake;

bool FakePresent(const screen::Frame&, const screen::CursorState&, bool blinkOn, std::string_view smallLine) {
  gFake.presents += gFake.fits ? (blinkOn ? '+' : '-') : 'n';
  gFake.smallLine = std::string(smallLine);
  return gFake.fits;
}

WaitResult FakeWait(long long deadlineMs, screen::InputEvent* event) {
  gFake.waits.push_back(deadlineMs < 0 ? -1 : deadlineMs - gFake.now);
  gFake.readsKeys.push_back(event != nullptr);
  if (gFake.next >= gFake.script.size()) return {Wakeup::Gone, 0};
  const Step& step = gFake.script[gFake.next++];
  if (step.kind == Wakeup::Timeout) {
    // A timeout with no deadline would be a wait that never ends.
    if (deadlineMs < 0) return {Wakeup::Gone, 0};
    gFake.now = deadlineMs;
  }
  if (event != nullptr) *event = step.event;
  return {step.kind, step.signal};
}

long long FakeNow() { return gFake.now; }

constexpr LoopDevice kFakeDevice{FakePresent, FakeWait, FakeNow};

screen::Frame FrameWith(screen::TextAttribute attr) {
  screen::Frame f{};
  for (auto& row : f.cells)
    for (screen::Cell& c : row) c = screen::Cell{' ', 0x07};
  f.cells[2][3] = screen::Cell{'x', attr};
  return f;
}

const Step kTick{Wakeup::Timeout};
const Step kKeyA{Wakeup::Input, screen::KeyInput(0x1E61)};
const Step kEscKey{Wakeup::Input, screen::KeyInput(screen::KeyEsc)};
const Step kClick{Wakeup::Input, screen::MouseInput(screen::MouseButton::Left, 4, 3)};
const Step kRepaint{Wakeup::Repaint};

// In the expected waits: a deadline one blink phase away, which must be
// 0.2-0.35 s (the PC's own is 16 frames at 70 Hz, 0.23 s).
constexpr long long P = -2;

// The waits seen, with each deadline of about a phase written as P.
std::vector<long long> PhasesAsP(const std::vector<long long>& waits) {
  std::vector<long long> out;
  for (long long w : waits) out.push_back(w >= 200 && w <= 350 ? P : w);
  return out;
}

struct LoopCase {
  const char* what;
  screen::TextAttribute attr;  // of one cell: bit 7 makes it blink
  bool fits;
  const char* prompt;
  std::vector<Step> script;
  int result;               // what the loop gives
  const char* presents;     // the phases shown, in order
  std::vector<long long> waits;  // the time left to each wait's deadline
};

TEST(TerminalLoop, BlinksByTheClockOnlyWhileABlinkingCellIsShown) {
  const LoopCase cases[] = {
      {"blinking: the phase changes every quarter second", 0x9E, true, "", {kTick, kTick, kTick, kKeyA},
       0, "+-+-", {P, P, P, P}},
      {"nothing blinks: no deadline", 0x1E, true, "", {kKeyA}, 0, "+", {-1}},
      {"a repaint starts the on phase afresh", 0x9E, true, "", {kTick, kRepaint, kKeyA}, 0, "+-+", {P, P, P}},
      {"a signal ends the wait", 0x9E, true, "", {{Wakeup::Signal, screen::KeyInput(0), SIGTERM}}, SIGTERM, "+",
       {P}},
      {"the terminal gone", 0x1E, true, "", {{Wakeup::Gone}}, SIGHUP, "+", {-1}},
      {"a press on the screen", 0x1E, true, "", {kClick}, 0, "+", {-1}},
      // Too small a terminal: no deadline, blinking or not.
      {"too small: keys and presses do nothing, Esc asks to leave", 0x9E, false, "", {kKeyA, kClick, kEscKey},
       screen::LeaveRequest, "n", {-1, -1, -1}},
      {"too small with a prompt: a key answers it", 0x9E, false, "Save setup?", {kClick, kKeyA}, 0, "n", {-1, -1}},
      {"too small with a prompt: Esc answers it too", 0x1E, false, "Save setup?", {kEscKey}, 0, "n", {-1}},
      {"too small, then a repaint", 0x9E, false, "", {kRepaint, kEscKey}, screen::LeaveRequest, "nn",
       {-1, -1}},
  };
  for (const LoopCase& c : cases) {
    gFake = Fake{};
    gFake.fits = c.fits;
    gFake.script = c.script;
    BlinkClock clock{false, 0};
    const screen::Frame frame = FrameWith(c.attr);
    screen::InputEvent event = screen::KeyInput(0);
    EXPECT_EQ(RunTerminalLoop(clock, kFakeDevice, frame, screen::CursorState{1, 1, screen::CursorHidden},
                              c.prompt, &event),
              c.result)
        << c.what;
    EXPECT_EQ(gFake.presents, c.presents) << c.what;
    EXPECT_EQ(PhasesAsP(gFake.waits), c.waits) << c.what;
    EXPECT_EQ(gFake.next, c.script.size()) << c.what << ": not every step was waited for";
    if (c.result == 0) {
      EXPECT_EQ(event, c.script.back().event) << c.what;
    }
    if (!c.fits) {
      EXPECT_EQ(gFake.smallLine, c.prompt) << c.what;
    }
  }
}

// Each new frame (after a key) starts in the on phase, whatever phase the
// last one ended in.
TEST(TerminalLoop, TheNextFrameStartsInTheOnPhase) {
  gFake = Fake{};
  gFake.script = {kTick, kKeyA, kKeyA};
  BlinkClock clock{false, 0};
  const screen::Frame frame = FrameWith(0x9E);
  screen::InputEvent event = screen::KeyInput(0);
  ASSERT_EQ(RunTerminalLoop(clock, kFakeDevice, frame, screen::CursorState{1, 1, screen::CursorHidden}, "",
                            &event),
            0);
  EXPECT_FALSE(clock.on);
  gFake.now += 100;  // part of a phase later
  ASSERT_EQ(RunTerminalLoop(clock, kFakeDevice, frame, screen::CursorState{1, 1, screen::CursorHidden}, "",
                            &event),
            0);
  EXPECT_EQ(gFake.presents, "+-+");
  EXPECT_EQ(PhasesAsP(gFake.waits), (std::vector<long long>{P, P, P}));
}

// A pause shows the frame and waits its time with the keys left unread; a
// repaint shows it again, a signal ends it.
TEST(TerminalLoop, APauseWaitsItsTimeWithTheKeysLeftUnread) {
  const struct {
    const char* what;
    std::vector<Step> script;
    int result;
    const char* presents;
  } cases[] = {
      {"the whole time", {kTick}, 0, "+"},
      {"a repaint on the way", {kRepaint, kTick}, 0, "++"},
      {"a signal", {{Wakeup::Signal, screen::KeyInput(0), SIGINT}}, SIGINT, "+"},
      {"the terminal gone", {{Wakeup::Gone}}, SIGHUP, "+"},
  };
  for (const auto& c : cases) {
    gFake = Fake{};
    gFake.script = c.script;
    const screen::Frame frame = FrameWith(0x9E);
    EXPECT_EQ(RunTerminalPause(kFakeDevice, frame, screen::CursorState{1, 1, screen::CursorHidden}, "", 300), c.result) << c.what;
    EXPECT_EQ(gFake.presents, c.presents) << c.what;
    EXPECT_EQ(gFake.next, c.script.size()) << c.what;
    for (long long w : gFake.waits) EXPECT_EQ(w, 300) << c.what << ": the deadline is the pause's end";
    for (bool reads : gFake.readsKeys) EXPECT_FALSE(reads) << c.what << ": a key was read";
  }
}

}  // namespace
}  // namespace vrex::terminal
