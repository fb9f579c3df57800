// The options: the table they are read by, which also gives the usage, the
// reading of a command line through it, and --help and --version. What the
// other options do is in read_actions.cpp and write_actions.cpp. Messages go
// to standard error as "vrex-setup: ...", so that nothing but what was asked
// for reaches standard output.

#include "setup/options.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "screen/text_screen.h"
#include "setup/actions.h"
#include "setup/colour_block.h"

namespace vrex::setup {

namespace {

constexpr std::string_view Version = VREX_VERSION;
constexpr std::string_view EndOfOptions = "--";

// How many targets an action takes: none, at most one (it reads one), or
// any number (it saves into each).
enum class Targets : std::uint8_t { None, One, Many };

// What an option's value does; true, or false with the usage error said in
// *word's place (see OptionRow).
struct UsageNote {
  std::string_view head, word, tail;
};
using TakeValue = bool (*)(Options* options, char* value, UsageNote* note);

// What an action does: gives the exit code.
using RunOptions = int (*)(const Options& options);

// One option: its name, the action it asks for and the function that runs
// it, the targets that action takes, the name of its value (empty for none),
// what takes the value (a value given once only, unless the option may be
// repeated), and what it does, as the usage says it.
struct OptionRow {
  std::string_view name;
  Action action;
  RunOptions run;
  Targets targets;
  std::string_view value;
  TakeValue take;
  bool repeatable;
  std::string_view help;
};

bool TakeThemeFile(Options* options, char* value, UsageNote*) {
  options->themeFile = value;
  return true;
}

constexpr std::string_view RenderFormats[] = {"svg", "html", "ansi"};
constexpr RenderFormat RenderFormatOf[] = {RenderFormat::Svg, RenderFormat::Html, RenderFormat::Ansi};

bool TakeFormat(Options* options, char* value, UsageNote* note) {
  for (std::size_t f = 0; f < std::size(RenderFormats); ++f) {
    if (RenderFormats[f] == value) {
      options->format = RenderFormatOf[f];
      return true;
    }
  }
  *note = {"--render takes svg, html or ansi, not", value, ""};
  return false;
}

// The --set values are gathered by ReadOptions itself, in args.
constexpr TakeValue SetValue = nullptr;

int RunHelp(const Options& options);
int RunVersion(const Options& options);

constexpr OptionRow OptionTable[] = {
    {"--help", Action::Help, RunHelp, Targets::Many, "", nullptr, false, "show this help and exit"},
    {"--version", Action::Version, RunVersion, Targets::Many, "", nullptr, false, "show the version and exit"},
    {"--list", Action::List, RunList, Targets::One, "", nullptr, false, "list the 21 elements with their colours"},
    {"--export", Action::Export, RunExport, Targets::One, "", nullptr, false,
     "write the colours as a theme on standard output"},
    {"--import", Action::Import, RunImport, Targets::Many, "FILE", TakeThemeFile, false,
     "apply the theme in FILE (- for standard input)"},
    {"--set", Action::Import, RunImport, Targets::Many, "NAME=COLOUR", SetValue, true,
     "set one element's colour (repeatable)"},
    {"--render", Action::Render, RunRender, Targets::One, "svg|html|ansi", TakeFormat, false,
     "write the mock-up (rows 1-10) as a picture"},
    {"--check", Action::Check, RunCheck, Targets::One, "", nullptr, false, "list the elements whose text cannot be read"},
    {"--themes", Action::Themes, RunThemes, Targets::None, "", nullptr, false, "list the themes that come with the program"},
};

constexpr std::string_view UsageHead[] = {
    "Usage: vrex-setup [OPTION...] [TARGET...]",
    "Sets the screen colours of the disassembler TARGET (vrex.exe when none is",
    "given). Without an option, shows its screens and lets you edit the colours.",
    "",
};
constexpr std::string_view EndOfOptionsHelp = "end of the options: the rest are targets";
constexpr std::string_view UsageTail[] = {
    "",
    "Both --import and --set save into every TARGET given; the others read one.",
    "A theme has one element a line, NAME = COLOUR: NAME as --list shows it,",
    "COLOUR as FOREGROUND [on BACKGROUND] [blinking] or as two hex digits.",
    "With --import NAME, the shipped theme NAME where no file has that name.",
    "Exit status: 0 done, saved or not as chosen; 1 not done: the target cannot be",
    "opened or holds no colour block, memory ran out, or a save or an option failed;",
    "2 a command line not understood.",
    "See vrex-setup(1).",
};
// The column the options' help begins in, and the width the usage keeps
// within, so that it reads in a terminal of 80 columns.
constexpr int UsageHelpColumn = 27;
constexpr int UsageWidth = 79;

constexpr bool UsageFits() {
  for (const OptionRow& row : OptionTable) {
    const std::size_t form = 2 + row.name.size() + (row.value.empty() ? 0 : 1 + row.value.size());
    if (form + 1 >= UsageHelpColumn || UsageHelpColumn + row.help.size() > UsageWidth) return false;
  }
  for (std::string_view line : UsageHead)
    if (line.size() > UsageWidth) return false;
  for (std::string_view line : UsageTail)
    if (line.size() > UsageWidth) return false;
  return true;
}
static_assert(UsageFits());

constexpr std::string_view VersionTail[] = {
    VREX_COPYRIGHT,
    "License MIT: <https://opensource.org/licenses/MIT>.",
    "This is free software: you are free to change and redistribute it.",
    "There is NO WARRANTY, to the extent permitted by law.",
};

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

// "vrex-setup: head 'word' tail; see vrex-setup --help" on standard error,
// word escaped: an argument may hold anything.
void WriteUsageError(const UsageNote& note) {
  char start[96];
  const int n = std::snprintf(start, sizeof start, "vrex-setup: %.*s '", static_cast<int>(note.head.size()), note.head.data());
  char end[96];
  const int m = std::snprintf(end, sizeof end, "'%.*s; see vrex-setup --help", static_cast<int>(note.tail.size()), note.tail.data());
  WriteEscapedLine(std::string_view(start, static_cast<std::size_t>(n)), note.word,
                   std::string_view(end, static_cast<std::size_t>(m)), screen::WriteStdErr);
}

// One line of the usage: an option's form, its help in the help column.
void PutUsageRow(LineOutput& out, std::string_view name, std::string_view value, std::string_view help) {
  char form[64];
  std::snprintf(form, sizeof form, "%.*s%s%.*s", static_cast<int>(name.size()), name.data(), value.empty() ? "" : " ",
                static_cast<int>(value.size()), value.data());
  char line[160];
  const int n = std::snprintf(line, sizeof line, "  %-*s %.*s", UsageHelpColumn - 3, form, static_cast<int>(help.size()),
                              help.data());
  PutLine(out, std::string_view(line, static_cast<std::size_t>(n)));
}

int RunHelp(const Options&) {
  LineOutput out;
  for (std::string_view line : UsageHead) PutLine(out, line);
  for (const OptionRow& row : OptionTable) PutUsageRow(out, row.name, row.value, row.help);
  PutUsageRow(out, EndOfOptions, "", EndOfOptionsHelp);
  for (std::string_view line : UsageTail) PutLine(out, line);
  return Finished(out, 0);
}

int RunVersion(const Options&) {
  LineOutput out;
  char line[64];
  const int n = std::snprintf(line, sizeof line, "vrex-setup %.*s", static_cast<int>(Version.size()), Version.data());
  PutLine(out, std::string_view(line, static_cast<std::size_t>(n)));
  for (std::string_view tail : VersionTail) PutLine(out, tail);
  return Finished(out, 0);
}

// Moves args[from] to args[to] (to <= from), the arguments between one
// place on, in their order.
void MoveArgument(std::span<char*> args, std::size_t from, std::size_t to) {
  std::rotate(args.begin() + static_cast<std::ptrdiff_t>(to), args.begin() + static_cast<std::ptrdiff_t>(from),
              args.begin() + static_cast<std::ptrdiff_t>(from) + 1);
}

}  // namespace

bool ReadOptions(std::span<char*> args, Options* options) {
  *options = Options{};
  options->program = args.empty() ? nullptr : args[0];
  // args[1, 1 + targets) are the targets, then come the sets; the options
  // and values read are behind them.
  std::size_t targets = 0;
  std::size_t sets = 0;
  bool optionsEnd = false;
  const OptionRow* winner = nullptr;  // --help or --version, the first given
  bool winnerRefused = false;         // --help or --version given wrongly: no help wins
  const OptionRow* action = nullptr;
  bool given[std::size(OptionTable)] = {};
  bool failed = false;
  UsageNote note;
  const auto fail = [&](const UsageNote& n) {
    if (!failed) note = n;
    failed = true;
  };
  std::size_t end = 1;
  while (end < args.size() && args[end] != nullptr) ++end;
  for (std::size_t i = 1; i < end; ++i) {
    const std::string_view arg = args[i];
    if (optionsEnd || !arg.starts_with("--")) {
      MoveArgument(args, i, 1 + targets++);
      continue;
    }
    if (arg == EndOfOptions) {
      optionsEnd = true;
      continue;
    }
    const std::string_view name = OptionName(arg);
    const OptionRow* row = RowOf(name);
    if (row == nullptr) {
      fail({"unknown option", arg, ""});
      continue;
    }
    const bool helpOrVersion = row->action == Action::Help || row->action == Action::Version;
    char* value = nullptr;
    if (row->value.empty()) {
      if (name.size() != arg.size()) {
        fail({"the option", row->name, " takes no value"});
        winnerRefused = winnerRefused || helpOrVersion;
        continue;
      }
    } else if (name.size() != arg.size()) {
      value = args[i] + name.size() + 1;
    } else if (i + 1 < end && args[i + 1] != EndOfOptions) {
      // "--" is never a value: what follows it are targets only.
      value = args[++i];
    } else {
      fail({"the option", row->name, " needs a value"});
      continue;
    }
    // An empty value ("--set=", or "" as the next argument) is no value:
    // taken, a --set would save the colours unchanged and report success.
    if (value != nullptr && *value == '\0') {
      fail({"the option", row->name, " needs a value"});
      continue;
    }
    if (helpOrVersion) {
      if (winner == nullptr) winner = row;
      continue;
    }
    // A second value of an option that takes one would leave a doubt which
    // was meant.
    bool& once = given[static_cast<std::size_t>(row - OptionTable)];
    if (value != nullptr && !row->repeatable && once) {
      fail({"the option", row->name, " is given twice"});
      continue;
    }
    once = true;
    if (action != nullptr && action->action != row->action) {
      fail({"the option", row->name, " goes with no other action"});
      continue;
    }
    action = row;
    if (value == nullptr) continue;
    if (row->take != SetValue) {
      UsageNote refused;
      if (!row->take(options, value, &refused)) fail(refused);
      continue;
    }
    // The value joins the sets: the argument that holds it moves there and
    // then points at the value itself (after "--set=", or the whole).
    MoveArgument(args, i, 1 + targets + sets);
    args[1 + targets + sets] = value;
    ++sets;
  }
  options->targets = std::span<char* const>(args.data() + 1, targets);
  options->sets = std::span<char* const>(args.data() + 1 + targets, sets);
  if (winner != nullptr && !winnerRefused) {
    options->action = winner->action;
    return true;
  }
  char head[64];
  if (!failed && action != nullptr) {
    options->action = action->action;
    const std::size_t most = action->targets == Targets::None ? 0 : action->targets == Targets::One ? 1 : targets;
    if (targets > most) {
      const int n = std::snprintf(head, sizeof head, "%.*s %s", static_cast<int>(action->name.size()), action->name.data(),
                                  most == 0 ? "takes no target, not" : "reads one target, not also");
      fail({std::string_view(head, static_cast<std::size_t>(n)), options->targets[most], ""});
    }
  }
  if (failed) {
    WriteUsageError(note);
    return false;
  }
  return true;
}

std::span<char* const> TargetArgs(const Options& options, std::size_t index, std::array<char*, 2>& room) {
  const bool given = index < options.targets.size();
  room = {options.program, given ? options.targets[index] : nullptr};
  return std::span<char* const>(room.data(), given ? 2 : 1);
}

bool OpenTarget(const Options& options, std::size_t index, TargetAccess access) {
  std::array<char*, 2> room;
  return LoadColorBlock(TargetArgs(options, index, room), access, WriteOptionError);
}

int RunAction(const Options& options) {
  if (options.action == Action::Interactive) return 0;
  for (const OptionRow& row : OptionTable)
    if (row.action == options.action) return row.run(options);
  return ExitUsage;
}

}  // namespace vrex::setup
