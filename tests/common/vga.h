// The colours a PC text screen shows, for checking what a terminal shows:
// the VGA palette and the CIE ΔE76 distance between two colours.
#pragma once

#include <cmath>
#include <cstdint>

namespace vga {

// 0xRRGGBB of PC colour 0-15 as VGA shows it: each of the red, green and
// blue bits gives 0xAA, the intensity bit adds 0x55 to all three, and brown
// (6) has its green at half strength.
constexpr std::uint32_t Rgb(int pc) {
  const int lift = (pc & 8) != 0 ? 0x55 : 0;
  const int r = ((pc & 4) != 0 ? 0xAA : 0) + lift;
  const int g = pc == 6 ? 0x55 : ((pc & 2) != 0 ? 0xAA : 0) + lift;
  const int b = ((pc & 1) != 0 ? 0xAA : 0) + lift;
  return static_cast<std::uint32_t>(r << 16 | g << 8 | b);
}

struct Lab {
  double l, a, b;
};

// sRGB (D65) to CIE L*a*b*.
inline Lab ToLab(std::uint32_t rgb) {
  auto linear = [](int c) {
    double v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  const double r = linear(rgb >> 16 & 0xFF), g = linear(rgb >> 8 & 0xFF), b = linear(rgb & 0xFF);
  const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
  const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
  auto f = [](double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0; };
  return Lab{116.0 * f(y) - 16.0, 500.0 * (f(x) - f(y)), 200.0 * (f(y) - f(z))};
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
