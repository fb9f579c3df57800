#include "tests/pty/pty_session.h"

#include "tests/common/vga.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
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
#include <sstream>

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

// Stops at 0 once the deadline has passed, because poll takes a negative timeout as "wait for
// ever".
int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// libvterm calls this from inside vterm_input_write. The two "Entered" flags are set here and not
// cleared again, so a mode that was switched on and off between two looks at the session still
// leaves a trace.
int OnTermProp(VTermProp prop, VTermValue* val, void* user) {
  Session& s = *static_cast<Session*>(user);
  if (prop == VTERM_PROP_ALTSCREEN) {
    s.altScreen = val->boolean != 0;
    if (s.altScreen) s.altScreenEntered = true;
  } else if (prop == VTERM_PROP_CURSORVISIBLE) {
    s.cursorVisible = val->boolean != 0;
  } else if (prop == VTERM_PROP_MOUSE) {
    s.mouseReporting = val->number != VTERM_PROP_MOUSE_NONE;
    if (s.mouseReporting) s.mouseReportingEntered = true;
  }
  return 1;
}

// The entries go by position, in the order of libvterm's struct. libvterm keeps the pointer it is
// given, so the table must outlive every session. With no sb_pushline, lines that scroll off the
// screen are gone from it and remain only in Session::output.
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
  // A write may take part of the answer, so the rest is offered again; on an error other than
  // EINTR the rest is dropped, as a callback has nobody to report it to.
  while (len > 0 && s.master >= 0) {
    const ssize_t w = ::write(s.master, bytes, len);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    bytes += w;
    len -= static_cast<size_t>(w);
  }
}

// The palette terminal's answer to one OSC 4 or OSC 104 string's body
// (between ESC ] and its end), the entries changed as it changes them.
void ServePaletteString(PaletteTerminal& t, std::string_view body, std::string* answer) {
  if (body == "104" || body.starts_with("104;")) {
    ++t.resets;
    if (!t.takesReset) return;
    if (body == "104") {
      std::copy(std::begin(t.defaults), std::end(t.defaults), std::begin(t.entries));
      return;
    }
    body.remove_prefix(4);
    while (!body.empty()) {
      const int n = std::atoi(std::string(body.substr(0, body.find(';'))).c_str());
      if (n >= 0 && n < 16) t.entries[n] = t.defaults[n];
      const std::size_t semi = body.find(';');
      body = semi == std::string_view::npos ? std::string_view{} : body.substr(semi + 1);
    }
    return;
  }
  if (!body.starts_with("4;")) return;
  body.remove_prefix(2);
  while (!body.empty()) {
    const std::size_t semi = body.find(';');
    if (semi == std::string_view::npos) return;
    const int n = std::atoi(std::string(body.substr(0, semi)).c_str());
    body.remove_prefix(semi + 1);
    const std::size_t end = body.find(';');
    const std::string_view colour = body.substr(0, end);
    body = end == std::string_view::npos ? std::string_view{} : body.substr(end + 1);
    if (n < 0 || n > 15) continue;
    if (colour == "?") {
      ++t.questions;
      if (!t.answers) continue;
      const std::uint32_t c = t.entries[n];
      char text[64];
      std::snprintf(text, sizeof text, "\x1b]4;%d;rgb:%04x/%04x/%04x", n, (c >> 16) * 257, (c >> 8 & 0xFF) * 257,
                    (c & 0xFF) * 257);
      *answer += text;
      *answer += t.ending;
      continue;
    }
    ++t.sets;
    unsigned r = 0, g = 0, b = 0;
    if (t.takesSet && std::sscanf(std::string(colour).c_str(), "rgb:%x/%x/%x", &r, &g, &b) == 3) {
      // Two digits a channel as the program sends them; four as it puts back.
      const int digits = static_cast<int>(colour.substr(4, colour.find('/') - 4).size());
      if (digits == 4) {
        r >>= 8;
        g >>= 8;
        b >>= 8;
      }
      t.entries[n] = r << 16 | g << 8 | b;
    }
  }
}

