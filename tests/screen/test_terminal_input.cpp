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

}  // namespace
}  // namespace vrex::screen
