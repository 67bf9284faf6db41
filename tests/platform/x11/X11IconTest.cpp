#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/x11/X11Icon.h"

namespace {

// A _NET_WM_ICON value of square images, image n filled with the value n + 1.
std::vector<std::uint32_t> IconData(const std::vector<std::uint32_t>& sides) {
  std::vector<std::uint32_t> data;
  for (std::size_t n = 0; n < sides.size(); ++n) {
    data.push_back(sides[n]);
    data.push_back(sides[n]);
    data.insert(data.end(), std::size_t{sides[n]} * sides[n],
                0xff000000u | static_cast<std::uint32_t>(n + 1));
  }
  return data;
}

TEST(X11Icon, PicksTheSmallestImageAtLeastAsLargeAsAskedElseTheLargest) {
  struct Case {
    std::vector<std::uint32_t> sides;
    int size;
    int expectedSide;  // 0: no image
  };
  const Case cases[] = {
      {{}, 24, 0},
      {{16}, 24, 16},
      {{16, 48, 128}, 24, 48},
      {{128, 48, 16}, 24, 48},
      {{16, 48, 128}, 8, 16},
      {{16, 48, 128}, 48, 48},
      {{16, 48, 128}, 300, 128},
  };
  for (const Case& c : cases) {
    const auto data = IconData(c.sides);
    const Bitmap image = x11::PickNetWmIcon(data.data(), data.size(), c.size);
    EXPECT_EQ(image.width(), c.expectedSide) << "asked " << c.size;
  }
}

TEST(X11Icon, MalformedEntriesEndTheListWithoutReadingPastIt) {
  auto whole = IconData({16});
  auto cut = whole;
  cut.push_back(48);
  cut.push_back(48);
  cut.push_back(0xffffffff);  // the 48 x 48 image stops after one pixel
  EXPECT_EQ(x11::PickNetWmIcon(cut.data(), cut.size(), 48).width(), 16);

  const std::vector<std::vector<std::uint32_t>> broken = {
      {16},                           // a width without a height
      {0, 16},                        // no pixels
      {16, 16, 1, 2, 3},              // far too few pixels
      {0xffffffffu, 0xffffffffu, 1},  // a size whose pixel count overflows
      {100000, 1, 1},                 // absurdly wide
  };
  for (const auto& data : broken) EXPECT_TRUE(x11::PickNetWmIcon(data.data(), data.size(), 24).isNull());
}

TEST(X11Icon, KeepsTheColoursAndAlphaOfThePixels) {
  const std::vector<std::uint32_t> data = {2, 1, 0x80ff0000u, 0xff00ff00u};
  const Bitmap image = x11::PickNetWmIcon(data.data(), data.size(), 2);
  ASSERT_EQ(image.width(), 2);
  ASSERT_EQ(image.height(), 1);
  EXPECT_EQ(image.pixel(0, 0), 0x80ff0000u);
  EXPECT_EQ(image.pixel(1, 0), 0xff00ff00u);
}

TEST(X11Icon, FitKeepsProportionsOnATransparentSquare) {
  const Bitmap wide(32, 16, 0xff0000ffu);
  const Bitmap fitted = x11::FitIcon(wide, 24);
  ASSERT_EQ(fitted.width(), 24);
  ASSERT_EQ(fitted.height(), 24);
  EXPECT_EQ(fitted.pixel(12, 1) >> 24, 0u);
  EXPECT_EQ(fitted.pixel(12, 12), 0xff0000ffu);
  EXPECT_TRUE(x11::FitIcon(Bitmap(), 24).isNull());
}

TEST(X11Icon, FitAveragesWhatItShrinksWeightedByAlpha) {
  Bitmap half(2, 2, 0u);  // left column opaque red, right column transparent
  half.setPixel(0, 0, 0xffff0000u);
  half.setPixel(0, 1, 0xffff0000u);
  EXPECT_EQ(x11::FitIcon(half, 1).pixel(0, 0), 0x80ff0000u);
  Bitmap pair(2, 1, 0xff000000u);
  pair.setPixel(1, 0, 0xffffffffu);
  const Bitmap fitted = x11::FitIcon(pair, 2);  // at its own size: pixels kept, the rest clear
  EXPECT_EQ(fitted.pixel(0, 0), 0xff000000u);
  EXPECT_EQ(fitted.pixel(1, 0), 0xffffffffu);
  EXPECT_EQ(fitted.pixel(0, 1) >> 24, 0u);
}

}  // namespace
