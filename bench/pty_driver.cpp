// pty_driver: whole-process figures, measured from outside the program.
//
//   pty_driver startup [--runs N] [--quit KEYS] [--answers 0] -- CMD [ARGS...]
//       Time from fork to the first complete frame on an 80 x 25 pseudo-terminal
//       (--size ROWSxCOLS, with every command: another size)
//       and the program's peak RSS (VmHWM, read once the frame has settled;
//       the run is ended by the keys KEYS, if any).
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
// Every mode but run takes --terminal 256|palette|direct: the emulator as
// it is (xterm-256color, no palette: the program draws in 256 colours), one
// that also keeps a palette and answers for it as st does (the program sets
// it to the VGA colours and draws with its 16 entries), or COLORTERM=truecolor
// in the program's environment (direct colour).
//
// KEYS is a comma-separated list of key names (right, left, up, down, home,
// end, enter, esc, or literal characters), sent as an xterm sends them.
//
// The first complete frame: the output is fed to a terminal emulator
// (libvterm, 80 x 25, xterm-256color) through the end-to-end tests' own pty
// session (tests/pty/pty_session.h), whose rule says when the screen has
// settled: the output quiet for 300 ms, or only blinking going on (then the
// on phase, in which a frame is drawn), or the program ended (then the last
// screen that was not blank: a program that leaves the alternate screen as it
// ends, like dialog, is caught before it left). A calibration run learns the
// settled frame. In the timed runs the first frame is complete at the first
// read from the pty master after which the emulated screen equals the settled
// frame in every cell (character, colours, bold, blink, reverse). The same
// rule serves every program measured.
//
// A key's answer is complete when the screen has settled with a quiet of
// 100 ms (more than the 25 ms an Esc waits for the rest of a sequence, less
// than a blink phase) and the program sleeps. CPU time is the sum of run time of the program's threads from
// /proc/PID/task/*/schedstat.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "tests/pty/pty_session.h"

