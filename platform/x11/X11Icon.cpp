/*
 * Makes ARGB icon bitmaps (alpha in the top byte) from two sources. PickNetWmIcon chooses one size
 * from a _NET_WM_ICON list, and FitIcon centres it in a square using area-weighted scaling.
 * ReadIconPixmap reads an icon pixmap and an optional 1-bit mask back from the server and converts
 * the pixels through the visual's colour masks. PickNetWmIcon and ReadIconPixmap refuse sides
 * above kMaxSide before allocating.
 */
#include "platform/x11/X11Icon.h"

#include <xcb/xcb_image.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace x11 {

namespace {

// Icons larger than this are refused rather than allocated: no real icon is.
constexpr std::uint32_t kMaxSide = 1024;

struct Free {
  void operator()(void* p) const { std::free(p); }
};
struct ImageFree {
  void operator()(xcb_image_t* p) const { xcb_image_destroy(p); }
};

struct ChannelMasks {
  std::uint32_t red = 0xff0000, green = 0x00ff00, blue = 0x0000ff;
};

// The colour masks of the screen's first true- or direct-colour visual of `depth`.
ChannelMasks masksFor(const xcb_screen_t* screen, std::uint8_t depth) {
  // Falls back to 8-bit channels at bits 16, 8 and 0 when no true- or direct-colour visual has
  // this depth.
  ChannelMasks m;
  for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
    if (d.data->depth != depth) continue;
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
      if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR || v.data->_class == XCB_VISUAL_CLASS_DIRECT_COLOR) {
        m.red = v.data->red_mask;
        m.green = v.data->green_mask;
        m.blue = v.data->blue_mask;
        return m;
      }
    }
  }
  return m;
}

int channel(std::uint32_t pixel, std::uint32_t mask) {
  if (mask == 0) return 0;
  // Scales a masked field to 0..255. For a red mask 0xf800, v = 31 gives 255 and v = 16 gives 16 *
  // 255 / 31 = 131.
  const std::uint32_t v = (pixel & mask) >> std::countr_zero(mask);
  const std::uint32_t max = mask >> std::countr_zero(mask);
  return static_cast<int>(v * 255 / max);
}

struct Geometry {
  std::uint16_t width = 0, height = 0;
  std::uint8_t depth = 0;
};

bool geometryOf(xcb_connection_t* c, xcb_drawable_t d, Geometry& g) {
  std::unique_ptr<xcb_get_geometry_reply_t, Free> r(
      xcb_get_geometry_reply(c, xcb_get_geometry(c, d), nullptr));
  // Zero-sized or oversized drawables are refused, so fetch never asks for an empty or huge image.
  if (!r || r->width == 0 || r->height == 0 || r->width > kMaxSide || r->height > kMaxSide) return false;
  g = {r->width, r->height, r->depth};
  return true;
}

std::unique_ptr<xcb_image_t, ImageFree> fetch(xcb_connection_t* c, xcb_drawable_t d, const Geometry& g) {
  // A depth-1 pixmap is read as XY with plane mask 1. Deeper ones are read as Z with all planes,
  // which yields whole pixel values for channel.
  const bool bitmap = g.depth == 1;
  return std::unique_ptr<xcb_image_t, ImageFree>(
      xcb_image_get(c, d, 0, 0, g.width, g.height, bitmap ? 1u : ~0u,
                    bitmap ? XCB_IMAGE_FORMAT_XY_PIXMAP : XCB_IMAGE_FORMAT_Z_PIXMAP));
}

// `image` at width x height, each pixel the average of the source area it covers, weighted by
// alpha so that transparent pixels do not darken the edges.
Bitmap smoothScaled(const Bitmap& image, int width, int height) {
  Bitmap out(width, height);
  // sx and sy are source pixels per output pixel. Each source pixel is weighted by its overlap
  // with [x0, x1) by [y0, y1). Scaling 3 to 2 gives sx = 1.5, so output x = 0 takes source 0 whole
  // and half of source 1.
  const double sx = static_cast<double>(image.width()) / width;
  const double sy = static_cast<double>(image.height()) / height;
  for (int y = 0; y < height; ++y) {
    const double y0 = y * sy, y1 = (y + 1) * sy;
    for (int x = 0; x < width; ++x) {
      const double x0 = x * sx, x1 = (x + 1) * sx;
      double area = 0, alpha = 0, red = 0, green = 0, blue = 0;
      for (int v = static_cast<int>(y0); v < image.height() && v < y1; ++v) {
        const double wy = std::min<double>(v + 1, y1) - std::max<double>(v, y0);
        for (int u = static_cast<int>(x0); u < image.width() && u < x1; ++u) {
          const double weight = wy * (std::min<double>(u + 1, x1) - std::max<double>(u, x0));
          const std::uint32_t p = image.pixel(u, v);
          // Colour is weighted by alpha times overlap, while alpha is weighted by overlap alone.
          // Thus alpha / area is the mean opacity, and red / alpha is the colour of the opaque
          // parts only.
          const double a = (p >> 24) * weight;
          area += weight;
          alpha += a;
          red += ((p >> 16) & 0xff) * a;
          green += ((p >> 8) & 0xff) * a;
          blue += (p & 0xff) * a;
        }
      }
      if (alpha <= 0) continue;  // stays transparent
      const auto channel = [](double v) {
        return static_cast<std::uint32_t>(std::clamp(std::lround(v), 0L, 255L));
      };
      out.setPixel(x, y,
                   channel(alpha / area) << 24 | channel(red / alpha) << 16 | channel(green / alpha) << 8 |
                       channel(blue / alpha));
    }
  }
  return out;
}

}  // namespace

