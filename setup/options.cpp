// The options: the table they are read by and their usage, and what each
// does with the target. Each opens the target for reading only, but --import
// and --set, which save through the same checked save as the program.
// Their messages go to standard error as "vrex-setup: ...", so that nothing
// but what was asked for reaches standard output, and output that cannot be
// written fails the option.

#include "setup/options.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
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
constexpr std::string_view ProgramPrefix = "vrex-setup: ";

// How many targets an action takes: none, at most one (it reads one), or
// any number (it saves into each).
enum class Targets : std::uint8_t { None, One, Many };

// What an option's value does; true, or false with the usage error said in
// *word's place (see OptionRow).
struct UsageNote {
  std::string_view head, word, tail;
};
using TakeValue = bool (*)(Options* options, char* value, UsageNote* note);

// One option: its name, the action it asks for, the targets that action
// takes, the name of its value (empty for none), what takes the value, and
// what it does, as the usage says it.
struct OptionRow {
  std::string_view name;
  Action action;
  Targets targets;
  std::string_view value;
  TakeValue take;
  std::string_view help;
};

bool TakeThemeFile(Options* options, char* value, UsageNote* note) {
  if (options->themeFile != nullptr) {
    *note = {"the option", "--import", " is given twice"};
    return false;
  }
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

constexpr OptionRow OptionTable[] = {
    {"--help", Action::Help, Targets::Many, "", nullptr, "show this help and exit"},
    {"--version", Action::Version, Targets::Many, "", nullptr, "show the version and exit"},
    {"--list", Action::List, Targets::One, "", nullptr, "list the 21 elements with their colours"},
    {"--export", Action::Export, Targets::One, "", nullptr, "write the colours as a theme on standard output"},
    {"--import", Action::Import, Targets::Many, "FILE", TakeThemeFile, "apply the theme in FILE (- for standard input)"},
    {"--set", Action::Import, Targets::Many, "NAME=COLOUR", SetValue, "set one element's colour (repeatable)"},
    {"--render", Action::Render, Targets::One, "svg|html|ansi", TakeFormat, "write the mock-up (rows 1-10) as a picture"},
    {"--check", Action::Check, Targets::One, "", nullptr, "list the elements whose text cannot be read"},
    {"--themes", Action::Themes, Targets::None, "", nullptr, "list the themes that come with the program"},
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
    "COLOUR as FOREGROUND on BACKGROUND [blinking] or as two hex digits.",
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

// The widest colour in words ("lightmagenta on lightgray blinking"): the
// samples of --list stand in one column.
constexpr int ListWordsWidth = 34;
// The widest shipped theme's name that --themes keeps a column for.
constexpr int ThemeNameWidth = 15;
constexpr std::string_view ThemeSuffix = ".theme";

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

// "vrex-setup: " and line on standard error, cut where it does not fit.
void WriteOptionError(std::string_view line) {
  char text[PathLineRoom + 128];
  std::size_t n = ProgramPrefix.copy(text, ProgramPrefix.size());
  n += line.copy(text + n, sizeof text - n);
  screen::WriteStdErr(std::string_view(text, n));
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

// A failed write of the output, said once at the end.
int WriteErrorExit(const LineOutput& out) {
  char line[160];
  const int n = std::snprintf(line, sizeof line, "write error: %s", std::strerror(out.error));
  WriteOptionError(std::string_view(line, static_cast<std::size_t>(n)));
  return ExitNotDone;
}

// The exit code of an action that did its work: ExitNotDone (said) when its
// output could not be written.
int Finished(const LineOutput& out, int code) { return out.error != 0 ? WriteErrorExit(out) : code; }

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

void WriteUsage(LineOutput& out) {
  for (std::string_view line : UsageHead) PutLine(out, line);
  for (const OptionRow& row : OptionTable) PutUsageRow(out, row.name, row.value, row.help);
  PutUsageRow(out, EndOfOptions, "", EndOfOptionsHelp);
  for (std::string_view line : UsageTail) PutLine(out, line);
}

void WriteVersion(LineOutput& out) {
  char line[64];
  const int n = std::snprintf(line, sizeof line, "vrex-setup %.*s", static_cast<int>(Version.size()), Version.data());
  PutLine(out, std::string_view(line, static_cast<std::size_t>(n)));
  for (std::string_view tail : VersionTail) PutLine(out, tail);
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

bool OpenTarget(const Options& options, std::size_t index, TargetAccess access) {
  std::array<char*, 2> room;
  return LoadColorBlock(TargetArgs(options, index, room), access, WriteOptionError);
}

// Whether --list draws its samples: on a terminal, unless NO_COLOR asks
// for no colour.
bool ListInColour() {
  const char* noColour = std::getenv("NO_COLOR");
  return ::isatty(STDOUT_FILENO) == 1 && (noColour == nullptr || noColour[0] == '\0');
}

void WriteList(LineOutput& out) {
  const bool colour = ListInColour();
  terminal::Look terminalLook;
  if (colour) OutputLook(STDOUT_FILENO, &terminalLook);
  terminal::OutputBuffer line;
  terminal::ClearOutput(line);
  for (const MenuElement& element : ElementsInMenuOrder()) {
    const int entry = EntryOfLeafKey(element.leafKey);
    const std::string_view name = EntryName(entry);
    const TextAttribute attr = ColorTable[static_cast<std::size_t>(entry)];
    const ShortString words = ColourInWords(attr);
    char text[128];
    const int n = std::snprintf(text, sizeof text, "%-*.*s %2d  %02X  %-*.*s", ElementNameWidth,
                                static_cast<int>(name.size()), name.data(), entry, attr, ListWordsWidth,
                                static_cast<int>(words.length), words.chars);
    line.length = 0;
    terminal::Append(line, std::string_view(text, static_cast<std::size_t>(n)));
    // The sample is what the program would draw; off a terminal the words
    // say it all, and no escape sequence ends up in a file.
    if (colour) {
      terminal::Append(line, " ");
      AppendInLook(line, terminalLook, attr, " Sample ");
    }
    std::string_view shown(line.bytes, line.length);
    if (!colour) {
      while (!shown.empty() && shown.back() == ' ') shown.remove_suffix(1);
    }
    PutLine(out, shown);
  }
}

// The lines of --check, the warnings of a save: one for each element of
// entries (bit e for entry e) whose text cannot be read, in menu order, head
// before it, to out (nullptr: as messages on standard error); gives their count.
int CheckColours(std::string_view head, LineOutput* out, std::uint32_t entries) {
  int found = 0;
  for (const MenuElement& element : ElementsInMenuOrder()) {
    const int entry = EntryOfLeafKey(element.leafKey);
    if ((entries >> entry & 1u) == 0) continue;
    char text[PathLineRoom + 256];
    const std::size_t start = head.copy(text, head.size());
    const std::size_t n = UnreadableLine(entry, ColorTable[static_cast<std::size_t>(entry)], text + start, sizeof text - start);
    if (n == 0) continue;
    ++found;
    const std::string_view line(text, start + n);
    if (out != nullptr) PutLine(*out, line);
    else WriteOptionError(line);
  }
  return found;
}

// The directory of the shipped themes into path: share/vrex-setup/themes
// beside the program's own folder (the build tree), else above it (an
// installed bin/, wherever the prefix). False when there is none.
bool ThemeDirectory(char (&path)[PATH_MAX]) {
  char self[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return false;
  self[n] = '\0';
  for (int up = 0; up < 2; ++up) {
    char* slash = std::strrchr(self, '/');
    if (slash == nullptr) return false;
    *slash = '\0';
    const int length = std::snprintf(path, sizeof path, "%s/share/vrex-setup/themes", self);
    if (length > 0 && static_cast<std::size_t>(length) < sizeof path && ::access(path, R_OK | X_OK) == 0) return true;
  }
  return false;
}

// Whether name can be a shipped theme's: letters, digits, '-', '_' and '.',
// not beginning with '.', so that it names a file in the themes' folder only.
bool IsThemeName(std::string_view name) {
  if (name.empty() || name.front() == '.' || name.size() > NAME_MAX - ThemeSuffix.size()) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
  });
}

// Opens the shipped theme name for reading: a descriptor, or -1 with errno.
int OpenShippedTheme(std::string_view name) {
  char dir[PATH_MAX];
  if (!IsThemeName(name) || !ThemeDirectory(dir)) {
    errno = ENOENT;
    return -1;
  }
  char path[PATH_MAX + NAME_MAX + 2];
  std::snprintf(path, sizeof path, "%s/%.*s%.*s", dir, static_cast<int>(name.size()), name.data(),
                static_cast<int>(ThemeSuffix.size()), ThemeSuffix.data());
  return ::open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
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

// The shipped theme's first comment, without its "# ", from text.
std::string_view FirstComment(std::string_view text) {
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    if (line.starts_with('#')) {
      line.remove_prefix(1);
      while (line.starts_with(' ')) line.remove_prefix(1);
      return line;
    }
    start = end + 1;
  }
  return {};
}

// Writes the shipped themes, one a line: the name, then its first comment;
// in the order of their names. The folder is read again for each line, so
// that nothing need be held: there are a few.
int RunThemes(LineOutput& out) {
  char dir[PATH_MAX];
  DIR* folder = ThemeDirectory(dir) ? ::opendir(dir) : nullptr;
  if (folder == nullptr) {
    WriteOptionError("no themes are installed with the program");
    return ExitNotDone;
  }
  char last[NAME_MAX + 1] = "";
  for (;;) {
    char next[NAME_MAX + 1] = "";
    ::rewinddir(folder);
    while (const dirent* entry = ::readdir(folder)) {
      const std::string_view file = entry->d_name;
      if (!file.ends_with(ThemeSuffix)) continue;
      const std::string_view name(file.data(), file.size() - ThemeSuffix.size());
      if (!IsThemeName(name) || std::strcmp(entry->d_name, last) <= 0) continue;
      if (next[0] == '\0' || std::strcmp(entry->d_name, next) < 0) std::snprintf(next, sizeof next, "%s", entry->d_name);
    }
    if (next[0] == '\0') break;
    std::snprintf(last, sizeof last, "%s", next);
    const std::string_view name(next, std::strlen(next) - ThemeSuffix.size());
    char text[ThemeLimit + 1];
    const int fd = OpenShippedTheme(name);
    const long length = fd < 0 ? 0 : ReadWhole(fd, text);
    if (fd >= 0) ::close(fd);
    const std::string_view comment = FirstComment(std::string_view(text, length < 0 ? 0 : static_cast<std::size_t>(length)));
    char line[NAME_MAX + 256];
    const int n = std::snprintf(line, sizeof line, "%-*.*s %.*s", ThemeNameWidth, static_cast<int>(name.size()), name.data(),
                                static_cast<int>(std::min<std::size_t>(comment.size(), 200)), comment.data());
    std::string_view shown(line, std::min(static_cast<std::size_t>(n), sizeof line - 1));
    while (shown.ends_with(' ')) shown.remove_suffix(1);
    PutLine(out, shown);
  }
  ::closedir(folder);
  return Finished(out, 0);
}

// Reads and checks the theme file into edits: the count of errors found
// (each reported), or -1 when the file cannot be read (reported). A name
// that is no file but a shipped theme's is that theme.
int ReadThemeFile(const char* path, ThemeEdits& edits) {
  char buffer[ThemeLimit + 1];
  const bool standardInput = std::strcmp(path, "-") == 0;
  int fd = standardInput ? STDIN_FILENO : ::open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    fd = OpenShippedTheme(path);
    if (fd < 0) errno = ENOENT;
  }
  long length = fd < 0 ? -1 : ReadWhole(fd, buffer);
  const int error = errno;
  if (!standardInput && fd >= 0) ::close(fd);
  if (length < 0) {
    char tail[160];
    const int n = std::snprintf(tail, sizeof tail, ": %s%s", std::strerror(error),
                                error == ENOENT ? " (--themes lists the shipped ones)" : "");
    WriteEscapedLine("vrex-setup: cannot read theme ", path, std::string_view(tail, static_cast<std::size_t>(n)),
                     screen::WriteStdErr);
    return -1;
  }
  return ReadTheme(std::string_view(buffer, static_cast<std::size_t>(length)), path, edits);
}

// The --set values, each checked as a theme line of its own: line n of
// "--set" is the nth of them; the count of errors found (each reported).
int ReadSets(std::span<char* const> sets, ThemeEdits& edits) {
  int bad = 0;
  for (std::size_t i = 0; i < sets.size(); ++i) {
    const int number = static_cast<int>(i) + 1;
    ShortString error;
    if (!ReadThemeLine(sets[i], number, edits, &error)) {
      char head[64];
      const int n = std::snprintf(head, sizeof head, "--set:%d: ", number);
      screen::WriteStdErr(screen::ShortWithEscaped(std::string_view(head, static_cast<std::size_t>(n)), error, ""));
      ++bad;
    }
  }
  return bad;
}

// Applies the edits to target index and saves it: true, or false after the
// message (and, for a refused save, the session's changes as a theme on out).
bool SaveInto(const Options& options, std::size_t index, const ThemeEdits& fromFile, const ThemeEdits& fromSets,
              LineOutput& out) {
  if (!OpenTarget(options, index, TargetAccess::ReadWrite)) return false;
  ApplyTheme(fromFile, ColorTable);
  ApplyTheme(fromSets, ColorTable);
  // With several targets the warnings say which one they are for.
  char head[PathLineRoom];
  std::size_t length = 0;
  const std::string_view warning = "warning: ";
  length += warning.copy(head, warning.size());
  if (options.targets.size() > 1) {
    length += screen::EscapeNonPrintable(TargetFile.path, head + length, sizeof head - length - 2);
    head[length++] = ':';
    head[length++] = ' ';
  }
  // Only what this save sets is warned of: the rest was so before.
  std::uint32_t named = 0;
  for (int e = 0; e < ColorCount; ++e)
    if (fromFile.line[static_cast<std::size_t>(e)] != 0 || fromSets.line[static_cast<std::size_t>(e)] != 0) named |= 1u << e;
  CheckColours(std::string_view(head, length), nullptr, named);
  const SaveResult saved = SaveColorBlock(SleepForLock);
  if (saved.status == SaveStatus::Saved) return true;
  ReportSaveFailure(saved, WriteOptionError, out);
  return false;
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
  bad += ReadSets(options.sets, fromSets);
  if (bad > 0) return ExitNotDone;

  LineOutput out;
  bool allSaved = true;
  const std::size_t count = std::max<std::size_t>(options.targets.size(), 1);
  for (std::size_t t = 0; t < count; ++t) allSaved = SaveInto(options, t, fromFile, fromSets, out) && allSaved;
  return Finished(out, allSaved ? 0 : ExitNotDone);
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
  const OptionRow* action = nullptr;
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
    char* value = nullptr;
    if (row->value.empty()) {
      if (name.size() != arg.size()) fail({"the option", row->name, " takes no value"});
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
    if (row->action == Action::Help || row->action == Action::Version) {
      if (winner == nullptr) winner = row;
      continue;
    }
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
  if (winner != nullptr) {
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

int RunAction(const Options& options) {
  LineOutput out;
  switch (options.action) {
    case Action::Interactive: return 0;
    case Action::Help: WriteUsage(out); return Finished(out, 0);
    case Action::Version: WriteVersion(out); return Finished(out, 0);
    case Action::Themes: return RunThemes(out);
    case Action::Import: return RunImport(options);
    case Action::List:
    case Action::Export:
    case Action::Render:
    case Action::Check: break;
  }
  if (!OpenTarget(options, 0, TargetAccess::ReadOnly)) return ExitNotDone;
  CloseTarget();
  switch (options.action) {
    case Action::List: WriteList(out); break;
    case Action::Export: {
      char header[PathLineRoom];
      const std::string_view comments[] = {std::string_view(header, ThemeHeader(header, sizeof header))};
      WriteTheme(out, ColorTable, comments);
      break;
    }
    case Action::Check: return Finished(out, CheckColours("", &out, AllElements) > 0 ? ExitNotDone : 0);
    default: RenderPreview(out, options.format); break;
  }
  return Finished(out, 0);
}

}  // namespace vrex::setup
