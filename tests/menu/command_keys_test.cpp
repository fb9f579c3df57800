// Key sequences to menu commands through the key binding table, tables that
// break the binding rules, and the binding as it stands in the built program.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "menu/menu.h"
#include "menu_fixture.h"
#include "screen/memory.h"
#include "tests/common/scripted_backend.h"

using namespace vrex;

namespace {

using menu::MenuCommand;
using screen::KeyCode;

// Plain keys as the keyboard gives them: scan code high, character low.
constexpr KeyCode Ctrl(char letter) { return static_cast<KeyCode>(letter - '@'); }
constexpr KeyCode Char(unsigned char ch) { return ch; }
constexpr KeyCode KeyF2 = 0x3C00;
constexpr KeyCode KeyDelChar = 0x0E7F;
constexpr KeyCode Sentinel = 0x2F76;  // 'v': left unread when the lookup stops in time

struct LookupCase {
  const char* name;
  std::vector<KeyCode> keys;  // the sequence; a sentinel key follows it in the script
  MenuCommand command;
  KeyCode last;
};

class Lookup : public menu_test::MenuTest {
 protected:
  // Runs one lookup over keys followed by the sentinel; reports how many keys it read.
  MenuCommand Run(const std::uint8_t* table, std::vector<KeyCode> keys, KeyCode& last,
                  std::size_t& read) {
    std::size_t given = keys.size();
    keys.push_back(Sentinel);
    screen::SetScriptedKeys(keys);
    last = 0;
    menu::KeySource source = menu::ReaderSource(screen::ReadKeyCode);
    MenuCommand command = menu::LookupCommand(table, source, last);
    read = given + 1 - screen::ScriptedKeysLeft();
    return command;
  }
};

// The default binding as the keys a user presses, in the order the table
// stores it.
struct Binding {
  const char* name;
  std::vector<KeyCode> keys;
  MenuCommand command;
};

const std::vector<Binding>& DefaultBindings() {
  using namespace menu;
  static const std::vector<Binding> bindings = {
      {"Up arrow", {screen::KeyUp}, CmdUp},
      {"Down arrow", {screen::KeyDown}, CmdDown},
      {"Left arrow", {screen::KeyLeft}, CmdLeft},
      {"Right arrow", {screen::KeyRight}, CmdRight},
      {"F1", {screen::KeyF1}, CmdHelp},
      {"?", {Char('?')}, CmdHelp},
      {"Home", {screen::KeyHome}, CmdHome},
      {"End", {screen::KeyEnd}, CmdEnd},
      {"^E", {Ctrl('E')}, CmdUp},
      {"^W", {Ctrl('W')}, CmdUp},
      {"^X", {Ctrl('X')}, CmdDown},
      {"^Z", {Ctrl('Z')}, CmdDown},
      {"^S", {Ctrl('S')}, CmdLeft},
      {"^D", {Ctrl('D')}, CmdRight},
      {"Esc", {screen::KeyEsc}, CmdEscape},
      {"Enter", {screen::KeyEnter}, CmdSelect},
      {"^Q ^R", {Ctrl('Q'), Ctrl('R')}, CmdHome},
      {"^Q ^C", {Ctrl('Q'), Ctrl('C')}, CmdEnd},
  };
  return bindings;
}

TEST_F(Lookup, DefaultTableResolvesEveryKind) {
  using namespace menu;
  std::vector<LookupCase> cases;
  for (const Binding& b : DefaultBindings())
    cases.push_back({b.name, b.keys, b.command, b.keys.back()});
  const LookupCase others[] = {
      {"^Q r", {Ctrl('Q'), Char('r')}, CmdHome, Char('r')},
      {"^Q R", {Ctrl('Q'), Char('R')}, CmdHome, Char('R')},
      {"^Q c", {Ctrl('Q'), Char('c')}, CmdEnd, Char('c')},
      {"^Q C", {Ctrl('Q'), Char('C')}, CmdEnd, Char('C')},
      {"printable p", {Char('p')}, CmdChar, Char('p')},
      {"blank", {Char(' ')}, CmdChar, Char(' ')},
      {"plain e is not ^E", {Char('e')}, CmdChar, Char('e')},
      {"0x80", {Char(0x80)}, CmdChar, Char(0x80)},
      {"0xFF", {Char(0xFF)}, CmdChar, Char(0xFF)},
      {"Tab", {screen::KeyTab}, CmdNone, screen::KeyTab},
      {"DEL", {KeyDelChar}, CmdNone, KeyDelChar},
      {"unbound extended F2", {KeyF2}, CmdNone, KeyF2},
      {"^Q x", {Ctrl('Q'), Char('x')}, CmdNone, Char('x')},
      {"^Q then an arrow", {Ctrl('Q'), screen::KeyUp}, CmdNone, screen::KeyUp},
  };
  cases.insert(cases.end(), std::begin(others), std::end(others));
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.name);
    KeyCode last = 0;
    std::size_t read = 0;
    EXPECT_EQ(Run(menu::CommandKeyTable.area, c.keys, last, read), c.command);
    EXPECT_EQ(last, c.last);
    EXPECT_EQ(read, c.keys.size());
  }
}

