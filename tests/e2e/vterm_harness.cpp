/*
 * Drives and checks a program that runs in an emulated terminal, and sets up the target file it
 * edits. The fixture makes a fresh folder and sample target before each test, launches the program
 * there, and afterwards ends leftover multiplexer servers and deletes the folder. Tests type
 * through Press, wait on screen predicates such as FirstScreenShown, and finish through
 * AnswerQuestion. That last step compares the terminal's final state, the raw output stream and
 * the tty modes with what the session recorded at its start.
 */
#include "tests/e2e/vterm_harness.h"

#include "tests/common/vga.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace e2e {

// Finds the PC colour closest to rgb by CIE76 distance. The search starts from a bound of 8.0, so
// a colour further than that from all sixteen gives -1. On equal distances the higher number wins,
// because the comparison is <=.
int PcColourShown(std::uint32_t rgb) {
  int best = -1;
  double bestDistance = 8.0;
  for (int pc = 0; pc < 16; ++pc) {
    const double d = vga::DeltaE76(rgb, vga::Rgb(pc));
    if (d <= bestDistance) {
      best = pc;
      bestDistance = d;
    }
  }
  return best;
}

// A failed Send is not reported here; a caller learns of it from the screen it checks next.
void Press(Session& s, std::string_view key) {
  Send(s, key);
  Settle(s);
}

void PressAll(Session& s, const std::vector<std::string_view>& keys) {
  for (std::string_view key : keys) Press(s, key);
}

// Fills modes only when it returns true. O_NOCTTY keeps the test process from taking the terminal
// as its own controlling terminal.
bool CurrentModes(const Session& s, termios* modes) {
  const int fd = ::open(s.slaveName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::tcgetattr(fd, modes) == 0;
  ::close(fd);
  return ok;
}

// Compares field by field, since a memcmp of whole structs would also compare padding bytes.
bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         ::cfgetispeed(&a) == ::cfgetispeed(&b) && ::cfgetospeed(&a) == ::cfgetospeed(&b);
}

// Gives the four flag words and then each control character in hex, joined by colons, the form
// stty -g prints.
std::string DescribeModes(const termios& modes) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%x:%x:%x:%x", static_cast<unsigned>(modes.c_iflag),
                static_cast<unsigned>(modes.c_oflag), static_cast<unsigned>(modes.c_cflag),
                static_cast<unsigned>(modes.c_lflag));
  std::string out = buf;
  for (cc_t c : modes.c_cc) {
    std::snprintf(buf, sizeof buf, ":%x", static_cast<unsigned>(c));
    out += buf;
  }
  return out;
}

namespace {

// Whether DEC private mode n was left set: the last ESC [ ? ... h or l
// that names it (alone or in a list) is an h.
bool DecModeLeftSet(std::string_view out, int n) {
  // A mode that is never named counts as not set. For example, ESC [ ? 1 ; 1034 h followed by ESC
  // [ ? 1 l leaves 1 off and 1034 on.
  bool set = false;
  for (std::size_t at = out.find("\x1b[?"); at != std::string_view::npos; at = out.find("\x1b[?", at + 3)) {
    const std::size_t end = out.find_first_not_of("0123456789;", at + 3);
    // Only digits and semicolons remain, so the sequence is cut off and no later one can follow.
    if (end == std::string_view::npos) break;
    if (out[end] != 'h' && out[end] != 'l') continue;
    std::string_view params = out.substr(at + 3, end - at - 3);
    while (!params.empty()) {
      const std::size_t semi = params.find(';');
      // The whole number is compared, so 1 does not match 1049. For the last parameter semi is
      // npos and substr takes all that is left.
      if (params.substr(0, semi) == std::to_string(n)) set = out[end] == 'h';
      if (semi == std::string_view::npos) break;
      params.remove_prefix(semi + 1);
    }
  }
  return set;
}

// Whether the later of two sequences, where either comes, is on.
bool LeftOn(std::string_view out, std::string_view on, std::string_view off) {
  // If neither sequence came, the result is false: a state never switched on needs no switching
  // off.
  const std::size_t a = out.rfind(on);
  const std::size_t b = out.rfind(off);
  return a != std::string_view::npos && (b == std::string_view::npos || a > b);
}

// Whether the last SGR sequence sent is a plain reset (ESC [ m, ESC [ 0 m).
bool PenLeftPlain(std::string_view out) {
  // Searches backwards from the end. The test for at == 0 stops the loop before at - 1 would wrap
  // round.
  for (std::size_t at = out.rfind("\x1b["); at != std::string_view::npos; at = at == 0 ? std::string_view::npos : out.rfind("\x1b[", at - 1)) {
    const std::size_t end = out.find_first_not_of("0123456789;:", at + 2);
    // Other sequences are passed over: ESC [ ? 25 h stops at the question mark, not at an m.
    if (end == std::string_view::npos || out[end] != 'm') continue;
    const std::string_view params = out.substr(at + 2, end - at - 2);
    return params.empty() || params == "0";
  }
  return true;
}

}  // namespace

