// The string helpers: hex digits, runs, padding, centring, upper case, the
// 255-character limit of ShortString and the escaping of outside text.

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include <cctype>

#include "screen/text_screen.h"

using namespace vrex;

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

// Hex digits read back in either case; nothing else is one.
TEST(HexDigitValue, ReadsWhatHexOfByteWritesInEitherCase) {
  for (int b = 0; b < 256; ++b) {
    const ShortString hex = screen::HexOfByte(static_cast<std::uint8_t>(b));
    EXPECT_EQ(screen::HexDigitValue(hex.chars[0]) << 4 | screen::HexDigitValue(hex.chars[1]), b) << "byte " << b;
    EXPECT_EQ(screen::HexDigitValue(static_cast<char>(std::tolower(hex.chars[1]))), b & 0x0F) << "byte " << b;
  }
  for (char c : {'g', 'G', '/', ':', '@', '`', ' ', '\0'}) EXPECT_EQ(screen::HexDigitValue(c), -1) << c;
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

// What outside text looks like once escaped for the terminal.
std::string Escaped(std::string_view s) {
  std::string out(4 * s.size(), '\0');
  out.resize(screen::EscapeNonPrintable(s, out.data(), out.size()));
  return out;
}

// The one UTF-8 reading, at each edge of its ranges: the keys and the
// escaping of names both rest on it.
TEST(DecodeUtf8, ReadsEveryEdgeOfTheEncoding) {
  using screen::Utf8Kind;
  struct Case {
    const char* name;
    std::string_view bytes;
    Utf8Kind kind;
    std::size_t length;
    char32_t value;
  };
  const Case cases[] = {
      {"ASCII", "a" "\x80", Utf8Kind::Character, 1, U'a'},
      {"NUL", std::string_view("\0x", 2), Utf8Kind::Character, 1, 0},
      {"lowest of two bytes, a C1 control", "\xc2\x80", Utf8Kind::Character, 2, 0x80},
      {"highest of two bytes", "\xdf\xbf", Utf8Kind::Character, 2, 0x7FF},
      {"overlong two bytes", "\xc1\xbf", Utf8Kind::Invalid, 1, 0},
      {"lowest of three bytes", "\xe0\xa0\x80", Utf8Kind::Character, 3, 0x800},
      {"overlong three bytes", "\xe0\x9f\xbf", Utf8Kind::Invalid, 1, 0},
      {"last before the surrogates", "\xed\x9f\xbf", Utf8Kind::Character, 3, 0xD7FF},
      {"a surrogate", "\xed\xa0\x80", Utf8Kind::Invalid, 1, 0},
      {"highest of three bytes", "\xef\xbf\xbf", Utf8Kind::Character, 3, 0xFFFF},
      {"lowest of four bytes", "\xf0\x90\x80\x80", Utf8Kind::Character, 4, 0x10000},
      {"overlong four bytes", "\xf0\x8f\xbf\xbf", Utf8Kind::Invalid, 1, 0},
      {"U+10FFFF", "\xf4\x8f\xbf\xbf", Utf8Kind::Character, 4, 0x10FFFF},
      {"past U+10FFFF", "\xf4\x90\x80\x80", Utf8Kind::Invalid, 1, 0},
      {"a byte that never leads", "\xf5\x80\x80\x80", Utf8Kind::Invalid, 1, 0},
      {"a stray continuation byte", "\x80" "a", Utf8Kind::Invalid, 1, 0},
      {"cut short at the third byte", "\xe2\x82" "A", Utf8Kind::Invalid, 2, 0},
      {"cut short at the fourth byte", "\xf0\x9f\x98\xc3", Utf8Kind::Invalid, 3, 0},
      {"not yet whole", "\xf0\x9f\x98", Utf8Kind::Incomplete, 3, 0},
      {"a lead alone", "\xc3", Utf8Kind::Incomplete, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const screen::Utf8Front got = screen::DecodeUtf8(c.bytes);
    EXPECT_EQ(got.kind, c.kind);
    EXPECT_EQ(got.length, c.length);
    if (c.kind == Utf8Kind::Character) {
      EXPECT_EQ(static_cast<std::uint32_t>(got.value), static_cast<std::uint32_t>(c.value));
    }
  }
}

TEST(EscapeNonPrintable, EscapesWhatATerminalWouldActOnAndKeepsPrintableText) {
  struct Case {
    const char* name;
    std::string_view in;
    std::string_view out;
  };
  const Case cases[] = {
      {"plain path", "dir/vrex.exe", "dir/vrex.exe"},
      {"blanks and punctuation", "a b~!\"$'()*;<>?[]{}|", "a b~!\"$'()*;<>?[]{}|"},
      {"empty", "", ""},
      {"letter escapes", "\a\b\t\n\v\f\r\x1b", R"(\a\b\t\n\v\f\r\e)"},
      {"backslash, so that the output reads back one way", R"(a\b\\)", R"(a\\b\\\\)"},
      {"other C0 controls and DEL in octal", std::string_view("\x00\x01\x1f\x7f", 4), R"(\000\001\037\177)"},
      {"a title-setting sequence", "x\x1b]2;PWNED\a\x1b[2J", R"(x\e]2;PWNED\a\e[2J)"},
      {"valid UTF-8 of 2, 3 and 4 bytes", "\xc3\xa4-\xe7\x9b\xae-\xf0\x9f\x98\x80", "\xc3\xa4-\xe7\x9b\xae-\xf0\x9f\x98\x80"},
      {"first and last of each length", "\xc2\xa0\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf",
       "\xc2\xa0\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf"},
      {"C1 controls U+0080 and U+009B", "\xc2\x80\xc2\x9b[2J", R"(\302\200\302\233[2J)"},
      {"a lone 8-bit CSI", "\x9b" "2J", R"(\2332J)"},
      {"stray continuation byte", "a\x80z", R"(a\200z)"},
      {"lead byte cut short by the end", "a\xe7\x9b", R"(a\347\233)"},
      {"lead byte followed by ASCII", "\xc3(", R"(\303()"},
      {"overlong forms", "\xc0\xaf\xe0\x80\xaf", R"(\300\257\340\200\257)"},
      {"surrogate", "\xed\xa0\x80", R"(\355\240\200)"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", R"(\364\220\200\200)"},
      {"bytes never in UTF-8", "\xf5\xfe\xff", R"(\365\376\377)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Escaped(c.in), c.out);
    EXPECT_EQ(screen::EscapeNonPrintable(c.in, nullptr, SIZE_MAX), c.out.size()) << "counting alone";
  }
}

// Output cut for room ends before the piece that does not fit: never inside
// an escape or a character.
TEST(EscapeNonPrintable, CutsOnlyBetweenWholePieces) {
  const std::string_view in = "ab\x1b\xc3\xa4\x01z";  // a b \e ä \001 z
  const struct {
    std::size_t room;
    std::string_view out;
  } cuts[] = {{0, ""}, {2, "ab"}, {3, "ab"}, {4, R"(ab\e)"}, {5, R"(ab\e)"}, {6, "ab\\e\xc3\xa4"},
              {9, "ab\\e\xc3\xa4"}, {10, "ab\\e\xc3\xa4\\001"}, {11, "ab\\e\xc3\xa4\\001z"}};
  for (const auto& c : cuts) {
    std::string out(16, '#');
    const std::size_t n = screen::EscapeNonPrintable(in, out.data(), c.room);
    EXPECT_EQ(out.substr(0, n), c.out) << "room " << c.room;
    EXPECT_EQ(out.substr(n), std::string(16 - n, '#')) << "written past the pieces, room " << c.room;
  }
}

// A count past the end is the whole text before and nothing after; no
// read ever goes past the text.
TEST(BeforeAndAfter, SplitAtAnyCountAndClampPastTheEnd) {
  const std::string_view text = "abc";
  const struct {
    std::size_t n;
    std::string_view before, after;
  } cases[] = {
      {0, "", "abc"}, {1, "a", "bc"}, {3, "abc", ""}, {4, "abc", ""}, {std::string_view::npos, "abc", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(screen::Before(text, c.n), c.before) << c.n;
    EXPECT_EQ(screen::After(text, c.n), c.after) << c.n;
  }
  EXPECT_EQ(screen::After(std::string_view(), 2), "");
}

TEST(ShortWithEscaped, KeepsTheTailWhenTheMiddleIsCut) {
  EXPECT_EQ(Text(screen::ShortWithEscaped("type \"", "x\x1b[2J", "\" bad")), "type \"x\\e[2J\" bad");
  // 250 escapes of four bytes do not fit: the middle is cut at a whole one
  // and the closing quote stays.
  const std::string many(250, '\x01');
  const std::string got = Text(screen::ShortWithEscaped("t \"", many, "\""));
  ASSERT_EQ(got.size(), 3u + 4u * 62u + 1u);
  EXPECT_EQ(got.substr(0, 7), "t \"\\001");
  EXPECT_EQ(got.substr(got.size() - 5), "\\001\"");
}

}  // namespace