TEST_F(Lookup, FoldKeyMakesControlCodesOfLettersAndPunctuation) {
  const std::pair<std::uint8_t, std::uint8_t> cases[] = {
      {'r', 0x12}, {'R', 0x12}, {0x12, 0x12}, {'a', 0x01}, {'z', 0x1A}, {'@', '@'},
      {'[', 0x1B}, {'_', 0x1F}, {'`', '`'},   {'{', '{'},  {'5', '5'},  {0x85, 0x85},
  };
  for (auto [in, out] : cases) EXPECT_EQ(menu::FoldKey(in), out) << int{in};
}

// Tables that break the rules: sequences longer than the buffer, a sequence
// that is a proper prefix of another, entries that run past the area, an
// area without an end. Each table is a 90-byte heap block, so that a read
// past it is caught by the address sanitizer.
struct BrokenCase {
  const char* name;
  std::vector<std::uint8_t> entries;
  std::vector<KeyCode> keys;  // the keys the lookup is expected to read
  MenuCommand command;
};

TEST_F(Lookup, TablesThatBreakTheRulesStayInsideTheBufferAndTheArea) {
  using namespace menu;
  std::vector<std::uint8_t> fullArea;
  for (int i = 0; i < KeyTableAreaSize / 3; ++i)
    fullArea.insert(fullArea.end(), {2, static_cast<std::uint8_t>(0x80 + i), CmdUp});
  std::vector<std::uint8_t> pastArea(84, 0);
  pastArea[0] = 83;  // one entry of 82 key bytes of 0x05 ...
  std::fill(pastArea.begin() + 1, pastArea.begin() + 83, 0x05);
  pastArea[83] = CmdDown;
  pastArea.insert(pastArea.end(), {7, 0x06, 0, 0, 0, 0});  // ... then one running past the end

  const BrokenCase cases[] = {
      {"six single keys fill the buffer and match",
       {7, 1, 2, 3, 4, 5, 6, CmdSelect, 0},
       {Ctrl('A'), Ctrl('B'), Ctrl('C'), Ctrl('D'), Ctrl('E'), Ctrl('F')}, CmdSelect},
      {"a seventh key is never read: the buffer is full",
       {8, 1, 2, 3, 4, 5, 6, 7, CmdSelect, 0},
       {Ctrl('A'), Ctrl('B'), Ctrl('C'), Ctrl('D'), Ctrl('E'), Ctrl('F')}, CmdNone},
      {"an extended key that no longer fits is read and ends the lookup",
       {7, 1, 2, 3, 4, 5, 0, CmdSelect, 0},
       {Ctrl('A'), Ctrl('B'), Ctrl('C'), Ctrl('D'), Ctrl('E'), screen::KeyUp}, CmdNone},
      {"prefix stored first wins at its own length",
       {2, 0x11, CmdEscape, 3, 0x11, 0x12, CmdHome, 0}, {Ctrl('Q')}, CmdEscape},
      {"longer sequence stored first matches in full",
       {3, 0x11, 0x12, CmdHome, 2, 0x11, CmdEscape, 0}, {Ctrl('Q'), Char('r')}, CmdHome},
      {"longer first: a failed continuation does not fall back on the prefix",
       {3, 0x11, 0x12, CmdHome, 2, 0x11, CmdEscape, 0}, {Ctrl('Q'), Char('x')}, CmdNone},
      {"an entry of no key bytes matches nothing",
       {1, CmdEscape, 2, 0x05, CmdUp, 0}, {Ctrl('E')}, CmdUp},
      {"an entry of no key bytes does not hold up an unbound key",
       {1, CmdEscape, 0}, {Ctrl('E')}, CmdNone},
      {"an area with no ending byte: a bound key", fullArea, {Char(0x9D)}, CmdUp},
      {"an area with no ending byte: an unbound key", fullArea, {Ctrl('A')}, CmdNone},
      {"an entry running past the area ends the table", pastArea, {Ctrl('F')}, CmdNone},
  };
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_LE(c.entries.size(), std::size_t{KeyTableAreaSize});
    std::vector<std::uint8_t> area(KeyTableAreaSize, 0);
    std::copy(c.entries.begin(), c.entries.end(), area.begin());
    KeyCode last = 0;
    std::size_t read = 0;
    EXPECT_EQ(Run(area.data(), c.keys, last, read), c.command);
    EXPECT_EQ(read, c.keys.size());
    EXPECT_EQ(last, c.keys.back());
  }
}

// One packed entry of a table area: its key bytes and its command.
struct StoredEntry {
  std::vector<std::uint8_t> keys;
  MenuCommand command;
  bool operator==(const StoredEntry&) const = default;
};

// The entries of an area up to its ending 0; end is where that 0 stands
// (the area's size when an entry runs past it or none ends it).
std::vector<StoredEntry> Decode(const std::uint8_t* area, std::size_t& end) {
  std::vector<StoredEntry> entries;
  std::size_t at = 0;
  while (at < menu::KeyTableAreaSize && area[at] != 0) {
    const std::size_t length = area[at];
    if (at + length >= menu::KeyTableAreaSize) {
      at = menu::KeyTableAreaSize;
      break;
    }
    entries.push_back({{area + at + 1, area + at + length}, area[at + length]});
    at += length + 1;
  }
  end = at;
  return entries;
}

