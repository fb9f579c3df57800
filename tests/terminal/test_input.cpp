// Key input on a pipe: what a wait comes to with bytes, a wake-up, a
// deadline or the end of the input.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "screen/clock.h"
#include "terminal/input.h"
#include "tests/common/key_sequences.h"

namespace vrex::terminal {
namespace {

constexpr auto Now = screen::MonotonicMs;

// A reader on a pipe, with a wake pipe beside it.
struct PipeRig {
  int in[2] = {-1, -1};
  int wake[2] = {-1, -1};
  InputReader reader{};
  PipeRig() {
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe2(wake, O_NONBLOCK), 0);
    ResetDecoder(reader.decoder, true);
    ResetInput(reader, in[0]);
  }
  ~PipeRig() {
    for (int fd : {in[0], in[1], wake[0], wake[1]})
      if (fd >= 0) close(fd);
  }
  void Type(const std::string& bytes) { ASSERT_EQ(write(in[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
  InputWait Wait(long long deadline, screen::InputEvent* e) {
    return WaitForInput(reader, wake[0], deadline, Now, e);
  }
};

TEST(TerminalInput, AWaitEndsOnAKeyAWakeUpTheDeadlineOrTheEnd) {
  PipeRig rig;
  screen::InputEvent e{};
  rig.Type("\x1bx");  // in one read: Alt+x
  ASSERT_EQ(rig.Wait(-1, &e), InputWait::Event);
  EXPECT_EQ(e, screen::KeyInput(0x2D00));

  rig.Type("\x1b");  // alone: Esc once the delay has passed
  ASSERT_EQ(rig.Wait(-1, &e), InputWait::Event);
  EXPECT_EQ(e, screen::KeyInput(screen::KeyEsc));

  rig.Type("\x1b[?62;22c\x1b[<2;5;6M");  // an answer is read and dropped
  ASSERT_EQ(rig.Wait(-1, &e), InputWait::Event);
  EXPECT_EQ(e, screen::MouseInput(screen::MouseButton::Right, 5, 6));

  EXPECT_EQ(rig.Wait(Now() - 1, &e), InputWait::Timeout);

  ASSERT_EQ(write(rig.wake[1], "", 1), 1);
  rig.Type("y");
  EXPECT_EQ(rig.Wait(-1, &e), InputWait::Woken);
  ASSERT_EQ(rig.Wait(-1, &e), InputWait::Event);  // the key waits for the next call
  EXPECT_EQ(e, screen::KeyInput(0x1579));

  close(rig.in[1]);
  rig.in[1] = -1;
  EXPECT_EQ(rig.Wait(-1, &e), InputWait::Gone);
}

// A deadline that comes before the Esc delay ends ends the wait; the Esc
// is still decided, as Esc, by the next one.
TEST(TerminalInput, AnEscOutlastsADeadline) {
  PipeRig rig;
  screen::InputEvent e{};
  rig.Type("\x1b");
  EXPECT_EQ(rig.Wait(Now(), &e), InputWait::Timeout);
  ASSERT_EQ(rig.Wait(-1, &e), InputWait::Event);
  EXPECT_EQ(e, screen::KeyInput(screen::KeyEsc));
  // Keys in one read come one a wait, none lost.
  rig.Type("\x1b\x1bOFq");
  for (screen::KeyCode want : {screen::KeyEsc, screen::KeyEnd, screen::KeyCode{0x1071}}) {
    ASSERT_EQ(rig.Wait(-1, &e), InputWait::Event);
    EXPECT_EQ(e, screen::KeyInput(want));
  }
}

// The terminal's answers are read into the facts, never keys: one cut over
// two reads long after the Esc delay, one in the same read as a key; DA1's
// ends the wait, and the key behind it waits for the next one.
TEST(TerminalInput, AnswersAreReadWheneverTheyComeAndDa1EndsTheWait) {
  PipeRig rig;
  AnswerFacts facts{};
  rig.reader.answers = &facts;
  rig.reader.answersDueUntilMs = Now() + 60000;
  screen::InputEvent e{};
  rig.Type("\x1bP>|XTerm(3");
  EXPECT_EQ(rig.Wait(Now() + 100, &e), InputWait::Timeout);  // four Esc delays: still an answer's beginning
  rig.Type("79)\x1b\\\x1b[?1;2cq\x1bP1$r0;48:2::1:2:3m\x1b\\");
  ASSERT_EQ(rig.Wait(-1, &e), InputWait::Answered);
  EXPECT_TRUE(facts.named);
  ASSERT_EQ(rig.Wait(-1, &e), InputWait::Event);
  EXPECT_EQ(e, screen::KeyInput(0x1071));  // q
  EXPECT_EQ(rig.Wait(Now() + 50, &e), InputWait::Timeout);  // the probe's answer: no key
  EXPECT_TRUE(facts.directColour);

  // Without facts to read them into, answers are dropped all the same.
  rig.reader.answers = nullptr;
  rig.Type("\x1b[?1;2c\x1b[B");
  ASSERT_EQ(rig.Wait(-1, &e), InputWait::Event);
  EXPECT_EQ(e, screen::KeyInput(screen::KeyDown));
}

// The clock the waits run on, which the test moves on by what presenting
// would cost.
long long gSkippedMs = 0;
long long FakeNow() { return Now() + gSkippedMs; }

// Input in records: each write is one read of the program, however many
// wait, as a terminal's input comes in the pieces it was sent in.
struct RecordRig {
  int fds[2] = {-1, -1};
  InputReader reader{};
  RecordRig() {
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
    ResetDecoder(reader.decoder, true);
    AddCommonSequences(reader.decoder);
    ResetInput(reader, fds[0]);
  }
  ~RecordRig() {
    for (int fd : fds)
      if (fd >= 0) close(fd);
  }
  void Send(const std::string& bytes) {
    ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  InputWait Wait(long long deadline, screen::InputEvent* e) {
    return WaitForInput(reader, -1, deadline, FakeNow, e);
  }
};

// Keys in a burst, all waiting, while each key costs the program longer
// than the Esc delay to present: whatever the reads cut, every key comes
// out as sent, and no Esc that was not sent.
TEST(TerminalInput, ABurstCutAnywhereGivesItsKeysWhileEachCostsMoreThanTheDelay) {
  std::string stream;
  std::vector<screen::KeyCode> sent;
  // Keys of every length a terminal sends, and an Esc with an escape
  // sequence right behind it.
  for (int round = 0; round < 3; ++round) {
    for (const testing_keys::SentKey& k : testing_keys::SentKeys) {
      stream += k.bytes;
      sent.push_back(k.key);
    }
    stream += "\x1b";
    sent.push_back(screen::KeyEsc);
  }
  for (std::size_t size = 1; size <= 9; ++size) {
    for (std::size_t first = 1; first <= size; ++first) {
      RecordRig rig;
      std::size_t at = 0;
      for (std::size_t n = first; at < stream.size(); at += n, n = size) rig.Send(stream.substr(at, n));
      std::vector<screen::KeyCode> got;
      for (std::size_t i = 0; i < sent.size(); ++i) {
        screen::InputEvent e{};
        if (rig.Wait(FakeNow() + 1000, &e) != InputWait::Event) break;
        got.push_back(e.key);
        gSkippedMs += 40;  // presenting it
      }
      EXPECT_EQ(got, sent) << "reads of " << size << " bytes, the first " << first;
    }
  }
}

// An ESC's delay runs from the read that brought it, once: a later read of
// its rest does not start it again.
TEST(TerminalInput, AnEscsDelayRunsFromItsOwnRead) {
  RecordRig rig;
  screen::InputEvent e{};
  rig.Send("\x1b");
  const long long escAt = FakeNow();
  EXPECT_EQ(rig.Wait(escAt + 20, &e), InputWait::Timeout);
  rig.Send("[");
  // Decided at the ESC's delay, 25 ms, not 25 ms after the [.
  ASSERT_EQ(rig.Wait(escAt + 40, &e), InputWait::Event) << "not decided by the ESC's own delay";
  EXPECT_EQ(e, screen::KeyInput(0x1A00));  // Alt+[

  // An Esc read long before the program looks at it again still takes the
  // rest that waits: its delay has passed, but the bytes are there.
  rig.Send("x\x1b");
  rig.Send("[C");
  ASSERT_EQ(rig.Wait(-1, &e), InputWait::Event);
  EXPECT_EQ(e, screen::KeyInput(0x2D78));
  gSkippedMs += 100;
  ASSERT_EQ(rig.Wait(-1, &e), InputWait::Event);
  EXPECT_EQ(e, screen::KeyInput(screen::KeyRight));
}

// A sequence begun at the end of a read that brought other bytes before it
// was cut by a relay (a person's Esc comes in a read of its own): it waits
// longer than the Esc delay for its rest, counted from when the wait came
// to it; an ESC read alone is Esc after the Esc delay.
TEST(TerminalInput, ASequenceCutAtTheEndOfAReadWaitsLongerForItsRest) {
  struct Case {
    const char* read;  // ends inside a key
    screen::KeyCode first;
    const char* rest;  // a read of its own, later than the Esc delay
    screen::KeyCode key;
  };
  const Case cases[] = {
      {"\x1b[C\x1b", screen::KeyRight, "[C", screen::KeyRight},
      {"\x1b[C\x1b[", screen::KeyRight, "C", screen::KeyRight},
      {"x\x1bO", 0x2D78, "F", screen::KeyEnd},
      {"x\x1b[1;5", 0x2D78, "C", 0x7400},
  };
  for (const Case& c : cases) {
    RecordRig rig;
    screen::InputEvent e{};
    rig.Send(c.read);
    ASSERT_EQ(rig.Wait(-1, &e), InputWait::Event);
    EXPECT_EQ(e, screen::KeyInput(c.first));
    // Three Esc delays with nothing more: still waiting.
    EXPECT_EQ(rig.Wait(FakeNow() + 3 * EscDelayMs, &e), InputWait::Timeout) << c.read;
    rig.Send(c.rest);
    ASSERT_EQ(rig.Wait(-1, &e), InputWait::Event);
    EXPECT_EQ(e, screen::KeyInput(c.key)) << c.read;
  }
  RecordRig rig;
  screen::InputEvent e{};
  rig.Send("\x1b");
  ASSERT_EQ(rig.Wait(FakeNow() + 3 * EscDelayMs, &e), InputWait::Event) << "a lone Esc waited longer";
  EXPECT_EQ(e, screen::KeyInput(screen::KeyEsc));
}

// A string answer that comes in pieces, each within the Esc delay of the
// one before but the whole later than that after its ESC, with no question
// out: one answer, and no key comes of it; the key after it acts.
TEST(TerminalInput, AStringInPiecesEachSoonAfterTheLastIsOneAnswer) {
  const std::vector<std::string> answers[] = {
      {"\x1bP>|XTe", "rm(3", "79)\x1b\\"},
      {"\x1b]11;rgb:", "0000/00", "00/0000\x07"},
  };
  for (const std::vector<std::string>& pieces : answers) {
    RecordRig rig;
    screen::InputEvent e{};
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
      rig.Send(pieces[i]);
      EXPECT_EQ(rig.Wait(FakeNow() + EscDelayMs - 5, &e), InputWait::Timeout) << pieces[i];
    }
    rig.Send(pieces.back() + "h");
    ASSERT_EQ(rig.Wait(-1, &e), InputWait::Event);
    EXPECT_EQ(e, screen::KeyInput(0x2368)) << pieces[0];
  }
}

// Once asked, the keys that came in the same read as the last key given are
// passed over; the first key of a later read is given, however soon it
// comes, and so is every key from then on. Esc Esc, then y: the y.
TEST(TerminalInput, KeysSentWithTheLastArePassedOverWhenAsked) {
  RecordRig rig;
  screen::InputEvent e{};
  rig.Send("\x1b\x1b");
  ASSERT_EQ(rig.Wait(-1, &e), InputWait::Event);
  EXPECT_EQ(e, screen::KeyInput(screen::KeyEsc));
  SkipKeysSentWithLast(rig.reader);
  rig.Send("y");
  ASSERT_EQ(rig.Wait(FakeNow() + 1000, &e), InputWait::Event);
  EXPECT_EQ(e, screen::KeyInput(0x1579));

  rig.Send("\x1b[Aq\x1b[B");
  ASSERT_EQ(rig.Wait(-1, &e), InputWait::Event);
  EXPECT_EQ(e, screen::KeyInput(screen::KeyUp));
  SkipKeysSentWithLast(rig.reader);
  rig.Send("n");
  rig.Send("\x1b[C");
  for (screen::KeyCode want : {screen::KeyCode{0x316E}, screen::KeyRight}) {
    ASSERT_EQ(rig.Wait(FakeNow() + 1000, &e), InputWait::Event);
    EXPECT_EQ(e, screen::KeyInput(want));
  }
  // Nothing is passed over where the last key ended its read.
  rig.Send("q");
  ASSERT_EQ(rig.Wait(-1, &e), InputWait::Event);
  SkipKeysSentWithLast(rig.reader);
  rig.Send("y");
  ASSERT_EQ(rig.Wait(FakeNow() + 1000, &e), InputWait::Event);
  EXPECT_EQ(e, screen::KeyInput(0x1579));
}

// A string no question asked for ends once the delay passes with no byte
// of it, and the keys after it act; so it does where answers are still read
// but no longer due (a terminal that never answered), and where they stop
// being due while it waits. While a question is freshly out, its rest may
// come late.
TEST(TerminalInput, AnOpenStringEndsUnlessAQuestionIsUnanswered) {
  for (const char* open : {"\x1bPabc", "\x1b]0;t"}) {
    RecordRig rig;
    screen::InputEvent e{};
    AnswerFacts facts{};
    struct Asked {
      AnswerFacts* answers;
      long long dueForMs;
    };
    for (const Asked& asked : {Asked{nullptr, 0}, Asked{&facts, 0}, Asked{&facts, 50}}) {
      rig.reader.answers = asked.answers;
      rig.reader.answersDueUntilMs = FakeNow() + asked.dueForMs;
      rig.Send(open);
      // The h comes while the reader waits, well after the string's delay
      // and after answers stopped being due: nothing else wakes it first.
      std::thread typist([&rig, &asked] {
        std::this_thread::sleep_for(std::chrono::milliseconds(asked.dueForMs + 60));
        EXPECT_EQ(write(rig.fds[1], "h", 1), 1);
      });
      const InputWait got = rig.Wait(FakeNow() + asked.dueForMs + 500, &e);
      typist.join();
      ASSERT_EQ(got, InputWait::Event) << open << ", due for " << asked.dueForMs;
      EXPECT_EQ(e, screen::KeyInput(0x2368));
    }

    rig.reader.answersDueUntilMs = FakeNow() + 60000;
    rig.Send(open);
    EXPECT_EQ(rig.Wait(FakeNow() + 60, &e), InputWait::Timeout);
    rig.Send("h\x1b\\q");  // inside the string, up to its ST
    ASSERT_EQ(rig.Wait(FakeNow() + 60, &e), InputWait::Event) << open;
    EXPECT_EQ(e, screen::KeyInput(0x1071));
  }
}

}  // namespace
}  // namespace vrex::terminal
