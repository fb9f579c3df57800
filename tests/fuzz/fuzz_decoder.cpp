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
#include "tests/common/key_sequences.h"

namespace {

using vrex::terminal::Decoded;
using vrex::screen::InputEvent;
using vrex::screen::KeyCode;

using vrex::testing_keys::SentKey;

// Esc (with the delay after it) and the escape sequences of every form: a
// character or an Alt key would not be itself after an ESC.
constexpr std::size_t kSequenceCount = [] {
  std::size_t n = 0;
  for (const SentKey& k : vrex::testing_keys::SentKeys) n += k.form == vrex::testing_keys::Form::Sequence;
  return n;
}();
constexpr std::size_t kKeyCount = 1 + kSequenceCount;

// Key number n of the kKeyCount: Esc, then the sequences in their order.
SentKey KeyNumber(std::size_t n) {
  if (n == 0) return {"\x1b", vrex::screen::KeyEsc, vrex::testing_keys::Form::Sequence};
  for (const SentKey& k : vrex::testing_keys::SentKeys)
    if (k.form == vrex::testing_keys::Form::Sequence && --n == 0) return k;
  return {};
}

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
  const SentKey key = KeyNumber(data[0] % kKeyCount);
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
