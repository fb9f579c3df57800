// Key input: read, decode, and wait no longer than the Esc delay for the
// rest of a sequence.

#include "screen/terminal_input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace vrex::screen {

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

// decideAtMs once the delay has passed on bytes that still wait for more:
// only an answer's rest can end them, so no deadline is left to wake for.
constexpr long long kDelayOver = -2;

// What the bytes decoded so far hold.
enum class Pending : std::uint8_t { Event, Answered, Nothing };

// Decodes what the bytes hold: a key or mouse press in *event, or the
// answer that ends a round of questions; other answers are read on the way.
Pending DecodePending(InputReader& r, long long nowMs, InputEvent* event) {
  for (;;) {
    const bool delayPassed = r.decideAtMs == kDelayOver || (r.decideAtMs >= 0 && nowMs >= r.decideAtMs);
    std::string_view answer;
    switch (NextDecoded(r.decoder, delayPassed, event, &answer)) {
      case Decoded::Event:
        if (r.decoder.length == 0) r.decideAtMs = -1;
        return Pending::Event;
      case Decoded::Answer:
        r.decideAtMs = -1;  // what follows it has a delay of its own
        if (r.answers != nullptr && ReadAnswer(*r.answers, answer)) return Pending::Answered;
        continue;
      case Decoded::Empty:
        r.decideAtMs = -1;
        return Pending::Nothing;
      case Decoded::NeedMore:
        if (delayPassed) r.decideAtMs = kDelayOver;
        else if (r.decideAtMs < 0) r.decideAtMs = nowMs + EscDelayMs;
        return Pending::Nothing;
    }
  }
}

}  // namespace

void ResetInput(InputReader& r, int fd) {
  r.fd = fd;
  r.decoder.length = 0;
  r.decoder.skippingString = false;
  r.decideAtMs = -1;
}

InputWait WaitForInput(InputReader& r, int wakeFd, long long deadlineMs, ClockMs now, InputEvent* event) {
  for (;;) {
    const long long t = now();
    if (event != nullptr) {
      switch (DecodePending(r, t, event)) {
        case Pending::Event: return InputWait::Event;
        case Pending::Answered: return InputWait::Answered;
        case Pending::Nothing: break;
      }
    }
    const long long until = event != nullptr ? Earlier(deadlineMs, r.decideAtMs) : deadlineMs;
    if (deadlineMs >= 0 && t >= deadlineMs) return InputWait::Timeout;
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
    if (ready == 0) continue;  // the delay or the deadline: decided above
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
      FeedDecoder(r.decoder, buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return InputWait::Gone;
  }
}

}  // namespace vrex::screen
