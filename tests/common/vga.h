// The colours a PC text screen shows, for checking what a terminal shows:
// the program's VGA palette as 0xRRGGBB and the CIE ΔE76 distance between
// two colours.
#pragma once

#include <cmath>
#include <cstdint>

#include "terminal/look.h"

namespace vga {

// 0xRRGGBB of PC colour 0-15 as the program sends it: VGA's value.
inline std::uint32_t Rgb(int pc) {
  const vrex::terminal::PcColour& c = vrex::terminal::PcColours[pc];
  return static_cast<std::uint32_t>(c.red) << 16 | static_cast<std::uint32_t>(c.green) << 8 | c.blue;
}

struct Lab {
  double l, a, b;
};

// sRGB (D65) to CIE L*a*b*.
inline Lab ToLab(std::uint32_t rgb) {
  // The program's own linear light, as its contrast has it.
  auto linear = [](unsigned v) { return vrex::terminal::LinearLight(static_cast<int>(v)); };
  auto f = [](double t) {
    constexpr double e = 6.0 / 29.0;
    return t > e * e * e ? std::cbrt(t) : t / (3 * e * e) + 4.0 / 29.0;
  };
  const double r = linear(rgb >> 16 & 0xFF), g = linear(rgb >> 8 & 0xFF), b = linear(rgb & 0xFF);
  const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
  const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
  const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
  return Lab{116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

// CIE ΔE76 between two 0xRRGGBB colours.
inline double DeltaE76(std::uint32_t x, std::uint32_t y) {
  const Lab p = ToLab(x), q = ToLab(y);
  return std::sqrt((p.l - q.l) * (p.l - q.l) + (p.a - q.a) * (p.a - q.a) + (p.b - q.b) * (p.b - q.b));
}

// 0xRRGGBB of xterm's colour 16-255: the 6 x 6 x 6 cube, then 24 greys.
constexpr std::uint32_t Xterm256Rgb(int index) {
  if (index >= 232) {
    const int v = 8 + 10 * (index - 232);
    return static_cast<std::uint32_t>(v << 16 | v << 8 | v);
  }
  const int i = index - 16;
  auto level = [](int n) { return n == 0 ? 0 : 55 + 40 * n; };
  return static_cast<std::uint32_t>(level(i / 36) << 16 | level(i / 6 % 6) << 8 | level(i % 6));
}

}  // namespace vga
