// pty_driver: whole-process figures, measured from outside the program.
//
//   pty_driver startup [--runs N] [--quit KEYS] [--answers 0] -- CMD [ARGS...]
//       Time from fork to the first complete frame on an 80 x 25 pseudo-terminal
//       and the peak RSS of the whole run (ended by the keys KEYS, if any).
//       With --answers 0 the emulator answers no question (libvterm answers
//       DA1 and DECRQSS otherwise).
//   pty_driver session --keys KEYS [--quit KEYS] -- CMD [ARGS...]
//       Per key of a scripted session: cells that changed on the screen, bytes
//       the program wrote to the terminal, CPU time the program used.
//   pty_driver idle [--keys KEYS] [--seconds S] [--quit KEYS] -- CMD [ARGS...]
//       What the program costs while nobody types, after the keys KEYS (if
//       any): over S seconds (default 5), bytes written to the terminal, CPU
//       time and wake-ups (voluntary context switches, which a process makes
//       each time it goes back to sleep), per second, and the cells that
//       changed on the screen meanwhile.
//   pty_driver run [--runs N] -- [@pipe] CMD [ARGS...] [::: [@pipe] CMD...]...
//       Without a terminal (stdin /dev/null, stdout /dev/null or, after @pipe,
//       a pipe that is drained): median wall time and peak RSS of each
//       command, the commands run in turn, round after round, after one
//       untimed warm-up round.
//
// KEYS is a comma-separated list of key names (right, left, up, down, home,
// end, enter, esc, or literal characters), sent as an xterm sends them.
//
// The first complete frame: the output is fed to a terminal emulator
// (libvterm, 80 x 25, xterm-256color). A calibration run learns the settled
// frame: the last non-blank screen before the program's output goes quiet for
// 300 ms or it ends (a program that leaves the alternate screen as it ends,
// like dialog, is thus caught before it leaves). In the timed runs the first
// frame is complete at the first read from the pty master after which the
// emulated screen equals the settled frame in every cell (character,
// foreground, background, bold, blink, reverse). The same rule serves every
// program measured.
//
// A program that blinks by itself never goes quiet for 300 ms: its settled
// frame is then the screen before its first quiet of 100 ms, the first frame
// in the phase in which it was drawn.
//
// A key's answer is complete when the output has been quiet for 100 ms (more
// than the 25 ms an Esc waits for the rest of a sequence) and the program
// sleeps. CPU time is the sum of run time of the program's threads from
// /proc/PID/task/*/schedstat.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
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
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRows = 25;
constexpr int kCols = 80;
constexpr int kSettleMs = 300;
constexpr int kSettleLimitMs = 3000;  // longer than this: the output never goes quiet
constexpr int kKeyQuietMs = 100;

double MsSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

struct KeyName {
  const char* name;
  const char* bytes;
};
constexpr KeyName kKeyNames[] = {
    {"right", "\x1b[C"}, {"left", "\x1b[D"}, {"up", "\x1b[A"},  {"down", "\x1b[B"},
    {"home", "\x1b[H"},  {"end", "\x1b[F"},  {"enter", "\r"},   {"esc", "\x1b"},
};

struct Key {
  std::string name;
  std::string bytes;
};

std::vector<Key> ParseKeys(std::string_view keyList) {
  std::vector<Key> keys;
  while (!keyList.empty()) {
    const std::size_t comma = keyList.find(',');
    const std::string_view word = keyList.substr(0, comma);
    Key key{std::string(word), std::string(word)};
    for (const KeyName& k : kKeyNames)
      if (word == k.name) key.bytes = k.bytes;
    if (!word.empty()) keys.push_back(key);
    if (comma == std::string_view::npos) break;
    keyList.remove_prefix(comma + 1);
  }
  return keys;
}

// One emulated screen cell, as compared between frames.
struct Look {
  std::uint32_t ch;
  std::uint8_t fgType, bgType, fg, bg;
  bool bold, blink, reverse;
  friend bool operator==(const Look&, const Look&) = default;
};
using Frame = std::vector<Look>;

