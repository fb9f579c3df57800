// The questions to the terminal and the reading of their answers.

#include "terminal/answers.h"

#include "screen/text_screen.h"

namespace vrex::terminal {

namespace {

// XTVERSION, then DA1.
constexpr std::string_view kFirst =
    "\x1b[>0q"
    "\x1b[c";
// XTGETTCAP for RGB, Tc and colors (names in hex), one name a question:
// xterm ends its answer at the first name it does not know. Then the
// direct-colour probe: a direct-colour background, DECRQSS for the SGR
// state (a terminal that keeps the colour reads back 48;2;1;2;3), the pen
// reset; a terminal without direct colour keeps an indexed colour or
// nothing, and nothing is drawn in that pen. DA1 last.
constexpr std::string_view kSecond =
    "\x1bP+q524742\x1b\\"
    "\x1bP+q5463\x1b\\"
    "\x1bP+q636F6C6F7273\x1b\\"
    "\x1b[48;2;1;2;3m\x1bP$qm\x1b\\\x1b[m"
    "\x1b[c";

// OSC 4 for entries 0-15, one question each (st reads one entry an OSC),
// then DA1.
constexpr std::string_view kPalette =
    "\x1b]4;0;?\x1b\\" "\x1b]4;1;?\x1b\\" "\x1b]4;2;?\x1b\\" "\x1b]4;3;?\x1b\\"
    "\x1b]4;4;?\x1b\\" "\x1b]4;5;?\x1b\\" "\x1b]4;6;?\x1b\\" "\x1b]4;7;?\x1b\\"
    "\x1b]4;8;?\x1b\\" "\x1b]4;9;?\x1b\\" "\x1b]4;10;?\x1b\\" "\x1b]4;11;?\x1b\\"
    "\x1b]4;12;?\x1b\\" "\x1b]4;13;?\x1b\\" "\x1b]4;14;?\x1b\\" "\x1b]4;15;?\x1b\\"
    "\x1b[c";

// Whether hex is text written in hex, two digits a byte.
bool HexIs(std::string_view hex, std::string_view text) {
  if (hex.size() != 2 * text.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int high = screen::HexDigitValue(hex[2 * i]);
    const int low = screen::HexDigitValue(hex[2 * i + 1]);
    if (high < 0 || low < 0 || (high << 4 | low) != static_cast<unsigned char>(text[i])) return false;
  }
  return true;
}

// The decimal number written in hex digits; -1 where it is none.
long HexNumber(std::string_view hex) {
  if (hex.empty() || hex.size() % 2 != 0 || hex.size() > 16) return -1;
  long n = 0;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = screen::HexDigitValue(hex[i]);
    const int low = screen::HexDigitValue(hex[i + 1]);
    if (high < 0 || low < 0) return -1;
    const int c = high << 4 | low;
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

// An XTGETTCAP answer's entries, name[=value] in hex, between semicolons.
void ReadCapabilities(AnswerFacts& facts, std::string_view entries) {
  while (!entries.empty()) {
    const std::size_t end = entries.find(';');
    const std::string_view entry = entries.substr(0, end);
    const std::size_t eq = entry.find('=');
    const std::string_view name = entry.substr(0, eq);
    const std::string_view value =
        eq == std::string_view::npos ? std::string_view{} : screen::After(entry, eq + 1);
    if (HexIs(name, "RGB") || HexIs(name, "Tc")) facts.directColour = true;
    if (HexIs(name, "colors") && HexNumber(value) >= 256) facts.colours256 = true;
    if (end == std::string_view::npos) break;
    entries.remove_prefix(end + 1);
  }
}

// Whether a DECRQSS SGR answer holds the probe's colour, 48;2;1;2;3, with
// colons or semicolons and with or without the colour space field.
bool HoldsProbeColour(std::string_view sgr) {
  constexpr int kMost = 32;
  std::string_view fields[kMost];
  int count = 0;
  while (count < kMost) {
    const std::size_t end = sgr.find_first_of(";:");
    fields[count++] = sgr.substr(0, end);
    if (end == std::string_view::npos) break;
    sgr.remove_prefix(end + 1);
  }
  for (int i = 0; i + 4 < count; ++i) {
    if (fields[i] != "48" || fields[i + 1] != "2") continue;
    for (int from : {i + 2, i + 3}) {
      if (from + 2 < count && fields[from] == "1" && fields[from + 1] == "2" && fields[from + 2] == "3") return true;
    }
  }
  return false;
}

// The value of a channel of 1 to 4 hex digits, scaled to 8 bits as
// XParseColor does: the digits are a fraction of their largest value.
int ChannelValue(std::string_view digits) {
  if (digits.empty() || digits.size() > 4) return -1;
  long value = 0;
  for (char c : digits) {
    const int d = screen::HexDigitValue(c);
    if (d < 0) return -1;
    value = value * 16 + d;
  }
  const long largest = (1L << (4 * digits.size())) - 1;
  return static_cast<int>((value * 255 + largest / 2) / largest);
}

// An OSC 4 answer's body, "4;" then index;colour pairs.
void ReadPalette(PaletteAnswers& palette, std::string_view body) {
  body.remove_prefix(2);
  while (!body.empty()) {
    const std::size_t semi = body.find(';');
    if (semi == std::string_view::npos) return;
    const std::string_view index = body.substr(0, semi);
    body.remove_prefix(semi + 1);
    const std::size_t end = body.find(';');
    const std::string_view colour = body.substr(0, end);
    body = end == std::string_view::npos ? std::string_view{} : screen::After(body, end + 1);
    int n = -1;
    if (index.size() == 1 && index[0] >= '0' && index[0] <= '9') n = index[0] - '0';
    if (index.size() == 2 && index[0] == '1' && index[1] >= '0' && index[1] <= '5') n = 10 + index[1] - '0';
    if (n < 0) continue;  // an entry past 15 was not asked for
    if (ReadPaletteColour(colour, &palette.entries[n])) palette.answered |= static_cast<std::uint16_t>(1u << n);
  }
}

}  // namespace

bool ReadPaletteColour(std::string_view colour, PaletteEntry* entry) {
  if (!colour.starts_with("rgb:") || colour.size() > sizeof entry->text) return false;
  int channels[3];
  std::string_view rest = screen::After(colour, 4);
  for (int i = 0; i < 3; ++i) {
    const std::size_t slash = rest.find('/');
    if ((i < 2) != (slash != std::string_view::npos)) return false;
    channels[i] = ChannelValue(rest.substr(0, slash));
    if (channels[i] < 0) return false;
    if (i < 2) rest.remove_prefix(slash + 1);
  }
  entry->red = static_cast<std::uint8_t>(channels[0]);
  entry->green = static_cast<std::uint8_t>(channels[1]);
  entry->blue = static_cast<std::uint8_t>(channels[2]);
  entry->length = static_cast<std::uint8_t>(colour.copy(entry->text, sizeof entry->text));
  return true;
}

std::string_view PaletteQuestions() { return kPalette; }

std::string_view FirstQuestions(Asking asking) { return asking == Asking::None ? std::string_view{} : kFirst; }

std::string_view SecondQuestions() { return kSecond; }

bool ReadAnswer(AnswerFacts& facts, std::string_view answer) {
  if (answer.starts_with("\x1b[?") && answer.ends_with("c")) return true;
  if (answer.starts_with("\x1b]4;")) {
    std::string_view body = screen::After(answer, 2);
    if (body.ends_with("\x1b\\")) body.remove_suffix(2);
    else if (body.ends_with("\a") || body.ends_with("\x1b")) body.remove_suffix(1);
    ReadPalette(facts.palette, body);
    return false;
  }
  if (!answer.starts_with("\x1bP")) return false;
  std::string_view body = screen::After(answer, 2);
  if (body.ends_with("\x1b\\")) body.remove_suffix(2);
  else if (body.ends_with("\a")) body.remove_suffix(1);
  if (body.starts_with("1+r")) {
    ReadCapabilities(facts, screen::After(body, 3));
  } else if (body.starts_with("1$r") && body.ends_with("m")) {
    body.remove_prefix(3);
    body.remove_suffix(1);
    if (HoldsProbeColour(body)) facts.directColour = true;
  } else if (body.starts_with(">|")) {
    const std::string_view name = screen::After(body, 2);
    facts.named = true;
    facts.nameLength = static_cast<std::uint8_t>(name.copy(facts.name, sizeof facts.name));
  }
  return false;
}

}  // namespace vrex::terminal
