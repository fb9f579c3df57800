// Key input: read, decode, and wait no longer than the Esc delay for the
// rest of a sequence.

#include "terminal/input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace vrex::terminal {

namespace {

void Drain(int fd) {
  char buffer[64];
  while (read(fd, buffer, sizeof buffer) > 0) {
  }
}

// The earlier of two deadlines, -1 standing for none.
long long Earlier(long long a, long long b) {
  if (a < 0) return b;
  if (b < 0) return a;
  return a < b ? a : b;
}

// What the bytes decoded so far hold.
enum class Pending : std::uint8_t { Event, Answered, Nothing };

// Bytes have left the front at nowMs: what is at the front now came with
// the newest read, unless an earlier read's bytes are still there. It
// begins a read of its own only where the newest read begins: an earlier
// read's bytes left over are the beginning of one sequence that waited for
// its rest, so no other read's beginning is kept.
void TookFront(InputReader& r, std::size_t taken, long long nowMs) {
  r.frontAfterOthers = taken != r.newestFrom;
  r.cutSeenMs = nowMs;
  if (taken >= r.newestFrom) {
    r.frontReadMs = r.newestReadMs;
    r.newestFrom = 0;
  } else {
    r.newestFrom -= taken;
  }
  r.delayOver = false;  // what follows has a delay of its own
}

// Decodes what the bytes hold: a key or mouse press in *event, or the
// answer that ends a round of questions; other answers are read on the way.
Pending DecodePending(InputReader& r, long long nowMs, screen::InputEvent* event) {
  r.decoder.awaitingAnswers = r.answers != nullptr && nowMs < r.answersDueUntilMs;
  for (;;) {
    const std::size_t before = r.decoder.length;
    const bool sentWithLast = r.frontAfterOthers;
    r.decoder.escEscEndedRead = r.frontAfterEsc && r.newestFrom == 1;
    std::string_view answer;
    const Decoded got = NextDecoded(r.decoder, r.delayOver, event, &answer);
    if (got == Decoded::Empty || got == Decoded::NeedMore) return Pending::Nothing;
    const std::size_t taken = before - r.decoder.length;
    TookFront(r, taken, nowMs);
    r.frontAfterEsc = got == Decoded::Event && taken == 1 && r.frontAfterOthers && !event->isMouse &&
                      event->key == screen::KeyEsc;
    if (got == Decoded::Event) {
      if (r.skipSentWithLast && sentWithLast) continue;
      r.skipSentWithLast = false;
      return Pending::Event;
    }
    if (r.answers != nullptr && ReadAnswer(*r.answers, answer)) return Pending::Answered;
  }
}

// When the undecoded bytes are to be decided; -1 where none wait. Past
// their delay they still wait only as an awaited answer's beginning: until
// its rest comes, or until answers are no longer due. A string's delay runs
// from its newest byte, as an answer may come in pieces; a sequence the
// relay cut, from when the program came to it, however late, as the relay
// sends its rest a while after the read that ended with its beginning.
long long DecideAtMs(const InputReader& r) {
  if (r.decoder.length == 0) return -1;
  if (r.delayOver) return r.decoder.awaitingAnswers ? r.answersDueUntilMs : -1;
  if (InString(r.decoder)) return r.newestReadMs + EscDelayMs;
  if (r.frontAfterOthers) return r.cutSeenMs + CutDelayMs;
  return r.frontReadMs + EscDelayMs;
}

// Appends the bytes of a read that came at nowMs.
void Fed(InputReader& r, const char* bytes, std::size_t count, long long nowMs) {
  if (r.decoder.length == 0) {
    r.frontReadMs = nowMs;
    r.frontAfterOthers = false;
    r.frontAfterEsc = false;
  }
  r.newestReadMs = nowMs;
  r.newestFrom = r.decoder.length;
  r.delayOver = false;  // decided again with the new bytes
  FeedDecoder(r.decoder, bytes, count);
}

}  // namespace

void ResetInput(InputReader& r, int fd) {
  r.fd = fd;
  r.decoder.length = 0;
  r.decoder.skippingString = false;
  r.frontReadMs = 0;
  r.newestReadMs = 0;
  r.newestFrom = 0;
  r.frontAfterOthers = false;
  r.frontAfterEsc = false;
  r.cutSeenMs = 0;
  r.skipSentWithLast = false;
  r.delayOver = false;
}

void SkipKeysSentWithLast(InputReader& r) { r.skipSentWithLast = true; }

InputWait WaitForInput(InputReader& r, int wakeFd, long long deadlineMs, ClockMs now,
                       screen::InputEvent* event) {
  for (;;) {
    const long long t = now();
    long long decideAt = -1;
    if (event != nullptr) {
      switch (DecodePending(r, t, event)) {
        case Pending::Event: return InputWait::Event;
        case Pending::Answered: return InputWait::Answered;
        case Pending::Nothing: break;
      }
      decideAt = DecideAtMs(r);
    }
    if (deadlineMs >= 0 && t >= deadlineMs) return InputWait::Timeout;
    // Past the delay the input is still looked at, without waiting: bytes
    // that came while the program was busy are the sequence's rest.
    const long long until = Earlier(deadlineMs, decideAt);
    const int timeout = until < 0 ? -1 : until <= t ? 0 : static_cast<int>(until - t);
    pollfd fds[2] = {{r.fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    // Left unread, the input is not waited on at all.
    pollfd* first = event != nullptr ? fds : fds + 1;
    const int count = (event != nullptr ? 1 : 0) + (wakeFd >= 0 ? 1 : 0);
    const int ready = poll(first, static_cast<nfds_t>(count), timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return InputWait::Gone;
    }
    if (ready == 0) {
      // The wait ran to the delay with nothing more: decided as they stand.
      if (decideAt >= 0 && decideAt == until) r.delayOver = true;
      continue;  // else the deadline: decided above
    }
    if (wakeFd >= 0 && (fds[1].revents & POLLIN) != 0) {
      Drain(wakeFd);
      return InputWait::Woken;
    }
    const short in = fds[0].revents;
    if ((in & (POLLERR | POLLNVAL)) != 0) return InputWait::Gone;
    if ((in & (POLLIN | POLLHUP)) == 0) continue;
    // In raw mode the terminal reports input once a byte is there; after a
    // hang-up what is still unread comes first, then the end.
    char buffer[DecoderBytes];
    const std::size_t room = DecoderRoom(r.decoder);
    const ssize_t n = read(r.fd, buffer, room < sizeof buffer ? room : sizeof buffer);
    if (n > 0) {
      Fed(r, buffer, static_cast<std::size_t>(n), now());
      continue;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return InputWait::Gone;
  }
}

}  // namespace vrex::terminal