Look Simplify(const VTermColor& c, bool fg, Look look) {
  std::uint8_t type = 0, value = 0;
  if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) {
    type = 1;
  } else if (VTERM_COLOR_IS_INDEXED(&c)) {
    type = 2;
    value = c.indexed.idx;
  } else {
    type = 3;
    value = static_cast<std::uint8_t>(c.rgb.red ^ c.rgb.green ^ c.rgb.blue);
  }
  (fg ? look.fgType : look.bgType) = type;
  (fg ? look.fg : look.bg) = value;
  return look;
}

// A program in a pty, its output fed to libvterm.
struct Pty {
  pid_t pid = -1;
  int master = -1;
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  std::size_t bytes = 0;  // every byte read from the master
  FILE* log = nullptr;    // when set, every byte read is copied here
  bool closed = false;
  bool reaped = false;
  int status = 0;
  rusage usage{};

  ~Pty() {
    if (pid > 0 && !reaped) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    if (master >= 0) ::close(master);
    if (vt != nullptr) vterm_free(vt);
  }

  Frame Snapshot() const {
    Frame frame(kRows * kCols);
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen, VTermPos{r, c}, &cell);
        Look look{};
        look.ch = cell.chars[0] == 0 || cell.chars[0] == 0xFFFFFFFFu ? ' ' : cell.chars[0];
        look = Simplify(cell.fg, true, look);
        look = Simplify(cell.bg, false, look);
        look.bold = cell.attrs.bold != 0;
        look.blink = cell.attrs.blink != 0;
        look.reverse = cell.attrs.reverse != 0;
        frame[static_cast<std::size_t>(r * kCols + c)] = look;
      }
    return frame;
  }

  // One read, waiting at most timeoutMs; false when nothing came.
  bool ReadOnce(int timeoutMs) {
    if (closed) return false;
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return false;
    char buf[65536];
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
    if (n <= 0) {
      closed = true;
      return false;
    }
    bytes += static_cast<std::size_t>(n);
    if (log != nullptr) std::fwrite(buf, 1, static_cast<std::size_t>(n), log);
    vterm_input_write(vt, buf, static_cast<std::size_t>(n));
    return true;
  }

  void Send(std::string_view keys) {
    while (!keys.empty()) {
      const ssize_t w = ::write(master, keys.data(), keys.size());
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return;
      keys.remove_prefix(static_cast<std::size_t>(w));
    }
  }

  bool TryReap(int options) {
    if (reaped) return true;
    if (::wait4(pid, &status, options, &usage) == pid) reaped = true;
    return reaped;
  }

  // Waits for the end, draining the output; false after timeoutMs.
  bool WaitExit(int timeoutMs) {
    const auto t0 = Clock::now();
    while (!TryReap(WNOHANG)) {
      if (MsSince(t0) > timeoutMs) return false;
      if (!ReadOnce(10)) ::usleep(1000);
    }
    while (ReadOnce(0)) {
    }
    return true;
  }
};

std::vector<std::string> Environment() {
  std::vector<std::string> env = {"TERM=xterm-256color", "LANG=C.UTF-8", "LC_ALL=C.UTF-8",
                                  "PATH=/usr/local/bin:/usr/bin:/bin"};
  if (const char* home = std::getenv("HOME")) env.push_back(std::string("HOME=") + home);
  return env;
}

// Whether the emulator's answers go back to the program (--answers).
bool gAnswers = true;

// Answers the emulator gives to status queries go back to the program.
void OnTerminalOutput(const char* bytes, std::size_t len, void* user) {
  static_cast<Pty*>(user)->Send(std::string_view(bytes, len));
}