// Reads the program's new output as the palette terminal: OSC 4 and 104
// strings and DA1 questions, answered in turn; a string not yet ended waits
// for the next read.
void ServePalette(Session& s) {
  PaletteTerminal& t = s.palette;
  std::string answer;
  for (;;) {
    const std::size_t at = s.output.find('\x1b', t.scanned);
    if (at == std::string::npos || at + 1 >= s.output.size()) {
      t.scanned = at == std::string::npos ? s.output.size() : at;
      break;
    }
    if (s.output[at + 1] == ']') {
      const std::size_t bel = s.output.find('\a', at + 2);
      const std::size_t st = s.output.find("\x1b\\", at + 2);
      const std::size_t end = std::min(bel, st);
      if (end == std::string::npos) {
        t.scanned = at;
        break;
      }
      ServePaletteString(t, std::string_view(s.output).substr(at + 2, end - at - 2), &answer);
      t.scanned = end + (end == st ? 2 : 1);
      continue;
    }
    if (s.output.compare(at, 3, "\x1b[c") == 0 && t.answers) answer += "\x1b[?6c";
    t.scanned = at + 1;
  }
  if (!answer.empty()) OnTerminalOutput(answer.data(), answer.size(), &s);
}

// Does nothing once the program has been collected, since its pid may by then belong to another
// process. With WNOHANG, wait4 gives 0 for a program still running and the session stays as it is;
// with 0 it blocks until the end. wait4 is used because it also fills in the resource usage.
void Reap(Session& s, int options) {
  if (s.pid < 0 || s.exited) return;
  int status = 0;
  const pid_t r = ::wait4(s.pid, &status, options, &s.usage);
  if (r == s.pid) {
    s.exited = true;
    s.waitStatus = status;
  }
}

// Picks the length by the size of the code point, then stores six bits a byte from the top down.
// U+2500 takes the three-byte branch: 0xE0 | 2, 0x80 | 0x14, 0x80 | 0 gives E2 94 80.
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

// Applied by the waits that take a deadline from a test; Pump and ReadOnce use their milliseconds
// as given.
int Scaled(int ms) { return ms * TimeScale(); }

// The path of a program named without a slash, looked up on PATH.
std::string OnPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty element of PATH stands for the current directory: "/a::/b" tries "/a/name",
    // "./name", "/b/name".
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  // Not found: the bare name goes on to execve, which does not search PATH but takes it relative
  // to the working directory.
  return name;
}

// The default test has to come first: libvterm marks a default colour with a flag on top of its
// indexed or RGB type, so the later tests would match it too.
int ColourIndex(const VTermColor& c, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return DefaultColour;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  return RgbColour;
}

// Takes the colour by value because the libvterm conversion rewrites it in place. Red 0x12, green
// 0x34 and blue 0x56 come out as 0x123456.
std::uint32_t RgbOf(const Session& s, VTermColor c) {
  // libvterm's own cube is not xterm's: colours 16-255 as xterm shows them.
  if (VTERM_COLOR_IS_INDEXED(&c) && c.indexed.idx >= 16) return vga::Xterm256Rgb(c.indexed.idx);
  vterm_screen_convert_color_to_rgb(s.screen, &c);
  return static_cast<std::uint32_t>(c.rgb.red) << 16 | static_cast<std::uint32_t>(c.rgb.green) << 8 |
         c.rgb.blue;
}

}  // namespace

// Kills a program that is still running and waits for it, so that no process or zombie outlives
// the session. It also cleans up after a Start that failed halfway, which is why each handle is
// tested first. vterm_free releases the screen along with the terminal.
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

// Splits at white space and knows no quoting, so a single word cannot contain a blank. With
// valgrind in /usr/bin, "valgrind -q" gives "/usr/bin/valgrind" and "-q".
std::vector<std::string> WrapperCommand() {
  std::vector<std::string> words;
  const char* wrapper = std::getenv("VREX_E2E_WRAPPER");
  std::istringstream in(wrapper != nullptr ? wrapper : "");
  std::string word;
  while (in >> word) words.push_back(words.empty() ? OnPath(word) : word);
  return words;
}

