// Themes: colour words, the checked reading of a theme's lines and the
// writing of a setup as a theme. The element names come from the colour
// table, the order and the menu paths from the element menu.

#include "setup/theme.h"

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "screen/text_screen.h"
#include "setup/element_menu.h"

namespace vrex::setup {

namespace {

using screen::ShortString;

// PC colours 0-15 by name; the backgrounds are the first eight.
constexpr std::string_view ColourNames[16] = {
    "black",    "blue",      "green",      "cyan",      "red",     "magenta",      "brown",  "lightgray",
    "darkgray", "lightblue", "lightgreen", "lightcyan", "lightred", "lightmagenta", "yellow", "white",
};
constexpr std::string_view OnWord = "on";
constexpr std::string_view NotTextText = "not UTF-8 text";
constexpr std::string_view BlinkingWord = "blinking";

// The widest steady colour in words ("lightmagenta on lightgray"), so that
// a theme's columns line up within 80 columns.
constexpr int WordsWidth = 25;

// The menu path's separator, U+203A.
constexpr std::string_view PathSeparator = " \u203A ";

constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }

using screen::After;
using screen::Before;

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The first blank-separated word of *rest, taken off it; empty at the end.
std::string_view NextWord(std::string_view* rest) {
  std::string_view s = *rest;
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  std::size_t n = 0;
  while (n < s.size() && !IsBlank(s[n])) ++n;
  *rest = After(s, n);
  return Before(s, n);
}

bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The colour a word names (0-15), or -1.
int ColourOfWord(std::string_view word) {
  for (int c = 0; c < 16; ++c)
    if (SameWord(word, ColourNames[c])) return c;
  return -1;
}

// The entry a name names, without regard to case, or -1.
int EntryOfName(std::string_view name) {
  for (int e = 0; e < ColorCount; ++e)
    if (SameWord(name, EntryName(e))) return e;
  return -1;
}

// Whether a line is text: valid UTF-8 and no control character but tabs.
// Escaping leaves such a line as it is but for its backslashes and tabs,
// which it doubles.
bool IsText(std::string_view line) {
  const std::size_t doubled = static_cast<std::size_t>(std::count(line.begin(), line.end(), '\\') +
                                                       std::count(line.begin(), line.end(), '\t'));
  return screen::EscapeNonPrintable(line, nullptr, SIZE_MAX) == line.size() + doubled;
}

// The message, with a word of the line quoted in it: head 'word' tail.
bool Fail(ShortString* error, std::string_view head, std::string_view word = {}, std::string_view tail = {}) {
  char text[sizeof error->chars];
  const int n = word.data() == nullptr
                    ? std::snprintf(text, sizeof text, "%.*s", static_cast<int>(head.size()), head.data())
                    : std::snprintf(text, sizeof text, "%.*s '%.*s'%.*s", static_cast<int>(head.size()), head.data(),
                                    static_cast<int>(std::min<std::size_t>(word.size(), 160)), word.data(),
                                    static_cast<int>(tail.size()), tail.data());
  *error = screen::Short(std::string_view(text, n < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(n), sizeof text - 1)));
  return false;
}

// Reads COLOUR: two hex digits, or FOREGROUND on BACKGROUND [blinking],
// and nothing after it.
bool ReadColour(std::string_view text, TextAttribute* colour, ShortString* error) {
  std::string_view rest = text;
  const std::string_view first = NextWord(&rest);
  if (first.empty()) return Fail(error, "no colour after '='");
  const int high = first.size() == 2 ? screen::HexDigitValue(first[0]) : -1;
  const int low = first.size() == 2 ? screen::HexDigitValue(first[1]) : -1;
  if (high >= 0 && low >= 0) {
    *colour = static_cast<TextAttribute>(high << 4 | low);
  } else {
    const int foreground = ColourOfWord(first);
    if (foreground < 0) return Fail(error, "unknown colour", first);
    const std::string_view on = NextWord(&rest);
    if (on.empty()) return Fail(error, "no background after", first, "; 'on' and a colour must follow");
    if (!SameWord(on, OnWord)) return Fail(error, "'on' expected, not", on);
    const std::string_view back = NextWord(&rest);
    if (back.empty()) return Fail(error, "no background after 'on'");
    const int background = ColourOfWord(back);
    if (background < 0) return Fail(error, "unknown colour", back);
    if (background > 7) return Fail(error, "background", back, " is above 7: only black to lightgray");
    bool blinking = false;
    std::string_view after = rest;
    const std::string_view blink = NextWord(&after);
    if (SameWord(blink, BlinkingWord)) {
      blinking = true;
      rest = after;
    }
    *colour = BlinkIf(blinking, static_cast<TextAttribute>(background << 4 | foreground));
  }
  const std::string_view trailing = Trim(rest);
  if (!trailing.empty()) return Fail(error, "trailing words after the colour:", trailing);
  return true;
}

// Writes "source:number: message" on standard error, source escaped.
void ReportLine(std::string_view source, int number, std::string_view message) {
  char tail[32 + sizeof(ShortString::chars)];
  const int n = std::snprintf(tail, sizeof tail, ":%d: %.*s", number, static_cast<int>(message.size()), message.data());
  WriteEscapedLine("", source, std::string_view(tail, n < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(n), sizeof tail - 1)),
                   screen::WriteStdErr);
}

// Appends s to line at *length, as much as room leaves.
void Put(char* line, std::size_t room, std::size_t* length, std::string_view s) {
  const std::size_t n = std::min(s.size(), room - *length);
  std::memcpy(line + *length, s.data(), n);
  *length += n;
}

