// Colour setups as text: the words of a colour, the lines of a theme read
// and checked, and a whole setup written as a theme.
//
// A theme is UTF-8 text, one element a line: NAME = COLOUR, NAME an entry
// name of the colour table (any case), COLOUR "FOREGROUND on BACKGROUND"
// with an optional "blinking", or two hex digits; '#' starts a comment.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "screen/text_screen.h"
#include "setup/colour_block.h"
#include "setup/colour_table.h"

namespace vrex::setup {

// The largest theme that is read.
inline constexpr std::size_t ThemeLimit = 64 * 1024;
// The widest element name ("PickDirectoryUnselect"), for lines in columns.
inline constexpr int ElementNameWidth = 21;

// Room for a line that names the target: an opened path is at most PATH_MAX
// bytes, each escaped as \ooo at worst, and a few words.
inline constexpr std::size_t PathLineRoom = 4 * 4096 + 256;

// The name of PC colour 0-15 ("lightgray"); empty outside that range.
std::string_view ColourName(int colour);
// An attribute in words: "yellow on blue", " blinking" after it for bit 7.
screen::ShortString ColourInWords(TextAttribute attr);

// What a theme sets: for each entry the line that names it (0: none) and
// the colour it gives.
struct ThemeEdits {
  std::array<int, ColorCount> line{};
  std::array<TextAttribute, ColorCount> colour{};
};

// Checks line number (its line end removed) and adds its element to edits:
// true, or false with what is wrong in *error and edits unchanged.
bool ReadThemeLine(std::string_view line, int number, ThemeEdits& edits, screen::ShortString* error);
// Checks every line of text (from source, as named in messages) into edits,
// writing "SOURCE:LINE: what is wrong" on standard error for each bad one
// (SOURCE escaped); gives the count of bad lines. Text over ThemeLimit is
// one error, at the line where the limit falls; so is text that is not
// UTF-8, at its first such line (the rest is not read).
int ReadTheme(std::string_view text, std::string_view source, ThemeEdits& edits);
// Puts the colours edits names into table; the others stay.
void ApplyTheme(const ThemeEdits& edits, std::span<TextAttribute, ColorCount> table);

// Writes colours as a theme on standard output: the comment lines given
// (each written after "# "), then the 21 elements in menu order, each with
// its menu path as a comment.
void WriteTheme(std::span<const TextAttribute, ColorCount> colours, std::span<const std::string_view> comments);
// The comment that names the program, the target (its path, escaped) and
// today's date, written into line (room bytes at most); gives its length.
std::size_t ThemeHeader(char* line, std::size_t room);

// Writes the line of a failed save and after it the colour table as a
// theme whose first comment says how to apply it to the target: the
// session's edits outlive the refusal.
void ReportSaveFailure(const SaveResult& result);

}  // namespace vrex::setup
