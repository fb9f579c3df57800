// The built program's options, run with pipes for standard input and
// output: usage and its errors, odd target names, --list and --render ansi
// against tables, --render svg drawn by a real SVG renderer, --export and
// --import round trips, bad themes leaving the target as it was, and the
// checked save refusing a target that changed under it, interactive or not.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#if VREX_HAVE_PNG
#include <png.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/common/vga.h"
#include "tests/e2e/vterm_harness.h"

namespace {

using e2e::Marker;
using e2e::ProgramPath;
using e2e::SampleBlockOffset;

struct Ran {
  int exit = -1;  // -1: did not end by returning
  std::string out, err;
};

struct RunOptions {
  std::string input = "";        // standard input's bytes
  std::vector<std::string> env = {};  // NAME=value over the standard environment
  bool asNobody = false;         // as user and group nobody (the caller must be root)
  std::string program = ProgramPath;  // the program run
  std::string stdoutTo = "";     // "": a pipe, read back; "closed": closed; else a file opened for writing
  std::string workDir = "";      // where it runs; "": here
};

// Runs the program with args, standard input from options.input, and
// collects both outputs.
Ran RunProgram(const std::vector<std::string>& args, const RunOptions& options = {}) {
  std::vector<std::string> env = e2e::StandardEnvironment();
  for (const std::string& e : options.env) {
    const std::string name = e.substr(0, e.find('=') + 1);
    std::erase_if(env, [&name](const std::string& have) { return have.starts_with(name); });
    env.push_back(e);
  }
  std::vector<char*> argv = {const_cast<char*>(options.program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  int in[2], out[2], err[2];
  Ran r;
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return r;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    if (options.stdoutTo == "closed") {
      ::close(1);
    } else if (!options.stdoutTo.empty()) {
      const int to = ::open(options.stdoutTo.c_str(), O_WRONLY);
      if (to < 0 || ::dup2(to, 1) != 1) ::_exit(125);
    }
    if (!options.workDir.empty() && ::chdir(options.workDir.c_str()) != 0) ::_exit(124);
    if (options.asNobody && (::setgid(e2e::NobodyId) != 0 || ::setuid(e2e::NobodyId) != 0)) ::_exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  std::size_t sent = 0;
  if (options.input.empty()) {
    ::close(in[1]);
    in[1] = -1;
  }
  ::signal(SIGPIPE, SIG_IGN);
  while (out[0] >= 0 || err[0] >= 0) {
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
    if (::poll(fds, 3, 10000) <= 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].revents == 0) continue;
      char chunk[4096];
      const ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
      if (n > 0) {
        (i == 0 ? r.out : r.err).append(chunk, static_cast<std::size_t>(n));
      } else {
        ::close(fds[i].fd);
        (i == 0 ? out[0] : err[0]) = -1;
      }
    }
    if (fds[2].revents != 0) {
      const ssize_t n = ::write(in[1], options.input.data() + sent, options.input.size() - sent);
      if (n > 0) sent += static_cast<std::size_t>(n);
      if (n <= 0 || sent == options.input.size()) {
        ::close(in[1]);
        in[1] = -1;
      }
    }
  }
  if (in[1] >= 0) ::close(in[1]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}




// The lines of text, without their line ends.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  return lines;
}

// A theme without its comment lines.
std::string WithoutComments(const std::string& theme) {
  std::string kept;
  for (const std::string& line : Lines(theme))
    if (!line.starts_with("#")) kept += line + "\n";
  return kept;
}

class OptionsE2e : public e2e::TargetDirTest {
 protected:
  std::string Path(std::string_view name) const { return dir_ + "/" + std::string(name); }
  // A copy of the sample under name in the test's directory.
  std::string Copy(std::string_view name) {
    const std::string path = Path(name);
    EXPECT_TRUE(e2e::WriteFile(path, sample_));
    return path;
  }
};

TEST_F(OptionsE2e, HelpAndVersion) {
  const Ran help = RunProgram({"--help"});
  EXPECT_EQ(help.exit, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_TRUE(help.out.starts_with("Usage: vrex-setup [OPTION...] [TARGET...]\n")) << help.out;
  for (const char* option : {"--help", "--version", "--list", "--export", "--import FILE", "--set NAME=COLOUR",
                             "--render svg|html|ansi", "--check", "--themes", "--"}) {
    EXPECT_NE(help.out.find(std::string("\n  ") + option + " "), std::string::npos) << option << " not in\n" << help.out;
  }
  const Ran version = RunProgram({"--version"});
  EXPECT_EQ(version.exit, 0);
  const std::vector<std::string> lines = Lines(version.out);
  ASSERT_EQ(lines.size(), 5u) << version.out;
  EXPECT_EQ(lines[0], "vrex-setup " VREX_VERSION) << "not the project's version";
  EXPECT_EQ(lines[1], "Copyright (c) 2026 The vrex-setup authors") << "not LICENSE's copyright line";
  EXPECT_TRUE(lines[2].starts_with("License MIT")) << lines[2];
  // Both read in a terminal of 80 columns.
  for (const Ran* r : {&help, &version}) {
    for (const std::string& line : Lines(r->out)) EXPECT_LE(line.size(), 79u) << line;
  }
}

// --help and --version win wherever they stand, over an action, a target
// and a mistake; but after "--" they are targets.
struct WinnerCase {
  const char* name;
  std::vector<std::string> args;
  const char* shows;  // "help" or "version"
};

const WinnerCase WinnerCases[] = {
    {"HelpAfterAnAction", {"--list", "--help", "no-such-file"}, "help"},
    {"HelpBeforeAnAction", {"--help", "--list"}, "help"},
    {"HelpAfterAnUnknownOption", {"--colour", "--help"}, "help"},
    {"HelpWithASave", {"--set", "Help=1E", "TARGET", "--help"}, "help"},
    {"VersionAfterTwoTargets", {"--export", "a", "b", "--version"}, "version"},
    {"TheFirstOfTheTwo", {"--version", "--help"}, "version"},
};

class WinnerTest : public OptionsE2e, public testing::WithParamInterface<WinnerCase> {};

TEST_P(WinnerTest, ShowsItAndTouchesNothing) {
  std::vector<std::string> args = GetParam().args;
  for (std::string& a : args)
    if (a == "TARGET") a = target_;
  const Ran r = RunProgram(args);
  EXPECT_EQ(r.exit, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, RunProgram({std::string("--") + GetParam().shows}).out);
  EXPECT_TRUE(e2e::ReadFile(target_) == sample_);
}

INSTANTIATE_TEST_SUITE_P(Winners, WinnerTest, testing::ValuesIn(WinnerCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(OptionsE2e, HelpAfterTheEndOfOptionsIsATarget) {
  const Ran r = RunProgram({"--list", "--", "--help"}, {.workDir = dir_});
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "vrex-setup: Unable to open file --help: No such file or directory\n");
}

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  const char* message;
};

const UsageCase UsageCases[] = {
    {"UnknownOption", {"--colour"}, "vrex-setup: unknown option '--colour'; see vrex-setup --help"},
    {"UnknownOptionEscaped", {"--x\x1b[2J"}, "vrex-setup: unknown option '--x\\e[2J'; see vrex-setup --help"},
    {"UnknownAfterAnAction", {"--list", "--lsit"}, "vrex-setup: unknown option '--lsit'; see vrex-setup --help"},
    {"NoValue", {"--import"}, "vrex-setup: the option '--import' needs a value; see vrex-setup --help"},
    {"ValueForAFlag", {"--list=all"}, "vrex-setup: the option '--list' takes no value; see vrex-setup --help"},
    {"UnknownFormat", {"--render", "png"}, "vrex-setup: --render takes svg, html or ansi, not 'png'; see vrex-setup --help"},
    {"TwoActions", {"--list", "--export"}, "vrex-setup: the option '--export' goes with no other action; see vrex-setup --help"},
    {"ImportTwice", {"--import", "a", "--import=b"}, "vrex-setup: the option '--import' is given twice; see vrex-setup --help"},
    {"RenderTwice", {"--render", "svg", "--render=html"}, "vrex-setup: the option '--render' is given twice; see vrex-setup --help"},
    {"RenderTwiceAlike", {"--render=svg", "--render", "svg"}, "vrex-setup: the option '--render' is given twice; see vrex-setup --help"},
    // Given a value, --help and --version win no more: the value was a mistake.
    {"ValueForHelp", {"--help=x"}, "vrex-setup: the option '--help' takes no value; see vrex-setup --help"},
    {"ValueForHelpBesideHelp", {"--help", "--help=x"}, "vrex-setup: the option '--help' takes no value; see vrex-setup --help"},
    {"ValueForVersion", {"--list", "--version="}, "vrex-setup: the option '--version' takes no value; see vrex-setup --help"},
    {"ASecondTargetToRead", {"--list", "b.exe"}, "vrex-setup: --list reads one target, not also 'b.exe'; see vrex-setup --help"},
    {"ASecondTargetToRender", {"--render=svg", "--", "-b"}, "vrex-setup: --render reads one target, not also '-b'; see vrex-setup --help"},
    {"ATargetForThemes", {"--themes"}, "vrex-setup: --themes takes no target, not '"},
    // Nothing after "--" is a value, nor "--" itself.
    {"EndOfOptionsIsNoValue", {"--import", "--", "x"}, "vrex-setup: the option '--import' needs a value; see vrex-setup --help"},
    {"NoValueBeforeTheEnd", {"--set", "--", "Help=1E"}, "vrex-setup: the option '--set' needs a value; see vrex-setup --help"},
    // An empty value is none: the colours would be saved unchanged.
    {"EmptyValueAfterTheSign", {"--set="}, "vrex-setup: the option '--set' needs a value; see vrex-setup --help"},
    {"EmptyValueApart", {"--set", ""}, "vrex-setup: the option '--set' needs a value; see vrex-setup --help"},
    {"EmptyThemeName", {"--import="}, "vrex-setup: the option '--import' needs a value; see vrex-setup --help"},
    {"TheFirstMistakeIsSaid", {"--colour", "--lsit"}, "vrex-setup: unknown option '--colour'; see vrex-setup --help"},
};

class UsageTest : public OptionsE2e, public testing::WithParamInterface<UsageCase> {};

TEST_P(UsageTest, OneLineOnStandardErrorExitTwoTargetUntouched) {
  // The target first, so that an option at the end finds no value.
  std::vector<std::string> args = {target_};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  const Ran r = RunProgram(args);
  EXPECT_EQ(r.exit, 2);
  EXPECT_EQ(r.out, "");
  std::string message = GetParam().message;
  if (message.ends_with("'")) message += target_ + "'; see vrex-setup --help";
  EXPECT_EQ(r.err, message + "\n");
  EXPECT_TRUE(e2e::ReadFile(target_) == sample_);
}

INSTANTIATE_TEST_SUITE_P(UsageErrors, UsageTest, testing::ValuesIn(UsageCases),
                         [](const auto& p) { return std::string(p.param.name); });

// The sample's elements as --list shows them off a terminal, in menu order.
const char* const SampleList[] = {
    "PickCommonSelect       3  1F  white on blue",
    "PickCommonUnselect     0  30  black on cyan",
    "PickDirectorySelect    5  1E  yellow on blue",
    "PickDirectoryUnselect  4  31  blue on cyan",
    "PickFrame              1  3F  white on cyan",
    "PickHeader             2  3E  yellow on cyan",
    "MarkSelect            10  2F  white on green",
    "MarkUnselect           6  70  black on lightgray",
    "BodyDef                8  1F  white on blue",
    "BodyUndef              7  17  lightgray on blue",
    "BodyFix                9  1E  yellow on blue",
    "BodyNotst             20  1B  lightcyan on blue",
    "StatusSelect          15  1E  yellow on blue",
    "StatusUnselect        11  30  black on cyan",
    "ErrorSelect           13  70  black on lightgray",
    "ErrorUnselect         12  4F  white on red",
    "RequestSelect         16  0F  white on black",
    "RequestUnselect       14  5F  white on magenta",
    "EditorBody            17  70  black on lightgray",
    "EditorFrame           18  71  blue on lightgray",
    "Help                  19  30  black on cyan",
};

TEST_F(OptionsE2e, ListShowsEveryElementInMenuOrder) {
  const Ran r = RunProgram({"--list", target_});
  EXPECT_EQ(r.exit, 0);
  EXPECT_EQ(r.err, "");
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), std::size(SampleList)) << r.out;
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], SampleList[i]);
  // A blinking colour says so.
  ASSERT_EQ(RunProgram({"--set", "Help=white on red blinking", target_}).exit, 0);
  EXPECT_EQ(Lines(RunProgram({"--list", target_}).out).back(), "Help                  19  CF  white on red blinking");
}

