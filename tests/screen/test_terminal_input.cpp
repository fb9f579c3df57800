// Key input on a pipe: what a wait comes to with bytes, a wake-up, a
// deadline or the end of the input.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "screen/terminal_input.h"

namespace vrex::screen {
namespace {

long long Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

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
  InputWait Wait(long long deadline, InputEvent* e) { return WaitForInput(reader, wake[0], deadline, Now, e); }
};

TEST(TerminalInput, AWaitEndsOnAKeyAWakeUpTheDeadlineOrTheEnd) {
  PipeRig rig;
  InputEvent e{};
  rig.Type("\x1bx");  // in one read: Alt+x
  ASSERT_EQ(rig.Wait(-1, &e), InputWait::Event);
  EXPECT_EQ(e, KeyInput(0x2D00));

  rig.Type("\x1b");  // alone: Esc once the delay has passed
  ASSERT_EQ(rig.Wait(-1, &e), InputWait::Event);
  EXPECT_EQ(e, KeyInput(KeyEsc));

  rig.Type("\x1b[?62;22c\x1b[<2;5;6M");  // an answer is read and dropped
  ASSERT_EQ(rig.Wait(-1, &e), InputWait::Event);
  EXPECT_EQ(e, MouseInput(MouseButton::Right, 5, 6));

  EXPECT_EQ(rig.Wait(Now() - 1, &e), InputWait::Timeout);

  ASSERT_EQ(write(rig.wake[1], "", 1), 1);
  rig.Type("y");
  EXPECT_EQ(rig.Wait(-1, &e), InputWait::Woken);
  ASSERT_EQ(rig.Wait(-1, &e), InputWait::Event);  // the key waits for the next call
  EXPECT_EQ(e, KeyInput(0x1579));

  close(rig.in[1]);
  rig.in[1] = -1;
  EXPECT_EQ(rig.Wait(-1, &e), InputWait::Gone);
}

// A deadline that comes before the Esc delay ends ends the wait; the Esc
// is still decided, as Esc, by the next one.
TEST(TerminalInput, AnEscOutlastsADeadline) {
  PipeRig rig;
  InputEvent e{};
  rig.Type("\x1b");
  EXPECT_EQ(rig.Wait(Now(), &e), InputWait::Timeout);
  ASSERT_EQ(rig.Wait(-1, &e), InputWait::Event);
  EXPECT_EQ(e, KeyInput(KeyEsc));
  // Keys in one read come one a wait, none lost.
  rig.Type("\x1b\x1bOFq");
  for (KeyCode want : {KeyEsc, KeyEnd, KeyCode{0x1071}}) {
    ASSERT_EQ(rig.Wait(-1, &e), InputWait::Event);
    EXPECT_EQ(e, KeyInput(want));
  }
}

// The terminal's answers are read into the facts, never keys: one cut over
// two reads long after the Esc delay, one in the same read as a key; DA1's
// ends the wait, and the key behind it waits for the next one.
TEST(TerminalInput, AnswersAreReadWheneverTheyComeAndDa1EndsTheWait) {
  PipeRig rig;
  AnswerFacts facts{};
  rig.reader.answers = &facts;
  InputEvent e{};
  rig.Type("\x1bP>|XTerm(3");
  EXPECT_EQ(rig.Wait(Now() + 100, &e), InputWait::Timeout);  // four Esc delays: still an answer's beginning
  rig.Type("79)\x1b\\\x1b[?1;2cq\x1bP1$r0;48:2::1:2:3m\x1b\\");
  ASSERT_EQ(rig.Wait(-1, &e), InputWait::Answered);
  EXPECT_TRUE(facts.named);
  ASSERT_EQ(rig.Wait(-1, &e), InputWait::Event);
  EXPECT_EQ(e, KeyInput(0x1071));  // q
  EXPECT_EQ(rig.Wait(Now() + 50, &e), InputWait::Timeout);  // the probe's answer: no key
  EXPECT_TRUE(facts.directColour);

  // Without facts to read them into, answers are dropped all the same.
  rig.reader.answers = nullptr;
  rig.Type("\x1b[?1;2c\x1b[B");
  ASSERT_EQ(rig.Wait(-1, &e), InputWait::Event);
  EXPECT_EQ(e, KeyInput(KeyDown));
}

}  // namespace
}  // namespace vrex::screen