// Waits can be stretched but not shortened: atoi gives 0 for text that is no number, and whatever
// is below 1 becomes 1.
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
  ws.ws_row = static_cast<unsigned short>(options.unsized ? 0 : options.rows);
  ws.ws_col = static_cast<unsigned short>(options.unsized ? 0 : options.cols);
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
  struct sigaction ignored {};
  ignored.sa_handler = SIG_IGN;
  const std::vector<int> ignoredSignals = options.ignoredSignals;
  const std::vector<int> closed = options.closedDescriptors;
  const char* stdoutPath = options.stdoutPath.empty() ? nullptr : options.stdoutPath.c_str();
  const std::vector<std::string> envStrings = options.env.empty() ? StandardEnvironment() : options.env;
  std::vector<char*> envp;
  for (const std::string& e : envStrings) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const char* dir = options.workDir.empty() ? nullptr : options.workDir.c_str();
  const bool orphanedBackground = options.orphanedBackground;

  // The screen is ready before the program runs, so that nothing it writes
  // waits on the reader.
  s.vt = vterm_new(options.rows, options.cols);
  vterm_set_utf8(s.vt, 1);
  s.palette = options.palette;
  if (options.terminalAnswers && !options.palette.on) vterm_output_set_callback(s.vt, OnTerminalOutput, &s);
  s.screen = vterm_obtain_screen(s.vt);
  vterm_screen_set_callbacks(s.screen, &ScreenCallbacks, &s);
  vterm_screen_enable_altscreen(s.screen, 1);
  vterm_screen_reset(s.screen, 1);

  s.started = Clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(slave);
    return fail("fork");
  }
  if (pid == 0) {
    ::close(master);
    if (::login_tty(slave) != 0) ::_exit(126);
    if (orphanedBackground) {
      // Another process group takes the foreground and ends: this one,
      // whose only parent is outside the session, is in the background.
      const pid_t other = ::fork();
      if (other < 0) ::_exit(126);
      if (other == 0) {
        ::setpgid(0, 0);
        ::pause();
        ::_exit(0);
      }
      ::setpgid(other, other);
      if (::tcsetpgrp(STDIN_FILENO, other) != 0) ::_exit(126);
      ::kill(other, SIGKILL);
      ::waitpid(other, nullptr, 0);
    }
    if (dir != nullptr && ::chdir(dir) != 0) ::_exit(126);
    if (stdoutPath != nullptr) {
      const int out = ::open(stdoutPath, O_WRONLY | O_NOCTTY);
      if (out < 0 || ::dup2(out, STDOUT_FILENO) < 0) ::_exit(126);
      ::close(out);
    }
    // Whatever the test runner was started with, the program meets every
    // signal at its default and none blocked: a runner started in the
    // background by a shell without job control ignores SIGINT and SIGQUIT,
    // and a program rightly keeps a signal it was started with ignored.
    for (int sig = 1; sig < NSIG; ++sig) {
      // SIGKILL and SIGSTOP cannot be changed; the C library refuses a change
      // to the two it keeps for itself, which stay as they are.
      if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &byDefault, nullptr);
    }
    sigset_t none;
    ::sigemptyset(&none);
    if (::sigprocmask(SIG_SETMASK, &none, nullptr) != 0) ::_exit(126);
    for (int sig : ignoredSignals) {
      if (::sigaction(sig, &ignored, nullptr) != 0) ::_exit(126);
    }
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
  return true;
}

// The write blocks while the terminal's input queue is full, so a program that does not read holds
// up the caller; SendWhileReading is for long input.
bool Send(Session& s, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t w = ::write(s.master, bytes.data(), bytes.size());
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(w));
  }
  return true;
}

bool Resize(Session& s, int rows, int cols) {
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  // The pty goes first, so that a failure leaves the session untouched. Afterwards rows, cols and
  // libvterm's size must agree, as CellAt checks its bounds against the first two.
  if (::ioctl(s.master, TIOCSWINSZ, &ws) != 0) return false;
  s.rows = rows;
  s.cols = cols;
  vterm_set_size(s.vt, rows, cols);
  return true;
}

// The exited test keeps the signal from a process that has since been given the same pid. A
// program that has ended but is not yet reaped still accepts it.
bool SendSignal(Session& s, int signal) {
  return s.pid > 0 && !s.exited && ::kill(s.pid, signal) == 0;
}

