#include "tests/e2e/vterm_harness.h"

#include "tests/common/vga.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

int OnTermProp(VTermProp prop, VTermValue* val, void* user) {
  Session& s = *static_cast<Session*>(user);
  if (prop == VTERM_PROP_ALTSCREEN) {
    s.altScreen = val->boolean != 0;
    if (s.altScreen) s.altScreenEntered = true;
  } else if (prop == VTERM_PROP_CURSORVISIBLE) {
    s.cursorVisible = val->boolean != 0;
  }
  return 1;
}

const VTermScreenCallbacks ScreenCallbacks = {
    nullptr,     // damage
    nullptr,     // moverect
    nullptr,     // movecursor
    OnTermProp,  // settermprop
    nullptr,     // bell
    nullptr,     // resize
    nullptr,     // sb_pushline
    nullptr,     // sb_popline
};

// Answers the terminal sends back (to status queries) go to the program.
void OnTerminalOutput(const char* bytes, size_t len, void* user) {
  Session& s = *static_cast<Session*>(user);
  while (len > 0 && s.master >= 0) {
    const ssize_t w = ::write(s.master, bytes, len);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    bytes += w;
    len -= static_cast<size_t>(w);
  }
}

// Reads once from the master, waiting at most timeoutMs; false when nothing came.
bool ReadOnce(Session& s, int timeoutMs) {
  if (s.master < 0 || s.outputClosed) return false;
  pollfd p{s.master, POLLIN, 0};
  const int r = ::poll(&p, 1, timeoutMs);
  if (r <= 0) return false;
  char buf[4096];
  const ssize_t n = ::read(s.master, buf, sizeof buf);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
  if (n <= 0) {
    // EIO: every slave descriptor is closed.
    s.outputClosed = true;
    return false;
  }
  s.output.append(buf, static_cast<size_t>(n));
  vterm_input_write(s.vt, buf, static_cast<size_t>(n));
  return true;
}

void Reap(Session& s, int options) {
  if (s.pid < 0 || s.exited) return;
  int status = 0;
  const pid_t r = ::waitpid(s.pid, &status, options);
  if (r == s.pid) {
    s.exited = true;
    s.waitStatus = status;
  }
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

int Scaled(int ms) { return ms * TimeScale(); }

// The path of a program named without a slash, looked up on PATH.
std::string OnPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return name;
}

int ColourIndex(const VTermColor& c, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return DefaultColour;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  return RgbColour;
}

std::uint32_t RgbOf(const Session& s, VTermColor c) {
  // libvterm's own cube is not xterm's: colours 16-255 as xterm shows them.
  if (VTERM_COLOR_IS_INDEXED(&c) && c.indexed.idx >= 16) return vga::Xterm256Rgb(c.indexed.idx);
  vterm_screen_convert_color_to_rgb(s.screen, &c);
  return static_cast<std::uint32_t>(c.rgb.red) << 16 | static_cast<std::uint32_t>(c.rgb.green) << 8 |
         c.rgb.blue;
}

}  // namespace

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

Session::~Session() {
  if (pid > 0 && !exited) {
    ::kill(pid, SIGKILL);
    Reap(*this, 0);
  }
  if (master >= 0) ::close(master);
  if (vt != nullptr) vterm_free(vt);
}

std::vector<std::string> StandardEnvironment() {
  std::vector<std::string> env = {"TERM=xterm-256color", "LANG=C.UTF-8", "LC_ALL=C.UTF-8",
                                  "PATH=/usr/local/bin:/usr/bin:/bin"};
  if (const char* home = std::getenv("HOME")) env.push_back(std::string("HOME=") + home);
  return env;
}

std::vector<std::string> WrapperCommand() {
  std::vector<std::string> words;
  const char* wrapper = std::getenv("VREX_E2E_WRAPPER");
  std::istringstream in(wrapper != nullptr ? wrapper : "");
  std::string word;
  while (in >> word) words.push_back(words.empty() ? OnPath(word) : word);
  return words;
}

