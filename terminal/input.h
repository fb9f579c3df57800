// Key input: the terminal's bytes read with read(2) and fed to the key
// decoder, with the Esc delay kept on a clock the caller passes in. No
// ncurses here, so any descriptor (a pipe in the tests) can stand in.
#pragma once

#include <cstddef>
#include <cstdint>

#include "terminal/key_decoder.h"
#include "terminal/answers.h"

namespace vrex::terminal {

// The monotonic clock the waits count on, in ms.
using ClockMs = long long (*)();

struct InputReader {
  int fd;  // the terminal's input
  KeyDecoder decoder;
  // When the read came that brought the first undecoded byte: an ESC's
  // delay runs from there, once, however long the program took to get to it.
  long long frontReadMs;
  long long newestReadMs;  // when the newest read came: an open string's delay runs from there
  std::size_t newestFrom;  // where the newest read's bytes begin among the undecoded ones
  // The first undecoded byte came after other bytes of its read (the key
  // before it was sent with it): a sequence it begins and the read ends
  // was cut by a relay, and waits CutDelayMs from cutSeenMs, when the
  // program came to it, for its rest.
  bool frontAfterOthers;
  long long cutSeenMs;
  // The first undecoded byte came right behind an Esc of one ESC in its
  // read: the second ESC of Esc Esc.
  bool frontAfterEsc;
  // Keys sent in the same read as the last one are passed over until one
  // comes that begins a read of its own.
  bool skipSentWithLast;
  // The delay of the undecoded bytes passed and a look found nothing more
  // waiting: they are decided as they stand.
  bool delayOver;
  // While a question to the terminal is unanswered, where its answers are
  // read into; nullptr: none is awaited, and answers are dropped.
  AnswerFacts* answers;
  // Until when an answer begun (a string, a private CSI) may end however
  // late, on the reader's clock: a while after the question went out.
  // After it, or with none asked, one left open ends with the Esc delay.
  long long answersDueUntilMs;
};

// What a wait for input came to.
enum class InputWait : std::uint8_t {
  Event,    // a key or a mouse press
  Woken,    // the wake descriptor had bytes (drained): a signal came
  Timeout,  // the deadline passed
  Gone,     // the input is closed or failed
  Answered, // the answer that ends a round of questions (DA1) was read
};

// Starts reading fd afresh, no bytes pending; the known table stays.
void ResetInput(InputReader& r, int fd);
// The keys that came in the same read as the last key given are passed
// over: the next one given begins a read of its own.
void SkipKeysSentWithLast(InputReader& r);
// Waits for the next key or mouse press, a byte on wakeFd (-1: none), or
// the deadline (on now's clock; -1: none). Bytes that only begin a
// sequence are decided once its delay has passed and the input, looked at
// again without waiting, has nothing more: bytes already there belong to
// it. The delay is EscDelayMs from their read, or CutDelayMs from when the
// wait came to them where their read brought other bytes before them.
// Answers from the terminal are read into *answers (where set), never
// keys; the one that ends a round of questions ends the wait. With event nullptr the input is left unread:
// only a wake-up or the deadline ends the wait.
InputWait WaitForInput(InputReader& r, int wakeFd, long long deadlineMs, ClockMs now,
                       screen::InputEvent* event);

}  // namespace vrex::terminal
