// The built program in a pseudo-terminal: the closing question and the save,
// the stop messages, a terminal that is too small, signals, and a program
// started without a terminal.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/vterm_harness.h"

namespace {

namespace fs = std::filesystem;
using e2e::ProgramPath;
using e2e::Question;
using e2e::QuestionRow;
using e2e::QuestionShown;

inline constexpr int BrightWhite = 15;
inline constexpr int Black = 0;

// An old modification time set on the target, so a write shows even when it
// puts back the same bytes.
inline constexpr time_t OldTime = 978307200;  // 2001-01-01

// What a target file looks like from outside.
struct FileState {
  // When this is false, the other fields keep their defaults, so a missing file compares as empty
  // bytes with inode 0.
  bool exists = false;
  std::string bytes;
  // Stays the same when a file is rewritten in place and changes when a new file is renamed over
  // it, which the byte comparison can't tell apart.
  ino_t inode = 0;
  timespec mtime{};
};

// Returns a default state if stat fails. Reading the bytes may move the access time but not the
// modification time, so taking a snapshot doesn't disturb what Written compares.
FileState Snapshot(const std::string& path) {
  FileState st;
  struct stat sb {};
  if (::stat(path.c_str(), &sb) != 0) return st;
  std::ifstream in(path, std::ios::binary);
  st.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  st.exists = true;
  st.inode = sb.st_ino;
  st.mtime = sb.st_mtim;
  return st;
}

bool SetOldTime(const std::string& path) {
  // utimensat takes the access time first and the modification time second. Both get a value here,
  // but Written looks at the second alone.
  const timespec times[2] = {{OldTime, 0}, {OldTime, 0}};
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

// Compares times, not contents. A file last set to 978307200 that is then saved carries the
// current time, so this is true even if the bytes are identical.
bool Written(const FileState& before, const FileState& after) {
  return before.mtime.tv_sec != after.mtime.tv_sec || before.mtime.tv_nsec != after.mtime.tv_nsec;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The result of a program run without the harness's terminal.
struct PlainRun {
  // Stays false when no pty could be opened, when the spawn failed and when the program had to be
  // killed. Check it before relying on status.
  bool finished = false;
  // The raw value from waitpid, to be taken apart with WIFEXITED and WEXITSTATUS. An exit code of
  // 2 is not stored here as plain 2.
  int status = 0;
  std::string out;     // standard output, when it went to a file
  std::string err;     // standard error
  std::string ttyOut;  // what reached the terminal, when one was given
};

enum class Stream { File, NullDevice, Terminal };

// Runs argv with stdin and stdout as asked (stderr always into a file) and
// waits up to five seconds; a program still running then is killed.
PlainRun RunOutsideHarness(const std::vector<std::string>& argv, Stream in, Stream out,
                           const std::string& scratchDir) {
  PlainRun run;
  // The names are fixed, so two runs at the same time need different scratch directories.
  const std::string outPath = scratchDir + "/run.out";
  const std::string errPath = scratchDir + "/run.err";
  int master = -1;
  int slave = -1;
  // One pty serves whichever of the two streams asks for a terminal. If neither does, both
  // descriptors stay -1 and the later steps on them are skipped.
  if ((in == Stream::Terminal || out == Stream::Terminal) &&
      ::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    return run;
  }
  // Close-on-exec keeps these descriptors out of the program. The copies that dup2 makes at 0, 1
  // and 2 don't inherit the flag, so those three stay open.
  const int nullFd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  const int outFd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int errFd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  auto pick = [&](Stream s) { return s == Stream::Terminal ? slave : s == Stream::NullDevice ? nullFd : outFd; };

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pick(in), 0);
  posix_spawn_file_actions_adddup2(&actions, pick(out), 1);
  posix_spawn_file_actions_adddup2(&actions, errFd, 2);
  std::vector<char*> args;
  // The pointers refer to the strings in argv, which must stay unchanged until the spawn. The cast
  // only satisfies the C signature, since posix_spawn doesn't modify them.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  // posix_spawn finds the end of the list by this null pointer; the environment list needs one
  // too.
  args.push_back(nullptr);
  // Held in a named vector because env stores pointers into these strings, which have to live
  // until posix_spawn returns.
  const std::vector<std::string> envStrings = e2e::StandardEnvironment();
  std::vector<char*> env;
  for (const std::string& e : envStrings) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn doesn't search PATH, so the first argument must be a path to the program. It
  // returns an error number rather than setting errno, and 0 means success.
  const int spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(nullFd);
  ::close(outFd);
  ::close(errFd);
  // With the parent's copy closed, the master reports a hang-up once the program's own copies are
  // gone.
  if (slave >= 0) ::close(slave);

  if (spawned == 0) {
    // The steady clock keeps the limit at five seconds even if the system time is changed during
    // the run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
      if (master >= 0) {
        // Keep the terminal drained so the program never blocks writing.
        pollfd p{master, POLLIN, 0};
        char buf[4096];
        // A timeout of 0 makes poll return at once, so the loop takes what is there and goes on to
        // check the process.
        while (::poll(&p, 1, 0) > 0) {
          const ssize_t n = ::read(master, buf, sizeof buf);
          // After a hang-up poll keeps reporting the master as ready while read fails or returns
          // 0. Without this break the loop would spin and never reach waitpid.
          if (n <= 0) break;
          run.ttyOut.append(buf, static_cast<size_t>(n));
        }
      }
      // WNOHANG gives 0 while the program is still running, so only its own pid means that status
      // has been filled in.
      if (::waitpid(pid, &run.status, WNOHANG) == pid) {
        run.finished = true;
        break;
      }
      // The blocking waitpid after the kill reaps the process so that no zombie is left. finished
      // stays false, which tells this outcome from a program that ended by itself.
      if (std::chrono::steady_clock::now() >= deadline) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &run.status, 0);
        break;
      }
      ::usleep(10000);
    }
  }
  if (master >= 0) ::close(master);
  // Read after the program has ended, or after a failed spawn, when both files are empty. They are
  // removed afterwards so that the scratch directory is left without them.
  run.out = ReadAll(outPath);
  run.err = ReadAll(errPath);
  ::unlink(outPath.c_str());
  ::unlink(errPath.c_str());
  return run;
}