// On a terminal each line ends in a sample drawn as the program draws it:
// the VGA colours' nearest of xterm's 256 here.
TEST_F(OptionsE2e, ListOnATerminalDrawsASampleInTheColours) {
  e2e::LaunchOptions options;
  options.argv = {ProgramPath, "--list", target_};
  options.rows = 30;
  e2e::Session s;
  ASSERT_TRUE(e2e::Start(s, options));
  ASSERT_TRUE(e2e::WaitForExit(s));
  EXPECT_EQ(e2e::ExitCode(s), 0);
  for (std::size_t i = 0; i < std::size(SampleList); ++i) {
    SCOPED_TRACE(SampleList[i]);
    const int row = static_cast<int>(i) + 1;
    const std::string text = e2e::RowText(s, row);
    ASSERT_TRUE(text.starts_with(SampleList[i])) << e2e::ScreenDump(s);
    const std::size_t at = text.find(" Sample");
    ASSERT_NE(at, std::string::npos) << text;
    const std::uint8_t attr = static_cast<std::uint8_t>(std::stoi(std::string(SampleList[i]).substr(26, 2), nullptr, 16));
    for (int col = static_cast<int>(at) + 1; col <= static_cast<int>(at) + 8; ++col) {
      const e2e::TermCell c = e2e::CellAt(s, row, col);
      EXPECT_EQ(e2e::PcColourShown(c.fgRgb), attr & 0x0F) << "column " << col;
      EXPECT_EQ(e2e::PcColourShown(c.bgRgb), attr >> 4) << "column " << col;
    }
    // The words before it are in the terminal's own colours.
    EXPECT_EQ(e2e::CellAt(s, row, 1).bg, e2e::DefaultColour);
  }
}

struct AnsiCase {
  const char* name;
  const char* term;
  const char* colorterm;
  // Row 1 begins black on cyan, then "HEX" in yellow on blue.
  const char* start;
  const char* hex;
};

const AnsiCase AnsiCases[] = {
    {"Colours256", "xterm-256color", "", "\x1b[0;38;5;16;48;5;37m", "\x1b[38;5;227;48;5;19mHEX"},
    {"Direct", "xterm-256color", "truecolor", "\x1b[0;38;2;0;0;0;48;2;0;170;170m", "\x1b[38;2;255;255;85;48;2;0;0;170mHEX"},
    {"Sixteen", "xterm-16color", "", "\x1b[0;30;46m", "\x1b[93;44mHEX"},
    {"EightAndBold", "xterm", "", "\x1b[0;30;46m", "\x1b[1;33;44mHEX"},
    {"Monochrome", "vt100", "", "\x1b[0;7m", "\x1b[1mHEX"},
    {"UnknownTerminalGetsVga", "vrex-no-such-terminal", "", "\x1b[0;38;2;0;0;0;48;2;0;170;170m",
     "\x1b[38;2;255;255;85;48;2;0;0;170mHEX"},
};

