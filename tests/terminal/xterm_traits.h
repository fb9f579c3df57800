// The terminal traits of an xterm-256color as its description has them,
// for the look's and the presenter's tests.
#pragma once

#include "terminal/look.h"
#include "terminal/tty.h"

namespace vrex::terminal {

// An xterm-256color as its description has it.
inline TerminalTraits XtermTraits() {
  TerminalTraits t{};
  t.expand = ExpandTerminalString;
  t.colours = 256;
  t.utf8 = true;
  t.moveKeepsPen = true;
  t.autoMargin = true;
  t.wrapGlitch = true;
  t.sgr0 = "\x1b(B\x1b[m";
  t.bold = "\x1b[1m";
  t.reverse = "\x1b[7m";
  t.underline = "\x1b[4m";
  t.setaf = "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
  t.setab = "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m";
  t.cup = "\x1b[%i%p1%d;%p2%dH";
  t.clear = "\x1b[H\x1b[2J";
  t.civis = "\x1b[?25l";
  t.cnorm = "\x1b[?12l\x1b[?25h";
  t.smacs = "\x1b(0";
  t.rmacs = "\x1b(B";
  t.acsc = "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
  t.rmam = "\x1b[?7l";
  t.smam = "\x1b[?7h";
  t.ich = "\x1b[%p1%d@";
  t.smir = "\x1b[4h";
  t.rmir = "\x1b[4l";
  t.el = "\x1b[K";
  return t;
}

}  // namespace vrex::terminal
