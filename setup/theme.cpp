// Themes: colour words, the checked reading of a theme's lines and the
// writing of a setup as a theme. The element names come from the colour
// table, the order and the menu paths from the element menu.

#include "setup/theme.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "terminal/cp437.h"
#include "terminal/look.h"
#include "terminal/output.h"
#include "screen/text_screen.h"
#include "setup/colour_block.h"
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

constexpr char LowerCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerCase(a[i]) != LowerCase(b[i])) return false;
  return true;
}


// The longest colour phrase looked up ("bright lightmagenta" and a little).
constexpr std::size_t PhraseRoom = 32;

// A colour's words as one key: in lower case, blanks and hyphens left out,
// "grey" as "gray" and "bright" in front as "light". Gives its length, 0 when
// it does not fit.
std::size_t PhraseKey(std::string_view phrase, char (&key)[PhraseRoom]) {
  std::size_t n = 0;
  for (char c : phrase) {
    if (IsBlank(c) || c == '-') continue;
    if (n + 1 >= PhraseRoom) return 0;
    key[n++] = LowerCase(c);
  }
  for (std::size_t i = 0; i + 4 <= n; ++i)
    if (std::string_view(key + i, 4) == "grey") key[i + 2] = 'a';
  if (std::string_view(key, n).starts_with("bright")) {
    std::memmove(key + 5, key + 6, n - 6);
    std::memcpy(key, "light", 5);
    --n;
  }
  return n;
}

// The colour a key names (0-15), or -1: a name, or "light" before a colour
// that is bright already or whose bright form has another name.
int ColourOfKey(std::string_view key) {
  for (int c = 0; c < 16; ++c)
    if (key == ColourNames[c]) return c;
  // Gray alone is the PC's colour 7, as its text screens call their
  // ordinary colour.
  if (key == "gray") return 7;
  if (!key.starts_with("light")) return -1;
  const std::string_view base = After(key, 5);
  if (base == "white" || base == "yellow") return ColourOfKey(base);
  if (base == "black") return 8;
  return -1;
}

// The colour a phrase names (0-15), or -1.
int ColourOfWord(std::string_view phrase) {
  char key[PhraseRoom];
  const std::size_t n = PhraseKey(phrase, key);
  return n == 0 ? -1 : ColourOfKey(std::string_view(key, n));
}

// The edit distance of a and b without regard to case, two neighbours
// swapped counting as one edit; only for words of at most PhraseRoom bytes.
int EditDistance(std::string_view a, std::string_view b) {
  if (a.size() >= PhraseRoom || b.size() >= PhraseRoom) return 1 << 20;
  int d[PhraseRoom + 1][PhraseRoom + 1];
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = static_cast<int>(i);
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const int cost = LowerCase(a[i - 1]) == LowerCase(b[j - 1]) ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && LowerCase(a[i - 1]) == LowerCase(b[j - 2]) && LowerCase(a[i - 2]) == LowerCase(b[j - 1]))
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

// Of the names name(0) to name(count - 1), the one nearest to word, or an
// empty view where none is near enough to be what was meant: at most one
// edit in three letters.
std::string_view Nearest(std::string_view word, int count, std::string_view (*name)(int)) {
  std::string_view best;
  int bestDistance = std::max<int>(1, static_cast<int>(word.size()) / 3) + 1;
  for (int i = 0; i < count; ++i) {
    const int d = EditDistance(word, name(i));
    if (d < bestDistance) {
      bestDistance = d;
      best = name(i);
    }
  }
  return best;
}

std::string_view ColourNameOf(int colour) { return ColourNames[colour]; }

// The entry a name names, without regard to case, or -1.
int EntryOfName(std::string_view name) {
  for (int e = 0; e < ColorCount; ++e)
    if (SameWord(name, EntryName(e))) return e;
  return -1;
}

// The value of a hex digit, or -1.
int HexDigit(char c) { return screen::HexDigitValue(c); }

// Whether s is n hex digits.
bool AllHex(std::string_view s, std::size_t n) {
  if (s.size() != n) return false;
  for (char c : s)
    if (HexDigit(c) < 0) return false;
  return true;
}

// An RGB colour: '#' and six hex digits, or three (each doubled).
bool IsRgbWord(std::string_view word) {
  return word.starts_with('#') && (AllHex(After(word, 1), 6) || AllHex(After(word, 1), 3));
}