class AnsiTest : public OptionsE2e, public testing::WithParamInterface<AnsiCase> {};

// The SGR sequences taken out: what the text shows.
std::string PlainText(const std::string& sgr) {
  std::string plain;
  for (std::size_t i = 0; i < sgr.size(); ++i) {
    if (sgr[i] == '\x1b') {
      while (i < sgr.size() && sgr[i] != 'm') ++i;
      continue;
    }
    plain += sgr[i];
  }
  return plain;
}

TEST_P(AnsiTest, RowsInTheColourRulesOfTheTerminal) {
  const AnsiCase& c = GetParam();
  const Ran r = RunProgram({"--render", "ansi", target_}, {"", {std::string("TERM=") + c.term, std::string("COLORTERM=") + c.colorterm}});
  EXPECT_EQ(r.exit, 0);
  const std::vector<std::string> rows = Lines(r.out);
  ASSERT_EQ(rows.size(), 10u) << r.out;
  EXPECT_TRUE(rows[0].starts_with(std::string(c.start) + "ADRESS:8000 ")) << rows[0];
  EXPECT_NE(rows[0].find(std::string("UNDEFINE:") + c.hex), std::string::npos) << rows[0];
  EXPECT_EQ(PlainText(rows[0]), "ADRESS:8000        MODE:ASM        UNDEFINE:HEX        MODIFIED        Mem:340k ");
  EXPECT_EQ(PlainText(rows[9]), std::string(32, ' ') + "It's help string" + std::string(32, ' '));
  for (const std::string& row : rows) {
    EXPECT_TRUE(row.ends_with("\x1b[0m") || row.ends_with("\x1b[m")) << "the row does not end in a reset: " << row;
  }
}

INSTANTIATE_TEST_SUITE_P(AnsiTerminals, AnsiTest, testing::ValuesIn(AnsiCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(OptionsE2e, RenderShowsNoBlinking) {
  ASSERT_EQ(RunProgram({"--set", "Help=white on red blinking", target_}).exit, 0);
  const Ran r = RunProgram({"--render", "ansi", target_}, {"", {"TERM=xterm-256color", "COLORTERM=truecolor"}});
  const std::vector<std::string> rows = Lines(r.out);
  ASSERT_EQ(rows.size(), 10u);
  // White on red, drawn in full, and no blink attribute.
  EXPECT_TRUE(rows[9].starts_with("\x1b[0;38;2;255;255;255;48;2;170;0;0m" + std::string(32, ' ') + "It's help string"))
      << rows[9];
  EXPECT_EQ(r.out.find(";5m"), std::string::npos);
  EXPECT_EQ(r.out.find("[5;"), std::string::npos);
}

TEST_F(OptionsE2e, HtmlIsOnePageOfTheRows) {
  const Ran r = RunProgram({"--render", "html", target_});
  EXPECT_EQ(r.exit, 0);
  EXPECT_TRUE(r.out.starts_with("<!DOCTYPE html>\n")) << r.out;
  EXPECT_TRUE(r.out.ends_with("</pre></body></html>\n"));
  EXPECT_EQ(r.out.find("<link"), std::string::npos);
  EXPECT_EQ(r.out.find("<script"), std::string::npos);
  EXPECT_NE(r.out.find("<span style=\"color:#FFFF55;background:#0000AA\">HEX</span>"), std::string::npos);
  const std::size_t pre = r.out.find("<pre>"), end = r.out.find("</pre>");
  ASSERT_LT(pre, end);
  EXPECT_EQ(Lines(r.out.substr(pre, end - pre)).size(), 10u) << "not the ten rows";
  EXPECT_NE(r.out.find(std::string(32, ' ') + "It's help string" + std::string(32, ' ') + "</span>"), std::string::npos);
}

#if VREX_HAVE_PNG
// The pixels of a PNG file, 0xRRGGBB row by row; empty when it cannot be read.
std::vector<std::uint32_t> ReadPng(const std::string& path, int* width, int* height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) return {};
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  std::vector<std::uint32_t> pixels(rgb.size() / 3);
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<std::uint32_t>(rgb[3 * i] << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2]);
  return pixels;
}
#endif

// Each cell's background as the ANSI rendering in direct colour gives it
// (the SGR 48;2 sequences), and whether the cell is a blank.
struct ExpectedCell {
  std::uint32_t background;
  std::uint32_t foreground;
  bool blank;
};
std::vector<std::vector<ExpectedCell>> CellsOfDirectAnsi(const std::string& ansi) {
  std::vector<std::vector<ExpectedCell>> rows;
  for (const std::string& line : Lines(ansi)) {
    std::vector<ExpectedCell> row;
    std::uint32_t bg = 0, fg = 0;
    for (std::size_t i = 0; i < line.size();) {
      if (line[i] == '\x1b') {
        const std::size_t end = line.find('m', i);
        const std::string params = line.substr(i + 2, end - i - 2);
        for (const bool back : {false, true}) {
          const std::size_t at = params.find(back ? "48;2;" : "38;2;");
          if (at == std::string::npos) continue;
          int r = 0, g = 0, b = 0;
          std::sscanf(params.c_str() + at + 5, "%d;%d;%d", &r, &g, &b);
          (back ? bg : fg) = static_cast<std::uint32_t>(r << 16 | g << 8 | b);
        }
        i = end + 1;
        continue;
      }
      // One UTF-8 character per cell.
      std::size_t length = 1;
      const unsigned char lead = static_cast<unsigned char>(line[i]);
      if (lead >= 0xF0) length = 4;
      else if (lead >= 0xE0) length = 3;
      else if (lead >= 0xC0) length = 2;
      row.push_back({bg, fg, line[i] == ' '});
      i += length;
    }
    rows.push_back(row);
  }
  return rows;
}

// The picture a real SVG renderer makes of --render svg: at the centre of
// every cell, the cell's background in its VGA value. With the characters
// taken out every cell counts; with them, the blank cells, and every other
// cell shows ink of its character's colour.
TEST_F(OptionsE2e, SvgDrawnByRsvgShowsEveryBackground) {
  if (e2e::RunCommand({"/bin/sh", "-c", "command -v rsvg-convert"}) != 0) GTEST_SKIP() << "rsvg-convert is not installed";
#if !VREX_HAVE_PNG
  GTEST_SKIP() << "libpng is not there to read the picture";
#else
  const Ran svg = RunProgram({"--render", "svg", target_});
  ASSERT_EQ(svg.exit, 0) << svg.err;
  const Ran ansi = RunProgram({"--render", "ansi", target_}, {"", {"COLORTERM=truecolor"}});
  const auto cells = CellsOfDirectAnsi(ansi.out);
  ASSERT_EQ(cells.size(), 10u);
  // The sample's status line begins black on cyan, its "HEX" on blue.
  EXPECT_EQ(cells[0][0].background, vga::Rgb(3));
  EXPECT_EQ(cells[0][44].background, vga::Rgb(1));

  std::string backgroundsOnly;
  for (const std::string& line : Lines(svg.out))
    if (!line.starts_with("<text")) backgroundsOnly += line + "\n";
  for (const bool withText : {false, true}) {
    SCOPED_TRACE(withText ? "with the characters" : "backgrounds only");
    ASSERT_TRUE(e2e::WriteFile(Path("mock.svg"), withText ? svg.out : backgroundsOnly));
    ASSERT_EQ(e2e::RunCommand({"/bin/sh", "-c", "rsvg-convert -o '" + Path("mock.png") + "' '" + Path("mock.svg") + "'"}), 0);
    int width = 0, height = 0;
    const std::vector<std::uint32_t> pixels = ReadPng(Path("mock.png"), &width, &height);
    ASSERT_EQ(width, 640);
    ASSERT_EQ(height, 160);
    int checked = 0;
    for (int row = 0; row < 10; ++row) {
      ASSERT_EQ(cells[static_cast<std::size_t>(row)].size(), 80u) << "row " << row;
      for (int col = 0; col < 80; ++col) {
        const ExpectedCell& c = cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
        if (withText && !c.blank) {
          // Some pixel of the cell is nearer the character's colour than
          // its background's: the character is drawn, on its cell.
          bool inked = false;
          for (int y = row * 16; y < row * 16 + 16 && !inked; ++y) {
            for (int x = col * 8; x < col * 8 + 8 && !inked; ++x) {
              const std::uint32_t p = pixels[static_cast<std::size_t>(y * width + x)];
              inked = vga::DeltaE76(p, c.foreground) < vga::DeltaE76(p, c.background);
            }
          }
          EXPECT_TRUE(inked) << "no character drawn at row " << row + 1 << " column " << col + 1;
          continue;
        }
        const std::uint32_t shown = pixels[static_cast<std::size_t>((row * 16 + 8) * width + col * 8 + 4)];
        EXPECT_EQ(shown, c.background) << "row " << row + 1 << " column " << col + 1;
        ++checked;
        if (withText) continue;
        // Without characters the whole cell is its background, to its four
        // corner pixels: a cell drawn off its place shows.
        for (const int y : {row * 16, row * 16 + 15}) {
          for (const int x : {col * 8, col * 8 + 7}) {
            EXPECT_EQ(pixels[static_cast<std::size_t>(y * width + x)], c.background)
                << "row " << row + 1 << " column " << col + 1 << " at pixel " << x << ", " << y;
          }
        }
      }
    }
    EXPECT_GT(checked, withText ? 400 : 799);
  }
#endif
}

