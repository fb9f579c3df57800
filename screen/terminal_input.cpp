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

// Decodes what the bytes hold: true with a key or mouse press in *event.
bool DecodePending(InputReader& r, long long nowMs, InputEvent* event) {
  for (;;) {
    const bool delayPassed = r.decideAtMs >= 0 && nowMs >= r.decideAtMs;
    std::string_view answer;
    switch (NextDecoded(r.decoder, delayPassed, event, &answer)) {
      case Decoded::Event:
        if (r.decoder.length == 0) r.decideAtMs = -1;
        return true;
      case Decoded::Answer:
        continue;
      case Decoded::Empty:
        r.decideAtMs = -1;
        return false;
      case Decoded::NeedMore:
        if (r.decideAtMs < 0) r.decideAtMs = nowMs + EscDelayMs;
        return false;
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
    if (event != nullptr && DecodePending(r, t, event)) return InputWait::Event;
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