// Returns one phrase for each thing not restored, or an empty string when all is as before. Call
// it after the program has ended, since it judges the last state of the session.
std::string GivenBackProblems(const Session& s) {
  std::string problems;
  const std::string_view out = s.output;
  if (s.altScreen) problems += "the alternate screen is still active; ";
  if (s.altScreenEntered && out.find("\x1b[?1049l") == std::string::npos) problems += "the alternate screen was never left; ";
  if (!s.cursorVisible) problems += "the cursor is left hidden; ";
  if (s.mouseReporting) problems += "mouse reporting is left on; ";
  if (!PenLeftPlain(out)) problems += "the pen is not left plain; ";
  if (LeftOn(out, "\x1b(0", "\x1b(B") || LeftOn(out, "\x0e", "\x0f")) problems += "the line-drawing set is left on; ";
  if (DecModeLeftSet(out, 1) || LeftOn(out, "\x1b=", "\x1b>")) problems += "keypad mode is left on; ";
  // Nothing the program cannot give back: the user's palette and meta mode.
  if (out.find("\x1b]104") != std::string::npos || out.find("\x1b]R") != std::string::npos)
    problems += "the palette was reset; ";
  if (DecModeLeftSet(out, 1034)) problems += "meta mode is left on; ";
  // Reopening the terminal by name works only while the session still holds the master side open.
  termios after{};
  if (!CurrentModes(s, &after)) {
    problems += "the tty modes cannot be read; ";
  } else if (!SameModes(after, s.modesAtStart)) {
    problems += "tty modes before " + DescribeModes(s.modesAtStart) + ", after " + DescribeModes(after);
  }
  return problems;
}

// Returns the exit code, or -1 for an empty list, a failed spawn or death by signal. posix_spawn
// does not search PATH, so the first element must be a path. Standard error stays that of the
// test.
int RunCommand(const std::vector<std::string>& argv) {
  if (argv.empty()) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  // A signal to the test may interrupt the wait; retrying keeps the child from being left as a
  // zombie.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Flushing before the check brings out write errors that buffering would hide until the
  // destructor.
  return static_cast<bool>(out.flush());
}

char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The name in parentheses may itself hold spaces or parentheses, so the last one counts: in "12
  // (a) b) S 1" the state is the S two characters after it.
  const std::size_t end = line.rfind(')');
  return end == std::string::npos || end + 2 >= line.size() ? 0 : line[end + 2];
}

bool WaitForState(pid_t pid, char state, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    if (ProcessState(pid) == state) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // One last look after the deadline, so even a timeout of 0 checks once.
  return ProcessState(pid) == state;
}

// SCREENDIR and TMUX_TMPDIR put the sockets under home, where EndMultiplexersIn finds them if home
// lies in the test's folder.
std::vector<std::string> MultiplexerEnvironment(const std::string& home) {
  return {"TERM=xterm-256color", "LANG=C.UTF-8",      "LC_ALL=C.UTF-8",       "PATH=/usr/bin:/bin",
          "HOME=" + home,        "SCREENDIR=" + home, "TMUX_TMPDIR=" + home};
}

bool InMultiplexer(const Multiplexer& m, const std::string& home, const std::string& target,
                   const std::string& workDir, LaunchOptions* options) {
  // A home of its own: no user's configuration, only the system's defaults.
  if (::mkdir(home.c_str(), 0700) != 0) return false;
  options->env = MultiplexerEnvironment(home);
  if (m.gnuScreen) {
    options->argv = {m.path, "-q", ProgramPath, target};
  } else {
    options->argv = {m.path, "-f", "/dev/null", "new-session", ProgramPath, target};
  }
  options->workDir = workDir;
  return true;
}

// Reads the first pid listed for the main thread; 0 if there is none or the list cannot be read.
pid_t OnlyChild(const Session& s) {
  std::ifstream children("/proc/" + std::to_string(s.pid) + "/task/" + std::to_string(s.pid) + "/children");
  pid_t child = 0;
  children >> child;
  return child;
}

bool QuestionShown(const Session& s) { return RowText(s, QuestionRow).starts_with(Question); }

// Row 3 is the blinking pick entry, so this holds only while its text is showing, not in the blank
// phase.
bool FirstScreenShown(const Session& s) {
  return s.altScreen && RowText(s, 3).find("8000:           CALL sub1") != std::string::npos &&
         RowText(s, 24).find("HELP") != std::string::npos;
}