// Starts cmd in a fresh 80 x 25 pty; t0 is taken right before the fork.
bool StartPty(Pty& p, const std::vector<std::string>& cmd, Clock::time_point* t0) {
  winsize ws{};
  ws.ws_row = kRows;
  ws.ws_col = kCols;
  int slave = -1;
  if (::openpty(&p.master, &slave, nullptr, nullptr, &ws) != 0) return false;
  p.vt = vterm_new(kRows, kCols);
  vterm_set_utf8(p.vt, 1);
  if (gAnswers) vterm_output_set_callback(p.vt, OnTerminalOutput, &p);
  p.screen = vterm_obtain_screen(p.vt);
  vterm_screen_enable_altscreen(p.screen, 1);
  vterm_screen_reset(p.screen, 1);

  std::vector<char*> argv;
  for (const std::string& a : cmd) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const std::vector<std::string> env = Environment();
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  *t0 = Clock::now();
  p.pid = ::fork();
  if (p.pid < 0) return false;
  if (p.pid == 0) {
    ::close(p.master);
    if (::login_tty(slave) != 0) ::_exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(slave);
  ::fcntl(p.master, F_SETFD, FD_CLOEXEC);
  return true;
}

bool Blank(const Frame& f) {
  return std::all_of(f.begin(), f.end(), [&](const Look& l) { return l == f.front() && l.ch == ' '; });
}

// Sends the keys one by one, 100 ms apart.
void SendKeys(Pty& p, const std::vector<Key>& keys) {
  for (const Key& k : keys) {
    p.Send(k.bytes);
    const auto t = Clock::now();
    while (MsSince(t) < kKeyQuietMs)
      if (!p.ReadOnce(10) && p.closed) break;
  }
}

// Reads until the output has been quiet for kSettleMs, or for kKeyQuietMs
// once kSettleLimitMs have passed since t0 (a program that blinks by itself).
void WaitQuiet(Pty& p, Clock::time_point t0) {
  auto quiet = Clock::now();
  while (!p.closed) {
    if (p.ReadOnce(20)) quiet = Clock::now();
    const double q = MsSince(quiet);
    if (q >= kSettleMs || (q >= kKeyQuietMs && MsSince(t0) >= kSettleLimitMs)) break;
  }
}

// The settled frame of a calibration run (see the top of the file).
bool SettledFrame(const std::vector<std::string>& cmd, const std::vector<Key>& quit, Frame* out) {
  Pty p;
  Clock::time_point t0;
  if (!StartPty(p, cmd, &t0)) return false;
  bool have = false, haveShort = false;
  Frame beforeShortQuiet;
  auto quiet = Clock::now();
  while (MsSince(quiet) < kSettleMs && !p.closed && MsSince(t0) < kSettleLimitMs) {
    if (p.ReadOnce(20)) {
      Frame f = p.Snapshot();
      if (!Blank(f)) {
        *out = std::move(f);
        have = true;
      }
      quiet = Clock::now();
    } else if (have && !haveShort && MsSince(quiet) >= kKeyQuietMs) {
      beforeShortQuiet = *out;
      haveShort = true;
    }
  }
  if (!p.closed && MsSince(quiet) < kSettleMs && haveShort) *out = beforeShortQuiet;
  SendKeys(p, quit);
  p.WaitExit(5000);
  return have;
}

// The emulated screen as text, for looking at a session by eye.
void DumpScreen(const Frame& f) {
  for (int r = 0; r < kRows; ++r) {
    std::string line;
    for (int c = 0; c < kCols; ++c) {
      const std::uint32_t ch = f[static_cast<std::size_t>(r * kCols + c)].ch;
      if (ch < 0x80) {
        line += static_cast<char>(ch);
      } else if (ch < 0x800) {
        line += static_cast<char>(0xC0 | (ch >> 6));
        line += static_cast<char>(0x80 | (ch & 0x3F));
      } else {
        line += static_cast<char>(0xE0 | (ch >> 12));
        line += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        line += static_cast<char>(0x80 | (ch & 0x3F));
      }
    }
    std::fprintf(stderr, "%2d|%s\n", r + 1, line.c_str());
  }
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The sum over the process's threads of the first number after key in
// /proc/PID/task/TID/file (key empty: the file's first number); -1 when none is readable.
long SumOverThreads(pid_t pid, const char* file, const char* key) {
  char dirPath[64];
  std::snprintf(dirPath, sizeof dirPath, "/proc/%d/task", static_cast<int>(pid));
  DIR* dir = ::opendir(dirPath);
  if (dir == nullptr) return -1;
  long sum = -1;
  while (const dirent* e = ::readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    char path[384];
    std::snprintf(path, sizeof path, "%s/%s/%s", dirPath, e->d_name, file);
    FILE* f = std::fopen(path, "r");
    if (f == nullptr) continue;
    char line[256];
    long value = -1;
    while (value < 0 && std::fgets(line, sizeof line, f) != nullptr) {
      const std::size_t keyLength = std::strlen(key);
      if (std::strncmp(line, key, keyLength) == 0) value = std::strtol(line + keyLength, nullptr, 10);
    }
    std::fclose(f);
    if (value >= 0) sum = (sum < 0 ? 0 : sum) + value;
  }
  ::closedir(dir);
  return sum;
}

// CPU time the program's threads have run, in ns.
long CpuNs(pid_t pid) { return SumOverThreads(pid, "schedstat", ""); }

// Times the program's threads went to sleep of their own accord.
long Wakeups(pid_t pid) { return SumOverThreads(pid, "status", "voluntary_ctxt_switches:"); }

char ProcState(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  FILE* f = std::fopen(path, "r");
  if (f == nullptr) return '?';
  char buf[512] = {};
  const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  const char* close = std::strrchr(buf, ')');
  return close != nullptr && close + 2 < buf + n ? close[2] : '?';
}

struct Options {
  int runs = 20;
  double seconds = 5;
  std::vector<Key> keys;
  std::vector<Key> quit;
  const char* logPath = nullptr;
  bool dump = false;
  std::vector<std::vector<std::string>> commands;
};

int Startup(const Options& o) {
  const std::vector<std::string>& cmd = o.commands.front();
  Frame target;
  if (!SettledFrame(cmd, o.quit, &target)) {
    std::fprintf(stderr, "pty_driver: %s drew no frame\n", cmd.front().c_str());
    return 1;
  }
  std::vector<double> times, rss, frameBytes, faults, cpu;
  for (int run = 0; run < o.runs; ++run) {
    Pty p;
    Clock::time_point t0;
    if (!StartPty(p, cmd, &t0)) return 1;
    double at = -1;
    while (at < 0 && !p.closed && MsSince(t0) < 5000) {
      if (!p.ReadOnce(50)) continue;
      const double t = MsSince(t0);
      if (p.Snapshot() == target) {
        at = t;
        frameBytes.push_back(static_cast<double>(p.bytes));
      }
    }
    if (at < 0) {
      std::fprintf(stderr, "pty_driver: run %d never showed the settled frame\n", run);
      return 1;
    }
    times.push_back(at);
    SendKeys(p, o.quit);
    if (!p.WaitExit(5000)) {
      std::fprintf(stderr, "pty_driver: %s did not end after the quit keys\n", cmd.front().c_str());
      return 1;
    }
    rss.push_back(static_cast<double>(p.usage.ru_maxrss));
    faults.push_back(static_cast<double>(p.usage.ru_minflt));
    cpu.push_back(static_cast<double>(p.usage.ru_utime.tv_sec + p.usage.ru_stime.tv_sec) * 1e3 +
                  static_cast<double>(p.usage.ru_utime.tv_usec + p.usage.ru_stime.tv_usec) / 1e3);
  }
  std::printf("first_frame_ms %.3f\n", Median(times));
  std::printf("first_frame_ms_min %.3f\n", *std::min_element(times.begin(), times.end()));
  std::printf("first_frame_bytes %.0f\n", Median(frameBytes));
  std::printf("peak_rss_kb %.0f\n", Median(rss));
  std::printf("page_faults %.0f\n", Median(faults));
  std::printf("cpu_ms %.3f\n", Median(cpu));
  return 0;
}

int Session(const Options& o) {
  const std::vector<std::string>& cmd = o.commands.front();
  Pty p;
  if (o.logPath != nullptr) p.log = std::fopen(o.logPath, "wb");
  Clock::time_point t0;
  if (!StartPty(p, cmd, &t0)) return 1;
  WaitQuiet(p, t0);
  const std::size_t firstFrameBytes = p.bytes;
  std::printf("first_frame_bytes %zu\n", firstFrameBytes);
  std::printf("#key name cells bytes cpu_us\n");
  std::vector<double> cpu;
  long totalCells = 0, totalBytes = 0;
  int n = 0;
  for (const Key& k : o.keys) {
    const Frame before = p.Snapshot();
    const long cpu0 = CpuNs(p.pid);
    const std::size_t bytes0 = p.bytes;
    p.Send(k.bytes);
    auto last = Clock::now();
    for (;;) {
      if (p.ReadOnce(10)) {
        last = Clock::now();
        continue;
      }
      if (MsSince(last) >= kKeyQuietMs && ProcState(p.pid) == 'S') break;
      if (p.closed) break;
    }
    const long cpu1 = CpuNs(p.pid);
    const Frame after = p.Snapshot();
    long cells = 0;
    for (std::size_t i = 0; i < after.size(); ++i) cells += after[i] == before[i] ? 0 : 1;
    const long bytes = static_cast<long>(p.bytes - bytes0);
    const double us = (cpu1 - cpu0) / 1000.0;
    ++n;
    std::printf("key %d %s %ld %ld %.1f\n", n, k.name.c_str(), cells, bytes, us);
    if (p.log != nullptr) std::fprintf(p.log, "\n=== after key %d (%s)\n", n, k.name.c_str());
    if (o.dump) DumpScreen(after);
    cpu.push_back(us);
    totalCells += cells;
    totalBytes += bytes;
  }
  SendKeys(p, o.quit);
  if (!p.WaitExit(5000)) {
    std::fprintf(stderr, "pty_driver: %s did not end after the quit keys\n", cmd.front().c_str());
    return 1;
  }
  if (p.log != nullptr) std::fclose(p.log);
  std::printf("keys %d\n", n);
  std::printf("cells_total %ld\n", totalCells);
  std::printf("bytes_total %ld\n", totalBytes);
  std::printf("cpu_us_median %.1f\n", Median(cpu));
  std::printf("peak_rss_kb %ld\n", p.usage.ru_maxrss);
  std::printf("user_ms %.3f\n", static_cast<double>(p.usage.ru_utime.tv_sec) * 1e3 +
                                   static_cast<double>(p.usage.ru_utime.tv_usec) / 1e3);
  std::printf("sys_ms %.3f\n", static_cast<double>(p.usage.ru_stime.tv_sec) * 1e3 +
                                  static_cast<double>(p.usage.ru_stime.tv_usec) / 1e3);
  return 0;
}

int Idle(const Options& o) {
  const std::vector<std::string>& cmd = o.commands.front();
  Pty p;
  Clock::time_point t0;
  if (!StartPty(p, cmd, &t0)) return 1;
  WaitQuiet(p, t0);
  SendKeys(p, o.keys);
  // The answer to the last key, and the Esc wait, are over well before this.
  for (const auto t = Clock::now(); MsSince(t) < 500 && !p.closed;) p.ReadOnce(10);
  if (p.closed) {
    std::fprintf(stderr, "pty_driver: %s ended before the idle time\n", cmd.front().c_str());
    return 1;
  }
  const Frame start = p.Snapshot();
  int blinkAttr = 0;
  for (const Look& l : start) blinkAttr += l.blink ? 1 : 0;
  std::vector<bool> changed(start.size());
  const std::size_t bytes0 = p.bytes;
  const long cpu0 = CpuNs(p.pid), wake0 = Wakeups(p.pid);
  const auto w0 = Clock::now();
  while (MsSince(w0) < o.seconds * 1000 && !p.closed) {
    if (!p.ReadOnce(20)) continue;
    const Frame now = p.Snapshot();
    for (std::size_t i = 0; i < now.size(); ++i)
      if (!(now[i] == start[i])) changed[i] = true;
  }
  const long cpu1 = CpuNs(p.pid), wake1 = Wakeups(p.pid);
  const double seconds = MsSince(w0) / 1000;
  if (cpu0 < 0 || cpu1 < 0 || wake0 < 0 || wake1 < 0 || p.closed) {
    std::fprintf(stderr, "pty_driver: %s ended during the idle time\n", cmd.front().c_str());
    return 1;
  }
  std::printf("idle_s %.3f\n", seconds);
  std::printf("bytes_per_s %.1f\n", static_cast<double>(p.bytes - bytes0) / seconds);
  std::printf("cpu_ms_per_s %.4f\n", static_cast<double>(cpu1 - cpu0) / 1e6 / seconds);
  std::printf("wakeups_per_s %.2f\n", static_cast<double>(wake1 - wake0) / seconds);
  std::printf("blink_attr_cells %d\n", blinkAttr);
  std::printf("cells_changed %ld\n", static_cast<long>(std::count(changed.begin(), changed.end(), true)));
  if (o.dump) DumpScreen(start);
  SendKeys(p, o.quit);
  if (!p.WaitExit(5000)) {
    std::fprintf(stderr, "pty_driver: %s did not end after the quit keys\n", cmd.front().c_str());
    return 1;
  }
  return 0;
}

int Run(const Options& o) {
  std::vector<std::vector<double>> times(o.commands.size()), rss(o.commands.size());
  for (int run = 0; run < o.runs + 1; ++run) {
    for (std::size_t i = 0; i < o.commands.size(); ++i) {
      // "@pipe" in front of a command sends its standard output into a pipe
      // that is read and thrown away (GNU grep stops at the first match when
      // its output is /dev/null); otherwise it goes to /dev/null.
      const bool toPipe = o.commands[i].front() == "@pipe";
      std::vector<char*> argv;
      for (std::size_t a = toPipe ? 1 : 0; a < o.commands[i].size(); ++a)
        argv.push_back(const_cast<char*>(o.commands[i][a].c_str()));
      argv.push_back(nullptr);
      int out[2] = {-1, -1};
      if (toPipe && ::pipe(out) != 0) return 1;
      const auto t0 = Clock::now();
      const pid_t pid = ::fork();
      if (pid < 0) return 1;
      if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(toPipe ? out[1] : null, 1);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
      }
      if (toPipe) {
        ::close(out[1]);
        char sink[65536];
        while (::read(out[0], sink, sizeof sink) > 0) {
        }
        ::close(out[0]);
      }
      int status = 0;
      rusage usage{};
      ::wait4(pid, &status, 0, &usage);
      const double ms = MsSince(t0);
      if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
        std::fprintf(stderr, "pty_driver: cannot run %s\n", argv[0]);
        return 1;
      }
      if (run == 0) continue;  // the warm-up round
      times[i].push_back(ms);
      rss[i].push_back(static_cast<double>(usage.ru_maxrss));
    }
  }
  for (std::size_t i = 0; i < o.commands.size(); ++i) {
    std::printf("cmd%zu_ms %.3f\n", i + 1, Median(times[i]));
    std::printf("cmd%zu_ms_min %.3f\n", i + 1, *std::min_element(times[i].begin(), times[i].end()));
    std::printf("cmd%zu_peak_rss_kb %.0f\n", i + 1, Median(rss[i]));
  }
  return 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: pty_driver startup [--runs N] [--quit KEYS] [--answers 0] -- CMD...\n"
               "       pty_driver session --keys KEYS [--quit KEYS] [--log FILE] [--dump 1] -- CMD...\n"
               "       pty_driver idle [--keys KEYS] [--seconds S] [--quit KEYS] [--dump 1] -- CMD...\n"
               "       pty_driver run [--runs N] -- [@pipe] CMD... [::: [@pipe] CMD...]...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string_view mode = argv[1];
  Options o;
  int i = 2;
  for (; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (i + 1 >= argc) return Usage();
    if (a == "--runs") {
      o.runs = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--seconds") {
      o.seconds = std::max(0.5, std::atof(argv[++i]));
    } else if (a == "--keys") {
      o.keys = ParseKeys(argv[++i]);
    } else if (a == "--quit") {
      o.quit = ParseKeys(argv[++i]);
    } else if (a == "--log") {
      o.logPath = argv[++i];
    } else if (a == "--answers") {
      gAnswers = std::string_view(argv[++i]) != "0";
    } else if (a == "--dump") {
      o.dump = std::string_view(argv[++i]) == "1";
    } else {
      return Usage();
    }
  }
  o.commands.emplace_back();
  for (; i < argc; ++i) {
    if (std::string_view(argv[i]) == ":::") {
      o.commands.emplace_back();
    } else {
      o.commands.back().push_back(argv[i]);
    }
  }
  for (const auto& c : o.commands)
    if (c.empty()) return Usage();
  ::signal(SIGPIPE, SIG_IGN);
  if (mode == "startup") return Startup(o);
  if (mode == "session") return Session(o);
  if (mode == "idle") return Idle(o);
  if (mode == "run") return Run(o);
  return Usage();
}