// The page --render html gives, as a real browser draws it: headless
// Chromium's screenshot, one CSS pixel a pixel. Every blank cell is its
// background to its four corners, so that rows that overlapped or were off
// their 16 pixels would show; every other cell shows ink of its character's
// colour; and below the tenth row the page's own black begins.
TEST_F(OptionsE2e, HtmlDrawnByChromiumShowsEveryCellInPlace) {
  if (e2e::RunCommand({"/bin/sh", "-c", "command -v chromium"}) != 0) GTEST_SKIP() << "chromium is not installed";
#if !VREX_HAVE_PNG
  GTEST_SKIP() << "libpng is not there to read the picture";
#else
  const Ran html = RunProgram({"--render", "html", target_});
  ASSERT_EQ(html.exit, 0) << html.err;
  const Ran ansi = RunProgram({"--render", "ansi", target_}, {"", {"COLORTERM=truecolor"}});
  const auto cells = CellsOfDirectAnsi(ansi.out);
  ASSERT_EQ(cells.size(), 10u);
  ASSERT_TRUE(e2e::WriteFile(Path("mock.html"), html.out));
  // The page's margin is one cell's height; the window holds it all.
  constexpr int Margin = 16, Width = 640 + 2 * Margin, Height = 160 + 2 * Margin;
  // Root needs Chromium's sandbox off; anyone else keeps it.
  const std::string command = "timeout 120 chromium --headless --disable-gpu --no-first-run --disable-background-networking"
                              " --disable-component-update --disable-sync --hide-scrollbars --force-device-scale-factor=1" +
                              std::string(::geteuid() == 0 ? " --no-sandbox" : "") + " --user-data-dir='" + Path("profile") +
                              "' --window-size=" + std::to_string(Width) + "," + std::to_string(Height) + " --screenshot='" +
                              Path("mock.png") + "' 'file://" + Path("mock.html") + "' 2>/dev/null";
  ASSERT_EQ(e2e::RunCommand({"/bin/sh", "-c", command}), 0) << command;
  int width = 0, height = 0;
  const std::vector<std::uint32_t> pixels = ReadPng(Path("mock.png"), &width, &height);
  ASSERT_EQ(width, Width);
  ASSERT_EQ(height, Height);
  const auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y * width + x)]; };
  int blanks = 0;
  for (int row = 0; row < 10; ++row) {
    ASSERT_EQ(cells[static_cast<std::size_t>(row)].size(), 80u) << "row " << row;
    for (int col = 0; col < 80; ++col) {
      const ExpectedCell& c = cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
      const int left = Margin + col * 8, top = Margin + row * 16;
      if (!c.blank) {
        bool inked = false;
        for (int y = top; y < top + 16 && !inked; ++y)
          for (int x = left; x < left + 8 && !inked; ++x) inked = vga::DeltaE76(at(x, y), c.foreground) < vga::DeltaE76(at(x, y), c.background);
        EXPECT_TRUE(inked) << "no character drawn at row " << row + 1 << " column " << col + 1;
        continue;
      }
      ++blanks;
      for (const auto& [x, y] : {std::pair{left + 4, top + 8}, {left, top}, {left + 7, top}, {left, top + 15}, {left + 7, top + 15}}) {
        EXPECT_EQ(at(x, y), c.background) << "row " << row + 1 << " column " << col + 1 << " at pixel " << x << ", " << y;
      }
    }
  }
  EXPECT_GT(blanks, 400);
  for (int x = Margin; x < Margin + 640; x += 4) {
    EXPECT_EQ(at(x, Margin + 160), 0x000000u) << "the tenth row reaches past its 16 pixels at x " << x;
    EXPECT_EQ(at(x, Margin - 1), 0x000000u) << "the first row begins above its place at x " << x;
  }
#endif
}

TEST_F(OptionsE2e, ExportImportRoundTrip) {
  // A theme exported from one copy, edited, imported into another, exported again.
  const Ran exported = RunProgram({"--export", target_});
  ASSERT_EQ(exported.exit, 0);
  const std::vector<std::string> lines = Lines(exported.out);
  ASSERT_EQ(lines.size(), 22u) << exported.out;
  // No date: the same colours export the same.
  EXPECT_EQ(lines[0], "# vrex-setup colour theme, format 1, of " + target_);
  EXPECT_EQ(lines[1], "PickCommonSelect      = white on blue             # PICK \u00BB COMMON \u00BB SELECT");
  EXPECT_EQ(lines[21], "Help                  = black on cyan             # HELP");

  std::string theme = exported.out;
  const std::string from = "BodyFix               = yellow on blue";
  theme.replace(theme.find(from), from.size(), "BodyFix = lightred on magenta blinking");
  const std::string second = Copy("second.exe");
  const Ran imported = RunProgram({"--import", "-", second}, {theme});
  EXPECT_EQ(imported.exit, 0) << imported.err;
  EXPECT_EQ(imported.out, "");
  // The elements it names whose text cannot be read, warned of, and saved.
  EXPECT_EQ(imported.err,
            "vrex-setup: warning: PickFrame: white on cyan: contrast 2.86:1, under 3:1\n"
            "vrex-setup: warning: PickHeader: yellow on cyan: contrast 2.68:1, under 3:1\n"
            "vrex-setup: warning: BodyFix: lightred on magenta blinking: contrast 2.03:1, under 3:1\n");
  std::string expected = sample_;
  expected[SampleBlockOffset + 9] = static_cast<char>(0xDC);
  EXPECT_TRUE(e2e::ReadFile(second) == expected) << "only BodyFix changes";
  std::string reexported = WithoutComments(exported.out);
  const std::string line = "BodyFix               = yellow on blue            # BODY \u00BB FIX";
  reexported.replace(reexported.find(line), line.size(), "BodyFix               = lightred on magenta blinking # BODY \u00BB FIX");
  EXPECT_EQ(WithoutComments(RunProgram({"--export", second}).out), reexported);
  // Importing the export as it is changes no byte.
  ASSERT_TRUE(e2e::WriteFile(Path("t.theme"), exported.out));
  EXPECT_EQ(RunProgram({"--import", Path("t.theme"), target_}).exit, 0);
  EXPECT_TRUE(e2e::ReadFile(target_) == sample_);
}

