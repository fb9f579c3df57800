// Every terminfo capability the program reads, one row each: its name, its
// kind, the field of TerminalTraits it lands in and, for a string the look
// sends as the description has it, the field of Look or of its pen strings
// (PenStrings). tty.cpp reads the description through this table and
// look.cpp copies the strings through it, each in one loop; a new
// capability is one row here (and its field), and where it changes a
// decision, a line in features.cpp.
#pragma once

#include <cstdint>

#include "terminal/look.h"

namespace vrex::terminal {

// A string, a number, a flag, or a flag that some descriptions write as a
// number or a string (the extended RGB and Tc).
enum class CapabilityKind : std::uint8_t { String, Number, Flag, AnyType };

struct CapabilityRow {
  const char* name;
  CapabilityKind kind;
  const char* TerminalTraits::*string;  // String
  int TerminalTraits::*number;          // Number
  bool TerminalTraits::*flag;           // Flag and AnyType: set where any row of it is there
  Capability Look::*sent;               // a String the look sends as it is; nullptr for none
  Capability PenStrings::*pen;          // a String that changes the pen; nullptr for none
};

constexpr CapabilityRow StringRow(const char* name, const char* TerminalTraits::*string, Capability Look::*sent = nullptr,
                                  Capability PenStrings::*pen = nullptr) {
  return {name, CapabilityKind::String, string, nullptr, nullptr, sent, pen};
}
constexpr CapabilityRow PenRow(const char* name, const char* TerminalTraits::*string, Capability PenStrings::*pen) {
  return StringRow(name, string, nullptr, pen);
}
constexpr CapabilityRow NumberRow(const char* name, int TerminalTraits::*number) {
  return {name, CapabilityKind::Number, nullptr, number, nullptr, nullptr, nullptr};
}
constexpr CapabilityRow FlagRow(const char* name, bool TerminalTraits::*flag, CapabilityKind kind = CapabilityKind::Flag) {
  return {name, kind, nullptr, nullptr, flag, nullptr, nullptr};
}

inline constexpr CapabilityRow TerminalCapabilities[] = {
    NumberRow("colors", &TerminalTraits::colours),
    FlagRow("RGB", &TerminalTraits::directColour, CapabilityKind::AnyType),
    FlagRow("Tc", &TerminalTraits::directColour, CapabilityKind::AnyType),
    FlagRow("msgr", &TerminalTraits::moveKeepsPen),
    FlagRow("am", &TerminalTraits::autoMargin),
    FlagRow("xenl", &TerminalTraits::wrapGlitch),
    FlagRow("bce", &TerminalTraits::eraseInPen),
    StringRow("sgr0", &TerminalTraits::sgr0, &Look::sgr0, &PenStrings::reset),
    PenRow("bold", &TerminalTraits::bold, &PenStrings::bold),
    PenRow("rev", &TerminalTraits::reverse, &PenStrings::reverse),
    PenRow("smul", &TerminalTraits::underline, &PenStrings::underline),
    StringRow("setaf", &TerminalTraits::setaf),
    StringRow("setab", &TerminalTraits::setab),
    StringRow("setf", &TerminalTraits::setf),
    StringRow("setb", &TerminalTraits::setb),
    StringRow("cup", &TerminalTraits::cup),
    StringRow("clear", &TerminalTraits::clear, &Look::clear),
    StringRow("civis", &TerminalTraits::civis, &Look::civis),
    StringRow("cnorm", &TerminalTraits::cnorm, &Look::cnorm),
    StringRow("smacs", &TerminalTraits::smacs, &Look::smacs),
    StringRow("rmacs", &TerminalTraits::rmacs, &Look::rmacs),
    StringRow("acsc", &TerminalTraits::acsc),
    StringRow("enacs", &TerminalTraits::enacs, &Look::enacs),
    StringRow("rmam", &TerminalTraits::rmam, &Look::rmam),
    StringRow("smam", &TerminalTraits::smam, &Look::smam),
    StringRow("ich1", &TerminalTraits::ich1, &Look::insertOne),
    StringRow("ich", &TerminalTraits::ich),
    StringRow("smir", &TerminalTraits::smir, &Look::smir),
    StringRow("rmir", &TerminalTraits::rmir, &Look::rmir),
    StringRow("ech", &TerminalTraits::ech),
    StringRow("el", &TerminalTraits::el, &Look::el),
    StringRow("smcup", &TerminalTraits::smcup, &Look::smcup),
    StringRow("rmcup", &TerminalTraits::rmcup, &Look::rmcup),
    StringRow("smkx", &TerminalTraits::smkx, &Look::smkx),
    StringRow("rmkx", &TerminalTraits::rmkx, &Look::rmkx),
    StringRow("kmous", &TerminalTraits::kmous),
    StringRow("XM", &TerminalTraits::xm),
};

// Each row lands where its kind says, and nowhere else.
constexpr bool RowsLandByKind() {
  for (const CapabilityRow& row : TerminalCapabilities) {
    const bool string = row.kind == CapabilityKind::String;
    const bool number = row.kind == CapabilityKind::Number;
    if ((row.string != nullptr) != string || (row.number != nullptr) != number ||
        (row.flag != nullptr) != (!string && !number) || ((row.sent != nullptr || row.pen != nullptr) && !string))
      return false;
  }
  return true;
}
static_assert(RowsLandByKind());

}  // namespace vrex::terminal
