// String helpers over code page 437 text.

#include <cstring>

#include "screen/text_screen.h"

namespace screen {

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

}  // namespace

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

}  // namespace screen