TEST_F(OptionsE2e, SetIsAnImportOfItsLinesAfterTheTheme) {
  ASSERT_TRUE(e2e::WriteFile(Path("t.theme"), "Help = 1E\nPickFrame = 4F\n"));
  const Ran r = RunProgram({"--set", "help=red on green", "--import", Path("t.theme"), "--set=BodyDef=00", target_});
  EXPECT_EQ(r.exit, 0) << r.err;
  std::string expected = sample_;
  expected[SampleBlockOffset + 19] = 0x24;  // the --set over the theme
  expected[SampleBlockOffset + 1] = 0x4F;
  expected[SampleBlockOffset + 8] = 0x00;
  EXPECT_TRUE(e2e::ReadFile(target_) == expected);
}

struct BadImport {
  const char* name;
  std::string theme;                // standard input's theme; empty: none
  std::vector<std::string> sets;    // --set values
  std::string errors;
};

std::vector<BadImport> BadImports() {
  return {
      {"UnknownName", "Help = 1E\nHelpLine = 1E\n", {}, "-:2: unknown element 'HelpLine'\n"},
      {"UnknownColour", "Help = navy on blue\n", {}, "-:1: unknown colour 'navy'\n"},
      {"BackgroundAbove7", "Help = red on white\n", {}, "-:1: background 'white' is above 7: only black to lightgray\n"},
      {"NamedTwice", "Help = 1E\nHELP = 2E\n", {}, "-:2: element 'Help' is named twice (first on line 1)\n"},
      {"NoEquals", "Help 1E\n", {}, "-:1: no '=' between a name and a colour\n"},
      {"TrailingWords", "Help = 1E please\n", {}, "-:1: trailing words after the colour: 'please'\n"},
      {"NotUtf8", "# caf\xe9\nHelp = 1E\n", {}, "-:1: not UTF-8 text\n"},
      {"OverTheLimit", "Help = 1E\n" + std::string(64 * 1024, '#'), {}, "-:2: the theme is larger than 64 KiB\n"},
      {"OneGoodThemeOneBadSet", "Help = 1E\n", {"BodyDef=1E", "BodyFix"},
       "--set:2: no '=' between a name and a colour\n"},
      {"EveryBadLineOfBoth", "x\nHelp = 1E\ny = 1\n", {"Help=1F", "Help=2F"},
       "-:1: no '=' between a name and a colour\n-:3: unknown element 'y'\n"
       "--set:2: element 'Help' is named twice (first on line 1)\n"},
  };
}

class BadImportTest : public OptionsE2e, public testing::WithParamInterface<BadImport> {};

TEST_P(BadImportTest, ReportsEachLineWritesNothingExitOne) {
  const BadImport& c = GetParam();
  std::vector<std::string> args;
  if (!c.theme.empty()) args = {"--import", "-"};
  for (const std::string& s : c.sets) args.insert(args.end(), {"--set", s});
  args.push_back(target_);
  struct stat before {};
  ASSERT_EQ(::stat(target_.c_str(), &before), 0);
  const Ran r = RunProgram(args, {c.theme});
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, c.errors);
  EXPECT_TRUE(e2e::ReadFile(target_) == sample_) << "the target changed";
  struct stat after {};
  ASSERT_EQ(::stat(target_.c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << "the target was written to";
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec) << "the target was written to";
}

INSTANTIATE_TEST_SUITE_P(BadThemes, BadImportTest, testing::ValuesIn(BadImports()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(OptionsE2e, AThemeThatCannotBeReadWritesNothing) {
  const Ran r = RunProgram({"--import", Path("missing.theme"), target_});
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(r.err, "vrex-setup: cannot read theme " + Path("missing.theme") +
                       ": No such file or directory (--themes lists the shipped ones)\n");
  EXPECT_TRUE(e2e::ReadFile(target_) == sample_);
}

// An argument that begins with one dash is a target; after "--" even one
// that begins with two.
TEST_F(OptionsE2e, OddTargetNames) {
  const std::string exported = WithoutComments(RunProgram({"--export", target_}).out);
  ASSERT_EQ(::chdir(dir_.c_str()), 0);
  Copy("-x");
  Copy("--list");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--export", "-x"}, {"-x", "--export"}, {"--export", "--", "--list"}}) {
    const Ran r = RunProgram(args);
    EXPECT_EQ(r.exit, 0) << args[0] << " " << args[1];
    EXPECT_EQ(WithoutComments(r.out), exported);
  }
  const Ran set = RunProgram({"--set", "Help=1E", "--", "--list"});
  EXPECT_EQ(set.exit, 0) << set.err;
  EXPECT_EQ(e2e::ReadFile(Path("--list"))[SampleBlockOffset + 19], 0x1E);
  // After "--" a --set is a target's name, not a value.
  Copy("--set=BodyDef=00");
  const Ran notASet = RunProgram({"--set", "Help=2E", "--", "--set=BodyDef=00"});
  EXPECT_EQ(notASet.exit, 0) << notASet.err;
  std::string expected = sample_;
  expected[SampleBlockOffset + 19] = 0x2E;
  EXPECT_TRUE(e2e::ReadFile(Path("--set=BodyDef=00")) == expected) << "BodyDef was set, or Help not";
  // Without an option, "-x" is the program's target: opened, then no terminal.
  const Ran interactive = RunProgram({"-x"});
  EXPECT_EQ(interactive.exit, 2) << interactive.out;
  EXPECT_EQ(interactive.out, "");
  EXPECT_EQ(interactive.err, "vrex-setup: standard input is not a terminal\n") << "no hint for a file that is there";
  ASSERT_EQ(::chdir("/"), 0);
}

// Without an option, a lone argument that looks like an option and names no
// file: the program's message as it always was, and a hint on standard error.
struct HintCase {
  const char* name;
  std::vector<std::string> args;
  const char* out;
  const char* err;
};

const HintCase HintCases[] = {
    {"Short", {"-h"}, "Unable to open file -h: No such file or directory\n", "Try 'vrex-setup --help'.\n"},
    {"Long", {"-help"}, "Unable to open file -help: No such file or directory\n", "Try 'vrex-setup --help'.\n"},
    {"AfterTheEndIsMeant", {"--", "-h"}, "Unable to open file -h: No such file or directory\n", ""},
    {"NoDash", {"h"}, "Unable to open file h: No such file or directory\n", ""},
    {"NotAlone", {"-h", "x"}, "Unable to open file -h: No such file or directory\n", ""},
};

class HintTest : public OptionsE2e, public testing::WithParamInterface<HintCase> {};

TEST_P(HintTest, ThePartsMessageAndWhereItFitsAHint) {
  const Ran r = RunProgram(GetParam().args, {.workDir = dir_});
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(r.out, GetParam().out);
  EXPECT_EQ(r.err, GetParam().err);
}

INSTANTIATE_TEST_SUITE_P(Hints, HintTest, testing::ValuesIn(HintCases),
                         [](const auto& p) { return std::string(p.param.name); });

// Every option's message on standard error; standard output holds only what
// was asked for, here nothing.
struct FailedOption {
  const char* name;
  std::vector<std::string> args;  // TARGET: the test's target; JUNK: a file without a block
  const char* err;
};

const FailedOption FailedOptions[] = {
    {"ExportMissing", {"--export", "missing.exe"}, "vrex-setup: Unable to open file missing.exe: No such file or directory\n"},
    {"ListMissing", {"--list", "missing.exe"}, "vrex-setup: Unable to open file missing.exe: No such file or directory\n"},
    {"CheckMissing", {"--check", "missing.exe"}, "vrex-setup: Unable to open file missing.exe: No such file or directory\n"},
    {"RenderJunk", {"--render", "svg", "JUNK"}, "vrex-setup: Illegal file format\n"},
    {"SetJunk", {"--set", "Help=1E", "JUNK"}, "vrex-setup: Illegal file format\n"},
    {"ImportMissingTheme", {"--import", "nothing.theme", "TARGET"},
     "vrex-setup: cannot read theme nothing.theme: No such file or directory (--themes lists the shipped ones)\n"},
};

class FailedOptionTest : public OptionsE2e, public testing::WithParamInterface<FailedOption> {};

TEST_P(FailedOptionTest, MessageOnStandardErrorNothingOnStandardOutputExitOne) {
  ASSERT_TRUE(e2e::WriteFile(Path("junk.exe"), std::string(4000, 'x')));
  std::vector<std::string> args = GetParam().args;
  for (std::string& a : args) {
    if (a == "TARGET") a = target_;
    if (a == "JUNK") a = "junk.exe";
  }
  const Ran r = RunProgram(args, {.workDir = dir_});
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, GetParam().err);
  EXPECT_TRUE(e2e::ReadFile(target_) == sample_);
}

