// Fuzzes the key decoder: whatever bytes come before, in whatever reads and
// with the Esc delay passing wherever, a known key sequence, or an Esc with
// the delay after it, ends with that key. Every call takes bytes off the
// front or waits for more, so the decoder can never hang.
//
// Input: byte 0 picks the key, byte 1 how the bytes before it are split
// into reads and where the delay passes; the rest are the bytes before.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "terminal/key_decoder.h"

namespace {

using vrex::terminal::Decoded;
using vrex::screen::InputEvent;
using vrex::screen::KeyCode;

struct KeyCase {
  std::string_view bytes;
  KeyCode key;
};

// Esc (with the delay after it) and known sequences of every form.
constexpr KeyCase kKeys[] = {
    {"\x1b", vrex::screen::KeyEsc},        {"\x1b[A", vrex::screen::KeyUp},
    {"\x1bOB", vrex::screen::KeyDown},     {"\x1b[1;5C", 0x7400},
    {"\x1b[3~", vrex::screen::KeyDel},     {"\x1b[[A", vrex::screen::KeyF1},
    {"\x1b[24;2~", 0x8800},                {"\x1bOF", vrex::screen::KeyEnd},
    {"\x1b[5^", 0x8400},                   {"\x1b[Z", 0x0F00},
};
constexpr std::size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];

vrex::terminal::KeyDecoder gDecoder;

void Fail(const char* what) {
  std::fprintf(stderr, "decoder property failed: %s\n", what);
  std::abort();
}

// Decodes all there is; the last key or press seen is kept in *last.
void Drain(bool delayPassed, InputEvent* last, bool* any) {
  for (int guard = 0;; ++guard) {
    if (guard > 4096) Fail("no progress");
    const std::size_t before = gDecoder.length;
    InputEvent e{};
    std::string_view answer;
    const Decoded d = vrex::terminal::NextDecoded(gDecoder, delayPassed, &e, &answer);
    if (d == Decoded::Empty || d == Decoded::NeedMore) {
      if (d == Decoded::NeedMore && delayPassed && before == gDecoder.length && before > 0) {
        // Only an answer may stay open past the delay; never a key's bytes.
        if (gDecoder.bytes[0] != 0x1b && !gDecoder.skippingString) Fail("a character waits past the delay");
      }
      return;
    }
    if (gDecoder.length >= before) Fail("a call took no bytes");
    if (d == Decoded::Event) {
      if (!e.isMouse && e.key == 0) Fail("key 0");
      *last = e;
      *any = true;
    }
  }
}

void Feed(std::string_view bytes, InputEvent* last, bool* any) {
  while (!bytes.empty()) {
    const std::size_t took = vrex::terminal::FeedDecoder(gDecoder, bytes.data(), bytes.size());
    bytes.remove_prefix(took);
    Drain(false, last, any);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const KeyCase& key = kKeys[data[0] % kKeyCount];
  const std::uint8_t split = data[1];
  vrex::terminal::ResetDecoder(gDecoder, (split & 0x80) == 0);
  vrex::terminal::AddCommonSequences(gDecoder);
  const std::string_view before(reinterpret_cast<const char*>(data + 2), size - 2);

  InputEvent last{};
  bool any = false;
  // The bytes before, in reads of 1-8 bytes, the delay passing after some.
  const std::size_t chunk = 1 + (split & 7);
  for (std::size_t at = 0; at < before.size(); at += chunk) {
    Feed(before.substr(at, chunk), &last, &any);
    if ((split & 0x08) != 0 && ((at / chunk) & 1) != 0) Drain(true, &last, &any);
  }
  if ((split & 0x10) != 0) Drain(true, &last, &any);

  any = false;
  Feed(key.bytes, &last, &any);
  Drain(true, &last, &any);
  if (!any || last.isMouse || last.key != key.key) Fail("the key after the bytes is not the last event");
  if (gDecoder.length != 0) Fail("bytes left after the delay");
  return 0;
}
