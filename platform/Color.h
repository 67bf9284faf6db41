#pragma once
#include <cstdint>

/// An RGB colour, each channel 0-255.
struct Color {
  std::uint8_t Red = 0, Green = 0, Blue = 0;
  friend bool operator==(const Color&, const Color&) = default;
};

/// A colour from its three channels; values outside 0-255 are clamped.
inline Color RGB(int r, int g, int b) {
  auto c = [](int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
  return Color{c(r), c(g), c(b)};
}