int TimeScale() {
  const char* scale = std::getenv("VREX_E2E_TIME_SCALE");
  const int n = scale != nullptr ? std::atoi(scale) : 1;
  return n >= 1 ? n : 1;
}

bool Start(Session& s, const LaunchOptions& options, std::string* reason) {
  auto fail = [&](const char* what) {
    if (reason != nullptr) *reason = std::string(what) + ": " + std::strerror(errno);
    return false;
  };
  if (options.argv.empty()) {
    errno = EINVAL;
    return fail("no program");
  }
  s.rows = options.rows;
  s.cols = options.cols;
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(options.rows);
  ws.ws_col = static_cast<unsigned short>(options.cols);
  int master = -1;
  int slave = -1;
  char name[256] = {};
  if (::openpty(&master, &slave, name, nullptr, &ws) != 0) return fail("openpty");
  s.master = master;
  s.slaveName = name;
  if (::tcgetattr(slave, &s.modesAtStart) != 0) {
    ::close(slave);
    return fail("tcgetattr");
  }

  // Everything the child needs is made before fork: after it, only
  // async-signal-safe calls.
  std::vector<std::string> command = WrapperCommand();
  command.insert(command.end(), options.argv.begin(), options.argv.end());
  std::vector<char*> argv;
  for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  rlimit sizeLimit{};
  sizeLimit.rlim_cur = sizeLimit.rlim_max = static_cast<rlim_t>(options.fileSizeLimit);
  rlimit spaceLimit{};
  spaceLimit.rlim_cur = spaceLimit.rlim_max = static_cast<rlim_t>(options.addressSpaceLimit);
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  const std::vector<int> closed = options.closedDescriptors;
  const std::vector<std::string> envStrings = options.env.empty() ? StandardEnvironment() : options.env;
  std::vector<char*> envp;
  for (const std::string& e : envStrings) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const char* dir = options.workDir.empty() ? nullptr : options.workDir.c_str();

  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(slave);
    return fail("fork");
  }
  if (pid == 0) {
    ::close(master);
    if (::login_tty(slave) != 0) ::_exit(126);
    if (dir != nullptr && ::chdir(dir) != 0) ::_exit(126);
    // Whatever the test runner was started with, the program meets SIGXFSZ
    // at its default.
    if (::sigaction(SIGXFSZ, &byDefault, nullptr) != 0) ::_exit(126);
    if (options.fileSizeLimit >= 0 && ::setrlimit(RLIMIT_FSIZE, &sizeLimit) != 0) ::_exit(126);
    if (options.nonBlocking && ::fcntl(0, F_SETFL, ::fcntl(0, F_GETFL) | O_NONBLOCK) != 0) ::_exit(126);
    if (options.gid >= 0 && (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(options.gid)) != 0)) {
      ::_exit(126);
    }
    if (options.uid >= 0 && ::setuid(static_cast<uid_t>(options.uid)) != 0) ::_exit(126);
    // Last: the limit would hold back the set-up above, and the closed
    // descriptors are what the program itself must cope with.
    if (options.addressSpaceLimit >= 0 && ::setrlimit(RLIMIT_AS, &spaceLimit) != 0) ::_exit(126);
    for (int fd : closed) ::close(fd);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(slave);
  s.pid = pid;
  ::fcntl(s.master, F_SETFD, FD_CLOEXEC);

  s.vt = vterm_new(options.rows, options.cols);
  vterm_set_utf8(s.vt, 1);
  if (options.terminalAnswers) vterm_output_set_callback(s.vt, OnTerminalOutput, &s);
  s.screen = vterm_obtain_screen(s.vt);
  vterm_screen_set_callbacks(s.screen, &ScreenCallbacks, &s);
  vterm_screen_enable_altscreen(s.screen, 1);
  vterm_screen_reset(s.screen, 1);
  return true;
}

bool Send(Session& s, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t w = ::write(s.master, bytes.data(), bytes.size());
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(w));
  }
  return true;
}

void Press(Session& s, std::string_view key) {
  Send(s, key);
  Settle(s);
}

void PressAll(Session& s, const std::vector<std::string_view>& keys) {
  for (std::string_view key : keys) Press(s, key);
}