// The bytes keys put into a sequence: a key its character, an extended key 0
// and its scan code.
std::vector<std::uint8_t> BytesOf(const std::vector<KeyCode>& keys) {
  std::vector<std::uint8_t> bytes;
  for (KeyCode k : keys) {
    const auto ch = static_cast<std::uint8_t>(k & 0xFF);
    bytes.push_back(ch);
    if (ch == 0) bytes.push_back(static_cast<std::uint8_t>(k >> 8));
  }
  return bytes;
}

// The area holds the default binding in its order and nothing else, ended by
// a 0 with zeros to the end; it is a valid table: no sequence longer than 5
// key bytes, none a proper prefix of another.
// The help names every sequence bound to a command, in stored order, as it
// is typed: a later key of a sequence was folded, so it shows as its letter.
TEST(CommandKeyTable, NamesTheKeysBoundToACommand) {
  std::vector<std::uint8_t> table(menu::KeyTableAreaSize, 0);
  const std::vector<std::uint8_t> entries = {
      3, 0x00, 0x3F, menu::CmdHelp,   // F5
      2, 0x09, menu::CmdHelp,         // Tab
      3, 0x11, 0x08, menu::CmdHelp,   // ^Q H
      2, 'x', menu::CmdHelp,          // a printable key
      3, 0x00, 0x99, menu::CmdHelp,   // a scan code without a name
      2, 0x0D, menu::CmdSelect,       // another command
      2, 0x20, menu::CmdHelp,         // Space
  };
  std::copy(entries.begin(), entries.end(), table.begin());
  struct Case {
    MenuCommand command;
    std::string names;
  };
  const Case cases[] = {
      {menu::CmdHelp, "F5 Tab ^Q H x scan 99 Space"},
      {menu::CmdSelect, "Enter"},
      {menu::CmdEnd, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::string(std::string_view(menu::KeyNamesOf(table.data(), c.command))), c.names) << int(c.command);
  }
  // The program's own binding.
  const std::uint8_t* own = menu::CommandKeyTable.area;
  EXPECT_EQ(std::string(std::string_view(menu::KeyNamesOf(own, menu::CmdUp))), "Up ^E ^W");
  EXPECT_EQ(std::string(std::string_view(menu::KeyNamesOf(own, menu::CmdHome))), "Home ^Q R");
  EXPECT_EQ(std::string(std::string_view(menu::KeyNamesOf(own, menu::CmdEscape))), "Esc");
}

TEST(CommandKeyTable, HoldsTheDefaultBindingBehindItsIdentification) {
  const menu::CommandKeyTableBlock& block = menu::CommandKeyTable;
  EXPECT_EQ(block.idLength, 16);
  EXPECT_EQ(std::string(block.idText, 16), "menu key binding");

  std::size_t end = 0;
  const std::vector<StoredEntry> stored = Decode(block.area, end);
  std::vector<StoredEntry> expected;
  for (const Binding& b : DefaultBindings()) expected.push_back({BytesOf(b.keys), b.command});
  EXPECT_EQ(stored, expected);
  ASSERT_LT(end, std::size_t{menu::KeyTableAreaSize}) << "no ending 0";
  for (std::size_t i = end; i < menu::KeyTableAreaSize; ++i)
    EXPECT_EQ(block.area[i], 0) << "area byte " << i;

  for (const StoredEntry& e : stored) {
    EXPECT_GE(e.keys.size(), 1u);
    EXPECT_LE(e.keys.size(), 5u);
    for (const StoredEntry& other : stored) {
      if (&other == &e || other.keys.size() <= e.keys.size()) continue;
      EXPECT_FALSE(std::equal(e.keys.begin(), e.keys.end(), other.keys.begin()))
          << "a sequence is a proper prefix of another";
    }
  }
}

// The built program carries the block once, findable by its text, with the
// table area as compiled behind it.
TEST(CommandKeyTable, StandsOnceInTheBuiltProgram) {
  const std::string path = std::string(VREX_BINARY_DIR) + "/vrex-setup";
  std::ifstream file(path, std::ios::binary);
  if (!file) GTEST_SKIP() << path << " is not built yet";
  const std::string image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::string id = "menu key binding";

  std::vector<std::size_t> found;
  for (std::size_t at = image.find(id); at != std::string::npos; at = image.find(id, at + 1))
    found.push_back(at);
  ASSERT_EQ(found.size(), 1u) << "the identification text must stand exactly once";
  std::size_t at = found[0];
  ASSERT_GE(at, 1u);
  ASSERT_LE(at + id.size() + menu::KeyTableAreaSize, image.size());
  EXPECT_EQ(static_cast<std::uint8_t>(image[at - 1]), 16);

  const std::uint8_t* area = menu::CommandKeyTable.area;
  const std::string expected(area, area + menu::KeyTableAreaSize);
  EXPECT_EQ(image.substr(at + id.size(), menu::KeyTableAreaSize), expected);
}

}  // namespace
