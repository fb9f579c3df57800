// The scripted backend: keys and mouse events from a list, output into strings.

#include "tests/common/scripted_backend.h"

#include <vector>

namespace vrex::screen {

namespace {

// Plays a terminal from memory: one shared script holds the input to hand out, a signal to deliver
// and the text written. The setters replace the events and rewind to the first, the functions
// bundled into the Backend consume them, and the accessors at the end let a test see what
// happened. Only ResetScript clears the captured text, so output gathers across several scripts
// until then.
struct Script {
  std::vector<InputEvent> events;
  // May be shorter than events; an event without an entry counts as a read of its own.
  std::vector<bool> sentWithPrevious;  // the event came in one read with the one before it
  bool skipSentWithLast = false;
  std::size_t next = 0;
  bool exhausted = false;
  int signal = 0;
  std::string out;
  std::string err;
};

Script& TheScript() {
  static Script script;
  return script;
}

bool ScriptTake(ShortString*) { return true; }
int ScriptRelease() { return 0; }

int ScriptReadInput(const Frame&, const CursorState&, InputEvent* event) {
  Script& s = TheScript();
  // A signal goes first and is used up: event is left unset, and a requested skip waits for the
  // next read.
  if (s.signal != 0) {
    const int signal = s.signal;
    s.signal = 0;
    return signal;
  }
  // With reads {a, b} and {c} the flags are false, true, false: after a, the skip moves next from
  // 1 to 2 and c comes out.
  if (s.skipSentWithLast) {
    while (s.next < s.events.size() && s.next < s.sentWithPrevious.size() && s.sentWithPrevious[s.next]) ++s.next;
    s.skipSentWithLast = false;
  }
  if (s.next < s.events.size()) {
    *event = s.events[s.next++];
  } else {
    // Set by a read past the end, not by the one that takes the last event.
    s.exhausted = true;
    *event = KeyInput(KeyEsc);
  }
  return 0;
}

// No time passes: a wait ends at once, by the signal to come if there is one.
int ScriptPause(const Frame&, const CursorState&, int) {
  Script& s = TheScript();
  const int signal = s.signal;
  s.signal = 0;
  return signal;
}

void ScriptWriteOut(std::string_view line) { TheScript().out.append(line).push_back('\n'); }
void ScriptWriteErr(std::string_view line) { TheScript().err.append(line).push_back('\n'); }
void ScriptSkipSentWithLast() { TheScript().skipSentWithLast = true; }

}  // namespace

Backend ScriptedBackend() {
  return Backend{ScriptTake, ScriptRelease, ScriptReadInput, ScriptPause, ScriptWriteOut, ScriptWriteErr, ScriptSkipSentWithLast};
}

void ResetScript() { TheScript() = Script{}; }

void SetScriptedKeys(std::span<const KeyCode> keys) {
  Script& s = TheScript();
  s.events.clear();
  s.sentWithPrevious.clear();
  for (KeyCode key : keys) s.events.push_back(KeyInput(key));
  s.next = 0;
  s.exhausted = false;
}

void SetScriptedInput(std::span<const InputEvent> events) {
  Script& s = TheScript();
  s.events.assign(events.begin(), events.end());
  s.sentWithPrevious.clear();
  s.next = 0;
  s.exhausted = false;
}

void SetScriptedReads(const std::vector<std::vector<KeyCode>>& reads) {
  Script& s = TheScript();
  s.events.clear();
  s.sentWithPrevious.clear();
  for (const auto& read : reads) {
    bool first = true;
    for (KeyCode key : read) {
      s.events.push_back(KeyInput(key));
      s.sentWithPrevious.push_back(!first);
      first = false;
    }
  }
  s.next = 0;
  s.exhausted = false;
}

// A requested skip lowers this only once the next read carries it out.
std::size_t ScriptedKeysLeft() { return TheScript().events.size() - TheScript().next; }
bool ScriptExhausted() { return TheScript().exhausted; }
const std::string& CapturedOutput() { return TheScript().out; }
const std::string& CapturedErrors() { return TheScript().err; }
void InjectSignal(int signal) { TheScript().signal = signal; }

}  // namespace vrex::screen