bool Resize(Session& s, int rows, int cols) {
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  if (::ioctl(s.master, TIOCSWINSZ, &ws) != 0) return false;
  s.rows = rows;
  s.cols = cols;
  vterm_set_size(s.vt, rows, cols);
  return true;
}

bool SendSignal(Session& s, int signal) {
  return s.pid > 0 && !s.exited && ::kill(s.pid, signal) == 0;
}

void Pump(Session& s, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (ReadOnce(s, RemainingMs(deadline))) {
  }
}

bool WaitFor(Session& s, const std::function<bool(const Session&)>& pred, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(Scaled(timeoutMs));
  for (;;) {
    if (pred(s)) return true;
    if (Clock::now() >= deadline) return false;
    if (s.outputClosed) {
      // Nothing more can arrive; only time passes.
      Reap(s, WNOHANG);
      ::usleep(10000);
    } else {
      ReadOnce(s, std::min(RemainingMs(deadline), 50));
    }
  }
}

namespace {

// The whole screen, cell by cell, and how many of its cells are not blank.
struct ScreenImage {
  std::vector<TermCell> cells;
  int inked = 0;
};

ScreenImage ImageOf(const Session& s) {
  ScreenImage image;
  for (int row = 1; row <= s.rows; ++row) {
    for (int col = 1; col <= s.cols; ++col) {
      image.cells.push_back(CellAt(s, row, col));
      if (image.cells.back().ch != U' ') ++image.inked;
    }
  }
  return image;
}

bool SameImage(const ScreenImage& a, const ScreenImage& b) {
  if (a.cells.size() != b.cells.size()) return false;
  for (std::size_t i = 0; i < a.cells.size(); ++i) {
    const TermCell& x = a.cells[i];
    const TermCell& y = b.cells[i];
    if (x.ch != y.ch || x.fg != y.fg || x.bg != y.bg || x.fgRgb != y.fgRgb || x.bgRgb != y.bgRgb ||
        x.bold != y.bold || x.reverse != y.reverse)
      return false;
  }
  return true;
}

}  // namespace

bool Settle(Session& s, int quietMs, int maxMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(Scaled(maxMs));
  // The program blinks by itself, so a screen with blinking cells is never
  // quiet for long: once the screen only swaps between two images, it has
  // settled, and the one with more ink is the on phase to stop at.
  ScreenImage older, previous;
  int images = 0;
  while (ReadOnce(s, Scaled(quietMs))) {
    ScreenImage now = ImageOf(s);
    if (images >= 2 && SameImage(now, older) && !SameImage(now, previous) && now.inked > previous.inked)
      return true;
    older = std::move(previous);
    previous = std::move(now);
    ++images;
    if (Clock::now() >= deadline) return false;
  }
  return true;
}

void FeedTerminal(Session& s, std::string_view bytes) { vterm_input_write(s.vt, bytes.data(), bytes.size()); }

bool WaitForExit(Session& s, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(Scaled(timeoutMs));
  for (;;) {
    Reap(s, WNOHANG);
    if (s.exited) break;
    if (Clock::now() >= deadline) return false;
    if (s.outputClosed) {
      ::usleep(10000);
    } else {
      ReadOnce(s, std::min(RemainingMs(deadline), 50));
    }
  }
  // Whatever the program wrote before it ended is still in the pty.
  while (ReadOnce(s, 100)) {
  }
  return true;
}

int ExitCode(const Session& s) {
  return s.exited && WIFEXITED(s.waitStatus) ? WEXITSTATUS(s.waitStatus) : -1;
}

int KilledBy(const Session& s) {
  return s.exited && WIFSIGNALED(s.waitStatus) ? WTERMSIG(s.waitStatus) : 0;
}

