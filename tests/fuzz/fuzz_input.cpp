// Fuzzes the key input as the program reads it: a stream of known key
// sequences, cut into reads anywhere, with time passing anywhere while
// bytes wait (as when the program is busy presenting), comes out as those
// keys, in order, with no Esc that was not sent.
//
// Input: pairs of bytes. The first of a pair picks the key; the second how
// long the read that ends there is (low four bits) and how much time passes
// at the next look at the clock (high four bits).

#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/input.h"
#include "tests/common/key_sequences.h"

namespace {

using vrex::screen::InputEvent;
using vrex::terminal::InputWait;
using vrex::screen::KeyCode;

struct KeyCase {
  std::string_view bytes;
  std::vector<KeyCode> keys;
};

// The keys of every form the tests send, and among them a mouse press, an
// answer and Esc right before another sequence (alone, it would wait for
// its delay).
const std::vector<KeyCase> kKeys = [] {
  std::vector<KeyCase> keys;
  for (const vrex::testing_keys::SentKey& k : vrex::testing_keys::SentKeys) keys.push_back({k.bytes, {k.key}});
  keys.push_back({"\x1b[<0;10;5M", {}});
  keys.push_back({"\x1b\x1b[C", {vrex::screen::KeyEsc, vrex::screen::KeyRight}});
  keys.push_back({"\x1b[?62;22c", {}});
  return keys;
}();

// What each look at the clock adds, in ms: mostly nothing, now and then
// about the Esc delay, now and then far past it.
constexpr long long kJumps[16] = {0, 0, 0, 0, 1, 5, 10, 20, 24, 25, 26, 30, 50, 100, 1000, 60000};

std::vector<std::uint8_t> gTimeScript;
std::size_t gTimeAt = 0;
long long gSkippedMs = 0;

long long Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  if (!gTimeScript.empty()) gSkippedMs += kJumps[gTimeScript[gTimeAt++ % gTimeScript.size()] >> 4];
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000 + gSkippedMs;
}

void Fail(const char* what) {
  std::fprintf(stderr, "input property failed: %s\n", what);
  std::abort();
}

int gFds[2] = {-1, -1};
vrex::terminal::InputReader gReader;

// A record socket: each write is one read of the program's, as a terminal's
// input comes in the pieces it was sent in; all of them wait before the
// first read. It holds a few hundred records.
constexpr std::size_t kMostRecords = 240;
constexpr std::size_t kLongestRecord = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (gFds[0] < 0 && socketpair(AF_UNIX, SOCK_SEQPACKET, 0, gFds) != 0) Fail("no socket pair");
  std::string stream;
  std::vector<KeyCode> sent;
  std::vector<std::size_t> cuts;
  gTimeScript.clear();
  for (std::size_t i = 0; i + 1 < size && sent.size() < 200; i += 2) {
    const KeyCase& k = kKeys[data[i] % kKeys.size()];
    stream += k.bytes;
    sent.insert(sent.end(), k.keys.begin(), k.keys.end());
    cuts.push_back(1 + (data[i + 1] & 15));
    gTimeScript.push_back(data[i + 1]);
  }
  if (sent.empty()) return 0;

  // The reads: each cut's length in turn, the last ones longer where the
  // socket would hold no more records.
  std::size_t records = 0;
  for (std::size_t at = 0, c = 0; at < stream.size(); ++records) {
    std::size_t n = cuts[c++ % cuts.size()];
    if (records >= kMostRecords - 8) n = kLongestRecord;
    if (n > stream.size() - at) n = stream.size() - at;
    if (write(gFds[1], stream.data() + at, n) != static_cast<ssize_t>(n)) Fail("the records did not fit");
    at += n;
  }

  vrex::terminal::ResetDecoder(gReader.decoder, true);
  vrex::terminal::AddCommonSequences(gReader.decoder);
  vrex::terminal::ResetInput(gReader, gFds[0]);
  gReader.answers = nullptr;
  gTimeAt = 0;
  // Every key's bytes wait already, so no wait needs a deadline: one that
  // never ends is a key that never came, and the fuzzer's timeout says so.
  for (std::size_t got = 0; got < sent.size();) {
    InputEvent e{};
    if (vrex::terminal::WaitForInput(gReader, -1, -1, Now, &e) != InputWait::Event) Fail("the input ended");
    if (e.isMouse) continue;  // the press sent among the keys
    if (e.key != sent[got]) {
      std::fprintf(stderr, "key %04X where %04X was sent\n", e.key, sent[got]);
      Fail("a key other than the one sent");
    }
    ++got;
  }
  // What is left (a press, an answer) is not the next input's.
  char rest[kLongestRecord];
  while (recv(gFds[0], rest, sizeof rest, MSG_DONTWAIT) > 0) {
  }
  return 0;
}
