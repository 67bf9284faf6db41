#pragma once
#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>

#include "platform/Bitmap.h"

namespace x11 {

/// The image of a _NET_WM_ICON value (width, height, then ARGB rows, repeated) that suits
/// `size` best: the smallest one at least that large, else the largest. Malformed entries end
/// the list; a null bitmap when no entry is whole.
Bitmap PickNetWmIcon(const std::uint32_t* data, std::size_t count, int size);

/// `image` fitted into size x size, keeping its proportions, centred on transparency.
Bitmap FitIcon(const Bitmap& image, int size);

/// The picture of a WM_HINTS icon pixmap, its alpha taken from `mask` (none: opaque). A null
/// image when the pixmap cannot be read, for example because its owner has gone.
Bitmap ReadIconPixmap(xcb_connection_t* c, const xcb_screen_t* screen, xcb_pixmap_t pixmap,
                      xcb_pixmap_t mask);

}  // namespace x11