// Test names from the cases' names.
const auto CaseName = [](const auto& p) { return std::string(p.param.name); };

class FoundationE2e : public e2e::TargetDirTest {
 protected:
  void SetUp() override {
    e2e::TargetDirTest::SetUp();
    // A skip or fatal failure in the base SetUp returns from that function alone, so it has to be
    // checked here before target_ is used.
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(SetOldTime(target_));
    // Must come after SetOldTime. A snapshot taken earlier would hold another modification time,
    // and an untouched target would then look written.
    before_ = Snapshot(target_);
    ASSERT_TRUE(before_.exists);
  }

  // Puts ProgramPath in front of args and runs in dir_ unless workDir is given. A failed start is
  // recorded with its reason and returned as false, so callers wrap the call in ASSERT_TRUE to
  // stop there.
  bool StartProgram(e2e::Session& s, std::vector<std::string> args, int rows = 25, int cols = 80,
                    std::string workDir = {}) {
    e2e::LaunchOptions options;
    options.argv = {ProgramPath};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    options.rows = rows;
    options.cols = cols;
    options.workDir = workDir.empty() ? dir_ : workDir;
    std::string reason;
    const bool ok = e2e::Start(s, options, &reason);
    if (!ok) ADD_FAILURE() << "cannot start " << ProgramPath << ": " << reason;
    return ok;
  }

  // Leaves the main loop with Esc, one at a time, until the question stands.
  static bool ReachQuestion(e2e::Session& s) {
    // Keys wait until the program has taken the screen; the short pump after it lets the first
    // drawing arrive.
    if (!e2e::WaitFor(s, [](const e2e::Session& t) { return t.altScreen; })) return false;
    e2e::Pump(s, 300);
    for (int i = 0; i < 5 && !s.exited; ++i) {
      // Looked at before each Esc, because Esc is also an answer to the question: one too many
      // would end the program without saving. Five tries of up to 2500 ms bound the loop at about
      // 12.5 seconds.
      if (QuestionShown(s)) return true;
      e2e::Send(s, e2e::KeyEsc);
      if (e2e::WaitFor(s, QuestionShown, 2500)) return true;
    }
    return QuestionShown(s);
  }

  // Screen columns count from 1 and the string from 0, so column 1 is compared with Question[0].
  static void ExpectQuestionCells(const e2e::Session& s) {
    for (int col = 1; col <= static_cast<int>(Question.size()); ++col) {
      const e2e::TermCell cell = e2e::CellAt(s, QuestionRow, col);
      EXPECT_EQ(cell.ch, static_cast<char32_t>(Question[col - 1])) << "column " << col;
      EXPECT_EQ(e2e::PcColourShown(cell.fgRgb), BrightWhite) << "column " << col;
      EXPECT_EQ(e2e::PcColourShown(cell.bgRgb), Black) << "column " << col;
      EXPECT_FALSE(cell.blink) << "column " << col;
      EXPECT_FALSE(cell.reverse) << "column " << col;
    }
  }

