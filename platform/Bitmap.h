#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

/// Pixels as a value: 32-bit ARGB (0xAARRGGBB, not premultiplied), row by row from the top left.
/// What the desktop's icons and the tray's image are in the core; platform/qt converts it to and
/// from the toolkit's images.
class Bitmap {
public:
  /// A null bitmap: no pixels.
  Bitmap() = default;
  /// width x height pixels of `fill`; a side of 0 or less gives a null bitmap.
  Bitmap(int width, int height, std::uint32_t fill = 0)
      : width_(width > 0 && height > 0 ? width : 0),
        height_(width > 0 && height > 0 ? height : 0),
        pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), fill) {}

  int width() const { return width_; }
  int height() const { return height_; }
  bool isNull() const { return pixels_.empty(); }

  std::uint32_t pixel(int x, int y) const { return pixels_[index(x, y)]; }
  void setPixel(int x, int y, std::uint32_t argb) { pixels_[index(x, y)] = argb; }
  /// The pixels of row `y`, width() of them.
  std::uint32_t* line(int y) { return pixels_.data() + index(0, y); }
  const std::uint32_t* line(int y) const { return pixels_.data() + index(0, y); }

  /// The bitmap at width x height, each pixel taken from the nearest source pixel.
  Bitmap Scaled(int width, int height) const {
    if (isNull()) return {};
    Bitmap out(width, height);
    for (int y = 0; y < out.height_; ++y)
      for (int x = 0; x < out.width_; ++x)
        out.setPixel(x, y,
                     pixel(static_cast<int>(std::int64_t{x} * width_ / out.width_),
                           static_cast<int>(std::int64_t{y} * height_ / out.height_)));
    return out;
  }

  bool operator==(const Bitmap&) const = default;

private:
  std::size_t index(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
  }
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint32_t> pixels_;
};