Bitmap PickNetWmIcon(const std::uint32_t* data, std::size_t count, int size) {
  const std::uint32_t* best = nullptr;
  std::uint32_t bestW = 0, bestH = 0;
  std::size_t pos = 0;
  // Each entry is a width, a height, then width * height pixels. A zero, oversized or truncated
  // entry ends the walk, and the best entry found before it is kept.
  while (count - pos >= 2) {
    const std::uint32_t w = data[pos], h = data[pos + 1];
    if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide) break;
    const std::size_t pixels = std::size_t{w} * h;
    if (pixels > count - pos - 2) break;
    const std::uint32_t side = std::max(w, h), bestSide = std::max(bestW, bestH);
    const auto want = static_cast<std::uint32_t>(std::max(size, 1));
    // Prefers the smallest side of at least `size`, else the largest smaller one; a size of 0 or
    // less counts as 1. With size 32 and entries 16, 48, 32: 16 is taken first, 48 beats it, then
    // 32 beats 48. A tie keeps the earlier entry.
    const bool better = !best || (side >= want ? (bestSide < want || side < bestSide) : side > bestSide);
    if (better) {
      best = data + pos + 2;
      bestW = w;
      bestH = h;
    }
    pos += 2 + pixels;
  }
  if (!best) return {};
  Bitmap image(static_cast<int>(bestW), static_cast<int>(bestH));
  for (std::uint32_t y = 0; y < bestH; ++y) {
    auto* line = image.line(static_cast<int>(y));
    for (std::uint32_t x = 0; x < bestW; ++x) line[x] = best[y * bestW + x];
  }
  return image;
}

Bitmap FitIcon(const Bitmap& image, int size) {
  if (image.isNull() || size <= 0) return {};
  // The largest width x height of the image's proportions inside the square.
  const std::int64_t w = image.width(), h = image.height();
  // Fits by height first, then by width when that is too wide. A 300 x 100 image at size 48 gives
  // sw 144, which is too wide, so sw becomes 48 and sh 16; it is placed at left 0, top 16.
  std::int64_t sw = size * w / h, sh = size;
  if (sw > size) {
    sw = size;
    sh = size * h / w;
  }
  Bitmap out(size, size, 0u);
  // A very thin image can round one side to zero, and the square is then returned filled with 0.
  if (sw == 0 || sh == 0) return out;
  const Bitmap scaled = smoothScaled(image, static_cast<int>(sw), static_cast<int>(sh));
  const int left = static_cast<int>((size - sw) / 2), top = static_cast<int>((size - sh) / 2);
  for (int y = 0; y < scaled.height(); ++y)
    std::copy_n(scaled.line(y), scaled.width(), out.line(top + y) + left);
  return out;
}

Bitmap ReadIconPixmap(xcb_connection_t* c, const xcb_screen_t* screen, xcb_pixmap_t pixmap,
                      xcb_pixmap_t mask) {
  Geometry g;
  if (pixmap == XCB_NONE || !geometryOf(c, pixmap, g)) return {};
  auto picture = fetch(c, pixmap, g);
  if (!picture) return {};

  Geometry mg;
  std::unique_ptr<xcb_image_t, ImageFree> alpha;
  // The mask is used only at depth 1. It may be smaller than the pixmap, and pixels outside it
  // become 0.
  if (mask != XCB_NONE && geometryOf(c, mask, mg) && mg.depth == 1) alpha = fetch(c, mask, mg);

  const ChannelMasks masks = masksFor(screen, g.depth);
  Bitmap image(g.width, g.height);
  for (int y = 0; y < g.height; ++y) {
    auto* line = image.line(y);
    for (int x = 0; x < g.width; ++x) {
      const std::uint32_t p = xcb_image_get_pixel(picture.get(), x, y);
      std::uint32_t rgb;
      if (g.depth == 1)
        rgb = p ? 0xff000000u : 0xffffffffu;  // a bitmap icon: set bits in black
      else
        rgb = 0xff000000u | static_cast<std::uint32_t>(channel(p, masks.red)) << 16 |
              static_cast<std::uint32_t>(channel(p, masks.green)) << 8 |
              static_cast<std::uint32_t>(channel(p, masks.blue));
      bool opaque = true;
      if (alpha) opaque = x < mg.width && y < mg.height && xcb_image_get_pixel(alpha.get(), x, y) != 0;
      line[x] = opaque ? rgb : 0u;
    }
  }
  return image;
}

}  // namespace x11