INSTANTIATE_TEST_SUITE_P(Failures, FailedOptionTest, testing::ValuesIn(FailedOptions),
                         [](const auto& p) { return std::string(p.param.name); });

// Output that cannot be written is an error, whichever option wrote it.
struct WriteCase {
  const char* name;
  std::string stdoutTo;
  const char* reason;
};

const WriteCase WriteCases[] = {
    {"Full", "/dev/full", "No space left on device"},
    {"Closed", "closed", "Bad file descriptor"},
};

class WriteErrorTest : public OptionsE2e, public testing::WithParamInterface<WriteCase> {};

TEST_P(WriteErrorTest, EveryOutputSaysSoExitOne) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"--version"}, {"--list", target_}, {"--export", target_},
        {"--render", "svg", target_}, {"--render", "html", target_}, {"--render", "ansi", target_},
        {"--check", target_}, {"--themes"}}) {
    SCOPED_TRACE(args[0]);
    const Ran r = RunProgram(args, {.stdoutTo = GetParam().stdoutTo});
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.err, std::string("vrex-setup: write error: ") + GetParam().reason + "\n");
  }
}

INSTANTIATE_TEST_SUITE_P(WriteErrors, WriteErrorTest, testing::ValuesIn(WriteCases),
                         [](const auto& p) { return std::string(p.param.name); });

// --import and --set save into each target on its own: one that fails is
// said and makes the exit 1; the others are saved all the same.
TEST_F(OptionsE2e, ASaveIntoSeveralTargetsSavesEachOnItsOwn) {
  const std::string second = Copy("second.exe");
  ASSERT_TRUE(e2e::WriteFile(Path("junk.exe"), std::string(4000, 'x')));
  const Ran r = RunProgram({"--set", "Help=1E", target_, "missing.exe", second, "junk.exe"}, {.workDir = dir_});
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "vrex-setup: Unable to open file missing.exe: No such file or directory\n"
            "vrex-setup: Illegal file format\n");
  std::string expected = sample_;
  expected[SampleBlockOffset + 19] = 0x1E;
  EXPECT_TRUE(e2e::ReadFile(target_) == expected);
  EXPECT_TRUE(e2e::ReadFile(second) == expected);

  ASSERT_TRUE(e2e::WriteFile(Path("t.theme"), "BodyFix = 4F\n"));
  const Ran both = RunProgram({"--import", Path("t.theme"), target_, second});
  EXPECT_EQ(both.exit, 0) << both.err;
  expected[SampleBlockOffset + 9] = 0x4F;
  EXPECT_TRUE(e2e::ReadFile(target_) == expected);
  EXPECT_TRUE(e2e::ReadFile(second) == expected);
}

// A foreground alone keeps each target's own background and blinking.
TEST_F(OptionsE2e, AForegroundAloneKeepsEachTargetsBackground) {
  const std::string other = Copy("other.exe");
  ASSERT_EQ(RunProgram({"--set", "Help=lightgray on red blinking", other}).exit, 0);
  const Ran r = RunProgram({"--set", "Help=yellow", target_, other});
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(e2e::ReadFile(target_)[SampleBlockOffset + 19], 0x3E) << "black on cyan was the sample's";
  EXPECT_EQ(e2e::ReadFile(other)[SampleBlockOffset + 19], static_cast<char>(0xCE));
  // A theme's foreground alone, then a --set's over it.
  ASSERT_TRUE(e2e::WriteFile(Path("t.theme"), "Help = white on blue\nBodyFix = red\n"));
  ASSERT_EQ(RunProgram({"--import", Path("t.theme"), "--set", "Help=lightred blink", target_}).exit, 0);
  EXPECT_EQ(e2e::ReadFile(target_)[SampleBlockOffset + 19], static_cast<char>(0x9C));
  EXPECT_EQ(e2e::ReadFile(target_)[SampleBlockOffset + 9], 0x14) << "yellow on blue was the sample's";
}

// The words users know for a colour, from the command line.
TEST_F(OptionsE2e, SetTakesTheColourWordsUsersKnow) {
  const Ran r = RunProgram({"--set", "Help=Bright White on #00A", "--set", "BodyFix=0x4E", "--set",
                            "BodyDef=light-blue on dark grey", target_});
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(r.err, "--set:3: background 'dark grey' is above 7: only black to lightgray\n");
  const Ran bad = RunProgram({"--set", "Help=Bright White on #00A", "--set", "BodyFix=0x4E", "--set",
                              "BodyDef=ligth-blue on black", target_});
  EXPECT_EQ(bad.exit, 1);
  EXPECT_EQ(bad.err, "--set:3: unknown colour 'ligth-blue'; did you mean 'lightblue'?\n");
  EXPECT_TRUE(e2e::ReadFile(target_) == sample_);
  const Ran good = RunProgram({"--set", "Help=Bright White on #00A", "--set", "BodyFix=0x4E", "--set",
                               "BodyDef=light-blue on black", target_});
  EXPECT_EQ(good.exit, 0) << good.err;
  std::string expected = sample_;
  expected[SampleBlockOffset + 19] = 0x1F;
  expected[SampleBlockOffset + 9] = 0x4E;
  expected[SampleBlockOffset + 8] = 0x09;
  EXPECT_TRUE(e2e::ReadFile(target_) == expected);
}

// --check: a line for each element whose text cannot be read, exit 1 if
// any; a save says the same as warnings and saves all the same.
TEST_F(OptionsE2e, CheckFindsTextThatCannotBeRead) {
  const Ran sample = RunProgram({"--check", target_});
  EXPECT_EQ(sample.exit, 1);
  EXPECT_EQ(sample.err, "");
  EXPECT_EQ(sample.out,
            "PickFrame: white on cyan: contrast 2.86:1, under 3:1\n"
            "PickHeader: yellow on cyan: contrast 2.68:1, under 3:1\n");
  const Ran set = RunProgram({"--set", "Help=black on black", "--set", "PickFrame=black on cyan", "--set",
                              "PickHeader=blue on cyan", target_});
  EXPECT_EQ(set.exit, 0);
  EXPECT_EQ(set.out, "");
  EXPECT_EQ(set.err, "vrex-setup: warning: Help: black on black: the text is the colour of its background\n");
  EXPECT_EQ(e2e::ReadFile(target_)[SampleBlockOffset + 19], 0x00) << "a warning keeps nothing from being saved";
  const Ran after = RunProgram({"--check", target_});
  EXPECT_EQ(after.exit, 1);
  EXPECT_EQ(after.out, "Help: black on black: the text is the colour of its background\n");
  ASSERT_EQ(RunProgram({"--set", "Help=black on cyan", target_}).exit, 0);
  const Ran clean = RunProgram({"--check", target_});
  EXPECT_EQ(clean.exit, 0);
  EXPECT_EQ(clean.out + clean.err, "");
}