namespace {

using Clock = std::chrono::steady_clock;

// The pseudo-terminal's size (--size).
int gRows = 25;
int gCols = 80;
constexpr int kSettleMs = 300;
constexpr int kSettleLimitMs = 3000;  // the longest a screen may take to settle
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

using e2e::ScreenImage;
using e2e::Session;

// Whether the emulator's answers go back to the program (--answers).
bool gAnswers = true;
// The terminal the program meets (--terminal).
enum class Terminal { Colours256, Palette, Direct };
Terminal gTerminal = Terminal::Colours256;

// Starts cmd in a fresh pty of gRows x gCols; the session's start time is taken right
// before the fork.
bool StartPty(Session& p, const std::vector<std::string>& cmd) {
  e2e::LaunchOptions options;
  options.argv = cmd;
  options.rows = gRows;
  options.cols = gCols;
  options.terminalAnswers = gAnswers;
  if (gTerminal == Terminal::Direct) {
    options.env = e2e::StandardEnvironment();
    options.env.push_back("COLORTERM=truecolor");
  } else if (gTerminal == Terminal::Palette) {
    // A theme's palette, not VGA's, as the answers come: the program sets it.
    options.palette.on = gAnswers;
    for (int n = 0; n < 16; ++n) options.palette.entries[n] = 0x203040u + static_cast<std::uint32_t>(n) * 0x080808u;
  }
  std::string reason;
  if (e2e::Start(p, options, &reason)) return true;
  std::fprintf(stderr, "pty_driver: cannot start %s: %s\n", cmd.front().c_str(), reason.c_str());
  return false;
}

// Sends the keys one by one, each answer settled.
void SendKeys(Session& p, const std::vector<Key>& keys) {
  for (const Key& k : keys) {
    e2e::Send(p, k.bytes);
    e2e::Settle(p, kKeyQuietMs);
  }
}

// Sends the quit keys and waits for the end; false (with a message) after 5 s.
bool Quit(Session& p, const std::vector<Key>& quit, const std::string& name) {
  SendKeys(p, quit);
  if (e2e::WaitForExit(p, 5000)) return true;
  std::fprintf(stderr, "pty_driver: %s did not end after the quit keys\n", name.c_str());
  return false;
}

// The settled frame of a calibration run (see the top of the file).
bool SettledFrame(const std::vector<std::string>& cmd, const std::vector<Key>& quit, ScreenImage* out) {
  Session p;
  if (!StartPty(p, cmd)) return false;
  e2e::Settle(p, kSettleMs, kSettleLimitMs, out);
  SendKeys(p, quit);
  e2e::WaitForExit(p, 5000);
  return out->inked > 0;
}

double MsSince(const Session& p) { return MsSince(p.started); }

// The program's peak resident set so far (VmHWM), in KB; 0 if unknown. The
// rusage of the forked child would count the driver's own pages from before
// the exec (its libvterm screen grows with the pty), so the program's own
// figure is read from /proc while it runs.
long PeakRssKb(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
  FILE* f = std::fopen(path, "r");
  if (f == nullptr) return 0;
  char line[256];
  long kb = 0;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atol(line + 6);
  }
  std::fclose(f);
  return kb;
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
  ScreenImage target;
  if (!SettledFrame(cmd, o.quit, &target)) {
    std::fprintf(stderr, "pty_driver: %s drew no frame\n", cmd.front().c_str());
    return 1;
  }
  std::vector<double> times, rss, frameBytes, faults, cpu;
  for (int run = 0; run < o.runs; ++run) {
    Session p;
    if (!StartPty(p, cmd)) return 1;
    double at = -1;
    while (at < 0 && !p.outputClosed && MsSince(p) < 5000) {
      if (!e2e::ReadOnce(p, 50)) continue;
      const double t = MsSince(p);
      if (e2e::ImageOf(p) == target) {
        at = t;
        frameBytes.push_back(static_cast<double>(p.output.size()));
      }
    }
    if (at < 0) {
      std::fprintf(stderr, "pty_driver: run %d never showed the settled frame\n", run);
      return 1;
    }
    times.push_back(at);
    e2e::Settle(p, kKeyQuietMs);
    const long peak = PeakRssKb(p.pid);
    if (!Quit(p, o.quit, cmd.front())) return 1;
    rss.push_back(static_cast<double>(peak));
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

// Copies what the program wrote since the last call to the log, if there is one.
void Log(FILE* log, const Session& p, std::size_t* logged) {
  if (log == nullptr) return;
  std::fwrite(p.output.data() + *logged, 1, p.output.size() - *logged, log);
  *logged = p.output.size();
}

int KeySession(const Options& o) {
  const std::vector<std::string>& cmd = o.commands.front();
  Session p;
  FILE* log = o.logPath != nullptr ? std::fopen(o.logPath, "wb") : nullptr;
  std::size_t logged = 0;
  if (!StartPty(p, cmd)) return 1;
  // A program run under a tool (VREX_E2E_WRAPPER) may take long to write anything.
  while (p.output.empty() && !p.outputClosed && MsSince(p) < 60000) e2e::ReadOnce(p, 100);
  e2e::Settle(p, kSettleMs, kSettleLimitMs);
  const std::size_t firstFrameBytes = p.output.size();
  std::printf("first_frame_bytes %zu\n", firstFrameBytes);
  std::printf("#key name cells bytes cpu_us\n");
  std::vector<double> cpu;
  long totalCells = 0, totalBytes = 0;
  int n = 0;
  for (const Key& k : o.keys) {
    const ScreenImage before = e2e::ImageOf(p);
    const long cpu0 = CpuNs(p.pid);
    const std::size_t bytes0 = p.output.size();
    e2e::Send(p, k.bytes);
    e2e::Settle(p, kKeyQuietMs);
    while (!p.outputClosed && ProcState(p.pid) != 'S') e2e::ReadOnce(p, 10);
    const long cpu1 = CpuNs(p.pid);
    const ScreenImage after = e2e::ImageOf(p);
    long cells = 0;
    for (std::size_t i = 0; i < after.cells.size(); ++i) cells += after.cells[i] == before.cells[i] ? 0 : 1;
    const long bytes = static_cast<long>(p.output.size() - bytes0);
    const double us = (cpu1 - cpu0) / 1000.0;
    ++n;
    std::printf("key %d %s %ld %ld %.1f\n", n, k.name.c_str(), cells, bytes, us);
    Log(log, p, &logged);
    if (log != nullptr) std::fprintf(log, "\n=== after key %d (%s)\n", n, k.name.c_str());
    if (o.dump) std::fputs(e2e::ScreenDump(p).c_str(), stderr);
    cpu.push_back(us);
    totalCells += cells;
    totalBytes += bytes;
  }
  const long peak = PeakRssKb(p.pid);
  if (!Quit(p, o.quit, cmd.front())) return 1;
  Log(log, p, &logged);
  if (log != nullptr) std::fclose(log);
  std::printf("keys %d\n", n);
  std::printf("cells_total %ld\n", totalCells);
  std::printf("bytes_total %ld\n", totalBytes);
  std::printf("cpu_us_median %.1f\n", Median(cpu));
  std::printf("peak_rss_kb %ld\n", peak);
  std::printf("user_ms %.3f\n", static_cast<double>(p.usage.ru_utime.tv_sec) * 1e3 +
                                   static_cast<double>(p.usage.ru_utime.tv_usec) / 1e3);
  std::printf("sys_ms %.3f\n", static_cast<double>(p.usage.ru_stime.tv_sec) * 1e3 +
                                  static_cast<double>(p.usage.ru_stime.tv_usec) / 1e3);
  return 0;
}

int Idle(const Options& o) {
  const std::vector<std::string>& cmd = o.commands.front();
  Session p;
  if (!StartPty(p, cmd)) return 1;
  e2e::Settle(p, kSettleMs, kSettleLimitMs);
  SendKeys(p, o.keys);
  // The answer to the last key, and the Esc wait, are over well before this.
  for (const auto t = Clock::now(); MsSince(t) < 500 && !p.outputClosed;) e2e::ReadOnce(p, 10);
  if (p.outputClosed) {
    std::fprintf(stderr, "pty_driver: %s ended before the idle time\n", cmd.front().c_str());
    return 1;
  }
  const ScreenImage start = e2e::ImageOf(p);
  const std::string startDump = e2e::ScreenDump(p);
  int blinkAttr = 0;
  for (const e2e::TermCell& l : start.cells) blinkAttr += l.blink ? 1 : 0;
  std::vector<bool> changed(start.cells.size());
  const std::size_t bytes0 = p.output.size();
  const long cpu0 = CpuNs(p.pid), wake0 = Wakeups(p.pid);
  const auto w0 = Clock::now();
  while (MsSince(w0) < o.seconds * 1000 && !p.outputClosed) {
    if (!e2e::ReadOnce(p, 20)) continue;
    const ScreenImage now = e2e::ImageOf(p);
    for (std::size_t i = 0; i < now.cells.size(); ++i)
      if (!(now.cells[i] == start.cells[i])) changed[i] = true;
  }
  const long cpu1 = CpuNs(p.pid), wake1 = Wakeups(p.pid);
  const double seconds = MsSince(w0) / 1000;
  if (cpu0 < 0 || cpu1 < 0 || wake0 < 0 || wake1 < 0 || p.outputClosed) {
    std::fprintf(stderr, "pty_driver: %s ended during the idle time\n", cmd.front().c_str());
    return 1;
  }
  std::printf("idle_s %.3f\n", seconds);
  std::printf("bytes_per_s %.1f\n", static_cast<double>(p.output.size() - bytes0) / seconds);
  std::printf("cpu_ms_per_s %.4f\n", static_cast<double>(cpu1 - cpu0) / 1e6 / seconds);
  std::printf("wakeups_per_s %.2f\n", static_cast<double>(wake1 - wake0) / seconds);
  std::printf("blink_attr_cells %d\n", blinkAttr);
  std::printf("cells_changed %ld\n", static_cast<long>(std::count(changed.begin(), changed.end(), true)));
  if (o.dump) std::fputs(startDump.c_str(), stderr);
  return Quit(p, o.quit, cmd.front()) ? 0 : 1;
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
               "       (each mode also takes --size ROWSxCOLS, the pty's size; default 25x80,\n"
               "       and --terminal 256|palette|direct, the terminal the program meets; default 256)\n"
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
    } else if (a == "--size") {
      if (std::sscanf(argv[++i], "%dx%d", &gRows, &gCols) != 2 || gRows < 1 || gCols < 1) return Usage();
    } else if (a == "--answers") {
      gAnswers = std::string_view(argv[++i]) != "0";
    } else if (a == "--terminal") {
      const std::string_view t = argv[++i];
      if (t == "256") gTerminal = Terminal::Colours256;
      else if (t == "palette") gTerminal = Terminal::Palette;
      else if (t == "direct") gTerminal = Terminal::Direct;
      else return Usage();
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
  if (mode == "session") return KeySession(o);
  if (mode == "idle") return Idle(o);
  if (mode == "run") return Run(o);
  return Usage();
}
