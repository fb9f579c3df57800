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

}  // namespace

std::string_view FirstQuestions(Asking asking) { return asking == Asking::None ? std::string_view{} : kFirst; }

std::string_view SecondQuestions() { return kSecond; }

bool ReadAnswer(AnswerFacts& facts, std::string_view answer) {
  if (answer.starts_with("\x1b[?") && answer.ends_with("c")) return true;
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
