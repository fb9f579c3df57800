// The options: the table they are read by and their usage, and what each
// does with the target. Each opens the target for reading only, but --import
// and --set, which save through the same checked save as the program.

#include "setup/options.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "terminal/output.h"
#include "setup/colour_block.h"
#include "setup/colour_table.h"
#include "setup/element_menu.h"
#include "setup/theme.h"

namespace vrex::setup {

namespace {

using screen::ShortString;

constexpr std::string_view Version = VREX_VERSION;
constexpr std::string_view EndOfOptions = "--";

// One option: its name, the action it asks for, the name of its value (empty
// for none) and what it does, as the usage says it.
struct OptionRow {
  std::string_view name;
  Action action;
  std::string_view value;
  std::string_view help;
};

constexpr OptionRow OptionTable[] = {
    {"--help", Action::Help, "", "show this help and exit"},
    {"--version", Action::Version, "", "show the version and exit"},
    {"--list", Action::List, "", "list the 21 elements: name, byte, colour in hex and in words"},
    {"--export", Action::Export, "", "write the colours as a theme on standard output"},
    {"--import", Action::Import, "FILE", "apply the theme in FILE (- for standard input) and save"},
    {"--set", Action::Import, "NAME=COLOUR", "set one element's colour and save (repeatable)"},
    {"--render", Action::Render, "svg|html|ansi", "write the mock-up (rows 1-10) as a picture"},
};

constexpr std::string_view UsageHead[] = {
    "Usage: vrex-setup [OPTION...] [TARGET]",
    "Sets the screen colours of the disassembler TARGET (vrex.exe when none is",
    "given). Without an option, shows its screens and lets you edit the colours.",
    "",
};
constexpr std::string_view UsageTail[] = {
    "  --                             end of the options: the next argument is TARGET",
    "",
    "A theme has one element a line, NAME = COLOUR: NAME as --list shows it,",
    "COLOUR as FOREGROUND on BACKGROUND [blinking] or as two hex digits.",
    "See vrex-setup(1).",
};
constexpr int UsageValueColumn = 33;
// The widest colour in words ("lightmagenta on lightgray blinking"): the
// samples of --list stand in one column.
constexpr int ListWordsWidth = 34;

constexpr std::string_view RenderFormats[] = {"svg", "html", "ansi"};
constexpr RenderFormat RenderFormatOf[] = {RenderFormat::Svg, RenderFormat::Html, RenderFormat::Ansi};

// An option's name: the argument up to its '=', if it has one.
std::string_view OptionName(std::string_view arg) {
  const std::size_t equals = arg.find('=');
  return equals == std::string_view::npos ? arg : std::string_view(arg.data(), equals);
}

// The row of an option's name, or nullptr.
const OptionRow* RowOf(std::string_view name) {
  for (const OptionRow& row : OptionTable)
    if (row.name == name) return &row;
  return nullptr;
}

// "vrex-setup: head 'word' tail" on standard error, word escaped: an
// argument may hold anything.
bool UsageError(std::string_view head, std::string_view word, std::string_view tail) {
  char start[96];
  const int n = std::snprintf(start, sizeof start, "vrex-setup: %.*s '", static_cast<int>(head.size()), head.data());
  char end[96];
  const int m = std::snprintf(end, sizeof end, "'%.*s; see vrex-setup --help", static_cast<int>(tail.size()), tail.data());
  WriteEscapedLine(std::string_view(start, static_cast<std::size_t>(n)), word, std::string_view(end, static_cast<std::size_t>(m)),
                   screen::WriteStdErr);
  return false;
}

void WriteUsage() {
  for (std::string_view line : UsageHead) screen::WriteStdOut(line);
  for (const OptionRow& row : OptionTable) {
    char form[64];
    std::snprintf(form, sizeof form, "%.*s%s%.*s", static_cast<int>(row.name.size()), row.name.data(),
                  row.value.empty() ? "" : " ", static_cast<int>(row.value.size()), row.value.data());
    char line[160];
    const int n = std::snprintf(line, sizeof line, "  %-*s %.*s", UsageValueColumn - 3, form,
                                static_cast<int>(row.help.size()), row.help.data());
    screen::WriteStdOut(std::string_view(line, static_cast<std::size_t>(n)));
  }
  for (std::string_view line : UsageTail) screen::WriteStdOut(line);
}

// The import's wait for another program's lock: a plain sleep, as there is
// no screen to say so on. A signal ends the program by its default action,
// before anything is written.
bool SleepForLock(int pauseMs) {
  timespec left{pauseMs / 1000, static_cast<long>(pauseMs % 1000) * 1000000L};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
  return true;
}

bool OpenTarget(const Options& options, TargetAccess access) {
  std::array<char*, 2> room;
  return LoadColorBlock(TargetArgs(options, room), access);
}

int RunList() {
  const bool terminal = ::isatty(STDOUT_FILENO) == 1;
  screen::Look terminalLook;
  if (terminal) OutputLook(STDOUT_FILENO, &terminalLook);
  const screen::Look* look = terminal ? &terminalLook : nullptr;
  screen::OutputBuffer line;
  screen::ClearOutput(line);
  for (const MenuElement& element : ElementsInMenuOrder()) {
    const int entry = EntryOfLeafKey(element.leafKey);
    const std::string_view name = EntryName(entry);
    const TextAttribute colour = ColorTable[static_cast<std::size_t>(entry)];
    const ShortString words = ColourInWords(colour);
    char text[128];
    const int n = std::snprintf(text, sizeof text, "%-*.*s %2d  %02X  %-*.*s", ElementNameWidth,
                                static_cast<int>(name.size()), name.data(), entry, colour, ListWordsWidth,
                                static_cast<int>(words.length), words.chars);
    line.length = 0;
    screen::Append(line, std::string_view(text, static_cast<std::size_t>(n)));
    // The sample is what the program would draw; off a terminal the words
    // say it all, and no escape sequence ends up in a file.
    if (look != nullptr) {
      screen::Append(line, " ");
      AppendInLook(line, *look, colour, " Sample ");
    }
    std::string_view shown(line.bytes, line.length);
    if (look == nullptr) {
      while (!shown.empty() && shown.back() == ' ') shown.remove_suffix(1);
    }
    screen::WriteStdOut(shown);
  }
  return 0;
}

// The whole of fd, up to one byte past ThemeLimit, into buffer: its length,
// or -1 with errno.
long ReadWhole(int fd, char* buffer) {
  std::size_t held = 0;
  while (held <= ThemeLimit) {
    const ssize_t r = ::read(fd, buffer + held, ThemeLimit + 1 - held);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    held += static_cast<std::size_t>(r);
  }
  return static_cast<long>(held);
}

// Reads and checks the theme file into edits: the count of errors found
// (each reported), or -1 when the file cannot be read (reported).
int ReadThemeFile(const char* path, ThemeEdits& edits) {
  char buffer[ThemeLimit + 1];
  const bool standardInput = std::strcmp(path, "-") == 0;
  const int fd = standardInput ? STDIN_FILENO : ::open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
  long length = fd < 0 ? -1 : ReadWhole(fd, buffer);
  const int error = errno;
  if (!standardInput && fd >= 0) ::close(fd);
  if (length < 0) {
    char tail[128];
    const int n = std::snprintf(tail, sizeof tail, ": %s", std::strerror(error));
    WriteEscapedLine("vrex-setup: cannot read theme ", path, std::string_view(tail, static_cast<std::size_t>(n)),
                     screen::WriteStdErr);
    return -1;
  }
  return ReadTheme(std::string_view(buffer, static_cast<std::size_t>(length)), path, edits);
}

// The value of an option at args[i]: after its '=', else the next argument
// (i moved on to it); nullptr when there is none.
const char* ValueAt(std::span<char* const> args, std::size_t& i) {
  const char* const at = std::strchr(args[i], '=');
  if (at != nullptr) return at + 1;
  if (i + 1 >= args.size() || args[i + 1] == nullptr) return nullptr;
  return args[++i];
}

// The --set values, each checked as a theme line of its own: line n of
// "--set" is the nth of them; the count of errors found (each reported).
int ReadSets(std::span<char* const> args, ThemeEdits& edits) {
  int bad = 0;
  int number = 0;
  for (std::size_t i = 1; i < args.size() && args[i] != nullptr; ++i) {
    const std::string_view arg = args[i];
    if (arg == EndOfOptions) break;
    if (!arg.starts_with("--")) continue;
    const std::string_view name = OptionName(arg);
    const OptionRow* row = RowOf(name);
    if (row == nullptr || row->value.empty()) continue;
    const char* value = ValueAt(args, i);
    if (row->name != "--set") continue;
    ++number;
    ShortString error;
    if (!ReadThemeLine(value, number, edits, &error)) {
      char head[64];
      const int n = std::snprintf(head, sizeof head, "--set:%d: ", number);
      screen::WriteStdErr(screen::ShortWithEscaped(std::string_view(head, static_cast<std::size_t>(n)), error, ""));
      ++bad;
    }
  }
  return bad;
}

int RunImport(const Options& options) {
  ThemeEdits fromFile{};
  ThemeEdits fromSets{};
  int bad = 0;
  if (options.themeFile != nullptr) {
    const int found = ReadThemeFile(options.themeFile, fromFile);
    if (found < 0) return ExitNotDone;
    bad += found;
  }
  bad += ReadSets(options.args, fromSets);
  if (bad > 0) return ExitNotDone;

  if (!OpenTarget(options, TargetAccess::ReadWrite)) return ExitNotDone;
  ApplyTheme(fromFile, ColorTable);
  ApplyTheme(fromSets, ColorTable);
  const SaveResult saved = SaveColorBlock(SleepForLock);
  if (saved.status != SaveStatus::Saved) {
    ReportSaveFailure(saved);
    return ExitNotDone;
  }
  return 0;
}

}  // namespace

bool ReadOptions(std::span<char* const> args, Options* options) {
  *options = Options{};
  options->args = args;
  bool optionsEnd = false;
  for (std::size_t i = 1; i < args.size() && args[i] != nullptr; ++i) {
    const std::string_view arg = args[i];
    if (optionsEnd || !arg.starts_with("--")) {
      if (options->target == nullptr) options->target = args[i];
      continue;
    }
    if (arg == EndOfOptions) {
      optionsEnd = true;
      continue;
    }
    const std::string_view name = OptionName(arg);
    const OptionRow* row = RowOf(name);
    if (row == nullptr) return UsageError("unknown option", arg, "");
    const char* value = nullptr;
    if (row->value.empty()) {
      if (name.size() != arg.size()) return UsageError("the option", row->name, " takes no value");
    } else {
      value = ValueAt(args, i);
      if (value == nullptr) return UsageError("the option", row->name, " needs a value");
    }
    // --help and --version stand above everything; the others are one action each.
    Action action = row->action;
    if (options->action == Action::Help || options->action == Action::Version) action = options->action;
    if (action != Action::Help && action != Action::Version && options->action != Action::Interactive &&
        options->action != action) {
      return UsageError("the option", row->name, " goes with no other action");
    }
    options->action = action;
    if (row->name == "--import") {
      if (options->themeFile != nullptr) return UsageError("the option", row->name, " is given twice");
      options->themeFile = value;
    }
    if (row->name == "--render") {
      bool known = false;
      for (std::size_t f = 0; f < std::size(RenderFormats); ++f) {
        if (RenderFormats[f] == value) {
          options->format = RenderFormatOf[f];
          known = true;
        }
      }
      if (!known) return UsageError("--render takes svg, html or ansi, not", value, "");
    }
  }
  return true;
}

std::span<char* const> TargetArgs(const Options& options, std::array<char*, 2>& room) {
  room = {options.args.empty() ? nullptr : options.args[0], options.target};
  return std::span<char* const>(room.data(), options.target != nullptr ? 2 : 1);
}

int RunAction(const Options& options) {
  switch (options.action) {
    case Action::Interactive: return 0;
    case Action::Help: WriteUsage(); return 0;
    case Action::Version: {
      char line[64];
      const int n = std::snprintf(line, sizeof line, "vrex-setup %.*s", static_cast<int>(Version.size()), Version.data());
      screen::WriteStdOut(std::string_view(line, static_cast<std::size_t>(n)));
      return 0;
    }
    case Action::Import: return RunImport(options);
    case Action::List:
    case Action::Export:
    case Action::Render: break;
  }
  if (!OpenTarget(options, TargetAccess::ReadOnly)) return ExitNotDone;
  CloseTarget();
  switch (options.action) {
    case Action::List: return RunList();
    case Action::Export: {
      char header[PathLineRoom];
      const std::string_view comments[] = {std::string_view(header, ThemeHeader(header, sizeof header))};
      WriteTheme(ColorTable, comments);
      return 0;
    }
    default: RenderPreview(options.format); return 0;
  }
}

}  // namespace vrex::setup
