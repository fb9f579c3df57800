// The shipped themes' folder, found from /proc/self/exe, and the reading of
// a theme file.

#include "setup/shipped_themes.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "screen/text_screen.h"
#include "setup/theme.h"

namespace vrex::setup {

namespace {

// Locates the theme folder relative to the running executable and opens theme files in it by
// checked name. The candidate paths feed both the search for an accessible folder and the wording
// of messages. Nothing is cached, so each lookup resolves the executable's link and tests the
// folders afresh.
constexpr std::string_view FolderBelow = "/share/vrex-setup/themes";

}  // namespace

ThemeFolders ThemeFolderCandidates() {
  ThemeFolders folders;
  char self[PATH_MAX];
  // readlink writes no terminator; the byte held back leaves room for it.
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return folders;
  self[n] = '\0';
  // Each pass cuts one more component: /usr/bin/vrex-setup gives /usr/bin/share/vrex-setup/themes,
  // then /usr/share/vrex-setup/themes. A program directly in / yields one candidate, as no slash
  // is left for the second pass.
  for (int up = 0; up < ThemeFolderCount; ++up) {
    char* slash = std::strrchr(self, '/');
    if (slash == nullptr) break;
    *slash = '\0';
    char* path = folders.path[folders.count];
    const int length = std::snprintf(path, PATH_MAX, "%s%.*s", self, static_cast<int>(FolderBelow.size()), FolderBelow.data());
    // A path that does not fit is not counted, and the next pass reuses its slot.
    if (length > 0 && length < PATH_MAX) ++folders.count;
  }
  return folders;
}

bool ThemeDirectory(char (&path)[PATH_MAX]) {
  const ThemeFolders folders = ThemeFolderCandidates();
  for (int f = 0; f < folders.count; ++f) {
    if (::access(folders.path[f], R_OK | X_OK) == 0) {
      std::memcpy(path, folders.path[f], PATH_MAX);
      return true;
    }
  }
  return false;
}

std::size_t ThemeFoldersInWords(char* text, std::size_t room) {
  const ThemeFolders folders = ThemeFolderCandidates();
  constexpr std::string_view kOr = " or ";
  std::size_t length = 0;
  for (int f = 0; f < folders.count; ++f) {
    if (f > 0) {
      if (room - length < kOr.size()) break;
      length += kOr.copy(text + length, kOr.size());
    }
    // The folders are named after wherever the program was put: escaped, as
    // every path the program writes, so that a name cannot drive the terminal.
    length += screen::EscapeNonPrintable(folders.path[f], text + length, room - length);
  }
  return length;
}

bool IsThemeName(std::string_view name) {
  // The suffix is counted in, so that name and suffix together stay within NAME_MAX.
  if (name.empty() || name.front() == '.' || name.size() > NAME_MAX - ThemeSuffix.size()) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
  });
}

int OpenShippedTheme(std::string_view name) {
  char dir[PATH_MAX];
  if (!IsThemeName(name) || !ThemeDirectory(dir)) {
    // Set here because a rejected name makes no system call that would set errno.
    errno = ENOENT;
    return -1;
  }
  char path[PATH_MAX + NAME_MAX + 2];
  std::snprintf(path, sizeof path, "%s/%.*s%.*s", dir, static_cast<int>(name.size()), name.data(),
                static_cast<int>(ThemeSuffix.size()), ThemeSuffix.data());
  return ::open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
}

}  // namespace vrex::setup