// Skips and failed assertions return from this function alone, so a derived SetUp must check for
// them before going on.
void TargetDirTest::SetUp() {
  namespace fs = std::filesystem;
  if (!fs::exists(ProgramPath)) GTEST_SKIP() << ProgramPath << " is not built";
  std::string pattern = (fs::temp_directory_path() / "vrex-e2e-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  // Set only once the folder exists; mkdtemp has written the real name into pattern. An empty dir_
  // tells TearDown there is nothing to remove.
  dir_ = pattern;
  target_ = dir_ + "/vrex.exe";
  ASSERT_EQ(RunCommand({SampleToolPath, target_}), 0) << "the sample target could not be made";
  sample_ = ReadFile(target_);
  // The size is checked first because substr throws when its start lies past the end.
  ASSERT_GT(sample_.size(), SampleBlockOffset + ColourCount);
  ASSERT_EQ(sample_.substr(SampleBlockOffset - Marker.size(), Marker.size()), Marker);
}

namespace {

// A multiplexer's server outlives a test that gave up on it (a GNU screen
// session detaches, a tmux server keeps its sessions): each one whose socket
// is in the test's folder is ended with the folder.
void EndMultiplexersIn(const std::string& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_socket(ec)) continue;
    const std::string name = it->path().filename().string();
    // tmux keeps its sockets in a folder named tmux-UID. For other names atoi stops at the dot, so
    // 1234.pts-0.host gives 1234. The pid must be positive, as kill would take 0 or less as a
    // process group.
    if (it->path().parent_path().filename().string().starts_with("tmux-")) {
      RunCommand({"/usr/bin/tmux", "-S", it->path().string(), "kill-server"});
    } else if (const int pid = std::atoi(name.c_str()); pid > 0 && name.find('.') != std::string::npos) {
      ::kill(pid, SIGTERM);  // GNU screen names its socket PID.TTY.HOST
    }
  }
}

}  // namespace

void TargetDirTest::TearDown() {
  std::error_code ec;
  if (dir_.empty()) return;
  // Must come before the removal: the sockets are what identifies the servers to end.
  EndMultiplexersIn(dir_);
  std::filesystem::remove_all(dir_, ec);
}

void TargetDirTest::AnswerQuestion(Session& s, std::string_view answer, int exitCode) {
  ASSERT_TRUE(QuestionShown(s)) << ScreenDump(s);
  ASSERT_TRUE(Send(s, answer));
  ASSERT_TRUE(WaitForExit(s));
  EXPECT_EQ(ExitCode(s), exitCode);
  EXPECT_EQ(GivenBackProblems(s), "");
}

namespace {

// Whether the user nobody could run program on a file in dir: checked with
// nobody's ids as the effective ones (access() would check root's, the real
// ones).
bool NobodyCanReach(const std::string& program, const std::string& dir) {
  // The group changes first, while the process is still root; after seteuid it would lack the
  // right to do so.
  if (::setegid(NobodyId) != 0) return false;
  if (::seteuid(NobodyId) != 0) {
    (void)!::setegid(0);
    return false;
  }
  const bool ok = ::faccessat(AT_FDCWD, program.c_str(), X_OK, AT_EACCESS) == 0 &&
                  ::faccessat(AT_FDCWD, dir.c_str(), X_OK, AT_EACCESS) == 0;
  // Reversed order: the user id must be root's again before the group can be set back.
  const bool back = ::seteuid(0) == 0 && ::setegid(0) == 0;
  return ok && back;
}

}  // namespace

// Returns the program's own path if nobody can run it there, else that of a copy in dir, else an
// empty string. Without root the ids cannot be switched, so the result is empty.
std::string ProgramNobodyCanRun(const std::string& dir) {
  if (NobodyCanReach(ProgramPath, dir)) return ProgramPath;
  const std::string copy = dir + "/vrex-setup";
  std::error_code ec;
  std::filesystem::copy_file(ProgramPath, copy, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec || ::chmod(copy.c_str(), 0755) != 0 || !NobodyCanReach(copy, dir)) return {};
  return copy;
}

bool TargetDirTest::StartOnTarget(Session& s, LaunchOptions options) {
  // Only empty fields get defaults, so a command line prepared by InMultiplexer is kept.
  if (options.argv.empty()) options.argv = {ProgramPath, target_};
  if (options.workDir.empty()) options.workDir = dir_;
  std::string reason;
  if (!Start(s, options, &reason)) {
    ADD_FAILURE() << "cannot start " << options.argv[0] << ": " << reason;
    return false;
  }
  const bool shown = WaitFor(s, FirstScreenShown);
  Settle(s);
  if (!shown) ADD_FAILURE() << "no first screen:\n" << ScreenDump(s);
  return shown;
}

}  // namespace e2e