  static void ExpectTerminalGivenBack(const e2e::Session& s) {
    // Needed beside the next check: altScreen is also false in a session that never entered the
    // alternate screen.
    EXPECT_TRUE(s.altScreenEntered) << "the screen was never taken";
    EXPECT_FALSE(s.altScreen) << "the alternate screen is still active";
    EXPECT_NE(s.output.find("\x1b[?1049l"), std::string::npos) << "the alternate screen was never left";
    EXPECT_TRUE(s.cursorVisible) << "the cursor is left hidden";
    termios after{};
    // ASSERT here returns from this helper only; the calling test goes on, with the failure
    // recorded.
    ASSERT_TRUE(e2e::CurrentModes(s, &after));
    EXPECT_TRUE(e2e::SameModes(after, s.modesAtStart))
        << "tty modes before " << e2e::DescribeModes(s.modesAtStart) << "\nafter  " << e2e::DescribeModes(after);
  }

  // Checks both bytes and time, since a save with unchanged colours puts back identical bytes.
  // Comparing inside EXPECT_TRUE keeps the file's binary contents out of the failure text.
  void ExpectTargetUntouched() const {
    const FileState after = Snapshot(target_);
    EXPECT_TRUE(after.bytes == before_.bytes) << "the target's bytes changed";
    EXPECT_FALSE(Written(before_, after)) << "the target was written";
  }

  FileState before_;
};

// --- The closing question and its answers ---

struct AnswerCase {
  const char* name;
  std::string_view key;
  // Whether the target's modification time must move. The bytes are expected to stay the same for
  // either value.
  bool saves;
};

// Y saves in either letter case. The up arrow begins with the same byte as Esc but is a key of its
// own, and it too must end the program without a save.
const AnswerCase AnswerCases[] = {
    {"UpperY", "Y", true},  {"LowerY", "y", true},      {"UpperN", "N", false},
    {"Esc", "\x1b", false}, {"UpArrow", "\x1b[A", false},
};

class AnswerTest : public FoundationE2e, public testing::WithParamInterface<AnswerCase> {};

TEST_P(AnswerTest, QuestionInBrightWhiteAndAnswerDecidesTheSave) {
  const AnswerCase& c = GetParam();
  e2e::Session s;
  ASSERT_TRUE(StartProgram(s, {target_}));
  ASSERT_TRUE(ReachQuestion(s)) << "no question on the screen:\n" << e2e::ScreenDump(s);
  ExpectQuestionCells(s);

  ASSERT_TRUE(e2e::Send(s, c.key));
  ASSERT_TRUE(e2e::WaitForExit(s)) << "still running after the answer:\n" << e2e::ScreenDump(s);
  // Checked beside the exit code so that death by a signal is reported as such.
  EXPECT_EQ(e2e::KilledBy(s), 0);
  EXPECT_EQ(e2e::ExitCode(s), 0);
  ExpectTerminalGivenBack(s);

  const FileState after = Snapshot(target_);
  ASSERT_TRUE(after.exists);
  // Unchanged colours: a save puts the same bytes back in place, so the file
  // is byte for byte the same either way; only the write itself shows.
  EXPECT_TRUE(after.bytes == before_.bytes) << "the target's bytes changed";
  EXPECT_EQ(after.inode, before_.inode) << "the target was replaced, not rewritten in place";
  // For "Y" the time must have left 978307200, and for "N" it must still be exactly that, so a
  // missing save and an unwanted one both fail.
  EXPECT_EQ(Written(before_, after), c.saves) << (c.saves ? "nothing was written" : "the target was written");
}

INSTANTIATE_TEST_SUITE_P(Answers, AnswerTest, testing::ValuesIn(AnswerCases),
                         CaseName);

// --- Stops before the screen is taken ---

enum class StopTarget { Missing, NoArgumentEmptyDir, NoMarker };

struct StopCase {
  const char* name;
  StopTarget target;
};

const StopCase StopCases[] = {
    {"MissingFile", StopTarget::Missing},
    {"NoArgumentNoDefaultFile", StopTarget::NoArgumentEmptyDir},
    {"FileWithoutMarker", StopTarget::NoMarker},
};

class StopTest : public FoundationE2e, public testing::WithParamInterface<StopCase> {};