TermCell CellAt(const Session& s, int row, int col) {
  TermCell out;
  if (s.screen == nullptr || row < 1 || col < 1 || row > s.rows || col > s.cols) return out;
  VTermScreenCell cell{};
  if (vterm_screen_get_cell(s.screen, VTermPos{row - 1, col - 1}, &cell) == 0) return out;
  out.ch = cell.chars[0] == 0 || cell.chars[0] == static_cast<uint32_t>(-1) ? U' '
                                                                             : static_cast<char32_t>(cell.chars[0]);
  out.fg = ColourIndex(cell.fg, true);
  out.bg = ColourIndex(cell.bg, false);
  out.fgRgb = RgbOf(s, cell.fg);
  out.bgRgb = RgbOf(s, cell.bg);
  out.bold = cell.attrs.bold != 0;
  out.blink = cell.attrs.blink != 0;
  out.reverse = cell.attrs.reverse != 0;
  return out;
}

std::string RowText(const Session& s, int row) {
  std::string out;
  for (int col = 1; col <= s.cols; ++col) AppendUtf8(out, CellAt(s, row, col).ch);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string ScreenDump(const Session& s) {
  std::string out;
  for (int row = 1; row <= s.rows; ++row) {
    char label[16];
    std::snprintf(label, sizeof label, "%2d|", row);
    out += label;
    out += RowText(s, row);
    out += '\n';
  }
  return out;
}

bool ScreenContains(const Session& s, std::string_view text) {
  for (int row = 1; row <= s.rows; ++row) {
    if (RowText(s, row).find(text) != std::string::npos) return true;
  }
  return false;
}

void CursorPos(const Session& s, int* row, int* col) {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(s.vt), &pos);
  *row = pos.row + 1;
  *col = pos.col + 1;
}

bool CurrentModes(const Session& s, termios* modes) {
  const int fd = ::open(s.slaveName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::tcgetattr(fd, modes) == 0;
  ::close(fd);
  return ok;
}

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         ::cfgetispeed(&a) == ::cfgetispeed(&b) && ::cfgetospeed(&a) == ::cfgetospeed(&b);
}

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

std::string GivenBackProblems(const Session& s) {
  std::string problems;
  if (s.altScreen) problems += "the alternate screen is still active; ";
  if (s.output.find("\x1b[?1049l") == std::string::npos) problems += "the alternate screen was never left; ";
  if (!s.cursorVisible) problems += "the cursor is left hidden; ";
  termios after{};
  if (!CurrentModes(s, &after)) {
    problems += "the tty modes cannot be read; ";
  } else if (!SameModes(after, s.modesAtStart)) {
    problems += "tty modes before " + DescribeModes(s.modesAtStart) + ", after " + DescribeModes(after);
  }
  return problems;
}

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
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

bool QuestionShown(const Session& s) { return RowText(s, QuestionRow).starts_with(Question); }

bool FirstScreenShown(const Session& s) {
  return s.altScreen && RowText(s, 3).find("8000:           CALL sub1") != std::string::npos &&
         RowText(s, 24).find("HELP") != std::string::npos;
}

void TargetDirTest::SetUp() {
  namespace fs = std::filesystem;
  if (!fs::exists(ProgramPath)) GTEST_SKIP() << ProgramPath << " is not built";
  std::string pattern = (fs::temp_directory_path() / "vrex-e2e-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  dir_ = pattern;
  target_ = dir_ + "/vrex.exe";
  ASSERT_EQ(RunCommand({SampleToolPath, target_}), 0) << "the sample target could not be made";
  sample_ = ReadFile(target_);
  ASSERT_GT(sample_.size(), SampleBlockOffset + ColourCount);
  ASSERT_EQ(sample_.substr(SampleBlockOffset - Marker.size(), Marker.size()), Marker);
}

void TargetDirTest::TearDown() {
  std::error_code ec;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

void TargetDirTest::AnswerQuestion(Session& s, std::string_view answer, int exitCode) {
  ASSERT_TRUE(QuestionShown(s)) << ScreenDump(s);
  ASSERT_TRUE(Send(s, answer));
  ASSERT_TRUE(WaitForExit(s));
  EXPECT_EQ(ExitCode(s), exitCode);
  EXPECT_EQ(GivenBackProblems(s), "");
}

bool TargetDirTest::StartOnTarget(Session& s, LaunchOptions options) {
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

