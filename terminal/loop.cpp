// The loop between the screen service and the terminal.

#include "terminal/loop.h"

#include <csignal>

#include "terminal/present.h"

namespace vrex::terminal {

namespace {

// Blinking cells show in the given phase from now for one phase's time.
void StartPhase(BlinkClock& clock, const LoopDevice& device, bool on) {
  clock.on = on;
  clock.nextFlipMs = device.now() + BlinkPhaseMs;
}

// What a wake-up that ends the wait gives: the signal, SIGHUP for a
// terminal gone; 0 for one that does not end it.
int EndOf(const WaitResult& w) {
  if (w.kind == Wakeup::Signal) return w.signal;
  if (w.kind == Wakeup::Gone) return SIGHUP;
  return 0;
}

}  // namespace

int RunTerminalLoop(BlinkClock& clock, const LoopDevice& device, const screen::Frame& frame,
                    const screen::CursorState& cursor, std::string_view prompt, screen::InputEvent* event) {
  // What a key changed is seen at once.
  StartPhase(clock, device, true);
  const bool blinks = FrameBlinks(frame.cells);
  bool present = true;
  bool shown = false;
  for (;;) {
    if (present) {
      shown = device.present(frame, cursor, clock.on, prompt);
      present = false;
    }
    const long long deadline = shown && blinks ? clock.nextFlipMs : -1;
    const WaitResult w = device.wait(deadline, event);
    if (const int end = EndOf(w); end != 0) return end;
    if (w.kind == Wakeup::Repaint) {
      StartPhase(clock, device, true);
      present = true;
      continue;
    }
    if (w.kind == Wakeup::Timeout) {
      if (deadline >= 0 && device.now() >= deadline) {
        StartPhase(clock, device, !clock.on);
        present = true;
      }
      continue;
    }
    if (shown) return 0;
    // Too small a terminal: the prompt in place of the screen takes every
    // key, Esc leaves, and nothing else acts, no press either.
    if (event->isMouse) continue;
    if (!prompt.empty()) return 0;
    if (event->key == screen::KeyEsc) return screen::LeaveRequest;
  }
}

int RunTerminalPause(const LoopDevice& device, const screen::Frame& frame, const screen::CursorState& cursor,
                     std::string_view prompt, int milliseconds) {
  const long long until = device.now() + milliseconds;
  bool present = true;
  for (;;) {
    if (present) device.present(frame, cursor, true, prompt);
    if (device.now() >= until) return 0;
    const WaitResult w = device.wait(until, nullptr);
    if (const int end = EndOf(w); end != 0) return end;
    present = w.kind == Wakeup::Repaint;
  }
}

}  // namespace vrex::terminal
