// The writing actions: --import and --set. Every line of the theme and
// every --set value is checked before anything is written; then each
// target is opened for writing, given the edits and saved through the
// program's checked save. A refused save is reported, here as at the end of
// the interactive program, with the session's edits as a theme.

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "setup/actions.h"
#include "setup/colour_table.h"
#include "setup/exit_codes.h"
#include "setup/shipped_themes.h"
#include "setup/theme.h"

namespace vrex::setup {

namespace {

using screen::ShortString;

// The import's wait for another program's lock: a plain sleep, as there is
// no screen to say so on. A signal ends the program by its default action,
// before anything is written.
bool SleepForLock(int pauseMs) {
  timespec left{pauseMs / 1000, static_cast<long>(pauseMs % 1000) * 1000000L};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
  return true;
}

// Says that the theme at path cannot be read, for error; for a name that is
// no file, where the shipped themes are, or where they were looked for.
void ReportUnreadableTheme(const char* path, int error) {
  char tail[ThemeFolderCount * PATH_MAX + 192];
  int n = std::snprintf(tail, sizeof tail, ": %s", std::strerror(error));
  if (error == ENOENT) {
    char dir[PATH_MAX];
    if (ThemeDirectory(dir)) {
      n += std::snprintf(tail + n, sizeof tail - static_cast<std::size_t>(n), " (--themes lists the shipped ones)");
    } else {
      n += std::snprintf(tail + n, sizeof tail - static_cast<std::size_t>(n), " (no shipped themes in ");
      n += static_cast<int>(ThemeFoldersInWords(tail + n, sizeof tail - static_cast<std::size_t>(n) - 1));
      tail[n++] = ')';
    }
  }
  const std::size_t length = std::min(static_cast<std::size_t>(n), sizeof tail - 1);
  WriteEscapedLine("vrex-setup: cannot read theme ", path, std::string_view(tail, length), screen::WriteStdErr);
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
  const long length = fd < 0 ? -1 : ReadThemeText(fd, buffer);
  const int error = errno;
  if (!standardInput && fd >= 0) ::close(fd);
  if (length < 0) {
    ReportUnreadableTheme(path, error);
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

}  // namespace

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

void ReportSaveFailure(const SaveResult& result, void (*report)(std::string_view line), LineOutput& out) {
  WriteSaveFailure(result, report);
  std::uint32_t changed = 0;
  for (int e = 0; e < ColorCount; ++e)
    if (ColorTable[static_cast<std::size_t>(e)] != ColourAsRead(e)) changed |= 1u << e;
  char apply[PathLineRoom];
  char header[PathLineRoom];
  // A path that begins with "--" would be read as an option.
  const bool optionLike = std::string_view(TargetFile.path).starts_with("--");
  const std::string_view comments[] = {
      std::string_view(apply, WithTargetPath(apply, sizeof apply,
                                             optionLike ? "Not saved; to apply: vrex-setup --import - -- "
                                                        : "Not saved; to apply: vrex-setup --import - ",
                                             "")),
      changed != 0 ? std::string_view("The elements this session changed:") : std::string_view("This session changed no colour."),
      std::string_view(header, ThemeHeader(header, sizeof header)),
  };
  WriteTheme(out, ColorTable, comments, changed);
}

}  // namespace vrex::setup