// The RGB value of an RGB word, 0xRRGGBB.
std::uint32_t RgbOfWord(std::string_view word) {
  std::uint32_t rgb = 0;
  const bool shortForm = word.size() == 4;
  for (std::size_t i = 1; i < word.size(); ++i) {
    const std::uint32_t digit = static_cast<std::uint32_t>(HexDigit(word[i]));
    rgb = shortForm ? rgb << 8 | digit * 17 : rgb << 4 | digit;
  }
  return rgb;
}

std::uint32_t VgaRgb(int colour) {
  const terminal::PcColour& c = terminal::PcColours[colour];
  return static_cast<std::uint32_t>(c.red << 16 | c.green << 8 | c.blue);
}

// The VGA colour nearest to rgb, by the distance in RGB.
int NearestVga(std::uint32_t rgb) {
  int best = 0;
  long bestDistance = -1;
  for (int c = 0; c < 16; ++c) {
    long d = 0;
    for (int shift : {16, 8, 0}) {
      const long delta = static_cast<long>((rgb >> shift) & 0xFF) - static_cast<long>((VgaRgb(c) >> shift) & 0xFF);
      d += delta * delta;
    }
    if (bestDistance < 0 || d < bestDistance) {
      best = c;
      bestDistance = d;
    }
  }
  return best;
}