// The shipped themes, found beside the program: listed with their first
// comment, taken by --import by name where no file has it; each of them
// whole, and all but the sample's colours readable.
TEST_F(OptionsE2e, ShippedThemes) {
  const Ran themes = RunProgram({"--themes"});
  EXPECT_EQ(themes.exit, 0) << themes.err;
  const std::vector<std::string> lines = Lines(themes.out);
  const std::vector<std::string> names = {"classic", "green-screen", "high-contrast", "monochrome", "paper"};
  ASSERT_EQ(lines.size(), names.size()) << themes.out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_TRUE(lines[i].starts_with(names[i] + " ")) << lines[i];
    const std::string copy = Copy(names[i] + ".exe");
    // Run where a file of the name is not, then check all 21 are named.
    const Ran imported = RunProgram({"--import", names[i], copy}, {.workDir = dir_});
    EXPECT_EQ(imported.exit, 0) << imported.err;
    const Ran check = RunProgram({"--check", copy});
    EXPECT_EQ(check.exit, names[i] == "classic" ? 1 : 0) << check.out;
  }
  // The classic theme is the sample's colours, every one of them.
  const std::string other = Copy("other.exe");
  ASSERT_EQ(RunProgram({"--import", "monochrome", other}).exit, 0);
  ASSERT_EQ(RunProgram({"--import", "classic", other}).exit, 0);
  EXPECT_TRUE(e2e::ReadFile(other) == sample_);
  // Monochrome: black, lightgray and white only.
  ASSERT_EQ(RunProgram({"--import", "monochrome", other}).exit, 0);
  for (const std::string& line : Lines(RunProgram({"--list", other}).out)) {
    std::string words = line.substr(30);
    for (const char* allowed : {"lightgray", "white", "black", " on "}) {
      for (std::size_t at; (at = words.find(allowed)) != std::string::npos;) words.erase(at, std::strlen(allowed));
    }
    EXPECT_EQ(words, "") << line;
  }
  // A file of that name wins over the shipped theme.
  ASSERT_TRUE(e2e::WriteFile(Path("paper"), "Help = 4F\n"));
  ASSERT_EQ(RunProgram({"--import", "paper", other}, {.workDir = dir_}).exit, 0);
  EXPECT_EQ(e2e::ReadFile(other)[SampleBlockOffset + 19], 0x4F);
}

// A copy of the program without its share/ folder finds no shipped theme,
// and says where it looked.
// The folders are named as every path the program writes: escaped, so that
// a folder's name cannot write to the terminal or break the line.
struct CopiedFolder {
  const char* name;
  const char* written;
};
const CopiedFolder CopiedFolders[] = {{"bin", "bin"}, {"evil\x1b[31m\ndir", "evil\\e[31m\\ndir"}};

TEST_F(OptionsE2e, WithoutItsThemesFolderItSaysWhereItLooked) {
  for (const CopiedFolder& c : CopiedFolders) {
    SCOPED_TRACE(c.written);
    const std::string bin = Path(c.name);
    ASSERT_EQ(::mkdir(bin.c_str(), 0755), 0);
    std::error_code ec;
    std::filesystem::copy_file(ProgramPath, bin + "/vrex-setup", ec);
    ASSERT_FALSE(ec) << ec.message();
    ASSERT_EQ(::chmod((bin + "/vrex-setup").c_str(), 0755), 0);
    const RunOptions copied{.program = bin + "/vrex-setup"};
    // The folders as the kernel names the program's: the test's directory may
    // be reached through a link.
    const std::string real = std::filesystem::canonical(dir_).string();
    const std::string folders =
        real + "/" + c.written + "/share/vrex-setup/themes or " + real + "/share/vrex-setup/themes";
    const Ran themes = RunProgram({"--themes"}, copied);
    EXPECT_EQ(themes.exit, 1);
    EXPECT_EQ(themes.out, "");
    EXPECT_EQ(themes.err, "vrex-setup: no themes are installed with the program: none in " + folders + "\n");
    const Ran imported = RunProgram({"--import", "paper", target_}, {.program = bin + "/vrex-setup", .workDir = dir_});
    EXPECT_EQ(imported.exit, 1);
    EXPECT_EQ(imported.err,
              "vrex-setup: cannot read theme paper: No such file or directory (no shipped themes in " + folders + ")\n");
    EXPECT_TRUE(e2e::ReadFile(target_) == sample_);
  }
}

// A themes folder that is there but holds no theme is said as none at all.
TEST_F(OptionsE2e, AnEmptyThemesFolderIsSaid) {
  const std::string bin = Path("bin");
  ASSERT_EQ(::mkdir(bin.c_str(), 0755), 0);
  std::error_code ec;
  std::filesystem::create_directories(bin + "/share/vrex-setup/themes", ec);
  ASSERT_FALSE(ec) << ec.message();
  std::filesystem::copy_file(ProgramPath, bin + "/vrex-setup", ec);
  ASSERT_FALSE(ec) << ec.message();
  const std::string real = std::filesystem::canonical(dir_).string();
  const Ran themes = RunProgram({"--themes"}, {.program = bin + "/vrex-setup"});
  EXPECT_EQ(themes.exit, 1);
  EXPECT_EQ(themes.out, "");
  EXPECT_EQ(themes.err, "vrex-setup: no themes are installed with the program: none in " + real +
                            "/bin/share/vrex-setup/themes\n");
}

// NO_COLOR: --list on a terminal draws no samples.
TEST_F(OptionsE2e, ListHonoursNoColor) {
  e2e::LaunchOptions options;
  options.argv = {ProgramPath, "--list", target_};
  options.rows = 30;
  options.env = e2e::StandardEnvironment();
  options.env.push_back("NO_COLOR=1");
  e2e::Session s;
  ASSERT_TRUE(e2e::Start(s, options));
  ASSERT_TRUE(e2e::WaitForExit(s));
  EXPECT_EQ(e2e::ExitCode(s), 0);
  EXPECT_EQ(s.output.find("\x1b["), std::string::npos) << "an escape sequence with NO_COLOR set";
  for (std::size_t i = 0; i < std::size(SampleList); ++i) EXPECT_EQ(e2e::RowText(s, static_cast<int>(i) + 1), SampleList[i]);
}

// Without an option it is the interactive program, also on a target named
// like an option after "--".
TEST_F(OptionsE2e, TargetNamedLikeAnOptionAfterTheEnd) {
  Copy("--list");
  e2e::LaunchOptions options;
  options.argv = {ProgramPath, "--", "--list"};
  e2e::Session s;
  ASSERT_TRUE(StartOnTarget(s, options));
  e2e::Press(s, "\x1b");
  AnswerQuestion(s, "n", 0);
}

TEST_F(OptionsE2e, ReadingOptionsOpenTheTargetReadOnly) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as nobody";
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(target_.c_str(), 0444), 0);
  const RunOptions asNobody{"", {}, true, e2e::ProgramNobodyCanRun(dir_)};
  ASSERT_FALSE(asNobody.program.empty()) << "the user nobody cannot run the program";
  for (const char* option : {"--list", "--export"}) {
    const Ran r = RunProgram({option, target_}, asNobody);
    EXPECT_EQ(r.exit, 0) << option;
    EXPECT_NE(r.out.find("PickCommonSelect"), std::string::npos) << option << ": " << r.out;
  }
  EXPECT_EQ(RunProgram({"--render", "svg", target_}, asNobody).exit, 0);
  // Saving needs it writable: refused as the program refuses it.
  const Ran r = RunProgram({"--set", "Help=1E", target_}, asNobody);
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "vrex-setup: Unable to open file " + target_ + ": the file must be writable\n");
  EXPECT_TRUE(e2e::ReadFile(target_) == sample_);
}

