// The built program in a hostile environment: the target changed by someone
// else during a session, a second session on the same target, standard
// descriptors closed at start, too little address space, and names from
// outside that hold control bytes.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/vterm_harness.h"

namespace {

using e2e::Marker;
using e2e::ProgramPath;
using e2e::QuestionShown;
using e2e::SampleBlockOffset;

inline constexpr std::string_view ChangedReason = ": the file changed since it was read";

// From the first screen: PICK > COMMON > SELECT (entry 3) one column left,
// white on blue to yellow on blue, then out to the question.
const std::vector<std::string_view> EditSelect = {"\r", "c", "s", "\x1b[D", "\r", "\x1b", "\x1b", "\x1b"};
inline constexpr int SelectEntry = 3;
inline constexpr char SelectAfterEdit = 0x1E;
// From the first screen: HELP (entry 19) one column right, black on cyan to
// blue on cyan, then out to the question.
const std::vector<std::string_view> EditHelp = {"\x1b[F", "\r", "\x1b[C", "\r", "\x1b"};
inline constexpr int HelpEntry = 19;
inline constexpr char HelpAfterEdit = 0x31;

std::string With(std::string bytes, int entry, char colour) {
  bytes[SampleBlockOffset + static_cast<std::size_t>(entry)] = colour;
  return bytes;
}

// The start of what a refused save prints: its line, then the first line of
// the session's colours as a theme, which says how to apply them.
// The start of what a refused save leaves: the line, then the theme's first line.
std::string RefusalStart(const std::string& shownPath, std::string_view reason = ChangedReason) {
  return "Unable to save file " + shownPath + std::string(reason) +
         "\r\n# Not saved; to apply: vrex-setup --import - " + shownPath + "\r\n";
}

bool Exists(const std::string& path) {
  struct stat sb {};
  return ::lstat(path.c_str(), &sb) == 0;
}

// What a run printed after it gave the terminal back.
std::string AfterTheScreen(const e2e::Session& s) {
  const std::size_t left = s.output.rfind("\x1b[?1049l");
  if (left == std::string::npos) return "(the alternate screen was never left)";
  // The give-back ends with xterm-256color's rmcup, which restores the
  // window title after leaving the alternate screen.
  std::size_t at = left + 8;
  constexpr std::string_view kTitleBack = "\x1b[23;0;0t";
  if (s.output.compare(at, kTitleBack.size(), kTitleBack) == 0) at += kTitleBack.size();
  return s.output.substr(at);
}

class ReliabilityE2e : public e2e::TargetDirTest {
 protected:
  bool Launch(e2e::Session& s, e2e::LaunchOptions options) {
    if (options.workDir.empty()) options.workDir = dir_;
    std::string reason;
    const bool ok = e2e::Start(s, options, &reason);
    if (!ok) ADD_FAILURE() << "cannot start " << options.argv[0] << ": " << reason;
    return ok;
  }

  // Starts the program on path and walks keys to the question.
  bool EditToQuestion(e2e::Session& s, const std::string& path, const std::vector<std::string_view>& keys) {
    e2e::LaunchOptions options;
    options.argv = {ProgramPath, path};
    if (!Launch(s, options)) return false;
    if (!e2e::WaitFor(s, e2e::FirstScreenShown)) {
      ADD_FAILURE() << "no first screen:\n" << e2e::ScreenDump(s);
      return false;
    }
    e2e::Settle(s);
    e2e::PressAll(s, keys);
    if (!QuestionShown(s)) ADD_FAILURE() << "no question:\n" << e2e::ScreenDump(s);
    return QuestionShown(s);
  }

  std::string Path(std::string_view name) const { return dir_ + "/" + std::string(name); }

