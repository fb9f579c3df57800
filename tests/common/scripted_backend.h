// The scripted backend, the screen service's default: input from a script,
// output kept for reading. The tests run whole sessions through it.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "screen/text_screen.h"

namespace vrex::screen {

// The scripted backend, to install or to wrap (a test that looks at every wait).
Backend ScriptedBackend();

// Empties the script, the signal to come and the captured output.
void ResetScript();

// The keys the reads return, in order. Once they run out every read gives
// Esc, so that every loop of the program comes to an end.
void SetScriptedKeys(std::span<const KeyCode> keys);
// Keys as the terminal's reads bring them: the keys of one list came in one
// read (SkipKeysSentWithLast passes over the rest of a read); Esc once they
// run out.
void SetScriptedReads(const std::vector<std::vector<KeyCode>>& reads);
// Keys and mouse events in order, as ReadInput returns them (ReadKeyCode
// passes over the mouse events); Esc once they run out.
void SetScriptedInput(std::span<const InputEvent> events);
// How many scripted keys and mouse events are left unread.
std::size_t ScriptedKeysLeft();
// Whether input was asked for after the script had run out.
bool ScriptExhausted();
// What was written to standard output and standard error.
const std::string& CapturedOutput();
const std::string& CapturedErrors();
// Makes the next wait (a read or a pause) end as if by this signal.
void InjectSignal(int signal);

}  // namespace vrex::screen
