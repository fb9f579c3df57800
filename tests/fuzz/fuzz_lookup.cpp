// Fuzzes the command key lookup: key tables of any shape (rule-breaking ones
// included: sequences over 5 key bytes, prefixes of others, lengths running
// past the area) and any stream of keys.
//
// Input: a mode byte; then the table (mode 0: 90 raw bytes of table area;
// mode 1: entries built from the input and kept only when the table stays
// well-formed; mode 2: the program's own table); then the keys, two bytes
// each. The lookup is called again and again until the keys have run out
// (the reader then gives Esc, as the scripted keyboard does) and once more.
//
// Every call must end after at most 6 reads (each read adds at least one of
// the 6 bytes the lookup may hold), give CmdNone, CmdChar or a command that
// an entry of the table holds for exactly the keys read, and leave the last
// key read in `last`. On a well-formed table the result must also be what the
// lookup's rule, read literally, gives.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "menu/menu.h"

using namespace vrex;

namespace {

using menu::KeyCode;
using menu::Match;
using menu::MenuCommand;

constexpr int Area = menu::KeyTableAreaSize;
constexpr int MaxReadsPerCall = menu::LookupBufferSize;
// A call that reads this many keys would never return.
constexpr int RunawayReads = 300;
constexpr KeyCode EscKey = 0x011B;

[[noreturn]] void Fail(const char* what, long expected, long got) {
  std::fprintf(stderr, "fuzz_lookup: %s: expected %ld, got %ld\n", what, expected, got);
  std::abort();
}

// ---- The key stream ------------------------------------------------------------

struct Stream {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t pos = 0;
  bool exhausted = false;
  int readsThisCall = 0;
  std::array<KeyCode, RunawayReads> read{};  // the keys of the current call
};
Stream stream;

KeyCode NextKey(Stream& s) {
  if (s.pos + 2 > s.size) {
    s.exhausted = true;
    return EscKey;
  }
  const KeyCode key = static_cast<KeyCode>(s.data[s.pos] | (s.data[s.pos + 1] << 8));
  s.pos += 2;
  return key;
}

KeyCode CountingReader() {
  if (stream.readsThisCall >= RunawayReads) Fail("reads in one lookup (runaway)", MaxReadsPerCall, stream.readsThisCall);
  const KeyCode key = NextKey(stream);
  stream.read[static_cast<std::size_t>(stream.readsThisCall++)] = key;
  return key;
}

// ---- The table ---------------------------------------------------------------------

struct Entry {
  std::vector<std::uint8_t> keys;
  MenuCommand command;
};

// The entries the lookup may use: in stored order up to a 0 length byte or
// to an entry that does not fit in the area.
std::vector<Entry> EntriesOf(const std::uint8_t* area) {
  std::vector<Entry> entries;
  int at = 0;
  while (at < Area && area[at] != 0) {
    const int length = area[at];
    if (at + 1 + length > Area) break;
    entries.push_back({{area + at + 1, area + at + length}, area[at + length]});
    at += 1 + length;
  }
  return entries;
}

// Key bytes that are whole keys: every 0 is followed by a scan code.
bool WholeKeys(const std::vector<std::uint8_t>& keys) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == 0 && ++i >= keys.size()) return false;
  }
  return true;
}

