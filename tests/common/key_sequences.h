// Keys as terminals send them and the PC key each one is, for the tests of
// the decoder and the key input and for both of their fuzzers: escape
// sequences of every form the decoder reads, Alt with a key, and characters
// of one to three bytes.
#pragma once

#include <string_view>

#include "screen/text_screen.h"

namespace vrex::testing_keys {

// What a key's bytes are: an escape sequence (CSI, SS3, or one of the known
// table's), Alt with a key (ESC and the key's character), or a character.
// An ESC right before a character would make it an Alt key: only the
// sequences come out as themselves after any bytes whatever.
enum class Form { Sequence, Alt, Character };

struct SentKey {
  std::string_view bytes;
  screen::KeyCode key;
  Form form;
};

inline constexpr SentKey SentKeys[] = {
    {"\x1b[A", screen::KeyUp, Form::Sequence},
    {"\x1b[C", screen::KeyRight, Form::Sequence},
    {"\x1b[D", screen::KeyLeft, Form::Sequence},
    {"\x1bOB", screen::KeyDown, Form::Sequence},
    {"\x1bOF", screen::KeyEnd, Form::Sequence},
    {"\x1b[1;5C", 0x7400, Form::Sequence},         // Ctrl+Right
    {"\x1b[3~", screen::KeyDel, Form::Sequence},
    {"\x1b[[A", screen::KeyF1, Form::Sequence},     // the Linux console's
    {"\x1b[24;2~", 0x8800, Form::Sequence},         // Shift+F12
    {"\x1b[5^", 0x8400, Form::Sequence},            // rxvt's Ctrl+PgUp
    {"\x1b[Z", 0x0F00, Form::Sequence},             // Shift+Tab
    {"\x1bO5A", 0x8D00, Form::Sequence},            // Ctrl+Up in SS3 form
    {"\x1bx", 0x2D00, Form::Alt},                   // Alt+x
    {"h", 0x2368, Form::Character},
    {"\r", screen::KeyEnter, Form::Character},
    {"\xc3\xa9", 0x0082, Form::Character},          // é
    {"\xe2\x96\x91", 0x00B0, Form::Character},      // ░
};

}  // namespace vrex::testing_keys