// Where a line's comment begins: its first '#' but one that stands after
// the '=' as an RGB colour (a word of its own); npos for none.
std::size_t CommentStart(std::string_view line) {
  const std::size_t equals = line.find('=');
  for (std::size_t at = line.find('#'); at != std::string_view::npos; at = line.find('#', at + 1)) {
    if (equals == std::string_view::npos || at < equals) return at;
    if (!IsBlank(line[at - 1]) && line[at - 1] != '=') return at;
    std::size_t end = at;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    if (!IsRgbWord(std::string_view(line.data() + at, end - at))) return at;
  }
  return std::string_view::npos;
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

// "head 'word'", and "did you mean" the name meant where there is one.
bool FailSuggesting(ShortString* error, std::string_view head, std::string_view word, std::string_view meant) {
  if (meant.empty()) return Fail(error, head, word);
  char tail[64];
  const int length = std::snprintf(tail, sizeof tail, "; did you mean '%.*s'?", static_cast<int>(meant.size()), meant.data());
  return Fail(error, head, word, std::string_view(tail, static_cast<std::size_t>(length)));
}

// "unknown KIND 'word'", and the nearest of the names if one is near.
bool FailUnknown(ShortString* error, std::string_view head, std::string_view word, int count,
                 std::string_view (*name)(int)) {
  char key[PhraseRoom];
  const std::size_t n = PhraseKey(word, key);
  return FailSuggesting(error, head, word, Nearest(n == 0 ? word : std::string_view(key, n), count, name));
}

// Colours that other programs name by words the PC's names lack, and the PC
// colour that is nearest to what they mean: suggested, not read, as the PC
// colour may not be what the writer had in mind.
struct ColourAlias {
  std::string_view key;
  int colour;
};
constexpr ColourAlias ColourAliases[] = {{"purple", 5}, {"lightpurple", 13}};

// The PC colour's name an other program's word stands for; empty for none.
std::string_view AliasedColour(std::string_view phrase) {
  char key[PhraseRoom];
  const std::string_view k(key, PhraseKey(phrase, key));
  for (const ColourAlias& alias : ColourAliases)
    if (k == alias.key) return ColourNames[alias.colour];
  return {};
}

// The byte a word gives as two hex digits, 0x before them allowed, or -1.
int ByteOfWord(std::string_view word) {
  if (word.size() == 4 && word[0] == '0' && LowerCase(word[1]) == 'x') word = After(word, 2);
  if (!AllHex(word, 2)) return -1;
  return HexDigit(word[0]) << 4 | HexDigit(word[1]);
}

// "blinking", or "blink" as people also write it.
bool IsBlinkWord(std::string_view word) { return SameWord(word, BlinkingWord) || SameWord(word, "blink"); }

bool IsModifier(std::string_view word) {
  return SameWord(word, "light") || SameWord(word, "bright") || SameWord(word, "dark");
}

// Takes one colour off *rest: a word, or a modifier ("light", "bright",
// "dark") and the word after it; empty at the end.
std::string_view NextColour(std::string_view* rest) {
  const std::string_view first = NextWord(rest);
  if (!IsModifier(first)) return first;
  std::string_view after = *rest;
  const std::string_view second = NextWord(&after);
  if (second.empty() || SameWord(second, OnWord) || IsBlinkWord(second)) return first;
  *rest = after;
  return std::string_view(first.data(), static_cast<std::size_t>(second.data() + second.size() - first.data()));
}

// Reads one colour (0-15) into *colour: a name or a VGA colour's RGB.
bool ReadOneColour(std::string_view phrase, int* colour, ShortString* error) {
  if (IsRgbWord(phrase)) {
    const std::uint32_t rgb = RgbOfWord(phrase);
    const int nearest = NearestVga(rgb);
    if (VgaRgb(nearest) == rgb) {
      *colour = nearest;
      return true;
    }
    char tail[80];
    const int n = std::snprintf(tail, sizeof tail, " is no VGA colour; the nearest is '%.*s' (#%06X)",
                                static_cast<int>(ColourNames[nearest].size()), ColourNames[nearest].data(), VgaRgb(nearest));
    return Fail(error, "colour", phrase, std::string_view(tail, static_cast<std::size_t>(n)));
  }
  *colour = ColourOfWord(phrase);
  if (*colour >= 0) return true;
  const std::string_view aliased = AliasedColour(phrase);
  if (!aliased.empty()) return FailSuggesting(error, "unknown colour", phrase, aliased);
  return FailUnknown(error, "unknown colour", phrase, 16, ColourNameOf);
}

// The bits of the element's own colour that a foreground alone keeps.
constexpr TextAttribute KeptBackground = 0x70;
constexpr TextAttribute KeptBackgroundAndBlink = 0xF0;

// Reads COLOUR: the byte in hex, or FOREGROUND [on BACKGROUND] [blinking],
// and nothing after it; *kept the bits of the element's colour it leaves.
bool ReadColour(std::string_view text, TextAttribute* colour, TextAttribute* kept, ShortString* error) {
  *kept = 0;
  std::string_view rest = text;
  std::string_view peek = rest;
  const int byte = ByteOfWord(NextWord(&peek));
  if (byte >= 0) {
    *colour = static_cast<TextAttribute>(byte);
    rest = peek;
  } else {
    const std::string_view first = NextColour(&rest);
    if (first.empty()) return Fail(error, "no colour after '='");
    int foreground = 0;
    if (!ReadOneColour(first, &foreground, error)) return false;
    // A foreground alone keeps the element's background and its blinking,
    // as "yellow" alone does in git's and dircolors' colours.
    std::string_view afterOn = rest;
    const std::string_view on = NextWord(&afterOn);
    int background = -1;
    if (SameWord(on, OnWord)) {
      rest = afterOn;
      const std::string_view back = NextColour(&rest);
      if (back.empty()) return Fail(error, "no background after 'on'");
      if (!ReadOneColour(back, &background, error)) return false;
      if (background > 7) return Fail(error, "background", back, " is above 7: only black to lightgray");
    } else if (!on.empty() && !IsBlinkWord(on)) {
      return Fail(error, "'on' expected, not", on);
    }
    bool blinking = false;
    std::string_view after = rest;
    if (IsBlinkWord(NextWord(&after))) {
      blinking = true;
      rest = after;
    }
    if (background < 0) {
      *kept = blinking ? KeptBackground : KeptBackgroundAndBlink;
      *colour = BlinkIf(blinking, static_cast<TextAttribute>(foreground));
    } else {
      *colour = BlinkIf(blinking, static_cast<TextAttribute>(background << 4 | foreground));
    }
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

}  // namespace

std::size_t WithTargetPath(char* line, std::size_t room, std::string_view head, std::string_view tail) {
  std::size_t length = 0;
  Put(line, room, &length, head);
  length += screen::EscapeNonPrintable(TargetFile.path, line + length, room - length);
  Put(line, room, &length, tail);
  return length;
}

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
  const std::size_t comment = CommentStart(line);
  // A comment that looks like a colour meant: '#' and a hex digit.
  const bool rgbLike = comment != std::string_view::npos && comment + 1 < line.size() && HexDigit(line[comment + 1]) >= 0;
  line = Before(line, comment);
  line = Trim(line);
  if (line.empty()) return true;
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return Fail(error, "no '=' between a name and a colour");
  const std::string_view name = Trim(Before(line, equals));
  if (name.empty()) return Fail(error, "no element name before '='");
  const int entry = EntryOfName(name);
  if (entry < 0) return FailUnknown(error, "unknown element", name, ColorCount, EntryName);
  TextAttribute colour = 0;
  TextAttribute kept = 0;
  const std::string_view value = Trim(After(line, equals + 1));
  // What the comment took was no colour: say the rule, not only that none came.
  if (value.empty() && rgbLike) {
    return Fail(error, "no colour after '=' ('#' begins a comment but in #RRGGBB or #RGB)");
  }
  if (!ReadColour(value, &colour, &kept, error)) return false;
  if (edits.line[entry] != 0) {
    char tail[48];
    const int n = std::snprintf(tail, sizeof tail, " is named twice (first on line %d)", edits.line[entry]);
    return Fail(error, "element", EntryName(entry), std::string_view(tail, static_cast<std::size_t>(n)));
  }
  edits.line[entry] = number;
  edits.colour[entry] = colour;
  edits.kept[entry] = kept;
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
    if (edits.line[e] != 0) table[e] = static_cast<TextAttribute>((table[e] & edits.kept[e]) | edits.colour[e]);
}

std::size_t ThemeHeader(char* line, std::size_t room) {
  return WithTargetPath(line, room, "vrex-setup colour theme, format 1, of ", "");
}

void WriteTheme(LineOutput& out, std::span<const TextAttribute, ColorCount> colours,
                std::span<const std::string_view> comments, std::uint32_t entries) {
  char line[PathLineRoom];
  for (std::string_view comment : comments) {
    std::size_t length = 0;
    Put(line, sizeof line, &length, "# ");
    Put(line, sizeof line, &length, comment);
    PutLine(out, std::string_view(line, length));
  }
  for (const MenuElement& element : ElementsInMenuOrder()) {
    const int entry = EntryOfLeafKey(element.leafKey);
    if ((entries >> entry & 1u) == 0) continue;
    const std::string_view name = EntryName(entry);
    const ShortString words = ColourInWords(colours[static_cast<std::size_t>(entry)]);
    int n = std::snprintf(line, sizeof line, "%-*.*s = %-*.*s #", ElementNameWidth, static_cast<int>(name.size()), name.data(),
                          WordsWidth, static_cast<int>(words.length), words.chars);
    std::size_t length = static_cast<std::size_t>(n);
    // The path as the screen shows it, its code page 437 characters as UTF-8.
    Put(line, sizeof line, &length, " ");
    const ShortString path = MenuPathText(element);
    for (char c : std::string_view(path)) {
      char bytes[4];
      const int size = terminal::EncodeUtf8(terminal::Cp437ToUnicode(static_cast<std::uint8_t>(c)), bytes);
      Put(line, sizeof line, &length, std::string_view(bytes, static_cast<std::size_t>(size)));
    }
    PutLine(out, std::string_view(line, length));
  }
}

int ContrastOf(TextAttribute attr) {
  const double fg = terminal::PcLuminances[attr & 0x0F];
  const double bg = terminal::PcLuminances[(attr >> 4) & 0x07];
  const double ratio = (std::max(fg, bg) + 0.05) / (std::min(fg, bg) + 0.05);
  // Rounded down (the ratio is positive); a hair over, so that a ratio the
  // formula gives as exactly 3 is not 2.99.
  return static_cast<int>(ratio * 100 + 1e-9);
}

std::size_t UnreadableLine(int entry, TextAttribute attr, char* line, std::size_t room) {
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  const int contrast = ContrastOf(attr);
  if (fg != bg && contrast >= LeastContrast) return 0;
  const std::string_view name = EntryName(entry);
  const ShortString words = ColourInWords(attr);
  const int n = fg == bg ? std::snprintf(line, room, "%.*s: %.*s: the text is the colour of its background",
                                         static_cast<int>(name.size()), name.data(), static_cast<int>(words.length), words.chars)
                         : std::snprintf(line, room, "%.*s: %.*s: contrast %d.%02d:1, under %d:1", static_cast<int>(name.size()),
                                         name.data(), static_cast<int>(words.length), words.chars, contrast / 100,
                                         contrast % 100, LeastContrast / 100);
  return n < 0 ? 0 : std::min(static_cast<std::size_t>(n), room - 1);
}

long ReadThemeText(int fd, char* buffer) {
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

}  // namespace vrex::setup