// The program must stop with its message before it touches the screen. Each case sets the
// arguments, the working directory and the exact message, and the checks after the switch are
// shared.
TEST_P(StopTest, OnePlainLineOnTheNormalScreenAndExitOne) {
  std::vector<std::string> args;
  std::string workDir = dir_;
  std::string message;
  std::string untouched;  // a file that must be left as it was
  switch (GetParam().target) {
    case StopTarget::Missing:
      args = {dir_ + "/missing.exe"};
      message = "Unable to open file " + dir_ + "/missing.exe: No such file or directory";
      break;
    case StopTarget::NoArgumentEmptyDir:
      // With no argument the program looks for vrex.exe in its working directory. The new
      // directory is empty, so the open fails, and the message carries the bare name without a
      // path.
      workDir = dir_ + "/empty";
      ASSERT_TRUE(fs::create_directory(workDir));
      message = "Unable to open file vrex.exe: No such file or directory";
      break;
    case StopTarget::NoMarker: {
      untouched = dir_ + "/plain.bin";
      std::ofstream f(untouched, std::ios::binary);
      // Text around a marker in the wrong letter case, which must not match.
      for (int i = 0; i < 40; ++i) f << "MZ listing line " << i << " colors setup\r\n";
      // Flushes the buffered text, so that the snapshot below and the program both see the
      // complete file.
      f.close();
      args = {untouched};
      message = "Illegal file format";
      break;
    }
  }
  const FileState untouchedBefore = untouched.empty() ? FileState{} : Snapshot(untouched);

  e2e::Session s;
  ASSERT_TRUE(StartProgram(s, args, 25, 80, workDir));
  ASSERT_TRUE(e2e::WaitForExit(s)) << "still running:\n" << e2e::ScreenDump(s);
  EXPECT_EQ(e2e::KilledBy(s), 0);
  EXPECT_EQ(e2e::ExitCode(s), 1) << "a stop is no normal end";
  EXPECT_FALSE(s.altScreenEntered) << "the alternate screen was entered";
  // Comparing the whole output, not just searching it, also rules out escape sequences and a
  // second line.
  EXPECT_EQ(s.output, message + "\r\n") << "expected one plain line";
  EXPECT_EQ(e2e::RowText(s, 1), message);
  EXPECT_TRUE(s.cursorVisible);
  termios after{};
  ASSERT_TRUE(e2e::CurrentModes(s, &after));
  EXPECT_TRUE(e2e::SameModes(after, s.modesAtStart));
  if (!untouched.empty()) {
    EXPECT_TRUE(Snapshot(untouched).bytes == untouchedBefore.bytes) << "the named file changed";
  }
  // The target is not named on the command line in these cases, yet it lies in the test's
  // directory and must stay as it was.
  ExpectTargetUntouched();
}

INSTANTIATE_TEST_SUITE_P(Stops, StopTest, testing::ValuesIn(StopCases),
                         CaseName);

// --- A terminal smaller than the screen ---

int NonBlankRows(const e2e::Session& s) {
  // A row counts as blank when RowText gives an empty string.
  int n = 0;
  for (int row = 1; row <= s.rows; ++row) n += e2e::RowText(s, row).empty() ? 0 : 1;
  return n;
}

// Finds the text wherever the program puts its single line, so the test doesn't depend on the row.
// An empty result means a blank screen.
std::string FirstNonBlankRow(const e2e::Session& s) {
  for (int row = 1; row <= s.rows; ++row) {
    std::string text = e2e::RowText(s, row);
    if (!text.empty()) return text;
  }
  return {};
}

