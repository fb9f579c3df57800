// The themes that come with the program: the folder they are installed in,
// found from where the program itself is, and their names.
#pragma once

#include <limits.h>

#include <cstddef>
#include <string_view>

namespace vrex::setup {

// The folders the shipped themes are looked for in, in order: the first
// that can be read is theirs.
inline constexpr int ThemeFolderCount = 2;
struct ThemeFolders {
  int count = 0;
  char path[ThemeFolderCount][PATH_MAX];
};
// share/vrex-setup/themes beside the program's own folder (the build tree),
// then above it (an installed bin/, wherever the prefix).
ThemeFolders ThemeFolderCandidates();
// The folder of the shipped themes into path: false when none of the
// candidates is there.
bool ThemeDirectory(char (&path)[PATH_MAX]);
// The candidates as "A or B", each escaped, into text (room bytes at most); its length.
std::size_t ThemeFoldersInWords(char* text, std::size_t room);

// Whether name can be a shipped theme's: letters, digits, '-', '_' and '.',
// not beginning with '.', so that it names a file in the themes' folder only.
bool IsThemeName(std::string_view name);
// The file name a shipped theme is kept in: its name and this.
inline constexpr std::string_view ThemeSuffix = ".theme";
// Opens the shipped theme name for reading: a descriptor, or -1 with errno
// (ENOENT where there is no such theme or no folder).
int OpenShippedTheme(std::string_view name);

}  // namespace vrex::setup