// "head", the target's path escaped, "tail" into line; gives the length.
std::size_t WithTargetPath(char* line, std::size_t room, std::string_view head, std::string_view tail) {
  std::size_t length = 0;
  Put(line, room, &length, head);
  length += screen::EscapeNonPrintable(TargetFile.path, line + length, room - length);
  Put(line, room, &length, tail);
  return length;
}

}  // namespace

std::string_view ColourName(int colour) {
  return colour >= 0 && colour < 16 ? ColourNames[colour] : std::string_view();
}

ShortString ColourInWords(TextAttribute attr) {
  char text[64];
  const std::string_view fg = ColourNames[attr & 0x0F];
  const std::string_view bg = ColourNames[(attr >> 4) & 0x07];
  const int n = std::snprintf(text, sizeof text, "%.*s on %.*s%s", static_cast<int>(fg.size()), fg.data(),
                              static_cast<int>(bg.size()), bg.data(), (attr & 0x80) != 0 ? " blinking" : "");
  return screen::Short(std::string_view(text, static_cast<std::size_t>(n)));
}

bool ReadThemeLine(std::string_view line, int number, ThemeEdits& edits, ShortString* error) {
  if (!IsText(line)) return Fail(error, NotTextText);
  line = Before(line, line.find('#'));
  line = Trim(line);
  if (line.empty()) return true;
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return Fail(error, "no '=' between a name and a colour");
  const std::string_view name = Trim(Before(line, equals));
  if (name.empty()) return Fail(error, "no element name before '='");
  const int entry = EntryOfName(name);
  if (entry < 0) return Fail(error, "unknown element", name);
  TextAttribute colour = 0;
  if (!ReadColour(After(line, equals + 1), &colour, error)) return false;
  if (edits.line[entry] != 0) {
    char tail[48];
    const int n = std::snprintf(tail, sizeof tail, " is named twice (first on line %d)", edits.line[entry]);
    return Fail(error, "element", EntryName(entry), std::string_view(tail, static_cast<std::size_t>(n)));
  }
  edits.line[entry] = number;
  edits.colour[entry] = colour;
  return true;
}

int ReadTheme(std::string_view text, std::string_view source, ThemeEdits& edits) {
  int bad = 0;
  int number = 0;
  const bool tooLarge = text.size() > ThemeLimit;
  if (tooLarge) text = Before(text, ThemeLimit + 1);
  std::size_t start = 0;
  while (start < text.size()) {
    ++number;
    std::size_t end = text.find('\n', start);
    if (tooLarge && (end == std::string_view::npos || end >= ThemeLimit)) {
      ReportLine(source, number, "the theme is larger than 64 KiB");
      return bad + 1;
    }
    if (end == std::string_view::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A byte order mark is allowed in front of the first line.
    if (number == 1 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    // A file that is not text is one error, not one for each of its lines.
    if (!IsText(line)) {
      ReportLine(source, number, NotTextText);
      return bad + 1;
    }
    ShortString error;
    if (!ReadThemeLine(line, number, edits, &error)) {
      ReportLine(source, number, error);
      ++bad;
    }
    start = end + 1;
  }
  return bad;
}

void ApplyTheme(const ThemeEdits& edits, std::span<TextAttribute, ColorCount> table) {
  for (int e = 0; e < ColorCount; ++e)
    if (edits.line[e] != 0) table[e] = edits.colour[e];
}

std::size_t ThemeHeader(char* line, std::size_t room) {
  char date[16] = "";
  const time_t now = time(nullptr);
  struct tm day {};
  if (gmtime_r(&now, &day) != nullptr) strftime(date, sizeof date, "%Y-%m-%d", &day);
  char tail[48];
  const int n = std::snprintf(tail, sizeof tail, ", %s", date);
  return WithTargetPath(line, room, "vrex-setup colour theme of ", std::string_view(tail, static_cast<std::size_t>(n)));
}

void WriteTheme(std::span<const TextAttribute, ColorCount> colours, std::span<const std::string_view> comments) {
  char line[PathLineRoom];
  for (std::string_view comment : comments) {
    std::size_t length = 0;
    Put(line, sizeof line, &length, "# ");
    Put(line, sizeof line, &length, comment);
    screen::WriteStdOut(std::string_view(line, length));
  }
  for (const MenuElement& element : ElementsInMenuOrder()) {
    const int entry = EntryOfLeafKey(element.leafKey);
    const std::string_view name = EntryName(entry);
    const ShortString words = ColourInWords(colours[static_cast<std::size_t>(entry)]);
    int n = std::snprintf(line, sizeof line, "%-*.*s = %-*.*s #", ElementNameWidth, static_cast<int>(name.size()), name.data(),
                          WordsWidth, static_cast<int>(words.length), words.chars);
    std::size_t length = static_cast<std::size_t>(n);
    for (int d = 0; d < element.depth; ++d) {
      Put(line, sizeof line, &length, d == 0 ? std::string_view(" ") : PathSeparator);
      Put(line, sizeof line, &length, element.path[static_cast<std::size_t>(d)]);
    }
    screen::WriteStdOut(std::string_view(line, length));
  }
}

void ReportSaveFailure(const SaveResult& result) {
  WriteSaveFailure(result);
  char apply[PathLineRoom];
  char header[PathLineRoom];
  // A path that begins with "--" would be read as an option.
  const bool optionLike = std::string_view(TargetFile.path).starts_with("--");
  const std::string_view comments[] = {
      std::string_view(apply, WithTargetPath(apply, sizeof apply,
                                             optionLike ? "Not saved; to apply: vrex-setup --import - -- "
                                                        : "Not saved; to apply: vrex-setup --import - ",
                                             "")),
      std::string_view(header, ThemeHeader(header, sizeof header)),
  };
  WriteTheme(ColorTable, comments);
}

}  // namespace vrex::setup
