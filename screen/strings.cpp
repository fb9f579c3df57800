// String helpers over code page 437 text, and the escaping of text from
// outside (paths, environment values) before it reaches a terminal.

#include <cstring>

#include "screen/text_screen.h"

namespace vrex::screen {

namespace {

// Upper case of 0x80-0xA7: the code page's own capital where it has one,
// otherwise the plain letter; 0 where the character is not an accented letter.
constexpr std::uint8_t kAccentedUpper[0xA8 - 0x80] = {
    0x80, 0x9A, 0x90, 'A',  0x8E, 'A',  0x8F, 0x80,  // Ç ü é â ä à å ç
    'E',  'E',  'E',  'I',  'I',  'I',  0x8E, 0x8F,  // ê ë è ï î ì Ä Å
    0x90, 0x92, 0x92, 'O',  0x99, 'O',  'U',  'U',   // É æ Æ ô ö ò û ù
    'Y',  0x99, 0x9A, 0,    0,    0,    0,    0,     // ÿ Ö Ü ¢ £ ¥ ₧ ƒ
    'A',  'I',  'O',  'U',  0xA5, 0xA5, 0,    0,     // á í ó ú ñ Ñ ª º
};

// The escape of a control character that has a letter of its own, else 0.
constexpr char LetterEscape(std::uint8_t b) {
  switch (b) {
    case 0x07: return 'a';
    case 0x08: return 'b';
    case 0x09: return 't';
    case 0x0A: return 'n';
    case 0x0B: return 'v';
    case 0x0C: return 'f';
    case 0x0D: return 'r';
    case 0x1B: return 'e';
    case '\\': return '\\';
    default: return 0;
  }
}

// The length of the valid UTF-8 sequence of a printable character at the
// start of s (2-4 bytes, lead byte 0x80 or above), or 0: anything but a
// whole character, and a C1 control (U+0080-U+009F), gives 0.
std::size_t PrintableUtf8Length(std::string_view s) {
  const Utf8Front c = DecodeUtf8(s);
  return c.kind == Utf8Kind::Character && c.value >= 0xA0 ? c.length : 0;
}

}  // namespace

Utf8Front DecodeUtf8(std::string_view s) {
  const auto at = [&s](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  const std::uint8_t lead = at(0);
  if (lead < 0x80) return {Utf8Kind::Character, 1, lead};
  std::size_t need = 0;
  char32_t value = 0;
  std::uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return {Utf8Kind::Invalid, 1, 0};  // cannot start a character
  }
  for (std::size_t i = 1; i <= need; ++i) {
    if (i >= s.size()) return {Utf8Kind::Incomplete, i, 0};
    const std::uint8_t c = at(i);
    const bool fits = i == 1 ? c >= low && c <= high : c >= 0x80 && c <= 0xBF;
    if (!fits) return {Utf8Kind::Invalid, i, 0};
    value = value << 6 | (c & 0x3F);
  }
  return {Utf8Kind::Character, need + 1, value};
}

std::size_t EscapeNonPrintable(std::string_view s, char* out, std::size_t room) {
  std::size_t written = 0;
  // Each piece goes whole or not at all, so that a cut never splits an
  // escape or a character.
  const auto put = [&](const char* piece, std::size_t length) {
    if (length > room - written) return false;
    if (out != nullptr) std::memcpy(out + written, piece, length);
    written += length;
    return true;
  };
  std::size_t i = 0;
  while (i < s.size()) {
    const std::uint8_t b = static_cast<std::uint8_t>(s[i]);
    char piece[4];
    std::size_t length = 1;
    if (b >= 0x80) {
      length = PrintableUtf8Length(s.substr(i));
      if (length != 0) {
        if (!put(s.data() + i, length)) break;
        i += length;
        continue;
      }
    }
    if (const char letter = LetterEscape(b); letter != 0) {
      piece[0] = '\\';
      piece[1] = letter;
      length = 2;
    } else if (b < 0x20 || b >= 0x7F) {
      piece[0] = '\\';
      piece[1] = static_cast<char>('0' + (b >> 6));
      piece[2] = static_cast<char>('0' + ((b >> 3) & 7));
      piece[3] = static_cast<char>('0' + (b & 7));
      length = 4;
    } else {
      piece[0] = static_cast<char>(b);
      length = 1;
    }
    if (!put(piece, length)) break;
    ++i;
  }
  return written;
}

ShortString ShortWithEscaped(std::string_view head, std::string_view outside, std::string_view tail) {
  constexpr std::size_t kRoom = sizeof(ShortString::chars);
  ShortString r = Short(head);
  const std::size_t keep = tail.size() < kRoom - r.length ? tail.size() : kRoom - r.length;
  r.length = static_cast<std::uint8_t>(
      r.length + EscapeNonPrintable(outside, r.chars + r.length, kRoom - r.length - keep));
  tail.substr(0, keep).copy(r.chars + r.length, keep);
  r.length = static_cast<std::uint8_t>(r.length + keep);
  return r;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

ShortString HexOfByte(std::uint8_t b) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  ShortString r;
  r.length = 2;
  r.chars[0] = kDigits[b >> 4];
  r.chars[1] = kDigits[b & 0x0F];
  return r;
}

ShortString RepeatChar(char ch, int count) {
  ShortString r;
  if (count <= 0) return r;
  r.length = static_cast<std::uint8_t>(count > 255 ? 255 : count);
  std::memset(r.chars, ch, r.length);
  return r;
}

std::string_view Before(std::string_view s, std::size_t n) { return {s.data(), n < s.size() ? n : s.size()}; }

std::string_view After(std::string_view s, std::size_t n) {
  return n < s.size() ? std::string_view(s.data() + n, s.size() - n) : std::string_view();
}

ShortString PadRight(std::string_view s, int width) {
  ShortString r = Short(s);
  if (width > 255) width = 255;
  while (r.length < width) r.chars[r.length++] = ' ';
  return r;
}

ShortString CenterText(std::string_view s, int width) {
  if (width > 255) width = 255;
  if (static_cast<int>(s.size()) >= width) return Short(s);
  ShortString r = RepeatChar(' ', width);
  s.copy(r.chars + (width - static_cast<int>(s.size())) / 2, s.size());
  return r;
}

std::uint8_t UpCaseChar(std::uint8_t ch) {
  if (ch >= 'a' && ch <= 'z') return static_cast<std::uint8_t>(ch - 0x20);
  if (ch >= 0x80 && ch <= 0xA7 && kAccentedUpper[ch - 0x80] != 0) return kAccentedUpper[ch - 0x80];
  return ch;
}

}  // namespace vrex::screen
