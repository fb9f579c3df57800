// The reading actions: --list, --export, --render, --check and --themes.
// Each opens its one target for reading only and writes what was asked for,
// and nothing else, on standard output.

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "screen/text_screen.h"
#include "setup/actions.h"
#include "setup/colour_block.h"
#include "setup/colour_table.h"
#include "setup/element_menu.h"
#include "setup/exit_codes.h"
#include "setup/render.h"
#include "setup/shipped_themes.h"
#include "setup/theme.h"
#include "terminal/output.h"

namespace vrex::setup {

namespace {

using screen::ShortString;

// The widest colour in words ("lightmagenta on lightgray blinking"): the
// samples of --list stand in one column.
constexpr int ListWordsWidth = 34;
// The widest shipped theme's name that --themes keeps a column for.
constexpr int ThemeNameWidth = 15;

// Reads the one target: its colours in ColorTable, the file closed again.
bool ReadTarget(const Options& options) {
  if (!OpenTarget(options, 0, TargetAccess::ReadOnly)) return false;
  CloseTarget();
  return true;
}

// Whether --list draws its samples: on a terminal, unless NO_COLOR asks
// for no colour.
bool ListInColour() {
  const char* noColour = std::getenv("NO_COLOR");
  return ::isatty(STDOUT_FILENO) == 1 && (noColour == nullptr || noColour[0] == '\0');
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

}  // namespace

int RunList(const Options& options) {
  if (!ReadTarget(options)) return ExitNotDone;
  LineOutput out;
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
  return Finished(out, 0);
}

int RunExport(const Options& options) {
  if (!ReadTarget(options)) return ExitNotDone;
  LineOutput out;
  char header[PathLineRoom];
  const std::string_view comments[] = {std::string_view(header, ThemeHeader(header, sizeof header))};
  WriteTheme(out, ColorTable, comments);
  return Finished(out, 0);
}

int RunRender(const Options& options) {
  if (!ReadTarget(options)) return ExitNotDone;
  LineOutput out;
  RenderPreview(out, options.format);
  return Finished(out, 0);
}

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

int RunCheck(const Options& options) {
  if (!ReadTarget(options)) return ExitNotDone;
  LineOutput out;
  return Finished(out, CheckColours("", &out, AllElements) > 0 ? ExitNotDone : 0);
}

// Writes the shipped themes, one a line: the name, then its first comment;
// in the order of their names. The folder is read again for each line, so
// that nothing need be held: there are a few.
int RunThemes(const Options&) {
  LineOutput out;
  char dir[PATH_MAX];
  char none[ThemeFolderCount * PATH_MAX * 4 + 64];
  const std::string_view head = "no themes are installed with the program: none in ";
  const std::size_t headLength = head.copy(none, head.size());
  DIR* folder = ThemeDirectory(dir) ? ::opendir(dir) : nullptr;
  if (folder == nullptr) {
    WriteOptionError(std::string_view(none, headLength + ThemeFoldersInWords(none + headLength, sizeof none - headLength)));
    return ExitNotDone;
  }
  int listed = 0;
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
    const long length = fd < 0 ? 0 : ReadThemeText(fd, text);
    if (fd >= 0) ::close(fd);
    const std::string_view comment = FirstComment(std::string_view(text, length < 0 ? 0 : static_cast<std::size_t>(length)));
    char line[NAME_MAX + 256];
    const int n = std::snprintf(line, sizeof line, "%-*.*s %.*s", ThemeNameWidth, static_cast<int>(name.size()), name.data(),
                                static_cast<int>(std::min<std::size_t>(comment.size(), 200)), comment.data());
    std::string_view shown(line, std::min(static_cast<std::size_t>(n), sizeof line - 1));
    while (shown.ends_with(' ')) shown.remove_suffix(1);
    PutLine(out, shown);
    ++listed;
  }
  ::closedir(folder);
  if (listed == 0) {
    // The folder is there and holds no theme: said as where there is none.
    WriteOptionError(std::string_view(none, headLength + screen::EscapeNonPrintable(dir, none + headLength,
                                                                                    sizeof none - headLength)));
    return ExitNotDone;
  }
  return Finished(out, 0);
}

}  // namespace vrex::setup