std::size_t SendWhatFits(Session& s, std::string_view bytes) {
  // The master is made non-blocking just for this call; Send and OnTerminalOutput count on writes
  // that wait.
  const int flags = ::fcntl(s.master, F_GETFL);
  ::fcntl(s.master, F_SETFL, flags | O_NONBLOCK);
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t w = ::write(s.master, bytes.data() + sent, bytes.size() - sent);
    if (w < 0 && errno == EINTR) continue;
    // A full queue and a real error both end the loop, so a short count does not tell which it
    // was.
    if (w <= 0) break;
    sent += static_cast<std::size_t>(w);
  }
  ::fcntl(s.master, F_SETFL, flags);
  return sent;
}

bool SendWhileReading(Session& s, std::string_view bytes, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(Scaled(timeoutMs));
  while (!bytes.empty()) {
    pollfd p{s.master, POLLIN | POLLOUT, 0};
    const int r = ::poll(&p, 1, RemainingMs(deadline));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    // Reading comes before writing: a program stuck on a full output queue cannot get round to its
    // input until this has made room.
    if ((p.revents & POLLIN) != 0) ReadOnce(s, 0);
    // The program has closed its terminal: it has ended.
    if ((p.revents & (POLLHUP | POLLERR)) != 0 && (p.revents & POLLIN) == 0) return false;
    if ((p.revents & POLLOUT) != 0) bytes.remove_prefix(SendWhatFits(s, bytes));
  }
  return true;
}

// Each read gets what is left of one common window, so trickling output does not restart the wait;
// Settle is the one that looks for a quiet gap.
void Pump(Session& s, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (ReadOnce(s, RemainingMs(deadline))) {
  }
}

bool WaitFor(Session& s, const std::function<bool(const Session&)>& pred, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(Scaled(timeoutMs));
  for (;;) {
    // Tested before the clock, so a condition that already holds succeeds even with a timeout of
    // 0.
    if (pred(s)) return true;
    if (Clock::now() >= deadline) return false;
    // The loop goes on after the output has closed because pred may look at exited. Reap is called
    // in this branch alone, so here exited cannot turn true while the slave is still open.
    if (s.outputClosed) {
      // Nothing more can arrive; only time passes.
      Reap(s, WNOHANG);
      ::usleep(10000);
    } else {
      // The cap of 50 ms has pred tested again even if the program writes nothing.
      ReadOnce(s, std::min(RemainingMs(deadline), 50));
    }
  }
}

// Feeds the program's output to the terminal. libvterm 0.1 applies only the
// first mode of a DEC private mode sequence (ESC [ ? a ; b h), where a
// terminal applies them all, and the program sends its mouse modes in one
// ("\e[?1006;1000h"): right behind each such sequence, its further modes
// are fed one by one.
void FeedOutput(Session& s, const char* bytes, std::size_t n) {
  std::size_t fed = s.output.size();
  s.output.append(bytes, n);
  for (;;) {
    const std::size_t at = s.output.find("\x1b[?", s.modesScanned);
    if (at == std::string::npos) {
      // Keep the last two bytes: the start of a sequence the next read completes.
      s.modesScanned = std::max(s.modesScanned, s.output.size() < 2 ? 0 : s.output.size() - 2);
      break;
    }
    const std::size_t end = s.output.find_first_not_of("0123456789;", at + 3);
    if (end == std::string::npos) {
      s.modesScanned = at;
      break;
    }
    s.modesScanned = end;
    const char final = s.output[end];
    const std::string params = s.output.substr(at + 3, end - at - 3);
    if ((final != 'h' && final != 'l') || params.find(';') == std::string::npos) continue;
    vterm_input_write(s.vt, s.output.data() + fed, end + 1 - fed);
    fed = end + 1;
    for (std::size_t semi = params.find(';'); semi != std::string::npos; semi = params.find(';', semi + 1)) {
      const std::size_t next = params.find(';', semi + 1);
      const std::string mode =
          "\x1b[?" + params.substr(semi + 1, next == std::string::npos ? next : next - semi - 1) + final;
      vterm_input_write(s.vt, mode.data(), mode.size());
    }
  }
  vterm_input_write(s.vt, s.output.data() + fed, s.output.size() - fed);
  if (s.palette.on) ServePalette(s);
}