// Control characters, blanks and a leading dash: every option works, and
// the name is shown escaped.
TEST_F(OptionsE2e, HostileTargetName) {
  const std::string name = "-\x1b[2J a\nb\x01.exe";
  const std::string shown = dir_ + "/-\\e[2J a\\nb\\001.exe";
  const std::string path = Copy(name);
  const Ran exported = RunProgram({"--export", path});
  EXPECT_EQ(exported.exit, 0);
  EXPECT_TRUE(exported.out.starts_with("# vrex-setup colour theme, format 1, of " + shown + "\n")) << exported.out;
  EXPECT_EQ(Lines(exported.out).size(), 22u);
  EXPECT_EQ(Lines(RunProgram({"--list", path}).out).size(), 21u);
  const Ran svg = RunProgram({"--render", "svg", path});
  EXPECT_NE(svg.out.find("<title>vrex-setup: " + shown + "</title>"), std::string::npos) << svg.out.substr(0, 300);
  EXPECT_NE(svg.out.find("<desc>Rows 1 to 10 of the disassembler's screen in the colours of " + shown + ","), std::string::npos)
      << svg.out.substr(0, 300);
  // No renderer may draw a line around a background, whatever it takes for
  // a default: each rectangle says so.
  for (const std::string& line : Lines(svg.out)) {
    if (line.starts_with("<rect")) {
      EXPECT_TRUE(line.ends_with(" stroke=\"none\"/>")) << line;
    }
  }
  EXPECT_EQ(RunProgram({"--render", "html", path}).exit, 0);
  EXPECT_EQ(RunProgram({"--render", "ansi", path}).exit, 0);
  const Ran set = RunProgram({"--set", "Help=1E", path});
  EXPECT_EQ(set.exit, 0) << set.out << set.err;
  EXPECT_EQ(e2e::ReadFile(path)[SampleBlockOffset + 19], 0x1E);
  const Ran missing = RunProgram({"--export", path + "x"});
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "vrex-setup: Unable to open file " + shown + "x: No such file or directory\n");
  EXPECT_EQ(missing.exit, 1) << "a script must see that nothing was exported";
}

// Holds the write lock on the sample's block, as another save would.
int HoldBlockLock(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return -1;
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(SampleBlockOffset - Marker.size());
  lock.l_len = static_cast<off_t>(Marker.size() + e2e::ColourCount);
  if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Starts the program in the background in dir, its outputs in files there.
pid_t StartInBackground(const std::vector<std::string>& args, const std::string& dir) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out = ::open((dir + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open((dir + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = ::open("/dev/null", O_RDONLY);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    std::vector<char*> argv = {const_cast<char*>(ProgramPath.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

// Waits up to five seconds for the process; its exit code, or -1.
int WaitExit(pid_t pid) {
  for (int i = 0; i < 500; ++i) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ::usleep(10000);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return -1;
}

struct RefusedName {
  const char* name;
  std::string file;   // the target's name in the test's directory
  std::string shown;  // as the messages show it
  std::string dashes; // what comes before the path in the apply line
};

std::vector<RefusedName> RefusedNames() {
  return {
      {"Plain", "vrex.exe", "vrex.exe", ""},
      {"LikeAnOption", "--odd.exe", "--odd.exe", "-- "},
      {"Hostile", "-\x1b[2J a\nb.exe", "-\\e[2J a\\nb.exe", ""},
  };
}

class RefusedImportTest : public OptionsE2e, public testing::WithParamInterface<RefusedName> {};

// Another program holds the block while --set waits; when it lets go having
// changed the block, the save is refused as the program refuses it, and the
// theme printed holds only what the session changed: applied, it keeps the
// other program's change.
TEST_P(RefusedImportTest, ImportOnATargetThatChangedMeanwhileIsRefusedAndLosesNothing) {
  // Named as given, relative to the directory the program runs in.
  const std::string target = GetParam().file == "vrex.exe" ? target_ : Copy(GetParam().file);
  const std::string& shown = GetParam().shown;
  const int lock = HoldBlockLock(target);
  ASSERT_GE(lock, 0) << std::strerror(errno);
  const pid_t pid = StartInBackground({"--set", "BodyFix=lightred on black", "--", GetParam().file}, dir_);
  ::usleep(300000);
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "the save did not wait for the lock";
  const char changed = 0x71;
  ASSERT_EQ(::pwrite(lock, &changed, 1, static_cast<off_t>(SampleBlockOffset + 19)), 1);
  ::close(lock);
  EXPECT_EQ(WaitExit(pid), 1);

  std::string now = sample_;
  now[SampleBlockOffset + 19] = changed;
  EXPECT_TRUE(e2e::ReadFile(target) == now) << "the refused save wrote";
  EXPECT_EQ(e2e::ReadFile(Path("err")),
            "vrex-setup: Unable to save file " + shown + ": the file changed since it was read\n");
  const std::string out = e2e::ReadFile(Path("out"));
  const std::vector<std::string> lines = Lines(out);
  ASSERT_EQ(lines.size(), 4u) << out;
  EXPECT_EQ(lines[0], "# Not saved; to apply: vrex-setup --import - " + GetParam().dashes + shown);
  EXPECT_EQ(lines[3], "BodyFix               = lightred on black         # BODY \u00BB FIX");

  // The printed theme applied as it is: the session's change, and the other's kept.
  const Ran applied = RunProgram({"--import", "-", "--", target}, {out});
  EXPECT_EQ(applied.exit, 0) << applied.err;
  now[SampleBlockOffset + 9] = 0x0C;
  EXPECT_TRUE(e2e::ReadFile(target) == now);
}

INSTANTIATE_TEST_SUITE_P(TargetNames, RefusedImportTest, testing::ValuesIn(RefusedNames()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(OptionsE2e, ImportWaitsForAnotherProgramsSaveThenWrites) {
  const int lock = HoldBlockLock(target_);
  ASSERT_GE(lock, 0);
  const pid_t pid = StartInBackground({"--set", "BodyFix=1C", target_}, dir_);
  ::usleep(300000);
  ::close(lock);
  EXPECT_EQ(WaitExit(pid), 0) << e2e::ReadFile(Path("out"));
  EXPECT_EQ(e2e::ReadFile(target_)[SampleBlockOffset + 9], 0x1C);
}

// The interactive save refused: after its message the session's changes as
// a theme, which brings the session's edit back and keeps the other's.
TEST_F(OptionsE2e, InteractiveRefusedSavePrintsATheme) {
  e2e::Session s;
  ASSERT_TRUE(StartOnTarget(s));
  // PICK > COMMON > SELECT one column left: white on blue to yellow on blue.
  e2e::PressAll(s, {"\r", "c", "s", "\x1b[D", "\r", "\x1b", "\x1b", "\x1b"});
  ASSERT_TRUE(e2e::QuestionShown(s)) << e2e::ScreenDump(s);
  std::string other = sample_;
  other[SampleBlockOffset + 19] = 0x71;
  ASSERT_TRUE(e2e::WriteFile(target_, other));
  AnswerQuestion(s, "y", 1);
  // The output after the alternate screen, its line ends as the terminal got them.
  std::string printed = s.output.substr(s.output.find("Unable to save file"));
  std::string theme;
  for (std::size_t i = 0; i < printed.size(); ++i)
    if (printed[i] != '\r') theme += printed[i];
  const std::vector<std::string> lines = Lines(theme);
  ASSERT_EQ(lines.size(), 5u) << theme;
  EXPECT_EQ(lines[0], "Unable to save file " + target_ + ": the file changed since it was read");
  EXPECT_EQ(lines[1], "# Not saved; to apply: vrex-setup --import - " + target_);
  EXPECT_EQ(lines[4], "PickCommonSelect      = yellow on blue            # PICK \u00BB COMMON \u00BB SELECT");
  const Ran applied = RunProgram({"--import", "-", target_}, {theme.substr(theme.find('\n') + 1)});
  EXPECT_EQ(applied.exit, 0) << applied.err;
  std::string expected = other;
  expected[SampleBlockOffset + 3] = 0x1E;
  EXPECT_TRUE(e2e::ReadFile(target_) == expected);
}

}  // namespace
