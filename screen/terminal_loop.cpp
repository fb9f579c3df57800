// The loop between the screen service and the terminal.

#include "screen/terminal_loop.h"

#include <csignal>

#include "screen/terminal_present.h"

namespace vrex::screen {

// Shows a frame and waits on the device, either for input that ends the wait or for a set time.
// Both functions draw only when their present flag is set, then act on what woke them. A signal is
// returned by its number, a lost terminal as SIGHUP, and 0 means input came or the pause ran out.
int RunTerminalLoop(BlinkClock& clock, const LoopDevice& device, const Frame& frame,
                    const CursorState& cursor, std::string_view prompt, InputEvent* event) {
  // What a key changed is seen at once.
  clock.on = true;
  clock.nextFlipMs = device.now() + BlinkPhaseMs;
  const bool blinks = FrameBlinks(frame.cells);
  bool present = true;
  bool shown = false;
  for (;;) {
    if (present) {
      shown = device.present(frame, cursor, clock.on, prompt);
      present = false;
    }
    // Without a visible blinking cell there is no deadline, so an idle screen is not redrawn.
    const long long deadline = shown && blinks ? clock.nextFlipMs : -1;
    const WaitResult w = device.wait(deadline, event);
    switch (w.kind) {
      case Wakeup::Timeout:
        if (deadline >= 0 && device.now() >= deadline) {
          clock.on = !clock.on;
          // Counted from now, not from the missed deadline, so a late wake flips once instead of
          // catching up.
          clock.nextFlipMs = device.now() + BlinkPhaseMs;
          present = true;
        }
        continue;
      case Wakeup::Repaint:
        clock.on = true;
        clock.nextFlipMs = device.now() + BlinkPhaseMs;
        present = true;
        continue;
      case Wakeup::Signal:
        return w.signal;
      case Wakeup::Gone:
        return SIGHUP;
      case Wakeup::Input:
        if (shown) return 0;
        // Too small a terminal: the prompt in place of the screen takes
        // every key, Esc leaves, and nothing else acts, no press either.
        if (event->isMouse) continue;
        if (!prompt.empty()) return 0;
        if (event->key == KeyEsc) return LeaveRequest;
        continue;
    }
  }
}

int RunTerminalPause(const LoopDevice& device, const Frame& frame, const CursorState& cursor,
                     std::string_view prompt, int milliseconds) {
  // A fixed end time: repaints and early wakes do not lengthen the pause.
  const long long until = device.now() + milliseconds;
  bool present = true;
  for (;;) {
    if (present) {
      device.present(frame, cursor, true, prompt);
      present = false;
    }
    // Tested after drawing, so even 0 milliseconds shows the frame once.
    if (device.now() >= until) return 0;
    // With no event to fill, the pause takes no key itself.
    const WaitResult w = device.wait(until, nullptr);
    switch (w.kind) {
      case Wakeup::Repaint:
        present = true;
        continue;
      case Wakeup::Signal:
        return w.signal;
      case Wakeup::Gone:
        return SIGHUP;
      case Wakeup::Input:
      case Wakeup::Timeout:
        continue;
    }
  }
}

}  // namespace vrex::screen
