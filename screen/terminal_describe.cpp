// The terminal's description read by terminfo alone: setupterm, no screen.

#include "screen/terminal_describe.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace vrex::screen {

namespace {

// The terminfo strings of the traits, by their capability names.
struct NamedString {
  const char* name;
  const char* TerminalTraits::*field;
};
constexpr NamedString kStrings[] = {
    {"sgr0", &TerminalTraits::sgr0},   {"bold", &TerminalTraits::bold},   {"rev", &TerminalTraits::reverse},
    {"smul", &TerminalTraits::underline}, {"setaf", &TerminalTraits::setaf}, {"setab", &TerminalTraits::setab},
    {"setf", &TerminalTraits::setf},   {"setb", &TerminalTraits::setb},   {"cup", &TerminalTraits::cup},
    {"clear", &TerminalTraits::clear}, {"civis", &TerminalTraits::civis}, {"cnorm", &TerminalTraits::cnorm},
    {"smacs", &TerminalTraits::smacs}, {"rmacs", &TerminalTraits::rmacs}, {"acsc", &TerminalTraits::acsc},
    {"rmam", &TerminalTraits::rmam},   {"smam", &TerminalTraits::smam},   {"ich1", &TerminalTraits::ich1},
    {"ich", &TerminalTraits::ich},     {"smir", &TerminalTraits::smir},   {"rmir", &TerminalTraits::rmir},
};

// Whether a capability is there in any of the three types (RGB is a flag in
// some descriptions, a number or a string in others).
bool Declares(const char* name) {
  return tigetflag(name) > 0 || tigetnum(name) > 0 || IsTerminalString(tigetstr(name));
}

}  // namespace

bool DescribeTerminal(int fd, Look* look) {
  int status = 0;
  // Without a terminal the description is still read: it says which colours
  // the output is meant for. setupterm wants some descriptor to ask about.
  if (setupterm(nullptr, fd >= 0 ? fd : STDERR_FILENO, &status) != OK) return false;
  TerminalTraits traits{};
  traits.colours = tigetnum("colors");
  const char* word = std::getenv("COLORTERM");
  traits.directColour = (word != nullptr && (std::strcmp(word, "truecolor") == 0 || std::strcmp(word, "24bit") == 0)) ||
                        Declares("RGB") || Declares("Tc");
  traits.moveKeepsPen = tigetflag("msgr") > 0;
  traits.autoMargin = tigetflag("am") > 0;
  traits.wrapGlitch = tigetflag("xenl") > 0;
  for (const NamedString& s : kStrings) {
    const char* text = tigetstr(s.name);
    traits.*s.field = IsTerminalString(text) ? text : nullptr;
  }
  BuildLook(traits, look);
  del_curterm(cur_term);
  return true;
}

}  // namespace vrex::screen