  // The standard environment with TERM set to term. Where ncurses cannot use
  // the type, it keeps the screen it began to set up (libtinfo's
  // new_prescr): LeakSanitizer is told to excuse that block and nothing else.
  std::vector<std::string> EnvironmentWithTerm(std::string_view term) {
    const std::string suppressions = Path("lsan.supp");
    EXPECT_TRUE(e2e::WriteFile(suppressions, "leak:new_prescr\n"));
    std::vector<std::string> env = e2e::StandardEnvironment();
    env[0] = "TERM=" + std::string(term);
    env.push_back("LSAN_OPTIONS=suppressions=" + suppressions + ":print_suppressions=0");
    return env;
  }
};

// --- The target changed during a session, then Y ---

enum class Change { Truncated, RewrittenBlockMoved, RenamedAway, Deleted, SymlinkRepointed, SecondSessionSavedFirst,
                    SecondSessionSavingMeanwhile };

struct ChangeCase {
  const char* name;
  Change change;
};

const ChangeCase ChangeCases[] = {
    {"TruncatedToFiveBytes", Change::Truncated},
    {"RewrittenInPlaceWithTheBlockMoved", Change::RewrittenBlockMoved},
    {"RenamedAway", Change::RenamedAway},
    {"Deleted", Change::Deleted},
    {"SymlinkRepointed", Change::SymlinkRepointed},
    {"SecondSessionSavedFirst", Change::SecondSessionSavedFirst},
    {"SecondSessionSavingMeanwhile", Change::SecondSessionSavingMeanwhile},
};

// A path and the bytes it must hold afterwards; absent when it must not exist.
struct FileAfter {
  std::string path;
  bool exists;
  std::string bytes;
};

class ChangedTargetTest : public ReliabilityE2e, public testing::WithParamInterface<ChangeCase> {};

TEST_P(ChangedTargetTest, WritesNothingSaysSoExitOne) {
  const Change change = GetParam().change;
  // The program is started on the symlink in that case, else on the target.
  std::string path = target_;
  const std::string other = Path("other.exe");
  if (change == Change::SymlinkRepointed) {
    path = Path("link.exe");
    ASSERT_EQ(::symlink("vrex.exe", path.c_str()), 0);
    // The same bytes under another name: only the file's identity tells them apart.
    ASSERT_TRUE(e2e::WriteFile(other, sample_));
  }
  e2e::Session s;
  ASSERT_TRUE(EditToQuestion(s, path, EditSelect));

  std::vector<FileAfter> expected;
  int lockFd = -1;
  switch (change) {
    case Change::Truncated:
      ASSERT_EQ(::truncate(target_.c_str(), 5), 0);
      expected = {{target_, true, sample_.substr(0, 5)}};
      break;
    case Change::RewrittenBlockMoved: {
      // A new build copied over the target in place: the same inode, the
      // block 100 bytes further on.
      const std::size_t cut = SampleBlockOffset - Marker.size() - 40;
      const std::string rebuilt = sample_.substr(0, cut) + std::string(100, '\x90') + sample_.substr(cut);
      ASSERT_TRUE(e2e::WriteFile(target_, rebuilt));
      expected = {{target_, true, rebuilt}};
      break;
    }
    case Change::RenamedAway:
      ASSERT_EQ(::rename(target_.c_str(), other.c_str()), 0);
      expected = {{target_, false, ""}, {other, true, sample_}};
      break;
    case Change::Deleted:
      ASSERT_EQ(::unlink(target_.c_str()), 0);
      expected = {{target_, false, ""}};
      break;
    case Change::SymlinkRepointed:
      ASSERT_EQ(::unlink(path.c_str()), 0);
      ASSERT_EQ(::symlink("other.exe", path.c_str()), 0);
      expected = {{target_, true, sample_}, {other, true, sample_}};
      break;
    case Change::SecondSessionSavedFirst: {
      // Another session, started after this one, changes HELP and saves first.
      e2e::Session second;
      ASSERT_TRUE(EditToQuestion(second, target_, EditHelp));
      ASSERT_TRUE(e2e::Send(second, "y"));
      ASSERT_TRUE(e2e::WaitForExit(second));
      EXPECT_EQ(e2e::ExitCode(second), 0);
      expected = {{target_, true, With(sample_, HelpEntry, HelpAfterEdit)}};
      ASSERT_TRUE(e2e::ReadFile(target_) == expected[0].bytes) << "the first save did not land";
      break;
    }
    case Change::SecondSessionSavingMeanwhile: {
      // Another save holds the block's lock when Y is pressed: the program
      // waits for it, then finds the bytes it wrote.
      lockFd = ::open(target_.c_str(), O_RDWR | O_CLOEXEC);
      ASSERT_GE(lockFd, 0);
      struct flock lock {};
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      lock.l_start = static_cast<off_t>(SampleBlockOffset - Marker.size());
      lock.l_len = static_cast<off_t>(Marker.size() + e2e::ColourCount);
      ASSERT_EQ(::fcntl(lockFd, F_OFD_SETLK, &lock), 0) << std::strerror(errno);
      expected = {{target_, true, With(sample_, HelpEntry, HelpAfterEdit)}};
      break;
    }
  }

  ASSERT_TRUE(e2e::Send(s, "y"));
  if (lockFd >= 0) {
    // Well inside the save's wait for the lock, which runs on the clock, however slow the program.
    e2e::Pump(s, 1000);
    EXPECT_FALSE(s.exited) << "the save did not wait for the lock";
    const std::string& bytes = expected[0].bytes;
    const std::size_t at = SampleBlockOffset + HelpEntry;
    ASSERT_EQ(::pwrite(lockFd, bytes.data() + at, 1, static_cast<off_t>(at)), 1);
    ::close(lockFd);  // the lock goes with the last descriptor of its open file
  }
  ASSERT_TRUE(e2e::WaitForExit(s)) << "still running after the answer";
  EXPECT_EQ(e2e::KilledBy(s), 0);
  EXPECT_EQ(e2e::ExitCode(s), 1);
  EXPECT_EQ(e2e::GivenBackProblems(s), "");
  EXPECT_EQ(AfterTheScreen(s).substr(0, RefusalStart(path).size()), RefusalStart(path));
  for (const FileAfter& f : expected) {
    SCOPED_TRACE(f.path);
    ASSERT_EQ(Exists(f.path), f.exists);
    if (f.exists) {
      EXPECT_TRUE(e2e::ReadFile(f.path) == f.bytes) << "the file's bytes are not as expected";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ChangedTargets, ChangedTargetTest, testing::ValuesIn(ChangeCases),
                         [](const auto& p) { return std::string(p.param.name); });

// --- Another program holds the lock when Y is pressed ---

// Another process that holds a write lock (a POSIX record lock, as most
// programs take) on the block's marker and colour bytes until it is told to
// let go, or is killed.
struct LockHolder {
  pid_t pid = -1;
  int release = -1;  // write end: closing it lets the holder go

  bool Hold(const std::string& path) {
    int held[2];
    int go[2];
    if (::pipe2(held, O_CLOEXEC) != 0) return false;
    if (::pipe2(go, O_CLOEXEC) != 0) return false;
    pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
      ::close(held[0]);
      ::close(go[1]);
      const int fd = ::open(path.c_str(), O_RDWR);
      struct flock lock {};
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      lock.l_start = static_cast<off_t>(SampleBlockOffset - Marker.size());
      lock.l_len = static_cast<off_t>(Marker.size() + e2e::ColourCount);
      if (fd < 0 || ::fcntl(fd, F_SETLK, &lock) != 0) ::_exit(1);
      char byte = 'h';
      (void)!::write(held[1], &byte, 1);
      (void)!::read(go[0], &byte, 1);  // until the other end is closed
      ::_exit(0);
    }
    ::close(held[1]);
    ::close(go[0]);
    release = go[1];
    char byte = 0;
    const bool ok = ::read(held[0], &byte, 1) == 1;
    ::close(held[0]);
    return ok;
  }
  // Lets go of the lock: the holder ends, and its locks with it.
  void Release() {
    if (release >= 0) ::close(release);
    release = -1;
    if (pid > 0) ::waitpid(pid, nullptr, 0);
    pid = -1;
  }
  ~LockHolder() { Release(); }
};

inline constexpr std::string_view BusyReason = ": another program is using it";
inline constexpr std::string_view Waiting = "Waiting for another program to release ";

struct LockWaitCase {
  const char* name;
  int signal;     // sent during the wait; 0 for none
  bool released;  // the holder lets go a second into the wait
  int exitCode;
};

const LockWaitCase LockWaitCases[] = {
    {"HeldThroughout", 0, false, 1},
    {"ReleasedDuringTheWait", 0, true, 0},
    {"SigtermDuringTheWait", SIGTERM, false, 128 + SIGTERM},
    {"SigintDuringTheWait", SIGINT, false, 128 + SIGINT},
    {"SighupDuringTheWait", SIGHUP, false, 128 + SIGHUP},
    {"SigquitDuringTheWait", SIGQUIT, false, 128 + SIGQUIT},
};

class LockWaitTest : public ReliabilityE2e, public testing::WithParamInterface<LockWaitCase> {};

// The save waits for the lock without blocking, saying so on the question's
// row, for at most 3 s; a signal ends the wait and the program at once,
// nothing written, however long the lock is held after that.
TEST_P(LockWaitTest, WaitsAWhileSaysSoAndWritesOnlyUnderTheLock) {
  const LockWaitCase& c = GetParam();
  e2e::Session s;
  ASSERT_TRUE(EditToQuestion(s, target_, EditSelect));
  LockHolder holder;
  ASSERT_TRUE(holder.Hold(target_));
  ASSERT_TRUE(e2e::Send(s, "y"));

  const std::string waiting = (std::string(Waiting) + target_).substr(0, 80);
  ASSERT_TRUE(e2e::WaitFor(s, [&](const e2e::Session& t) { return e2e::RowText(t, e2e::QuestionRow) == waiting; }))
      << e2e::ScreenDump(s);
  e2e::Pump(s, 1000);
  ASSERT_FALSE(s.exited) << "the save gave up at once";
  EXPECT_EQ(e2e::RowText(s, e2e::QuestionRow), waiting);
  if (c.signal != 0) {
    ASSERT_TRUE(e2e::SendSignal(s, c.signal));
    // At once: the lock is still held, and the program is gone.
    ASSERT_TRUE(e2e::WaitForExit(s, 1000 * e2e::TimeScale())) << "the wait went on after the signal";
  }
  if (c.released) holder.Release();
  // The wait runs out 3 s after the answer.
  ASSERT_TRUE(e2e::WaitForExit(s, 4000 * e2e::TimeScale())) << "still running:\n" << e2e::ScreenDump(s);
  holder.Release();
  EXPECT_EQ(e2e::KilledBy(s), 0);
  EXPECT_EQ(e2e::ExitCode(s), c.exitCode);
  EXPECT_EQ(e2e::GivenBackProblems(s), "");
  if (c.exitCode == 1) {
    const std::string start = RefusalStart(target_, BusyReason);
    EXPECT_EQ(AfterTheScreen(s).substr(0, start.size()), start);
  } else {
    EXPECT_EQ(AfterTheScreen(s), "");
  }
  const std::string expected = c.exitCode == 0 ? With(sample_, SelectEntry, SelectAfterEdit) : sample_;
  EXPECT_TRUE(e2e::ReadFile(target_) == expected) << "the target's bytes are not as expected";
}

INSTANTIATE_TEST_SUITE_P(LockWaits, LockWaitTest, testing::ValuesIn(LockWaitCases),
                         [](const auto& p) { return std::string(p.param.name); });

// --- Standard descriptors closed at start ---

struct ClosedCase {
  const char* name;
  std::vector<int> closed;
  const char* term;
  int exitCode;
  std::string_view line;  // what reaches the terminal, the line end aside; empty: a session or nothing
  bool session;           // a whole session runs and saves
};

const ClosedCase ClosedCases[] = {
    {"Stdin", {0}, "xterm-256color", 2, "vrex-setup: standard input is not a terminal", false},
    {"Stdout", {1}, "xterm-256color", 2, "vrex-setup: standard output is not a terminal", false},
    // Nowhere to say why: exit 2 and nothing on the terminal.
    {"StderrWithAnUnknownTerminal", {2}, "vrex-no-such-terminal", 2, "", false},
    {"StderrInAWholeSession", {2}, "xterm-256color", 0, "", true},
    {"AllThree", {0, 1, 2}, "xterm-256color", 2, "", false},
};

class ClosedDescriptorTest : public ReliabilityE2e, public testing::WithParamInterface<ClosedCase> {};

TEST_P(ClosedDescriptorTest, DefinedEndTargetIntact) {
  const ClosedCase& c = GetParam();
  e2e::LaunchOptions options;
  options.argv = {ProgramPath, target_};
  options.closedDescriptors = c.closed;
  options.env = EnvironmentWithTerm(c.term);
  e2e::Session s;
  ASSERT_TRUE(Launch(s, options));
  std::string expected = sample_;
  if (c.session) {
    ASSERT_TRUE(e2e::WaitFor(s, e2e::FirstScreenShown)) << e2e::ScreenDump(s);
    e2e::Settle(s);
    e2e::PressAll(s, EditSelect);
    ASSERT_TRUE(QuestionShown(s)) << e2e::ScreenDump(s);
    ASSERT_TRUE(e2e::Send(s, "y"));
    expected = With(sample_, SelectEntry, SelectAfterEdit);
  }
  ASSERT_TRUE(e2e::WaitForExit(s)) << "still running:\n" << e2e::ScreenDump(s);
  EXPECT_EQ(e2e::KilledBy(s), 0);
  EXPECT_EQ(e2e::ExitCode(s), c.exitCode);
  if (c.session) {
    EXPECT_EQ(e2e::GivenBackProblems(s), "");
  } else {
    EXPECT_FALSE(s.altScreenEntered);
    EXPECT_EQ(s.output, c.line.empty() ? std::string() : std::string(c.line) + "\r\n");
  }
  EXPECT_TRUE(e2e::ReadFile(target_) == expected) << "the target is not as it should be";
}

INSTANTIATE_TEST_SUITE_P(ClosedAtStart, ClosedDescriptorTest, testing::ValuesIn(ClosedCases),
                         [](const auto& p) { return std::string(p.param.name); });

// --- Too little address space (ulimit -v) ---

// From a limit too small for the dynamic loader up to the first that lets a
// whole session run, in steps of 100 KiB: the program either never starts
// (the loader's own failure, exit 127), or stops with "Insufficient memory",
// or works; never an abort, and the target is left as it was. Once more with
// standard error closed, where an abort's text would land in the target.
struct LimitCase {
  const char* name;
  std::vector<int> closed;
};

const LimitCase LimitCases[] = {{"AllDescriptorsOpen", {}}, {"StderrClosed", {2}}};

class AddressSpaceTest : public ReliabilityE2e, public testing::WithParamInterface<LimitCase> {};

TEST_P(AddressSpaceTest, EveryLimitEndsInADefinedWay) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here";
#endif
  if (!e2e::WrapperCommand().empty()) GTEST_SKIP() << "a wrapper runs in the same limit";
  constexpr long long Step = 100 << 10;
  int stopped = 0;
  bool worked = false;
  for (long long limit = 2000 << 10; limit <= 64 << 20 && !worked; limit += Step) {
    SCOPED_TRACE(std::to_string(limit >> 10) + " KiB");
    e2e::LaunchOptions options;
    options.argv = {ProgramPath, target_};
    options.addressSpaceLimit = limit;
    options.closedDescriptors = GetParam().closed;
    e2e::Session s;
    ASSERT_TRUE(Launch(s, options));
    // A started session shows its first screen; leave it without saving.
    const bool shown = e2e::WaitFor(s, [](const e2e::Session& t) { return t.exited || e2e::FirstScreenShown(t); });
    ASSERT_TRUE(shown) << e2e::ScreenDump(s);
    if (!s.exited && !s.outputClosed) {
      e2e::Settle(s);
      e2e::Press(s, "\x1b");
      ASSERT_TRUE(QuestionShown(s)) << e2e::ScreenDump(s);
      ASSERT_TRUE(e2e::Send(s, "n"));
    }
    ASSERT_TRUE(e2e::WaitForExit(s));
    EXPECT_EQ(e2e::KilledBy(s), 0) << s.output;
    const int code = e2e::ExitCode(s);
    if (code == 127) {
      // The loader's own failure, in whatever words this C library uses:
      // the program never ran, so the terminal was never taken.
      EXPECT_EQ(stopped, 0) << "the loader failed at a limit above one the program started in";
      EXPECT_FALSE(s.altScreenEntered) << s.output;
      EXPECT_EQ(s.output.find('\x1b'), std::string::npos) << "the terminal was written to: " << s.output;
    } else if (s.altScreenEntered) {
      EXPECT_EQ(code, 0);
      EXPECT_EQ(e2e::GivenBackProblems(s), "");
      worked = true;
    } else {
      EXPECT_EQ(code, 1);
      EXPECT_EQ(s.output, "Insufficient memory\r\n");
      ++stopped;
    }
    ASSERT_TRUE(e2e::ReadFile(target_) == sample_) << "the target changed";
  }
  EXPECT_TRUE(worked) << "no limit up to 64 MiB let a session run";
  EXPECT_GT(stopped, 0) << "no limit stopped the program for want of memory";
}

INSTANTIATE_TEST_SUITE_P(AddressSpaceLimits, AddressSpaceTest, testing::ValuesIn(LimitCases),
                         [](const auto& p) { return std::string(p.param.name); });

// --- Names from outside with control bytes in them ---

// A file name that would retitle the window and clear the screen, with a
// byte that is not UTF-8 and a character that is.
inline constexpr std::string_view HostileName = "x\x1b]2;PWNED\a\x1b[2J\xff-\xc3\xa4";
inline constexpr std::string_view HostileNameEscaped = "x\\e]2;PWNED\\a\\e[2J\\377-\xc3\xa4";

TEST_F(ReliabilityE2e, OpenMessageEscapesTheName) {
  e2e::LaunchOptions options;
  options.argv = {ProgramPath, Path(HostileName)};
  e2e::Session s;
  ASSERT_TRUE(Launch(s, options));
  ASSERT_TRUE(e2e::WaitForExit(s));
  EXPECT_EQ(e2e::ExitCode(s), 1);
  EXPECT_EQ(s.output, "Unable to open file " + Path(HostileNameEscaped) + ": No such file or directory\r\n");
}

TEST_F(ReliabilityE2e, SaveMessageEscapesTheName) {
  const std::string path = Path(HostileName);
  ASSERT_EQ(::rename(target_.c_str(), path.c_str()), 0);
  e2e::Session s;
  ASSERT_TRUE(EditToQuestion(s, path, EditSelect));
  ASSERT_EQ(::truncate(path.c_str(), 5), 0);
  ASSERT_TRUE(e2e::Send(s, "y"));
  ASSERT_TRUE(e2e::WaitForExit(s));
  EXPECT_EQ(e2e::ExitCode(s), 1);
  const std::string start = RefusalStart(Path(HostileNameEscaped));
  EXPECT_EQ(AfterTheScreen(s).substr(0, start.size()), start);
}

TEST_F(ReliabilityE2e, TerminalTypeLineEscapesTheType) {
  e2e::LaunchOptions options;
  options.argv = {ProgramPath, target_};
  options.env = EnvironmentWithTerm("x\x1b]2;PWNED\a");
  e2e::Session s;
  ASSERT_TRUE(Launch(s, options));
  ASSERT_TRUE(e2e::WaitForExit(s));
  EXPECT_EQ(e2e::ExitCode(s), 2);
  EXPECT_EQ(s.output, "vrex-setup: cannot use the terminal type \"x\\e]2;PWNED\\a\"\r\n");
  EXPECT_TRUE(e2e::ReadFile(target_) == sample_);
}

// --- TERM empty or not set ---

struct NoTypeCase {
  const char* name;
  bool set;  // TERM is in the environment, empty
  std::string_view line;
};

const NoTypeCase NoTypeCases[] = {
    {"Empty", true, "vrex-setup: the terminal type is not known: TERM is empty"},
    {"NotSet", false, "vrex-setup: the terminal type is not known: TERM is not set"},
};

class NoTerminalTypeTest : public ReliabilityE2e, public testing::WithParamInterface<NoTypeCase> {};

TEST_P(NoTerminalTypeTest, SaysWhichAndExitsTwo) {
  const NoTypeCase& c = GetParam();
  e2e::LaunchOptions options;
  options.argv = {ProgramPath, target_};
  options.env = EnvironmentWithTerm("");
  if (!c.set) options.env.erase(options.env.begin());
  e2e::Session s;
  ASSERT_TRUE(Launch(s, options));
  ASSERT_TRUE(e2e::WaitForExit(s));
  EXPECT_EQ(e2e::ExitCode(s), 2);
  EXPECT_EQ(s.output, std::string(c.line) + "\r\n");
  EXPECT_TRUE(e2e::ReadFile(target_) == sample_);
}

INSTANTIATE_TEST_SUITE_P(NoTerminalType, NoTerminalTypeTest, testing::ValuesIn(NoTypeCases),
                         [](const auto& p) { return std::string(p.param.name); });

// --- A terminal that refuses the program's modes ---

// Run in the background of its terminal, orphaned, the program may not set
// the terminal's modes: it says so on standard error and ends with code 2,
// as where there is no terminal to use, with the terminal as it was and
// the target untouched. Taken anyway, it could read no key.
TEST_F(ReliabilityE2e, ATerminalThatRefusesTheModesIsSaidSoAndNothingChanges) {
  e2e::LaunchOptions options;
  options.argv = {ProgramPath, target_};
  options.orphanedBackground = true;
  e2e::Session s;
  ASSERT_TRUE(Launch(s, options));
  ASSERT_TRUE(e2e::WaitForExit(s)) << e2e::ScreenDump(s);
  EXPECT_EQ(e2e::ExitCode(s), 2);
  const std::string line = "vrex-setup: cannot set the terminal's modes: ";
  EXPECT_TRUE(s.output.starts_with(line)) << s.output;
  EXPECT_EQ(s.output.find("\r\n"), s.output.size() - 2) << "not one line: " << s.output;
  EXPECT_FALSE(s.altScreenEntered);
  termios modes{};
  ASSERT_TRUE(e2e::CurrentModes(s, &modes));
  EXPECT_TRUE(e2e::SameModes(s.modesAtStart, modes)) << e2e::DescribeModes(modes);
  EXPECT_TRUE(e2e::ReadFile(target_) == sample_);
}

}  // namespace