bool ProperPrefix(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  return a.size() < b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// A table as the lookup's rule expects: it ends with a 0 inside the area,
// each sequence is 1 to 5 whole keys' bytes, and none is a proper prefix of
// another.
bool WellFormed(const std::uint8_t* area) {
  const std::vector<Entry> entries = EntriesOf(area);
  std::size_t used = 0;
  for (const Entry& e : entries) used += 2 + e.keys.size();
  if (used >= static_cast<std::size_t>(Area) || area[used] != 0) return false;
  for (const Entry& e : entries) {
    if (e.keys.empty() || e.keys.size() > 5 || !WholeKeys(e.keys)) return false;
    for (const Entry& other : entries)
      if (ProperPrefix(e.keys, other.keys)) return false;
  }
  return true;
}

// Mode 1: entries from the input (count, then per entry a length byte, the
// key bytes and the command), each kept only when the table stays well-formed.
std::size_t BuildTable(const std::uint8_t* data, std::size_t size, std::uint8_t* area) {
  std::memset(area, 0, Area);
  if (size == 0) return 0;
  std::size_t pos = 0;
  const int count = data[pos++] % 16;
  std::vector<Entry> kept;
  int used = 0;
  for (int n = 0; n < count; ++n) {
    if (pos >= size) break;
    const std::size_t k = data[pos++] % 5 + 1;
    if (pos + k + 1 > size) break;
    Entry e{{data + pos, data + pos + k}, data[pos + k]};
    pos += k + 1;
    if (!WholeKeys(e.keys) || used + 2 + static_cast<int>(k) >= Area) continue;
    bool clash = false;
    for (const Entry& other : kept)
      clash = clash || ProperPrefix(e.keys, other.keys) || ProperPrefix(other.keys, e.keys);
    if (clash) continue;
    area[used] = static_cast<std::uint8_t>(k + 1);
    std::copy(e.keys.begin(), e.keys.end(), area + used + 1);
    area[used + 1 + k] = e.command;
    used += 2 + static_cast<int>(k);
    kept.push_back(e);
  }
  return pos;
}

// ---- References ------------------------------------------------------------------

// The bytes a run of keys stands for: a character, folded after the first
// key, or 0 and the scan code of an extended key.
std::vector<std::uint8_t> BytesOf(const KeyCode* keys, int count) {
  std::vector<std::uint8_t> bytes;
  for (int i = 0; i < count; ++i) {
    const std::uint8_t ch = keys[i] & 0xFF;
    if (ch == 0) {
      bytes.push_back(0);
      bytes.push_back(static_cast<std::uint8_t>(keys[i] >> 8));
    } else {
      bytes.push_back(bytes.empty() ? ch : menu::FoldKey(ch));
    }
  }
  return bytes;
}

// Matching as the lookup's rule states it: the first entry that agrees with
// the buffer over min(count, its key bytes) positions decides.
Match LiteralMatch(const std::vector<Entry>& entries, const std::vector<std::uint8_t>& buffer,
                   MenuCommand& command) {
  command = menu::CmdNone;
  for (const Entry& e : entries) {
    const std::size_t n = std::min(buffer.size(), e.keys.size());
    if (!std::equal(buffer.begin(), buffer.begin() + static_cast<long>(n), e.keys.begin())) continue;
    if (buffer.size() == e.keys.size()) {
      command = e.command;
      return Match::Full;
    }
    return Match::Partial;
  }
  return Match::None;
}

// The lookup's rule read literally, from a copy of the stream; on a
// well-formed table it never holds more than 6 bytes.
MenuCommand LiteralLookup(const std::vector<Entry>& entries, Stream s, int& reads) {
  std::vector<std::uint8_t> buffer;
  std::vector<KeyCode> keys;
  reads = 0;
  for (;;) {
    keys.push_back(NextKey(s));
    ++reads;
    buffer = BytesOf(keys.data(), static_cast<int>(keys.size()));
    if (buffer.size() > static_cast<std::size_t>(menu::LookupBufferSize))
      Fail("bytes held by the literal rule on a well-formed table", menu::LookupBufferSize,
           static_cast<long>(buffer.size()));
    MenuCommand command = menu::CmdNone;
    switch (LiteralMatch(entries, buffer, command)) {
      case Match::Full:
        return command;
      case Match::Partial:
        continue;
      case Match::None:
        return buffer.size() == 1 && buffer[0] >= 0x20 && buffer[0] != 0x7F ? menu::CmdChar
                                                                             : menu::CmdNone;
    }
  }
}

// MatchKeys on any table: the first entry whose key bytes begin with the
// buffer decides (full when they are the buffer); an entry shorter than the
// buffer is no candidate, so that the bytes held stay bounded.
void CheckMatchKeys(const std::uint8_t* area, const std::vector<Entry>& entries,
                    const std::vector<std::uint8_t>& buffer) {
  if (buffer.empty() || buffer.size() > static_cast<std::size_t>(menu::LookupBufferSize)) return;
  MenuCommand command = 0xEE;
  const Match got = menu::MatchKeys(area, buffer.data(), static_cast<int>(buffer.size()), command);
  Match expected = Match::None;
  MenuCommand expectedCommand = menu::CmdNone;
  for (const Entry& e : entries) {
    if (e.keys.size() < buffer.size() || !std::equal(buffer.begin(), buffer.end(), e.keys.begin()))
      continue;
    expected = e.keys.size() == buffer.size() ? Match::Full : Match::Partial;
    if (expected == Match::Full) expectedCommand = e.command;
    break;
  }
  if (got != expected) Fail("MatchKeys result", static_cast<long>(expected), static_cast<long>(got));
  if (command != expectedCommand) Fail("MatchKeys command", expectedCommand, command);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::array<std::uint8_t, Area> area{};
  std::size_t pos = 1;
  switch (data[0] % 3) {
    case 0: {
      const std::size_t n = std::min<std::size_t>(Area, size - pos);
      std::memcpy(area.data(), data + pos, n);
      pos += n;
      break;
    }
    case 1:
      pos += BuildTable(data + pos, size - pos, area.data());
      break;
    default:
      std::memcpy(area.data(), menu::CommandKeyTable.area, Area);
      break;
  }
  const std::vector<Entry> entries = EntriesOf(area.data());
  const bool wellFormed = WellFormed(area.data());

  stream = Stream{};
  stream.data = data + pos;
  stream.size = size - pos;

  // Until the keys run out, and one call after that (on Esc alone).
  for (bool lastCall = false; !lastCall;) {
    lastCall = stream.exhausted;
    const Stream before = stream;
    stream.readsThisCall = 0;
    KeyCode last = 0xBEEF;
    menu::KeySource source = menu::ReaderSource(CountingReader);
    const MenuCommand got = menu::LookupCommand(area.data(), source, last);
    const int reads = stream.readsThisCall;

    if (reads < 1 || reads > MaxReadsPerCall) Fail("reads in one lookup", MaxReadsPerCall, reads);
    if (last != stream.read[static_cast<std::size_t>(reads - 1)])
      Fail("last key", stream.read[static_cast<std::size_t>(reads - 1)], last);

    // Any result but CmdNone is a table entry's command for exactly the keys
    // read, or CmdChar for a single printable key.
    const std::vector<std::uint8_t> bytes = BytesOf(stream.read.data(), reads);
    bool held = false;
    for (const Entry& e : entries) held = held || (e.keys == bytes && e.command == got);
    const std::uint8_t first = stream.read[0] & 0xFF;
    const bool printable = reads == 1 && first >= 0x20 && first != 0x7F;
    if (got == menu::CmdChar && !held && !printable) Fail("CmdChar from a non-printable key", 1, reads);
    if (got != menu::CmdNone && got != menu::CmdChar && !held)
      Fail("command that no entry holds for the keys read", -1, got);
    CheckMatchKeys(area.data(), entries, bytes);

    if (wellFormed) {
      int literalReads = 0;
      const MenuCommand expected = LiteralLookup(entries, before, literalReads);
      if (got != expected) Fail("command on a well-formed table", expected, got);
      if (reads != literalReads) Fail("reads on a well-formed table", literalReads, reads);
    }
  }
  return 0;
}
