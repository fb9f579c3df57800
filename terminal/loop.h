// The loop between the screen service and the terminal: it presents the
// frame, keeps the blink phase, repaints after a resize or a resume, and
// decides what acts while the terminal is too small for the screen. Pure:
// the terminal and the clock are handed in, so a test drives it with fakes.
#pragma once

#include <cstdint>
#include <string_view>

#include "screen/text_screen.h"

namespace vrex::terminal {

// How long each blink phase lasts, in ms: about what the PC's display
// adapter shows (16 frames at 70 Hz).
inline constexpr int BlinkPhaseMs = 250;

// What a wait of the terminal came to.
enum class Wakeup : std::uint8_t {
  Input,    // a key or a mouse press
  Timeout,  // the deadline passed
  Repaint,  // the terminal's content or size changed (a resize, a resume): every cell again
  Signal,   // a terminating signal
  Gone,     // the terminal is gone
};

struct WaitResult {
  Wakeup kind;
  int signal;  // with Signal
};

// The terminal as the loop drives it.
struct LoopDevice {
  // Shows the frame, blinking cells in the given phase, with the cursor; or,
  // while the terminal is too small for the screen, the line given (the size
  // notice where it is empty) in its place, and gives false.
  bool (*present)(const screen::Frame& frame, const screen::CursorState& cursor, bool blinkOn,
                  std::string_view smallLine);
  // Waits for input until deadlineMs on now's clock (-1: no deadline);
  // with event nullptr the input stays unread and only the rest can end it.
  WaitResult (*wait)(long long deadlineMs, screen::InputEvent* event);
  long long (*now)();
};

// The blink clock between waits.
struct BlinkClock {
  bool on;             // the phase blinking cells show in
  long long nextFlipMs;  // when the phase changes next
};

// Presents the frame and waits for the next key or mouse press: 0 with the
// event, the signal that ended the wait, or LeaveRequest. Every new frame
// starts in the on phase. The phase changes every BlinkPhaseMs while a
// blinking cell is shown; with none, or behind the size notice, the wait has
// no deadline. While the terminal is too small a prompt (non-empty) stands
// in place of the screen and takes every key; without one, Esc asks to
// leave and nothing else acts.
int RunTerminalLoop(BlinkClock& clock, const LoopDevice& device, const screen::Frame& frame,
                    const screen::CursorState& cursor, std::string_view prompt, screen::InputEvent* event);

// Presents the frame (blinking cells in full) and waits milliseconds with
// the keys left unread: 0, or the signal that ended the wait. A resize or a
// resume repaints.
int RunTerminalPause(const LoopDevice& device, const screen::Frame& frame, const screen::CursorState& cursor,
                     std::string_view prompt, int milliseconds);

}  // namespace vrex::terminal
