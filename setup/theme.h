// Colour setups as text: the words of a colour, the lines of a theme read
// and checked, and a whole setup written as a theme.
//
// A theme is UTF-8 text, one element a line: NAME = COLOUR, NAME an entry
// name of the colour table (any case), COLOUR "FOREGROUND on BACKGROUND"
// with an optional "blinking" ("blink"), a foreground alone (the element's
// background and blinking kept; "blinking" after it sets that), or the byte
// as two hex digits (0x before them allowed). A colour is a name ("lightblue"; also "light blue",
// "bright-blue", "grey", "dark grey") or a VGA colour as #RRGGBB or #RGB.
// '#' starts a comment, but where it is such a colour after the '='.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "screen/text_screen.h"
#include "setup/colour_table.h"
#include "setup/output.h"

namespace vrex::setup {

// The largest theme that is read.
inline constexpr std::size_t ThemeLimit = 64 * 1024;
// The whole of fd, up to one byte past ThemeLimit, into buffer (ThemeLimit
// + 1 bytes): its length, or -1 with errno.
long ReadThemeText(int fd, char* buffer);
// The widest element name ("PickDirectoryUnselect"), for lines in columns.
inline constexpr int ElementNameWidth = 21;

// The name of PC colour 0-15 ("lightgray"); empty outside that range.
std::string_view ColourName(int colour);
// An attribute in words: "yellow on blue", " blinking" after it for bit 7.
screen::ShortString ColourInWords(TextAttribute attr);

// What a theme sets: for each entry the line that names it (0: none), the
// colour it gives and the bits of the entry's own colour it keeps (a
// foreground alone keeps the background).
struct ThemeEdits {
  std::array<int, ColorCount> line{};
  std::array<TextAttribute, ColorCount> colour{};
  std::array<TextAttribute, ColorCount> kept{};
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
// Puts the colours edits names into table, each over the bits it keeps; the
// others stay.
void ApplyTheme(const ThemeEdits& edits, std::span<TextAttribute, ColorCount> table);

// Every element, for WriteTheme: one bit for each entry.
inline constexpr std::uint32_t AllElements = (1u << ColorCount) - 1;

// Writes colours as a theme to out: the comment lines given (each written
// after "# "), then the elements of entries (bit e for entry e) in menu
// order, each with its menu path as a comment.
void WriteTheme(LineOutput& out, std::span<const TextAttribute, ColorCount> colours,
                std::span<const std::string_view> comments, std::uint32_t entries = AllElements);
// head, the target's path (escaped) and tail, written into line (room bytes
// at most); gives its length.
std::size_t WithTargetPath(char* line, std::size_t room, std::string_view head, std::string_view tail);
// The comment that names the program, the format and the target
// (its path, escaped), written into line (room bytes at most); gives its
// length. It holds no date, so that the same colours export the same.
std::size_t ThemeHeader(char* line, std::size_t room);

// The contrast below which text counts as unreadable, as ratio x 100.
inline constexpr int LeastContrast = 300;
// The WCAG 2 contrast ratio of attr's foreground on its background in the
// VGA colours, x 100 and rounded down (100 to 2100).
int ContrastOf(TextAttribute attr);
// Why entry's text cannot be read in attr, as "NAME: COLOUR: reason", into
// line (room bytes at most): its length, or 0 where it can be read.
std::size_t UnreadableLine(int entry, TextAttribute attr, char* line, std::size_t room);

}  // namespace vrex::setup
