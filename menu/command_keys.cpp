// The menu's key binding, kept as data in the program image behind its
// identification text, and the lookup that turns keys into menu commands.

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "menu/menu.h"

namespace vrex::menu {

namespace {

// Short names for the table below: one entry is its length (key bytes + 1),
// the key bytes and the command.
constexpr std::uint8_t Ext = 0x00;  // first byte of an extended key

}  // namespace

// One object, so that the identification text, the length before it and the
// table area after it stand together in the executable file. The text is
// spelled character by character: a string literal would put a second copy
// of it into the program. `used` keeps the block even if nothing seemed to
// read it.
[[gnu::used]] extern const CommandKeyTableBlock CommandKeyTable = {
    16,
    {'m', 'e', 'n', 'u', ' ', 'k', 'e', 'y', ' ', 'b', 'i', 'n', 'd', 'i', 'n', 'g'},
    {
        3, Ext, 0x48, CmdUp,     // Up arrow
        3, Ext, 0x50, CmdDown,   // Down arrow
        3, Ext, 0x4B, CmdLeft,   // Left arrow
        3, Ext, 0x4D, CmdRight,  // Right arrow
        3, Ext, 0x3B, CmdHelp,   // F1
        2, '?', CmdHelp,         // ?, where F1 is the terminal's own key
        3, Ext, 0x47, CmdHome,   // Home
        3, Ext, 0x4F, CmdEnd,    // End
        2, 0x05, CmdUp,          // ^E
        2, 0x17, CmdUp,          // ^W
        2, 0x18, CmdDown,        // ^X
        2, 0x1A, CmdDown,        // ^Z
        2, 0x13, CmdLeft,        // ^S
        2, 0x04, CmdRight,       // ^D
        2, 0x1B, CmdEscape,      // Esc
        2, 0x0D, CmdSelect,      // Enter
        3, 0x11, 0x12, CmdHome,  // ^Q ^R
        3, 0x11, 0x03, CmdEnd,   // ^Q ^C
        0,                       // end of the table; the rest of the area is zero
    },
};

static_assert(sizeof(CommandKeyTableBlock) == 1 + 16 + KeyTableAreaSize,
              "the block must have no padding: it is found in the file byte for byte");
static_assert(offsetof(CommandKeyTableBlock, idText) == 1);
static_assert(offsetof(CommandKeyTableBlock, area) == 17);

namespace {

// The PC's names of the extended keys a table is likely to bind; any other
// shows by its scan code.
struct ExtendedName {
  std::uint8_t scan;
  std::string_view name;
};
constexpr ExtendedName ExtendedNames[] = {
    {0x48, "Up"},   {0x50, "Down"}, {0x4B, "Left"}, {0x4D, "Right"}, {0x47, "Home"},
    {0x4F, "End"},  {0x49, "PgUp"}, {0x51, "PgDn"}, {0x52, "Ins"},   {0x53, "Del"},
    {0x3B, "F1"},   {0x3C, "F2"},   {0x3D, "F3"},   {0x3E, "F4"},    {0x3F, "F5"},
    {0x40, "F6"},   {0x41, "F7"},   {0x42, "F8"},   {0x43, "F9"},    {0x44, "F10"},
};

// Appends the name of one key of a sequence. The first byte is typed as it
// stands; a later one was folded by the lookup, so a control code there is
// typed as its letter, in either case, or with Ctrl.
void AppendKeyName(screen::ShortString& s, const std::uint8_t* key, int bytes, bool first) {
  if (key[0] == Ext && bytes >= 2) {
    for (const ExtendedName& e : ExtendedNames) {
      if (e.scan == key[1]) return screen::AppendShort(s, e.name);
    }
    const screen::ShortString hex = screen::HexOfByte(key[1]);
    screen::AppendShort(s, "scan ");
    return screen::AppendShort(s, hex);
  }
  const std::uint8_t ch = key[0];
  // The named keys stand first in a sequence; later, a byte is a folded letter.
  if (first) {
    switch (ch) {
      case 0x1B: return screen::AppendShort(s, "Esc");
      case 0x0D: return screen::AppendShort(s, "Enter");
      case 0x09: return screen::AppendShort(s, "Tab");
      case 0x08: return screen::AppendShort(s, "Backspace");
      case 0x20: return screen::AppendShort(s, "Space");
      default: break;
    }
  }
  if (ch < 0x20) {
    const char name[] = {'^', static_cast<char>(ch + 0x40)};
    return screen::AppendShort(s, first ? std::string_view(name, 2) : std::string_view(name + 1, 1));
  }
  const char name[] = {static_cast<char>(ch)};
  screen::AppendShort(s, std::string_view(name, 1));
}

}  // namespace

screen::ShortString KeyNamesOf(const std::uint8_t* table, MenuCommand command) {
  screen::ShortString names;
  int at = 0;
  while (at < KeyTableAreaSize) {
    const int length = table[at];
    if (length == 0 || at + 1 + length > KeyTableAreaSize) break;
    const std::uint8_t* entry = table + at + 1;
    const int keyBytes = length - 1;
    if (keyBytes > 0 && entry[keyBytes] == command) {
      if (names.length > 0) screen::AppendShort(names, " ");
      for (int i = 0; i < keyBytes;) {
        const int bytes = entry[i] == Ext ? 2 : 1;
        if (i > 0) screen::AppendShort(names, " ");
        AppendKeyName(names, entry + i, std::min(bytes, keyBytes - i), i == 0);
        i += bytes;
      }
    }
    at += 1 + length;
  }
  return names;
}

std::uint8_t FoldKey(std::uint8_t ch) {
  if (ch >= 'a' && ch <= 'z') ch = static_cast<std::uint8_t>(ch - 0x20);
  if (ch >= 0x41 && ch <= 0x5F) return static_cast<std::uint8_t>(ch - 0x40);
  return ch;
}

// Entries are searched in stored order. An entry is a candidate only while
// the bytes held are no more than its own key bytes; an entry whose stored
// length runs past the area ends the table, so nothing beyond the area is read.
Match MatchKeys(const std::uint8_t* table, const std::uint8_t* keys, int count,
                MenuCommand& command) {
  command = CmdNone;
  int at = 0;
  while (at < KeyTableAreaSize) {
    int length = table[at];
    if (length == 0) break;
    if (at + 1 + length > KeyTableAreaSize) break;
    int keyBytes = length - 1;
    const std::uint8_t* entry = table + at + 1;
    if (count <= keyBytes) {
      bool agrees = true;
      for (int i = 0; i < count && agrees; ++i) agrees = entry[i] == keys[i];
      if (agrees) {
        if (count == keyBytes) {
          command = entry[keyBytes];
          return Match::Full;
        }
        return Match::Partial;
      }
    }
    at += 1 + length;
  }
  return Match::None;
}

// The buffer never holds more than LookupBufferSize bytes: when a partial
// match has filled it the lookup gives up at once, and a key whose bytes no
// longer fit is read (consumed) and ends the lookup; both give CmdNone.
KeyCode NextKey(KeySource& source) {
  if (source.hasPending) {
    source.hasPending = false;
    return source.pending;
  }
  return source.reader();
}

MenuCommand LookupCommand(const std::uint8_t* table, KeySource& source, KeyCode& last) {
  std::uint8_t buffer[LookupBufferSize];
  int count = 0;
  for (;;) {
    KeyCode key = NextKey(source);
    last = key;
    std::uint8_t ch = static_cast<std::uint8_t>(key & 0xFF);
    std::uint8_t bytes[2];
    int n = 0;
    if (ch == 0) {
      bytes[n++] = 0;
      bytes[n++] = static_cast<std::uint8_t>(key >> 8);
    } else {
      bytes[n++] = count > 0 ? FoldKey(ch) : ch;
    }
    if (count + n > LookupBufferSize) return CmdNone;
    for (int i = 0; i < n; ++i) buffer[count++] = bytes[i];

    MenuCommand command = CmdNone;
    switch (MatchKeys(table, buffer, count, command)) {
      case Match::Full:
        return command;
      case Match::Partial:
        if (count >= LookupBufferSize) return CmdNone;
        break;
      case Match::None:
        if (count == 1 && buffer[0] >= 0x20 && buffer[0] != 0x7F) return CmdChar;
        return CmdNone;
    }
  }
}

}  // namespace vrex::menu
