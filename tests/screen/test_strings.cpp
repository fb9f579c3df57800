// The string helpers: hex digits, runs, padding, centring, upper case and the
// 255-character limit of ShortString.

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "screen/text_screen.h"

namespace {

using screen::ShortString;

std::string Text(const ShortString& s) { return std::string(std::string_view(s)); }

TEST(HexOfByte, GivesTwoUpperCaseDigitsForEveryByte) {
  for (int b = 0; b < 256; ++b) {
    char expected[3];
    std::snprintf(expected, sizeof expected, "%02X", b);
    EXPECT_EQ(Text(screen::HexOfByte(static_cast<std::uint8_t>(b))), expected) << "byte " << b;
  }
}

TEST(RepeatChar, Runs) {
  struct Case {
    char ch;
    int count;
    std::string expected;
  };
  const Case cases[] = {
      {'x', 0, ""},
      {'x', -1, ""},
      {'x', -300, ""},
      {'*', 1, "*"},
      {'-', 5, "-----"},
      {'\xCD', 80, std::string(80, '\xCD')},
      {'=', 255, std::string(255, '=')},
      {'=', 256, std::string(255, '=')},
      {'=', 1000, std::string(255, '=')},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Text(screen::RepeatChar(c.ch, c.count)), c.expected) << "count " << c.count;
}

TEST(PadRight, AppendsBlanksUpToTheWidthOnly) {
  struct Case {
    std::string s;
    int width;
    std::string expected;
  };
  const Case cases[] = {
      {"ab", 5, "ab   "},       // shorter
      {"", 3, "   "},
      {"abc", 3, "abc"},        // equal
      {"abcd", 2, "abcd"},      // longer: untouched, not cut
      {"ab", 0, "ab"},
      {"ab", -4, "ab"},
      {"\xC9\xCD", 4, "\xC9\xCD  "},  // code page 437 bytes pass through
      {"x", 300, "x" + std::string(254, ' ')},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Text(screen::PadRight(c.s, c.width)), c.expected)
        << '"' << c.s << "\" width " << c.width;
}

TEST(CenterText, PutsHalfTheSpareBlanksFirstRoundedDown) {
  struct Case {
    std::string s;
    int width;
    std::string expected;
  };
  const Case cases[] = {
      {"07", 4, " 07 "},        // the picker's value display
      {"abc", 8, "  abc   "},   // (8 - 3) div 2 = 2 blanks first
      {"ab", 5, " ab  "},
      {"a", 2, "a "},
      {"", 3, "   "},
      {"abc", 3, "abc"},        // equal: s
      {"abcd", 2, "abcd"},      // longer: s, not cut
      {"abc", 0, "abc"},
      {"abc", -2, "abc"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Text(screen::CenterText(c.s, c.width)), c.expected)
        << '"' << c.s << "\" width " << c.width;
}

// Upper case over code page 437, written out from the code page: the lower-case
// accented letters of 0x80-0xA7 that have a capital in the code page go to it,
// the others to their plain capital letter; the capitals themselves, the
// currency signs (0x9B-0x9F) and the ordinal indicators (0xA6, 0xA7) stay.
std::array<std::uint8_t, 256> ExpectedUpperCase() {
  std::array<std::uint8_t, 256> up{};
  for (int c = 0; c < 256; ++c) up[c] = static_cast<std::uint8_t>(c);
  for (int c = 'a'; c <= 'z'; ++c) up[c] = static_cast<std::uint8_t>(c - 'a' + 'A');
  struct Pair {
    std::uint8_t lower, upper;
  };
  constexpr Pair accented[] = {
      {0x81, 0x9A},  // u diaeresis -> U diaeresis
      {0x82, 0x90},  // e acute -> E acute
      {0x83, 'A'},   // a circumflex
      {0x84, 0x8E},  // a diaeresis -> A diaeresis
      {0x85, 'A'},   // a grave
      {0x86, 0x8F},  // a ring -> A ring
      {0x87, 0x80},  // c cedilla -> C cedilla
      {0x88, 'E'},   // e circumflex
      {0x89, 'E'},   // e diaeresis
      {0x8A, 'E'},   // e grave
      {0x8B, 'I'},   // i diaeresis
      {0x8C, 'I'},   // i circumflex
      {0x8D, 'I'},   // i grave
      {0x91, 0x92},  // ae -> AE
      {0x93, 'O'},   // o circumflex
      {0x94, 0x99},  // o diaeresis -> O diaeresis
      {0x95, 'O'},   // o grave
      {0x96, 'U'},   // u circumflex
      {0x97, 'U'},   // u grave
      {0x98, 'Y'},   // y diaeresis
      {0xA0, 'A'},   // a acute
      {0xA1, 'I'},   // i acute
      {0xA2, 'O'},   // o acute
      {0xA3, 'U'},   // u acute
      {0xA4, 0xA5},  // n tilde -> N tilde
  };
  for (const Pair& p : accented) up[p.lower] = p.upper;
  return up;
}

TEST(UpCaseChar, MatchesCodePage437ForAll256Characters) {
  const auto expected = ExpectedUpperCase();
  for (int c = 0; c < 256; ++c) {
    EXPECT_EQ(int{screen::UpCaseChar(static_cast<std::uint8_t>(c))}, int{expected[c]})
        << "character 0x" << std::hex << c;
  }
}

TEST(ShortString, CutsAt255Characters) {
  std::string longText(300, ' ');
  for (std::size_t i = 0; i < longText.size(); ++i) longText[i] = static_cast<char>('a' + i % 26);
  const std::string first255 = longText.substr(0, 255);
  EXPECT_EQ(Text(screen::Short(longText)), first255);
  EXPECT_EQ(Text(screen::Short(first255)), first255);
  EXPECT_EQ(Text(screen::Short(longText.substr(0, 254))), longText.substr(0, 254));
  EXPECT_EQ(Text(screen::PadRight(longText, 400)), first255);
  EXPECT_EQ(Text(screen::CenterText(longText, 400)), first255);
  EXPECT_EQ(Text(screen::CenterText(longText, 10)), first255);
}

// An empty view may have no storage at all; the helpers must not touch it.
TEST(ShortString, AcceptsAnEmptyViewWithoutStorage) {
  const std::string_view none;
  EXPECT_EQ(Text(screen::Short(none)), "");
  EXPECT_EQ(Text(screen::PadRight(none, 2)), "  ");
  EXPECT_EQ(Text(screen::CenterText(none, 3)), "   ");
}

}  // namespace