// Too small a terminal shows one line; there only Esc acts, and it leaves
// as Esc on the root bar does: the question stands alone on that line.
TEST_F(FoundationE2e, SmallTerminalShowsANoticeAndOnlyEscActs) {
  e2e::Session s;
  // The arguments are rows, then columns, while the notice prints columns first: 20 and 60 appear
  // as "60 x 20".
  ASSERT_TRUE(StartProgram(s, {target_}, 20, 60));
  ASSERT_TRUE(e2e::WaitFor(s, [](const e2e::Session& t) { return NonBlankRows(t) == 1; }))
      << "expected a one-line notice:\n" << e2e::ScreenDump(s);
  e2e::Pump(s, 300);
  const std::string notice = FirstNonBlankRow(s);
  EXPECT_EQ(notice, "Terminal too small: needs 80 x 24, has 60 x 20");

  // Keys that would answer the question if they were acted on or kept.
  for (std::string_view key : {std::string_view("y"), e2e::KeyEnter, std::string_view("\x1b[<0;1;1M")}) {
    // The last of the three is a mouse press report at column 1, row 1. It begins with the Esc
    // byte but must not be taken for the Esc key.
    ASSERT_TRUE(e2e::Send(s, key));
    e2e::Pump(s, 300);
  }
  ASSERT_FALSE(s.exited) << "the program ended on keys typed while the terminal was too small";
  EXPECT_EQ(NonBlankRows(s), 1) << e2e::ScreenDump(s);
  EXPECT_EQ(FirstNonBlankRow(s), notice);

  ASSERT_TRUE(e2e::Resize(s, 25, 80));
  ASSERT_TRUE(e2e::WaitFor(s, e2e::FirstScreenShown)) << "no screen after the resize:\n" << e2e::ScreenDump(s);
  // Leaves time for keys that were held back to show their effect; checking at once could miss it.
  e2e::Pump(s, 500);
  EXPECT_FALSE(QuestionShown(s)) << "keys typed while too small were acted on after the resize";

  ASSERT_TRUE(e2e::Resize(s, 20, 60));
  // Waiting for the same notice again makes sure that the program has handled the smaller size
  // before Esc is sent.
  ASSERT_TRUE(e2e::WaitFor(s, [&](const e2e::Session& t) { return FirstNonBlankRow(t) == notice; }))
      << e2e::ScreenDump(s);
  ASSERT_TRUE(e2e::Send(s, e2e::KeyEsc));
  ASSERT_TRUE(e2e::WaitFor(s, [](const e2e::Session& t) { return FirstNonBlankRow(t) == "Save setup?"; }))
      << "Esc did not bring the question:\n" << e2e::ScreenDump(s);
  EXPECT_EQ(NonBlankRows(s), 1) << e2e::ScreenDump(s);

  // Made large enough, the question stands where it always does.
  ASSERT_TRUE(e2e::Resize(s, 25, 80));
  ASSERT_TRUE(e2e::WaitFor(s, QuestionShown)) << e2e::ScreenDump(s);
  ExpectQuestionCells(s);
  // Answering no lets the closing check expect an untouched target.
  ASSERT_TRUE(e2e::Send(s, "n"));
  ASSERT_TRUE(e2e::WaitForExit(s));
  EXPECT_EQ(e2e::ExitCode(s), 0);
  ExpectTerminalGivenBack(s);
  ExpectTargetUntouched();
}

// --- No terminal to work on ---

struct NoTerminalCase {
  const char* name;
  Stream in;
  Stream out;
};

// In each case one stream is a real terminal and the other is not, so a program that checked just
// one of them would fail one case.
const NoTerminalCase NoTerminalCases[] = {
    {"StdinFromDevNull", Stream::NullDevice, Stream::Terminal},
    {"StdoutToFile", Stream::Terminal, Stream::File},
};

class NoTerminalTest : public FoundationE2e, public testing::WithParamInterface<NoTerminalCase> {};

TEST_P(NoTerminalTest, OneLineOnStderrExitTwoTargetUnchanged) {
  const NoTerminalCase& c = GetParam();
  // Run outside the harness, whose session supplies a terminal; here each stream has to be chosen
  // separately.
  const PlainRun run = RunOutsideHarness({ProgramPath, target_}, c.in, c.out, dir_);
  ASSERT_TRUE(run.finished) << "still running after five seconds";
  // WEXITSTATUS has a meaning only after a normal exit, so this must hold before the code is read.
  // The expected 2 sets this refusal apart from the 1 of the stops above.
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 2);
  // Must be fatal: with an empty string, size() - 1 below would wrap around to npos, which is also
  // what find returns, and the check would pass.
  ASSERT_FALSE(run.err.empty()) << "nothing on standard error";
  // The first newline must be the last byte: in "abc\n" it is at index 3 and the size is 4. A
  // second line or a missing newline breaks the equality.
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "expected one line on standard error: " << run.err;
  EXPECT_EQ(run.out, "") << "standard output got something";
  // Looks for escape sequences only, so plain text on the terminal would not fail here.
  EXPECT_EQ(run.ttyOut.find("\x1b["), std::string::npos) << "the terminal was driven";
  ExpectTargetUntouched();
}

INSTANTIATE_TEST_SUITE_P(NoTerminal, NoTerminalTest, testing::ValuesIn(NoTerminalCases),
                         CaseName);

}  // namespace