// False covers silence, an interrupted wait and closed output alike; outputClosed tells the last
// one apart. A negative timeout would wait without limit.
bool ReadOnce(Session& s, int timeoutMs) {
  if (s.master < 0 || s.outputClosed) return false;
  pollfd p{s.master, POLLIN, 0};
  const int r = ::poll(&p, 1, timeoutMs);
  if (r <= 0) return false;
  char buf[65536];
  const ssize_t n = ::read(s.master, buf, sizeof buf);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
  if (n <= 0) {
    // EIO: every slave descriptor is closed.
    s.outputClosed = true;
    return false;
  }
  FeedOutput(s, buf, static_cast<size_t>(n));
  return true;
}

ScreenImage ImageOf(const Session& s) {
  ScreenImage image;
  for (int row = 1; row <= s.rows; ++row) {
    for (int col = 1; col <= s.cols; ++col) {
      image.cells.push_back(CellAt(s, row, col));
      // Ink is counted by character: a blank with a coloured background does not add to it.
      if (image.cells.back().ch != U' ') ++image.inked;
    }
  }
  return image;
}

bool Settle(Session& s, int quietMs, int maxMs, ScreenImage* settled) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(Scaled(maxMs));
  // The program blinks by itself, so a screen with blinking cells is never
  // quiet for long: once the screen only swaps between two images, it has
  // settled, and the one with more ink is the on phase to stop at.
  ScreenImage older, previous, lastInked;
  int images = 0;
  bool done = true;
  // False from ReadOnce means a quiet gap or the end of the output, and both count as settled.
  while (ReadOnce(s, Scaled(quietMs))) {
    ScreenImage now = ImageOf(s);
    if (now.inked > 0) lastInked = now;
    // Two earlier images are needed, since older and previous start out empty. With A the on phase
    // and B the off phase, the run A, B, A stops at the third image: it equals older, differs from
    // previous and has more ink. B, A, B goes on for one more image.
    if (images >= 2 && now == older && !(now == previous) && now.inked > previous.inked) {
      if (settled != nullptr) *settled = std::move(now);
      return true;
    }
    older = std::move(previous);
    previous = std::move(now);
    ++images;
    // Looked at only after output has come, so a screen that falls quiet counts as settled even a
    // little past maxMs.
    if (Clock::now() >= deadline) {
      done = false;
      break;
    }
  }
  if (settled != nullptr) {
    *settled = ImageOf(s);
    // lastInked holds only images seen during this call; a screen that was cleared earlier stays
    // blank in the result.
    if (settled->inked == 0 && lastInked.inked > 0) *settled = std::move(lastInked);
  }
  return done;
}

// Goes straight to libvterm: the bytes are not added to output, and the splitting of mode
// sequences in FeedOutput does not apply.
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
      // Output is read while waiting, because a program blocked on a full pty would not come to
      // its end.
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
  // libvterm gives 0 for an empty cell and -1 for the right half of a wide character; both read as
  // a blank. Only the first code point is taken, so combining marks are left out.
  out.ch = cell.chars[0] == 0 || cell.chars[0] == static_cast<uint32_t>(-1) ? U' '
                                                                             : static_cast<char32_t>(cell.chars[0]);
  // Foreground and background stay as libvterm gives them: for a reversed cell they are not
  // swapped, only the flag says so.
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

// Rows are searched one by one with their trailing blanks gone, so text that wraps onto the next
// row is not found.
bool ScreenContains(const Session& s, std::string_view text) {
  for (int row = 1; row <= s.rows; ++row) {
    if (RowText(s, row).find(text) != std::string::npos) return true;
  }
  return false;
}

void CursorPos(const Session& s, int* row, int* col) {
  VTermPos pos{};
  // libvterm counts from 0, the callers from 1. The terminal must exist, so Start comes first.
  vterm_state_get_cursorpos(vterm_obtain_state(s.vt), &pos);
  *row = pos.row + 1;
  *col = pos.col + 1;
}

}  // namespace e2e
